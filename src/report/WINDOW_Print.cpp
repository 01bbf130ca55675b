/*
 * Builds the print window's menu bar, toolbar and report view, and passes window events on to the
 * report view. The constructor sets the window flags first, then builds the controls. The first
 * show runs Event_Open, which sets the translated title, the button text and a Print icon matched
 * to the scale factor. A close asked for through done while the reporter is printing is held in
 * myClosingResult. Reporter_PrintingChanged re-enables the Print button and carries out that close
 * once printing ends.
 */
#include "report/WINDOW_Print.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "platform/AnchorLayout.h"
#include "platform/ScaleFactor.h"
#include "report/HTMLReporter.h"
#include "widgets/FormBuilder.h"
#include "widgets/MainMenuBar.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The design size handed to FormBuilder for the report view. The window's own size is this plus
// the heights of the toolbar and the menu bar.
const QSize kContentSize(700, 403);
// Only the width may shrink below the design size (700 down to 568). The content height never goes
// under 403.
const QSize kMinimumContentSize(568, 403);

// A missing or null picture leaves the action's current icon in place, so a failed load never
// blanks an icon already set.
void SetIcon(QAction* item, const PicturePtr& picture) {
    if (picture && !picture->isNull())
        item->setIcon(QIcon(QPixmap::fromImage(*picture)));
}

} // namespace

TOOLBAR_HTMLReporter::TOOLBAR_HTMLReporter(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setContextMenuPolicy(Qt::PreventContextMenu);

    tbPrint = new QAction(this);
    tbPrint->setObjectName(QStringLiteral("tbPrint"));
    tbPrint->setEnabled(true);
    // Left empty here; SetLanguage fills in the translated text on the first show.
    tbPrint->setText(QString());
    // The tooltip has always been this German word, in every language.
    tbPrint->setToolTip(QStringLiteral("Drucken"));
    // The plain 32-pixel picture for now; ResetToolbar later swaps in the one matched to the scale
    // factor.
    SetIcon(tbPrint, print32());
    addAction(tbPrint);
}

WINDOW_Print::WINDOW_Print(QWidget* parent) : QDialog(parent) {
    Layout();
    CreateControls();
}

void WINDOW_Print::Layout() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // Blocks input only to the opener's window chain, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    setWindowTitle(QStringLiteral("Drucken"));
}

void WINDOW_Print::CreateControls() {
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);

    CreateMenus(frame);

    ToolbarHTMLReporter1 = new TOOLBAR_HTMLReporter(this);
    ToolbarHTMLReporter1->setObjectName(QStringLiteral("ToolbarHTMLReporter1"));
    frame->addWidget(ToolbarHTMLReporter1);
    connect(ToolbarHTMLReporter1->tbPrint, &QAction::triggered, this, &WINDOW_Print::Print);

    // The content area below the toolbar has the design size; the view fills it.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Content"));
    content->setMinimumSize(kMinimumContentSize);
    content->setMaximumSize(32000, 32000);
    frame->addWidget(content, 1);
    HTMLReporter1 = new HTMLReporter(content);
    HTMLReporter1->Zoom = 75;
    widgets::FormBuilder(content, kContentSize)
        .Place(HTMLReporter1,
               {"HTMLReporter1", QRect(QPoint(0, 0), kContentSize),
                platform::LockLeft | platform::LockTop | platform::LockRight | platform::LockBottom});
    connect(HTMLReporter1, &HTMLReporter::PrintingChanged, this, &WINDOW_Print::Reporter_PrintingChanged);
    // The report's files are of no use once the window is closed.
    connect(this, &QDialog::finished, HTMLReporter1, [this] { HTMLReporter1->RemoveReportFiles(); });

    // Size hints are read once, at build time. With a 60-pixel toolbar and a 24-pixel menu, say,
    // the minimum is 568×487 and the first size is 700×487.
    const int toolbarHeight = ToolbarHTMLReporter1->sizeHint().height() + Menus->sizeHint().height();
    setMinimumSize(kMinimumContentSize.width(), kMinimumContentSize.height() + toolbarHeight);
    resize(kContentSize.width(), kContentSize.height() + toolbarHeight);
}

