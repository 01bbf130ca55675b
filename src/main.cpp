#include "core/Fendrel.h"
#include "mainwindow/WINDOW_MAIN.h"

#include "platform/Clock.h"
#include "platform/TerminationSignals.h"
#include "report/HTMLReporter.h"
#include "report/ReportEngine.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTimer>

int main(int argc, char* argv[]) {
    platform::Clock::KeepTimeZone();
    HTMLReporter::PrepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Ostrelin");
    QApplication::setApplicationName("Fendrel");
    Fendrel::InstallTranslation();

    // Asked to end by a signal, the program ends normally, and its report folder, which
    // names the people who hold keys, goes with it. Runs that could not end so (killed, a
    // crash) left theirs behind.
    platform::EndOnTerminationSignals();
    ReportEngine::RemoveLeftoverFolders();

    // The configuration read creates the data file on the first run; it must come before
    // the main window, whose open handler reads the first-run flag.
    App()->Event_Open();

    // The window opens inside the event loop: a signal then also ends a sheet it shows at
    // once (the welcome, a start-up problem).
    QTimer::singleShot(0, &application, [] {
        QDesktopServices::setUrlHandler(QStringLiteral("addressbook"), WINDOW_MAIN::Instance(),
                                        "OpenAddressBookCard");
    });
    return application.exec();
}
