#pragma once
// The report view: a web view over a report engine of its own; it shows the file the engine
// writes, and prints it. The page is a file, never handed over as a string (a string is
// capped at 2 MB); it runs no JavaScript, reaches nothing remote and goes nowhere else.
// Its zoom is the one in the report's style block.

#include "report/ReportEngine.h"

#include <QUrl>
#include <QWidget>

#include <memory>

class QPrinter;
class QWebEngineView;

class HTMLReporter : public QWidget {
    Q_OBJECT

    // Declared first: the report's values below refer to it.
    ReportEngine myEngine;

  public:
    explicit HTMLReporter(QWidget* parent = nullptr);
    ~HTMLReporter() override;

    // The report's values, the engine's own (see ReportEngine).
    QString& ReportHTML = myEngine.ReportHTML;
    QString& ReportFileContent = myEngine.ReportFileContent;
    QString& Reportname = myEngine.Reportname;
    qint32& Zoom = myEngine.Zoom;
    QString& PathToFile = myEngine.PathToFile;

    // The engine's operations; what the engine writes, the view shows, and what goes wrong
    // it says in a message box.
    void Event_Open() { myEngine.Event_Open(); }
    QString GetMetaTag(const QString& name, const QString& text, bool remove) {
        return myEngine.GetMetaTag(name, text, remove);
    }
    bool Run(const QString& templateFile = QString()) { return myEngine.Run(templateFile); }
    bool ReRun(const QString& unused = QString()) { return myEngine.ReRun(unused); }
    void Start() { myEngine.Start(); }
    void Export(const QString& program) { myEngine.Export(program); }
    // Removes the report files this view showed and printed.
    void RemoveReportFiles() { myEngine.RemoveReportFiles(); }

    // What the web view needs before the application object exists: shared GL contexts,
    // and no Chromium sandbox when the process runs as root (Chromium refuses to start its
    // sandbox there). Safe to call again later.
    static void PrepareWebEngine();

    QWebEngineView* HTMLViewer1 = nullptr;

    // Prints the page the view shows, through the print dialog first when withDialog, else
    // straight to Printer(). A page still loading is printed once it has loaded. Printing
    // runs on after the call returns; PrintingChanged tells when it starts and ends.
    void Print(bool withDialog);
    // The printer every Print of this view uses. A PDF printer with a file name gets the
    // page as the web engine lays it out for paper, its text kept as text.
    QPrinter* Printer();

    // The Edit menu's items on the view, by their names ("EditCopy" and so on): the view's
    // own page actions for Cut, Copy, Paste and Select All; the page decides whether they
    // do anything. Clear and Undo have none: the report is never edited.
    void RunEditItem(const QString& item);
    bool EditItemEnabled(const QString& item) const;

    bool IsLoaded() const { return myPage == PageLoaded; }
    bool IsPrinting() const { return myPrinting; }

  Q_SIGNALS:
    void ReportLoaded(bool ok);
    void PrintingChanged(bool printing);
    void PrintFinished(bool ok);

  private:
    void LoadReport(const QString& path);
    void ShowMessage(const QString& message);
    void SetBusy(bool busy);

    void View_LoadFinished(bool ok);
    void StartPrinting();
    void FinishPrinting(bool ok);

    enum PageState { NoPage, PageLoading, PageLoaded, PageFailed };

    std::unique_ptr<QPrinter> myPrinter;
    PageState myPage = NoPage;
    bool myPrinting = false;
    bool myPrintWaitsForPage = false;
};
