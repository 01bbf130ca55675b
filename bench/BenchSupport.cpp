/*
 * Keeps the shared state of a benchmark program: its name and the --small flag from the command
 * line, the figures it could not measure, and a record of the first thing that went wrong. Two
 * watches feed that record. One is a Qt message handler, installed by Environment's constructor,
 * that catches warnings of the database logging category. The other is an application-wide event
 * filter, installed as the core application starts, that closes each modal window as it is shown.
 * RatioReporter reads the record as runs are reported, and ExitStatus turns both lists into the
 * exit code.
 */
#include "BenchSupport.h"

#include "platform/Clock.h"
#include "platform/Database.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace benchsupport {

namespace {
// Replaced by the base name of argv[0] in Initialize; this default shows only in messages given
// before that.
std::string program = "bench";
bool small = false;
// Kept in the order first noted, without duplicates, and printed by ExitStatus; unlike the trouble
// record it has no lock.
std::vector<std::string> notMeasured;

// What went wrong first, and how often anything did: a box that came up (on the main
// thread) or a warning of the data layer (on any thread).
std::mutex troubleMutex;
std::string firstTrouble;
// Counts every trouble, the first included, so ExitStatus can report the rest as "and N more".
long troubles = 0;

// The post-increment makes only the first call since the last ForgetTrouble set the text; later
// calls only count.
void NoteTrouble(const std::string& what) {
    const std::lock_guard lock(troubleMutex);
    if (troubles++ == 0)
        firstTrouble = what;
}

// The handler that was installed before ours, so every message is still passed on to it.
QtMessageHandler earlierHandler = nullptr;

// Only warnings, critical and fatal messages are noted, and only when their category's name string
// equals the database category's name.
void WatchDataLayer(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && context.category &&
        std::strcmp(context.category, platform::lcDatabase().categoryName()) == 0)
        NoteTrouble("the data layer said \"" + message.toStdString() + '"');
    if (earlierHandler)
        earlierHandler(type, context, message);
}

// Dynamic property name that marks a window the benchmark shows itself; OwnSheet sets it and the
// event filter skips such windows.
const char* const kOwnSheet = "benchsupport.ownSheet";

std::string Quoted(const QString& text) {
    return '"' + text.toStdString() + '"';
}

// For a message box, its quoted text followed by its quoted informative text if there is one; for
// any other window, its class name and quoted title.
std::string Said(QWidget* window) {
    if (const auto* box = qobject_cast<QMessageBox*>(window))
        return Quoted(box->text()) +
               (box->informativeText().isEmpty() ? "" : " " + Quoted(box->informativeText()));
    return std::string(window->metaObject()->className()) + " " + Quoted(window->windowTitle());
}

// Closes a window the way Escape would. A message box is closed through its escape button, so it
// gives that button's reply; another dialog is rejected; any other window is closed. A message box
// without an escape button falls to the dialog branch.
void Close(QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box && box->escapeButton())
        box->escapeButton()->click();
    else if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

class NobodyAnswers : public QObject {
  public:
    using QObject::QObject;

  protected:
    // Sees every event of every object in the application but acts only on the Show of a modal
    // top-level window not marked by OwnSheet. It always returns false, so the window is really
    // shown and its event loop starts.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Show || !object->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(object);
        if (!window->isWindow() || !window->isModal() || window->property(kOwnSheet).toBool())
            return false;
        const std::string said = Said(window);
        std::fprintf(stderr, "%s: a box came up and was closed unanswered: %s\n", Program(), said.c_str());
        NoteTrouble("a box: " + said);
        // From within its own event loop, which starts right after it is shown.
        QMetaObject::invokeMethod(
            window,
            [window = QPointer<QWidget>(window)] {
                // The QPointer is null if the window was deleted in the meantime, and a window
                // that is already hidden is left alone.
                if (window && window->isVisible())
                    Close(window);
            },
            Qt::QueuedConnection);
        return false;
    }
};

void WatchForBoxes() {
    // Parented to the application object, so the filter lives exactly as long as the application
    // does.
    QCoreApplication::instance()->installEventFilter(new NobodyAnswers(QCoreApplication::instance()));
}
} // namespace

// Runs WatchForBoxes as soon as the QCoreApplication object is constructed, so no box can come up
// before the watch is in place.
Q_COREAPP_STARTUP_FUNCTION(WatchForBoxes)

const char* Program() {
    return program.c_str();
}

bool Small() {
    return small;
}

// A linear search ensures each figure is kept once, however often it is reported.
void NotMeasured(const std::string& figure) {
    if (std::find(notMeasured.begin(), notMeasured.end(), figure) == notMeasured.end())
        notMeasured.push_back(figure);
}

// An empty filter, "." or "all" selects every benchmark, so none of these counts as filtered.
bool Filtered() {
    const std::string filter = benchmark::GetBenchmarkFilter();
    return !filter.empty() && filter != "." && filter != "all";
}

int ExitStatus() {
    // Trouble takes the lock itself, so the text is copied before locking here; locking the
    // non-recursive std::mutex twice would deadlock.
    const std::string first = Trouble();
    if (!first.empty()) {
        const std::lock_guard lock(troubleMutex);
        std::fprintf(stderr, "%s: went wrong: %s", Program(), first.c_str());
        if (troubles > 1)
            std::fprintf(stderr, " (and %ld more)", troubles - 1);
        std::fprintf(stderr, "\n");
    }
    for (const std::string& figure : notMeasured)
        std::fprintf(stderr, "%s: not measured: %s\n", Program(), figure.c_str());
    // Either an unmeasured figure or any trouble makes the status 1.
    return notMeasured.empty() && first.empty() ? 0 : 1;
}

