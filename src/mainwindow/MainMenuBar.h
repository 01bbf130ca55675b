#pragma once
// The menu bar of the application and its main window: File, Edit, Contacts, Keys, View and
// Help. Items carry a name (objectName), a localized caption and a shortcut; the main window
// binds its handlers to them by name. The Edit items act on the focused text field.

#include <QMenuBar>

class QAction;
class QMenu;

class MainMenuBar : public QMenuBar {
    Q_OBJECT
  public:
    // The one menu bar of the run, built on the first call. The main window owns it once it
    // has taken it; when that window is gone the next call builds a new one.
    static MainMenuBar* Instance();

    // A menu title or item by its name, nullptr when there is none.
    QAction* Item(const QString& name) const;
    QMenu* Menu(const QString& name) const;

    // "Cmd+P" as the toolkit writes it: the command modifier is Ctrl here.
    static QKeySequence Shortcut(const QString& text);

    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    void Untitled4();
    void Untitled5();

  private:
    MainMenuBar();

    QMenu* AddMenu(const QString& name, const QString& caption);
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption,
                     const QString& shortcut = QString());
    QAction* AddSeparator(QMenu* menu, const QString& name);

    // The Edit menu works on whatever text field has the focus.
    void EditAction(const QString& name);
    void UpdateEditItems();
};
