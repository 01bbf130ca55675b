#pragma once
// The menu bar of the application and its main window: File, Edit, Contacts, Keys, View and
// Help. Items carry a name (objectName), a localized caption and a shortcut; the main window
// connects its handlers to the typed items. The Edit items act on the focused text field.

#include <QMenuBar>

#include <functional>

class QAction;
class QMenu;

class MainMenuBar : public QMenuBar {
    Q_OBJECT
  public:
    // The one menu bar of the run, built on the first call. The main window owns it once it
    // has taken it; when that window is gone the next call builds a new one.
    static MainMenuBar* Instance();
    // Another bar with the same menus, for a window of its own; its window connects what
    // it handles.
    explicit MainMenuBar(QWidget* parent);

    // A menu title or item by its name, nullptr when there is none.
    QAction* Item(const QString& name) const;
    QMenu* Menu(const QString& name) const;

    enum class EditOperation { Undo, Cut, Copy, Paste, Clear, SelectAll };

    // Where the Edit items act when not on the focused text field: a window that shows
    // something else to edit or copy from sets it on its own bar. enabled tells, while the
    // menu is open, whether an item can act.
    void SetEditTarget(std::function<void(QAction* item)> run, std::function<bool(QAction* item)> enabled);

    // "Cmd+P" as the toolkit writes it: the command modifier is Ctrl here.
    static QKeySequence Shortcut(const QString& text);

    // File
    QAction* PrintMenu = nullptr;
    QAction* LayoutMenu = nullptr;
    QAction* FileQuit = nullptr;
    // Edit
    QAction* EditUndo = nullptr;
    QAction* EditCut = nullptr;
    QAction* EditCopy = nullptr;
    QAction* EditPaste = nullptr;
    QAction* EditClear = nullptr;
    QAction* EditSelectAll = nullptr;
    // Contacts
    QAction* NewContactMenu = nullptr;
    QAction* SyncMenu = nullptr;
    // Keys
    QAction* NewKeyMenu = nullptr;
    QAction* NewLeaseMenu = nullptr;
    QAction* ReturnMenu = nullptr;
    // View
    QAction* ViewOverviewMenu = nullptr;
    QAction* ContactView = nullptr;
    QAction* ViewKeys = nullptr;
    // Help
    QAction* WebMenu = nullptr;
    QAction* FacebookMenu = nullptr;
    QAction* SupportMenu = nullptr;

  private:
    MainMenuBar();

    std::function<void(QAction*)> myEditRun;
    std::function<bool(QAction*)> myEditEnabled;

    void BuildFileMenu();
    void BuildEditMenu();
    void BuildContactsMenu();
    void BuildKeysMenu();
    void BuildViewMenu();
    void BuildHelpMenu();

    QMenu* AddMenu(const QString& name, const QString& caption);
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption,
                     const QString& shortcut = QString());
    QAction* AddSeparator(QMenu* menu, const QString& name);

    // The Edit menu works on whatever text field has the focus, else on the edit target.
    void Edit(EditOperation operation);
    QAction* ItemOf(EditOperation operation) const;
    void UpdateEditItems();
};
