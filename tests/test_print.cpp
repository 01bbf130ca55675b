// The print window over the report view, driven offscreen: the overview report printed to
// PDF through the Print button and the print dialog, printing before the page has loaded,
// what the view lets a page do, the window's texts, icon and size, and the main window
// brought up to date however the window closes.

#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "core/TheCore.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "report/HTMLReporter.h"
#include "report/WINDOW_Print.h"
#include "widgets/MainMenuBar.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

namespace {

using records::KeyStatus;
using records::LeaseStatus;

using testsupport::AddLeaseRow;
using testsupport::ModalCatcher;
using testsupport::Run;

// The web engine renders in processes of its own: a loaded machine may take long to load,
// select, copy or print a page; the waits only tell a hung engine. The print window loads
// its page first, so it comes up as late.
constexpr int kEngineWait = 60000;
constexpr int kSheetWait = kEngineWait;

const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// The print window as the File menu's Print fills it.
void fillOverview(WINDOW_Print& window) {
    window.HTMLReporter1->ReportFileContent = Fendrel::REPORT_Overview();
    window.HTMLReporter1->ReportHTML = Fendrel::REPORT_Overview();
    window.HTMLReporter1->Run();
}

QString pdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(pdftotext.errorString());
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT
  public:
    // Before the application object: the web view needs it.
    static void initMain() { HTMLReporter::PrepareWebEngine(); }

  private Q_SLOTS:
    void initTestCase() {
        QApplication::setOrganizationName(QStringLiteral("Ostrelin"));
        QApplication::setApplicationName(QStringLiteral("Fendrel"));
        QApplication::setQuitOnLastWindowClosed(false);
        platform::Clock::SetNow(kNow);
        QVERIFY(myFolder.isValid());
    }

    void init() {
        testsupport::ResetDataFolder();
        App()->Event_Open(); // creates the data file
        App()->ShowWelcomeWindow = false;
    }

    void cleanup() {
        delete WINDOW_MAIN::ExistingInstance();
        platform::MessageBox::clearNextAnswer();
    }

