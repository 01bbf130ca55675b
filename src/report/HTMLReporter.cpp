/*
 * Shows a report in a locked-down web view and prints it. The engine's ReportWritten drives
 * LoadReport, the page's loadingChanged drives View_LoadFinished, and the page state (NoPage,
 * PageLoading, PageLoaded, PageFailed) decides whether Print starts at once, waits for the load,
 * or fails. myPrinting keeps a second print from starting and is cleared only by FinishPrinting,
 * which the view's print signals call; the destructor waits on it before deleting the view.
 */
#include "report/HTMLReporter.h"

#include "core/Fendrel.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// A page that stays on the report it was given: links, form posts and redirects go
// nowhere.
class ReportPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;
    // The one URL the main frame may load; LoadReport sets it before each load.
    QUrl Allowed;

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        Q_UNUSED(type);
        // Subframe requests are refused whatever their URL.
        return isMainFrame && url == Allowed;
    }
};

} // namespace

namespace {

QWebEnginePage::WebAction EditAction(const QString& item) {
    // Maps the edit menu's item names to the view's actions; an unknown name gives NoWebAction,
    // which RunEditItem treats as nothing to do and EditItemEnabled as disabled.
    static const QHash<QString, QWebEnginePage::WebAction> actions = {
        {QStringLiteral("EditCut"), QWebEnginePage::Cut},
        {QStringLiteral("EditCopy"), QWebEnginePage::Copy},
        {QStringLiteral("EditPaste"), QWebEnginePage::Paste},
        {QStringLiteral("EditSelectAll"), QWebEnginePage::SelectAll},
    };
    return actions.value(item, QWebEnginePage::NoWebAction);
}

} // namespace

