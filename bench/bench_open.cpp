// Every operation of the program opens its own connection to the encrypted data file, so
// one open plus one small query must stay close to what plain SQLite costs. Measured on
// the seeded register through TheCore::SQL, against the same on a plain SQLite copy
// through the same database layer without a key.

#include "BenchSupport.h"
#include "SeedData.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>

namespace {

QString plainFile;

const QString kRowQuery = QStringLiteral("SELECT * FROM Keys WHERE Identifier = ?");
const QString kCountQuery = QStringLiteral("SELECT COUNT(*) AS n FROM Keys WHERE Status = 0");

std::unique_ptr<platform::RecordSet> PlainSQL(const QString& statement,
                                              const platform::SQLParameters& parameters) {
    platform::SQLiteDatabase database;
    database.DatabaseFile = plainFile;
    database.MultiUser = true;
    if (!database.Connect())
        return nullptr;
    return database.SQLSelect(statement, parameters);
}

std::unique_ptr<platform::RecordSet> EncryptedSQL(const QString& statement,
                                                  const platform::SQLParameters& parameters) {
    return TheCore().SQL(statement, parameters);
}

template <auto Query> void OpenAndSelectRow(benchmark::State& state) {
    qint64 identifier = 1;
    for (auto _ : state) {
        auto rows = Query(kRowQuery, {identifier});
        if (!rows || rows->EOF_()) {
            state.SkipWithError("the query failed");
            break;
        }
        benchmark::DoNotOptimize(rows->StringValue(QStringLiteral("KeyNumber")));
        identifier = identifier % 10000 + 1;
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
    const QByteArray file = QFile::encodeName(plainFile);
    const QByteArray sql = kRowQuery.toUtf8();
    sqlite3_int64 identifier = 1;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        const bool ok =
            sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK &&
            sqlite3_bind_int64(statement, 1, identifier) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW;
        if (ok)
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
        if (!ok) {
            state.SkipWithError("the query failed");
            break;
        }
        identifier = identifier % 10000 + 1;
    }
}

// The first open of a run: the key has to be derived from the passphrase.
void OpenCold_Encrypted(benchmark::State& state) {
    for (auto _ : state) {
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication application(argc, argv);
    if (!environment.IsValid()) {
        std::fprintf(stderr, "bench_open: no temporary folder\n");
        return 1;
    }

    const QString encryptedFile = TheCore::DataFilePath();
    plainFile = environment.Path(QStringLiteral("plain.sqlite"));
    QDir().mkpath(QFileInfo(encryptedFile).path());
    for (const auto& [path, key] :
         {std::pair{encryptedFile, TheCore::DatabaseKey()}, std::pair{plainFile, QString()}}) {
        const seed::SeedResult result = seed::CreateSeededFile(path, key);
        if (!result.ok) {
            std::fprintf(stderr, "bench_open: seeding %s failed: %s\n", qPrintable(path),
                         qPrintable(result.error));
            return 1;
        }
        std::printf("seeded %s file in %lld ms\n", key.isEmpty() ? "plain" : "encrypted",
                    static_cast<long long>(result.milliseconds));
    }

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

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("open+query encrypted/plain", "OpenAndSelectRow/encrypted", "OpenAndSelectRow/plain",
                        5);
    reporter.PrintRatio("open+query encrypted/raw SQLite API", "OpenAndSelectRow/encrypted",
                        "OpenAndSelectRow/raw-sqlite");
    reporter.PrintRatio("open+count encrypted/plain", "OpenAndCountKeys/encrypted", "OpenAndCountKeys/plain");
    reporter.PrintRatio("cold open (key derived) / warm open", "OpenColdDerivingKey/encrypted",
                        "OpenAndSelectRow/encrypted");
    benchmark::Shutdown();
    return 0;
}
