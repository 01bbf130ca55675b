#pragma once
// A small square canvas that paints one picture and acts as soon as the mouse is pressed on
// it (no release is awaited). It shows a pointing hand over itself.

#include <QImage>
#include <QWidget>

#include <memory>

namespace platform {

class IconButton : public QWidget {
    Q_OBJECT
  public:
    explicit IconButton(QWidget* parent = nullptr);

    // The picture at normal resolution and its double-resolution twin; the button paints
    // the one its window's scale calls for.
    void SetPictures(std::shared_ptr<QImage> normal, std::shared_ptr<QImage> twin);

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

  private:
    std::shared_ptr<QImage> normal_;
    std::shared_ptr<QImage> twin_;
};

} // namespace platform
