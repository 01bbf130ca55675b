#pragma once
// The application's main window: the three register pages (Overview, Contacts, Keys) on
// one page panel, the main toolbar and the menu bar. The sheets are shown window-modal
// within it and call back into its public operations when they save or close.
//
// The frame (building, toolbar, menus, opening and closing, texts, sheet openers) lives in
// WINDOW_MAIN.cpp; the register views (searches, cards, lease lists, the list handlers)
// live in RegisterViews.cpp.

#include "records/Finders.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "widgets/TypingPause.h"
#include "widgets/UnreadRegister.h"

#include <QDateTime>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QCloseEvent;
class QFrame;
class QLabel;
class QListView;
class QPainter;
class QStackedWidget;
class QStyleOptionViewItem;
class QTimer;
class QUrl;

class MainMenuBar;
class RecordListModel;
class TOOLBAR_Main;

namespace widgets {
class FormBuilder;
}

namespace platform {
class AnchorLayout;
class IconButton;
class PictureCanvas;
class SearchField;
} // namespace platform

class WINDOW_MAIN : public QMainWindow {
    Q_OBJECT
  public:
    // The one main window of the process. The first call builds it, shows it and runs its
    // open handler; later calls return the same window.
    static WINDOW_MAIN* Instance();
    // The window if it has been built, else nullptr; never builds one.
    static WINDOW_MAIN* ExistingInstance();
    ~WINDOW_MAIN() override;

    enum class View { Overview, Contacts, Keys };

    // Properties.
    View CurrentView = View::Overview;
    ContactPtr CurrentContact;
    KeyPtr CurrentKey;
    qint32 NumberOfContacts = 0;
    qint32 NumberOfAvailableKeys = 0;

    // The controls. Each carries its own name as objectName.
    TOOLBAR_Main* TOOLBAR_Main1 = nullptr;
    QStackedWidget* ThePanel = nullptr;
    QFrame* Rectangle2 = nullptr;
    QFrame* Rectangle1 = nullptr;
    platform::PictureCanvas* BottomSeperatorKeys = nullptr;
    platform::PictureCanvas* BottomSeperatorContacts = nullptr;
    platform::SearchField* INPUT_ContactSearch = nullptr;
    QListView* LISTBOX_Contacts = nullptr;
    platform::PictureCanvas* PIC_ContactInfo_Picture = nullptr;
    QLabel* TEXT_ContactInfo_1stLine = nullptr;
    QLabel* TEXT_ContactInfo_2ndLine = nullptr;
    platform::IconButton* BUTTON_ContactEdit = nullptr;
    platform::IconButton* BUTTON_ContactDelete = nullptr;
    platform::IconButton* BUTTON_ContactAdd = nullptr;
    QLabel* TEXT_ContactInfo_Email = nullptr;
    QLabel* TEXT_ContactInfo_Telefon = nullptr;
    QLabel* TEXT_ContactInfo_Telefax = nullptr;
    QListView* LISTBOX_ContactKeyList = nullptr;
    platform::IconButton* BUTTON_ContactUpdate = nullptr;
    platform::IconButton* BUTTON_ContactLease = nullptr;
    platform::IconButton* BUTTON_CancelContactSearch = nullptr;
    QListView* LISTBOX_Keys = nullptr;
    QLabel* TEXT_KeyInfo_1stLine = nullptr;
    QLabel* TEXT_KeyInfo_2ndLine = nullptr;
    QLabel* TEXT_KeyDescription = nullptr;
    QListView* LISTBOX_KeyContactList = nullptr;
    platform::IconButton* BUTTON_KeyLease = nullptr;
    platform::IconButton* BUTTON_KeyReturn = nullptr;
    platform::IconButton* BUTTON_KeyAdd = nullptr;
    platform::IconButton* BUTTON_KeyDelete = nullptr;
    platform::IconButton* BUTTON_KeyEdit = nullptr;
    platform::SearchField* INPUT_KeySearch = nullptr;
    platform::IconButton* BUTTON_CancelKeySearch = nullptr;
    QListView* LISTBOX_Overdued = nullptr;
    QListView* LISTBOX_Pending = nullptr;
    QListView* LISTBOX_Free = nullptr;
    QLabel* TEXT_HeaderOverdue = nullptr;
    platform::IconButton* BUTTON_EditInAdressbook = nullptr;
    QLabel* TEXT_HeaderPending = nullptr;
    QLabel* TEXT_HeaderFree = nullptr;
    QLabel* TEXT_PendingKeys = nullptr;
    platform::PictureCanvas* PIC_KeyInfo_Picture = nullptr;
    QLabel* TEXT_KeyHistory = nullptr;
    QTimer* SearchTimer = nullptr;
    QTimer* LeaseTimer = nullptr;

