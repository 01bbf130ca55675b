#include "lending/SheetParts.h"

#include "platform/AnchorLayout.h"
#include "platform/IconButton.h"
#include "platform/SearchField.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>

namespace lending {

QFont SheetFont(int pixels) {
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(pixels);
    return font;
}

QLabel* MakeLabel(QWidget* sheet, platform::AnchorLayout* layout, const char* name, const QRect& figures,
                  int locks, int size, const QColor& color) {
    auto* label = new QLabel(sheet);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(SheetFont(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
    layout->AddWidget(label, figures, locks);
    return label;
}

QPushButton* MakeButton(QWidget* sheet, platform::AnchorLayout* layout, const char* name,
                        const QRect& figures, int locks) {
    auto* button = new QPushButton(sheet);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(SheetFont(12));
    button->setAutoDefault(false);
    layout->AddWidget(button, figures, locks);
    return button;
}

platform::SearchField* MakeSearchField(QWidget* sheet, platform::AnchorLayout* layout, const char* name,
                                       const QRect& figures, int locks) {
    auto* field = new platform::SearchField(sheet);
    field->setObjectName(QString::fromLatin1(name));
    field->setFont(SheetFont(12));
    field->setFocusPolicy(Qt::StrongFocus);
    layout->AddWidget(field, figures, locks);
    return field;
}

platform::IconButton* MakeClearButton(QWidget* sheet, platform::AnchorLayout* layout, const char* name,
                                      const QRect& figures, int locks) {
    auto* button = new platform::IconButton(sheet);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->SetPictures(close25(), close25x2());
    button->setToolTip(QStringLiteral("Suchbegriff entfernen"));
    button->setVisible(false);
    layout->AddWidget(button, figures, locks);
    return button;
}

QListView* MakePickList(QWidget* sheet, platform::AnchorLayout* layout, const char* name,
                        const QRect& figures, int locks, RecordListModel* rows,
                        CellPaintDelegate::CellPaint paint) {
    auto* list = new QListView(sheet);
    list->setObjectName(QString::fromLatin1(name));
    list->setFont(SheetFont(12));
    list->setFocusPolicy(Qt::StrongFocus);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    list->setFrameShape(QFrame::StyledPanel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setDragEnabled(false);
    AttachListModel(list, rows, new CellPaintDelegate({-1}, {}, std::move(paint), sheet));
    layout->AddWidget(list, figures, locks);
    return list;
}

QString KeyRowText(const QString& no, const OBJECT_Key& key) {
    return key.Shortname + QLatin1Char('(') + no + QLatin1Char(' ') + key.KeyNumber + QLatin1Char(')');
}

QString ContactRowText(const OBJECT_Contact& contact) {
    if (contact.NaturalPerson)
        return (contact.Nachname + QStringLiteral(", ") + contact.Vorname).trimmed();
    if (!contact.Firma.isEmpty())
        return contact.Firma;
    return (contact.Vorname + QLatin1Char(' ') + contact.Nachname).trimmed();
}

bool PaintPickRow(QPainter& g, const QStyleOptionViewItem& option, const RecordListModel& rows, int row,
                  int column, const PicturePtr& selectedIcon) {
    const bool selected = option.state & QStyle::State_Selected;
    listpaint::DrawIconRowText(g, option, rows.Text(row), selected ? Qt::white : Qt::black);
    if (column == 0)
        listpaint::DrawCellPicture(g, option, selected ? selectedIcon : rows.Icon(row), 16);
    return true;
}

bool IsReturnKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace lending
