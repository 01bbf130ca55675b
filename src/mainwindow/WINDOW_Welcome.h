#pragma once
// The welcome sheet of the run that created the data file: one large picture in the user's
// language above an OK button. It closes only by that button (or Return, its default key).

#include <QDialog>
#include <QImage>

#include <memory>

class QPushButton;

namespace platform {
class PictureCanvas;
}

class WINDOW_Welcome : public QDialog {
    Q_OBJECT
  public:
    explicit WINDOW_Welcome(QWidget* parent = nullptr);

    std::shared_ptr<QImage> WelcomeImage;

    QPushButton* BUTTON_ok = nullptr;
    platform::PictureCanvas* TheCanvas = nullptr;

    void Layout();
    void CreateControls();
    void BUTTON_ok_Action();
    void TheCanvas_Paint(QPainter& g);
    void Event_Open();
    void SetLanguage();

    // The picture for a language and a scale factor: English for "EN", German for any other
    // value; the double-resolution twin above scale 1.
    static std::shared_ptr<QImage> PictureFor(const QString& language, double factor);

  public Q_SLOTS:
    // Escape does not close the sheet.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void _CreateControls0();
    double ScalingFactor() const;

    bool myOpened = false;
};
