// The widgets under every window, each on its own: the anchor layout's placement, the
// icon button acting on press and drawing its picture for the display's scale, the bar
// canvas, and the date field that may be left unset.

#include "core/Pictures.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/DateControl.h"
#include "platform/IconButton.h"
#include "platform/PictureCanvas.h"
#include "platform/ScaleFactor.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

const QDateTime kNow(QDate(2024, 3, 1), QTime(10, 0, 0));

QImage rendered(const QSize& size, qreal ratio, const std::function<void(QPainter&)>& paint) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter g(&image);
    paint(g);
    g.end();
    return image;
}

QImage asComparable(const QImage& image) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copy.setDevicePixelRatio(1.0);
    return copy;
}

} // namespace

class TestWidgets : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { platform::Clock::SetNow(kNow); }
    void cleanupTestCase() { platform::Clock::SetNow(QDateTime()); }

    void anchorPlacement_data() {
        QTest::addColumn<QRect>("figures");
        QTest::addColumn<int>("locks");
        QTest::addColumn<QRect>("expected");
        const QRect r(20, 30, 100, 50);
        using namespace platform;
        QTest::newRow("left top") << r << int(LockLeft | LockTop) << r;
        QTest::newRow("all four") << r << int(LockLeft | LockTop | LockRight | LockBottom)
                                  << QRect(20, 30, 400, 250);
        QTest::newRow("right bottom") << r << int(LockRight | LockBottom) << QRect(320, 230, 100, 50);
        QTest::newRow("top right") << r << int(LockTop | LockRight) << QRect(320, 30, 100, 50);
        QTest::newRow("left top bottom")
            << r << int(LockLeft | LockTop | LockBottom) << QRect(20, 30, 100, 250);
        QTest::newRow("none") << r << int(LockNone) << r;
    }

    void anchorPlacement() {
        QFETCH(QRect, figures);
        QFETCH(int, locks);
        QFETCH(QRect, expected);
        QCOMPARE(platform::AnchorLayout::Place(figures, locks, QSize(706, 400), QSize(1006, 600)), expected);
    }

    void iconButtonsActOnPress() {
        platform::IconButton button;
        QSignalSpy pressed(&button, &platform::IconButton::pressed);
        button.resize(25, 25);
        button.show();
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(pressed.count(), 1);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mousePress(&button, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(pressed.count(), 1);
    }

    void iconPictureForScale() {
        const QSize canvas(25, 25);
        const PicturePtr normal = trash25();
        const PicturePtr twin = trash25x2();
        QVERIFY(normal && twin);

        // Scale 1: the normal picture as it is at the top-left corner.
        QImage one = rendered(canvas, 1.0, [&](QPainter& g) {
            platform::IconButton::PaintPicture(g, canvas, normal.get(), twin.get(), 1.0);
        });
        QCOMPARE(asComparable(one), asComparable(*normal));

        // Scale 2: the double-resolution picture fills the canvas at full resolution.
        QImage two = rendered(canvas, 2.0, [&](QPainter& g) {
            platform::IconButton::PaintPicture(g, canvas, normal.get(), twin.get(), 2.0);
        });
        QCOMPARE(asComparable(two), asComparable(*twin));

        // No picture: nothing drawn, nothing breaks.
        QImage none = rendered(canvas, 2.0, [&](QPainter& g) {
            platform::IconButton::PaintPicture(g, canvas, nullptr, nullptr, 2.0);
            platform::IconButton::PaintPicture(g, canvas, nullptr, nullptr, 1.0);
        });
        QCOMPARE(none.pixel(10, 10), 0u);

        QCOMPARE(platform::PictureForScale(normal, twin, 1.0), normal);
        QCOMPARE(platform::PictureForScale(normal, twin, 1.01), twin);
        // A widget that has no native window yet counts as scale 1.
        QWidget unshown;
        QCOMPARE(platform::ScaleFactor(&unshown), 1.0);
        QCOMPARE(platform::ScaleFactor(nullptr), 1.0);
    }

    void barCanvasPaint() {
        // A 100 x 10 bar: stretched across a wider canvas at its own height, centred; squeezed
        // and lowered by the same ratio on a narrower one; nothing at all without a picture.
        QImage bar(100, 10, QImage::Format_ARGB32_Premultiplied);
        bar.fill(Qt::red);
        const auto paint = [&](const QSize& size, const QImage* picture) {
            return rendered(size, 1.0,
                            [&](QPainter& g) { platform::PictureCanvas::PaintBar(g, size, picture); });
        };

        QImage wide = paint(QSize(200, 30), &bar);
        QCOMPARE(QColor(wide.pixel(0, 0)), QColor(Qt::white));
        QCOMPARE(QColor(wide.pixel(0, 9)), QColor(Qt::white));
        QCOMPARE(QColor(wide.pixel(0, 10)), QColor(Qt::red));
        QCOMPARE(QColor(wide.pixel(199, 19)), QColor(Qt::red));
        QCOMPARE(QColor(wide.pixel(199, 20)), QColor(Qt::white));

        QImage narrow = paint(QSize(50, 30), &bar); // ratio 0.5: 50 x 5 at y 12
        QCOMPARE(QColor(narrow.pixel(25, 11)), QColor(Qt::white));
        QCOMPARE(QColor(narrow.pixel(25, 12)), QColor(Qt::red));
        QCOMPARE(QColor(narrow.pixel(25, 16)), QColor(Qt::red));
        QCOMPARE(QColor(narrow.pixel(25, 17)), QColor(Qt::white));

        QImage nothing = paint(QSize(50, 30), nullptr);
        QCOMPARE(nothing.pixel(25, 15), 0u);
    }

    void dateFieldOffersTodayAndStoresTheEndOfTheDay() {
        platform::DateControl field;
        QCOMPARE(field.DateValue(), std::nullopt);
        QVERIFY(!field.Checked());
        QVERIFY(!field.DateEdit->isEnabled());
        QCOMPARE(field.EndOfChosenDay(), std::nullopt);

        // Ticking an empty field offers today; the stored moment is the end of that day.
        field.CheckBox->click();
        QCOMPARE(field.DateValue(), kNow.date());
        QVERIFY(field.DateEdit->isEnabled());
        QCOMPARE(field.EndOfChosenDay(), QDateTime(kNow.date(), QTime(23, 59, 59)));

        // A date with the box unticked counts for nothing, and ticking again keeps it.
        field.SetDateValue(QDate(2024, 5, 17));
        field.CheckBox->click();
        QCOMPARE(field.EndOfChosenDay(), std::nullopt);
        QCOMPARE(field.DateValue(), QDate(2024, 5, 17));
        field.CheckBox->click();
        QCOMPARE(field.EndOfChosenDay(), QDateTime(QDate(2024, 5, 17), QTime(23, 59, 59)));
    }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
