#include "lending/WINDOW_Return.h"

#include "core/Fendrel.h"
#include "lending/SheetParts.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/SearchField.h"
#include "records/Finders.h"
#include "records/Lending.h"
#include "widgets/FormBuilder.h"
#include "widgets/Sheets.h"
#include "widgets/WaitCursor.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>

namespace {
const QSize kSheetSize(340, 306);
} // namespace

WINDOW_Return::WINDOW_Return(QWidget* parent) : QDialog(parent) {
    widgets::MakeSheet(this);
    setFixedSize(kSheetSize);
    CreateControls();
    Event_Open();

    auto lease = std::make_shared<OBJECT_Lease>();
    lease->StartDate = platform::Clock::Now();
    AssignObject(lease);
}

void WINDOW_Return::CreateControls() {
    using lending::PickSearch;
    widgets::FormBuilder b(this, kSheetSize);

    BUTTON_Ok = b.Button({"BUTTON_Ok", QRect(160, 266, 152, 20), platform::LockRight | platform::LockBottom},
                         QStringLiteral("OK"));
    BUTTON_Ok->setDefault(true);
    BUTTON_Ok->setEnabled(false);
    BUTTON_Cancel =
        b.Button({"BUTTON_Cancel", QRect(28, 266, 90, 20), platform::LockLeft | platform::LockBottom},
                 QStringLiteral("Cancel"));
    // The header keeps its width of 452 and reaches past the sheet's right edge.
    TEXT_Header = b.Label({"TEXT_Header", QRect(28, 21, 452, 32)}, QString(), {25, widgets::kDarkBlue});
    TEXT_SelectKeyForReturn = b.Label({"TEXT_SelectKeyForReturn", QRect(28, 74, 284, 20),
                                       platform::LockLeft | platform::LockTop | platform::LockRight},
                                      QString());
    myKeySearch = new PickSearch(this, b, {"INPUT_KeySearch", QRect(28, 98, 284, 24)},
                                 {"BUTTON_CancelKeySearch", QRect(313, 97, 25, 25)},
                                 {"LISTBOX_Keys", QRect(28, 128, 284, 112)},
                                 lending::KeysToPick(records::KeyStatusFilter::Out));
    INPUT_KeySearch = myKeySearch->Field;
    BUTTON_CancelKeySearch = myKeySearch->ClearButton;
    LISTBOX_Keys = myKeySearch->List;

    SearchTimer = new QTimer(this);
    SearchTimer->setObjectName(QStringLiteral("SearchTimer"));
    SearchTimer->setInterval(100);

    setTabOrder(INPUT_KeySearch, LISTBOX_Keys);
    setTabOrder(LISTBOX_Keys, BUTTON_Ok);
    setTabOrder(BUTTON_Ok, BUTTON_Cancel);

    connect(BUTTON_Ok, &QPushButton::clicked, this, &WINDOW_Return::BUTTON_Ok_Action);
    connect(BUTTON_Cancel, &QPushButton::clicked, this, &WINDOW_Return::BUTTON_Cancel_Action);
    // The key search runs at every change.
    connect(myKeySearch, &PickSearch::TextChanged, this, &WINDOW_Return::SearchKeys);
    connect(myKeySearch, &PickSearch::ReturnPressed, this, &WINDOW_Return::SearchKeys);
    connect(myKeySearch, &PickSearch::Picked, this, &WINDOW_Return::LISTBOX_Keys_CellClick);
    connect(myKeySearch, &PickSearch::Cleared, this, &WINDOW_Return::BUTTON_CancelKeySearch_MouseDown);
    connect(SearchTimer, &QTimer::timeout, this, &WINDOW_Return::SearchTimer_Action);
}

void WINDOW_Return::Event_Open() {
    const widgets::WaitCursor busy(this);
    SearchTimer->stop();
    SetLanguage();
    SearchKeys();
    CheckSubmitButton();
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
    const bool keyWasGone = myLeaseKeyIsGone;
    myLeaseKeyIsGone = false;
    myShowsLeaseKey = false;
    if (lease->KeyID > 0) {
        auto key = std::make_shared<OBJECT_Key>();
        if (key->GetObject(lease->KeyID)) {
            PickKey(key);
            myShowsLeaseKey = lease->Identifier > 0;
            if (INPUT_KeySearch->text() == key->Shortname)
                SearchKeys(); // the text change would not come
            else
                INPUT_KeySearch->setText(key->Shortname);
        } else {
            myLeaseKeyIsGone = lease->Identifier > 0;
        }
    }
    if (myLeaseKeyIsGone || keyWasGone)
        ShowLeaseKeyGone();
    CheckSubmitButton();
}

