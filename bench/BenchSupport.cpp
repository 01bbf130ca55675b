#include "BenchSupport.h"

#include "platform/Clock.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace benchsupport {

namespace {
std::string program = "bench";
bool small = false;
std::vector<std::string> notMeasured;
} // namespace

const char* Program() {
    return program.c_str();
}

bool Small() {
    return small;
}

void NotMeasured(const std::string& figure) {
    if (std::find(notMeasured.begin(), notMeasured.end(), figure) == notMeasured.end())
        notMeasured.push_back(figure);
}

bool Filtered() {
    const std::string filter = benchmark::GetBenchmarkFilter();
    return !filter.empty() && filter != "." && filter != "all";
}

int ExitStatus() {
    for (const std::string& figure : notMeasured)
        std::fprintf(stderr, "%s: not measured: %s\n", Program(), figure.c_str());
    return notMeasured.empty() ? 0 : 1;
}

Environment::Environment() {
    if (!root_.isValid())
        return;
    for (const char* name : {"data", "config", "tmp"})
        QDir().mkpath(root_.filePath(QString::fromLatin1(name)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath(QStringLiteral("config"))));
    qputenv("TMPDIR", QFile::encodeName(root_.filePath(QStringLiteral("tmp"))));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Clock::KeepTimeZone(); // as the program's main() does
}

bool Environment::Initialize(int* argc, char** argv) {
    if (*argc > 0) {
        program = argv[0];
        program.erase(0, program.find_last_of('/') + 1);
    }
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0)
            small = true;
        else
            argv[kept++] = argv[i];
    }
    if (*argc > 0) {
        *argc = kept;
        argv[kept] = nullptr;
    }
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv))
        return false;
    if (!IsValid()) {
        std::fprintf(stderr, "%s: no temporary folder\n", Program());
        return false;
    }
    return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) {
            NotMeasured(run.benchmark_name() + " (" + run.error_message + ")");
            continue;
        }
        const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
        if (run.run_type != Run::RT_Iteration && !mean)
            continue;
        // With repetitions the mean wins over the single runs before it.
        const std::string name = mean ? run.run_name.str() : run.benchmark_name();
        seconds_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? -1.0 : it->second;
}

double RatioReporter::PrintRatio(const std::string& label, const std::string& numerator,
                                 const std::string& denominator, double goal) const {
    const double a = Seconds(numerator);
    const double b = Seconds(denominator);
    if (a < 0 || b <= 0) {
        std::printf("ratio %s: not measured\n", label.c_str());
        std::fflush(stdout);
        if (!Filtered())
            NotMeasured("ratio " + label);
        return -1;
    }
    const double ratio = a / b;
    if (goal > 0)
        std::printf("ratio %s: %.1f (%.3f ms / %.3f ms, goal <= %g)%s\n", label.c_str(), ratio, a * 1e3,
                    b * 1e3, goal, ratio <= goal ? "" : "  ** above goal **");
    else
        std::printf("ratio %s: %.1f (%.3f ms / %.3f ms)\n", label.c_str(), ratio, a * 1e3, b * 1e3);
    std::fflush(stdout);
    return ratio;
}

} // namespace benchsupport
