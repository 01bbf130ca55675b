#pragma once
// What the two record editors build their sheets from: a window-modal sheet with a white
// background, and labels, text fields, a remarks area and buttons placed by their figures
// in the sheet's anchor layout, all in the sheets' one font.

#include "platform/AnchorLayout.h"
#include "records/SaveResult.h"

#include <QString>

#include <utility>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace editors {

// The text of a remarks area exactly as it stands (toPlainText would turn non-breaking
// spaces into plain ones).
QString RemarksText(const QPlainTextEdit* area);

// Tells the user, over the sheet, why its save stored nothing; the sheet stays open for a
// retry. Nothing is said for a save that succeeded. Every sheet that saves says it this way.
void SayWhyNotSaved(QWidget* sheet, const records::SaveResult& saved);

// Sheet, title bar with only the close button, window-modal, white.
void MakeSheet(QDialog* sheet, const QString& designTitle);

class SheetBuilder {
  public:
    SheetBuilder(QDialog* sheet, const QSize& designSize);

    QLabel* Label(const char* name, const QRect& figures, const QString& text,
                  platform::Locks locks = platform::LockLeft | platform::LockTop);
    // The blue heading of a sheet.
    QLabel* Header(const char* name, const QRect& figures, const QString& text, platform::Locks locks);
    QLineEdit* Field(const char* name, const QRect& figures, int tabIndex,
                     platform::Locks locks = platform::LockLeft | platform::LockTop);
    QPlainTextEdit* Remarks(const char* name, const QRect& figures, int tabIndex, platform::Locks locks);
    QPushButton* Button(const char* name, const QRect& figures, const QString& text, int tabIndex,
                        platform::Locks locks);
    QCheckBox* CheckBox(const char* name, const QRect& figures, const QString& text, int tabIndex,
                        platform::Locks locks = platform::LockLeft | platform::LockTop);
    // Places a control made elsewhere.
    void Place(QWidget* control, const char* name, const QRect& figures, platform::Locks locks);
    // Chains the controls given a tab index, in the order of their indices.
    void ChainTabs();

  private:
    // A new control of the sheet, named, placed and in the sheets' font.
    template <typename Control> Control* Add(const char* name, const QRect& figures, platform::Locks locks);
    void Tab(QWidget* control, int tabIndex);

    QDialog* mySheet;
    platform::AnchorLayout* myLayout;
    std::vector<std::pair<int, QWidget*>> myTabs;
};

} // namespace editors
