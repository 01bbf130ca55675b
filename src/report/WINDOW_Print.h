#pragma once
// The print window: the report of the keys that are out, in a report view that fills the
// window, under a toolbar with one Print button. The main window fills and runs the report
// before it shows the window; when the window closes, by whatever path, the main window
// brings its lease lists and toolbar up to date.

#include <QDialog>
#include <QToolBar>

#include <optional>

class QAction;
class HTMLReporter;
class MainMenuBar;
class QVBoxLayout;

class TOOLBAR_HTMLReporter : public QToolBar {
    Q_OBJECT
  public:
    explicit TOOLBAR_HTMLReporter(QWidget* parent = nullptr);
    QAction* tbPrint = nullptr;
};

class WINDOW_Print : public QDialog {
    Q_OBJECT
  public:
    explicit WINDOW_Print(QWidget* parent = nullptr);

    bool ExpandingInProgress = false;
    qint32 SelectedReport = 0;

    HTMLReporter* HTMLReporter1 = nullptr;
    TOOLBAR_HTMLReporter* ToolbarHTMLReporter1 = nullptr;
    // The application's menus; the Edit items act on the report view, Quit closes the
    // window and says QuitChosen, the others have nothing to do here.
    MainMenuBar* Menus = nullptr;

    // What a press of a toolbar item does: tbPrint prints; the toolbar is repainted after
    // any item. The Print button is connected to Print itself.
    void ToolbarHTMLReporter1_Action(QAction* item);
    void Event_Open();
    // Sets the icon again when b differs from ExpandingInProgress; repaints the window.
    void SetExpandingProcess(bool b);
    void SetLanguage();
    // The Print button's icon for the scale factor.
    void ResetToolbar();
    // Shows the toolbar item of that name pushed; nothing un-pushes it.
    void PushToolbutton(const QString& name);
    void Print();
    // Each repaints the report view, nothing else; its size follows the window by itself.
    void Event_Resized();
    void Event_Resizing();
    void Event_Maximize();
    void Event_Restore();

  public Q_SLOTS:
    // The window stays until a print under way has finished, then closes.
    void done(int result) override;

  Q_SIGNALS:
    // File → Quit was chosen here: whoever opened the window quits the application once
    // the window has closed.
    void QuitChosen();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Layout();
    void CreateControls();
    void CreateMenus(QVBoxLayout* frame);
    double ScalingFactor() const;
    void Reporter_PrintingChanged(bool printing);

    bool myOpened = false;
    std::optional<int> myClosingResult;
};
