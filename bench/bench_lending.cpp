// Handing keys out and taking them back on the seeded register: opening the new-lease sheet
// until both of its lists are filled, one lend save and one return save. Each is measured
// against its floor: the same statements on one plain SQLite connection to an unencrypted
// copy with the same indexes, every row stepped and every column read, one connection per
// operation as the program opens one per operation.

#include "BenchSupport.h"
#include "Floor.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "lending/WINDOW_NewLease.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "records/Finders.h"
#include "records/Lending.h"

#include <QApplication>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

WINDOW_MAIN* window = nullptr;
QByteArray plainFile;
qint64 someContact = 0;
// Keys to lend and to take back, one per iteration; the floor has its own, since its
// file is another one.
std::vector<qint64> availableKeys;
std::vector<qint64> keysOut;
std::vector<qint64> floorAvailableKeys;
std::vector<qint64> floorKeysOut;

// The statements of the sheet's lists and of the two saves, as the program runs them.
const QString kAllContacts = QStringLiteral("SELECT Contacts.* FROM Contacts ORDER BY Nachname DESC");
const QString kAvailableKeys = QStringLiteral("SELECT * FROM Keys WHERE Status=? ORDER BY KeyNumber DESC");
const QString kKeyRow = QStringLiteral("SELECT * FROM Keys WHERE Identifier=?");
const QString kInsertLease =
    QStringLiteral("INSERT INTO Leases (KeyID, ContactID, Status, KeyNumber, KeySerial, Shortname, "
                   "ContactShortname, Description, StartDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kMarkOut =
    QStringLiteral("UPDATE Keys SET Status = ?, LastModified = ? WHERE Identifier = ? AND Status = ?");
const QString kChanges = QStringLiteral("SELECT changes()");
const QString kCloseLeasesOfKey = QStringLiteral(
    "UPDATE Leases SET EndDate = ?, Status = 0, LastModified = ? WHERE KeyID = ? AND Status = 1");
const QString kCountOpen = QStringLiteral("SELECT COUNT(*) FROM Leases WHERE KeyID = ? AND Status = 1");
const QString kSetStatus =
    QStringLiteral("UPDATE Keys SET Status = ?, LastModified = ? WHERE Identifier = ?");

QString Now() {
    return platform::DateToSQL(platform::Clock::Now());
}

// One operation's connection to the plain copy; it waits for a lock as the program does.
benchsupport::PlainConnection Plain() {
    return benchsupport::PlainConnection(plainFile, SQLITE_OPEN_READWRITE, 5000);
}

// ---- 1. Opening the new-lease sheet from a key's card: the key read again as stored, all
// contacts and all available keys listed.

void OpenSheet_Window(benchmark::State& state) {
    int contacts = 0;
    int keys = 0;
    const qint32 cardKey = static_cast<qint32>(availableKeys.front());
    for (auto _ : state) {
        auto key = std::make_shared<OBJECT_Key>();
        if (records::KeyByIdentifier(cardKey, *key) != records::Lookup::Found) {
            state.SkipWithError("the key did not load");
            return;
        }
        WINDOW_NewLease sheet(window);
        sheet.AssignKey(key);
        contacts = sheet.ContactRows().RowCount();
        keys = sheet.KeyRows().RowCount();
    }
    state.counters["contacts"] = contacts;
    state.counters["keys"] = keys;
}

void OpenSheet_Floor(benchmark::State& state) {
    for (auto _ : state) {
        const auto plain = Plain();
        plain.Step(kKeyRow, {availableKeys.front()});
        plain.Step(kAllContacts);
        plain.Step(kAvailableKeys, {0});
    }
}

// ---- 2. One lend save: the new lease and the key marked out, in one transaction.

void LendSave_Window(benchmark::State& state) {
    OBJECT_Contact contact;
    contact.GetObject(static_cast<qint32>(someContact), QString());
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OBJECT_Key key;
        const bool loaded =
            next < availableKeys.size() && key.GetObject(static_cast<qint32>(availableKeys[next]));
        OBJECT_Lease lease;
        lease.KeyID = key.Identifier;
        lease.KeyNumber = key.KeyNumber;
        lease.KeySerial = key.Serial;
        lease.Shortname = key.Shortname;
        lease.ContactID = contact.Identifier;
        lease.ContactShortname = contact.Shortname;
        lease.Status = records::LeaseStatus::Open;
        lease.StartDate = platform::Clock::Now();
        state.ResumeTiming();
        if (!loaded || !records::LendKey(lease, key)) {
            state.SkipWithError("a lend failed");
            break;
        }
        keysOut.push_back(availableKeys[next++]);
    }
}