    void printsOverviewToPdf() {
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-101"), QStringLiteral("Front door"),
                            QStringLiteral("Anna Berg")));
        QVERIFY(AddLeaseRow(LeaseStatus::Returned, QStringLiteral("K-202"), QStringLiteral("Returned key"),
                            QStringLiteral("Gone Away")));
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-303"),
                            QStringLiteral("<script>alert(1)</script>"), QStringLiteral("<table")));
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-404"), QStringLiteral("Gate & Yard"),
                            QStringLiteral("</td></tr>")));

        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        WINDOW_Print window;
        fillOverview(window);
        QLocale::setDefault(QLocale::c());
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.HTMLReporter1->IsLoaded(), kEngineWait);

        const QString pdf = myFolder.filePath(QStringLiteral("overview.pdf"));
        QPrinter* printer = window.HTMLReporter1->Printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        QSignalSpy finished(window.HTMLReporter1, &HTMLReporter::PrintFinished);

        // The Print button asks through the print dialog; the button waits meanwhile.
        QAction* tbPrint = window.ToolbarHTMLReporter1->tbPrint;
        bool enabledDuringDialog = true;
        ModalCatcher<QPrintDialog> answer(
            [&](QPrintDialog* dialog) {
                enabledDuringDialog = tbPrint->isEnabled();
                dialog->accept();
            },
            kSheetWait);
        tbPrint->trigger();
        QVERIFY(!enabledDuringDialog);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kEngineWait);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(tbPrint->isEnabled());

        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Übersicht über verliehene Schlüssel")), qPrintable(text));
        for (const char* shown : {"K-101", "Front door", "Anna Berg", "K-303", "<script>alert(1)</script>",
                                  "<table", "K-404", "Gate & Yard", "</td></tr>", "01.02.24"}) {
            const QString literal = QString::fromUtf8(shown);
            QVERIFY2(text.contains(literal), qPrintable(literal + QStringLiteral(" missing from:\n") + text));
        }
        QVERIFY(!text.contains(QLatin1String("K-202")));
        QVERIFY(!text.contains(QLatin1String("Returned key")));
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("K-\\d\\d\\d"))), 3);
    }

    void printWaitsForThePage() {
        // Printing asked for while the page is still loading happens once it has loaded,
        // straight to the printer without a dialog.
        HTMLReporter reporter;
        reporter.resize(700, 403);
        reporter.show();
        reporter.ReportHTML = QStringLiteral("<html><head></head><body><h1>Waiting page</h1></body></html>");
        reporter.ReportFileContent = reporter.ReportHTML;
        const QString pdf = myFolder.filePath(QStringLiteral("waiting.pdf"));
        reporter.Printer()->setOutputFormat(QPrinter::PdfFormat);
        reporter.Printer()->setOutputFileName(pdf);
        QSignalSpy finished(&reporter, &HTMLReporter::PrintFinished);
        QVERIFY(reporter.Run());
        QVERIFY(!reporter.IsLoaded());
        reporter.Print(false);
        QVERIFY(reporter.IsPrinting());
        reporter.Print(false); // a second request while printing is dropped
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kEngineWait);
        QVERIFY(pdfText(pdf).contains(QLatin1String("Waiting page")));
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
    }

    void closingWhilePrinting() {
        // Closing the window while it prints closes it once the print is done.
        WINDOW_Print window;
        fillOverview(window);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.HTMLReporter1->IsLoaded(), kEngineWait);
        window.HTMLReporter1->Printer()->setOutputFormat(QPrinter::PdfFormat);
        window.HTMLReporter1->Printer()->setOutputFileName(myFolder.filePath(QStringLiteral("closing.pdf")));
        QSignalSpy finished(&window, &QDialog::finished);
        window.HTMLReporter1->Print(false);
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        QCOMPARE(finished.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kEngineWait);
        QVERIFY(!window.isVisible());
        QVERIFY(QFileInfo(myFolder.filePath(QStringLiteral("closing.pdf"))).size() > 0);

        // A view that goes while it prints waits for the print; the web engine would not
        // survive losing the page it is printing.
        auto* reporter = new HTMLReporter;
        reporter->show();
        reporter->ReportHTML = QStringLiteral("<html><head></head><body>gone</body></html>");
        reporter->ReportFileContent = reporter->ReportHTML;
        QVERIFY(reporter->Run());
        QTRY_VERIFY_WITH_TIMEOUT(reporter->IsLoaded(), kEngineWait);
        reporter->Printer()->setOutputFormat(QPrinter::PdfFormat);
        reporter->Printer()->setOutputFileName(myFolder.filePath(QStringLiteral("gone.pdf")));
        reporter->Print(false);
        QVERIFY(reporter->IsPrinting());
        delete reporter;
        QTest::qWait(500);
    }

    void viewSaysWhatTheEngineReports() {
        // The engine only reports; the view says it in a message box with one button.
        HTMLReporter reporter;
        const int before = platform::MessageBox::questionCount();
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        reporter.Start(); // no report file of this second to run
        QCOMPARE(platform::MessageBox::questionCount(), before + 1);
        QCOMPARE(platform::MessageBox::lastMessage(),
                 QStringLiteral("Fehler beim Erstellen der Reportdatei!"));
    }

    void pageRunsNoScriptAndStaysPut() {
        HTMLReporter reporter;
        reporter.show();
        reporter.ReportHTML = QStringLiteral(
            "<html><head><title>report</title></head><body><script>document.title='ran'</script>"
            "<meta http-equiv=\"refresh\" content=\"0; url=https://example.invalid/\"></body></html>");
        reporter.ReportFileContent = reporter.ReportHTML;
        QVERIFY(reporter.Run());
        QTRY_VERIFY_WITH_TIMEOUT(reporter.IsLoaded(), kEngineWait);
        QTest::qWait(300);
        QCOMPARE(reporter.HTMLViewer1->title(), QStringLiteral("report"));
        QCOMPARE(reporter.HTMLViewer1->url(), QUrl::fromLocalFile(reporter.PathToFile));
    }

    void menuBarAndEditCommands() {
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-101"), QStringLiteral("Front door"),
                            QStringLiteral("Anna Berg")));
        WINDOW_Print window;
        fillOverview(window);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.HTMLReporter1->IsLoaded(), kEngineWait);

        // The main window's menus, built by the same code, shown above the toolbar.
        MainMenuBar* menus = window.Menus;
        QVERIFY(menus->isVisible());
        QVERIFY(menus->geometry().bottom() < window.ToolbarHTMLReporter1->geometry().top());
        QStringList titles;
        for (QAction* title : menus->actions())
            titles << title->objectName();
        QCOMPARE(titles,
                 (QStringList{"FileMenu", "EditMenu", "ContactsMenu", "KeysMenu", "ViewMenu", "HelpMenu"}));
        QCOMPARE(menus->Menu(QStringLiteral("EditMenu"))->title(), Fendrel::TEXT_Edit());
        // Printing is the toolbar's; what the main window handles has nothing to do here.
        QVERIFY(!menus->PrintMenu->isEnabled());
        QVERIFY(!menus->NewLeaseMenu->isEnabled());
        QVERIFY(menus->FileQuit->isEnabled());

        // Edit acts on the report view: Select All, then Copy puts the report's text on the
        // clipboard.
        QApplication::clipboard()->clear();
        menus->EditSelectAll->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window.HTMLReporter1->HTMLViewer1->hasSelection(), kEngineWait);
        QMenu* edit = menus->Menu(QStringLiteral("EditMenu"));
        Q_EMIT edit->aboutToShow();
        QVERIFY(menus->EditCopy->isEnabled());
        QVERIFY(menus->EditSelectAll->isEnabled());
        QVERIFY(!menus->EditClear->isEnabled());
        QVERIFY(!menus->EditUndo->isEnabled());
        Q_EMIT edit->aboutToHide();
        menus->EditCopy->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->text().contains(QLatin1String("K-101")),
                                 kEngineWait);
        const QString copied = QApplication::clipboard()->text();
        for (const char* shown : {"Übersicht über verliehene Schlüssel", "K-101", "Front door", "Anna Berg"})
            QVERIFY2(copied.contains(QString::fromUtf8(shown)), qPrintable(copied));

        // Cut, Paste and Clear leave a report that cannot be edited as it is.
        menus->EditCut->trigger();
        menus->EditPaste->trigger();
        menus->EditClear->trigger();
        QApplication::clipboard()->clear();
        menus->EditCopy->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->text() == copied, kEngineWait);
    }

    void sizeEventsRepaintTheView() {
        WINDOW_Print window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A repaint of a control reaches the window as its request to paint again.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                paints += event->type() == QEvent::UpdateRequest;
                return false;
            }
        } counter;
        QTest::qWait(100);
        window.installEventFilter(&counter);
        for (const auto handler : {&WINDOW_Print::Event_Resized, &WINDOW_Print::Event_Resizing,
                                   &WINDOW_Print::Event_Maximize, &WINDOW_Print::Event_Restore}) {
            counter.paints = 0;
            const QSize size = window.size();
            (window.*handler)();
            QTRY_VERIFY(counter.paints > 0);
            QCOMPARE(window.size(), size);
        }
    }

    void windowTextsIconAndSize() {
        WINDOW_Print window;
        QAction* tbPrint = window.ToolbarHTMLReporter1->tbPrint;
        QCOMPARE(window.windowTitle(), QStringLiteral("Drucken"));
        QCOMPARE(tbPrint->text(), QString());
        QCOMPARE(tbPrint->toolTip(), QStringLiteral("Drucken"));

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), Fendrel::TEXT_Print());
        QCOMPARE(tbPrint->text(), Fendrel::TEXT_Print());
        QCOMPARE(tbPrint->toolTip(), QStringLiteral("Drucken"));
        QCOMPARE(tbPrint->icon().availableSizes(), QList<QSize>{print32()->size()});

        QCOMPARE(window.HTMLReporter1->geometry(), QRect(0, 0, 700, 403));
        window.resize(100, 100);
        QTRY_COMPARE(window.HTMLReporter1->size(), QSize(568, 403));
        window.resize(900, 700);
        QTRY_COMPARE(window.HTMLReporter1->size(),
                     QSize(900, 700 - window.ToolbarHTMLReporter1->height() - window.Menus->height()));
    }

    void doubleResolutionIcon() {
        // The scale factor is fixed when the application starts: a child process of this
        // test program runs this case with QT_SCALE_FACTOR=2.
        if (qEnvironmentVariable("QT_SCALE_FACTOR") != QLatin1String("2")) {
            QProcess child;
            testsupport::StartAtDoubleScale(child, QStringLiteral("doubleResolutionIcon"));
            QVERIFY(testsupport::Ends(child));
            QCOMPARE(child.exitCode(), 0);
            return;
        }
        WINDOW_Print window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.ToolbarHTMLReporter1->tbPrint->icon().availableSizes(),
                 QList<QSize>{print32x2()->size()});
    }

    void closingRefreshesTheMainWindow_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close button") << "close";
    }

    void closingRefreshesTheMainWindow() {
        // The File menu's Print opens the window over the main window; keys that come in
        // while it is open show in the main window once it closes, however it closes.
        QFETCH(QString, how);
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-1"), QStringLiteral("Door"),
                            QStringLiteral("Anna")));
        WINDOW_MAIN* main = WINDOW_MAIN::Instance();
        QCOMPARE(main->LISTBOX_Free->model()->rowCount(), 0);

        QString reportShown;
        ModalCatcher<WINDOW_Print> act(
            [&](WINDOW_Print* window) {
                QTRY_VERIFY_WITH_TIMEOUT(window->HTMLReporter1->IsLoaded(), kEngineWait);
                reportShown = window->HTMLReporter1->ReportHTML;
                Run(QStringLiteral(
                    "INSERT INTO Keys (KeyNumber, Shortname, Status) VALUES ('K-9', 'New', 0)"));
                if (how == QLatin1String("escape"))
                    QTest::keyClick(window, Qt::Key_Escape);
                else
                    window->close();
            },
            kSheetWait);
        QAction* print = main->Menus()->findChild<QAction*>(QStringLiteral("PrintMenu"));
        QVERIFY(print);
        print->trigger();
        QVERIFY(reportShown.contains(QLatin1String("K-1")));
        // The window's report files went with it.
        QVERIFY(QDir(ReportEngine::ReportFolder()).entryList(QDir::Files).isEmpty());
        QCOMPARE(main->LISTBOX_Free->model()->rowCount(), 1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void reportThatCannotBeWrittenIsNotShown() {
        // The report cannot be written into its folder (here a folder stands at its name; a
        // full disk does the same, see test_report): the engine's message is said over the
        // main window, and no empty print window stands in for the report.
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-1"), QStringLiteral("Door"),
                            QStringLiteral("Anna")));
        WINDOW_MAIN* main = WINDOW_MAIN::Instance();
        const QString path = ReportEngine::ReportFolder() + QStringLiteral("/report-2024-03-05-140709.html");
        QVERIFY(QDir().mkdir(path));
        const auto free = qScopeGuard([&path] { QDir().rmdir(path); });
        const int before = platform::MessageBox::questionCount();
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        {
            testsupport::OnSheet<WINDOW_Print> blank([](WINDOW_Print*) {});
            main->Menus()->PrintMenu->trigger();
            QVERIFY(!blank.seen);
            QCOMPARE(platform::MessageBox::questionCount(), before + 1);
            QCOMPARE(platform::MessageBox::lastMessage(),
                     QStringLiteral("Unbekannter Fehler beim Speichern von Daten"));
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }

        // Once it can be written, the same command shows it.
        QVERIFY(QDir().rmdir(path));
        QString reportShown;
        ModalCatcher<WINDOW_Print> shown(
            [&reportShown](WINDOW_Print* window) {
                QTRY_VERIFY_WITH_TIMEOUT(window->HTMLReporter1->IsLoaded(), kEngineWait);
                reportShown = window->HTMLReporter1->ReportHTML;
                window->close();
            },
            kSheetWait);
        main->Menus()->PrintMenu->trigger();
        QVERIFY(reportShown.contains(QLatin1String("K-1")));
        QCOMPARE(platform::MessageBox::questionCount(), before + 1);
    }

  private:
    QTemporaryDir myFolder;
};

QTEST_MAIN(TestPrint)
#include "test_print.moc"
