#pragma once
// A date that may be none, with a check box beside it: the date counts only while the box
// is ticked. Ticking the box while no date is set offers today's date.

#include "platform/Database.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QCheckBox;
class QDateEdit;

namespace platform {

class DateControl : public QWidget {
    Q_OBJECT
  public:
    explicit DateControl(QWidget* parent = nullptr);

    std::optional<QDate> DateValue() const;
    // None shows an empty field.
    void SetDateValue(const std::optional<QDate>& date);
    bool Checked() const;
    void SetChecked(bool checked);

    // The end of the chosen day (23:59:59 local time) when the box is ticked and a date is
    // set, so that something due today is not late before the day is over; none otherwise.
    OptionalDate EndOfChosenDay() const;

    // Sets the font of the date and the box together.
    void SetTextSize(int pixels);

    QCheckBox* CheckBox = nullptr;
    QDateEdit* DateEdit = nullptr;

  private:
    void CheckBoxToggled(bool checked);
    bool myHasDate = false;
};

} // namespace platform
