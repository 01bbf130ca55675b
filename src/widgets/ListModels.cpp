/*
 * Keeps each list's rows in one model and paints them through a delegate. RecordListModel holds
 * its rows either whole, or as a count plus a maker that builds each row the first time Row
 * reaches it; data, Text, Icon and the typed getters all go through Row. CellPaintDelegate splits
 * each row into columns by fixed widths and, per column, asks the window's background and text
 * handlers to draw before falling back to the list's own highlight and text. The listpaint
 * functions give those handlers the Overview's colours and icons and draw text and pictures at the
 * list's text position. AttachListModel wires a view to a model and delegate with single-row
 * selection, no editing and uniform row heights.
 */
#include "widgets/ListModels.h"

#include "widgets/Look.h"

#include <QApplication>
#include <QListView>
#include <QPainter>

namespace {

// Where the list would put the text of a cell: a small inset from the cell's left edge,
// and the baseline of one line centred in the row.
constexpr int kCellInset = 3;

// Centres one line of the font in the rect and returns its baseline: a rect at top 10 and height
// 25, with a font 15 high and an ascent of 12, gives 10 + 5 + 12 = 27.
int SingleLineBaseline(const QRect& rect, const QFontMetrics& metrics) {
    return rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
}

// Null when the index belongs to another model or to none.
const RecordListModel* ModelOf(const QModelIndex& index) {
    return qobject_cast<const RecordListModel*>(index.model());
}

// Draws nothing for an empty pointer or a null image; save and restore keep the smooth-scaling
// hint from reaching later drawing.
void DrawPicture(QPainter* painter, const PicturePtr& picture, const QRect& target) {
    if (!picture || picture->isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, *picture);
    painter->restore();
}

// The list's own selection highlight (or nothing for an unselected row).
void DrawListHighlight(QPainter* painter, const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_Selected))
        return;
    // Clearing the background brush leaves only the style's selection panel, so the highlight does
    // not paint over the cell with the option's own background.
    QStyleOptionViewItem panel = option;
    panel.backgroundBrush = QBrush();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
}

// Rows of a RecordListModel take its fixed height; any other model gets the fallback.
int RowHeightOf(const QModelIndex& index, int fallback) {
    const RecordListModel* model = ModelOf(index);
    return model ? model->RowHeight() : fallback;
}

} // namespace

// ---- RecordListModel ----

RecordListModel::RecordListModel(int rowHeight, QObject* parent)
    : QAbstractListModel(parent), rowHeight_(rowHeight) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    // Checks the row against RowCount first, so a stale index past the end returns an empty value
    // instead of reaching Row.
    if (!index.isValid() || index.row() >= RowCount())
        return {};
    // Every row has the same height, so the height builds no row.
    if (role == Qt::SizeHintRole)
        return QSize(-1, rowHeight_);
    // May build the row through the maker on first use.
    const ListRow* row = Row(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->text;
    case IconRole:
        // The icon travels as a copy of the image in a QVariant; a row without one returns an
        // empty value.
        return row->icon ? QVariant(*row->icon) : QVariant();
    default:
        return {};
    }
}

void RecordListModel::Clear() {
    // An empty model is left as it is, with no reset signals sent to the view.
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    built_.clear();
    makeRow_ = nullptr;
    endResetModel();
}

// One reset however many rows; the whole rows need no maker, so any earlier one is dropped with
// its built flags.
void RecordListModel::SetRows(std::vector<ListRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    built_.clear();
    makeRow_ = nullptr;
    endResetModel();
}

// A negative count is treated as zero; rows start empty and built_ marks all of them unbuilt until
// Row asks the maker for them.
void RecordListModel::SetRows(int count, RowMaker makeRow) {
    beginResetModel();
    rows_.clear();
    rows_.resize(static_cast<size_t>(std::max(count, 0)));
    built_.assign(rows_.size(), false);
    makeRow_ = std::move(makeRow);
    endResetModel();
}

// With a maker, built_ grows with rows_ so that its index stays in step, and the appended row is
// marked built so the maker never overwrites it.
void RecordListModel::AddRow(ListRow row) {
    const int position = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), position, position);
    rows_.push_back(std::move(row));
    if (makeRow_)
        built_.push_back(true);
    endInsertRows();
}

