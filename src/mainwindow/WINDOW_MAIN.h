#pragma once
// The application's main window: the three register pages (Overview, Contacts, Keys) on
// one page panel, the main toolbar and the menu bar. The sheets are shown window-modal
// within it and call back into its public operations when they save or close.
//
// The frame (building, toolbar, menus, opening and closing, texts, sheet openers) lives in
// WINDOW_MAIN.cpp; the register views (searches, cards, lease lists, the list handlers)
// live in RegisterViews.cpp.

#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"

#include <QDateTime>
#include <QMainWindow>
#include <QString>

class QAction;
class QCloseEvent;
class QFrame;
class QLabel;
class QListView;
class QPainter;
class QStackedWidget;
class QStyleOptionViewItem;
class QTimer;

class MainMenuBar;
class RecordListModel;
class TOOLBAR_Main;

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

    // Properties.
    QString CurrentView = QStringLiteral("Overview");
    ContactPtr CurrentContact;
    KeyPtr CurrentKey;
    qint32 NumberOfContacts = 0;
    qint32 NumberOfAvailableKeys = 0;
    // Keys with status 1; counted by GetLeasesFree, read by ResetToolbar to enable Return.
    qint32 NumberOfKeysOut = 0;

    // 1. Building.
    void Layout();
    void CreateControls();

    // 2. Controls, in the order in which CreateControls makes them. Each carries its own
    // name as objectName.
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

    // 3. Control event handlers, bound when the controls are made. Paint handlers draw
    // with a painter on the canvas; list cells get the cell's style option (rectangle,
    // selection) and row and column.
    void TOOLBAR_Main1_Action(QAction* item);
    void BottomSeperatorKeys_Paint(QPainter& g);
    void BottomSeperatorContacts_Paint(QPainter& g);

    void INPUT_ContactSearch_Open();
    void INPUT_ContactSearch_TextChange();
    void INPUT_ContactSearch_KeyUp(const QString& key);
    bool LISTBOX_Contacts_CellClick(int row, int column);
    void LISTBOX_Contacts_DoubleClick();
    void PIC_ContactInfo_Picture_Paint(QPainter& g);

    void BUTTON_ContactEdit_Open();
    bool BUTTON_ContactEdit_MouseDown();
    void BUTTON_ContactEdit_Paint(QPainter& g);
    void BUTTON_ContactDelete_Open();
    bool BUTTON_ContactDelete_MouseDown();
    void BUTTON_ContactDelete_Paint(QPainter& g);
    void BUTTON_ContactAdd_Open();
    bool BUTTON_ContactAdd_MouseDown();
    void BUTTON_ContactAdd_Paint(QPainter& g);

    bool LISTBOX_ContactKeyList_CellClick(int row, int column);
    bool LISTBOX_ContactKeyList_CellTextPaint(QPainter& g, const QStyleOptionViewItem& option, int row,
                                              int column);

    void BUTTON_ContactUpdate_Open();
    bool BUTTON_ContactUpdate_MouseDown();
    void BUTTON_ContactUpdate_Paint(QPainter& g);
    void BUTTON_ContactLease_Open();
    bool BUTTON_ContactLease_MouseDown();
    void BUTTON_ContactLease_Paint(QPainter& g);
    void BUTTON_CancelContactSearch_Open();
    bool BUTTON_CancelContactSearch_MouseDown();
    void BUTTON_CancelContactSearch_Paint(QPainter& g);

    bool LISTBOX_Keys_CellClick(int row, int column);
    void LISTBOX_Keys_DoubleClick();

    bool LISTBOX_KeyContactList_CellClick(int row, int column);
    bool LISTBOX_KeyContactList_CellTextPaint(QPainter& g, const QStyleOptionViewItem& option, int row,
                                              int column);

    void BUTTON_KeyLease_Open();
    bool BUTTON_KeyLease_MouseDown();
    void BUTTON_KeyLease_Paint(QPainter& g);
    void BUTTON_KeyReturn_Open();
    bool BUTTON_KeyReturn_MouseDown();
    void BUTTON_KeyReturn_Paint(QPainter& g);
    void BUTTON_KeyAdd_Open();
    bool BUTTON_KeyAdd_MouseDown();
    void BUTTON_KeyAdd_Paint(QPainter& g);
    void BUTTON_KeyDelete_Open();
    bool BUTTON_KeyDelete_MouseDown();
    void BUTTON_KeyDelete_Paint(QPainter& g);
    void BUTTON_KeyEdit_Open();
    bool BUTTON_KeyEdit_MouseDown();
    void BUTTON_KeyEdit_Paint(QPainter& g);

    void INPUT_KeySearch_Open();
    void INPUT_KeySearch_TextChange();
    void INPUT_KeySearch_KeyUp(const QString& key);

    void BUTTON_CancelKeySearch_Open();
    bool BUTTON_CancelKeySearch_MouseDown();
    void BUTTON_CancelKeySearch_Paint(QPainter& g);

    bool LISTBOX_Overdued_CellClick(int row, int column);
    bool LISTBOX_Overdued_CellBackgroundPaint(QPainter& g, const QStyleOptionViewItem& option, int row,
                                              int column);
    bool LISTBOX_Overdued_CellTextPaint(QPainter& g, const QStyleOptionViewItem& option, int row, int column);
    void LISTBOX_Overdued_CellGotFocus(int row, int column);

    bool LISTBOX_Pending_CellClick(int row, int column);
    bool LISTBOX_Pending_CellTextPaint(QPainter& g, const QStyleOptionViewItem& option, int row, int column);
    bool LISTBOX_Pending_CellBackgroundPaint(QPainter& g, const QStyleOptionViewItem& option, int row,
                                             int column);
    void LISTBOX_Pending_CellGotFocus(int row, int column);

    bool LISTBOX_Free_CellClick(int row, int column);
    void LISTBOX_Free_CellGotFocus(int row, int column);
    bool LISTBOX_Free_CellTextPaint(QPainter& g, const QStyleOptionViewItem& option, int row, int column);

    void BUTTON_EditInAdressbook_Open();
    bool BUTTON_EditInAdressbook_MouseDown();
    void BUTTON_EditInAdressbook_Paint(QPainter& g);

    void PIC_KeyInfo_Picture_Paint(QPainter& g);

    void SearchTimer_Action();
    void LeaseTimer_Action();

    // 4. Window hooks.
    void AddMenuHandlers();
    // True keeps the window open. No question when the application is quitting.
    bool Event_CancelClose(bool appQuitting);
    void Event_Open();

    // 5. Menu actions, bound by AddMenuHandlers to the menu items of the same name.
    bool _FileQuit_Action();
    bool _ViewKeys_Action();
    bool _ContactView_Action();
    bool _ViewOverviewMenu_Action();
    bool _NewLeaseMenu_Action();
    bool _ReturnMenu_Action();
    bool _NewContactMenu_Action();
    bool _NewKeyMenu_Action();
    bool _SyncMenu_Action();
    bool _LayoutMenu_Action();
    bool _PrintMenu_Action();
    bool _FacebookMenu_Action();
    bool _WebMenu_Action();
    bool _SupportMenu_Action();

    // 6. Public operations.
    void SetLanguage();
    void ResetToolbar();
    void ResetView(const QString& view);
    void SearchContacts();
    void SyncContacts();
    void GetInfoOfContact(ContactPtr contact);
    void ClearContactData();
    void GetInfoOfKey(KeyPtr key);
    void ClearKeyData();
    void SearchKeys();
    void Action_NewLease(ContactPtr contact, KeyPtr key);
    void Action_Return(KeyPtr key);
    void Action_EditContact(ContactPtr contact);
    void Action_EditKey(KeyPtr key);
    void Action_EditAddressbook(ContactPtr contact);
    void GetLeasesPending();
    void GetLeasesOverdued();
    void GetLeasesFree();
    // The three Overview lists, pending and overdue taken at one moment.
    void RefreshLeaseLists();
    void Action_Print();

    // The menu bar of the window: the application's one MainMenuBar.
    MainMenuBar* Menus() const { return myMenuBar; }

    // Set up by the register views after the controls exist: list models and delegates.
    void SetUpRegisterViews();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void GetLeasesPending(const QDateTime& now);
    void GetLeasesOverdued(const QDateTime& now);
    WINDOW_MAIN();

    void _CreateControls0();
    void _CreateControls1();
    // Runs the controls' open handlers once every control exists.
    void OpenControls();

    // The window's backing scale factor; 1.0 when it has no native window yet.
    double ScalingFactor() const;

    // Counts the keys that are out (status 1).

    // Value of the tick counter at the last change of the contact search text; 0 when no
    // delayed search is pending.
    qint64 DeltaInputKeyContacts = 0;
    // The same stamp for the key search.
    qint64 DeltaInputKeyKeys = 0;

    MainMenuBar* myMenuBar = nullptr;
    // Set once the application is on its way out, so that closing asks nothing.
    bool myQuitting = false;

    friend class TestMainWindow;

    // Register views: members owned by RegisterViews.cpp
    // The rows of the seven lists; the views' models own their records.
    RecordListModel* myContactRows = nullptr;
    RecordListModel* myKeyRows = nullptr;
    RecordListModel* myContactKeyRows = nullptr;
    RecordListModel* myKeyContactRows = nullptr;
    RecordListModel* myOverduedRows = nullptr;
    RecordListModel* myPendingRows = nullptr;
    RecordListModel* myFreeRows = nullptr;
    // The tick counter the contact search delay reads; tests put a controlled one here.
    qint64 (*myTicks)() = nullptr;
    qint64 SearchTicks() const;
    // Paints one cell of an Overview list (0 overdue, 1 pending, 2 available).
    bool PaintOverviewText(int list, QPainter& g, const QStyleOptionViewItem& option, int row, int column);
    // The sheets a row opens, each shown within this window; the row's own record is
    // handed on, and only while it is still stored.
    void OpenReturnSheetOnLease(std::shared_ptr<class OBJECT_Lease> lease);
    void OpenNewLeaseSheetOnKey(KeyPtr key);
    void OpenContactEditorOn(ContactPtr contact);
    // Told which sheet a row opens and with which record, just before the sheet is shown.
    void (*mySheetProbe)(const char* sheet, const void* record) = nullptr;
    friend class TestViews;
};
