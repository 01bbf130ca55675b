/*
 * Builds the application's menu bar and carries out its Edit items on whichever text widget has
 * the focus. Instance keeps at most one bar alive through a guarded pointer. The constructor runs
 * six builders, and each adds one menu through AddMenu, AddItem and AddSeparator, naming every
 * title and item so that Item and Menu can find them again by name. Edit items are wired to
 * EditAction. UpdateEditItems sets their enabled states just before the menu shows, and they are
 * all enabled again once it hides.
 */
#include "mainwindow/MainMenuBar.h"

#include "core/Fendrel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {
// QPointer turns null when the bar it points to is destroyed, so Instance treats a deleted bar as
// absent rather than returning a dangling pointer.
QPointer<MainMenuBar> theMenuBar;
}

MainMenuBar* MainMenuBar::Instance() {
    if (!theMenuBar)
        theMenuBar = new MainMenuBar;
    return theMenuBar;
}

MainMenuBar::MainMenuBar() {
    setObjectName(QStringLiteral("MainMenuBar"));
    // Each builder appends its menu at the end of the bar, so the order of these calls is the
    // order of the menus from left to right.
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
    Untitled5();
}

QAction* MainMenuBar::Item(const QString& name) const {
    // findChild searches at any depth, so it finds the items, whose parent is the bar, as well as
    // the title actions, which belong to their menus. If two objects share a name, the first one
    // found is returned.
    return findChild<QAction*>(name);
}

QMenu* MainMenuBar::Menu(const QString& name) const {
    QAction* title = Item(name);
    // Passing the name of a plain item rather than a menu title yields nullptr, because that
    // action carries no menu.
    return title ? title->menu() : nullptr;
}

QKeySequence MainMenuBar::Shortcut(const QString& text) {
    QString portable = text;
    // Every "Cmd" is replaced, so "Cmd+Shift+Z" becomes "Ctrl+Shift+Z". PortableText reads Ctrl as
    // the Command key on macOS and as Ctrl elsewhere.
    portable.replace(QStringLiteral("Cmd"), QStringLiteral("Ctrl"));
    return QKeySequence(portable, QKeySequence::PortableText);
}

QMenu* MainMenuBar::AddMenu(const QString& name, const QString& caption) {
    QMenu* menu = addMenu(caption);
    // The popup is named with a "Popup" suffix while its title action takes the bare name, so
    // Item("FileMenu") returns the title and Menu("FileMenu") returns the popup.
    menu->setObjectName(name + QStringLiteral("Popup"));
    menu->menuAction()->setObjectName(name);
    return menu;
}

