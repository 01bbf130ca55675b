#pragma once
// The sheet that takes a key back. It lists the keys that are out, narrowed by a search at
// every change, or arrives with a key or with an open lease. Saving closes the lease it was
// given, or the open leases of the key picked, and makes the key available, in one go; it
// then closes as accepted and the opener refreshes the main window. A failed save says why and
// keeps the sheet open.

#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"
#include "widgets/ListModels.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QTimer;

namespace lending {
class PickSearch;
}

namespace platform {
class IconButton;
class SearchField;
} // namespace platform

class WINDOW_Return : public QDialog {
    Q_OBJECT
  public:
    // The sheet complete: controls built, the keys that are out listed, a fresh lease held.
    explicit WINDOW_Return(QWidget* parent = nullptr);

    LeasePtr ThisObject;
    ContactPtr ThisContact; // not used by the sheet
    KeyPtr ThisKey;

    QPushButton* BUTTON_Ok = nullptr;
    QPushButton* BUTTON_Cancel = nullptr;
    QLabel* TEXT_Header = nullptr;
    QLabel* TEXT_SelectKeyForReturn = nullptr;
    platform::IconButton* BUTTON_CancelKeySearch = nullptr;
    QListView* LISTBOX_Keys = nullptr;
    platform::SearchField* INPUT_KeySearch = nullptr;
    QTimer* SearchTimer = nullptr;

    void BUTTON_Ok_Action();
    void BUTTON_Cancel_Action();
    bool BUTTON_CancelKeySearch_MouseDown();
    void LISTBOX_Keys_CellClick(int row);
    void SearchTimer_Action();

    // Takes the lease to close (the caller's record itself) and presets its key. The list
    // then shows that key alone, until the search text is changed. A stored lease whose key
    // is gone can be closed on its own: the sheet lists that key as the lease names it, and
    // nothing else.
    void AssignObject(LeasePtr lease);
    void SetLanguage();
    void AssignKey(KeyPtr key);
    void Save();
    void SearchKeys();
    void CheckSubmitButton();

    const RecordListModel& KeyRows() const;

  private:
    void CreateControls();
    void Event_Open();
    // Puts the sheet in step with myLeaseKeyIsGone.
    void ShowLeaseKeyGone();
    // ThisKey becomes the key to take back: its open leases as they are now are noted.
    void PickKey(KeyPtr key);

    lending::PickSearch* myKeySearch = nullptr;
    // The stored lease handed in names a key that no longer exists.
    bool myLeaseKeyIsGone = false;
    // The stored lease handed in came with its key, and the search text is still that key's.
    bool myShowsLeaseKey = false;
    // The open leases of ThisKey when it was picked; none known when they could not be read.
    std::optional<std::vector<qint32>> myOpenLeasesWhenPicked;
};
