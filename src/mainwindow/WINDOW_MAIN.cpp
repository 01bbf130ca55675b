#include "mainwindow/WINDOW_MAIN.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "core/TheCore.h"
#include "mainwindow/MainMenuBar.h"
#include "mainwindow/TOOLBAR_Main.h"
#include "mainwindow/WINDOW_Welcome.h"
#include "platform/AnchorLayout.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/PictureCanvas.h"
#include "platform/ScaleFactor.h"
#include "platform/SearchField.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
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

const QColor kDarkBlue(0x21, 0x6B, 0xAA);
const QColor kLightBlue(0xD3, 0xE1, 0xF8);

const QString kWebAddress = QStringLiteral("http://www.ostrelin.de/");
const QString kFacebookAddress = QStringLiteral("https://www.facebook.com/ostrelin");

QFont InterfaceFont(int pixelSize) {
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(pixelSize);
    return font;
}

QIcon IconOf(const PicturePtr& picture, double factor) {
    if (!picture || picture->isNull())
        return QIcon();
    QPixmap pixmap = QPixmap::fromImage(*picture);
    // A double-resolution picture covers the same 32 x 32 points as the normal one.
    if (factor > 1.0)
        pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// Which picture a toolbar button shows at a scale factor; nullptr for other items.
PicturePtr ToolbarPicture(const QString& name, double factor) {
    if (name == QLatin1String("tbNewLease"))
        return platform::PictureForScale(external32(), external32x2(), factor);
    if (name == QLatin1String("tbReturn"))
        return platform::PictureForScale(internal32(), internal32x2(), factor);
    if (name == QLatin1String("tbContacts"))
        return platform::PictureForScale(group32(), group32x2(), factor);
    if (name == QLatin1String("tbKeys"))
        return platform::PictureForScale(key32(), key32x2(), factor);
    if (name == QLatin1String("tbOverview"))
        return platform::PictureForScale(today32(), today32x2(), factor);
    if (name == QLatin1String("tbHelp"))
        return platform::PictureForScale(help32(), help32x2(), factor);
    return nullptr;
}

// Collects each page's focusable controls with their tab index, to chain them in order.
using TabOrder = std::map<QWidget*, std::vector<std::pair<int, QWidget*>>>;

struct ControlFactory {
    std::vector<QWidget*> pages;
    std::vector<platform::AnchorLayout*> layouts;
    TabOrder tabs;

    template <typename Control>
    Control* Make(int page, const char* name, const QRect& figures, platform::Locks locks, bool visible,
                  int tabIndex, bool tabStop) {
        auto* control = new Control(pages.at(page));
        control->setObjectName(QString::fromLatin1(name));
        layouts.at(page)->AddWidget(control, figures, locks);
        control->setVisible(visible);
        if (tabStop)
            tabs[pages.at(page)].emplace_back(tabIndex, control);
        else
            control->setFocusPolicy(Qt::NoFocus);
        return control;
    }

    QLabel* Label(int page, const char* name, const QRect& figures, platform::Locks locks, bool visible,
                  int tabIndex, const QString& text, const QColor& color, int size, bool multiline = false) {
        auto* label = Make<QLabel>(page, name, figures, locks, visible, tabIndex, false);
        label->setFont(InterfaceFont(size));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        label->setText(text);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(multiline);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }

    QListView* List(int page, const char* name, const QRect& figures, platform::Locks locks, bool visible,
                    int tabIndex) {
        auto* list = Make<QListView>(page, name, figures, locks, visible, tabIndex, true);
        list->setFocusPolicy(Qt::StrongFocus);
        list->setFont(InterfaceFont(12));
        list->setFrameShape(QFrame::NoFrame);
        list->setAttribute(Qt::WA_MacShowFocusRect, false);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setDragEnabled(false);
        return list;
    }

    platform::IconButton* Button(int page, const char* name, const QRect& figures, platform::Locks locks,
                                 bool visible, int tabIndex) {
        auto* button = Make<platform::IconButton>(page, name, figures, locks, visible, tabIndex, true);
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    }

    platform::IconButton* ClearButton(int page, const char* name, const QRect& figures, bool visible,
                                      int tabIndex) {
        auto* button =
            Make<platform::IconButton>(page, name, figures, LockTop | LockRight, visible, tabIndex, false);
        button->setToolTip(QStringLiteral("Suchbegriff entfernen"));
        return button;
    }

    platform::PictureCanvas* Canvas(int page, const char* name, const QRect& figures, platform::Locks locks,
                                    bool visible, int tabIndex) {
        return Make<platform::PictureCanvas>(page, name, figures, locks, visible, tabIndex, false);
    }

    platform::SearchField* Field(int page, const char* name) {
        auto* field = Make<platform::SearchField>(page, name, QRect(20, 16, 656, 24),
                                                  LockLeft | LockTop | LockRight, true, 0, true);
        field->setFont(InterfaceFont(12));
        field->setFocusPolicy(Qt::StrongFocus);
        return field;
    }

    QFrame* Rectangle(int page, const char* name, const QRect& figures, platform::Locks locks,
                      const QColor& fill) {
        auto* rectangle = Make<QFrame>(page, name, figures, locks, true, 0, false);
        rectangle->setFrameShape(QFrame::NoFrame);
        rectangle->setAutoFillBackground(true);
        QPalette palette = rectangle->palette();
        palette.setColor(QPalette::Window, fill);
        rectangle->setPalette(palette);
        return rectangle;
    }

    void ChainTabs() {
        for (auto& [page, controls] : tabs) {
            std::stable_sort(controls.begin(), controls.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = 1; i < controls.size(); ++i)
                QWidget::setTabOrder(controls[i - 1].second, controls[i].second);
        }
    }
};

// The factory of the build in progress: CreateControls makes it and the two halves of the
// build share it (their order of creation is the controls' stacking and numbering).
ControlFactory* theFactory = nullptr;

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
    Layout();
    CreateControls();
    AddMenuHandlers();
    OpenControls();
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { myQuitting = true; });
}

