/*
 * Provides the floor's plumbing: a bare SQLite connection that runs a statement and reads every
 * column of every row, the binding of Qt values to SQLite parameters, and the seeding of the
 * encrypted data file with its plain twin. Step reports a failed statement as not measured and
 * returns -1, so a broken floor cannot pass for a fast one. SeedRegister fixes the clock before
 * seeding, so the seeded dates and the later runs share one "now".
 */
#include "Floor.h"

#include "BenchSupport.h"

#include "core/TheCore.h"
#include "platform/Clock.h"
#include "platform/Database.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <string>

namespace benchsupport {

// A zero sum means nothing has been kept yet, so the first run is taken. After that, the lower
// total of reading plus writing wins: a run of 3 + 5 ms replaces one of 4 + 6 ms.
void FloorTimes::KeepBest(const FloorTimes& run) {
    if (readingMs + writingMs == 0 || run.readingMs + run.writingMs < readingMs + writingMs)
        *this = run;
}

PlainConnection::PlainConnection(const QByteArray& file, int flags, int busyMilliseconds) {
    // SQLite can hand back a handle even when opening fails, and the destructor closes it in
    // either case; sqlite3_close_v2 accepts a null handle.
    open_ = sqlite3_open_v2(file.constData(), &db_, flags, nullptr) == SQLITE_OK;
    if (busyMilliseconds > 0)
        sqlite3_busy_timeout(db_, busyMilliseconds);
}

PlainConnection::~PlainConnection() {
    sqlite3_close_v2(db_);
}

qint64 PlainConnection::Step(const QByteArray& sql, const QVariantList& parameters, Columns read) const {
    // A floor whose statement failed measures nothing.
    const auto failed = [&](sqlite3_stmt* query) {
        // Reports the connection's last error message and the statement's first 60 bytes, then
        // finalizes the statement, which does nothing on a null one.
        NotMeasured("a floor statement (" + std::string(db_ ? sqlite3_errmsg(db_) : "no connection") +
                    "): " + sql.left(60).toStdString());
        sqlite3_finalize(query);
        return -1;
    };
    sqlite3_stmt* query = nullptr;
    // The byte count is passed explicitly, so SQLite reads exactly the array's bytes.
    if (sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &query, nullptr) != SQLITE_OK ||
        !Bind(query, parameters))
        return failed(query);
    const int columns = sqlite3_column_count(query);
    qint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < columns; ++column) {
            // Reading as text makes SQLite convert the value, while a blob read gives the stored
            // bytes; DoNotOptimize keeps each read from being optimized away. The byte count is
            // read after the pointer, so it gives the length of the form just read.
            if (read == Columns::AsText)
                benchmark::DoNotOptimize(sqlite3_column_text(query, column));
            else
                benchmark::DoNotOptimize(sqlite3_column_blob(query, column));
            benchmark::DoNotOptimize(sqlite3_column_bytes(query, column));
        }
    }
    // Any result other than SQLITE_DONE, such as busy or an error partway through, fails the whole
    // step, even after rows were read.
    if (rc != SQLITE_DONE)
        return failed(query);
    sqlite3_finalize(query);
    return rows;
}

std::vector<qint64> PlainConnection::Identifiers(const char* statement) const {
    std::vector<qint64> identifiers;
    sqlite3_stmt* query = nullptr;
    // A failed prepare leaves the query null, so the loop is skipped and the list comes back
    // empty.
    sqlite3_prepare_v2(db_, statement, -1, &query, nullptr);
    while (query && sqlite3_step(query) == SQLITE_ROW)
        identifiers.push_back(sqlite3_column_int64(query, 0));
    sqlite3_finalize(query);
    return identifiers;
}

bool BindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is freed when this function
    // returns.
    return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool Bind(sqlite3_stmt* statement, const QVariantList& parameters) {
    // Parameters go to indexes 1, 2, … in list order, and binding stops at the first failure, such
    // as an index beyond the statement's parameters.
    int index = 1;
    for (const QVariant& value : parameters) {
        int rc;
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement, index);
        } else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray blob = value.toByteArray();
            rc = sqlite3_bind_blob(statement, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
        } else {
            rc = BindText(statement, index, value.toString()) ? SQLITE_OK : SQLITE_ERROR;
        }
        if (rc != SQLITE_OK)
            return false;
        ++index;
    }
    return true;
}

bool SeedBoth(const QString& encryptedPath, const QString& plainPath, const seed::SeedOptions& options,
              LookupIndexes indexes) {
    // The encrypted file's folder may not exist yet, whereas the plain copy lives in a folder
    // Environment has already made.
    QDir().mkpath(QFileInfo(encryptedPath).path());
    // The same options, and so the same dice seed, give both files the same rows; only the key
    // differs, and the empty key leaves the second file plain.
    for (const auto& [path, key] :
         {std::pair{encryptedPath, TheCore::DatabaseKey()}, std::pair{plainPath, QString()}}) {
        const seed::SeedResult result = seed::CreateSeededFile(path, key, options);
        if (!result.ok) {
            std::fprintf(stderr, "%s: seeding %s failed: %s\n", Program(), qPrintable(path),
                         qPrintable(result.error));
            return false;
        }
        if (indexes == LookupIndexes::Made) {
            platform::SQLiteDatabase database;
            database.DatabaseFile = path;
            database.EncryptionKey = key;
            database.MultiUser = true; // the program's journal, as the seeding left it
            bool made = database.Connect();
            // Stops at the first failing statement; made is already false if the connection
            // failed.
            for (const QString& statement : TheCore::LookupIndexStatements())
                made = made && database.SQLExecute(statement);
            if (!made) {
                std::fprintf(stderr, "%s: the indexes could not be made on %s\n", Program(),
                             qPrintable(path));
                return false;
            }
        }
        // Whether the key is empty is what tells the plain copy apart in this message.
        std::printf("seeded %s file in %lld ms%s\n", key.isEmpty() ? "plain" : "encrypted",
                    static_cast<long long>(result.milliseconds),
                    indexes == LookupIndexes::Made ? ", with the lookup indexes" : "");
    }
    std::fflush(stdout);
    return true;
}

seed::SeedOptions RegisterOptions() {
    seed::SeedOptions options;
    // Only these four counts shrink; every other option keeps the seed's default.
    if (Small()) {
        options.contacts = 500;
        options.keys = 500;
        options.leases = 5000;
        options.openLeases = 100;
    }
    return options;
}

QString SeedRegister(const Environment& environment) {
    // Fixing the clock at noon today matches the seeding's own fallback for "now", which is the
    // clock's date at noon.
    platform::Clock::SetNow(QDateTime(QDate::currentDate(), QTime(12, 0)));
    const QString plainPath = environment.Path(QStringLiteral("plain.sqlite"));
    return SeedBoth(TheCore::DataFilePath(), plainPath, RegisterOptions()) ? plainPath : QString();
}

} // namespace benchsupport
