/*
 * Builds the application's one menu bar, whose menus and items are named objects that Item and
 * Menu find again by name. The edit items act on the focused line edit or text area; when neither
 * has focus they go to the handlers that SetEditTarget registered. Their enabled states are worked
 * out when the Edit menu opens and all set back to enabled when it closes, so that the shortcuts
 * always reach Edit.
 */
#include "widgets/MainMenuBar.h"

#include "core/Fendrel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {
// A guarded pointer turns null when the bar is destroyed, so Instance then makes a new one.
QPointer<MainMenuBar> theMenuBar;

// Text areas of both kinds offer the same operations under the same names.
template <typename Area> void EditArea(Area& area, MainMenuBar::EditOperation operation) {
    using Operation = MainMenuBar::EditOperation;
    switch (operation) {
    case Operation::Undo:
        area.undo();
        break;
    case Operation::Cut:
        area.cut();
        break;
    case Operation::Copy:
        area.copy();
        break;
    case Operation::Paste:
        area.paste();
        break;
    case Operation::Clear:
        // The cursor copy works on the area's document, so removing its selection edits the area;
        // a read-only area is left alone.
        if (!area.isReadOnly())
            area.textCursor().removeSelectedText();
        break;
    case Operation::SelectAll:
        area.selectAll();
        break;
    }
}
} // namespace

MainMenuBar* MainMenuBar::Instance() {
    // Made on first call without a parent; every later call returns the same bar while it lives.
    if (!theMenuBar)
        theMenuBar = new MainMenuBar;
    return theMenuBar;
}

MainMenuBar::MainMenuBar() : MainMenuBar(nullptr) {}

MainMenuBar::MainMenuBar(QWidget* parent) : QMenuBar(parent) {
    setObjectName(QStringLiteral("MainMenuBar"));
    BuildFileMenu();
    BuildEditMenu();
    BuildContactsMenu();
    BuildKeysMenu();
    BuildViewMenu();
    BuildHelpMenu();
}

QAction* MainMenuBar::Item(const QString& name) const {
    // Searches all the bar's descendants, so it finds both the items made by AddItem and the title
    // actions of the menus.
    return findChild<QAction*>(name);
}

QMenu* MainMenuBar::Menu(const QString& name) const {
    QAction* title = Item(name);
    return title ? title->menu() : nullptr;
}

QKeySequence MainMenuBar::Shortcut(const QString& text) {
    // Shortcuts are written with Cmd and parsed as portable text with Ctrl, which Qt maps to the
    // Command key on macOS.
    QString portable = text;
    portable.replace(QStringLiteral("Cmd"), QStringLiteral("Ctrl"));
    return QKeySequence(portable, QKeySequence::PortableText);
}

QMenu* MainMenuBar::AddMenu(const QString& name, const QString& caption) {
    QMenu* menu = addMenu(caption);
    // The popup is named with the Popup suffix and its title action carries the plain name, which
    // is the name Menu looks up.
    menu->setObjectName(name + QStringLiteral("Popup"));
    menu->menuAction()->setObjectName(name);
    return menu;
}

QAction* MainMenuBar::AddItem(QMenu* menu, const QString& name, const QString& caption,
                              const QString& shortcut) {
    // Items are children of the bar, so Item finds them and they live as long as the bar does.
    auto* item = new QAction(caption, this);
    item->setObjectName(name);
    if (!shortcut.isEmpty())
        item->setShortcut(Shortcut(shortcut));
    menu->addAction(item);
    return item;
}

QAction* MainMenuBar::AddSeparator(QMenu* menu, const QString& name) {
    auto* item = new QAction(this);
    item->setObjectName(name);
    item->setSeparator(true);
    menu->addAction(item);
    return item;
}