WINDOW_MAIN::~WINDOW_MAIN() = default;

void WINDOW_MAIN::Layout() {
    myMenuBar = MainMenuBar::Instance();
    setMenuBar(myMenuBar);

    setWindowTitle(QStringLiteral("Fendrel"));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Content"));
    content->setMinimumSize(kContentSize);
    content->setMaximumSize(32000, 32000);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    content->setPalette(palette);
    setCentralWidget(content);
}

void WINDOW_MAIN::CreateControls() {
    ControlFactory factory;
    theFactory = &factory;
    _CreateControls0();
    _CreateControls1();
    factory.ChainTabs();
    theFactory = nullptr;

    SetUpRegisterViews();

    // A row "gets the focus" when it becomes the list's current row; the selection model
    // exists once the register views have given the lists their models.
    const std::pair<QListView*, void (WINDOW_MAIN::*)(int, int)> focusHandlers[] = {
        {LISTBOX_Overdued, &WINDOW_MAIN::LISTBOX_Overdued_CellGotFocus},
        {LISTBOX_Pending, &WINDOW_MAIN::LISTBOX_Pending_CellGotFocus},
        {LISTBOX_Free, &WINDOW_MAIN::LISTBOX_Free_CellGotFocus}};
    for (const auto& [list, handler] : focusHandlers) {
        if (QItemSelectionModel* selection = list->selectionModel())
            connect(selection, &QItemSelectionModel::currentChanged, this,
                    [this, handler](const QModelIndex& current) {
                        if (current.isValid())
                            (this->*handler)(current.row(), current.column());
                    });
    }

    // The window's content size is the design size; the toolbar and the menu bar come on top.
    resize(sizeHint().expandedTo(minimumSizeHint()));
}