// Returns null for any row out of range. Const, yet it builds an unbuilt row through the maker
// into the mutable rows_ and marks it built, so later calls return the same stored row without
// asking the maker again.
const ListRow* RecordListModel::Row(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    const auto at = static_cast<size_t>(row);
    if (makeRow_ && !built_[at]) {
        rows_[at] = makeRow_(row);
        built_[at] = true;
    }
    return &rows_[at];
}

QString RecordListModel::Text(int row) const {
    const ListRow* r = Row(row);
    return r ? r->text : QString();
}

PicturePtr RecordListModel::Icon(int row) const {
    const ListRow* r = Row(row);
    return r ? r->icon : PicturePtr();
}

// Gives the tag as T, or T's default (an empty pointer or 0) when the row is missing or its tag
// holds another alternative.
template <typename T> static T TagAs(const ListRow* row) {
    if (!row)
        return T{};
    if (const T* value = std::get_if<T>(&row->tag))
        return *value;
    return T{};
}

ContactPtr RecordListModel::ContactAt(int row) const {
    return TagAs<ContactPtr>(Row(row));
}
KeyPtr RecordListModel::KeyAt(int row) const {
    return TagAs<KeyPtr>(Row(row));
}
LeasePtr RecordListModel::LeaseAt(int row) const {
    return TagAs<LeasePtr>(Row(row));
}

qint32 RecordListModel::IdentifierAt(int row) const {
    return TagAs<qint32>(Row(row));
}

// ---- Cell painting ----

CellPaintDelegate::CellPaintDelegate(std::vector<int> columnWidths, CellPaint background, CellPaint text,
                                     QObject* parent)
    : QStyledItemDelegate(parent), columnWidths_(std::move(columnWidths)), background_(std::move(background)),
      text_(std::move(text)) {
    // With no widths given, the row becomes one column of width -1, which takes the whole row.
    if (columnWidths_.empty())
        columnWidths_.push_back(-1);
}

// Sums the widths of the earlier columns, a -1 width counting as 0, then ends the cell at its
// width or at the row's right edge. With widths {100, -1, 50} on a row from 0 to 299: column 1
// runs from 100 to 299, and column 2 also starts at 100 and ends at min(299, 149) = 149.
QRect CellPaintDelegate::CellRect(const QRect& rowRect, int column) const {
    int left = rowRect.left();
    for (int c = 0; c < column && c < ColumnCount(); ++c)
        left += columnWidths_[static_cast<size_t>(c)] < 0 ? 0 : columnWidths_[static_cast<size_t>(c)];
    const int width = columnWidths_[static_cast<size_t>(column)];
    const int right = width < 0 ? rowRect.right() : std::min(rowRect.right(), left + width - 1);
    return QRect(QPoint(left, rowRect.top()), QPoint(right, rowRect.bottom()));
}

void CellPaintDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    // Fills font, palette and state from the index once for the row; each cell then copies it and
    // only changes the rect.
    initStyleOption(&row, index);
    for (int column = 0; column < ColumnCount(); ++column) {
        QStyleOptionViewItem cell = row;
        cell.rect = CellRect(option.rect, column);
        // A cell whose left edge lies past the row's right edge gives an empty rect and is
        // skipped.
        if (!cell.rect.isValid())
            continue;
        // Clipping keeps each handler inside its cell, and the separate save and restore around
        // the background and text steps keep a handler's pen, font or hints from carrying into the
        // next step or column.
        painter->save();
        painter->setClipRect(cell.rect);
        // The list's highlight is drawn only when there is no background handler or when it
        // returns false.
        if (!(background_ && background_(*painter, cell, index.row(), column)))
            DrawListHighlight(painter, cell);
        painter->restore();

        painter->save();
        painter->setClipRect(cell.rect);
        const bool drawn = text_ && text_(*painter, cell, index.row(), column);
        // The built-in text is drawn only in the first column; later columns without a drawing
        // text handler stay without text.
        if (!drawn && column == 0) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const QPoint at = listpaint::CellTextPosition(cell);
            painter->setFont(cell.font);
            painter->setPen(cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
            painter->drawText(at, text);
        }
        painter->restore();
    }
}

QSize CellPaintDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(option);
    // 25 is the height used when the model is not a RecordListModel; the width is left to the
    // view.
    return QSize(0, RowHeightOf(index, 25));
}