void LendSave_Floor(benchmark::State& state) {
    size_t next = 0;
    for (auto _ : state) {
        if (next >= floorAvailableKeys.size()) {
            state.SkipWithError("no key left to lend");
            break;
        }
        const qint64 key = floorAvailableKeys[next++];
        const auto plain = Plain();
        plain.Step(QStringLiteral("BEGIN IMMEDIATE"));
        plain.Step(kInsertLease, {key, someContact, 1, QStringLiteral("12"), QStringLiteral("S-12"),
                                  QStringLiteral("Door"), QStringLiteral("Someone"), QString(), Now()});
        plain.Step(kMarkOut, {1, Now(), key, 0});
        plain.Step(kChanges);
        plain.Step(QStringLiteral("COMMIT"));
        floorKeysOut.push_back(key);
    }
}

// ---- 3. One return save: the key's open leases closed and the key available again.

void ReturnSave_Window(benchmark::State& state) {
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OBJECT_Key key;
        const bool loaded = next < keysOut.size() && key.GetObject(static_cast<qint32>(keysOut[next++]));
        state.ResumeTiming();
        if (!loaded || !records::ReturnKey(nullptr, &key)) {
            state.SkipWithError("a return failed");
            break;
        }
    }
}

void ReturnSave_Floor(benchmark::State& state) {
    size_t next = 0;
    for (auto _ : state) {
        if (next >= floorKeysOut.size()) {
            state.SkipWithError("no key left to take back");
            break;
        }
        const qint64 key = floorKeysOut[next++];
        const auto plain = Plain();
        plain.Step(QStringLiteral("BEGIN IMMEDIATE"));
        plain.Step(kCloseLeasesOfKey, {Now(), Now(), key});
        plain.Step(kChanges);
        plain.Step(kCountOpen, {key});
        plain.Step(kSetStatus, {0, Now(), key});
        plain.Step(kChanges);
        plain.Step(QStringLiteral("COMMIT"));
    }
}

BENCHMARK(OpenSheet_Window)->Name("OpenNewLeaseSheet/window")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSheet_Floor)->Name("OpenNewLeaseSheet/floor")->Unit(benchmark::kMillisecond);

// The saves run a fixed number of times, so that there are keys enough for each; the names
// the runs are reported under.
std::string RegisterSaves(int saves) {
    for (const auto& [name, function] :
         {std::pair{"LendSave/window", &LendSave_Window}, std::pair{"LendSave/floor", &LendSave_Floor},
          std::pair{"ReturnSave/window", &ReturnSave_Window},
          std::pair{"ReturnSave/floor", &ReturnSave_Floor}})
        benchmark::RegisterBenchmark(name, function)->Iterations(saves)->Unit(benchmark::kMicrosecond);
    return "/iterations:" + std::to_string(saves);
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::Environment environment;
    if (!environment.Initialize(&argc, argv))
        return 1;
    QApplication application(argc, argv);

    const int saves = benchsupport::Small() ? 20 : 300;
    const QString plainPath = benchsupport::SeedRegister(environment);
    if (plainPath.isEmpty())
        return 1;
    App()->DatabaseEngine = QStringLiteral("SQLlite");

    plainFile = QFile::encodeName(plainPath);
    availableKeys = Plain().Identifiers("SELECT Identifier FROM Keys WHERE Status = 0 ORDER BY Identifier");
    floorAvailableKeys = availableKeys;
    const auto contacts = Plain().Identifiers("SELECT Identifier FROM Contacts LIMIT 1");
    if (availableKeys.size() < size_t(saves) || contacts.empty()) {
        std::fprintf(stderr, "bench_lending: the seeded file has too few keys or no contact\n");
        return 1;
    }
    someContact = contacts.front();

    window = WINDOW_MAIN::Instance();
    if (App()->ShowWelcomeWindow) {
        std::fprintf(stderr, "bench_lending: the window did not open on the seeded file\n");
        return 1;
    }

    const std::string iterations = RegisterSaves(saves);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("open new-lease sheet window/floor", "OpenNewLeaseSheet/window",
                        "OpenNewLeaseSheet/floor", 3);
    reporter.PrintRatio("lend save window/floor", "LendSave/window" + iterations,
                        "LendSave/floor" + iterations, 3);
    reporter.PrintRatio("return save window/floor", "ReturnSave/window" + iterations,
                        "ReturnSave/floor" + iterations, 3);
    benchmark::Shutdown();
    return benchsupport::ExitStatus();
}