void WINDOW_Print::CreateMenus(QVBoxLayout* frame) {
    Menus = new MainMenuBar(this);
    frame->setMenuBar(Menus);
    // The report view runs the Edit items and answers whether each is enabled, keyed by the
    // action's object name.
    Menus->SetEditTarget(
        [this](QAction* item) { HTMLReporter1->RunEditItem(item->objectName()); },
        [this](QAction* item) { return HTMLReporter1->EditItemEnabled(item->objectName()); });
    // The window closes first; its opener quits once the window is gone, as the main
    // window's own Quit does.
    connect(Menus->FileQuit, &QAction::triggered, this, [this] {
        Q_EMIT QuitChosen();
        // reject goes through the overridden done, so QuitChosen is emitted at once even while the
        // close itself waits for a print to finish.
        reject();
    });
    // What the main window handles cannot be done from here: printing is the toolbar's.
    for (QMenu* menu : Menus->findChildren<QMenu*>()) {
        if (menu == Menus->Menu(QStringLiteral("EditMenu")))
            continue;
        for (QAction* item : menu->actions()) {
            if (item != Menus->FileQuit)
                item->setEnabled(false);
        }
    }
}

void WINDOW_Print::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Event_Open runs only on the first show; hiding and showing the window again does not repeat
    // it.
    if (!myOpened) {
        myOpened = true;
        Event_Open();
    }
}

void WINDOW_Print::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Event_Resized();
}

void WINDOW_Print::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    // Going from minimized to normal calls Event_Restore. Going from normal to minimized calls
    // neither handler, because the old state is normal and the new one is not maximized.
    if (windowState() & Qt::WindowMaximized)
        Event_Maximize();
    else if (before & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        Event_Restore();
}

void WINDOW_Print::Event_Resized() {
    HTMLReporter1->update();
}

void WINDOW_Print::Event_Resizing() {
    HTMLReporter1->update();
}

void WINDOW_Print::Event_Maximize() {
    HTMLReporter1->update();
}

void WINDOW_Print::Event_Restore() {
    HTMLReporter1->update();
}

void WINDOW_Print::done(int result) {
    // The close is parked rather than dropped. A second close during the same print replaces the
    // result kept from the first.
    if (HTMLReporter1->IsPrinting()) {
        myClosingResult = result;
        return;
    }
    QDialog::done(result);
}

void WINDOW_Print::Event_Open() {
    SetLanguage();
    ResetToolbar();
}

void WINDOW_Print::SetLanguage() {
    const double s = ScalingFactor();
    setWindowTitle(Fendrel::TEXT_Print());
    ToolbarHTMLReporter1->tbPrint->setText(Fendrel::TEXT_Print());
    // Sets the same icon that ResetToolbar sets just after it in Event_Open.
    SetIcon(ToolbarHTMLReporter1->tbPrint, platform::PictureForScale(print32(), print32x2(), s));
}

void WINDOW_Print::ResetToolbar() {
    SetIcon(ToolbarHTMLReporter1->tbPrint,
            platform::PictureForScale(print32(), print32x2(), ScalingFactor()));
    ToolbarHTMLReporter1->update();
}

void WINDOW_Print::ToolbarHTMLReporter1_Action(QAction* item) {
    if (item == ToolbarHTMLReporter1->tbPrint)
        Print();
    ToolbarHTMLReporter1->update();
}

void WINDOW_Print::PushToolbutton(const QString& name) {
    for (QAction* item : ToolbarHTMLReporter1->actions()) {
        if (item->objectName() == name) {
            // setChecked has no effect on an action that is not checkable, so this must come
            // first. Every action with a matching name is pushed.
            item->setCheckable(true);
            item->setChecked(true);
        }
    }
    ToolbarHTMLReporter1->update();
}

void WINDOW_Print::SetExpandingProcess(bool b) {
    // The icon is reset only while the toolbar is visible.
    if (b != ExpandingInProgress && ToolbarHTMLReporter1->isVisible())
        ResetToolbar();
    update();
}

void WINDOW_Print::Print() {
    HTMLReporter1->Print(true);
}

void WINDOW_Print::Reporter_PrintingChanged(bool printing) {
    // One print at a time: the button waits, and so does the pointer.
    ToolbarHTMLReporter1->tbPrint->setEnabled(!printing);
    if (printing)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    // The parked result is cleared before QDialog::done is called directly. Calling the base class
    // skips the override, so the close cannot be parked again, and a re-entrant signal finds
    // nothing left to close.
    if (!printing && myClosingResult) {
        const int result = *myClosingResult;
        myClosingResult.reset();
        QDialog::done(result);
    }
}

double WINDOW_Print::ScalingFactor() const {
    return platform::ScaleFactor(this);
}
