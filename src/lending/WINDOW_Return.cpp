#include "lending/WINDOW_Return.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "lending/SheetParts.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/IconButton.h"
#include "platform/ScaleFactor.h"
#include "platform/SearchField.h"
#include "records/Finders.h"
#include "records/Lending.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

using platform::LockBottom;
using platform::LockLeft;
using platform::LockRight;
using platform::LockTop;

namespace {
const QColor kBlue(0x21, 0x6B, 0xAA);
}

WINDOW_Return::WINDOW_Return(QWidget* parent) : QDialog(parent) {
    Layout();
    CreateControls();
    Event_Open();

    auto lease = std::make_shared<OBJECT_Lease>();
    lease->StartDate = platform::Clock::Now();
    AssignObject(lease);
}

void WINDOW_Return::Layout() {
    setWindowFlags(Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    setFixedSize(340, 306);
}

void WINDOW_Return::CreateControls() {
    using namespace lending;
    auto* layout = new platform::AnchorLayout(QSize(340, 306), this);

    BUTTON_Ok = MakeButton(this, layout, "BUTTON_Ok", QRect(160, 266, 152, 20), LockRight | LockBottom);
    BUTTON_Ok->setDefault(true);
    BUTTON_Ok->setEnabled(false);
    BUTTON_Cancel = MakeButton(this, layout, "BUTTON_Cancel", QRect(28, 266, 90, 20), LockLeft | LockBottom);
    // The header keeps its width of 452 and reaches past the sheet's right edge.
    TEXT_Header =
        MakeLabel(this, layout, "TEXT_Header", QRect(28, 21, 452, 32), LockLeft | LockTop, 25, kBlue);
    TEXT_SelectKeyForReturn = MakeLabel(this, layout, "TEXT_SelectKeyForReturn", QRect(28, 74, 284, 20),
                                        LockLeft | LockTop | LockRight, 12, Qt::black);
    BUTTON_CancelKeySearch =
        MakeClearButton(this, layout, "BUTTON_CancelKeySearch", QRect(313, 97, 25, 25), LockLeft | LockTop);
    myKeyRows = new RecordListModel(30, this);
    LISTBOX_Keys = MakePickList(
        this, layout, "LISTBOX_Keys", QRect(28, 128, 284, 112), LockLeft | LockTop, myKeyRows,
        [this](QPainter& g, const QStyleOptionViewItem& o, int r, int c) { return PaintKeyRow(g, o, r, c); });
    INPUT_KeySearch =
        MakeSearchField(this, layout, "INPUT_KeySearch", QRect(28, 98, 284, 24), LockLeft | LockTop);

    SearchTimer = new QTimer(this);
    SearchTimer->setObjectName(QStringLiteral("SearchTimer"));
    SearchTimer->setInterval(100);

    setTabOrder(INPUT_KeySearch, LISTBOX_Keys);
    setTabOrder(LISTBOX_Keys, BUTTON_Ok);
    setTabOrder(BUTTON_Ok, BUTTON_Cancel);

    connect(BUTTON_Ok, &QPushButton::clicked, this, &WINDOW_Return::BUTTON_Ok_Action);
    connect(BUTTON_Cancel, &QPushButton::clicked, this, &WINDOW_Return::BUTTON_Cancel_Action);
    connect(BUTTON_CancelKeySearch, &platform::IconButton::pressed, this,
            &WINDOW_Return::BUTTON_CancelKeySearch_MouseDown);
    connect(LISTBOX_Keys, &QListView::pressed, this,
            [this](const QModelIndex& index) { LISTBOX_Keys_CellClick(index.row(), 0); });
    connect(LISTBOX_Keys->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& index) {
                if (LISTBOX_Keys->selectionModel()->isSelected(index))
                    LISTBOX_Keys_CellClick(index.row(), 0);
            });
    connect(INPUT_KeySearch, &QLineEdit::textChanged, this, &WINDOW_Return::INPUT_KeySearch_TextChange);
    connect(INPUT_KeySearch, &QLineEdit::returnPressed, this,
            [this] { INPUT_KeySearch_KeyUp(QStringLiteral("\r")); });
    connect(SearchTimer, &QTimer::timeout, this, &WINDOW_Return::SearchTimer_Action);
}

void WINDOW_Return::Event_Open() {
    setCursor(Qt::WaitCursor);
    SearchTimer->stop();
    SetLanguage();
    SearchKeys();
    CheckSubmitButton();
    unsetCursor();
}

