// The widgets under every window, each on its own: the anchor layout's placement, the
// icon button acting on press and drawing its picture for the display's scale, the bar
// canvas, the date field that may be left unset, and the notices that wait for a box.

#include "TestSupport.h"
#include "core/Pictures.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/DateControl.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/PictureCanvas.h"
#include "platform/ScaleFactor.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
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

// Where a box came up, and how many boxes were up with it.
QString Described(QMessageBox* box) {
    int up = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        up += qobject_cast<QMessageBox*>(window) && window->isVisible() ? 1 : 0;
    const QWidget* over = box->parentWidget();
    return QStringLiteral("%1 (%2) over %3, %4 up")
        .arg(box->text(), box->informativeText(), over ? over->objectName() : QStringLiteral("none"))
        .arg(up);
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

    void noticesAskedForWhileABoxIsUpWait_data() {
        QTest::addColumn<bool>("question");
        QTest::newRow("a notice up") << false;
        QTest::newRow("a question up") << true;
    }

    // Notices asked for while a box is up come once it has closed, one at a time and oldest
    // first, each over the window that asked or, where that has closed meanwhile, over the main
    // window; one that says what one waiting or the one up says comes not at all. One with the
    // same headline but another explanation (another cause) says something else, and comes.
    void noticesAskedForWhileABoxIsUpWait() {
        QFETCH(bool, question);
        using platform::MessageBox;
        QMainWindow main;
        main.setObjectName(QStringLiteral("main"));
        QWidget other;
        other.setObjectName(QStringLiteral("other"));
        auto* sheet = new QDialog(&main);
        sheet->setObjectName(QStringLiteral("sheet"));
        for (QWidget* window :
             {static_cast<QWidget*>(&other), static_cast<QWidget*>(sheet), static_cast<QWidget*>(&main)})
            window->show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));

        const QString first = QStringLiteral("first");
        QStringList seen;
        const auto saying = [](const QString& message) {
            return [message](QObject* modal) {
                const auto* box = qobject_cast<QMessageBox*>(modal);
                return box && box->text() == message;
            };
        };
        const auto closeWithReturn = [&seen](QObject* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            seen << Described(box);
            QTest::keyClick(box, Qt::Key_Return);
        };
        // Asked for while the first box is up: by a sheet that is cancelled before it closes, by
        // another window that stays, and again with the words of one waiting or of the notice up.
        const auto ask = [&](QObject* modal) {
            MessageBox::Warn(sheet, QStringLiteral("t"), QStringLiteral("A"), QStringLiteral("a"),
                             QStringLiteral("Ok"));
            MessageBox::Warn(&other, QStringLiteral("t"), QStringLiteral("B"), QStringLiteral("b"),
                             QStringLiteral("Ok"));
            MessageBox::Warn(&main, QStringLiteral("t"), QStringLiteral("A"), QStringLiteral("a"),
                             QStringLiteral("Ok"));
            MessageBox::Warn(&main, QStringLiteral("t"), QStringLiteral("A"), QStringLiteral("another cause"),
                             QStringLiteral("Ok"));
            if (!question)
                MessageBox::Warn(&main, QStringLiteral("t"), first, QStringLiteral("1"),
                                 QStringLiteral("Ok"));
            sheet->reject(); // its exec() would return once the box has closed
            closeWithReturn(modal);
        };
        const testsupport::ModalWatch up(saying(first), ask, 60000);
        const auto explaining = [](const QString& explanation) {
            return [explanation](QObject* modal) {
                const auto* box = qobject_cast<QMessageBox*>(modal);
                return box && box->text() == QLatin1String("A") && box->informativeText() == explanation;
            };
        };
        const testsupport::ModalWatch a(explaining(QStringLiteral("a")), closeWithReturn, 60000);
        const testsupport::ModalWatch another(explaining(QStringLiteral("another cause")), closeWithReturn,
                                              60000);
        const testsupport::ModalWatch b(saying(QStringLiteral("B")), closeWithReturn, 60000);
        // The notices that waited come before the call that showed the first box returns.
        if (question)
            QVERIFY(!MessageBox::Confirm(&main, QStringLiteral("t"), first, QStringLiteral("1"),
                                         QStringLiteral("Yes"), QStringLiteral("No")));
        else
            MessageBox::Warn(&main, QStringLiteral("t"), first, QStringLiteral("1"), QStringLiteral("Ok"));
        QCOMPARE(seen, (QStringList{QStringLiteral("first (1) over main, 1 up"),
                                    QStringLiteral("A (a) over main, 1 up"),
                                    QStringLiteral("B (b) over other, 1 up"),
                                    QStringLiteral("A (another cause) over main, 1 up")}));
    }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
