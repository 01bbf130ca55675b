#pragma once
// What the new-lease and return sheets share: the sheet window, their fonts and labels,
// and the search over a picking list (field, clear button, list, rows and painting, the
// Return key in the field, picking a row).

#include "core/Pictures.h"
#include "mainwindow/ListModels.h"
#include "records/Finders.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QDialog;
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

// Sheet, title bar with only the close button, window-modal, of a fixed size.
void MakeSheet(QDialog* sheet, const QSize& size);

QLabel* MakeLabel(QWidget* sheet, platform::AnchorLayout* layout, const char* name, const QRect& figures,
                  int locks, int size, const QColor& color);
QPushButton* MakeButton(QWidget* sheet, platform::AnchorLayout* layout, const char* name,
                        const QRect& figures, int locks);

// What a picking list lists: the height of its rows, the picture before a row (the white
// one for a selected row, each with its double-resolution twin), and the rows matching a
// search text, each with the picture given (std::nullopt when the search failed).
struct PickRows {
    using Picture = PicturePtr (*)();
    int rowHeight;
    Picture icon;
    Picture iconTwin;
    Picture selectedIcon;
    Picture selectedIconTwin;
    std::function<std::optional<std::vector<ListRow>>(const QString& text, const PicturePtr& icon,
                                                      platform::SQLiteDatabase* connection)>
        find;
};
// Every contact matching the text, by family name descending.
PickRows ContactsToPick();
// The keys of the status matching the text.
PickRows KeysToPick(records::KeyStatusFilter status);

// A control's name and its figures in the sheet.
struct Spot {
    const char* name;
    QRect figures;
};

// A search over a picking list, as the lending sheets have it: the search field, the
// clear button beside it (shown while the field holds text; pressing it empties the field)
// and the list below. Return in the field asks for a search and never presses the sheet's
// default button. A click picks its row, also the row that is still selected; moving the
// selection with the keys picks as it goes. When to search and what a pick means is the
// sheet's.
class PickSearch : public QObject {
    Q_OBJECT
  public:
    PickSearch(QDialog* sheet, platform::AnchorLayout* layout, const Spot& field, const Spot& clearButton,
               const Spot& list, PickRows rows);

    platform::SearchField* Field = nullptr;
    platform::IconButton* ClearButton = nullptr;
    QListView* List = nullptr;

    const RecordListModel& Rows() const { return *myRows; }
    // Lists the rows matching the field's text; a failed search leaves the list empty.
    // On the connection when one is given (the opening of the sheet asks both lists on one).
    void Search(platform::SQLiteDatabase* connection = nullptr);

  Q_SIGNALS:
    // The field's text changed, by typing or from code.
    void TextChanged();
    void ReturnPressed();
    void Picked(int row);
    // The clear button emptied the field.
    void Cleared();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool PaintRow(QPainter& g, const QStyleOptionViewItem& option, int row, int column) const;
    bool Twin() const;

    QDialog* mySheet;
    PickRows myPickRows;
    RecordListModel* myRows = nullptr;
};

} // namespace lending