    // The open handler: texts, the Overview, every list, the toolbar and the lease timer;
    // then the welcome sheet on the run that created the data file.
    void Event_Open();

    // How much of the window a change may have touched.
    enum class Follow {
        ToolbarOnly,
        Overview,  // leases and key status: the Overview lists and the counters
        ShownPage, // also the shown page's contact or key list, where its last read failed
        Everything // also the contact and key lists and their cards
    };
    // The one way the window follows the file once something may have changed it (a sheet
    // has closed, a record was deleted, the view changed): the parts named are read again on
    // one connection, a card's record included (a record gone empties its card), then the
    // toolbar is set from what they found.
    void FollowFile(Follow parts = Follow::Everything);

    // Operations the sheets and the views call.
    void SetLanguage();
    // Sets the toolbar completely from the counters and the view; any number of calls give
    // the same toolbar.
    void ResetToolbar();
    // Shows the view (the current one when none is given) and refreshes the lease lists, and
    // the page's contact or key list where its last read failed.
    void ResetView(std::optional<View> view = std::nullopt);
    void SearchContacts();
    void SyncContacts();
    // False when the contact is no longer stored; the card then stays empty. A contact that
    // could not be read leaves the card as it was.
    bool GetInfoOfContact(ContactPtr contact);
    void ClearContactData();
    void GetInfoOfKey(KeyPtr key);
    void ClearKeyData();
    void SearchKeys();
    void Action_NewLease(ContactPtr contact, KeyPtr key);
    void Action_Return(KeyPtr key);
    // The return sheet on a lease of a list row; no toolbar reset follows a cancel.
    void Action_ReturnLease(std::shared_ptr<class OBJECT_Lease> lease);
    void Action_EditContact(ContactPtr contact);
    void Action_EditKey(KeyPtr key);
    void Action_EditAddressbook(ContactPtr contact);
    // Stores every person of the address book as a new contact, in one pass on this thread.
    void ImportContacts();
    void GetLeasesFree();
    // The three Overview lists, pending and overdue taken at one moment.
    void RefreshLeaseLists();
    // The print window with the report of the keys that are out; none when the report could
    // not be written (its view has said so).
    void Action_Print();

    // The menu bar of the window: the application's one MainMenuBar.
    MainMenuBar* Menus() const { return myMenuBar; }

    // The window's backing scale factor; 1.0 when it has no native window yet.
    double ScalingFactor() const;

  public Q_SLOTS:
    // Opens the file of the card that an "addressbook:" URL names with the desktop's default
    // program; the program's handler of those URLs hands them here.
    void OpenAddressBookCard(const QUrl& url);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    WINDOW_MAIN();

    // Building (WINDOW_MAIN.cpp).
    void BuildFrame();
    void BuildControls();
    // A new page of the panel and the builder of its controls.
    widgets::FormBuilder AddPage(const char* name);
    void BuildOverviewPage();
    void BuildContactsPage();
    void BuildKeysPage();
    // What the lists, fields and icon buttons do.
    void ConnectControls();
    void ConnectToolbar();
    void ConnectMenus();
    // List models and delegates, once the controls exist (RegisterViews.cpp).
    void SetUpRegisterViews();

    // True keeps the window open. No question when the application is quitting.
    bool Event_CancelClose(bool appQuitting);
    void ShowView(View view);
    void Quit();
    // Says that a query found the data file damaged.
    void DataFileDamaged(const QString& file);
    // Says that a query found the data file gone.
    void DataFileGone(const QString& file);

    // Runs the operation's queries on one connection, opened for it unless one is open. It
    // runs only when the register opens; a read of it that fails leaves what it would have
    // replaced as it is and calls ReadFailed. Why the register could not be read is said once
    // the operation is over, once until a read succeeds.
    void OnOneConnection(const std::function<void()>& operation);
    void ReadFailed();
    // The free keys' list and its counter from what the query found.
    void ShowAvailableKeys(const records::FoundRows<OBJECT_Key>& found);

