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
#include "SeedData.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "mainwindow/ListModels.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/SearchField.h"
#include "records/Finders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace {

WINDOW_MAIN* window = nullptr;
QByteArray plainFile;
sqlite3* plain = nullptr;             // the floor's connection while an operation runs
std::vector<qint64> contactsWithKeys; // contacts holding at least one key

// Runs one statement on the plain connection, stepping every row and reading every column.
bool Floor(const records::Query& query) {
    const QByteArray sql = query.statement.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(plain, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        return false;
    int index = 1;
    for (const QVariant& value : query.parameters) {
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(statement, index++, value.toLongLong());
        } else {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(statement, index++, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    const int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            benchmark::DoNotOptimize(sqlite3_column_bytes(statement, column));
        }
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

// One operation's connection to the plain copy.
class PlainConnection {
  public:
    PlainConnection() { sqlite3_open_v2(plainFile.constData(), &plain, SQLITE_OPEN_READWRITE, nullptr); }
    ~PlainConnection() {
        sqlite3_close_v2(plain);
        plain = nullptr;
    }
};

void FillOverviewFloor() {
    const QDateTime now = platform::Clock::Now();
    Floor(records::OpenLeasesPendingQuery(now));
    Floor(records::OpenLeasesOverdueQuery(now));
    Floor(records::CountContactsQuery());
    Floor(records::AvailableKeysNewestFirstQuery());
    Floor(records::CountKeysOutQuery());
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
        PlainConnection connection;
        FillOverviewFloor();
        Floor(records::ContactsMatchingQuery(QString(), records::ContactOrder::ByFamilyThenGivenName));
        Floor(records::KeysMatchingQuery(QString()));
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
        PlainConnection connection;
        Floor(records::KeysMatchingQuery(kTyped[step++ % 2]));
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
        PlainConnection connection;
        const qint64 contact = contactsWithKeys[next++ % contactsWithKeys.size()];
        Floor(records::ContactByIdentifierQuery(qint32(contact)));
        Floor(records::OpenLeasesOfContactQuery(qint32(contact)));
    }
}

BENCHMARK(OpenHandler_Window)->Name("OpenHandler/window")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenHandler_Floor)->Name("OpenHandler/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(KeySearchKeystroke_Window)->Name("KeySearchKeystroke/window")->Unit(benchmark::kMillisecond);
BENCHMARK(KeySearchKeystroke_Floor)->Name("KeySearchKeystroke/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(ContactClick_Window)->Name("ContactClick/window")->Unit(benchmark::kMicrosecond);
BENCHMARK(ContactClick_Floor)->Name("ContactClick/floor")->Unit(benchmark::kMicrosecond);

bool RunOn(const QString& path, const QString& key, const QStringList& statements) {
    platform::SQLiteDatabase database;
    database.DatabaseFile = path;
    database.EncryptionKey = key;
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
        std::fprintf(stderr, "bench_views: no temporary folder\n");
        return 1;
    }

    // One fixed "now" for the seeding and the window, so both files and every run agree.
    platform::Clock::SetNow(QDateTime(QDate::currentDate(), QTime(12, 0)));
    const QString encryptedFile = TheCore::DataFilePath();
    const QString plainPath = environment.Path(QStringLiteral("plain.sqlite"));
    QDir().mkpath(QFileInfo(encryptedFile).path());
    for (const auto& [path, key] :
         {std::pair{encryptedFile, TheCore::DatabaseKey()}, std::pair{plainPath, QString()}}) {
        const seed::SeedResult result = seed::CreateSeededFile(path, key);
        if (!result.ok) {
            std::fprintf(stderr, "bench_views: seeding %s failed: %s\n", qPrintable(path),
                         qPrintable(result.error));
            return 1;
        }
        if (!RunOn(path, key, TheCore::LookupIndexStatements())) {
            std::fprintf(stderr, "bench_views: the indexes could not be made\n");
            return 1;
        }
        std::printf("seeded %s file in %lld ms, with the lookup indexes\n",
                    key.isEmpty() ? "plain" : "encrypted", static_cast<long long>(result.milliseconds));
    }
    App()->Event_Open(); // the program's own start, as main() makes it

    plainFile = QFile::encodeName(plainPath);
    {
        PlainConnection connection;
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(plain, "SELECT DISTINCT ContactID FROM Leases WHERE Status = 1 LIMIT 50", -1,
                           &query, nullptr);
        while (query && sqlite3_step(query) == SQLITE_ROW)
            contactsWithKeys.push_back(sqlite3_column_int64(query, 0));
        sqlite3_finalize(query);
    }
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
    reporter.PrintRatio("open handler window/floor", "OpenHandler/window", "OpenHandler/floor", 3);
    reporter.PrintRatio("key search keystroke window/floor", "KeySearchKeystroke/window",
                        "KeySearchKeystroke/floor", 3);
    reporter.PrintRatio("contact click window/floor", "ContactClick/window", "ContactClick/floor", 3);
    benchmark::Shutdown();
    return 0;
}
