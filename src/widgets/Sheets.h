#pragma once
// What every sheet shares: how it stands over its window, the text of a remarks area, and
// how it says that a save stored nothing.

#include "records/SaveResult.h"

#include <QString>

class QDialog;
class QPlainTextEdit;
class QWidget;

namespace widgets {

// Whether the sheet's title bar offers its close button.
enum class SheetClose { Button, None };

// A sheet: window-modal over its window, a title bar with at most the close button.
void MakeSheet(QDialog* sheet, const QString& designTitle = QString(), SheetClose close = SheetClose::Button);

// The text of a remarks area exactly as it stands (toPlainText would turn non-breaking
// spaces into plain ones).
QString RemarksText(const QPlainTextEdit* area);

// Tells the user, over the sheet, why its save stored nothing; the sheet stays open for a
// retry. Nothing is said for a save that succeeded. Every sheet that saves says it this way.
void SayWhyNotSaved(QWidget* sheet, const records::SaveResult& saved);

} // namespace widgets
