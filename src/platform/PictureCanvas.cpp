/*
 * Paints the canvas through its Paint handler with smooth scaling, and draws a bar picture
 * stretched across the canvas width and centred vertically.
 */
#include "platform/PictureCanvas.h"

#include <QPainter>

#include <algorithm>

namespace platform {

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent) {}

void PictureCanvas::PaintBar(QPainter& g, const QSize& canvas, const QImage* bar) {
    if (!bar || bar->isNull() || canvas.isEmpty())
        return;
    const double cw = canvas.width();
    const double ch = canvas.height();
    const double bw = bar->width();
    const double bh = bar->height();
    // Example: a 400x100 canvas and an 800x50 bar give min(0.5, 2, 1) = 0.5, so a band 25 high
    // starting at y 37.
    const double ratio = std::min({cw / bw, ch / bh, 1.0});

    g.fillRect(QRect(QPoint(0, 0), canvas), Qt::white);
    const int height = static_cast<int>(ratio * bh);
    // A scaled height under one pixel leaves only the white fill.
    if (height <= 0)
        return;
    const QRect target(0, static_cast<int>((ch - height) / 2), canvas.width(), height);
    g.drawImage(target, *bar, bar->rect());
}

void PictureCanvas::paintEvent(QPaintEvent*) {
    // Without a handler nothing is painted at all.
    if (!Paint)
        return;
    QPainter g(this);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    Paint(g);
}

} // namespace platform
