#pragma once
// What every benchmark program needs: user folders of its own, so a run never touches the
// real data or settings, and the ratio of a measurement to its floor at the end.

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace benchsupport {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR at fresh folders under one temporary
// root (removed at the end) and sets QT_QPA_PLATFORM=offscreen. Make it before the
// Qt application object and before anything reads a standard path or a setting.
class Environment {
  public:
    Environment();
    bool IsValid() const { return root_.isValid(); }
    // Takes the benchmark's own flags and --small off the command line, before the Qt
    // application object is made. False, after saying why on stderr, when a flag is unknown
    // or the folders could not be made.
    bool Initialize(int* argc, char** argv);
    QString Path(const QString& name) const { return root_.filePath(name); }

  private:
    QTemporaryDir root_;
};

// The program's name for its messages, known once Environment::Initialize has run.
const char* Program();

// Whether --small was given: a small register and short runs, enough to see that every
// figure is measured (the test suite runs every program so), too small for the figures to
// mean much.
bool Small();

// Notes a figure that could not be measured (a benchmark's error, a ratio with a side
// missing, a step that failed); the program then ends in failure, so that a run that
// measured nothing never passes for one that did.
void NotMeasured(const std::string& figure);
// Whether --benchmark_filter chose some benchmarks only: a ratio over one left out is not
// asked for, so not missing either.
bool Filtered();
// What main returns at the end: 0 when every figure was measured and nothing went wrong
// (Trouble below), else 1 after naming on stderr what went wrong first and each figure that
// was not measured.
int ExitStatus();

// Nobody answers a box in a benchmark program, and a data file that fails leaves nothing
// worth measuring. Every modal window that comes up (a notice, a question, a sheet that the
// program runs in its own event loop) is closed at once as Escape closes it and said on
// stderr, and every warning of the data layer is kept. Every benchmark reported after the
// first of these counts as not measured, and the program ends in failure. What went wrong
// first; empty while nothing did.
std::string Trouble();
// Forgets what went wrong so far: for a run that starts on a file it may not write, as asked.
void ForgetTrouble();
// A sheet that the benchmark shows itself and waits for: the watch above leaves it alone.
void OwnSheet(QWidget* sheet);

// The console output, plus the real time of every benchmark for ratios afterwards: with
// repetitions their mean, or their best where the benchmark computes a statistic "best"
// (BestOfRuns).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Seconds per iteration; negative when the benchmark did not run, or failed in any run.
    double Seconds(const std::string& name) const;
    // Prints "ratio <label>: <a/b>" and, when goal > 0, the goal beside it. Returns the
    // ratio, negative when one side is missing (which is not measured unless filtered out).
    double PrintRatio(const std::string& label, const std::string& numerator, const std::string& denominator,
                      double goal = 0) const;

  private:
    struct Time {
        double seconds = 0;
        int rank = 0; // a single run, the mean, the best: a higher one wins
    };
    std::map<std::string, Time> times_;
    std::set<std::string> failed_;
};

// Runs the benchmark `runs` times and reports the best run's time besides the mean: on a
// busy machine one slow run must not make a figure. Shows the statistics only.
benchmark::internal::Benchmark* BestOfRuns(benchmark::internal::Benchmark* benchmark, int runs);

} // namespace benchsupport
