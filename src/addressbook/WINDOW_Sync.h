#pragma once
// The address-book sync sheet: a header, a progress bar, an info line and one button. Its
// worker copies the address book's persons into contacts while a timer shows how far it has
// come; when the worker has ended the sheet says how many contacts were stored (and, when it
// could not reach the data file, why none; when its disk had no room, that the others were
// not) and the button turns from Cancel into Ok. The
// button, Escape and the close button all stop the worker and close the sheet, waiting for
// the worker no longer than a tenth of a second. The opener refreshes its own lists once
// exec() returns.

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class SyncWorker;

class WINDOW_Sync : public QDialog {
    Q_OBJECT
  public:
    // folder: the address book to read; empty means the one the settings name.
    explicit WINDOW_Sync(QWidget* parent = nullptr, const QString& folder = QString());
    ~WINDOW_Sync() override;

    QPushButton* BUTTON_Cancel = nullptr;
    QLabel* TEXT_Header = nullptr;
    QProgressBar* Progress = nullptr;
    QTimer* SyncTimer = nullptr;
    // Gone once the sheet has closed, should the worker have outlived it.
    QPointer<SyncWorker> SyncThread;
    QLabel* TEXT_Info = nullptr;

    void BUTTON_Cancel_Action();
    void SyncTimer_Action();
    void Event_Open();
    void SetLanguage();

  public Q_SLOTS:
    // Every way of closing the sheet comes here: the worker is stopped before it closes.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Layout();
    void CreateControls();
    void StopSync();

    bool myStarted = false;
    bool mySaidWhy = false; // why the sync stored nothing, or no more
};