QAction* MainMenuBar::AddItem(QMenu* menu, const QString& name, const QString& caption,
                              const QString& shortcut) {
    auto* item = new QAction(caption, this);
    item->setObjectName(name);
    // An empty shortcut text leaves the item without a shortcut rather than setting an empty key
    // sequence.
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

void MainMenuBar::Untitled0() {
    QMenu* menu = AddMenu(QStringLiteral("FileMenu"), Fendrel::TEXT_File());
    AddItem(menu, QStringLiteral("PrintMenu"), Fendrel::TEXT_Print(), QStringLiteral("Cmd+P"));
    AddItem(menu, QStringLiteral("LayoutMenu"), Fendrel::TEXT_Pagelayout());
    AddSeparator(menu, QStringLiteral("UntitledSeparator"));
    QAction* quit = AddItem(menu, QStringLiteral("FileQuit"), Fendrel::kFileQuit());
    // QuitRole lets Qt move this item into the application menu on macOS.
    quit->setMenuRole(QAction::QuitRole);
    // The localized quit shortcut is set only when its text is not empty; otherwise Quit has no
    // shortcut.
    if (!Fendrel::kFileQuitShortcut().isEmpty())
        quit->setShortcut(Shortcut(Fendrel::kFileQuitShortcut()));
}

void MainMenuBar::Untitled1() {
    QMenu* menu = AddMenu(QStringLiteral("EditMenu"), Fendrel::TEXT_Edit());
    // The Undo caption is the same in every language.
    AddItem(menu, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"));
    AddSeparator(menu, QStringLiteral("EditSeparator1"));
    AddItem(menu, QStringLiteral("EditCut"), Fendrel::TEXT_Cut(), QStringLiteral("Cmd+X"));
    AddItem(menu, QStringLiteral("EditCopy"), Fendrel::TEXT_Copy(), QStringLiteral("Cmd+C"));
    AddItem(menu, QStringLiteral("EditPaste"), Fendrel::TEXT_Paste(), QStringLiteral("Cmd+V"));
    AddItem(menu, QStringLiteral("EditClear"), Fendrel::kEditClear());
    AddSeparator(menu, QStringLiteral("EditSeparator2"));
    AddItem(menu, QStringLiteral("EditSelectAll"), Fendrel::TEXT_SelectAll(), QStringLiteral("Cmd+A"));

    for (const char* name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"}) {
        const QString itemName = QString::fromLatin1(name);
        // Each connection captures its own copy of the name, so a single handler can tell which
        // item fired.
        connect(Item(itemName), &QAction::triggered, this, [this, itemName] { EditAction(itemName); });
    }
    connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::UpdateEditItems);
    // Enabled states only describe the field while the menu is open; closed, every item
    // stays enabled so that its shortcut keeps working.
    connect(menu, &QMenu::aboutToHide, this, [menu] {
        for (QAction* item : menu->actions())
            item->setEnabled(true);
    });
}

void MainMenuBar::Untitled2() {
    QMenu* menu = AddMenu(QStringLiteral("ContactsMenu"), Fendrel::TEXT_Contacts());
    AddItem(menu, QStringLiteral("NewContactMenu"), Fendrel::TEXT_NewContact());
    AddSeparator(menu, QStringLiteral("UntitledItem2"));
    AddItem(menu, QStringLiteral("SyncMenu"), Fendrel::TEXT_SyncContacts(), QStringLiteral("Cmd+R"));
}

void MainMenuBar::Untitled3() {
    QMenu* menu = AddMenu(QStringLiteral("KeysMenu"), Fendrel::TEXT_Keys());
    AddItem(menu, QStringLiteral("NewKeyMenu"), Fendrel::TEXT_NewKey());
    AddSeparator(menu, QStringLiteral("UntitledItem1"));
    AddItem(menu, QStringLiteral("NewLeaseMenu"), Fendrel::TEXT_NewLease(), QStringLiteral("Cmd+N"));
    AddItem(menu, QStringLiteral("ReturnMenu"), Fendrel::TEXT_Return(), QStringLiteral("Cmd+B"));
}

void MainMenuBar::Untitled4() {
    QMenu* menu = AddMenu(QStringLiteral("ViewMenu"), Fendrel::TEXT_View());
    AddItem(menu, QStringLiteral("ViewOverviewMenu"), Fendrel::TEXT_Overview(), QStringLiteral("Cmd+1"));
    AddItem(menu, QStringLiteral("ContactView"), Fendrel::TEXT_Contacts(), QStringLiteral("Cmd+2"));
    AddItem(menu, QStringLiteral("ViewKeys"), Fendrel::TEXT_Keys(), QStringLiteral("Cmd+3"));
}

void MainMenuBar::Untitled5() {
    QMenu* menu = AddMenu(QStringLiteral("HelpMenu"), Fendrel::TEXT_Help());
    AddItem(menu, QStringLiteral("WebMenu"), Fendrel::TEXT_OSTRELINWebsite());
    AddItem(menu, QStringLiteral("FacebookMenu"), Fendrel::TEXT_OSTRELINFacebook());
    AddSeparator(menu, QStringLiteral("UntitledItem3"));
    AddItem(menu, QStringLiteral("SupportMenu"), Fendrel::TEXT_Support());
}

void MainMenuBar::EditAction(const QString& name) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        if (name == QLatin1String("EditUndo"))
            field->undo();
        else if (name == QLatin1String("EditCut"))
            field->cut();
        else if (name == QLatin1String("EditCopy"))
            field->copy();
        else if (name == QLatin1String("EditPaste"))
            field->paste();
        else if (name == QLatin1String("EditClear")) {
            // With no selection, del() would remove the character after the cursor, so Clear acts
            // only on a selection and never in a read-only field.
            if (field->hasSelectedText() && !field->isReadOnly())
                field->del();
        } else if (name == QLatin1String("EditSelectAll"))
            field->selectAll();
        return;
    }
    // Text areas share one interface in both classes' slots.
    QObject* area = qobject_cast<QTextEdit*>(focus);
    if (!area)
        area = qobject_cast<QPlainTextEdit*>(focus);
    if (!area)
        return;
    // Neither text area class has a slot for Clear, so the selection is removed through the
    // widget's cursor, and read-only areas are left unchanged.
    if (name == QLatin1String("EditClear")) {
        if (auto* text = qobject_cast<QTextEdit*>(area); text && !text->isReadOnly())
            text->textCursor().removeSelectedText();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(area); plain && !plain->isReadOnly())
            plain->textCursor().removeSelectedText();
        return;
    }
    // QTextEdit and QPlainTextEdit both have slots with these names, so invoking a slot by name
    // works for either class with a single call. An unknown item name gives nullptr here and
    // nothing is invoked.
    static const QHash<QString, const char*> methods = {{QStringLiteral("EditUndo"), "undo"},
                                                        {QStringLiteral("EditCut"), "cut"},
                                                        {QStringLiteral("EditCopy"), "copy"},
                                                        {QStringLiteral("EditPaste"), "paste"},
                                                        {QStringLiteral("EditSelectAll"), "selectAll"}};
    if (const char* method = methods.value(name))
        QMetaObject::invokeMethod(area, method);
}

void MainMenuBar::UpdateEditItems() {
    QWidget* focus = QApplication::focusWidget();
    bool editable = false;
    bool selection = false;
    bool undo = false;
    bool text = false;
    // For example, a read-only line edit with selected text enables only Copy and Select All. When
    // no text widget has the focus, all six items are disabled.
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
    // Only text on the clipboard counts, so Paste stays disabled when the clipboard holds only an
    // image.
    const bool clipboard = !QApplication::clipboard()->text().isEmpty();
    Item(QStringLiteral("EditUndo"))->setEnabled(editable && undo);
    Item(QStringLiteral("EditCut"))->setEnabled(editable && selection);
    Item(QStringLiteral("EditCopy"))->setEnabled(selection);
    Item(QStringLiteral("EditPaste"))->setEnabled(editable && clipboard);
    Item(QStringLiteral("EditClear"))->setEnabled(editable && selection);
    Item(QStringLiteral("EditSelectAll"))->setEnabled(text);
}
