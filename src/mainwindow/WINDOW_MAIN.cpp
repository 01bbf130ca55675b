#include "mainwindow/WINDOW_MAIN.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "core/TheCore.h"
#include "editors/WINDOW_Contact.h"
#include "editors/WINDOW_Key.h"
#include "lending/WINDOW_NewLease.h"
#include "lending/WINDOW_Return.h"
#include "mainwindow/TOOLBAR_Main.h"
#include "mainwindow/WINDOW_Welcome.h"
#include "platform/AnchorLayout.h"
#include "platform/DoubleClickWatcher.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/PictureCanvas.h"
#include "platform/ScaleFactor.h"
#include "platform/SearchField.h"
#include "records/Finders.h"
#include "records/OBJECT_Lease.h"
#include "report/HTMLReporter.h"
#include "report/WINDOW_Print.h"
#include "widgets/FormBuilder.h"
#include "widgets/MainMenuBar.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>
#include <vector>

using platform::LockBottom;
using platform::LockLeft;
using platform::LockRight;
using platform::LockTop;

namespace {

QPointer<WINDOW_MAIN> theWindow;

// The pages' figures are given for a panel of this size (it reaches 2 pixels below the
// window's 400, and its controls keep their distances to that edge).
const QSize kPanelDesign(706, 402);
const QSize kContentSize(706, 400);

// The edges a control keeps its distance to, as the pages' tables name them.
constexpr platform::Locks kTopLeft = LockLeft | LockTop;
constexpr platform::Locks kTopRight = LockTop | LockRight;
constexpr platform::Locks kAcross = LockLeft | LockTop | LockRight;
constexpr platform::Locks kAll = LockLeft | LockTop | LockRight | LockBottom;
constexpr platform::Locks kLeftDown = LockLeft | LockTop | LockBottom;
constexpr platform::Locks kRightDown = LockTop | LockRight | LockBottom;
constexpr platform::Locks kBar = LockLeft | LockRight | LockBottom;
constexpr platform::Locks kBottomLeft = LockLeft | LockBottom;
constexpr platform::Locks kBottomRight = LockRight | LockBottom;
constexpr bool kShown = true;
constexpr bool kHidden = false;

using widgets::kDarkBlue;
using widgets::kLightBlue;

const QString kWebAddress = QStringLiteral("http://www.ostrelin.de/");
const QString kFacebookAddress = QStringLiteral("https://www.facebook.com/ostrelin");

QIcon IconOf(const PicturePtr& picture, double factor) {
    if (!picture || picture->isNull())
        return QIcon();
    QPixmap pixmap = QPixmap::fromImage(*picture);
    // A double-resolution picture covers the same 32 x 32 points as the normal one.
    if (factor > 1.0)
        pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// What an item's icon was made from: the picture and whether it stands for twice its points.
const char* const kIconMadeFrom = "IconMadeFrom";

// Gives the item a new icon only when its picture changed. Qt keeps a key in its pixmap
// cache for every icon a toolbar button has drawn, and never gives it back: a new icon at
// every toolbar reset made each refresh keep more than a kilobyte.
void ShowPicture(QAction* item, const PicturePtr& picture, double factor) {
    const QVariantList madeFrom{picture ? picture->cacheKey() : 0, factor > 1.0};
    if (item->property(kIconMadeFrom).toList() == madeFrom)
        return;
    item->setProperty(kIconMadeFrom, madeFrom);
    item->setIcon(IconOf(picture, factor));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Instance, building

WINDOW_MAIN* WINDOW_MAIN::Instance() {
    if (!theWindow) {
        auto* window = new WINDOW_MAIN;
        theWindow = window;
        window->show();
        window->Event_Open();
    }
    return theWindow;
}

WINDOW_MAIN* WINDOW_MAIN::ExistingInstance() {
    return theWindow;
}

WINDOW_MAIN::WINDOW_MAIN() {
    setAttribute(Qt::WA_DeleteOnClose);
    BuildFrame();
    BuildControls();
    ConnectToolbar();
    ConnectMenus();
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { myQuitting = true; });
    // Damage is found by whichever query meets it, on whichever thread: it is said here,
    // once the query is over.
    platform::SetDamageHandler([window = QPointer<WINDOW_MAIN>(this)](const QString& file) {
        QMetaObject::invokeMethod(
            qApp,
            [window, file] {
                if (window)
                    window->DataFileDamaged(file);
            },
            Qt::QueuedConnection);
    });
    // So is a data file found gone.
    TheCore::SetGoneHandler([window = QPointer<WINDOW_MAIN>(this)](const QString& file) {
        QMetaObject::invokeMethod(
            qApp,
            [window, file] {
                if (window)
                    window->DataFileGone(file);
            },
            Qt::QueuedConnection);
    });
}

WINDOW_MAIN::~WINDOW_MAIN() = default;

void WINDOW_MAIN::BuildFrame() {
    myMenuBar = MainMenuBar::Instance();
    setMenuBar(myMenuBar);

    setWindowTitle(QStringLiteral("Fendrel"));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Content"));
    content->setMinimumSize(kContentSize);
    content->setMaximumSize(32000, 32000);
    widgets::MakeWhite(content);
    setCentralWidget(content);
}

void WINDOW_MAIN::BuildControls() {
    TOOLBAR_Main1 = new TOOLBAR_Main(this);
    TOOLBAR_Main1->setObjectName(QStringLiteral("TOOLBAR_Main1"));
    addToolBar(Qt::TopToolBarArea, TOOLBAR_Main1);

    // The page panel with its three pages.
    auto* contentLayout = new platform::AnchorLayout(kContentSize, centralWidget());
    ThePanel = new QStackedWidget(centralWidget());
    ThePanel->setObjectName(QStringLiteral("ThePanel"));
    contentLayout->AddWidget(ThePanel, QRect(QPoint(0, 0), kPanelDesign),
                             LockLeft | LockTop | LockRight | LockBottom);
    BuildOverviewPage();
    BuildContactsPage();
    BuildKeysPage();
    ThePanel->setCurrentIndex(0);

    // The timers; both repeat from the start, the open handler sets which runs.
    SearchTimer = DeltaInputKeyContacts.Timer();
    connect(SearchTimer, &QTimer::timeout, this, &WINDOW_MAIN::SearchTimer_Action);
    SearchTimer->start();
    LeaseTimer = new QTimer(this);
    LeaseTimer->setObjectName(QStringLiteral("LeaseTimer"));
    LeaseTimer->setInterval(100000);
    connect(LeaseTimer, &QTimer::timeout, this, &WINDOW_MAIN::LeaseTimer_Action);
    LeaseTimer->start();

    ConnectControls();
    SetUpRegisterViews();

    // A row "gets the focus" when it becomes the list's current row; the selection model
    // exists once the register views have given the lists their models.
    for (QListView* list : {LISTBOX_Overdued, LISTBOX_Pending, LISTBOX_Free}) {
        connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, list](const QModelIndex& current) {
                    if (current.isValid())
                        DeselectOverviewRow(list, current.row());
                });
    }

