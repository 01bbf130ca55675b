// The register views on the seeded register: what the user waits for when the main window
// opens (the Overview, contact and key lists filled), at a keystroke in the key search,
// and at a click on a contact (its card and held keys). Each is measured on the real
// window against its floor: the same statements on one plain SQLite connection to an
// unencrypted copy, every row stepped and every column read. An operation of the program
// has to open the file at least once, so the floor opens its one connection per operation;
// the program opens one per statement, as every operation does. The statements are the
// finders' own, and both files carry the program's lookup indexes, so the ratios show what
// the program adds to the queries it runs.

#include "BenchSupport.h"
#include "Floor.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/Clock.h"
#include "platform/SearchField.h"
#include "records/Finders.h"
#include "widgets/ListModels.h"

#include <QApplication>
#include <QFile>
#include <QListView>

#include <cstdio>
#include <vector>

namespace {

WINDOW_MAIN* window = nullptr;
QByteArray plainFile;
std::vector<qint64> contactsWithKeys; // contacts holding at least one key

void FillOverviewFloor(const benchsupport::PlainConnection& plain) {
    const QDateTime now = platform::Clock::Now();
    plain.Step(records::OpenLeasesPendingQuery(now));
    plain.Step(records::OpenLeasesOverdueQuery(now));
    plain.Step(records::CountContactsQuery());
    plain.Step(records::AvailableKeysNewestFirstQuery());
}

// ---- 1. The open handler: the Overview, all contacts, all keys.

void OpenHandler_Window(benchmark::State& state) {
    for (auto _ : state)
        window->Event_Open();
    state.counters["contacts"] = window->LISTBOX_Contacts->model()->rowCount();
    state.counters["keys"] = window->LISTBOX_Keys->model()->rowCount();
    state.counters["pending"] = window->LISTBOX_Pending->model()->rowCount();
}

void OpenHandler_Floor(benchmark::State& state) {
    for (auto _ : state) {
        const benchsupport::PlainConnection plain(plainFile);
        FillOverviewFloor(plain);
        plain.Step(records::ContactsMatchingQuery(QString(), records::ContactOrder::ByFamilyThenGivenName));
        plain.Step(records::KeysMatchingQuery(QString()));
    }
}

// ---- 2. One keystroke in the key search: "1", then "12", then "1" again (a backspace).

const QString kTyped[] = {QStringLiteral("12"), QStringLiteral("1")};

void KeySearchKeystroke_Window(benchmark::State& state) {
    window->INPUT_KeySearch->setText(QStringLiteral("1"));
    int step = 0;
    for (auto _ : state)
        window->INPUT_KeySearch->setText(kTyped[step++ % 2]);
    state.counters["rows"] = window->LISTBOX_Keys->model()->rowCount();
}

void KeySearchKeystroke_Floor(benchmark::State& state) {
    int step = 0;
    for (auto _ : state) {
        const benchsupport::PlainConnection plain(plainFile);
        plain.Step(records::KeysMatchingQuery(kTyped[step++ % 2]));
    }
}

// ---- 3. A click on a contact: its card, reloaded, and the keys it holds.

void ContactClick_Window(benchmark::State& state) {
    auto* rows = qobject_cast<RecordListModel*>(window->LISTBOX_Contacts->model());
    std::vector<int> clickRows;
    for (int row = 0; row < rows->RowCount() && clickRows.size() < contactsWithKeys.size(); ++row)
        if (std::find(contactsWithKeys.begin(), contactsWithKeys.end(), rows->ContactAt(row)->Identifier) !=
            contactsWithKeys.end())
            clickRows.push_back(row);
    if (clickRows.empty()) {
        state.SkipWithError("no contact holds a key");
        return;
    }
    size_t next = 0;
    QListView* list = window->LISTBOX_Contacts;
    for (auto _ : state)
        Q_EMIT list->clicked(list->model()->index(clickRows[next++ % clickRows.size()], 0));
    state.counters["held"] = window->LISTBOX_ContactKeyList->model()->rowCount();
}

void ContactClick_Floor(benchmark::State& state) {
    size_t next = 0;
    for (auto _ : state) {
        const benchsupport::PlainConnection plain(plainFile);
        const qint64 contact = contactsWithKeys[next++ % contactsWithKeys.size()];
        plain.Step(records::ContactByIdentifierQuery(qint32(contact)));
        plain.Step(records::OpenLeasesOfContactQuery(qint32(contact)));
    }
}

BENCHMARK(OpenHandler_Window)->Name("OpenHandler/window")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenHandler_Floor)->Name("OpenHandler/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(KeySearchKeystroke_Window)->Name("KeySearchKeystroke/window")->Unit(benchmark::kMillisecond);
BENCHMARK(KeySearchKeystroke_Floor)->Name("KeySearchKeystroke/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(ContactClick_Window)->Name("ContactClick/window")->Unit(benchmark::kMicrosecond);
BENCHMARK(ContactClick_Floor)->Name("ContactClick/floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::Environment environment;
    if (!environment.Initialize(&argc, argv))
        return 1;
    QApplication application(argc, argv);

    const QString plainPath = benchsupport::SeedRegister(environment);
    if (plainPath.isEmpty())
        return 1;
    App()->Event_Open(); // the program's own start, as main() makes it

    plainFile = QFile::encodeName(plainPath);
    contactsWithKeys = benchsupport::PlainConnection(plainFile).Identifiers(
        "SELECT DISTINCT ContactID FROM Leases WHERE Status = 1 LIMIT 50");
    if (contactsWithKeys.empty()) {
        std::fprintf(stderr, "bench_views: no contact of the seeded file holds a key\n");
        return 1;
    }

    window = WINDOW_MAIN::Instance(); // built, shown, opened once
    if (App()->ShowWelcomeWindow || window->LISTBOX_Keys->model()->rowCount() == 0) {
        std::fprintf(stderr, "bench_views: the window did not open on the seeded file\n");
        return 1;
    }

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("open handler window/floor", "OpenHandler/window", "OpenHandler/floor", 2);
    reporter.PrintRatio("key search keystroke window/floor", "KeySearchKeystroke/window",
                        "KeySearchKeystroke/floor", 3);
    reporter.PrintRatio("contact click window/floor", "ContactClick/window", "ContactClick/floor", 3);
    benchmark::Shutdown();
    return benchsupport::ExitStatus();
}
