// The benchmarks' own support: a run that could not measure a figure must end in failure,
// naming it, or a broken benchmark passes for a measured one. Each case runs as a child of
// this program (the support keeps its notes for the whole process), which drives the
// support with one failure and ends as a benchmark program ends. And a figure of several runs
// is their fastest.

#include "BenchSupport.h"
#include "Floor.h"
#include "SeedData.h"
#include "TestSupport.h"

#include "platform/Database.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstring>
#include <vector>

namespace {

const char* const kCaseOption = "--case=";

// ---- the children: one benchmark program each

void Fast(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
}

void Broken(benchmark::State& state) {
    for (auto _ : state)
        state.SkipWithError("it broke");
}

void Boxed(benchmark::State& state) {
    for (auto _ : state)
        platform::MessageBox::Warn(nullptr, QStringLiteral("Warning"), QStringLiteral("Nobody reads this"),
                                   QString(), QStringLiteral("OK"));
}

void Sheet(benchmark::State& state) {
    for (auto _ : state) {
        QDialog sheet;
        sheet.setWindowTitle(QStringLiteral("Nobody closes this"));
        sheet.exec();
    }
}

// A data file of the program's own kind in the environment's folder; false when it could not
// be made.
bool MakeDataFile(platform::SQLiteDatabase& database, const benchsupport::Environment& environment) {
    database.DatabaseFile = environment.Path(QStringLiteral("plain.sqlite"));
    database.MultiUser = true;
    return database.CreateDatabaseFile();
}

void DataLayerFails(benchmark::State& state, const benchsupport::Environment* environment) {
    platform::SQLiteDatabase database;
    if (!MakeDataFile(database, *environment)) {
        state.SkipWithError("no file");
        return;
    }
    for (auto _ : state)
        database.SQLExecute(QStringLiteral("DELETE FROM NoSuchTable"));
}

// Runs of 4, 1 and 7 ms by its own clock, one after the other: the fastest in the middle.
void Varying(benchmark::State& state) {
    static int run = 0;
    constexpr double kSeconds[] = {0.004, 0.001, 0.007};
    for (auto _ : state)
        state.SetIterationTime(kSeconds[run++ % 3]);
}

void OneMillisecond(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(0.001);
}

void Register(const char* name, void (*function)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, function)->Iterations(3);
}