void WINDOW_MAIN::_CreateControls0() {
    ControlFactory& f = *theFactory;

    // 1. The toolbar.
    TOOLBAR_Main1 = new TOOLBAR_Main(this);
    TOOLBAR_Main1->setObjectName(QStringLiteral("TOOLBAR_Main1"));
    addToolBar(Qt::TopToolBarArea, TOOLBAR_Main1);
    connect(TOOLBAR_Main1, &QToolBar::actionTriggered, this, &WINDOW_MAIN::TOOLBAR_Main1_Action);

    // 2. The page panel with its three pages.
    auto* contentLayout = new platform::AnchorLayout(kContentSize, centralWidget());
    ThePanel = new QStackedWidget(centralWidget());
    ThePanel->setObjectName(QStringLiteral("ThePanel"));
    contentLayout->AddWidget(ThePanel, QRect(QPoint(0, 0), kPanelDesign),
                             LockLeft | LockTop | LockRight | LockBottom);
    for (const char* name : {"PageOverview", "PageContacts", "PageKeys"}) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        f.layouts.push_back(new platform::AnchorLayout(kPanelDesign, page));
        f.pages.push_back(page);
        ThePanel->addWidget(page);
    }
    ThePanel->setCurrentIndex(0);

    const int overview = 0;
    const int contacts = 1;
    const int keys = 2;

    // 3, 4. The Overview's bands.
    Rectangle2 = f.Rectangle(overview, "Rectangle2", QRect(230, 0, 245, 400),
                             LockLeft | LockTop | LockRight | LockBottom, kLightBlue);
    Rectangle1 = f.Rectangle(overview, "Rectangle1", QRect(0, 0, 230, 402), LockLeft | LockTop | LockBottom,
                             kDarkBlue);

    // 5, 6. The bars along the bottom of the Contacts and Keys pages.
    BottomSeperatorKeys = f.Canvas(keys, "BottomSeperatorKeys", QRect(0, 339, 702, 33),
                                   LockLeft | LockRight | LockBottom, true, 10);
    BottomSeperatorKeys->Backdrop = bottom_seperatur();
    BottomSeperatorKeys->Paint = [this](QPainter& g) { BottomSeperatorKeys_Paint(g); };
    BottomSeperatorContacts = f.Canvas(contacts, "BottomSeperatorContacts", QRect(0, 339, 702, 33),
                                       LockLeft | LockRight | LockBottom, true, 17);
    BottomSeperatorContacts->Backdrop = bottom_seperatur();
    BottomSeperatorContacts->Paint = [this](QPainter& g) { BottomSeperatorContacts_Paint(g); };

    // 7 - 21. The Contacts page.
    INPUT_ContactSearch = f.Field(contacts, "INPUT_ContactSearch");
    connect(INPUT_ContactSearch, &QLineEdit::textChanged, this, &WINDOW_MAIN::INPUT_ContactSearch_TextChange);
    connect(INPUT_ContactSearch, &QLineEdit::returnPressed, this,
            [this] { INPUT_ContactSearch_KeyUp(QStringLiteral("\r")); });

    LISTBOX_Contacts = f.List(contacts, "LISTBOX_Contacts", QRect(20, 62, 240, 277),
                              LockLeft | LockTop | LockBottom, true, 2);
    connect(LISTBOX_Contacts, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Contacts_CellClick(index.row(), index.column()); });
    connect(LISTBOX_Contacts, &QListView::doubleClicked, this, [this] { LISTBOX_Contacts_DoubleClick(); });

    PIC_ContactInfo_Picture =
        f.Canvas(contacts, "PIC_ContactInfo_Picture", QRect(285, 82, 48, 48), LockLeft | LockTop, false, 3);
    PIC_ContactInfo_Picture->Paint = [this](QPainter& g) { PIC_ContactInfo_Picture_Paint(g); };

    TEXT_ContactInfo_1stLine =
        f.Label(contacts, "TEXT_ContactInfo_1stLine", QRect(343, 84, 343, 25), LockLeft | LockTop | LockRight,
                false, 4, QStringLiteral("..."), kDarkBlue, 20);
    TEXT_ContactInfo_2ndLine =
        f.Label(contacts, "TEXT_ContactInfo_2ndLine", QRect(345, 112, 341, 20),
                LockLeft | LockTop | LockRight, false, 5, QStringLiteral("..."), Qt::black, 12);

    BUTTON_ContactEdit =
        f.Button(contacts, "BUTTON_ContactEdit", QRect(661, 359, 25, 25), LockRight | LockBottom, false, 7);
    BUTTON_ContactDelete =
        f.Button(contacts, "BUTTON_ContactDelete", QRect(596, 359, 25, 25), LockRight | LockBottom, false, 8);
    BUTTON_ContactAdd =
        f.Button(contacts, "BUTTON_ContactAdd", QRect(20, 359, 25, 25), LockLeft | LockBottom, true, 9);

    TEXT_ContactInfo_Email =
        f.Label(contacts, "TEXT_ContactInfo_Email", QRect(345, 135, 341, 20), LockLeft | LockTop | LockRight,
                false, 10, QStringLiteral("..."), Qt::black, 12);
    TEXT_ContactInfo_Telefon =
        f.Label(contacts, "TEXT_ContactInfo_Telefon", QRect(345, 159, 341, 20),
                LockLeft | LockTop | LockRight, false, 11, QStringLiteral("..."), Qt::black, 12);
    TEXT_ContactInfo_Telefax =
        f.Label(contacts, "TEXT_ContactInfo_Telefax", QRect(345, 183, 341, 20),
                LockLeft | LockTop | LockRight, false, 12, QStringLiteral("..."), Qt::black, 12);

    LISTBOX_ContactKeyList = f.List(contacts, "LISTBOX_ContactKeyList", QRect(345, 237, 341, 102),
                                    LockLeft | LockTop | LockRight | LockBottom, false, 13);
    connect(LISTBOX_ContactKeyList, &QListView::clicked, this, [this](const QModelIndex& index) {
        LISTBOX_ContactKeyList_CellClick(index.row(), index.column());
    });

    BUTTON_ContactUpdate =
        f.Button(contacts, "BUTTON_ContactUpdate", QRect(86, 359, 25, 25), LockLeft | LockBottom, true, 14);
    BUTTON_ContactLease =
        f.Button(contacts, "BUTTON_ContactLease", QRect(529, 359, 25, 25), LockRight | LockBottom, false, 16);
    BUTTON_CancelContactSearch =
        f.ClearButton(contacts, "BUTTON_CancelContactSearch", QRect(678, 15, 25, 25), false, 1);

    // 22 - 30. The Keys page, first part.
    LISTBOX_Keys =
        f.List(keys, "LISTBOX_Keys", QRect(20, 62, 240, 277), LockLeft | LockTop | LockBottom, true, 1);
    connect(LISTBOX_Keys, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Keys_CellClick(index.row(), index.column()); });
    connect(LISTBOX_Keys, &QListView::doubleClicked, this, [this] { LISTBOX_Keys_DoubleClick(); });

    TEXT_KeyInfo_1stLine =
        f.Label(keys, "TEXT_KeyInfo_1stLine", QRect(343, 84, 343, 25), LockLeft | LockTop | LockRight, false,
                3, QStringLiteral("..."), kDarkBlue, 20);
    TEXT_KeyInfo_2ndLine =
        f.Label(keys, "TEXT_KeyInfo_2ndLine", QRect(345, 112, 341, 20), LockLeft | LockTop | LockRight, false,
                4, QStringLiteral("..."), Qt::black, 12);
    TEXT_KeyDescription =
        f.Label(keys, "TEXT_KeyDescription", QRect(345, 135, 341, 76), LockLeft | LockTop | LockRight, false,
                5, QStringLiteral("..."), Qt::black, 12, true);

    LISTBOX_KeyContactList = f.List(keys, "LISTBOX_KeyContactList", QRect(345, 237, 341, 102),
                                    LockLeft | LockTop | LockRight | LockBottom, false, 8);
    connect(LISTBOX_KeyContactList, &QListView::clicked, this, [this](const QModelIndex& index) {
        LISTBOX_KeyContactList_CellClick(index.row(), index.column());
    });

    BUTTON_KeyLease =
        f.Button(keys, "BUTTON_KeyLease", QRect(463, 359, 25, 25), LockRight | LockBottom, false, 11);
    BUTTON_KeyReturn =
        f.Button(keys, "BUTTON_KeyReturn", QRect(529, 359, 25, 25), LockRight | LockBottom, false, 12);
    BUTTON_KeyAdd = f.Button(keys, "BUTTON_KeyAdd", QRect(20, 359, 25, 25), LockLeft | LockBottom, true, 14);
    BUTTON_KeyDelete =
        f.Button(keys, "BUTTON_KeyDelete", QRect(596, 359, 25, 25), LockRight | LockBottom, false, 15);
}