void WINDOW_Return::ShowLeaseKeyGone() {
    // A stored lease whose key row is gone (a key deleted while it was out) can only be
    // closed. The sheet shows that key as the lease names it and nothing else: a search or a
    // pick would put another key beside a Save that closes this lease.
    INPUT_KeySearch->setEnabled(!myLeaseKeyIsGone);
    TEXT_SelectKeyForReturn->setText(myLeaseKeyIsGone ? Fendrel::TEXT_LeaseKeyGone()
                                                      : Fendrel::TEXT_SelectKeyForReturn());
    if (myLeaseKeyIsGone) {
        PickKey(nullptr);
        INPUT_KeySearch->clear();
    }
    SearchKeys();
}

void WINDOW_Return::AssignKey(KeyPtr key) {
    if (!key)
        return;
    PickKey(key);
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
    // A key picked here may have been returned and lent to someone else since: that lease
    // is not closed unseen.
    const bool closesOwnLease = records::ClosesLease(ThisObject.get(), ThisKey.get());
    if (const records::SaveResult saved =
            records::ReturnKey(ThisObject.get(), ThisKey.get(), myOpenLeasesWhenPicked);
        !saved) {
        widgets::SayWhyNotSaved(this, saved);
        return;
    }
    // The lease was closed elsewhere since the sheet read it: the file is as the user wants it,
    // but this return is not the one it holds, and the user is told so.
    if (closesOwnLease && ThisObject->Status == records::LeaseStatus::Open)
        platform::MessageBox::Warn(this, Fendrel::TEXT_Warning(), Fendrel::TEXT_ReturnedMeanwhile(),
                                   QString(), Fendrel::BUTTON_Ok());
    accept();
}

void WINDOW_Return::SearchKeys() {
    SearchTimer->stop();
    // On a stored lease the list shows the lease's own key alone, so that no other key stands
    // beside a Save that closes this lease: the key as the lease names it when it is gone, and
    // the stored key until the search text is changed (then the user is choosing another).
    if (myLeaseKeyIsGone) {
        myKeySearch->ShowOnly(
            lending::KeyRowText(Fendrel::TEXT_No(), ThisObject->Shortname, ThisObject->KeyNumber),
            ThisObject);
        return;
    }
    if (myShowsLeaseKey && ThisKey && INPUT_KeySearch->text() == ThisKey->Shortname) {
        myKeySearch->ShowOnly(lending::KeyRowText(Fendrel::TEXT_No(), ThisKey->Shortname, ThisKey->KeyNumber),
                              ThisKey);
        return;
    }
    myShowsLeaseKey = false;
    myKeySearch->Search();
}

const RecordListModel& WINDOW_Return::KeyRows() const {
    return myKeySearch->Rows();
}

void WINDOW_Return::CheckSubmitButton() {
    BUTTON_Ok->setEnabled(ThisKey || myLeaseKeyIsGone);
}

void WINDOW_Return::LISTBOX_Keys_CellClick(int row) {
    if (KeyPtr key = KeyRows().KeyAt(row))
        PickKey(key);
    CheckSubmitButton();
}

void WINDOW_Return::PickKey(KeyPtr key) {
    ThisKey = std::move(key);
    myOpenLeasesWhenPicked.reset();
    if (!ThisKey)
        return;
    if (const auto open = records::OpenLeasesOfKey(ThisKey->Identifier)) {
        myOpenLeasesWhenPicked.emplace();
        for (const LeasePtr& lease : open->records)
            myOpenLeasesWhenPicked->push_back(lease->Identifier);
    }
}

void WINDOW_Return::SearchTimer_Action() {
    // The key search runs at every change; the timer has nothing left to do.
}

bool WINDOW_Return::BUTTON_CancelKeySearch_MouseDown() {
    // The field has been emptied, which listed every key that is out again.
    PickKey(nullptr);
    CheckSubmitButton();
    return false;
}
