#include "mainwindow/WINDOW_Welcome.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "platform/PictureCanvas.h"
#include "platform/ScaleFactor.h"
#include "widgets/FormBuilder.h"
#include "widgets/Sheets.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>

WINDOW_Welcome::WINDOW_Welcome(QWidget* parent) : QDialog(parent) {
    Layout();
    CreateControls();
}

void WINDOW_Welcome::Layout() {
    // A sheet of fixed size: no resizing and no window buttons; the title bar's close
    // button is left off because the sheet closes only by its OK button.
    widgets::MakeSheet(this, QStringLiteral("Willkommen"), widgets::SheetClose::None);
    setFixedSize(706, 400);
}

void WINDOW_Welcome::CreateControls() {
    _CreateControls0();
}

void WINDOW_Welcome::_CreateControls0() {
    widgets::FormBuilder b(this, QSize(706, 400));

    BUTTON_ok = b.Button({"BUTTON_ok", QRect(505, 360, 181, 20), platform::LockRight | platform::LockBottom},
                         QStringLiteral("OK"));
    BUTTON_ok->setDefault(true);
    BUTTON_ok->setAutoDefault(true);
    connect(BUTTON_ok, &QPushButton::clicked, this, &WINDOW_Welcome::BUTTON_ok_Action);

    TheCanvas = b.Canvas(
        {"TheCanvas", QRect(0, 0, 706, 340), platform::LockLeft | platform::LockTop | platform::LockRight});
    TheCanvas->Paint = [this](QPainter& g) { TheCanvas_Paint(g); };

    setTabOrder(BUTTON_ok, TheCanvas);
}

void WINDOW_Welcome::BUTTON_ok_Action() {
    accept();
}

void WINDOW_Welcome::TheCanvas_Paint(QPainter& g) {
    if (!WelcomeImage || WelcomeImage->isNull())
        return;
    if (ScalingFactor() > 1.0)
        g.drawImage(QRect(QPoint(0, 0), TheCanvas->size()), *WelcomeImage, WelcomeImage->rect());
    else
        g.drawImage(QPoint(0, 0), *WelcomeImage);
}

void WINDOW_Welcome::Event_Open() {
    SetLanguage();
}

std::shared_ptr<QImage> WINDOW_Welcome::PictureFor(const QString& language, double factor) {
    if (language == QLatin1String("EN"))
        return platform::PictureForScale(Welcome_EN(), Welcome_ENx2(), factor);
    return platform::PictureForScale(Welcome_DE(), Welcome_DEx2(), factor);
}

void WINDOW_Welcome::SetLanguage() {
    WelcomeImage = PictureFor(Fendrel::CurrentLanguage(), ScalingFactor());
    BUTTON_ok->setText(Fendrel::BUTTON_Ok());
    setWindowTitle(Fendrel::TEXT_Welcome());
    TheCanvas->update();
}

void WINDOW_Welcome::reject() {}

void WINDOW_Welcome::showEvent(QShowEvent* event) {
    // The open handler runs once the sheet has its native window, so that the picture
    // follows the display's scale.
    if (!myOpened) {
        myOpened = true;
        Event_Open();
    }
    QDialog::showEvent(event);
}

void WINDOW_Welcome::closeEvent(QCloseEvent* event) {
    // The window manager's close (title bar, Alt+F4) is refused; a close that the program
    // itself sends, as when the application quits, is let through.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

double WINDOW_Welcome::ScalingFactor() const {
    return platform::ScaleFactor(this);
}
