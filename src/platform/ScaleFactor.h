#pragma once
// The backing scale factor of a window and the picture choice that follows from it.

#include <QImage>

#include <memory>

class QWidget;

namespace platform {

// The device pixel ratio of the widget's native window; 1.0 while it has none (not yet
// shown, or no widget at all).
double ScaleFactor(const QWidget* widget);

// The double-resolution twin when the factor is above 1 (exactly 1.0 keeps the normal
// picture), else the normal picture. Either may be missing.
inline std::shared_ptr<QImage> PictureForScale(const std::shared_ptr<QImage>& normal,
                                               const std::shared_ptr<QImage>& twin, double factor) {
    return factor > 1.0 ? twin : normal;
}

} // namespace platform
