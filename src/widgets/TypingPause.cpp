#include "widgets/TypingPause.h"

#include "platform/Clock.h"

#include <QTimer>

namespace widgets {

TypingPause::TypingPause(QObject* owner, const char* timerName, qint64 delayTicks)
    : myTimer(new QTimer(owner)), myDelayTicks(delayTicks) {
    myTimer->setObjectName(QString::fromLatin1(timerName));
    myTimer->setInterval(100);
}

void TypingPause::Stamp() {
    myStamp = platform::Clock::Ticks();
}

bool TypingPause::Over() {
    // Strictly more than the delay: a pause of exactly the delay is not yet over.
    if (myStamp == 0 || myStamp + myDelayTicks >= platform::Clock::Ticks())
        return false;
    myStamp = 0;
    return true;
}

} // namespace widgets