    // The window's content size is the design size; the toolbar and the menu bar come on top.
    resize(sizeHint().expandedTo(minimumSizeHint()));
}

widgets::FormBuilder WINDOW_MAIN::AddPage(const char* name) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    ThePanel->addWidget(page);
    widgets::FormBuilder form(page, kPanelDesign);
    form.KeepDescenders();
    return form;
}

// Each page is a table of its controls in stacking order: member, name, figures, locks,
// shown from the start, tab index; a label's text and look last.

void WINDOW_MAIN::BuildOverviewPage() {
    widgets::FormBuilder form = AddPage("PageOverview");
    const widgets::TextLook white{25, Qt::white};
    const widgets::TextLook blue{25, kDarkBlue};
    // clang-format off
    form.Build({
        {&Rectangle2,         {"Rectangle2",         {230,  0, 245, 400}, kAll},           kShown, 0, {}, {.color = kLightBlue}},
        {&Rectangle1,         {"Rectangle1",         {  0,  0, 230, 402}, kLeftDown},      kShown, 0, {}, {.color = kDarkBlue}},
        {&LISTBOX_Overdued,   {"LISTBOX_Overdued",   { 20, 62, 210, 320}, kLeftDown},      kShown, 1},
        {&LISTBOX_Pending,    {"LISTBOX_Pending",    {250, 62, 225, 320}, kAll},           kShown, 2},
        {&LISTBOX_Free,       {"LISTBOX_Free",       {494, 62, 212, 320}, kRightDown},     kShown, 3},
        {&TEXT_HeaderOverdue, {"TEXT_HeaderOverdue", { 20, 13, 190,  32}, kTopLeft},       kShown, 0, QStringLiteral("Overdued"), white},
        {&TEXT_HeaderPending, {"TEXT_HeaderPending", {250, 13, 205,  32}, kAcross},        kShown, 6, QStringLiteral("Pending"), blue},
        {&TEXT_HeaderFree,    {"TEXT_HeaderFree",    {494, 13, 192,  32}, kTopRight},      kShown, 9, QStringLiteral("Available"), blue},
    });
    // clang-format on
    // The bands show through where the overdue and pending lists have no rows.
    for (QListView* list : {LISTBOX_Overdued, LISTBOX_Pending}) {
        widgets::SetColor(list, QPalette::Base, Qt::transparent);
        list->viewport()->setAutoFillBackground(false);
    }
    form.ChainTabs();
}

