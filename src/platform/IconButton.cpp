/*
 * A clickable picture: paintEvent draws one of two shared images, the twin scaled to fill the
 * widget when the scale factor is above 1, else the normal one at its own size from the top left,
 * then the style's focus ring while the widget has focus. A left press emits pressed at once;
 * other buttons go to QWidget.
 */
#include "platform/IconButton.h"

#include "platform/ScaleFactor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace platform {

IconButton::IconButton(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void IconButton::SetPictures(std::shared_ptr<QImage> normal, std::shared_ptr<QImage> twin) {
    normal_ = std::move(normal);
    twin_ = std::move(twin);
    update();
}

void IconButton::PaintPicture(QPainter& g, const QSize& canvas, const QImage* normal, const QImage* twin,
                              double factor) {
    // Above 1, a missing or null twin leaves the picture undrawn; the normal image is not used in
    // its place.
    if (factor > 1.0) {
        if (twin && !twin->isNull())
            g.drawImage(QRect(QPoint(0, 0), canvas), *twin, twin->rect());
        return;
    }
    if (normal && !normal->isNull())
        g.drawImage(QPoint(0, 0), *normal);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    PaintPicture(g, size(), normal_.get(), twin_.get(), ScaleFactor(this));
    if (hasFocus()) {
        // The focus ring is the toolkit's, drawn over the picture like the system's ring.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &g, this);
    }
}

void IconButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT pressed();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace platform