void MainMenuBar::BuildFileMenu() {
    QMenu* menu = AddMenu(QStringLiteral("FileMenu"), Fendrel::TEXT_File());
    PrintMenu = AddItem(menu, QStringLiteral("PrintMenu"), Fendrel::TEXT_Print(), QStringLiteral("Cmd+P"));
    LayoutMenu = AddItem(menu, QStringLiteral("LayoutMenu"), Fendrel::TEXT_Pagelayout());
    AddSeparator(menu, QStringLiteral("UntitledSeparator"));
    FileQuit = AddItem(menu, QStringLiteral("FileQuit"), Fendrel::kFileQuit());
    // The quit role lets the platform move the item to its own application menu.
    FileQuit->setMenuRole(QAction::QuitRole);
    // The quit shortcut comes from the Fendrel text and is left out when that text is empty.
    if (!Fendrel::kFileQuitShortcut().isEmpty())
        FileQuit->setShortcut(Shortcut(Fendrel::kFileQuitShortcut()));
}

void MainMenuBar::BuildEditMenu() {
    QMenu* menu = AddMenu(QStringLiteral("EditMenu"), Fendrel::TEXT_Edit());
    // The Undo caption is the same in every language.
    EditUndo = AddItem(menu, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"));
    AddSeparator(menu, QStringLiteral("EditSeparator1"));
    EditCut = AddItem(menu, QStringLiteral("EditCut"), Fendrel::TEXT_Cut(), QStringLiteral("Cmd+X"));
    EditCopy = AddItem(menu, QStringLiteral("EditCopy"), Fendrel::TEXT_Copy(), QStringLiteral("Cmd+C"));
    EditPaste = AddItem(menu, QStringLiteral("EditPaste"), Fendrel::TEXT_Paste(), QStringLiteral("Cmd+V"));
    EditClear = AddItem(menu, QStringLiteral("EditClear"), Fendrel::kEditClear());
    AddSeparator(menu, QStringLiteral("EditSeparator2"));
    EditSelectAll =
        AddItem(menu, QStringLiteral("EditSelectAll"), Fendrel::TEXT_SelectAll(), QStringLiteral("Cmd+A"));

    const std::pair<QAction*, EditOperation> operations[] = {
        {EditUndo, EditOperation::Undo},   {EditCut, EditOperation::Cut},
        {EditCopy, EditOperation::Copy},   {EditPaste, EditOperation::Paste},
        {EditClear, EditOperation::Clear}, {EditSelectAll, EditOperation::SelectAll}};
    // The operation is captured by an init-capture, since a structured binding cannot be captured
    // directly.
    for (const auto& [item, operation] : operations)
        connect(item, &QAction::triggered, this, [this, operation = operation] { Edit(operation); });
    // Opening the menu sets the items' enabled states from whatever has focus at that moment.
    connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::UpdateEditItems);
    // Enabled states only describe the field while the menu is open; closed, every item
    // stays enabled so that its shortcut keeps working.
    connect(menu, &QMenu::aboutToHide, this, [menu] {
        for (QAction* item : menu->actions())
            item->setEnabled(true);
    });
}

void MainMenuBar::BuildContactsMenu() {
    QMenu* menu = AddMenu(QStringLiteral("ContactsMenu"), Fendrel::TEXT_Contacts());
    NewContactMenu = AddItem(menu, QStringLiteral("NewContactMenu"), Fendrel::TEXT_NewContact());
    AddSeparator(menu, QStringLiteral("UntitledItem2"));
    SyncMenu =
        AddItem(menu, QStringLiteral("SyncMenu"), Fendrel::TEXT_SyncContacts(), QStringLiteral("Cmd+R"));
}

void MainMenuBar::BuildKeysMenu() {
    QMenu* menu = AddMenu(QStringLiteral("KeysMenu"), Fendrel::TEXT_Keys());
    NewKeyMenu = AddItem(menu, QStringLiteral("NewKeyMenu"), Fendrel::TEXT_NewKey());
    AddSeparator(menu, QStringLiteral("UntitledItem1"));
    NewLeaseMenu =
        AddItem(menu, QStringLiteral("NewLeaseMenu"), Fendrel::TEXT_NewLease(), QStringLiteral("Cmd+N"));
    ReturnMenu = AddItem(menu, QStringLiteral("ReturnMenu"), Fendrel::TEXT_Return(), QStringLiteral("Cmd+B"));
}