namespace listpaint {

QPoint CellTextPosition(const QStyleOptionViewItem& cell) {
    return QPoint(cell.rect.left() + kCellInset, SingleLineBaseline(cell.rect, QFontMetrics(cell.font)));
}

QColor OverviewPaneColor(OverviewKind kind) {
    switch (kind) {
    case OverviewKind::Overdue:
        return widgets::kDarkBlue;
    case OverviewKind::Pending:
        return widgets::kLightBlue;
    case OverviewKind::Free:
        break;
    }
    return QColor(Qt::white);
}

// The Free list gets an invalid colour, meaning the list's own background; the other lists turn
// white when selected.
QColor OverviewRowFill(OverviewKind kind, bool selected) {
    if (kind == OverviewKind::Free)
        return QColor();
    return selected ? QColor(Qt::white) : OverviewPaneColor(kind);
}

QColor OverviewTextColor(OverviewKind kind, bool selected) {
    if (kind == OverviewKind::Overdue)
        return selected ? QColor(Qt::black) : QColor(Qt::white);
    return selected ? QColor(Qt::white) : widgets::kDarkBlue;
}

// Overdue unselected and Pending selected get the white key, the other two cases the blue one; a
// scale above 1 picks the double-size pictures.
PicturePtr OverviewRowIcon(OverviewKind kind, bool selected, qreal scale) {
    // The dark band wants the white key, the light lists the blue one; selection swaps them.
    const bool white = (kind == OverviewKind::Overdue) != selected;
    if (scale > 1.0)
        return white ? key25whitex2() : key25x2();
    return white ? key25white() : key25();
}

void DrawTwoLineText(QPainter& g, const QStyleOptionViewItem& cell, const QString& text,
                     const QColor& color) {
    if (text.isEmpty())
        return;
    // Only the first two parts are drawn; text without a line break draws just the bold line.
    const QStringList parts = text.split(QLatin1Char('\n'));
    QFont regular = cell.font;
    QFont bold = regular;
    bold.setBold(true);
    const QFontMetrics regularMetrics(regular);
    const QFontMetrics boldMetrics(bold);
    const QPoint at = CellTextPosition(cell);
    // The width for eliding leaves the same inset on the right as on the left of the text.
    const int width = cell.rect.right() - at.x() - kCellInset;

    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    g.setPen(color);
    g.setFont(bold);
    g.drawText(QPoint(at.x(), at.y() - boldMetrics.height() + 8),
               boldMetrics.elidedText(parts.at(0), Qt::ElideRight, width));
    if (parts.size() > 1) {
        g.setFont(regular);
        g.drawText(QPoint(at.x(), at.y() + 8), regularMetrics.elidedText(parts.at(1), Qt::ElideRight, width));
    }
}

void DrawIconRowText(QPainter& g, const QStyleOptionViewItem& cell, const QString& text,
                     const QColor& color) {
    if (text.isEmpty())
        return;
    // The text moves right to leave room for the row's icon; it is elided so that it ends one
    // inset before the cell's right edge.
    const QPoint at = CellTextPosition(cell) + QPoint(20, 3);
    const QFontMetrics metrics(cell.font);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    g.setFont(cell.font);
    g.setPen(color);
    g.drawText(at, metrics.elidedText(text, Qt::ElideRight, cell.rect.right() - at.x() - kCellInset));
}

void DrawCellPicture(QPainter& g, const QStyleOptionViewItem& cell, const PicturePtr& picture, int size) {
    DrawPicture(&g, picture, QRect(cell.rect.left() + kCellInset, cell.rect.top() + 6, size, size));
}

} // namespace listpaint

// ---- PlainRowDelegate ----

QSize PlainRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Keeps the style's width and only replaces the height.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(RowHeightOf(index, size.height()));
    return size;
}

void AttachListModel(QListView* view, RecordListModel* model, QStyledItemDelegate* delegate) {
    if (!view)
        return;
    // setModel builds a new selection model for the view and leaves the old one alive, so the old
    // one is deleted once the view has moved on to another.
    QItemSelectionModel* oldSelection = view->selectionModel();
    view->setModel(model);
    if (oldSelection && oldSelection != view->selectionModel())
        oldSelection->deleteLater();
    view->setItemDelegate(delegate);
    // Every row of a list has the same height: the view then never asks each of ten
    // thousand rows for its size.
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
}
