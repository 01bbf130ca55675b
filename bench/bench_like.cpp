// The searches ignore case for every letter through a LIKE of our own. A keystroke in a
// search field runs one LIKE over every row, so it must cost about what SQLite's own
// (ASCII-only) LIKE costs: measured on a few thousand rows of one connection each, the
// same statement with and without our LIKE. A search text with several '%' is matched
// literally by the finders and as a pattern by the configuration; neither may cost much
// more than a plain search.

#include "BenchSupport.h"

#include "platform/FoldingLike.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kRows = 5000;
QByteArray file;

const char* const kSearch = "SELECT count(*) FROM Names WHERE Name LIKE '%' || ? || '%' ESCAPE '\\'";
const char* const kPattern = "SELECT count(*) FROM Names WHERE Name LIKE ?";

bool MakeFile() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return false;
    const char* const first[] = {"Anna", "Jürgen", "Özlem", "Peter", "Søren", "Chloé", "Łukasz", "Maria"};
    const char* const last[] = {"Meier", "Müller", "Schröder", "Berger", "Weiß", "Nowak", "Dupont", "Xaver"};
    QRandomGenerator dice(42);
    bool ok =
        sqlite3_exec(db, "CREATE TABLE Names (Name TEXT); BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO Names VALUES (?)", -1, &insert, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < kRows; ++i) {
        QByteArray name = QByteArray(first[dice.bounded(8)]) + ' ' + last[dice.bounded(8)] + ", Tor " +
                          QByteArray::number(i);
        // Some long runs of one letter: the worst case for a pattern with several '%'.
        if (i % 50 == 0)
            name += ' ' + QByteArray(200, 'X');
        ok =
            sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

// One statement over every row, on a connection that is already open.
void Search(benchmark::State& state, bool folding, const char* sql, const char* text) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              (!folding || platform::RegisterFoldingLike(db)) &&
              sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
              sqlite3_bind_text(statement, 1, text, -1, SQLITE_STATIC) == SQLITE_OK;
    for (auto _ : state) {
        if (!ok || sqlite3_step(statement) != SQLITE_ROW) {
            state.SkipWithError("the search failed");
            break;
        }
        benchmark::DoNotOptimize(sqlite3_column_int(statement, 0));
        sqlite3_reset(statement);
    }
    state.counters["rows found"] =
        ok && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
}

BENCHMARK_CAPTURE(Search, builtin, false, kSearch, "meier")
    ->Name("Search/sqlite-like")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, folding, true, kSearch, "meier")
    ->Name("Search/folding")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, umlaut, true, kSearch, "MÜLLER")
    ->Name("Search/folding-umlaut")
    ->Unit(benchmark::kMicrosecond);
// "%X%X%X%Y" as typed, escaped by the finder: matched literally.
BENCHMARK_CAPTURE(Search, literal, true, kSearch, "\\%X\\%X\\%X\\%Y")
    ->Name("Search/folding-literal-percents")
    ->Unit(benchmark::kMicrosecond);
// The same text as a pattern, as a configuration item name is used: still one pass per '%'.
BENCHMARK_CAPTURE(Search, pattern, true, kPattern, "%X%X%X%Y")
    ->Name("Search/folding-pattern-percents")
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::Environment environment;
    if (!environment.Initialize(&argc, argv))
        return 1;
    QCoreApplication application(argc, argv);
    file = QFile::encodeName(environment.Path(QStringLiteral("names.sqlite")));
    if (!MakeFile()) {
        std::fprintf(stderr, "bench_like: the table could not be made\n");
        return 1;
    }
    std::printf("%d rows\n", kRows);
    std::fflush(stdout);

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("search folding/sqlite LIKE", "Search/folding", "Search/sqlite-like", 3);
    reporter.PrintRatio("search with umlauts folding/sqlite LIKE", "Search/folding-umlaut",
                        "Search/sqlite-like", 3);
    reporter.PrintRatio("literal %X%X%X%Y / plain search", "Search/folding-literal-percents",
                        "Search/folding");
    reporter.PrintRatio("pattern %X%X%X%Y / plain search", "Search/folding-pattern-percents",
                        "Search/folding");
    benchmark::Shutdown();
    return benchsupport::ExitStatus();
}