void WINDOW_MAIN::BuildContactsPage() {
    widgets::FormBuilder form = AddPage("PageContacts");
    const QString dots = QStringLiteral("...");
    const widgets::TextLook heading{20, kDarkBlue};
    const widgets::TextLook line{12, Qt::black};
    const widgets::TextLook caption{12, kDarkBlue};
    using widgets::ClearButtonOf;
    // clang-format off
    form.Build({
        {&BottomSeperatorContacts,   {"BottomSeperatorContacts",    {  0, 339, 702,  33}, kBar},         kShown,  17},
        {&INPUT_ContactSearch,       {"INPUT_ContactSearch",        { 20,  16, 656,  24}, kAcross},      kShown,   0},
        {&LISTBOX_Contacts,          {"LISTBOX_Contacts",           { 20,  62, 240, 277}, kLeftDown},    kShown,   2},
        {&PIC_ContactInfo_Picture,   {"PIC_ContactInfo_Picture",    {285,  82,  48,  48}, kTopLeft},     kHidden,  3},
        {&TEXT_ContactInfo_1stLine,  {"TEXT_ContactInfo_1stLine",   {343,  84, 343,  25}, kAcross},      kHidden,  4, dots, heading},
        {&TEXT_ContactInfo_2ndLine,  {"TEXT_ContactInfo_2ndLine",   {345, 112, 341,  20}, kAcross},      kHidden,  5, dots, line},
        {&BUTTON_ContactEdit,        {"BUTTON_ContactEdit",         {661, 359,  25,  25}, kBottomRight}, kHidden,  7},
        {&BUTTON_ContactDelete,      {"BUTTON_ContactDelete",       {596, 359,  25,  25}, kBottomRight}, kHidden,  8},
        {&BUTTON_ContactAdd,         {"BUTTON_ContactAdd",          { 20, 359,  25,  25}, kBottomLeft},  kShown,   9},
        {&TEXT_ContactInfo_Email,    {"TEXT_ContactInfo_Email",     {345, 135, 341,  20}, kAcross},      kHidden, 10, dots, line},
        {&TEXT_ContactInfo_Telefon,  {"TEXT_ContactInfo_Telefon",   {345, 159, 341,  20}, kAcross},      kHidden, 11, dots, line},
        {&TEXT_ContactInfo_Telefax,  {"TEXT_ContactInfo_Telefax",   {345, 183, 341,  20}, kAcross},      kHidden, 12, dots, line},
        {&LISTBOX_ContactKeyList,    {"LISTBOX_ContactKeyList",     {345, 237, 341, 102}, kAll},         kHidden, 13},
        {&BUTTON_ContactUpdate,      {"BUTTON_ContactUpdate",       { 86, 359,  25,  25}, kBottomLeft},  kShown,  14},
        {&BUTTON_ContactLease,       {"BUTTON_ContactLease",        {529, 359,  25,  25}, kBottomRight}, kHidden, 16},
        {ClearButtonOf{&BUTTON_CancelContactSearch},
                                     {"BUTTON_CancelContactSearch", {678,  15,  25,  25}, kTopRight},    kHidden,  1},
        {&BUTTON_EditInAdressbook,   {"BUTTON_EditInAdressbook",    {463, 359,  25,  25}, kBottomRight}, kHidden, 18},
        {&TEXT_PendingKeys,          {"TEXT_PendingKeys",           {345, 215, 341,  20}, kAcross},      kHidden, 19, QStringLiteral("Pending Keys"), caption},
    });
    // clang-format on
    BottomSeperatorContacts->Backdrop = bottom_seperatur();
    BottomSeperatorContacts->Paint = [this](QPainter& g) {
        platform::PictureCanvas::PaintBar(g, BottomSeperatorContacts->size(),
                                          BottomSeperatorContacts->Backdrop.get());
    };
    PIC_ContactInfo_Picture->Paint = [this](QPainter& g) { PIC_ContactInfo_Picture_Paint(g); };
    form.ChainTabs();
}

