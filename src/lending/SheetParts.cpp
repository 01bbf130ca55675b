/*
 * Builds the picking lists shared by the lending sheets. ContactsToPick and KeysToPick bundle a
 * row height, four pictures and a find function, and PickSearch wires a search field, a clear
 * button and a list around one such bundle. Search picks the normal or double-resolution icon by
 * the sheet's scale factor and hands the field text, that icon, a read connection and the list
 * model to the bundle's find. Field, button and list events reach the sheet only through the
 * TextChanged, ReturnPressed, Picked and Cleared signals, and an event filter on the sheet stops
 * Return in the field from reaching it.
 */
#include "lending/SheetParts.h"

#include "core/Fendrel.h"
#include "platform/IconButton.h"
#include "platform/ScaleFactor.h"
#include "platform/SearchField.h"
#include "widgets/UnreadRegister.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace lending {
namespace {

// Both the main Return key and the keypad Enter key count, so either one is held back from the
// sheet.
bool IsReturnKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

QString KeyRowText(const QString& no, const QString& shortname, const QString& keyNumber) {
    // For example, shortname "Shed", no "Nr." and keyNumber "4" give "Shed(Nr. 4)".
    return shortname + QLatin1Char('(') + no + QLatin1Char(' ') + keyNumber + QLatin1Char(')');
}

// ---------------------------------------------------------------------------------------
// What the lists list

PickRows ContactsToPick() {
    return {25,
            user_male16,
            user_male16x2,
            user_male16white,
            user_male16whitex2,
            [](const QString& text, const PicturePtr& icon, platform::SQLiteDatabase* connection,
               RecordListModel& rows) {
                // Contacts are ordered by family name, descending, whatever the text.
                auto found = records::FindRows<OBJECT_Contact>(
                    records::ContactsMatchingQuery(text, records::ContactOrder::ByFamilyNameDescending),
                    connection);
                // On failure the model is not touched, so the list keeps what the last successful
                // search put there.
                if (!found)
                    return false;
                SetFoundRows(&rows, *found, [icon](ContactPtr contact) {
                    return ListRow{contact->ListName(), std::move(contact), icon};
                });
                return true;
            }};
}

PickRows KeysToPick(records::KeyStatusFilter status) {
    return {30,
            key16,
            key16x2,
            key16white,
            key16whitex2,
            [status](const QString& text, const PicturePtr& icon, platform::SQLiteDatabase* connection,
                     RecordListModel& rows) {
                auto found =
                    records::FindRows<OBJECT_Key>(records::KeysMatchingQuery(text, status), connection);
                if (!found)
                    return false;
                // The init-capture reads the localized "No." text once per search rather than once
                // per row.
                SetFoundRows(&rows, *found, [icon, no = Fendrel::TEXT_No()](KeyPtr key) {
                    return ListRow{KeyRowText(no, key->Shortname, key->KeyNumber), std::move(key), icon};
                });
                return true;
            }};
}

// ---------------------------------------------------------------------------------------
// The search over a picking list

PickSearch::PickSearch(QDialog* sheet, widgets::FormBuilder& form, const widgets::Spot& field,
                       const widgets::Spot& clearButton, const widgets::Spot& list, PickRows rows)
    : QObject(sheet), mySheet(sheet), myPickRows(std::move(rows)) {
    // Runs before the connects below, because the cleared lambda and the visibility toggle both
    // use ClearButton.
    ClearButton = form.ClearButton(clearButton);
    // A bordered list whose rows are painted by PaintRow.
    List = form.List(list, QFrame::StyledPanel);
    // The model is a child of this PickSearch, and the PickSearch is a child of the sheet, so the
    // sheet's destruction frees both.
    myRows = new RecordListModel(myPickRows.rowHeight, this);
    AttachListModel(
        List, myRows,
        new CellPaintDelegate(
            {-1}, {},
            [this](QPainter& g, const QStyleOptionViewItem& o, int r, int c) { return PaintRow(g, o, r, c); },
            sheet));
    Field = form.SearchField(field);

    // The button shows only while the field holds text, and the signal fires for text set from
    // code as well as for typing.
    connect(Field, &QLineEdit::textChanged, this, [this](const QString& text) {
        ClearButton->setVisible(!text.isEmpty());
        Q_EMIT TextChanged();
    });
    connect(Field, &QLineEdit::returnPressed, this, &PickSearch::ReturnPressed);
    // The text is emptied first, so TextChanged reaches the sheet before Cleared.
    connect(ClearButton, &platform::IconButton::pressed, this, [this] {
        Field->setText(QString());
        Q_EMIT Cleared();
    });
    // A press emits Picked even on a row that is already selected, which a selection change alone
    // would not report.
    connect(List, &QListView::pressed, this,
            [this](const QModelIndex& index) { Q_EMIT Picked(index.row()); });
    connect(List->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& index) {
                // The row is picked only when it is also selected, so a current-row move that
                // leaves no selection picks nothing.
                if (List->selectionModel()->isSelected(index))
                    Q_EMIT Picked(index.row());
            });
    // The field passes Return on to the sheet once it has asked for the search.
    sheet->installEventFilter(this);
}

void PickSearch::Search(platform::SQLiteDatabase* connection) {
    // The search's own connection when none is given, so that a failure is known for what it is.
    std::unique_ptr<platform::SQLiteDatabase> own;
    // A connection that exists but is not connected is also replaced. The own connection lives
    // only until this call returns.
    if (!connection || !connection->IsConnected()) {
        own = widgets::ConnectToRead(mySheet);
        if (!own)
            return;
        connection = own.get();
    }
    // A search that could not run keeps the rows of the last one that did.
    const PicturePtr icon = Twin() ? myPickRows.iconTwin() : myPickRows.icon();
    // Example: at scale factor 2.0 Twin is true, so the rows get iconTwin. At 1.0 they get icon.
    if (myPickRows.find(Field->text(), icon, connection, *myRows))
        widgets::RegisterRead();
    else
        widgets::SayNotRead(mySheet, widgets::FailureOf(*connection));
}

void PickSearch::ShowOnly(const QString& text, RowTag tag) {
    myRows->SetRows({ListRow{text, std::move(tag), Twin() ? myPickRows.iconTwin() : myPickRows.icon()}});
    List->selectionModel()->setCurrentIndex(myRows->index(0), QItemSelectionModel::ClearAndSelect);
}

bool PickSearch::eventFilter(QObject* watched, QEvent* event) {
    // Only a key press on the sheet, with the focus in this search's field, is swallowed. A second
    // PickSearch on the same sheet filters for its own field.
    if (watched == mySheet && event->type() == QEvent::KeyPress && mySheet->focusWidget() == Field &&
        IsReturnKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool PickSearch::PaintRow(QPainter& g, const QStyleOptionViewItem& option, int row, int column) const {
    const bool selected = option.state & QStyle::State_Selected;
    // The text is drawn in every column: white on a selected row, black otherwise.
    listpaint::DrawIconRowText(g, option, myRows->Text(row), selected ? Qt::white : Qt::black);
    if (column == 0) {
        // Unselected rows use the icon stored with the row, and selected rows swap in the white
        // picture for the current resolution.
        const PicturePtr icon = !selected ? myRows->Icon(row)
                                : Twin()  ? myPickRows.selectedIconTwin()
                                          : myPickRows.selectedIcon();
        listpaint::DrawCellPicture(g, option, icon, 16);
    }
    return true;
}

bool PickSearch::Twin() const {
    return platform::ScaleFactor(mySheet) > 1.0;
}

} // namespace lending
