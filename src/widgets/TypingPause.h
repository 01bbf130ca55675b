#pragma once
// Waits for a pause in typing before a search or a check runs. Each change of the text
// stamps the tick count; a timer polls every 100 ms, and the first poll more than the
// delay after the last stamp finds the pause over, once. The ticks come from
// platform::Clock, so a test moves the pause on with Clock::SetTicks and a timeout.
// When the timer runs is the window's: the windows differ in when they start and stop it.

#include <QtGlobal>

class QObject;
class QTimer;

namespace widgets {

class TypingPause {
  public:
    // The poll timer is a child of owner named timerName, every 100 ms, not yet started.
    // delayTicks in ticks of 1/60 s.
    TypingPause(QObject* owner, const char* timerName, qint64 delayTicks);

    QTimer* Timer() const { return myTimer; }
    // The text changed now.
    void Stamp();
    // Nothing pending any more.
    void Forget() { myStamp = 0; }
    // True at the first poll past the delay after the last stamp; the stamp is then spent.
    bool Over();

  private:
    QTimer* myTimer;
    qint64 myDelayTicks;
    qint64 myStamp = 0; // 0: nothing pending
};

} // namespace widgets