void HTMLReporter::PrepareWebEngine() {
    // When running as root, the web engine's sandbox is switched off, unless the environment
    // variable already has a value.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt takes AA_ShareOpenGLContexts only before the application object exists, so it is set only
    // while there is none.
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

HTMLReporter::HTMLReporter(QWidget* parent) : QWidget(parent) {
    PrepareWebEngine();
    setFocusPolicy(Qt::NoFocus);

    HTMLViewer1 = new QWebEngineView(this);
    HTMLViewer1->setObjectName(QStringLiteral("HTMLViewer1"));
    auto* page = new ReportPage(HTMLViewer1);
    HTMLViewer1->setPage(page);
    QWebEngineSettings* settings = page->settings();
    // No scripts, plugins, or reaching from the local file to other files or remote addresses: the
    // page shows the report's own HTML only.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    HTMLViewer1->setContextMenuPolicy(Qt::NoContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(HTMLViewer1);

    // Only the report's own load counts: a page's attempt to go elsewhere is refused but
    // still reports a failed load.
    connect(page, &QWebEnginePage::loadingChanged, this, [this, page](const QWebEngineLoadingInfo& info) {
        // A load event for another URL, or one that comes when no load of ours is awaited, changes
        // nothing; the started event is skipped, and any other end counts as a failure.
        if (info.url() != page->Allowed || myPage != PageLoading)
            return;
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            View_LoadFinished(true);
        else if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            View_LoadFinished(false);
    });
    connect(&myEngine, &ReportEngine::ReportWritten, this, &HTMLReporter::LoadReport);
    connect(&myEngine, &ReportEngine::Message, this, &HTMLReporter::ShowMessage);
    connect(&myEngine, &ReportEngine::BusyChanged, this, &HTMLReporter::SetBusy);
    connect(HTMLViewer1, &QWebEngineView::printFinished, this, &HTMLReporter::FinishPrinting);
    connect(HTMLViewer1, &QWebEngineView::pdfPrintingFinished, this,
            [this](const QString&, bool ok) { FinishPrinting(ok); });

    Event_Open();
}

HTMLReporter::~HTMLReporter() {
    // The web engine does not survive losing a page it is printing: the print is waited
    // out (within reason), then the view goes, and the printer last.
    if (myPrinting) {
        QEventLoop loop;
        connect(this, &HTMLReporter::PrintingChanged, &loop, &QEventLoop::quit);
        // At most sixty seconds; the loop also quits as soon as PrintingChanged is emitted, which
        // FinishPrinting does when it clears myPrinting.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    delete HTMLViewer1;
    HTMLViewer1 = nullptr;
}

void HTMLReporter::RunEditItem(const QString& item) {
    const QWebEnginePage::WebAction action = EditAction(item);
    if (action != QWebEnginePage::NoWebAction)
        HTMLViewer1->triggerPageAction(action);
}

bool HTMLReporter::EditItemEnabled(const QString& item) const {
    const QWebEnginePage::WebAction action = EditAction(item);
    return action != QWebEnginePage::NoWebAction && HTMLViewer1->pageAction(action)->isEnabled();
}

QPrinter* HTMLReporter::Printer() {
    // Made on first use at high resolution and then kept, so the dialog's choices carry over to
    // the next print.
    if (!myPrinter)
        myPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return myPrinter.get();
}

void HTMLReporter::LoadReport(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    // Set before the load starts, or the page would refuse its own report.
    static_cast<ReportPage*>(HTMLViewer1->page())->Allowed = url;
    myPage = PageLoading;
    // The same file name within one second: a plain load would keep the old page.
    if (HTMLViewer1->url() == url)
        HTMLViewer1->triggerPageAction(QWebEnginePage::ReloadAndBypassCache);
    else
        HTMLViewer1->load(url);
}

void HTMLReporter::View_LoadFinished(bool ok) {
    myPage = ok ? PageLoaded : PageFailed;
    Q_EMIT ReportLoaded(ok);
    // A print asked for while the page was loading runs now, or ends as failed when the load
    // failed.
    if (myPrintWaitsForPage) {
        myPrintWaitsForPage = false;
        if (ok)
            StartPrinting();
        else
            FinishPrinting(false);
    }
}

void HTMLReporter::Print(bool withDialog) {
    if (myPrinting)
        return;
    // The engine is asked for its print copy before the page state is looked at.
    myEngine.WritePrintCopy();
    // With no report ever loaded there is nothing to print, and no signal is emitted.
    if (myPage == NoPage)
        return;

    myPrinting = true;
    Q_EMIT PrintingChanged(true);
    if (withDialog) {
        // The dialog edits the kept printer; cancelling it ends the printing state without a
        // PrintFinished.
        QPrintDialog dialog(Printer(), this);
        dialog.setWindowModality(Qt::WindowModal);
        if (dialog.exec() != QDialog::Accepted) {
            myPrinting = false;
            Q_EMIT PrintingChanged(false);
            return;
        }
    }
    if (myPage == PageLoaded)
        StartPrinting();
    else if (myPage == PageLoading)
        myPrintWaitsForPage = true;
    else
        FinishPrinting(false);
}

void HTMLReporter::StartPrinting() {
    QPrinter* printer = Printer();
    // The web engine's own PDF keeps the text as text; printing into a QPrinter draws
    // each page as a picture.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        HTMLViewer1->printToPdf(printer->outputFileName(), printer->pageLayout(), printer->pageRanges());
    else
        HTMLViewer1->print(printer);
}

void HTMLReporter::FinishPrinting(bool ok) {
    // Ignores a finish that comes after the print has already ended, so PrintFinished is emitted
    // once per print.
    if (!myPrinting)
        return;
    myPrinting = false;
    Q_EMIT PrintingChanged(false);
    Q_EMIT PrintFinished(ok);
}

void HTMLReporter::ShowMessage(const QString& message) {
    // A report runs before its window is shown; the message then goes over the opener.
    QWidget* over = window();
    // The opener is the window of the hidden window's parent, when there is one; otherwise the
    // message goes over the hidden window itself.
    if (!over->isVisible() && over->parentWidget())
        over = over->parentWidget()->window();
    platform::MessageBox::Warn(over, Fendrel::TEXT_Warning(), message, QString(), Fendrel::BUTTON_Ok());
}

void HTMLReporter::SetBusy(bool busy) {
    // The wait cursor follows the engine's busy state, over this widget only.
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}