void MainMenuBar::BuildViewMenu() {
    QMenu* menu = AddMenu(QStringLiteral("ViewMenu"), Fendrel::TEXT_View());
    ViewOverviewMenu =
        AddItem(menu, QStringLiteral("ViewOverviewMenu"), Fendrel::TEXT_Overview(), QStringLiteral("Cmd+1"));
    ContactView =
        AddItem(menu, QStringLiteral("ContactView"), Fendrel::TEXT_Contacts(), QStringLiteral("Cmd+2"));
    ViewKeys = AddItem(menu, QStringLiteral("ViewKeys"), Fendrel::TEXT_Keys(), QStringLiteral("Cmd+3"));
}

void MainMenuBar::BuildHelpMenu() {
    QMenu* menu = AddMenu(QStringLiteral("HelpMenu"), Fendrel::TEXT_Help());
    WebMenu = AddItem(menu, QStringLiteral("WebMenu"), Fendrel::TEXT_OSTRELINWebsite());
    FacebookMenu = AddItem(menu, QStringLiteral("FacebookMenu"), Fendrel::TEXT_OSTRELINFacebook());
    AddSeparator(menu, QStringLiteral("UntitledItem3"));
    SupportMenu = AddItem(menu, QStringLiteral("SupportMenu"), Fendrel::TEXT_Support());
}

void MainMenuBar::SetEditTarget(std::function<void(QAction*)> run, std::function<bool(QAction*)> enabled) {
    myEditRun = std::move(run);
    myEditEnabled = std::move(enabled);
}

void MainMenuBar::Edit(EditOperation operation) {
    QWidget* focus = QApplication::focusWidget();
    // A line edit has no text cursor, so it is handled here instead of through EditArea.
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        switch (operation) {
        case EditOperation::Undo:
            field->undo();
            break;
        case EditOperation::Cut:
            field->cut();
            break;
        case EditOperation::Copy:
            field->copy();
            break;
        case EditOperation::Paste:
            field->paste();
            break;
        case EditOperation::Clear:
            // del on a line edit without a selection would delete the character after the cursor,
            // so Clear only acts when there is selected text.
            if (field->hasSelectedText() && !field->isReadOnly())
                field->del();
            break;
        case EditOperation::SelectAll:
            field->selectAll();
            break;
        }
        return;
    }
    if (auto* area = qobject_cast<QTextEdit*>(focus))
        EditArea(*area, operation);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        EditArea(*plain, operation);
    else if (myEditRun && ItemOf(operation))
        myEditRun(ItemOf(operation));
}

QAction* MainMenuBar::ItemOf(EditOperation operation) const {
    switch (operation) {
    case EditOperation::Undo:
        return EditUndo;
    case EditOperation::Cut:
        return EditCut;
    case EditOperation::Copy:
        return EditCopy;
    case EditOperation::Paste:
        return EditPaste;
    case EditOperation::Clear:
        return EditClear;
    case EditOperation::SelectAll:
        return EditSelectAll;
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

void MainMenuBar::UpdateEditItems() {
    QWidget* focus = QApplication::focusWidget();
    bool editable = false;
    bool selection = false;
    bool undo = false;
    bool text = false;
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        text = true;
        editable = !field->isReadOnly();
        selection = field->hasSelectedText();
        undo = field->isUndoAvailable();
    } else if (auto* area = qobject_cast<QTextEdit*>(focus)) {
        text = true;
        editable = !area->isReadOnly();
        selection = area->textCursor().hasSelection();
        undo = area->document()->isUndoAvailable();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        text = true;
        editable = !plain->isReadOnly();
        selection = plain->textCursor().hasSelection();
        undo = plain->document()->isUndoAvailable();
    }
    // Without a focused text widget the registered handler decides each item; with no handler
    // registered, all flags stay false and every item is disabled.
    if (!text && myEditEnabled) {
        for (QAction* item : {EditUndo, EditCut, EditCopy, EditPaste, EditClear, EditSelectAll})
            item->setEnabled(myEditEnabled(item));
        return;
    }
    // Paste needs the clipboard to hold text; Select All is offered for any text widget, read-only
    // ones included.
    const bool clipboard = !QApplication::clipboard()->text().isEmpty();
    EditUndo->setEnabled(editable && undo);
    EditCut->setEnabled(editable && selection);
    EditCopy->setEnabled(selection);
    EditPaste->setEnabled(editable && clipboard);
    EditClear->setEnabled(editable && selection);
    EditSelectAll->setEnabled(text);
}
