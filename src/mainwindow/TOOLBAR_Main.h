#pragma once
// The main window's toolbar: New Lease and Return at the left, the three view buttons in the
// middle, Help at the right, with a flexible space between the groups. The toolbar only
// builds its items; the main window decides what a click does and keeps the enabled,
// pushed and picture states (WINDOW_MAIN::ResetToolbar).

#include <QToolBar>

class QAction;

class TOOLBAR_Main : public QToolBar {
    Q_OBJECT
  public:
    // The toolbar button styles: a push button, a toggle button keeping a pushed state, and
    // a flexible space.
    enum Style { PushButton = 0, ToggleButton = 2, FlexibleSpace = 6 };

    explicit TOOLBAR_Main(QWidget* parent = nullptr);

    int Count() const;
    // The item at index (0 at the left), nullptr outside 0 .. Count() - 1.
    QAction* Item(int index) const;
    static Style ItemStyle(const QAction* item);
    static bool IsToolButton(const QAction* item);

    QAction* tbNewLease = nullptr;
    QAction* tbReturn = nullptr;
    QAction* ToolItem1 = nullptr;
    QAction* tbOverview = nullptr;
    QAction* tbContacts = nullptr;
    QAction* tbKeys = nullptr;
    QAction* ToolItem3 = nullptr;
    QAction* tbHelp = nullptr;

  private:
    QAction* AppendButton(const QString& name, Style style, const QString& caption, const QString& helpTag,
                          const QImage* icon);
    QAction* AppendSpace(const QString& name);
};
