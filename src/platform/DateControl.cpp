/*
 * Pairs a check box with a date field whose lowest date, kNoDate, stands for no date: the field
 * shows a blank for it, and the dateChanged handler keeps myHasDate true only while another date
 * is set. Ticking the box enables the field and, when it holds no date, fills in today.
 */
#include "platform/DateControl.h"

#include "platform/Clock.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLocale>

namespace platform {

namespace {
// The field shows no date while it sits on this day, which no one ever picks.
const QDate kNoDate(1900, 1, 1);
} // namespace

DateControl::DateControl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    CheckBox = new QCheckBox(this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    layout->addWidget(CheckBox);

    DateEdit = new QDateEdit(this);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    // The minimum doubles as the no-date value: Qt shows the special value text, a single space,
    // whenever the date equals the minimum.
    DateEdit->setMinimumDate(kNoDate);
    DateEdit->setSpecialValueText(QStringLiteral(" "));
    DateEdit->setDate(kNoDate);
    DateEdit->setEnabled(false);
    layout->addWidget(DateEdit, 1);

    // The box takes the keyboard focus; the date follows it in the tab chain.
    setFocusProxy(CheckBox);
    connect(CheckBox, &QCheckBox::toggled, this, &DateControl::CheckBoxToggled);
    connect(DateEdit, &QDateEdit::dateChanged, this,
            [this](const QDate& date) { myHasDate = date != kNoDate; });
}

std::optional<QDate> DateControl::DateValue() const {
    if (!myHasDate)
        return std::nullopt;
    return DateEdit->date();
}

void DateControl::SetDateValue(const std::optional<QDate>& date) {
    // None, an invalid date, or any date on or before kNoDate all land on kNoDate, which leaves
    // the field blank and myHasDate false.
    DateEdit->setDate(date && date->isValid() && *date > kNoDate ? *date : kNoDate);
}

bool DateControl::Checked() const {
    return CheckBox->isChecked();
}

void DateControl::SetChecked(bool checked) {
    CheckBox->setChecked(checked);
    // setChecked emits toggled only when the state changes, so the field's enabled state is set
    // here as well.
    DateEdit->setEnabled(checked);
}

OptionalDate DateControl::EndOfChosenDay() const {
    const auto date = DateValue();
    if (!Checked() || !date)
        return std::nullopt;
    return QDateTime(*date, QTime(23, 59, 59));
}

void DateControl::SetTextSize(int pixels) {
    QFont font = DateEdit->font();
    font.setPixelSize(pixels);
    DateEdit->setFont(font);
    CheckBox->setFont(font);
}

void DateControl::CheckBoxToggled(bool checked) {
    DateEdit->setEnabled(checked);
    if (checked && !myHasDate)
        SetDateValue(Clock::Now().date());
}

} // namespace platform