void WINDOW_MAIN::BuildKeysPage() {
    widgets::FormBuilder form = AddPage("PageKeys");
    const QString dots = QStringLiteral("...");
    const widgets::TextLook heading{20, kDarkBlue};
    const widgets::TextLook line{12, Qt::black};
    const widgets::TextLook lines{.wrap = true};
    const widgets::TextLook caption{12, kDarkBlue};
    using widgets::ClearButtonOf;
    // clang-format off
    form.Build({
        {&BottomSeperatorKeys,    {"BottomSeperatorKeys",    {  0, 339, 702,  33}, kBar},         kShown,  10},
        {&LISTBOX_Keys,           {"LISTBOX_Keys",           { 20,  62, 240, 277}, kLeftDown},    kShown,   1},
        {&TEXT_KeyInfo_1stLine,   {"TEXT_KeyInfo_1stLine",   {343,  84, 343,  25}, kAcross},      kHidden,  3, dots, heading},
        {&TEXT_KeyInfo_2ndLine,   {"TEXT_KeyInfo_2ndLine",   {345, 112, 341,  20}, kAcross},      kHidden,  4, dots, line},
        {&TEXT_KeyDescription,    {"TEXT_KeyDescription",    {345, 135, 341,  76}, kAcross},      kHidden,  5, dots, lines},
        {&LISTBOX_KeyContactList, {"LISTBOX_KeyContactList", {345, 237, 341, 102}, kAll},         kHidden,  8},
        {&BUTTON_KeyLease,        {"BUTTON_KeyLease",        {463, 359,  25,  25}, kBottomRight}, kHidden, 11},
        {&BUTTON_KeyReturn,       {"BUTTON_KeyReturn",       {529, 359,  25,  25}, kBottomRight}, kHidden, 12},
        {&BUTTON_KeyAdd,          {"BUTTON_KeyAdd",          { 20, 359,  25,  25}, kBottomLeft},  kShown,  14},
        {&BUTTON_KeyDelete,       {"BUTTON_KeyDelete",       {596, 359,  25,  25}, kBottomRight}, kHidden, 15},
        {&BUTTON_KeyEdit,         {"BUTTON_KeyEdit",         {661, 359,  25,  25}, kBottomRight}, kHidden, 16},
        {&INPUT_KeySearch,        {"INPUT_KeySearch",        { 20,  16, 656,  24}, kAcross},      kShown,   0},
        {ClearButtonOf{&BUTTON_CancelKeySearch},
                                  {"BUTTON_CancelKeySearch", {678,  15,  25,  25}, kTopRight},    kHidden, 17},
        {&PIC_KeyInfo_Picture,    {"PIC_KeyInfo_Picture",    {285,  82,  48,  48}, kTopLeft},     kHidden, 18},
        {&TEXT_KeyHistory,        {"TEXT_KeyHistory",        {345, 215, 341,  20}, kAcross},      kHidden, 19, QStringLiteral("History"), caption},
    });
    // clang-format on
    BottomSeperatorKeys->Backdrop = bottom_seperatur();
    BottomSeperatorKeys->Paint = [this](QPainter& g) {
        platform::PictureCanvas::PaintBar(g, BottomSeperatorKeys->size(),
                                          BottomSeperatorKeys->Backdrop.get());
    };
    PIC_KeyInfo_Picture->Paint = [this](QPainter& g) { PIC_KeyInfo_Picture_Paint(g); };
    form.ChainTabs();
}

void WINDOW_MAIN::ConnectControls() {
    connect(INPUT_ContactSearch, &QLineEdit::textChanged, this, &WINDOW_MAIN::INPUT_ContactSearch_TextChange);
    connect(INPUT_ContactSearch, &QLineEdit::returnPressed, this,
            [this] { INPUT_ContactSearch_KeyUp(QStringLiteral("\r")); });
    connect(INPUT_KeySearch, &QLineEdit::textChanged, this, &WINDOW_MAIN::INPUT_KeySearch_TextChange);
    connect(INPUT_KeySearch, &QLineEdit::returnPressed, this,
            [this] { INPUT_KeySearch_KeyUp(QStringLiteral("\r")); });

    // A click on a row; a double click on a list edits its current record.
    connect(LISTBOX_Contacts, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Contacts_CellClick(index.row()); });
    connect(LISTBOX_ContactKeyList, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_ContactKeyList_CellClick(index.row()); });
    connect(LISTBOX_Keys, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Keys_CellClick(index.row()); });
    connect(LISTBOX_KeyContactList, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_KeyContactList_CellClick(index.row()); });
    connect(LISTBOX_Overdued, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Overdued_CellClick(index.row()); });
    connect(LISTBOX_Pending, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Pending_CellClick(index.row()); });
    connect(LISTBOX_Free, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Free_CellClick(index.row()); });
    connect(new platform::DoubleClickWatcher(LISTBOX_Contacts), &platform::DoubleClickWatcher::doubleClicked,
            this, &WINDOW_MAIN::LISTBOX_Contacts_DoubleClick);
    connect(new platform::DoubleClickWatcher(LISTBOX_Keys), &platform::DoubleClickWatcher::doubleClicked,
            this, &WINDOW_MAIN::LISTBOX_Keys_DoubleClick);

    // The icon buttons: their pictures and what a press does.
    const struct {
        platform::IconButton* button;
        PicturePtr normal;
        PicturePtr twin;
    } pictures[] = {
        {BUTTON_ContactEdit, edit25(), edit25x2()},
        {BUTTON_ContactDelete, trash25(), trash25x2()},
        {BUTTON_ContactAdd, add_user25(), add_user25x2()},
        {BUTTON_ContactUpdate, update25(), update25x2()},
        {BUTTON_ContactLease, external25(), external25x2()},
        {BUTTON_KeyLease, external25(), external25x2()},
        {BUTTON_KeyReturn, internal25(), internal25x2()},
        {BUTTON_KeyAdd, keyadd25(), keyadd25x2()},
        {BUTTON_KeyDelete, trash25(), trash25x2()},
        {BUTTON_KeyEdit, edit25(), edit25x2()},
        {BUTTON_EditInAdressbook, contacts25(), contacts25x2()},
    };
    for (const auto& entry : pictures)
        entry.button->SetPictures(entry.normal, entry.twin);

    using platform::IconButton;
    connect(BUTTON_ContactEdit, &IconButton::pressed, this, [this] { Action_EditContact(CurrentContact); });
    connect(BUTTON_ContactAdd, &IconButton::pressed, this, [this] { Action_EditContact(nullptr); });
    connect(BUTTON_ContactDelete, &IconButton::pressed, this, &WINDOW_MAIN::BUTTON_ContactDelete_MouseDown);
    connect(BUTTON_ContactUpdate, &IconButton::pressed, this, &WINDOW_MAIN::SyncContacts);
    connect(BUTTON_ContactLease, &IconButton::pressed, this,
            [this] { Action_NewLease(CurrentContact, nullptr); });
    connect(BUTTON_CancelContactSearch, &IconButton::pressed, this,
            &WINDOW_MAIN::BUTTON_CancelContactSearch_MouseDown);
    connect(BUTTON_EditInAdressbook, &IconButton::pressed, this,
            [this] { Action_EditAddressbook(CurrentContact); });
    connect(BUTTON_KeyLease, &IconButton::pressed, this, [this] { Action_NewLease(nullptr, CurrentKey); });
    connect(BUTTON_KeyReturn, &IconButton::pressed, this, [this] { Action_Return(CurrentKey); });
    connect(BUTTON_KeyAdd, &IconButton::pressed, this, [this] { Action_EditKey(nullptr); });
    connect(BUTTON_KeyEdit, &IconButton::pressed, this, [this] { Action_EditKey(CurrentKey); });
    connect(BUTTON_KeyDelete, &IconButton::pressed, this, &WINDOW_MAIN::BUTTON_KeyDelete_MouseDown);
    connect(BUTTON_CancelKeySearch, &IconButton::pressed, this,
            &WINDOW_MAIN::BUTTON_CancelKeySearch_MouseDown);
}

