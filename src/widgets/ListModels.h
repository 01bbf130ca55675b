#pragma once
// The models and delegates behind every window's lists. A list keeps its rows
// in one model (text, the record it shows, an icon) and draws them through a delegate, so
// refilling ten thousand rows is one model reset and never builds a widget per row.

#include "core/Pictures.h"
#include "records/Finders.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>

#include <functional>
#include <variant>
#include <vector>

class QListView;

// What a row carries besides its text: the record it shows, or (in a key's lease history)
// only the identifier of the lease's contact.
using RowTag = std::variant<std::monostate, ContactPtr, KeyPtr, LeasePtr, qint32>;

struct ListRow {
    QString text;
    RowTag tag;
    PicturePtr icon; // the picture drawn before the text; empty for plain lists
};

// One list's rows. The record pointers are shared: a click hands the very record of the
// row on, and it stays valid after the list has been refilled. A long list builds each row
// the first time it is asked for (drawn, clicked, read) and keeps it from then on.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Roles { IconRole = Qt::UserRole + 1 };
    using RowMaker = std::function<ListRow(int row)>;

    explicit RecordListModel(int rowHeight, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void Clear();
    // Replaces every row at once: one reset, whatever the number of rows.
    void SetRows(std::vector<ListRow> rows);
    // Replaces every row at once with count rows that makeRow builds when first asked for.
    void SetRows(int count, RowMaker makeRow);
    void AddRow(ListRow row);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int RowHeight() const { return rowHeight_; }
    const ListRow* Row(int row) const;
    QString Text(int row) const;
    PicturePtr Icon(int row) const;
    ContactPtr ContactAt(int row) const;
    KeyPtr KeyAt(int row) const;
    LeasePtr LeaseAt(int row) const;
    qint32 IdentifierAt(int row) const; // 0 when the row carries no identifier

  private:
    mutable std::vector<ListRow> rows_;
    mutable std::vector<bool> built_; // for rows that makeRow_ builds
    RowMaker makeRow_;
    int rowHeight_;
};

// Gives a list the rows a finder found; each row is built from its record the first time
// the list asks for it. What makeRow needs besides the record it holds by value.
template <typename Record, typename MakeRow>
void SetFoundRows(RecordListModel* model, const records::FoundRows<Record>& found, MakeRow makeRow) {
    model->SetRows(found.Count(), [found, makeRow](int row) {
        std::shared_ptr<Record> record = found.Load(row);
        return record ? makeRow(std::move(record)) : ListRow{};
    });
}

// A list that draws its own cells, as the window's paint handlers say. A row is split
// into columns (a width of -1 takes the rest); for every column the background handler
// runs first (false: the list's own selection highlight is drawn over what it painted),
// then the text handler (false: the list draws the row's text itself). The handlers get
// the cell's option, whose rectangle is the cell, and draw within it.
class CellPaintDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using CellPaint = std::function<bool(QPainter&, const QStyleOptionViewItem&, int row, int column)>;

    CellPaintDelegate(std::vector<int> columnWidths, CellPaint background, CellPaint text,
                      QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QRect CellRect(const QRect& rowRect, int column) const;
    int ColumnCount() const { return static_cast<int>(columnWidths_.size()); }

  private:
    std::vector<int> columnWidths_;
    CellPaint background_;
    CellPaint text_;
};

namespace listpaint {

// Where the list would put a cell's text: x its left edge, y the baseline of one line
// centred in the row (cell coordinates of the option's rectangle, as a point on the page).
QPoint CellTextPosition(const QStyleOptionViewItem& cell);

// The Overview's colours by list and selection. An invalid fill: the list's own background.
enum class OverviewKind { Overdue, Pending, Free };
QColor OverviewPaneColor(OverviewKind kind);
QColor OverviewRowFill(OverviewKind kind, bool selected);
QColor OverviewTextColor(OverviewKind kind, bool selected);
PicturePtr OverviewRowIcon(OverviewKind kind, bool selected, qreal scale);

// Draws a text in two lines split at the line break, the first bold, around the list's
// text position: the first line's baseline at y minus the bold line height plus 8, the
// second's at y plus 8. Further lines are not drawn.
void DrawTwoLineText(QPainter& g, const QStyleOptionViewItem& cell, const QString& text, const QColor& color);
// Draws one line of text 20 pixels right and 3 down of the list's text position.
void DrawIconRowText(QPainter& g, const QStyleOptionViewItem& cell, const QString& text, const QColor& color);
// Draws a whole picture scaled into a square of the given size at (x, 6) of the cell;
// nothing without a picture.
void DrawCellPicture(QPainter& g, const QStyleOptionViewItem& cell, const PicturePtr& picture, int size);

} // namespace listpaint

// Plain text rows of a fixed height (the contact and key lists).
class PlainRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Gives a list view its model and delegate and the settings that keep big refills cheap.
void AttachListModel(QListView* view, RecordListModel* model, QStyledItemDelegate* delegate);
