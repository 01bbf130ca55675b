// Every operation of the program opens its own connection to the encrypted data file, so
// one open plus one small query must stay close to what plain SQLite costs. Measured on
// the seeded register through TheCore::SQL, against the same on a plain SQLite copy
// through the same database layer without a key.

#include "BenchSupport.h"
#include "Floor.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Path of the unencrypted copy, set in main before seeding; PlainSQL and the raw floor both open
// it.
QString plainFile;
qint64 keys = 0; // in either file, numbered from 1

const QString kRowQuery = QStringLiteral("SELECT * FROM Keys WHERE Identifier = ?");
const QString kCountQuery = QStringLiteral("SELECT COUNT(*) AS n FROM Keys WHERE Status = 0");

// Opens a fresh connection through the program's database layer with no EncryptionKey, so each
// call pays one open just as the encrypted path does; gives nullptr when Connect fails.
std::unique_ptr<platform::RecordSet> PlainSQL(const QString& statement,
                                              const platform::SQLParameters& parameters) {
    platform::SQLiteDatabase database;
    database.DatabaseFile = plainFile;
    database.MultiUser = true;
    if (!database.Connect())
        return nullptr;
    return database.SQLSelect(statement, parameters);
}

// Same signature as PlainSQL, so either fits the template parameter below; the query goes through
// a temporary TheCore onto the seeded data file.
std::unique_ptr<platform::RecordSet> EncryptedSQL(const QString& statement,
                                                  const platform::SQLParameters& parameters) {
    return TheCore().SQL(statement, parameters);
}

// Query is a function chosen at registration, so the encrypted and plain runs share this exact
// loop body and differ only in the connection path.
template <auto Query> void OpenAndSelectRow(benchmark::State& state) {
    qint64 identifier = 1;
    for (auto _ : state) {
        auto rows = Query(kRowQuery, {identifier});
        // An empty result counts as failure, so a missing row stops the run instead of timing a
        // cheap miss.
        if (!rows || rows->EOF_()) {
            state.SkipWithError("the query failed");
            break;
        }
        benchmark::DoNotOptimize(rows->StringValue(QStringLiteral("KeyNumber")));
        // Walks identifiers 1..keys and wraps: with keys = 10000, 10000 % 10000 + 1 gives 1 again.
        // This needs keys above zero, which main sets before any benchmark runs.
        identifier = identifier % keys + 1;
    }
}

template <auto Query> void OpenAndCount(benchmark::State& state) {
    for (auto _ : state) {
        auto rows = Query(kCountQuery, {});
        if (!rows || rows->EOF_()) {
            state.SkipWithError("the query failed");
            break;
        }
        benchmark::DoNotOptimize(rows->IntegerValue(QStringLiteral("n")));
    }
}

// The floor under both: SQLite's own API on the plain copy, no layer, no settings.
void OpenAndSelectRow_RawSQLite(benchmark::State& state) {
    // Encoded and converted once, outside the loop, so only open, prepare, bind and step are
    // timed.
    const QByteArray file = QFile::encodeName(plainFile);
    const QByteArray sql = kRowQuery.toUtf8();
    sqlite3_int64 identifier = 1;
    for (auto _ : state) {
        // Built inside the loop so every iteration pays for its own open, matching the layered
        // runs.
        const benchsupport::PlainConnection plain(file);
        sqlite3_stmt* statement = nullptr;
        const bool ok = plain.IsOpen() &&
                        sqlite3_prepare_v2(plain.Handle(), sql.constData(), int(sql.size()), &statement,
                                           nullptr) == SQLITE_OK &&
                        sqlite3_bind_int64(statement, 1, identifier) == SQLITE_OK &&
                        sqlite3_step(statement) == SQLITE_ROW;
        if (ok)
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
        // Finalized on both the success and the failure path, before the error is reported.
        sqlite3_finalize(statement);
        if (!ok) {
            state.SkipWithError("the query failed");
            break;
        }
        identifier = identifier % keys + 1;
    }
}

// The first open of a run: the key has to be derived from the passphrase.
void OpenCold_Encrypted(benchmark::State& state) {
    for (auto _ : state) {
        // Cleared before every query, so each iteration, not only the first, pays for deriving the
        // key.
        platform::ClearKeyCache();
        auto rows = EncryptedSQL(kRowQuery, {qint64(1)});
        if (!rows || rows->EOF_()) {
            state.SkipWithError("the query failed");
            break;
        }
    }
}

BENCHMARK(OpenAndSelectRow<EncryptedSQL>)->Name("OpenAndSelectRow/encrypted")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenAndSelectRow<PlainSQL>)->Name("OpenAndSelectRow/plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenAndSelectRow_RawSQLite)->Name("OpenAndSelectRow/raw-sqlite")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenAndCount<EncryptedSQL>)->Name("OpenAndCountKeys/encrypted")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenAndCount<PlainSQL>)->Name("OpenAndCountKeys/plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCold_Encrypted)->Name("OpenColdDerivingKey/encrypted")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::Environment environment;
    if (!environment.Initialize(&argc, argv))
        return 1;
    QCoreApplication application(argc, argv);

    plainFile = environment.Path(QStringLiteral("plain.sqlite"));
    // The options the files are seeded with also give the key count, so the identifier cycle in
    // the row benchmarks stays within the seeded rows.
    const seed::SeedOptions options = benchsupport::RegisterOptions();
    keys = options.keys;
    if (!benchsupport::SeedBoth(TheCore::DataFilePath(), plainFile, options,
                                benchsupport::LookupIndexes::Left))
        return 1;

    App()->DatabaseEngine = QStringLiteral("SQLlite");
    // Both files must give the same answer, or the comparison means nothing. The record
    // sets close their connections before anything is measured.
    qint64 available = -1;
    {
        const auto encryptedCount = EncryptedSQL(kCountQuery, {});
        const auto plainCount = PlainSQL(kCountQuery, {});
        if (encryptedCount && plainCount && !App()->ShowWelcomeWindow &&
            encryptedCount->IntegerValue("n") == plainCount->IntegerValue("n"))
            available = plainCount->IntegerValue("n");
    }
    if (available < 0) {
        std::fprintf(stderr, "bench_open: the seeded files do not match\n");
        return 1;
    }
    std::printf("available keys in both files: %lld\n", static_cast<long long>(available));
    std::fflush(stdout);

    // Ratios are read from this reporter after all runs, by the names given at registration.
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("open+query encrypted/plain", "OpenAndSelectRow/encrypted", "OpenAndSelectRow/plain",
                        5);
    reporter.PrintRatio("open+query encrypted/raw SQLite API", "OpenAndSelectRow/encrypted",
                        "OpenAndSelectRow/raw-sqlite");
    reporter.PrintRatio("open+count encrypted/plain", "OpenAndCountKeys/encrypted", "OpenAndCountKeys/plain");
    // The cold run is divided by the warm encrypted row query, so the ratio shows how many warm
    // opens one key derivation costs.
    reporter.PrintRatio("cold open (key derived) / warm open", "OpenColdDerivingKey/encrypted",
                        "OpenAndSelectRow/encrypted");
    benchmark::Shutdown();
    // The process status comes from benchsupport rather than a fixed zero.
    return benchsupport::ExitStatus();
}
