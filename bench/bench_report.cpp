// The overview report on the seeded register: the engine's Run (query, filling, style
// block, the report file written) against its floor, the report's query stepped on one
// plain SQLite connection to an unencrypted copy, every row and column read. Once with the
// seeded 2,000 open leases and once with 20,000, to see that the engine grows linearly.
// At the end, one report in the real view: the time until the page has loaded and until
// its PDF is written.

#include "BenchSupport.h"
#include "Floor.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "report/HTMLReporter.h"
#include "report/ReportEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>

namespace {

const QString kQuery = QStringLiteral("SELECT Leases.* FROM Leases WHERE Status = 1");

struct Register {
    QByteArray dataHome; // XDG_DATA_HOME of its encrypted file
    QByteArray plainFile;
    int openLeases = 0;
    // What its benchmarks are named by.
    std::string Name() const { return "OverviewRun" + std::to_string(openLeases); }
};
Register small;
Register large;

// Points the program at the register's encrypted file.
void Use(const Register& data) {
    qputenv("XDG_DATA_HOME", data.dataHome);
    TheCore::Start();
}

void Engine(benchmark::State& state, const Register* data) {
    Use(*data);
    ReportEngine engine;
    const QString overview = Fendrel::REPORT_Overview();
    qsizetype size = 0;
    for (auto _ : state) {
        engine.ReportFileContent = overview;
        engine.ReportHTML = overview;
        if (!engine.Run()) {
            state.SkipWithError("the report was not written");
            return;
        }
        size = engine.ReportHTML.size();
    }
    state.counters["chars"] = double(size);
}

void Floor(benchmark::State& state, const Register* data) {
    const QByteArray sql = kQuery.toUtf8();
    qint64 rows = 0;
    for (auto _ : state)
        rows = benchsupport::PlainConnection(data->plainFile, SQLITE_OPEN_READONLY).Step(sql);
    state.counters["rows"] = double(rows);
}

// For comparison: the same query through the program's own data layer on the encrypted
// file, every column of every row read as text. What lies between this and the floor is
// the encryption and the data layer; what lies above it is the report itself.
void Query(benchmark::State& state, const Register* data) {
    Use(*data);
    qint64 rows = 0;
    for (auto _ : state) {
        std::unique_ptr<platform::RecordSet> set = TheCore().SQL(kQuery);
        if (!set) {
            state.SkipWithError("no record set");
            return;
        }
        const int columns = set->ColumnCount();
        rows = 0;
        for (; set->HasRow(); set->MoveNext(), ++rows)
            for (int column = 0; column < columns; ++column)
                benchmark::DoNotOptimize(set->StringAt(column));
    }
    state.counters["rows"] = double(rows);
}

// Named by the registers' open leases, so once the registers are seeded.
void RegisterBenchmarks() {
    for (const auto& [name, function, data] :
         {std::tuple{"/engine", &Engine, &small}, std::tuple{"/floor", &Floor, &small},
          std::tuple{"/query", &Query, &small}, std::tuple{"/engine", &Engine, &large},
          std::tuple{"/floor", &Floor, &large}})
        benchmark::RegisterBenchmark((data->Name() + name).c_str(), function, data)
            ->Unit(benchmark::kMillisecond);
}

bool Seed(const QString& folder, const seed::SeedOptions& options, Register* data) {
    data->dataHome = QFile::encodeName(folder);
    const QString plain = folder + QStringLiteral("/plain.sqlite");
    if (!benchsupport::SeedBoth(folder + QStringLiteral("/Ostrelin/FENDREL.DATA"), plain, options))
        return false;
    data->plainFile = QFile::encodeName(plain);
    data->openLeases = options.openLeases;
    std::printf("seeded %d open leases\n", options.openLeases);
    return true;
}

// Waits for a signal with a time limit; false when it did not come.
template <typename Sender, typename Signal> bool WaitFor(Sender* sender, Signal signal, int milliseconds) {
    QEventLoop loop;
    bool came = false;
    QObject::connect(sender, signal, &loop, [&] {
        came = true;
        loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return came;
}

void TimeTheView(const QString& pdf) {
    Use(small);
    HTMLReporter reporter;
    reporter.resize(700, 403);
    reporter.show();
    reporter.Printer()->setOutputFormat(QPrinter::PdfFormat);
    reporter.Printer()->setOutputFileName(pdf);

    QElapsedTimer clock;
    clock.start();
    reporter.ReportFileContent = Fendrel::REPORT_Overview();
    reporter.ReportHTML = Fendrel::REPORT_Overview();
    reporter.Run();
    const qint64 written = clock.elapsed();
    if (!benchsupport::Trouble().empty()) {
        std::printf("view: not measured\n");
        benchsupport::NotMeasured("the view's page and PDF");
        return;
    }
    if (!reporter.IsLoaded() && !WaitFor(&reporter, &HTMLReporter::ReportLoaded, 60000)) {
        std::printf("view: the page did not load\n");
        benchsupport::NotMeasured("the view's page");
        return;
    }
    const qint64 loaded = clock.elapsed();
    reporter.Print(false);
    if (!WaitFor(&reporter, &HTMLReporter::PrintFinished, 120000)) {
        std::printf("view: no PDF\n");
        benchsupport::NotMeasured("the view's PDF");
        return;
    }
    std::printf("view, %d open leases: file written after %lld ms, page loaded after %lld ms, PDF of %lld "
                "KB written after %lld ms\n",
                small.openLeases, static_cast<long long>(written), static_cast<long long>(loaded),
                static_cast<long long>(QFileInfo(pdf).size() / 1024),
                static_cast<long long>(clock.elapsed()));
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::Environment environment;
    if (!environment.Initialize(&argc, argv))
        return 1;
    HTMLReporter::PrepareWebEngine();
    QApplication application(argc, argv);

    platform::Clock::SetNow(QDateTime(QDate::currentDate(), QTime(12, 0)));
    App()->DatabaseEngine = QStringLiteral("SQLlite");
    // The register, and one with ten times its open leases.
    const seed::SeedOptions options = benchsupport::RegisterOptions();
    seed::SeedOptions tenfold = options;
    tenfold.openLeases = 10 * options.openLeases;
    tenfold.keys = std::max(options.keys, tenfold.openLeases);
    if (!Seed(environment.Path(QStringLiteral("small")), options, &small) ||
        !Seed(environment.Path(QStringLiteral("large")), tenfold, &large))
        return 1;

    RegisterBenchmarks();
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string few = std::to_string(small.openLeases);
    const std::string many = std::to_string(large.openLeases);
    reporter.PrintRatio("overview run " + few + " engine/floor", small.Name() + "/engine",
                        small.Name() + "/floor", 3);
    reporter.PrintRatio("overview query, encrypted file/floor", small.Name() + "/query",
                        small.Name() + "/floor");
    reporter.PrintRatio("overview run engine " + many + "/" + few, large.Name() + "/engine",
                        small.Name() + "/engine", 12);
    TimeTheView(environment.Path(QStringLiteral("overview.pdf")));
    benchmark::Shutdown();
    return benchsupport::ExitStatus();
}
