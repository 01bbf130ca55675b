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

const QString kWebAddress = QStringLiteral("http://www.ostrelin.de/");
const QString kFacebookAddress = QStringLiteral("https://www.facebook.com/ostrelin");

using widgets::InterfaceFont;
using widgets::kDarkBlue;
using widgets::kLightBlue;

QIcon IconOf(const PicturePtr& picture, double factor) {
    if (!picture || picture->isNull())
        return QIcon();
    QPixmap pixmap = QPixmap::fromImage(*picture);
    // A double-resolution picture covers the same 32 x 32 points as the normal one.
    if (factor > 1.0)
        pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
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
        const QFont font = InterfaceFont(size);
        // A line of text keeps its descenders and underscores: where the box is lower than
        // the font's line, it grows downwards.
        QRect box = figures;
        box.setHeight(std::max(box.height(), QFontMetrics(font).height() + 2));
        auto* label = Make<QLabel>(page, name, box, locks, visible, tabIndex, false);
        label->setFont(font);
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
                                      [[maybe_unused]] int tabIndex) {
        // Made by the one builder of clear buttons, then listed with the page's controls.
        widgets::FormBuilder form(pages.at(page), layouts.at(page));
        auto* button = form.ClearButton({name, figures, LockTop | LockRight});
        button->setVisible(visible);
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
    ControlFactory f;

    // The toolbar.
    TOOLBAR_Main1 = new TOOLBAR_Main(this);
    TOOLBAR_Main1->setObjectName(QStringLiteral("TOOLBAR_Main1"));
    addToolBar(Qt::TopToolBarArea, TOOLBAR_Main1);

    // The page panel with its three pages.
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

    // The controls are made in their stacking order, which is also their numbering.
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
    BottomSeperatorKeys->Paint = [this](QPainter& g) {
        platform::PictureCanvas::PaintBar(g, BottomSeperatorKeys->size(),
                                          BottomSeperatorKeys->Backdrop.get());
    };
    BottomSeperatorContacts = f.Canvas(contacts, "BottomSeperatorContacts", QRect(0, 339, 702, 33),
                                       LockLeft | LockRight | LockBottom, true, 17);
    BottomSeperatorContacts->Backdrop = bottom_seperatur();
    BottomSeperatorContacts->Paint = [this](QPainter& g) {
        platform::PictureCanvas::PaintBar(g, BottomSeperatorContacts->size(),
                                          BottomSeperatorContacts->Backdrop.get());
    };

    // 7 - 21. The Contacts page.
    INPUT_ContactSearch = f.Field(contacts, "INPUT_ContactSearch");
    connect(INPUT_ContactSearch, &QLineEdit::textChanged, this, &WINDOW_MAIN::INPUT_ContactSearch_TextChange);
    connect(INPUT_ContactSearch, &QLineEdit::returnPressed, this,
            [this] { INPUT_ContactSearch_KeyUp(QStringLiteral("\r")); });

    LISTBOX_Contacts = f.List(contacts, "LISTBOX_Contacts", QRect(20, 62, 240, 277),
                              LockLeft | LockTop | LockBottom, true, 2);
    connect(LISTBOX_Contacts, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Contacts_CellClick(index.row()); });
    connect(new platform::DoubleClickWatcher(LISTBOX_Contacts), &platform::DoubleClickWatcher::doubleClicked,
            this, &WINDOW_MAIN::LISTBOX_Contacts_DoubleClick);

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
    connect(LISTBOX_ContactKeyList, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_ContactKeyList_CellClick(index.row()); });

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
            [this](const QModelIndex& index) { LISTBOX_Keys_CellClick(index.row()); });
    connect(new platform::DoubleClickWatcher(LISTBOX_Keys), &platform::DoubleClickWatcher::doubleClicked,
            this, &WINDOW_MAIN::LISTBOX_Keys_DoubleClick);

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
    connect(LISTBOX_KeyContactList, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_KeyContactList_CellClick(index.row()); });

    BUTTON_KeyLease =
        f.Button(keys, "BUTTON_KeyLease", QRect(463, 359, 25, 25), LockRight | LockBottom, false, 11);
    BUTTON_KeyReturn =
        f.Button(keys, "BUTTON_KeyReturn", QRect(529, 359, 25, 25), LockRight | LockBottom, false, 12);
    BUTTON_KeyAdd = f.Button(keys, "BUTTON_KeyAdd", QRect(20, 359, 25, 25), LockLeft | LockBottom, true, 14);
    BUTTON_KeyDelete =
        f.Button(keys, "BUTTON_KeyDelete", QRect(596, 359, 25, 25), LockRight | LockBottom, false, 15);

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
            [this](const QModelIndex& index) { LISTBOX_Overdued_CellClick(index.row()); });
    connect(LISTBOX_Pending, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Pending_CellClick(index.row()); });
    connect(LISTBOX_Free, &QListView::clicked, this,
            [this](const QModelIndex& index) { LISTBOX_Free_CellClick(index.row()); });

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
    SearchTimer = DeltaInputKeyContacts.Timer();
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

    f.ChainTabs();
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
    ShowPage();
    FollowFile(Follow::Everything); // every list, on one connection
    if (!LeaseTimer->isActive())
        LeaseTimer->start();
    unsetCursor();

    // A data file that cannot be used is said once, instead of a welcome.
    if (!App()->StartupProblem.isEmpty()) {
        platform::MessageBox::Warn(this, Fendrel::TEXT_Warning(), Fendrel::TEXT_DataFileProblem(),
                                   App()->StartupProblem, Fendrel::BUTTON_Ok());
    } else if (App()->ShowWelcomeWindow) {
        WINDOW_Welcome welcome(this);
        welcome.exec();
    }
}

