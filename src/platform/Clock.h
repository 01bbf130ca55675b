#pragma once
// The one clock of the program. Tests can fix "now" to make date rules repeatable.

#include <QDateTime>
#include <QtGlobal>

namespace platform {

class Clock {
  public:
    static QDateTime Now(); // local time, whole seconds
    // Fixes now; an invalid value returns to the real clock. With secondsPerRead, now moves on
    // by that much after each read, as a real clock may between two reads.
    static void SetNow(const QDateTime& fixed, qint64 secondsPerRead = 0);
    // A 64-bit monotonic tick counter in 1/60 s that never reads 0.
    static qint64 Ticks();
    // Fixes the tick counter for tests; 0 returns to the real one.
    static void SetTicks(qint64 fixed);
    // Call once at start, before any thread: lets the C library keep the local time zone
    // instead of checking the zone file again on every date conversion.
    static void KeepTimeZone();
};

} // namespace platform
