#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdlib>

#include <atomic>
#include <mutex>

namespace platform {

namespace {
std::mutex clockMutex;
QDateTime fixedNow;
qint64 fixedStep = 0;
std::atomic<qint64> fixedTicks{0};
} // namespace

QDateTime Clock::Now() {
    {
        std::lock_guard lock(clockMutex);
        if (fixedNow.isValid()) {
            const QDateTime now = fixedNow;
            fixedNow = fixedNow.addSecs(fixedStep);
            return now;
        }
    }
    QDateTime now = QDateTime::currentDateTime();
    // Whole seconds: that is what a stored date keeps, so a saved "now" compares equal
    // with the value still in memory.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

void Clock::SetNow(const QDateTime& fixed, qint64 secondsPerRead) {
    std::lock_guard lock(clockMutex);
    fixedNow = fixed;
    fixedStep = secondsPerRead;
}

void Clock::SetTicks(qint64 fixed) {
    fixedTicks = fixed;
}

qint64 Clock::Ticks() {
    if (const qint64 fixed = fixedTicks; fixed != 0)
        return fixed;
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // 0 means "nothing pending" to callers that store a tick count, so never give it.
    return timer.elapsed() * 60 / 1000 + 1;
}

void Clock::KeepTimeZone() {
    // Without TZ, glibc stats /etc/localtime on every local-time conversion; naming the
    // same file in TZ gives the same zone and lets it keep what it read.
    if (std::getenv("TZ") == nullptr && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        setenv("TZ", ":/etc/localtime", 0);
}

} // namespace platform
