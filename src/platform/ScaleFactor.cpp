/*
 * Reads a widget's device pixel ratio from the native window of its top-level widget, falling back
 * to 1.0 when none is usable.
 */
#include "platform/ScaleFactor.h"

#include <QWidget>
#include <QWindow>

namespace platform {

double ScaleFactor(const QWidget* widget) {
    if (!widget)
        return 1.0;
    const QWindow* handle = widget->window()->windowHandle();
    if (!handle)
        return 1.0;
    const double factor = handle->devicePixelRatio();
    // A ratio of zero or below counts as unset.
    return factor > 0.0 ? factor : 1.0;
}

} // namespace platform
