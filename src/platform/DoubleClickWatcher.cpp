#include "platform/DoubleClickWatcher.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace platform {

DoubleClickWatcher::DoubleClickWatcher(QAbstractScrollArea* view) : QObject(view) {
    view->viewport()->installEventFilter(this);
}

bool DoubleClickWatcher::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick)
        Q_EMIT doubleClicked();
    return false; // the list still handles the event as usual
}

} // namespace platform
