#pragma once
// A one-line search field with the rounded look of a system search field and a cue text.
// Its clear-search button is a separate icon button beside it, which the window places.

#include <QLineEdit>

namespace platform {

class SearchField : public QLineEdit {
    Q_OBJECT
  public:
    explicit SearchField(QWidget* parent = nullptr);

    // Gives the field its rounded bezel (done by the constructor already; calling it again
    // is harmless).
    void SetRoundedBezel();
    void SetCueText(const QString& text) { setPlaceholderText(text); }
    QString CueText() const { return placeholderText(); }
};

} // namespace platform
