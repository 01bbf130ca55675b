// What the main window keeps from one refresh to the next: the window is built on a seeded
// register, both cards shown, and follows the file again and again, as toolbar clicks and
// closed sheets make it, with the event loop run between refreshes as the program runs it.
// The resident size and the heap in use are printed after the first 1,000 refreshes (or all
// of a shorter run), every 10,000 and at the end; a window that keeps nothing ends within a
// few MB of where it was at 1,000. Not timed: the default run takes some minutes.
//
// Flags (besides Google Benchmark's, which are ignored):
//   --refreshes=N  refreshes in all (100000)
//   --full         the full seed (10,000 keys and contacts, 100,000 leases; about 70 ms a
//                  refresh) instead of 200 keys, 200 contacts and 2,000 leases
//   --read-only    the data file made read-only before the window opens (this needs a user
//                  other than root: permissions do not bind root)
//   --small        100 refreshes, unless --refreshes says otherwise: to see that the figures
//                  are measured

#include "BenchSupport.h"
#include "Floor.h"
#include "SeedData.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "mainwindow/TOOLBAR_Main.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/Clock.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>

#include <sqlite3.h>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Options {
    long refreshes = 0; // 0: the default
    bool full = false;
    bool readOnly = false;
};

// Takes this program's own flags off the command line.
bool TakeOptions(int* argc, char** argv, Options& options) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "--refreshes=", 12) == 0) {
            options.refreshes = std::strtol(argument + 12, nullptr, 10);
            if (options.refreshes < 1000) {
                std::fprintf(stderr, "%s: --refreshes takes 1000 or more\n", argv[0]);
                return false;
            }
        } else if (std::strcmp(argument, "--full") == 0) {
            options.full = true;
        } else if (std::strcmp(argument, "--read-only") == 0) {
            options.readOnly = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return true;
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void PrintMemory(long refreshes, const QElapsedTimer& clock) {
    const struct mallinfo2 heap = mallinfo2();
    const long resident = ResidentKilobytes();
    if (resident < 0)
        benchsupport::NotMeasured("the resident size");
    std::printf("after %7ld refreshes: RSS %7.1f MB, heap in use %7.1f MB, SQLite %6.1f MB  (%.0f s)\n",
                refreshes, double(resident) / 1024.0, double(heap.uordblks) / (1024.0 * 1024.0),
                double(sqlite3_memory_used()) / (1024.0 * 1024.0), double(clock.elapsed()) / 1000.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!TakeOptions(&argc, argv, options))
        return 1;
    benchsupport::Environment environment;
    if (!environment.Initialize(&argc, argv))
        return 1;
    QApplication application(argc, argv);
    if (options.refreshes == 0)
        options.refreshes = benchsupport::Small() ? 100 : 100000;

    seed::SeedOptions seeded;
    if (!options.full) {
        seeded.contacts = 200;
        seeded.keys = 200;
        seeded.leases = 2000;
        seeded.openLeases = 100;
    }
    platform::Clock::SetNow(QDateTime(QDate::currentDate(), QTime(12, 0)));
    if (!benchsupport::SeedBoth(TheCore::DataFilePath(), environment.Path(QStringLiteral("plain.sqlite")),
                                seeded))
        return 1;
    if (options.readOnly && ::chmod(QFile::encodeName(TheCore::DataFilePath()).constData(), 0444) != 0) {
        std::fprintf(stderr, "%s: the data file could not be made read-only\n", benchsupport::Program());
        return 1;
    }
    App()->Event_Open(); // the program's own start, as main() makes it
    if (options.readOnly && App()->StartupHeadline.isEmpty()) {
        std::fprintf(stderr, "%s: the run may write (run it as a user other than root)\n",
                     benchsupport::Program());
        return 1;
    }
    App()->StartupProblem.clear(); // no box over the window
    if (options.readOnly)
        benchsupport::ForgetTrouble(); // the start said that it may not write, as asked

    WINDOW_MAIN* window = WINDOW_MAIN::Instance();
    if (window->LISTBOX_Keys->model()->rowCount() == 0) {
        std::fprintf(stderr, "%s: the window did not open on the seeded file\n", benchsupport::Program());
        return 1;
    }
    // Both cards shown, so that the whole refresh reads their records again too.
    Q_EMIT window->LISTBOX_Contacts->clicked(window->LISTBOX_Contacts->model()->index(0, 0));
    Q_EMIT window->LISTBOX_Keys->clicked(window->LISTBOX_Keys->model()->index(0, 0));
    if (!window->CurrentContact || !window->CurrentKey) {
        std::fprintf(stderr, "%s: the cards did not open\n", benchsupport::Program());
        return 1;
    }
    std::printf("%s register, %s run, %ld refreshes\n", options.full ? "full" : "small",
                options.readOnly ? "read-only" : "writing", options.refreshes);

    // A refresh: a click on the next toolbar view (the view's page and the Overview), and
    // every other one the whole window, as a closed sheet makes it.
    QAction* views[] = {window->TOOLBAR_Main1->tbOverview, window->TOOLBAR_Main1->tbContacts,
                        window->TOOLBAR_Main1->tbKeys};
    QElapsedTimer clock;
    clock.start();
    for (long refresh = 1; refresh <= options.refreshes; ++refresh) {
        views[refresh % 3]->trigger();
        if (refresh % 2 == 0)
            window->FollowFile(WINDOW_MAIN::Follow::Everything);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // The data file failed (it went, say): the refreshes after that read nothing.
        if (!benchsupport::Trouble().empty()) {
            benchsupport::NotMeasured("the memory after " + std::to_string(options.refreshes) + " refreshes");
            break;
        }
        if (refresh == std::min(1000L, options.refreshes) || refresh == options.refreshes ||
            refresh % 10000 == 0)
            PrintMemory(refresh, clock);
    }
    std::printf("rows shown at the end: %d keys, %d contacts, %d available, %d pending, %d overdue\n",
                window->LISTBOX_Keys->model()->rowCount(), window->LISTBOX_Contacts->model()->rowCount(),
                window->LISTBOX_Free->model()->rowCount(), window->LISTBOX_Pending->model()->rowCount(),
                window->LISTBOX_Overdued->model()->rowCount());
    return benchsupport::ExitStatus();
}
