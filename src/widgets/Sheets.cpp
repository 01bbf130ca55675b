/*
 * Each sheet is set up through MakeSheet before it shows; RemarksText reads its remarks area and
 * SayWhyNotSaved answers a save that stored nothing with a warning box over it.
 */
#include "widgets/Sheets.h"

#include "core/Fendrel.h"
#include "platform/MessageBox.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace widgets {

void MakeSheet(QDialog* sheet, const QString& designTitle, SheetClose close) {
    // CustomizeWindowHint turns off the default title-bar buttons, so only the title shows, plus
    // the close button for SheetClose::Button.
    Qt::WindowFlags flags = Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (close == SheetClose::Button)
        flags |= Qt::WindowCloseButtonHint;
    sheet->setWindowFlags(flags);
    sheet->setWindowModality(Qt::WindowModal);
    // An empty designTitle keeps the title the sheet already has.
    if (!designTitle.isEmpty())
        sheet->setWindowTitle(designTitle);
}

QString RemarksText(const QPlainTextEdit* area) {
    // toRawText ends each paragraph with U+2029, which the next step turns into a newline.
    QString text = area->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void SayWhyNotSaved(QWidget* sheet, const records::SaveResult& saved) {
    // A SaveResult that tests true stored its data, so there is nothing to say.
    if (saved)
        return;
    platform::MessageBox::Warn(sheet, Fendrel::TEXT_Warning(), Fendrel::TEXT_SaveFailed(),
                               records::FailureText(saved.Failure()), Fendrel::BUTTON_Ok());
}

} // namespace widgets
