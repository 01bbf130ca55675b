#pragma once
// What the new-lease and return sheets share: the search over a picking list (field, clear
// button, list, rows and painting, the Return key in the field, picking a row).

#include "core/Pictures.h"
#include "records/Finders.h"
#include "widgets/FormBuilder.h"
#include "widgets/ListModels.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QListView;
class QPainter;
class QStyleOptionViewItem;

namespace platform {
class IconButton;
class SearchField;
} // namespace platform

namespace lending {

// What a picking list lists: the height of its rows, the picture before a row (the white
// one for a selected row, each with its double-resolution twin), and how the rows matching
// a search text go into the list, each with the picture given (a row is built when the list
// first shows it); false, the rows left as they are, when the search failed.
struct PickRows {
    using Picture = PicturePtr (*)();
    int rowHeight;
    Picture icon;
    Picture iconTwin;
    Picture selectedIcon;
    Picture selectedIconTwin;
    std::function<bool(const QString& text, const PicturePtr& icon, platform::SQLiteDatabase* connection,
                       RecordListModel& rows)>
        find;
};
// How a picking list names a key: "Front door(No. 12)", no blank before the bracket.
QString KeyRowText(const QString& no, const QString& shortname, const QString& keyNumber);

// Every contact matching the text, by family name descending.
PickRows ContactsToPick();
// The keys of the status matching the text.
PickRows KeysToPick(records::KeyStatusFilter status);

// A search over a picking list, as the lending sheets have it: the search field, the
// clear button beside it (shown while the field holds text; pressing it empties the field)
// and the list below. Return in the field asks for a search and never presses the sheet's
// default button. A click picks its row, also the row that is still selected; moving the
// selection with the keys picks as it goes. When to search and what a pick means is the
// sheet's.
class PickSearch : public QObject {
    Q_OBJECT
  public:
    PickSearch(QDialog* sheet, widgets::FormBuilder& form, const widgets::Spot& field,
               const widgets::Spot& clearButton, const widgets::Spot& list, PickRows rows);

    platform::SearchField* Field = nullptr;
    platform::IconButton* ClearButton = nullptr;
    QListView* List = nullptr;

    const RecordListModel& Rows() const { return *myRows; }
    // Lists the rows matching the field's text; a search that failed leaves the list as it
    // was and says why over the sheet. On the connection when one is given (the opening of
    // the sheet asks both lists on one).
    void Search(platform::SQLiteDatabase* connection = nullptr);
    // Lists this one row, selected, in place of any search's; the list's icon goes before it.
    // Selecting it picks it as a click would.
    void ShowOnly(const QString& text, RowTag tag);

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
