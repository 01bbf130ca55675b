#pragma once
// The report view: the report engine under a web view that shows the file the engine
// writes, and prints it. The page is a file, never handed over as a string (a string is
// capped at 2 MB); it runs no JavaScript, reaches nothing remote and goes nowhere else.
// Its zoom is the one in the report's style block.

#include "report/ReportEngine.h"

#include <QUrl>
#include <QWidget>

#include <memory>

class QPrinter;
class QWebEngineView;

class HTMLReporter : public QWidget, public ReportEngine {
    Q_OBJECT
  public:
    explicit HTMLReporter(QWidget* parent = nullptr);
    ~HTMLReporter() override;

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

  protected:
    void LoadReport(const QString& path) override;
    void ShowMessage(const QString& message) override;
    void SetBusy(bool busy) override;

  private:
    void View_LoadFinished(bool ok);
    void StartPrinting();
    void FinishPrinting(bool ok);

    enum PageState { NoPage, PageLoading, PageLoaded, PageFailed };

    std::unique_ptr<QPrinter> myPrinter;
    PageState myPage = NoPage;
    bool myPrinting = false;
    bool myPrintWaitsForPage = false;
};
