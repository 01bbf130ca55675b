/*
 * Runs the new-lease sheet: it lays out a contact search, a key search over available keys,
 * remarks and an optional end date, and it holds the lease, contact and key being chosen. The
 * constructor builds the controls, fills both lists on one read transaction, and then assigns a
 * fresh lease. Picks from either list set ThisContact or ThisKey, and OK is enabled only while
 * both are set. Typing in the contact field restarts a shared timer, and the contact search runs
 * once the typing pause is over. Any key-field change searches at once and cancels a pending
 * contact search.
 */
#include "lending/WINDOW_NewLease.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "lending/SheetParts.h"
#include "platform/Clock.h"
#include "platform/DateControl.h"
#include "platform/SearchField.h"
#include "records/Lending.h"
#include "widgets/FormBuilder.h"
#include "widgets/Sheets.h"
#include "widgets/UnreadRegister.h"
#include "widgets/WaitCursor.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// Every Place and FormBuilder rectangle below is laid out within this fixed size.
const QSize kSheetSize(508, 412);
} // namespace

WINDOW_NewLease::WINDOW_NewLease(QWidget* parent) : QDialog(parent) {
    widgets::MakeSheet(this, QStringLiteral("New Lease"));
    setFixedSize(kSheetSize);
    CreateControls();
    // Runs before AssignObject, so the lists are already filled when a preset lease sets the
    // search texts.
    Event_Open();

    auto lease = std::make_shared<OBJECT_Lease>();
    const QDateTime now = platform::Clock::Now();
    lease->StartDate = now;
    // Today is loaded into the date control but left unticked, so a lease has no end date unless
    // the user ticks it.
    INPUT_EstEndDate->SetDateValue(now.date());
    INPUT_EstEndDate->SetChecked(false);
    AssignObject(lease);
}

void WINDOW_NewLease::CreateControls() {
    using lending::PickSearch;
    widgets::FormBuilder b(this, kSheetSize);

    // Buttons and date.
    BUTTON_Ok = b.Button({"BUTTON_Ok", QRect(269, 372, 211, 20)}, QStringLiteral("OK"));
    // Return inside either search field never presses this button, because PickSearch swallows it.
    BUTTON_Ok->setDefault(true);
    // Stays disabled until CheckSubmitButton sees both a contact and a key.
    BUTTON_Ok->setEnabled(false);
    BUTTON_Cancel = b.Button({"BUTTON_Cancel", QRect(28, 372, 90, 20)}, QStringLiteral("Cancel"));
    INPUT_EstEndDate = new platform::DateControl(this);
    INPUT_EstEndDate->SetTextSize(11);
    b.Place(INPUT_EstEndDate, {"INPUT_EstEndDate", QRect(355, 30, 125, 23)});

    // Captions.
    TEXT_Header = b.Label({"TEXT_Header", QRect(28, 21, 315, 32)}, QString(), {25, widgets::kDarkBlue});
    TEXT_Enddate = b.Label({"TEXT_Enddate", QRect(355, 8, 125, 20)}, QString());
    TEXT_SelectContact = b.Label({"TEXT_SelectContact", QRect(28, 73, 212, 20)}, QString());
    TEXT_SelectKey = b.Label({"TEXT_SelectKey", QRect(269, 73, 211, 20)}, QString());

    // Remarks.
    INPUT_Description =
        b.Remarks({"INPUT_Description", QRect(28, 276, 452, 73)}, b.kNoTab, Qt::ScrollBarAsNeeded);
    TEXT_Remarks = b.Label({"TEXT_Remarks", QRect(28, 252, 452, 20)}, QString());

    // The two searches with their lists.
    myContactSearch =
        new PickSearch(this, b, {"INPUT_ContactSearch", QRect(28, 97, 212, 24)},
                       {"BUTTON_CancelContactSearch", QRect(241, 97, 25, 25)},
                       {"LISTBOX_Contacts", QRect(28, 127, 212, 112)}, lending::ContactsToPick());
    INPUT_ContactSearch = myContactSearch->Field;
    BUTTON_CancelContactSearch = myContactSearch->ClearButton;
    LISTBOX_Contacts = myContactSearch->List;
    myKeySearch = new PickSearch(this, b, {"INPUT_KeySearch", QRect(269, 97, 211, 24)},
                                 {"BUTTON_CancelKeySearch", QRect(481, 97, 25, 25)},
                                 {"LISTBOX_Keys", QRect(269, 127, 211, 112)},
                                 lending::KeysToPick(records::KeyStatusFilter::Available));
    INPUT_KeySearch = myKeySearch->Field;
    BUTTON_CancelKeySearch = myKeySearch->ClearButton;
    LISTBOX_Keys = myKeySearch->List;

    // The contact search shares the timer owned by DeltaInputKeyContacts, which is a member and
    // therefore exists before this body runs.
    SearchTimer = DeltaInputKeyContacts.Timer();

    setTabOrder(INPUT_ContactSearch, LISTBOX_Contacts);
    setTabOrder(LISTBOX_Contacts, INPUT_KeySearch);
    setTabOrder(INPUT_KeySearch, LISTBOX_Keys);
    setTabOrder(LISTBOX_Keys, INPUT_Description);
    // The date field's box and date stand in for it in the chain.
    setTabOrder(INPUT_Description, INPUT_EstEndDate->CheckBox);
    setTabOrder(INPUT_EstEndDate->CheckBox, INPUT_EstEndDate->DateEdit);
    setTabOrder(INPUT_EstEndDate->DateEdit, BUTTON_Ok);
    setTabOrder(BUTTON_Ok, BUTTON_Cancel);

    connect(BUTTON_Ok, &QPushButton::clicked, this, &WINDOW_NewLease::BUTTON_Ok_Action);
    connect(BUTTON_Cancel, &QPushButton::clicked, this, &WINDOW_NewLease::BUTTON_Cancel_Action);
    // The contact search waits for typing to pause; Return runs it at once.
    connect(myContactSearch, &PickSearch::TextChanged, this,
            &WINDOW_NewLease::INPUT_ContactSearch_TextChange);
    connect(myContactSearch, &PickSearch::ReturnPressed, this, &WINDOW_NewLease::SearchContacts);
    connect(myContactSearch, &PickSearch::Picked, this, &WINDOW_NewLease::LISTBOX_Contacts_CellClick);
    connect(myContactSearch, &PickSearch::Cleared, this,
            &WINDOW_NewLease::BUTTON_CancelContactSearch_MouseDown);
    // The key search runs at every change.
    connect(myKeySearch, &PickSearch::TextChanged, this, &WINDOW_NewLease::SearchKeys);
    connect(myKeySearch, &PickSearch::ReturnPressed, this, &WINDOW_NewLease::SearchKeys);
    connect(myKeySearch, &PickSearch::Picked, this, &WINDOW_NewLease::LISTBOX_Keys_CellClick);
    connect(myKeySearch, &PickSearch::Cleared, this, &WINDOW_NewLease::BUTTON_CancelKeySearch_MouseDown);
    connect(SearchTimer, &QTimer::timeout, this, &WINDOW_NewLease::SearchTimer_Action);
}