// ---------------------------------------------------------------------------------------
// Toolbar and views

void WINDOW_MAIN::ResetToolbar() {
    TOOLBAR_Main& bar = *TOOLBAR_Main1;
    bar.tbNewLease->setEnabled(NumberOfAvailableKeys >= 1 && NumberOfContacts >= 1);
    // Return is possible while a key is out, whether or not others are available.
    bar.tbReturn->setEnabled(NumberOfKeysOut > 0);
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
        item->setIcon(IconOf(picture, factor));
    bar.update();
}

void WINDOW_MAIN::FollowFile(Follow parts) {
    setCursor(Qt::WaitCursor);
    OnOneConnection([this, parts] {
        if (parts == Follow::ToolbarOnly)
            return;
        RefreshLeaseLists();
        if (parts != Follow::Everything)
            return;
        // The key list right after the Overview's available keys, while the pages of the keys
        // those read are still in the connection's cache.
        SearchKeys();
        SearchContacts();
        FollowCards();
    });
    ResetToolbar();
    unsetCursor();
}

void WINDOW_MAIN::FollowCards() {
    // A card that is hidden stays hidden (the sync empties the contact card on purpose).
    if (CurrentContact && !BUTTON_ContactEdit->isHidden() && !ShowContactCard(CurrentContact))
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
            break;
        }
    }
}

void WINDOW_MAIN::ResetView(std::optional<View> view) {
    if (view)
        CurrentView = *view;
    ShowPage();
    FollowFile(Follow::Overview);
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
    auto stored = std::make_shared<Record>();
    const records::Lookup found = ReadAgain(shown->Identifier, *stored, myConnection);
    if (found == records::Lookup::Found)
        return stored;
    platform::MessageBox::Warn(this, Fendrel::TEXT_Warning(), Fendrel::TEXT_OpenFailed(),
                               found == records::Lookup::NotFound
                                   ? records::FailureText(records::SaveFailure::Gone)
                                   : Fendrel::TEXT_DataFileNotRead(),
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
    window.HTMLReporter1->ReportFileContent = Fendrel::REPORT_Overview();
    window.HTMLReporter1->ReportHTML = Fendrel::REPORT_Overview();
    window.HTMLReporter1->Run();
    window.exec();
    // However the window closed, keys may have gone out or come back meanwhile.
    FollowFile(Follow::Everything);
}

void WINDOW_MAIN::Action_EditAddressbook(ContactPtr contact) {
    if (contact && !contact->CustomerNumber.isEmpty())
        TheCore().OpenAddressBook(contact->CustomerNumber);
    FollowFile(Follow::ToolbarOnly);
}