void WINDOW_MAIN::_CreateControls1() {
    ControlFactory& f = *theFactory;
    const int overview = 0;
    const int contacts = 1;
    const int keys = 2;

    // 31 - 33. The Keys page, second part.
    BUTTON_KeyEdit =
        f.Button(keys, "BUTTON_KeyEdit", QRect(661, 359, 25, 25), LockRight | LockBottom, false, 16);
    INPUT_KeySearch = f.Field(keys, "INPUT_KeySearch");
    connect(INPUT_KeySearch, &QLineEdit::textChanged, this, &WINDOW_MAIN::INPUT_KeySearch_TextChange);
    connect(INPUT_KeySearch, &QLineEdit::returnPressed, this,
            [this] { INPUT_KeySearch_KeyUp(QStringLiteral("\r")); });
    BUTTON_CancelKeySearch = f.ClearButton(keys, "BUTTON_CancelKeySearch", QRect(678, 15, 25, 25), false, 17);

    // 34 - 36. The Overview lists; the bands show through where there are no rows.
    LISTBOX_Overdued = f.List(overview, "LISTBOX_Overdued", QRect(20, 62, 210, 320),
                              LockLeft | LockTop | LockBottom, true, 1);
    LISTBOX_Pending = f.List(overview, "LISTBOX_Pending", QRect(250, 62, 225, 320),
                             LockLeft | LockTop | LockRight | LockBottom, true, 2);
    LISTBOX_Free =
        f.List(overview, "LISTBOX_Free", QRect(494, 62, 212, 320), LockTop | LockRight | LockBottom, true, 3);
    for (QListView* list : {LISTBOX_Overdued, LISTBOX_Pending}) {
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        list->setPalette(palette);
        list->viewport()->setAutoFillBackground(false);
    }
    connect(LISTBOX_Overdued, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Overdued_CellClick(index.row(), index.column()); });
    connect(LISTBOX_Pending, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Pending_CellClick(index.row(), index.column()); });
    connect(LISTBOX_Free, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Free_CellClick(index.row(), index.column()); });

    // 37 - 43. Headings, the address-book button, captions and the key picture.
    TEXT_HeaderOverdue = f.Label(overview, "TEXT_HeaderOverdue", QRect(20, 13, 190, 32), LockLeft | LockTop,
                                 true, 0, QStringLiteral("Overdued"), Qt::white, 25);
    BUTTON_EditInAdressbook = f.Button(contacts, "BUTTON_EditInAdressbook", QRect(463, 359, 25, 25),
                                       LockRight | LockBottom, false, 18);
    TEXT_HeaderPending =
        f.Label(overview, "TEXT_HeaderPending", QRect(250, 13, 205, 32), LockLeft | LockTop | LockRight, true,
                6, QStringLiteral("Pending"), kDarkBlue, 25);
    TEXT_HeaderFree = f.Label(overview, "TEXT_HeaderFree", QRect(494, 13, 192, 32), LockTop | LockRight, true,
                              9, QStringLiteral("Available"), kDarkBlue, 25);
    TEXT_PendingKeys =
        f.Label(contacts, "TEXT_PendingKeys", QRect(345, 215, 341, 20), LockLeft | LockTop | LockRight, false,
                19, QStringLiteral("Pending Keys"), kDarkBlue, 12);
    PIC_KeyInfo_Picture =
        f.Canvas(keys, "PIC_KeyInfo_Picture", QRect(285, 82, 48, 48), LockLeft | LockTop, false, 18);
    PIC_KeyInfo_Picture->Paint = [this](QPainter& g) { PIC_KeyInfo_Picture_Paint(g); };
    TEXT_KeyHistory =
        f.Label(keys, "TEXT_KeyHistory", QRect(345, 215, 341, 20), LockLeft | LockTop | LockRight, false, 19,
                QStringLiteral("History"), kDarkBlue, 12);

    // 44, 45. The timers; both repeat from the start, the open handler sets which runs.
    SearchTimer = new QTimer(this);
    SearchTimer->setObjectName(QStringLiteral("SearchTimer"));
    SearchTimer->setInterval(100);
    connect(SearchTimer, &QTimer::timeout, this, &WINDOW_MAIN::SearchTimer_Action);
    SearchTimer->start();
    LeaseTimer = new QTimer(this);
    LeaseTimer->setObjectName(QStringLiteral("LeaseTimer"));
    LeaseTimer->setInterval(100000);
    connect(LeaseTimer, &QTimer::timeout, this, &WINDOW_MAIN::LeaseTimer_Action);
    LeaseTimer->start();

    // The icon buttons: their pictures and what a press does.
    const struct {
        platform::IconButton* button;
        void (WINDOW_MAIN::*paint)(QPainter&);
        bool (WINDOW_MAIN::*press)();
    } buttons[] = {
        {BUTTON_ContactEdit, &WINDOW_MAIN::BUTTON_ContactEdit_Paint,
         &WINDOW_MAIN::BUTTON_ContactEdit_MouseDown},
        {BUTTON_ContactDelete, &WINDOW_MAIN::BUTTON_ContactDelete_Paint,
         &WINDOW_MAIN::BUTTON_ContactDelete_MouseDown},
        {BUTTON_ContactAdd, &WINDOW_MAIN::BUTTON_ContactAdd_Paint, &WINDOW_MAIN::BUTTON_ContactAdd_MouseDown},
        {BUTTON_ContactUpdate, &WINDOW_MAIN::BUTTON_ContactUpdate_Paint,
         &WINDOW_MAIN::BUTTON_ContactUpdate_MouseDown},
        {BUTTON_ContactLease, &WINDOW_MAIN::BUTTON_ContactLease_Paint,
         &WINDOW_MAIN::BUTTON_ContactLease_MouseDown},
        {BUTTON_CancelContactSearch, &WINDOW_MAIN::BUTTON_CancelContactSearch_Paint,
         &WINDOW_MAIN::BUTTON_CancelContactSearch_MouseDown},
        {BUTTON_KeyLease, &WINDOW_MAIN::BUTTON_KeyLease_Paint, &WINDOW_MAIN::BUTTON_KeyLease_MouseDown},
        {BUTTON_KeyReturn, &WINDOW_MAIN::BUTTON_KeyReturn_Paint, &WINDOW_MAIN::BUTTON_KeyReturn_MouseDown},
        {BUTTON_KeyAdd, &WINDOW_MAIN::BUTTON_KeyAdd_Paint, &WINDOW_MAIN::BUTTON_KeyAdd_MouseDown},
        {BUTTON_KeyDelete, &WINDOW_MAIN::BUTTON_KeyDelete_Paint, &WINDOW_MAIN::BUTTON_KeyDelete_MouseDown},
        {BUTTON_KeyEdit, &WINDOW_MAIN::BUTTON_KeyEdit_Paint, &WINDOW_MAIN::BUTTON_KeyEdit_MouseDown},
        {BUTTON_CancelKeySearch, &WINDOW_MAIN::BUTTON_CancelKeySearch_Paint,
         &WINDOW_MAIN::BUTTON_CancelKeySearch_MouseDown},
        {BUTTON_EditInAdressbook, &WINDOW_MAIN::BUTTON_EditInAdressbook_Paint,
         &WINDOW_MAIN::BUTTON_EditInAdressbook_MouseDown},
    };
    for (const auto& entry : buttons) {
        const auto paint = entry.paint;
        const auto press = entry.press;
        entry.button->Paint = [this, paint](QPainter& g) { (this->*paint)(g); };
        connect(entry.button, &platform::IconButton::pressed, this, [this, press] { (this->*press)(); });
    }
}