void WINDOW_NewLease::Event_Open() {
    const widgets::WaitCursor busy(this);
    // Stops any scheduled contact search, because both lists are about to be filled right here.
    SearchTimer->stop();
    SetLanguage();
    // Both lists are filled on one connection, from one saved state.
    if (const std::unique_ptr<platform::SQLiteDatabase> connection = widgets::ConnectToRead(this)) {
        // Both searches share this read transaction, so contacts and keys come from the same
        // stored state. If no connection opens, neither list is filled here.
        const platform::ReadTransaction oneState(*connection);
        myContactSearch->Search(connection.get());
        myKeySearch->Search(connection.get());
    }
    // Nothing has been picked at this point, so OK is disabled.
    CheckSubmitButton();
}

void WINDOW_NewLease::SetLanguage() {
    setWindowTitle(Fendrel::TEXT_NewLease());
    TEXT_Header->setText(Fendrel::TEXT_NewLeaseLong());
    TEXT_Enddate->setText(Fendrel::TEXT_Enddate());
    TEXT_SelectContact->setText(Fendrel::TEXT_SelectContact());
    TEXT_SelectKey->setText(Fendrel::TEXT_SelectKey());
    TEXT_Remarks->setText(Fendrel::TEXT_Remarks());
    BUTTON_Ok->setText(Fendrel::BUTTON_Save());
    BUTTON_Cancel->setText(Fendrel::BUTTON_Cancel());
    // Focus is placed here, so the user can start typing a contact at once.
    INPUT_ContactSearch->setFocus();
}

// ---------------------------------------------------------------------------------------
// Presets

void WINDOW_NewLease::AssignObject(LeasePtr lease) {
    if (!lease)
        return;
    ThisObject = lease;
    // Only a positive ContactID is looked up. If the lookup fails, ThisContact and the field stay
    // as they were.
    if (lease->ContactID > 0) {
        auto contact = std::make_shared<OBJECT_Contact>();
        if (contact->GetObject(lease->ContactID, QString())) {
            ThisContact = contact;
            // Setting the text emits TextChanged, which schedules a contact search after the
            // typing pause.
            INPUT_ContactSearch->setText(contact->Shortname);
        }
    }
    if (lease->KeyID > 0) {
        auto key = std::make_shared<OBJECT_Key>();
        if (key->GetObject(lease->KeyID)) {
            ThisKey = key;
            // Setting the text runs the key search at once, through the TextChanged connection.
            INPUT_KeySearch->setText(key->Shortname);
        }
    }
    if (lease->EstEndDate) {
        INPUT_EstEndDate->SetDateValue(lease->EstEndDate->date());
        INPUT_EstEndDate->SetChecked(true);
    } else {
        // A lease without an end date clears the date control and unticks it, replacing the today
        // set in the constructor.
        INPUT_EstEndDate->SetDateValue(std::nullopt);
        INPUT_EstEndDate->SetChecked(false);
    }
    INPUT_Description->setPlainText(lease->Description);
}

