#include "core/Fendrel.h"
#include "mainwindow/WINDOW_MAIN.h"

#include "platform/Clock.h"
#include "report/HTMLReporter.h"

#include <QApplication>
#include <QDesktopServices>

int main(int argc, char* argv[]) {
    platform::Clock::KeepTimeZone();
    HTMLReporter::PrepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Ostrelin");
    QApplication::setApplicationName("Fendrel");
    Fendrel::InstallTranslation();

    // The configuration read creates the data file on the first run; it must come before
    // the main window, whose open handler reads the first-run flag.
    App()->Event_Open();

    QDesktopServices::setUrlHandler(QStringLiteral("addressbook"), WINDOW_MAIN::Instance(),
                                    "OpenAddressBookCard");
    return application.exec();
}
