#pragma once
// What the new-lease and return sheets share: their fonts and labels, the search field
// with its clear button, the picking lists with their rows and painting, and the Return
// key in a search field (it runs the search and never presses the sheet's default button).

#include "core/Pictures.h"
#include "mainwindow/ListModels.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"

#include <QColor>
#include <QRect>
#include <QString>

class QLabel;
class QListView;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;
class QWidget;

namespace platform {
class AnchorLayout;
class IconButton;
class SearchField;
} // namespace platform

namespace lending {

QFont SheetFont(int pixels);

QLabel* MakeLabel(QWidget* sheet, platform::AnchorLayout* layout, const char* name, const QRect& figures,
                  int locks, int size, const QColor& color);
QPushButton* MakeButton(QWidget* sheet, platform::AnchorLayout* layout, const char* name,
                        const QRect& figures, int locks);
platform::SearchField* MakeSearchField(QWidget* sheet, platform::AnchorLayout* layout, const char* name,
                                       const QRect& figures, int locks);
// The clear button beside a search field: hidden, no focus, its help tag as it always was.
platform::IconButton* MakeClearButton(QWidget* sheet, platform::AnchorLayout* layout, const char* name,
                                      const QRect& figures, int locks);
// A bordered one-column picking list; the rows' cells are painted by paint.
QListView* MakePickList(QWidget* sheet, platform::AnchorLayout* layout, const char* name,
                        const QRect& figures, int locks, RecordListModel* rows,
                        CellPaintDelegate::CellPaint paint);

// "Front door(No. 12)": no blank before the bracket.
QString KeyRowText(const QString& no, const OBJECT_Key& key);
QString ContactRowText(const OBJECT_Contact& contact);

// One row of a picking list: its text 20 to the right of the list's place for it, black
// or white when selected, and its icon in 16 x 16 (the white one for a selected row).
bool PaintPickRow(QPainter& g, const QStyleOptionViewItem& option, const RecordListModel& rows, int row,
                  int column, const PicturePtr& selectedIcon);

// True for Return or Enter.
bool IsReturnKey(int key);

} // namespace lending