void WINDOW_MAIN::ConnectToolbar() {
    TOOLBAR_Main& bar = *TOOLBAR_Main1;
    // Whatever an item did, the view and the toolbar follow; the lending sheets' openers
    // follow the file themselves.
    const auto then = [this](auto action) {
        return [this, action] {
            action();
            ResetView();
        };
    };
    connect(bar.tbNewLease, &QAction::triggered, this, [this] { Action_NewLease(nullptr, nullptr); });
    connect(bar.tbReturn, &QAction::triggered, this, [this] { Action_Return(nullptr); });
    connect(bar.tbOverview, &QAction::triggered, this, then([this] { CurrentView = View::Overview; }));
    connect(bar.tbContacts, &QAction::triggered, this, then([this] { CurrentView = View::Contacts; }));
    connect(bar.tbKeys, &QAction::triggered, this, then([this] { CurrentView = View::Keys; }));
    connect(bar.tbHelp, &QAction::triggered, this, then([] { TheCore().OpenSupport(); }));
}

void WINDOW_MAIN::ConnectMenus() {
    MainMenuBar& menus = *myMenuBar;
    connect(menus.FileQuit, &QAction::triggered, this, &WINDOW_MAIN::Quit);
    connect(menus.PrintMenu, &QAction::triggered, this, &WINDOW_MAIN::Action_Print);
    connect(menus.ViewOverviewMenu, &QAction::triggered, this, [this] { ShowView(View::Overview); });
    connect(menus.ContactView, &QAction::triggered, this, [this] { ShowView(View::Contacts); });
    connect(menus.ViewKeys, &QAction::triggered, this, [this] { ShowView(View::Keys); });
    connect(menus.NewLeaseMenu, &QAction::triggered, this, [this] { Action_NewLease(nullptr, nullptr); });
    connect(menus.ReturnMenu, &QAction::triggered, this, [this] { Action_Return(nullptr); });
    connect(menus.NewContactMenu, &QAction::triggered, this, [this] { Action_EditContact(nullptr); });
    connect(menus.NewKeyMenu, &QAction::triggered, this, [this] { Action_EditKey(nullptr); });
    connect(menus.SyncMenu, &QAction::triggered, this, &WINDOW_MAIN::SyncContacts);
    connect(menus.WebMenu, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(kWebAddress)); });
    connect(menus.FacebookMenu, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(kFacebookAddress)); });
    connect(menus.SupportMenu, &QAction::triggered, this, [] { TheCore().OpenSupport(); });
    // The page layout item has nothing to set up here.
}

// ---------------------------------------------------------------------------------------
// Window hooks

void WINDOW_MAIN::ShowView(View view) {
    CurrentView = view;
    ResetView();
}

void WINDOW_MAIN::Quit() {
    // Quitting closes the window without its question.
    myQuitting = true;
    QCoreApplication::quit();
    close();
}

void WINDOW_MAIN::DataFileDamaged(const QString& file) {
    platform::MessageBox::Warn(this, Fendrel::TEXT_Warning(),
                               Fendrel::TEXT_DataFileDamaged().arg(QDir::toNativeSeparators(file)),
                               Fendrel::TEXT_DataFileDamagedExplanation(), Fendrel::BUTTON_Ok());
}

void WINDOW_MAIN::DataFileGone(const QString& file) {
    // A file moved away is used again once it is back; one deleted has no way back in this run.
    const bool deleted = TheCore::WhyNoFile() == TheCore::NoFile::Deleted;
    const QString place = QDir::toNativeSeparators(file);
    platform::MessageBox::Warn(
        this, Fendrel::TEXT_Warning(),
        deleted ? Fendrel::TEXT_DataFileDeleted().arg(place) : Fendrel::TEXT_DataFileGone().arg(place),
        deleted ? Fendrel::TEXT_DataFileDeletedExplanation() : Fendrel::TEXT_DataFileGoneExplanation(),
        Fendrel::BUTTON_Ok());
}