void WINDOW_NewLease::AssignContact(ContactPtr contact) {
    if (!contact)
        return;
    ThisContact = contact;
    // The field text restarts the typing pause, and the list then shows contacts matching this
    // shortname. ThisContact is already set, whatever the list ends up holding.
    INPUT_ContactSearch->setText(contact->Shortname);
    CheckSubmitButton();
}

void WINDOW_NewLease::AssignKey(KeyPtr key) {
    if (!key)
        return;
    ThisKey = key;
    INPUT_KeySearch->setText(key->Shortname);
    CheckSubmitButton();
}

// ---------------------------------------------------------------------------------------
// Saving

void WINDOW_NewLease::BUTTON_Ok_Action() {
    Save();
}

void WINDOW_NewLease::BUTTON_Cancel_Action() {
    reject();
}

void WINDOW_NewLease::Save() {
    // Save is public and can be called with OK disabled, so it repeats the check and also needs a
    // lease to write into.
    if (!ThisKey || !ThisContact || !ThisObject)
        return;
    const QDateTime now = platform::Clock::Now();
    OBJECT_Lease& lease = *ThisObject;
    // The key's and the contact's names are copied by the lending from their stored rows: the
    // ones read when the sheet opened may have changed since.
    lease.KeyID = ThisKey->Identifier;
    lease.ContactID = ThisContact->Identifier;
    // Surrounding blanks are dropped, so remarks made only of spaces are stored empty.
    lease.Description = INPUT_Description->toPlainText().trimmed();
    lease.Status = records::LeaseStatus::Open;
    // StartDate is reset to the moment of saving, replacing the time stamped when the sheet
    // opened.
    lease.StartDate = now;
    // A date in the past is taken as it is: the lease is then overdue at once.
    lease.EstEndDate = INPUT_EstEndDate->EndOfChosenDay();

    // The lease and the key's new status are stored together, and only while the key is
    // still available; a failure says why and leaves the sheet open as it was.
    if (const records::SaveResult saved = records::LendKey(lease, *ThisKey); !saved) {
        widgets::SayWhyNotSaved(this, saved);
        return;
    }
    // Reached only after LendKey succeeded.
    accept();
}

// ---------------------------------------------------------------------------------------
// Searching and picking

void WINDOW_NewLease::SearchContacts() {
    // Stopping first means a Return press cancels the pending timed search instead of searching
    // twice.
    SearchTimer->stop();
    myContactSearch->Search();
}

void WINDOW_NewLease::SearchKeys() {
    // One timer for the sheet: a key search drops a contact search still waiting.
    SearchTimer->stop();
    // No connection is passed, so the search opens its own.
    myKeySearch->Search();
}

const RecordListModel& WINDOW_NewLease::ContactRows() const {
    return myContactSearch->Rows();
}

const RecordListModel& WINDOW_NewLease::KeyRows() const {
    return myKeySearch->Rows();
}

void WINDOW_NewLease::CheckSubmitButton() {
    // Example: a key picked but no contact gives false, and OK stays disabled.
    BUTTON_Ok->setEnabled(ThisKey && ThisContact);
}

void WINDOW_NewLease::LISTBOX_Contacts_CellClick(int row) {
    // When the row yields no contact, the earlier pick stands, but the button state is still
    // refreshed.
    if (ContactPtr contact = ContactRows().ContactAt(row))
        ThisContact = contact;
    CheckSubmitButton();
}

void WINDOW_NewLease::LISTBOX_Keys_CellClick(int row) {
    if (KeyPtr key = KeyRows().KeyAt(row))
        ThisKey = key;
    CheckSubmitButton();
}

void WINDOW_NewLease::INPUT_ContactSearch_TextChange() {
    // An empty field schedules nothing. Any other change restarts the timer, so each keystroke
    // pushes the search back.
    if (INPUT_ContactSearch->text().isEmpty())
        SearchTimer->stop();
    else
        SearchTimer->start();
    // Marks this change as the latest one, for the pause measured in SearchTimer_Action.
    DeltaInputKeyContacts.Stamp();
}

void WINDOW_NewLease::SearchTimer_Action() {
    // The timer may fire before the pause is over. SearchContacts stops the timer, so each pause
    // leads to one search.
    if (DeltaInputKeyContacts.Over())
        SearchContacts();
}

bool WINDOW_NewLease::BUTTON_CancelContactSearch_MouseDown() {
    // The field has been emptied, which runs no search: the list keeps its rows and its
    // selection.
    ThisContact.reset();
    // With the contact dropped, OK is disabled again.
    CheckSubmitButton();
    return false;
}

bool WINDOW_NewLease::BUTTON_CancelKeySearch_MouseDown() {
    // The field has been emptied, which listed every available key again.
    ThisKey.reset();
    // With the key dropped, OK is disabled, even when a contact is still chosen.
    CheckSubmitButton();
    return false;
}
