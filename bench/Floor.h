#pragma once
// The floor a measurement is held against: the same statements on a plain SQLite copy of
// the register, through SQLite's own API, one connection per operation, every row stepped
// and every column read. And the seeding of the encrypted data file with its plain copy.

#include "BenchSupport.h"
#include "SeedData.h"

#include "records/Finders.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <sqlite3.h>

#include <vector>

namespace benchsupport {

// How the floor reads a column: as text (what a list shows) or as the stored bytes.
enum class Columns { AsText, AsBytes };

// One operation's connection to a plain SQLite file, closed when it goes.
class PlainConnection {
  public:
    // A busy timeout of 0 sets none.
    explicit PlainConnection(const QByteArray& file, int flags = SQLITE_OPEN_READWRITE,
                             int busyMilliseconds = 0);
    ~PlainConnection();
    PlainConnection(const PlainConnection&) = delete;
    PlainConnection& operator=(const PlainConnection&) = delete;

    bool IsOpen() const { return open_; }
    sqlite3* Handle() const { return db_; }

    // Runs one statement, stepping every row and reading every column. The number of rows,
    // -1 when the statement failed.
    qint64 Step(const QByteArray& sql, const QVariantList& parameters = {},
                Columns read = Columns::AsText) const;
    qint64 Step(const QString& statement, const QVariantList& parameters = {},
                Columns read = Columns::AsText) const {
        return Step(statement.toUtf8(), parameters, read);
    }
    qint64 Step(const records::Query& query) const { return Step(query.statement, query.parameters); }

    // The first column of every row, as identifiers.
    std::vector<qint64> Identifiers(const char* statement) const;

  private:
    sqlite3* db_ = nullptr;
    bool open_ = false;
};

// Binds text as UTF-8.
bool BindText(sqlite3_stmt* statement, int index, const QString& text);

// Binds the parameters from 1 on: an empty QVariant as NULL, a byte array as a blob, whole
// numbers as integers, everything else as text.
bool Bind(sqlite3_stmt* statement, const QVariantList& parameters);

// A floor's time for one run of a sync, in its two parts: reading the cards, and writing them
// in one transaction.
struct FloorTimes {
    double readingMs = 0;
    double writingMs = 0;
    // Keeps the faster of this and a run's times, as the figures keep the best run.
    void KeepBest(const FloorTimes& run);
};

enum class LookupIndexes { Made, Left };

// Seeds a new encrypted file (with the program's key) and a plain copy at plainPath with
// the same rows, and gives both the lookup indexes the program gives every file it opens
// (unless left). Says on stdout how long each took; false after saying why on stderr.
bool SeedBoth(const QString& encryptedPath, const QString& plainPath, const seed::SeedOptions& options = {},
              LookupIndexes indexes = LookupIndexes::Made);

// The register the benchmarks seed: the seed's default, or a small one with --small.
seed::SeedOptions RegisterOptions();

// Fixes the program's clock at noon today, so that the seeding, the program and every run
// agree, then seeds the program's data file and a plain copy in the environment's folder
// (SeedBoth) as RegisterOptions gives it. The plain copy's path; empty when the seeding
// failed.
QString SeedRegister(const Environment& environment);

} // namespace benchsupport