bool WINDOW_MAIN::Event_CancelClose(bool appQuitting) {
    if (appQuitting)
        return false;
    const bool yes = platform::MessageBox::Confirm(
        this, Fendrel::TEXT_Warning(), Fendrel::TEXT_QuitQuestion(), Fendrel::TEXT_QuitExplanation(),
        Fendrel::BUTTON_Yes(), Fendrel::BUTTON_No());
    return !yes;
}

void WINDOW_MAIN::closeEvent(QCloseEvent* event) {
    if (Event_CancelClose(myQuitting)) {
        event->ignore();
        return;
    }
    event->accept();
}

namespace {

// The failure of a read that the start's notice about the file itself stands for; none where
// the start said nothing of the file's content.
std::optional<widgets::ReadFailure> StartFailure() {
    using Problem = TheCore::StartupProblem;
    using Failure = platform::SQLiteDatabase::Failure;
    const QString file = TheCore::DataFilePath();
    switch (App()->StartupKind) {
    case Problem::FileDoesNotOpen:
        return widgets::ReadFailure{Failure::DoesNotOpen, file, false, {}, false};
    case Problem::FileCannotBeRead:
        return widgets::ReadFailure{Failure::CannotRead, file, false, {}, false};
    case Problem::NotADataFile:
        return widgets::ReadFailure{Failure::Statement, file, true, {}, false};
    default:
        return std::nullopt;
    }
}

} // namespace

void WINDOW_MAIN::Event_Open() {
    {
        const widgets::WaitCursor busy(this);
        SearchTimer->stop();
        SetLanguage();
        ClearContactData();
        ShowPage();
        widgets::WindowOpensOnTheStart(App()->StartupCopyFolders);
        if (const std::optional<widgets::ReadFailure> said = StartFailure())
            widgets::FileUnusableSaidAtStart(*said);
        FollowFile(Follow::Everything); // every list, on one connection
        if (!LeaseTimer->isActive())
            LeaseTimer->start();
    }

    // A data file that cannot be used is said once, instead of a welcome.
    if (!App()->StartupProblem.isEmpty()) {
        const QString headline =
            App()->StartupHeadline.isEmpty() ? Fendrel::TEXT_DataFileProblem() : App()->StartupHeadline;
        platform::MessageBox::Warn(this, Fendrel::TEXT_Warning(), headline, App()->StartupProblem,
                                   Fendrel::BUTTON_Ok());
    } else if (App()->ShowWelcomeWindow) {
        WINDOW_Welcome welcome(this);
        platform::MessageBox::ShowAsBox(welcome);
    }
}

// ---------------------------------------------------------------------------------------
// Toolbar and views

void WINDOW_MAIN::ResetToolbar() {
    TOOLBAR_Main& bar = *TOOLBAR_Main1;
    bar.tbNewLease->setEnabled(NumberOfAvailableKeys >= 1 && NumberOfContacts >= 1);
    // Return counts the available keys, as New Lease does; a key that is out can always be
    // returned from the Keys menu, the key card or the Overview's lease lists.
    bar.tbReturn->setEnabled(NumberOfAvailableKeys > 0);
    bar.tbOverview->setChecked(CurrentView == View::Overview);
    bar.tbContacts->setChecked(CurrentView == View::Contacts);
    bar.tbKeys->setChecked(CurrentView == View::Keys);

    const double factor = ScalingFactor();
    const std::pair<QAction*, PicturePtr> pictures[] = {
        {bar.tbNewLease, platform::PictureForScale(external32(), external32x2(), factor)},
        {bar.tbReturn, platform::PictureForScale(internal32(), internal32x2(), factor)},
        {bar.tbOverview, platform::PictureForScale(today32(), today32x2(), factor)},
        {bar.tbContacts, platform::PictureForScale(group32(), group32x2(), factor)},
        {bar.tbKeys, platform::PictureForScale(key32(), key32x2(), factor)},
        {bar.tbHelp, platform::PictureForScale(help32(), help32x2(), factor)},
    };
    for (const auto& [item, picture] : pictures)
        ShowPicture(item, picture, factor);
    bar.update();
}

void WINDOW_MAIN::FollowFile(Follow parts) {
    const widgets::WaitCursor busy(this);
    // The toolbar alone reads nothing from the file: a step that reads nothing is no read
    // that succeeded.
    if (parts == Follow::ToolbarOnly) {
        ResetToolbar();
        return;
    }
    OnOneConnection([this, parts] {
        RefreshLeaseLists();
        if (parts == Follow::ShownPage)
            SearchShownListIfUnread();
        if (parts != Follow::Everything)
            return;
        // The key list right after the Overview's available keys, while the pages of the
        // keys those read are still in the connection's cache.
        SearchKeys();
        SearchContacts();
        FollowCards();
    });
    ResetToolbar();
}

