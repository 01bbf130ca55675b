// Handing keys out and taking them back on the seeded register: opening the new-lease sheet
// until both of its lists are filled, one lend save and one return save. Each is measured
// against its floor: the same statements on one plain SQLite connection to an unencrypted
// copy with the same indexes, every row stepped and every column read, one connection per
// operation as the program opens one per operation.

#include "BenchSupport.h"
#include "SeedData.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "lending/WINDOW_NewLease.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "records/Lending.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace {

WINDOW_MAIN* window = nullptr;
QByteArray plainFile;
sqlite3* plain = nullptr;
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

bool Floor(const QString& statement, const QVariantList& parameters = {}) {
    const QByteArray sql = statement.toUtf8();
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(plain, sql.constData(), int(sql.size()), &query, nullptr) != SQLITE_OK)
        return false;
    int index = 1;
    for (const QVariant& value : parameters) {
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(query, index++, value.toLongLong());
        } else {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(query, index++, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    const int columns = sqlite3_column_count(query);
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            benchmark::DoNotOptimize(sqlite3_column_text(query, column));
            benchmark::DoNotOptimize(sqlite3_column_bytes(query, column));
        }
    }
    sqlite3_finalize(query);
    return rc == SQLITE_DONE;
}

QString Now() {
    return platform::DateToSQL(platform::Clock::Now());
}

class PlainConnection {
  public:
    PlainConnection() {
        sqlite3_open_v2(plainFile.constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
    }
    ~PlainConnection() {
        sqlite3_close_v2(plain);
        plain = nullptr;
    }
};

std::vector<qint64> Identifiers(const char* statement) {
    std::vector<qint64> identifiers;
    PlainConnection connection;
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(plain, statement, -1, &query, nullptr);
    while (query && sqlite3_step(query) == SQLITE_ROW)
        identifiers.push_back(sqlite3_column_int64(query, 0));
    sqlite3_finalize(query);
    return identifiers;
}

// ---- 1. Opening the new-lease sheet: all contacts and all available keys listed.

void OpenSheet_Window(benchmark::State& state) {
    int contacts = 0;
    int keys = 0;
    for (auto _ : state) {
        WINDOW_NewLease sheet(window);
        contacts = sheet.ContactRows().RowCount();
        keys = sheet.KeyRows().RowCount();
    }
    state.counters["contacts"] = contacts;
    state.counters["keys"] = keys;
}

void OpenSheet_Floor(benchmark::State& state) {
    for (auto _ : state) {
        PlainConnection connection;
        Floor(kAllContacts);
        Floor(kAvailableKeys, {0});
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
        lease.Status = 1;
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
        PlainConnection connection;
        Floor(QStringLiteral("BEGIN IMMEDIATE"));
        Floor(kInsertLease, {key, someContact, 1, QStringLiteral("12"), QStringLiteral("S-12"),
                             QStringLiteral("Door"), QStringLiteral("Someone"), QString(), Now()});
        Floor(kMarkOut, {1, Now(), key, 0});
        Floor(kChanges);
        Floor(QStringLiteral("COMMIT"));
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
        PlainConnection connection;
        Floor(QStringLiteral("BEGIN IMMEDIATE"));
        Floor(kCloseLeasesOfKey, {Now(), Now(), key});
        Floor(kChanges);
        Floor(kCountOpen, {key});
        Floor(kSetStatus, {0, Now(), key});
        Floor(kChanges);
        Floor(QStringLiteral("COMMIT"));
    }
}

// The saves run a fixed number of times, so that there are keys enough for each.
constexpr int kSaves = 300;

BENCHMARK(OpenSheet_Window)->Name("OpenNewLeaseSheet/window")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSheet_Floor)->Name("OpenNewLeaseSheet/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(LendSave_Window)->Name("LendSave/window")->Iterations(kSaves)->Unit(benchmark::kMicrosecond);
BENCHMARK(LendSave_Floor)->Name("LendSave/floor")->Iterations(kSaves)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReturnSave_Window)->Name("ReturnSave/window")->Iterations(kSaves)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReturnSave_Floor)->Name("ReturnSave/floor")->Iterations(kSaves)->Unit(benchmark::kMicrosecond);

bool RunOn(const QString& path, const QString& key, const QStringList& statements) {
    platform::SQLiteDatabase database;
    database.DatabaseFile = path;
    database.EncryptionKey = key;
    database.MultiUser = true;
    if (!database.Connect())
        return false;
    for (const QString& statement : statements)
        if (!database.SQLExecute(statement))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::Environment environment;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication application(argc, argv);
    if (!environment.IsValid()) {
        std::fprintf(stderr, "bench_lending: no temporary folder\n");
        return 1;
    }

    platform::Clock::SetNow(QDateTime(QDate::currentDate(), QTime(12, 0)));
    const QString encryptedFile = TheCore::DataFilePath();
    const QString plainPath = environment.Path(QStringLiteral("plain.sqlite"));
    QDir().mkpath(QFileInfo(encryptedFile).path());
    for (const auto& [path, key] :
         {std::pair{encryptedFile, TheCore::DatabaseKey()}, std::pair{plainPath, QString()}}) {
        const seed::SeedResult result = seed::CreateSeededFile(path, key);
        if (!result.ok) {
            std::fprintf(stderr, "bench_lending: seeding %s failed: %s\n", qPrintable(path),
                         qPrintable(result.error));
            return 1;
        }
        // Both files with the program's indexes and its journal.
        if (!RunOn(path, key, TheCore::LookupIndexStatements())) {
            std::fprintf(stderr, "bench_lending: the indexes could not be made\n");
            return 1;
        }
        std::printf("seeded %s file in %lld ms\n", key.isEmpty() ? "plain" : "encrypted",
                    static_cast<long long>(result.milliseconds));
    }
    App()->DatabaseEngine = QStringLiteral("SQLlite");

    plainFile = QFile::encodeName(plainPath);
    availableKeys = Identifiers("SELECT Identifier FROM Keys WHERE Status = 0 ORDER BY Identifier");
    floorAvailableKeys = availableKeys;
    const auto contacts = Identifiers("SELECT Identifier FROM Contacts LIMIT 1");
    if (availableKeys.size() < size_t(kSaves) || contacts.empty()) {
        std::fprintf(stderr, "bench_lending: the seeded file has too few keys or no contact\n");
        return 1;
    }
    someContact = contacts.front();

    window = WINDOW_MAIN::Instance();
    if (App()->ShowWelcomeWindow) {
        std::fprintf(stderr, "bench_lending: the window did not open on the seeded file\n");
        return 1;
    }

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("open new-lease sheet window/floor", "OpenNewLeaseSheet/window",
                        "OpenNewLeaseSheet/floor", 3);
    reporter.PrintRatio("lend save window/floor", "LendSave/window/iterations:300",
                        "LendSave/floor/iterations:300", 3);
    reporter.PrintRatio("return save window/floor", "ReturnSave/window/iterations:300",
                        "ReturnSave/floor/iterations:300", 3);
    benchmark::Shutdown();
    return 0;
}