int RunCase(const QByteArray& name, const benchsupport::Environment& environment) {
    benchsupport::RatioReporter reporter;
    if (name == "measured" || name == "side missing") {
        Register("Side", &Fast);
        Register("Floor", &Fast);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio("side/floor", "Side/iterations:3", "Floor/iterations:3");
        if (name == "side missing")
            reporter.PrintRatio("side/absent", "Side/iterations:3", "Absent/iterations:3");
    } else if (name == "error") {
        Register("Broken", &Broken);
        Register("Fast", &Fast);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else if (name == "floor") {
        const benchsupport::PlainConnection plain(
            QFile::encodeName(environment.Path(QStringLiteral("plain.sqlite"))),
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        plain.Step(QByteArrayLiteral("SELECT * FROM NoSuchTable"));
    } else if (name == "box") {
        Register("Boxed", &Boxed);
        Register("Fast", &Fast);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else if (name == "sheet") {
        Register("Sheet", &Sheet);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else if (name == "data layer") {
        benchmark::RegisterBenchmark("DataLayer", &DataLayerFails, &environment)->Iterations(3);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else if (name == "data layer at the end") {
        Register("Fast", &Fast);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        platform::SQLiteDatabase database;
        if (!MakeDataFile(database, environment))
            return 2;
        database.SQLExecute(QStringLiteral("DELETE FROM NoSuchTable"));
    } else if (name == "best of runs") {
        for (benchmark::internal::Benchmark* registered :
             {benchmark::RegisterBenchmark("Varying", &Varying),
              benchmark::RegisterBenchmark("Steady", &OneMillisecond)})
            benchsupport::BestOfRuns(registered->Iterations(1)->UseManualTime(), 3);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio("varying/steady", "Varying/iterations:1/repeats:3/manual_time",
                            "Steady/iterations:1/repeats:3/manual_time");
    } else if (name == "register") {
        const QString plain = benchsupport::SeedRegister(environment);
        if (plain.isEmpty())
            return 2;
        const benchsupport::PlainConnection connection(QFile::encodeName(plain));
        std::printf("seeded: %zu contacts, %zu keys, %zu leases\n",
                    connection.Identifiers("SELECT Identifier FROM Contacts").size(),
                    connection.Identifiers("SELECT Identifier FROM Keys").size(),
                    connection.Identifiers("SELECT Identifier FROM Leases").size());
    } else {
        std::fprintf(stderr, "no case %s\n", name.constData());
        return 2;
    }
    benchmark::Shutdown();
    return benchsupport::ExitStatus();
}

// As a benchmark program's main: the case's name first, then its command line.
int RunChild(int argc, char** argv) {
    const QByteArray name = QByteArray(argv[1] + std::strlen(kCaseOption));
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchsupport::Environment environment;
    if (!environment.Initialize(&argc, argv))
        return 2;
    QApplication application(argc, argv);
    return RunCase(name, environment);
}

// ---- the tests

struct Ended {
    int exitCode = -1;
    QString output; // stdout and stderr
};

Ended Run(const QString& name, const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList{kCaseOption + name} + arguments);
    if (!testsupport::Ends(child))
        return {};
    const QString output = QString::fromUtf8(child.readAll());
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, output};
}

} // namespace

class TestBenchSupport : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // What a run ends with, and the figures it names as not measured.
    void failuresEndTheRun_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said");

        QTest::newRow("every figure measured")
            << "measured" << QStringList() << 0 << QStringList{"ratio side/floor: "};
        QTest::newRow("a ratio with one side missing")
            << "side missing" << QStringList() << 1 << QStringList{"not measured: ratio side/absent"};
        QTest::newRow("a ratio over a benchmark that the filter left out")
            << "measured" << QStringList{"--benchmark_filter=Side"} << 0
            << QStringList{"ratio side/floor: not measured"};
        QTest::newRow("a benchmark that ended in an error")
            << "error" << QStringList() << 1 << QStringList{"not measured: Broken/iterations:3 (it broke)"};
        QTest::newRow("a benchmark that ended in an error, in a filtered run")
            << "error" << QStringList{"--benchmark_filter=Broken"} << 1
            << QStringList{"not measured: Broken/iterations:3 (it broke)"};
        QTest::newRow("a floor statement that failed")
            << "floor" << QStringList() << 1
            << QStringList{"not measured: a floor statement (no such table: NoSuchTable): SELECT"};
        QTest::newRow("a box that came up")
            << "box" << QStringList() << 1
            << QStringList{"a box came up and was closed unanswered: \"Nobody reads this\"",
                           "not measured: Boxed/iterations:3 (measured after what went wrong)",
                           "not measured: Fast/iterations:3 (measured after what went wrong)"};
        QTest::newRow("a sheet in its own event loop")
            << "sheet" << QStringList() << 1
            << QStringList{"a box came up and was closed unanswered: QDialog \"Nobody closes this\"",
                           "not measured: Sheet/iterations:3 (measured after what went wrong)"};
        QTest::newRow("a warning of the data layer")
            << "data layer" << QStringList() << 1
            << QStringList{"went wrong: the data layer said \"statement failed: no such table: NoSuchTable",
                           "not measured: DataLayer/iterations:3 (measured after what went wrong)"};
        // Every figure was measured before: the run fails all the same.
        QTest::newRow("a warning of the data layer after the last benchmark")
            << "data layer at the end" << QStringList() << 1
            << QStringList{"went wrong: the data layer said \"statement failed: no such table: NoSuchTable"};
        // Runs of 4, 1 and 7 ms against runs of 1 ms: the figure is the fastest run, not the
        // mean (4 ms), not the slowest (7 ms).
        QTest::newRow("the best of runs") << "best of runs" << QStringList() << 0
                                          << QStringList{"ratio varying/steady: 1.0 (1.000 ms / 1.000 ms)"};
    }

    void failuresEndTheRun() {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        const Ended ended = Run(name, arguments);
        QVERIFY2(ended.exitCode == exitCode,
                 qPrintable(QStringLiteral("ended with %1:\n%2").arg(ended.exitCode).arg(ended.output)));
        for (const QString& line : said)
            QVERIFY2(ended.output.contains(line),
                     qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(line, ended.output)));
    }

    // The floor's parts of a sync come from its fastest run as a whole, wherever it came.
    void floorTimesKeepTheBestRun_data() {
        QTest::addColumn<int>("fastestAt");
        QTest::newRow("first") << 0;
        QTest::newRow("in the middle") << 1;
        QTest::newRow("last") << 2;
    }

    void floorTimesKeepTheBestRun() {
        QFETCH(int, fastestAt);
        // Another run reads faster: the fastest run's parts are kept together, not each part's best.
        const benchsupport::FloorTimes fastest{20, 10};
        std::vector<benchsupport::FloorTimes> runs{{5, 40}, {30, 30}};
        runs.insert(runs.begin() + fastestAt, fastest);
        benchsupport::FloorTimes kept;
        for (const benchsupport::FloorTimes& run : runs)
            kept.KeepBest(run);
        QCOMPARE(kept.readingMs, fastest.readingMs);
        QCOMPARE(kept.writingMs, fastest.writingMs);
    }

    // The test suite runs every benchmark with --small: a full register there takes minutes.
    void smallShrinksTheRegister() {
        const Ended ended = Run(QStringLiteral("register"), {QStringLiteral("--small")});
        QVERIFY2(ended.exitCode == 0, qPrintable(ended.output));
        const QRegularExpressionMatch seeded =
            QRegularExpression(QStringLiteral("seeded: (\\d+) contacts, (\\d+) keys, (\\d+) leases"))
                .match(ended.output);
        QVERIFY2(seeded.hasMatch(), qPrintable(ended.output));
        const seed::SeedOptions full;
        QVERIFY2(seeded.captured(1).toInt() <= full.contacts / 10 &&
                     seeded.captured(2).toInt() <= full.keys / 10 &&
                     seeded.captured(3).toInt() <= full.leases / 10,
                 qPrintable(QStringLiteral("not a small register: ") + seeded.captured(0)));
    }
};

int main(int argc, char* argv[]) {
    if (argc >= 2 && std::strncmp(argv[1], kCaseOption, std::strlen(kCaseOption)) == 0)
        return RunChild(argc, argv);
    QCoreApplication application(argc, argv);
    TestBenchSupport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_benchsupport.moc"
