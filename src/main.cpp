#include "core/Fendrel.h"
#include "mainwindow/WINDOW_MAIN.h"

#include "platform/Clock.h"
#include "platform/TerminationSignals.h"
#include "report/HTMLReporter.h"
#include "report/ReportEngine.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

namespace {

const QString kAddressBookScheme = QStringLiteral("addressbook");

// Opens the cards that "addressbook" addresses name, in the main window while there is one.
// It lives as long as the event loop runs, whenever the window goes, and is unset before
// the application object goes: Qt warns of a handler that is destroyed while it is set.
class AddressBookUrls : public QObject {
    Q_OBJECT
  public Q_SLOTS:
    void Open(const QUrl& url) {
        if (WINDOW_MAIN* window = WINDOW_MAIN::ExistingInstance())
            window->OpenAddressBookCard(url);
    }
};

} // namespace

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

    AddressBookUrls addressBookUrls;
    QDesktopServices::setUrlHandler(kAddressBookScheme, &addressBookUrls, "Open");

    // The window opens inside the event loop: a signal then also ends a sheet it shows at
    // once (the welcome, a start-up problem).
    QTimer::singleShot(0, &application, [] { WINDOW_MAIN::Instance(); });
    const int status = application.exec();
    QDesktopServices::unsetUrlHandler(kAddressBookScheme);
    return status;
}

#include "main.moc"