void WINDOW_MAIN::FollowCards() {
    // A card that is hidden stays hidden (the sync empties the contact card on purpose).
    if (CurrentContact && !BUTTON_ContactEdit->isHidden() &&
        ShowContactCard(CurrentContact) == records::Lookup::NotFound)
        CurrentContact.reset(); // gone: ShowContactCard has emptied the card
    if (CurrentKey && !BUTTON_KeyEdit->isHidden()) {
        auto stored = std::make_shared<OBJECT_Key>();
        switch (records::KeyByIdentifier(CurrentKey->Identifier, *stored, myConnection)) {
        case records::Lookup::Found:
            CurrentKey = stored;
            GetInfoOfKey(CurrentKey);
            break;
        case records::Lookup::NotFound:
            CurrentKey.reset();
            ClearKeyData();
            break;
        case records::Lookup::Failed: // nothing known: the card stays as it was
            ReadFailed();
            break;
        }
    }
}

void WINDOW_MAIN::ResetView(std::optional<View> view) {
    if (view)
        CurrentView = *view;
    ShowPage();
    FollowFile(Follow::ShownPage);
}

void WINDOW_MAIN::SearchShownListIfUnread() {
    // A list that was read stays as it is: the searches refill it, not a view change.
    if (CurrentView == View::Contacts && myContactsUnread)
        SearchContacts();
    else if (CurrentView == View::Keys && myKeysUnread)
        SearchKeys();
}