std::string Trouble() {
    const std::lock_guard lock(troubleMutex);
    return firstTrouble;
}

// Resetting the count as well makes the next trouble the first one again.
void ForgetTrouble() {
    const std::lock_guard lock(troubleMutex);
    firstTrouble.clear();
    troubles = 0;
}

void OwnSheet(QWidget* sheet) {
    sheet->setProperty(kOwnSheet, true);
}

Environment::Environment() {
    // Installed even when the temporary root failed, so the data layer is watched from the start.
    earlierHandler = qInstallMessageHandler(&WatchDataLayer);
    // Without a temporary root, no variables are set; Initialize then reports this and fails.
    if (!root_.isValid())
        return;
    for (const char* name : {"data", "config", "tmp"})
        QDir().mkpath(root_.filePath(QString::fromLatin1(name)));
    // Set in the process environment before Qt reads it, so standard paths, settings and temporary
    // files all land under the root.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath(QStringLiteral("config"))));
    qputenv("TMPDIR", QFile::encodeName(root_.filePath(QStringLiteral("tmp"))));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Clock::KeepTimeZone(); // as the program's main() does
}

bool Environment::Initialize(int* argc, char** argv) {
    if (*argc > 0) {
        program = argv[0];
        // find_last_of gives npos when there is no slash, and npos + 1 wraps to 0, so nothing is
        // erased: "./bench_x" becomes "bench_x", while "bench_x" stays as it is.
        program.erase(0, program.find_last_of('/') + 1);
    }
    // Compacts argv in place, keeping argv[0] and every argument except --small in their original
    // order.
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0)
            small = true;
        else
            argv[kept++] = argv[i];
    }
    if (*argc > 0) {
        *argc = kept;
        // Ends the shortened list with a null pointer, as main's argv is ended.
        argv[kept] = nullptr;
    }
    benchmark::Initialize(argc, argv);
    // The benchmark library has already removed its own flags, so anything left over is unknown.
    if (benchmark::ReportUnrecognizedArguments(*argc, argv))
        return false;
    if (!IsValid()) {
        std::fprintf(stderr, "%s: no temporary folder\n", Program());
        return false;
    }
    return true;
}

// A run that errored, or any run reported once trouble was noted, marks its name as failed and
// counts as not measured. Otherwise its time is kept by rank: a single iteration is 0, the mean 1,
// "best" 2, and other aggregates are dropped. A lower rank never replaces a higher one, while an
// equal rank replaces the earlier run.
void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        const std::string name = run.run_name.str();
        if (run.error_occurred) {
            NotMeasured(run.benchmark_name() + " (" + run.error_message + ")");
            failed_.insert(name);
            continue;
        }
        if (!Trouble().empty()) {
            NotMeasured(run.benchmark_name() + " (measured after what went wrong)");
            failed_.insert(name);
            continue;
        }
        int rank = 0;
        if (run.run_type == Run::RT_Aggregate)
            rank = run.aggregate_name == "mean" ? 1 : run.aggregate_name == "best" ? 2 : -1;
        const auto known = times_.find(name);
        if (rank < 0 || (known != times_.end() && rank < known->second.rank))
            continue;
        // The adjusted real time is in the run's own time unit; dividing by that unit's multiplier
        // gives seconds. For example, 2500 in microseconds becomes 2500 / 1e6 = 0.0025 s.
        times_[name] = {run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit), rank};
    }
    // The console output follows the bookkeeping and covers every run, failed ones included.
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::Seconds(const std::string& name) const {
    const auto it = times_.find(name);
    // A name that any run marked as failed stays negative, even when another of its runs was kept.
    return it == times_.end() || failed_.count(name) ? -1.0 : it->second.seconds;
}

double RatioReporter::PrintRatio(const std::string& label, const std::string& numerator,
                                 const std::string& denominator, double goal) const {
    const double a = Seconds(numerator);
    const double b = Seconds(denominator);
    // A zero denominator also counts as missing, which keeps the division finite.
    if (a < 0 || b <= 0) {
        std::printf("ratio %s: not measured\n", label.c_str());
        std::fflush(stdout);
        // With a filter, a missing side may simply have been left out by it, so the ratio is
        // printed but not counted.
        if (!Filtered())
            NotMeasured("ratio " + label);
        return -1;
    }
    // For example, a = 0.012 s and b = 0.003 s print "4.0 (12.000 ms / 3.000 ms", and with a goal
    // of 3 the line is flagged as above goal.
    const double ratio = a / b;
    if (goal > 0)
        std::printf("ratio %s: %.1f (%.3f ms / %.3f ms, goal <= %g)%s\n", label.c_str(), ratio, a * 1e3,
                    b * 1e3, goal, ratio <= goal ? "" : "  ** above goal **");
    else
        std::printf("ratio %s: %.1f (%.3f ms / %.3f ms)\n", label.c_str(), ratio, a * 1e3, b * 1e3);
    std::fflush(stdout);
    return ratio;
}

benchmark::internal::Benchmark* BestOfRuns(benchmark::internal::Benchmark* benchmark, int runs) {
    // The "best" statistic is the minimum over the repetitions' times, which RatioReporter ranks
    // above the mean.
    return benchmark->Repetitions(runs)
        ->ComputeStatistics(
            "best",
            [](const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); })
        ->DisplayAggregatesOnly();
}

} // namespace benchsupport
