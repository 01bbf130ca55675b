#include "core/Fendrel.h"
#include "mainwindow/WINDOW_MAIN.h"

#include "platform/Clock.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    platform::Clock::KeepTimeZone();
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Ostrelin");
    QApplication::setApplicationName("Fendrel");
    Fendrel::InstallTranslation();

    // The configuration read creates the data file on the first run; it must come before
    // the main window, whose open handler reads the first-run flag.
    App()->Event_Open();

    WINDOW_MAIN::Instance();
    return application.exec();
}