void WINDOW_MAIN::OpenControls() {
    INPUT_ContactSearch_Open();
    BUTTON_ContactEdit_Open();
    BUTTON_ContactDelete_Open();
    BUTTON_ContactAdd_Open();
    BUTTON_ContactUpdate_Open();
    BUTTON_ContactLease_Open();
    BUTTON_CancelContactSearch_Open();
    BUTTON_KeyLease_Open();
    BUTTON_KeyReturn_Open();
    BUTTON_KeyAdd_Open();
    BUTTON_KeyDelete_Open();
    BUTTON_KeyEdit_Open();
    INPUT_KeySearch_Open();
    BUTTON_CancelKeySearch_Open();
    BUTTON_EditInAdressbook_Open();
}

// ---------------------------------------------------------------------------------------
// Window hooks

void WINDOW_MAIN::AddMenuHandlers() {
    const std::pair<const char*, bool (WINDOW_MAIN::*)()> handlers[] = {
        {"FileQuit", &WINDOW_MAIN::_FileQuit_Action},
        {"ViewKeys", &WINDOW_MAIN::_ViewKeys_Action},
        {"ContactView", &WINDOW_MAIN::_ContactView_Action},
        {"ViewOverviewMenu", &WINDOW_MAIN::_ViewOverviewMenu_Action},
        {"NewLeaseMenu", &WINDOW_MAIN::_NewLeaseMenu_Action},
        {"ReturnMenu", &WINDOW_MAIN::_ReturnMenu_Action},
        {"NewContactMenu", &WINDOW_MAIN::_NewContactMenu_Action},
        {"NewKeyMenu", &WINDOW_MAIN::_NewKeyMenu_Action},
        {"SyncMenu", &WINDOW_MAIN::_SyncMenu_Action},
        {"LayoutMenu", &WINDOW_MAIN::_LayoutMenu_Action},
        {"PrintMenu", &WINDOW_MAIN::_PrintMenu_Action},
        {"FacebookMenu", &WINDOW_MAIN::_FacebookMenu_Action},
        {"WebMenu", &WINDOW_MAIN::_WebMenu_Action},
        {"SupportMenu", &WINDOW_MAIN::_SupportMenu_Action},
    };
    for (const auto& [name, handler] : handlers) {
        QAction* item = myMenuBar->Item(QString::fromLatin1(name));
        if (!item)
            continue;
        connect(item, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    }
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

void WINDOW_MAIN::Event_Open() {
    setCursor(Qt::WaitCursor);
    SearchTimer->stop();
    SetLanguage();
    ClearContactData();
    ResetView(QString());
    RefreshLeaseLists();
    SearchContacts();
    SearchKeys();
    ResetToolbar();
    if (!LeaseTimer->isActive())
        LeaseTimer->start();
    unsetCursor();

    if (App()->ShowWelcomeWindow) {
        WINDOW_Welcome welcome(this);
        welcome.exec();
    }
}

// ---------------------------------------------------------------------------------------
// Toolbar and views

void WINDOW_MAIN::TOOLBAR_Main1_Action(QAction* item) {
    if (!item)
        return;
    const QString name = item->objectName();
    if (name == QLatin1String("tbNewLease"))
        Action_NewLease(nullptr, nullptr);
    else if (name == QLatin1String("tbReturn"))
        Action_Return(nullptr);
    else if (name == QLatin1String("tbContacts"))
        CurrentView = QStringLiteral("Contacts");
    else if (name == QLatin1String("tbKeys"))
        CurrentView = QStringLiteral("Keys");
    else if (name == QLatin1String("tbOverview"))
        CurrentView = QStringLiteral("Overview");
    else if (name == QLatin1String("tbHelp"))
        TheCore().OpenSupport();
    ResetToolbar();
    ResetView(QString());
}

void WINDOW_MAIN::ResetToolbar() {
    // Sheets and timers call this often and sometimes from within a pass; a call that
    // arrives while a pass runs would only repeat it.
    static bool isRunning = false;
    if (isRunning)
        return;
    isRunning = true;

    const double factor = ScalingFactor();

    for (int index = 0; index < TOOLBAR_Main1->Count(); ++index) {
        QAction* item = TOOLBAR_Main1->Item(index);
        if (!TOOLBAR_Main::IsToolButton(item))
            continue;
        const QString name = item->objectName();
        if (name == QLatin1String("tbNewLease"))
            item->setEnabled(NumberOfAvailableKeys >= 1 && NumberOfContacts >= 1);
        else if (name == QLatin1String("tbReturn"))
            // Return is possible while a key is out, whether or not others are available.
            item->setEnabled(NumberOfKeysOut > 0);
        else if (name == QLatin1String("tbContacts"))
            item->setChecked(CurrentView == QLatin1String("Contacts"));
        else if (name == QLatin1String("tbKeys"))
            item->setChecked(CurrentView == QLatin1String("Keys"));
        else if (name == QLatin1String("tbOverview"))
            item->setChecked(CurrentView == QLatin1String("Overview"));
        else if (name != QLatin1String("tbHelp"))
            continue;
        item->setIcon(IconOf(ToolbarPicture(name, factor), factor));
    }
    TOOLBAR_Main1->update();
    isRunning = false;
}

void WINDOW_MAIN::ResetView(const QString& view) {
    if (!view.isEmpty())
        CurrentView = view;
    if (CurrentView == QLatin1String("Overview"))
        ThePanel->setCurrentIndex(0);
    else if (CurrentView == QLatin1String("Contacts"))
        ThePanel->setCurrentIndex(1);
    else if (CurrentView == QLatin1String("Keys"))
        ThePanel->setCurrentIndex(2);
    setCursor(Qt::WaitCursor);
    RefreshLeaseLists();
    ResetToolbar();
    unsetCursor();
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

void WINDOW_MAIN::BottomSeperatorKeys_Paint(QPainter& g) {
    platform::PictureCanvas::PaintBar(g, BottomSeperatorKeys->size(), BottomSeperatorKeys->Backdrop.get());
}

void WINDOW_MAIN::BottomSeperatorContacts_Paint(QPainter& g) {
    platform::PictureCanvas::PaintBar(g, BottomSeperatorContacts->size(),
                                      BottomSeperatorContacts->Backdrop.get());
}

// Every icon button turns the pointer into a pointing hand and paints its picture for the
// window's scale.
#define FENDREL_ICON_BUTTON(control, picture)                                                                \
    void WINDOW_MAIN::control##_Open() {                                                                     \
        control->setCursor(Qt::PointingHandCursor);                                                          \
    }                                                                                                        \
    void WINDOW_MAIN::control##_Paint(QPainter& g) {                                                         \
        platform::IconButton::PaintPicture(g, control->size(), picture().get(), picture##x2().get(),         \
                                           ScalingFactor());                                                 \
    }

FENDREL_ICON_BUTTON(BUTTON_ContactEdit, edit25)
FENDREL_ICON_BUTTON(BUTTON_ContactDelete, trash25)
FENDREL_ICON_BUTTON(BUTTON_ContactAdd, add_user25)
FENDREL_ICON_BUTTON(BUTTON_ContactUpdate, update25)
FENDREL_ICON_BUTTON(BUTTON_ContactLease, external25)
FENDREL_ICON_BUTTON(BUTTON_CancelContactSearch, close25)
FENDREL_ICON_BUTTON(BUTTON_KeyLease, external25)
FENDREL_ICON_BUTTON(BUTTON_KeyReturn, internal25)
FENDREL_ICON_BUTTON(BUTTON_KeyAdd, keyadd25)
FENDREL_ICON_BUTTON(BUTTON_KeyDelete, trash25)
FENDREL_ICON_BUTTON(BUTTON_KeyEdit, edit25)
FENDREL_ICON_BUTTON(BUTTON_CancelKeySearch, close25)
FENDREL_ICON_BUTTON(BUTTON_EditInAdressbook, contacts25)

#undef FENDREL_ICON_BUTTON

// The presses of the buttons that only open a sheet; the delete and clear-search buttons
// belong to the register views.

bool WINDOW_MAIN::BUTTON_ContactEdit_MouseDown() {
    Action_EditContact(CurrentContact);
    return false;
}

bool WINDOW_MAIN::BUTTON_ContactAdd_MouseDown() {
    Action_EditContact(nullptr);
    return false;
}

bool WINDOW_MAIN::BUTTON_ContactUpdate_MouseDown() {
    SyncContacts();
    return false;
}

bool WINDOW_MAIN::BUTTON_ContactLease_MouseDown() {
    Action_NewLease(CurrentContact, nullptr);
    return false;
}

bool WINDOW_MAIN::BUTTON_KeyLease_MouseDown() {
    Action_NewLease(nullptr, CurrentKey);
    return false;
}

bool WINDOW_MAIN::BUTTON_KeyReturn_MouseDown() {
    Action_Return(CurrentKey);
    return false;
}

bool WINDOW_MAIN::BUTTON_KeyAdd_MouseDown() {
    Action_EditKey(nullptr);
    return false;
}

bool WINDOW_MAIN::BUTTON_KeyEdit_MouseDown() {
    Action_EditKey(CurrentKey);
    return false;
}

bool WINDOW_MAIN::BUTTON_EditInAdressbook_MouseDown() {
    Action_EditAddressbook(CurrentContact);
    return false;
}

// ---------------------------------------------------------------------------------------
// Menu actions

bool WINDOW_MAIN::_FileQuit_Action() {
    // Quitting closes the window without its question.
    myQuitting = true;
    QCoreApplication::quit();
    close();
    return true;
}

bool WINDOW_MAIN::_ViewKeys_Action() {
    CurrentView = QStringLiteral("Keys");
    ResetView(QString());
    ResetToolbar();
    return true;
}

bool WINDOW_MAIN::_ContactView_Action() {
    CurrentView = QStringLiteral("Contacts");
    ResetView(QString());
    ResetToolbar();
    return true;
}

bool WINDOW_MAIN::_ViewOverviewMenu_Action() {
    CurrentView = QStringLiteral("Overview");
    ResetView(QString());
    ResetToolbar();
    return true;
}

bool WINDOW_MAIN::_NewLeaseMenu_Action() {
    Action_NewLease(nullptr, nullptr);
    return true;
}

bool WINDOW_MAIN::_ReturnMenu_Action() {
    // The return sheet with nothing preset; nothing follows when it closes.
    // Sheet: WINDOW_Return sheet(this); sheet.exec();
    return true;
}

bool WINDOW_MAIN::_NewContactMenu_Action() {
    Action_EditContact(nullptr);
    return true;
}

bool WINDOW_MAIN::_NewKeyMenu_Action() {
    Action_EditKey(nullptr);
    return true;
}

bool WINDOW_MAIN::_SyncMenu_Action() {
    SyncContacts();
    return true;
}

bool WINDOW_MAIN::_LayoutMenu_Action() {
    return true;
}

bool WINDOW_MAIN::_PrintMenu_Action() {
    Action_Print();
    return true;
}

bool WINDOW_MAIN::_FacebookMenu_Action() {
    QDesktopServices::openUrl(QUrl(kFacebookAddress));
    return true;
}

bool WINDOW_MAIN::_WebMenu_Action() {
    QDesktopServices::openUrl(QUrl(kWebAddress));
    return true;
}

bool WINDOW_MAIN::_SupportMenu_Action() {
    TheCore().OpenSupport();
    return true;
}

// ---------------------------------------------------------------------------------------
// Sheet openers. Each sheet is made, preset, shown window-modal with exec() (which returns
// once it has closed), and the toolbar is brought in step afterwards.

void WINDOW_MAIN::Action_NewLease(ContactPtr contact, KeyPtr key) {
    // Sheet: WINDOW_NewLease sheet(this);
    //        if (contact) sheet.AssignContact(contact);
    //        if (key) sheet.AssignKey(key);
    //        sheet.exec();
    Q_UNUSED(contact);
    Q_UNUSED(key);
    ResetToolbar();
}

void WINDOW_MAIN::Action_Return(KeyPtr key) {
    // Sheet: WINDOW_Return sheet(this); if (key) sheet.AssignKey(key); sheet.exec();
    Q_UNUSED(key);
    ResetToolbar();
}

void WINDOW_MAIN::Action_EditContact(ContactPtr contact) {
    // Sheet: WINDOW_Contact editor(this);
    //        editor.AssignObject(contact ? contact : std::make_shared<OBJECT_Contact>());
    //        editor.Edit(contact != nullptr);
    //        editor.exec();
    Q_UNUSED(contact);
    ResetToolbar();
}

void WINDOW_MAIN::Action_EditKey(KeyPtr key) {
    // Sheet: WINDOW_Key editor(this);
    //        editor.AssignObject(key ? key : std::make_shared<OBJECT_Key>());
    //        editor.Edit(key != nullptr);
    //        editor.exec();
    Q_UNUSED(key);
    ResetToolbar();
}

void WINDOW_MAIN::Action_Print() {
    // Window: WINDOW_Print window(this);
    //         window.HTMLReporter1->ReportFileContent = Fendrel::REPORT_Overview();
    //         window.HTMLReporter1->ReportHTML = Fendrel::REPORT_Overview();
    //         window.HTMLReporter1->Run(nullptr);
    //         window.exec();
    // The print window refreshes the main window itself when it closes.
}

void WINDOW_MAIN::SyncContacts() {
    // Sheet: WINDOW_Sync sheet(this); sheet.exec();
    // The sync sheet refreshes the contact list itself when it closes.
}

void WINDOW_MAIN::Action_EditAddressbook(ContactPtr contact) {
    if (contact && !contact->CustomerNumber.isEmpty())
        TheCore().OpenAddressBook(contact->CustomerNumber);
    ResetToolbar();
}