void WINDOW_MAIN::ShowPage() {
    switch (CurrentView) {
    case View::Overview:
        ThePanel->setCurrentIndex(0);
        break;
    case View::Contacts:
        ThePanel->setCurrentIndex(1);
        break;
    case View::Keys:
        ThePanel->setCurrentIndex(2);
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Texts

void WINDOW_MAIN::SetLanguage() {
    INPUT_ContactSearch->SetCueText(Fendrel::TEXT_ContactSearchCueText());
    INPUT_KeySearch->SetCueText(Fendrel::TEXT_KeySearchCueText());
    TEXT_HeaderOverdue->setText(Fendrel::TEXT_Overdue());
    TEXT_HeaderPending->setText(Fendrel::TEXT_Pending());
    TEXT_HeaderFree->setText(Fendrel::TEXT_Free());
    TEXT_KeyHistory->setText(Fendrel::TEXT_History() + QLatin1Char(':'));
    TEXT_PendingKeys->setText(Fendrel::TEXT_KeysInPending() + QLatin1Char(':'));
    BUTTON_CancelContactSearch->setToolTip(Fendrel::HELP_Cancel());
    BUTTON_CancelKeySearch->setToolTip(Fendrel::HELP_Cancel());
    BUTTON_ContactAdd->setToolTip(Fendrel::HELP_NewContact());
    BUTTON_ContactEdit->setToolTip(Fendrel::HELP_EditContact());
    BUTTON_ContactDelete->setToolTip(Fendrel::HELP_DeleteContact());
    BUTTON_ContactLease->setToolTip(Fendrel::HELP_NewLease());
    BUTTON_ContactUpdate->setToolTip(Fendrel::HELP_Sync());
    BUTTON_EditInAdressbook->setToolTip(Fendrel::HELP_EditInAdressbook());
    BUTTON_KeyAdd->setToolTip(Fendrel::HELP_NewKey());
    BUTTON_KeyDelete->setToolTip(Fendrel::HELP_DeleteKey());
    BUTTON_KeyLease->setToolTip(Fendrel::HELP_NewLease());
    BUTTON_KeyReturn->setToolTip(Fendrel::HELP_Return());
}

// ---------------------------------------------------------------------------------------
// Scale factor and canvases

double WINDOW_MAIN::ScalingFactor() const {
    return platform::ScaleFactor(this);
}

// ---------------------------------------------------------------------------------------
// Sheet openers. Each sheet is made on the records as stored now, preset, shown window-modal
// with exec() (which returns once it has closed), and the window follows the file
// afterwards, however the sheet closed: another sheet, the sync or another program may have
// changed it meanwhile.

namespace {

records::Lookup ReadAgain(qint32 identifier, OBJECT_Contact& contact, platform::SQLiteDatabase* connection) {
    return records::ContactByIdentifier(identifier, contact, connection);
}

records::Lookup ReadAgain(qint32 identifier, OBJECT_Key& key, platform::SQLiteDatabase* connection) {
    return records::KeyByIdentifier(identifier, key, connection);
}

records::Lookup ReadAgain(qint32 identifier, OBJECT_Lease& lease, platform::SQLiteDatabase* connection) {
    return records::LeaseByIdentifier(identifier, lease, connection);
}

} // namespace

template <class Record>
std::shared_ptr<Record> WINDOW_MAIN::StoredForSheet(const std::shared_ptr<Record>& shown) {
    // Outside a step, read on a connection of its own, so that a failure keeps its cause.
    std::unique_ptr<platform::SQLiteDatabase> own;
    platform::SQLiteDatabase* connection = myConnection;
    if (!connection && (own = TheCore().CreateDatabaseProvider())) {
        own->Connect();
        connection = own.get();
    }
    auto stored = std::make_shared<Record>();
    const records::Lookup found = own && !own->IsConnected()
                                      ? records::Lookup::Failed
                                      : ReadAgain(shown->Identifier, *stored, connection);
    if (found == records::Lookup::Found)
        return stored;
    // Said as its cause (held by another program, no room, the file moved, deleted or replaced,
    // or only readable now); a file that simply did not read, as such.
    const records::SaveFailure cause = found == records::Lookup::NotFound ? records::SaveFailure::Gone
                                       : connection                       ? records::FailureOf(*connection)
                                                                          : records::SaveFailure::NotWritten;
    platform::MessageBox::Warn(this, Fendrel::TEXT_Warning(), Fendrel::TEXT_OpenFailed(),
                               cause == records::SaveFailure::NotWritten ? Fendrel::TEXT_DataFileNotRead()
                                                                         : records::FailureText(cause),
                               Fendrel::BUTTON_Ok());
    FollowFile(Follow::Everything);
    return nullptr;
}

void WINDOW_MAIN::Action_NewLease(ContactPtr contact, KeyPtr key) {
    if (contact && !(contact = StoredForSheet(contact)))
        return;
    if (key && !(key = StoredForSheet(key)))
        return;
    WINDOW_NewLease sheet(this);
    if (contact)
        sheet.AssignContact(contact);
    if (key)
        sheet.AssignKey(key);
    ShowLendingSheet(sheet);
}

void WINDOW_MAIN::Action_Return(KeyPtr key) {
    if (key && !(key = StoredForSheet(key)))
        return;
    WINDOW_Return sheet(this);
    if (key)
        sheet.AssignKey(key);
    ShowLendingSheet(sheet);
}

void WINDOW_MAIN::Action_ReturnLease(std::shared_ptr<OBJECT_Lease> lease) {
    if (!lease || !(lease = StoredForSheet(lease)))
        return;
    if (lease->Status != records::LeaseStatus::Open) {
        // Returned since the row was listed (here or by another program): nothing is left to
        // take back, and a sheet on it would offer a Save that does nothing.
        platform::MessageBox::Warn(this, Fendrel::TEXT_Warning(), Fendrel::TEXT_OpenFailed(),
                                   Fendrel::TEXT_ReturnedMeanwhile(), Fendrel::BUTTON_Ok());
        FollowFile(Follow::Everything);
        return;
    }
    // The sheet gets the lease itself, so that one whose key is gone can still be closed.
    WINDOW_Return sheet(this);
    sheet.AssignObject(lease);
    ShowLendingSheet(sheet);
}

bool WINDOW_MAIN::ShowLendingSheet(QDialog& sheet) {
    const bool saved = sheet.exec() == QDialog::Accepted;
    FollowFile(Follow::Everything);
    return saved;
}

void WINDOW_MAIN::Action_EditContact(ContactPtr contact) {
    // The opener's Edit decides the title: editing exactly when a contact was given.
    ShowContactEditor(contact ? contact : std::make_shared<OBJECT_Contact>(), contact != nullptr);
}

void WINDOW_MAIN::ShowContactEditor(const ContactPtr& contact, std::optional<bool> editing) {
    ContactPtr edited = contact;
    if (contact->Identifier > 0 && !(edited = StoredForSheet(contact)))
        return;
    WINDOW_Contact editor(this);
    editor.AssignObject(edited);
    if (editing)
        editor.Edit(*editing);
    editor.exec();
    FollowFile(Follow::Everything);
}

void WINDOW_MAIN::Action_EditKey(KeyPtr key) {
    if (key && !(key = StoredForSheet(key)))
        return;
    WINDOW_Key editor(this);
    editor.AssignObject(key ? key : std::make_shared<OBJECT_Key>());
    editor.Edit(key != nullptr);
    editor.exec();
    FollowFile(Follow::Everything);
}

void WINDOW_MAIN::Action_Print() {
    WINDOW_Print window(this);
    bool quit = false;
    connect(&window, &WINDOW_Print::QuitChosen, this, [&quit] { quit = true; });
    window.HTMLReporter1->ReportFileContent = Fendrel::REPORT_Overview();
    window.HTMLReporter1->ReportHTML = Fendrel::REPORT_Overview();
    // A report that could not be written has been said; an empty window would stand in for it.
    if (!window.HTMLReporter1->Run())
        return;
    window.exec();
    // Quit chosen in the window quits as it does here, now that no sheet is open.
    if (quit) {
        Quit();
        return;
    }
    // However the window closed, keys may have gone out or come back meanwhile.
    FollowFile(Follow::Everything);
}

void WINDOW_MAIN::Action_EditAddressbook(ContactPtr contact) {
    if (contact && !contact->CustomerNumber.isEmpty())
        TheCore().OpenAddressBook(contact->CustomerNumber);
    FollowFile(Follow::ToolbarOnly);
}