void WINDOW_Return::SetLanguage() {
    setWindowTitle(Fendrel::TEXT_Return());
    TEXT_Header->setText(Fendrel::TEXT_ReturnLong());
    TEXT_SelectKeyForReturn->setText(Fendrel::TEXT_SelectKeyForReturn());
    BUTTON_Ok->setText(Fendrel::BUTTON_Save());
    BUTTON_Cancel->setText(Fendrel::BUTTON_Cancel());
    INPUT_KeySearch->setFocus();
}

void WINDOW_Return::AssignObject(LeasePtr lease) {
    if (!lease)
        return;
    ThisObject = lease;
    myLeaseKeyIsGone = false;
    if (lease->KeyID > 0) {
        auto key = std::make_shared<OBJECT_Key>();
        if (key->GetObject(lease->KeyID)) {
            ThisKey = key;
            INPUT_KeySearch->setText(key->Shortname);
        } else {
            myLeaseKeyIsGone = lease->Identifier > 0;
        }
    }
    CheckSubmitButton();
}

void WINDOW_Return::AssignKey(KeyPtr key) {
    if (!key)
        return;
    ThisKey = key;
    INPUT_KeySearch->setText(key->Shortname);
    CheckSubmitButton();
}

void WINDOW_Return::BUTTON_Ok_Action() {
    Save();
}

void WINDOW_Return::BUTTON_Cancel_Action() {
    reject();
}

void WINDOW_Return::Save() {
    if (!ThisKey && !myLeaseKeyIsGone)
        return;
    // Closes the sheet's lease, or the open leases of another key picked, and makes the key
    // available, all in one go; nothing is inserted.
    if (!records::ReturnKey(ThisObject.get(), ThisKey.get()))
        return;
    accept();
}

void WINDOW_Return::SearchKeys() {
    myKeyRows->Clear();
    SearchTimer->stop();
    auto found = records::KeysMatching(INPUT_KeySearch->text(), records::KeyStatusFilter::Out);
    if (!found)
        return;
    const PicturePtr icon = ScalingFactor() > 1.0 ? key16x2() : key16();
    const QString no = Fendrel::TEXT_No();
    std::vector<ListRow> rows;
    rows.reserve(found->records.size());
    for (auto& key : found->records) {
        QString text = lending::KeyRowText(no, *key);
        rows.push_back(ListRow{std::move(text), std::move(key), icon});
    }
    myKeyRows->SetRows(std::move(rows));
}

void WINDOW_Return::CheckSubmitButton() {
    BUTTON_Ok->setEnabled(ThisKey || myLeaseKeyIsGone);
}

bool WINDOW_Return::LISTBOX_Keys_CellClick(int row, int) {
    if (KeyPtr key = myKeyRows->KeyAt(row))
        ThisKey = key;
    CheckSubmitButton();
    return false;
}

void WINDOW_Return::INPUT_KeySearch_TextChange() {
    const bool hasText = !INPUT_KeySearch->text().isEmpty();
    BUTTON_CancelKeySearch->setVisible(hasText);
    if (hasText)
        SearchTimer->start();
    else
        SearchTimer->stop();
    SearchKeys();
}

void WINDOW_Return::INPUT_KeySearch_KeyUp(const QString& key) {
    if (key == QLatin1String("\r"))
        SearchKeys();
}

void WINDOW_Return::SearchTimer_Action() {
    // The key search runs at every change; the timer has nothing left to do.
}

bool WINDOW_Return::BUTTON_CancelKeySearch_MouseDown() {
    INPUT_KeySearch->setText(QString());
    ThisKey.reset();
    CheckSubmitButton();
    return false;
}

bool WINDOW_Return::PaintKeyRow(QPainter& g, const QStyleOptionViewItem& option, int row, int column) {
    const bool twin = ScalingFactor() > 1.0;
    return lending::PaintPickRow(g, option, *myKeyRows, row, column, twin ? key16whitex2() : key16white());
}

void WINDOW_Return::keyPressEvent(QKeyEvent* event) {
    // Return in the search field has run the search; it never saves.
    if (lending::IsReturnKey(event->key()) && focusWidget() == INPUT_KeySearch) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

double WINDOW_Return::ScalingFactor() const {
    return platform::ScaleFactor(this);
}
