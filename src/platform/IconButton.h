#pragma once
// A small square canvas that paints one picture and acts as soon as the mouse is pressed on
// it (no release is awaited). What it paints comes from its Paint handler.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {

class IconButton : public QWidget {
    Q_OBJECT
  public:
    explicit IconButton(QWidget* parent = nullptr);

    // Called with a painter on the button at every paint.
    std::function<void(QPainter&)> Paint;

    // Paints an icon button's picture: above scale 1 the double-resolution picture scaled
    // into the whole canvas, else the normal picture unscaled at the top-left corner.
    // A missing picture paints nothing.
    static void PaintPicture(QPainter& g, const QSize& canvas, const QImage* normal, const QImage* twin,
                             double factor);

  Q_SIGNALS:
    void pressed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace platform
