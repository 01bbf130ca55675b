#pragma once
// A canvas whose content comes from its Paint handler; it may hold a backdrop picture.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {

class PictureCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit PictureCanvas(QWidget* parent = nullptr);

    std::shared_ptr<QImage> Backdrop;
    // Called with a painter on the canvas at every paint.
    std::function<void(QPainter&)> Paint;

    // Paints a bar picture across the whole canvas: white first, then the picture stretched
    // to the full width, its height kept unless the canvas is narrower or lower than the
    // picture (then scaled down by the smaller ratio), centred vertically. Nothing is painted
    // without a picture.
    static void PaintBar(QPainter& g, const QSize& canvas, const QImage* bar);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace platform
