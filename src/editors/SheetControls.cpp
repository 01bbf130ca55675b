/*
 * Builds the record editors' sheets: MakeSheet turns a dialog into a window-modal white sheet, and
 * SheetBuilder creates each control as a child of that sheet, names it, places it in an
 * AnchorLayout made for the design size and gives it the 12-pixel Helvetica font. Every control
 * given a tab index is recorded in myTabs, and ChainTabs, called once all of them exist, links
 * them in index order. RemarksText and SayWhyNotSaved serve saving: one reads a remarks area's raw
 * text, the other warns over the sheet when a save failed.
 */
#include "editors/SheetControls.h"

#include "core/Fendrel.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace editors {
namespace {

// A pixel size, unlike a point size, does not grow or shrink with the screen's DPI setting.
QFont SheetFont(int pixelSize) {
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(pixelSize);
    return font;
}

// palette() hands back a copy, so the changed role takes effect only once the copy is set back on
// the control.
void Paint(QWidget* control, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = control->palette();
    palette.setColor(role, color);
    control->setPalette(palette);
}

} // namespace

QString RemarksText(const QPlainTextEdit* area) {
    QString text = area->document()->toRawText();
    // Raw text separates paragraphs with U+2029; each becomes a newline, so "a", U+2029, "b" comes
    // back as "a\nb".
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void SayWhyNotSaved(QWidget* sheet, const records::SaveResult& saved) {
    // A SaveResult that tests true is a success, and nothing is shown.
    if (saved)
        return;
    platform::MessageBox::Warn(sheet, Fendrel::TEXT_Warning(), Fendrel::TEXT_SaveFailed(),
                               records::FailureText(saved.Failure()), Fendrel::BUTTON_Ok());
}

void MakeSheet(QDialog* sheet, const QString& designTitle) {
    // CustomizeWindowHint drops the default decorations, so only the hints listed after it, the
    // title and the close button, remain.
    sheet->setWindowFlags(Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(designTitle);
    // Without this the white Window role set below would not be painted behind the controls.
    sheet->setAutoFillBackground(true);
    Paint(sheet, QPalette::Window, Qt::white);
}

SheetBuilder::SheetBuilder(QDialog* sheet, const QSize& designSize)
    : mySheet(sheet), myLayout(new platform::AnchorLayout(designSize, sheet)) {}

void SheetBuilder::Place(QWidget* control, const char* name, const QRect& figures, platform::Locks locks) {
    control->setObjectName(QString::fromLatin1(name));
    myLayout->AddWidget(control, figures, locks);
}

template <typename Control>
Control* SheetBuilder::Add(const char* name, const QRect& figures, platform::Locks locks) {
    // The sheet is the parent, so the control is deleted with it.
    auto* control = new Control(mySheet);
    Place(control, name, figures, locks);
    // The font is set after placing; Header sets a larger one afterwards.
    control->setFont(SheetFont(12));
    return control;
}

void SheetBuilder::Tab(QWidget* control, int tabIndex) {
    // Indices are not checked: duplicates and gaps are kept as given.
    myTabs.emplace_back(tabIndex, control);
}

QLabel* SheetBuilder::Label(const char* name, const QRect& figures, const QString& text,
                            platform::Locks locks) {
    auto* label = Add<QLabel>(name, figures, locks);
    label->setText(text);
    // Plain text, so a caption holding markup is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Paint(label, QPalette::WindowText, Qt::black);
    return label;
}

QLabel* SheetBuilder::Header(const char* name, const QRect& figures, const QString& text,
                             platform::Locks locks) {
    QLabel* header = Label(name, figures, text, locks);
    header->setFont(SheetFont(25));
    Paint(header, QPalette::WindowText, QColor(0x21, 0x6B, 0xAA));
    return header;
}

QLineEdit* SheetBuilder::Field(const char* name, const QRect& figures, int tabIndex, platform::Locks locks) {
    auto* field = Add<QLineEdit>(name, figures, locks);
    // No length limit: what is typed is kept whole.
    field->setMaxLength(std::numeric_limits<int>::max());
    Tab(field, tabIndex);
    return field;
}

QPlainTextEdit* SheetBuilder::Remarks(const char* name, const QRect& figures, int tabIndex,
                                      platform::Locks locks) {
    auto* area = Add<QPlainTextEdit>(name, figures, locks);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab leaves the area, so the keyboard order goes on to the buttons.
    area->setTabChangesFocus(true);
    Tab(area, tabIndex);
    return area;
}

QPushButton* SheetBuilder::Button(const char* name, const QRect& figures, const QString& text, int tabIndex,
                                  platform::Locks locks) {
    auto* button = Add<QPushButton>(name, figures, locks);
    button->setText(text);
    // Focus alone never makes a button the default, so Enter does not press whichever button has
    // the focus.
    button->setAutoDefault(false);
    Tab(button, tabIndex);
    return button;
}

QCheckBox* SheetBuilder::CheckBox(const char* name, const QRect& figures, const QString& text, int tabIndex,
                                  platform::Locks locks) {
    auto* box = Add<QCheckBox>(name, figures, locks);
    box->setText(text);
    Tab(box, tabIndex);
    return box;
}

void SheetBuilder::ChainTabs() {
    // stable_sort keeps equal indices in the order they were added: indices 3, 1, 3 chain as 1,
    // then the first 3, then the second 3.
    std::stable_sort(myTabs.begin(), myTabs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // With fewer than two recorded controls the loop does not run and the order stays as Qt made
    // it.
    for (size_t i = 1; i < myTabs.size(); ++i)
        QWidget::setTabOrder(myTabs[i - 1].second, myTabs[i].second);
}

} // namespace editors
