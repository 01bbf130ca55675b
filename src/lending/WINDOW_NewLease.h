#pragma once
// The sheet in which a key is handed out: pick a contact and an available key, optionally
// tick and set the estimated return date, type remarks, and save. The contact search runs
// once typing pauses for half a second, the key search at every change. A successful save
// stores the lease and marks the key out in one go and closes the sheet as accepted; the
// opener then refreshes the main window. A failed save says why and keeps the sheet open.

#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"
#include "widgets/ListModels.h"
#include "widgets/TypingPause.h"

#include <QDialog>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace lending {
class PickSearch;
}

namespace platform {
class DateControl;
class IconButton;
class SearchField;
} // namespace platform

class WINDOW_NewLease : public QDialog {
    Q_OBJECT
  public:
    // The sheet complete: controls built, lists filled, texts set, a fresh lease held.
    explicit WINDOW_NewLease(QWidget* parent = nullptr);

    LeasePtr ThisObject;
    ContactPtr ThisContact;
    KeyPtr ThisKey;

    // Controls, each carrying its own name as objectName.
    QPushButton* BUTTON_Ok = nullptr;
    QPushButton* BUTTON_Cancel = nullptr;
    platform::DateControl* INPUT_EstEndDate = nullptr;
    QLabel* TEXT_Header = nullptr;
    QLabel* TEXT_Enddate = nullptr;
    QLabel* TEXT_SelectContact = nullptr;
    QLabel* TEXT_SelectKey = nullptr;
    QPlainTextEdit* INPUT_Description = nullptr;
    QLabel* TEXT_Remarks = nullptr;
    platform::IconButton* BUTTON_CancelContactSearch = nullptr;
    platform::IconButton* BUTTON_CancelKeySearch = nullptr;
    QListView* LISTBOX_Contacts = nullptr;
    QListView* LISTBOX_Keys = nullptr;
    platform::SearchField* INPUT_KeySearch = nullptr;
    platform::SearchField* INPUT_ContactSearch = nullptr;
    QTimer* SearchTimer = nullptr;

    // Handlers.
    void BUTTON_Ok_Action();
    void BUTTON_Cancel_Action();
    bool BUTTON_CancelContactSearch_MouseDown();
    bool BUTTON_CancelKeySearch_MouseDown();
    void LISTBOX_Contacts_CellClick(int row);
    void LISTBOX_Keys_CellClick(int row);
    void INPUT_ContactSearch_TextChange();
    void SearchTimer_Action();

    // Operations.
    void AssignObject(LeasePtr lease);
    void SetLanguage();
    void AssignContact(ContactPtr contact);
    void AssignKey(KeyPtr key);
    void Save();
    void SearchContacts();
    void SearchKeys();
    void CheckSubmitButton();

    const RecordListModel& ContactRows() const;
    const RecordListModel& KeyRows() const;

  private:
    void CreateControls();
    void Event_Open();

    // The last change of the contact search text; the search runs half a second (30 ticks)
    // after it.
    widgets::TypingPause DeltaInputKeyContacts{this, "SearchTimer", 30};
    lending::PickSearch* myContactSearch = nullptr;
    lending::PickSearch* myKeySearch = nullptr;
};