    // Overview lists.
    void GetLeasesPending(const QDateTime& now);
    void GetLeasesOverdued(const QDateTime& now);
    void LeaseTimer_Action();
    void LISTBOX_Overdued_CellClick(int row);
    void LISTBOX_Pending_CellClick(int row);
    void LISTBOX_Free_CellClick(int row);
    // A row "gets the focus" when it becomes its list's current row; it is deselected.
    void DeselectOverviewRow(QListView* list, int row);

    // Contacts.
    // The card of the contact as stored, on a connection of its own; a contact no longer
    // stored empties it, and one that could not be read leaves it as it is.
    records::Lookup ShowContactCardOf(const ContactPtr& contact);
    records::Lookup ShowContactCard(const ContactPtr& contact);
    // The same for a key's card (its history is read); false when it could not be read.
    bool ShowKeyCard(const KeyPtr& key);
    void INPUT_ContactSearch_TextChange();
    void INPUT_ContactSearch_KeyUp(const QString& key);
    void LISTBOX_Contacts_CellClick(int row);
    void LISTBOX_Contacts_DoubleClick();
    void LISTBOX_ContactKeyList_CellClick(int row);
    void BUTTON_ContactDelete_MouseDown();
    void BUTTON_CancelContactSearch_MouseDown();
    void PIC_ContactInfo_Picture_Paint(QPainter& g);
    void SearchTimer_Action();

    // Keys.
    void INPUT_KeySearch_TextChange();
    void INPUT_KeySearch_KeyUp(const QString& key);
    void LISTBOX_Keys_CellClick(int row);
    void LISTBOX_Keys_DoubleClick();
    void LISTBOX_KeyContactList_CellClick(int row);
    void BUTTON_KeyDelete_MouseDown();
    void BUTTON_CancelKeySearch_MouseDown();
    void PIC_KeyInfo_Picture_Paint(QPainter& g);

    // The sheets a row opens, each shown within this window on the row's record as stored
    // now, and only while it is still stored.
    void OpenReturnSheetOnLease(std::shared_ptr<class OBJECT_Lease> lease);
    void OpenNewLeaseSheetOnKey(KeyPtr key);
    void OpenContactEditorOn(ContactPtr contact);
    // Shows the contact editor on the contact; Edit runs only when editing is given.
    void ShowContactEditor(const ContactPtr& contact, std::optional<bool> editing);
    // Shows a lending sheet within this window; the window then follows the file. True
    // when the sheet saved.
    bool ShowLendingSheet(class QDialog& sheet);
    // The stored row of a record that a list or card shows, read again for the sheet about
    // to open: a sheet never starts from a copy the file may have moved past. A record gone
    // meanwhile (or a file that cannot be read) is said once, the window follows the file,
    // and nothing is given.
    template <class Record> std::shared_ptr<Record> StoredForSheet(const std::shared_ptr<Record>& shown);
    // Page of the current view.
    void ShowPage();
    // The contact or key list of the shown page once more, where its last read failed.
    void SearchShownListIfUnread();
    // The cards shown read their records again; one gone is emptied.
    void FollowCards();

    // The last change of the contact search text; the search runs once typing has paused
    // for more than half a second (30 ticks).
    widgets::TypingPause DeltaInputKeyContacts{this, "SearchTimer", 30};

    // The connection of the operation in progress, nullptr between operations.
    platform::SQLiteDatabase* myConnection = nullptr;

    MainMenuBar* myMenuBar = nullptr;
    // Set once the application is on its way out, so that closing asks nothing.
    bool myQuitting = false;
    // The contact and key lists whose last search could not read the register: they show
    // nothing or an older state, so their page reads them again when it is shown.
    bool myContactsUnread = true;
    bool myKeysUnread = true;
    // Why a read of the operation in progress failed, its first failure.
    std::optional<widgets::ReadFailure> myReadFailure;
    // The rows of the seven lists; the views' models own their records.
    RecordListModel* myContactRows = nullptr;
    RecordListModel* myKeyRows = nullptr;
    RecordListModel* myContactKeyRows = nullptr;
    RecordListModel* myKeyContactRows = nullptr;
    RecordListModel* myOverduedRows = nullptr;
    RecordListModel* myPendingRows = nullptr;
    RecordListModel* myFreeRows = nullptr;
};
