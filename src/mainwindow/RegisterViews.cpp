// The register views of the main window: the Overview's three lease lists and their
// timer, the contact and key searches, the two record cards and their deletes, and what
// a click on a row opens.
//
// The views ask the record finders; what a user types is matched literally.

#include "mainwindow/WINDOW_MAIN.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "platform/Clock.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/PictureCanvas.h"
#include "platform/SearchField.h"
#include "records/Finders.h"
#include "records/OBJECT_Lease.h"
#include "widgets/ListModels.h"
#include "widgets/UnreadRegister.h"
#include "widgets/WaitCursor.h"

#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QWidget>

using namespace listpaint;

namespace {

// The line break that joins and splits the two lines of an Overview row.
const QString kLineBreak = QStringLiteral("\n");

bool IsSelected(const QStyleOptionViewItem& option) {
    return option.state & QStyle::State_Selected;
}

// A date as the system writes it short; an unset date reads as nothing rather than
// failing the whole row.
QString ShortDate(const platform::OptionalDate& date) {
    if (!date || !date->isValid())
        return QString();
    return QLocale::system().toString(date->date(), QLocale::ShortFormat);
}

// "No. 17 Front door": the Overview puts a blank between the caption and the number.
// The captions are fetched once per fill of a list, not once per row.
QString OverviewFirstLine(const QString& no, const QString& keyNumber, const QString& shortname) {
    QString line;
    if (!keyNumber.isEmpty())
        line = no + QLatin1Char(' ') + keyNumber + QLatin1Char(' ');
    return line + shortname;
}

// A delete that failed leaves the record where it is and says why, as a failed save does; a
// record deleted meanwhile is what was asked for, and the lists show it gone.
void SayWhyNotDeleted(QWidget* parent, const records::SaveResult& deleted) {
    if (deleted.Failure() == records::SaveFailure::Gone)
        return;
    platform::MessageBox::Warn(parent, Fendrel::TEXT_Warning(), Fendrel::TEXT_DeleteFailed(),
                               records::FailureText(deleted.Failure()), Fendrel::BUTTON_Ok());
}

QString LeaseRowText(const QString& no, const OBJECT_Lease& lease) {
    return (OverviewFirstLine(no, lease.KeyNumber, lease.Shortname) + kLineBreak + lease.ContactShortname)
        .trimmed();
}

QString FreeKeyRowText(const QString& no, const QString& serialNo, const OBJECT_Key& key) {
    QString text = OverviewFirstLine(no, key.KeyNumber, key.Shortname);
    if (!key.Serial.isEmpty())
        text += kLineBreak + serialNo + QLatin1Char(' ') + key.Serial;
    return text.trimmed();
}

// The key list writes "No.17": no blank between the caption and the number.
QString KeyRowText(const QString& no, const OBJECT_Key& key) {
    QString text;
    if (!key.KeyNumber.isEmpty())
        text = no + key.KeyNumber;
    return (text + QLatin1Char(' ') + key.Shortname).trimmed();
}

// Turns the records a finder gave into list rows; the rows go to the model in one piece.
template <typename Record, typename MakeRow>
std::vector<ListRow> ListRows(records::Found<Record>& found, MakeRow makeRow) {
    std::vector<ListRow> list;
    list.reserve(found.records.size());
    for (auto& record : found.records)
        list.push_back(makeRow(std::move(record)));
    return list;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Setting up

void WINDOW_MAIN::SetUpRegisterViews() {
    // The cell painters only paint: the icon a row shows follows from its selection and the
    // window's scale at the moment it is drawn.
    const auto scale = [this] { return ScalingFactor(); };
    const auto overview = [this, scale](QListView* view, RecordListModel*& rows, OverviewKind kind) {
        rows = new RecordListModel(36, this);
        CellPaintDelegate::CellPaint background;
        if (kind != OverviewKind::Free)
            background = [kind](QPainter& g, const QStyleOptionViewItem& o, int, int) {
                g.fillRect(o.rect, OverviewRowFill(kind, IsSelected(o)));
                return false;
            };
        RecordListModel* model = rows;
        CellPaintDelegate::CellPaint text = [model, kind, scale](QPainter& g, const QStyleOptionViewItem& o,
                                                                 int row, int column) {
            const bool selected = IsSelected(o);
            if (column == 1)
                listpaint::DrawTwoLineText(g, o, model->Text(row), OverviewTextColor(kind, selected));
            else if (column == 0)
                listpaint::DrawCellPicture(g, o, OverviewRowIcon(kind, selected, scale()), 25);
            return true;
        };
        // The bands behind the overdue and pending lists show through below the last row.
        AttachListModel(view, rows, new CellPaintDelegate({30, -1}, background, text, this));
    };
    overview(LISTBOX_Overdued, myOverduedRows, OverviewKind::Overdue);
    overview(LISTBOX_Pending, myPendingRows, OverviewKind::Pending);
    overview(LISTBOX_Free, myFreeRows, OverviewKind::Free);

    myContactRows = new RecordListModel(30, this);
    AttachListModel(LISTBOX_Contacts, myContactRows, new PlainRowDelegate(this));
    myKeyRows = new RecordListModel(30, this);
    AttachListModel(LISTBOX_Keys, myKeyRows, new PlainRowDelegate(this));

    // The keys a contact holds: a key, white on a selected row.
    myContactKeyRows = new RecordListModel(25, this);
    RecordListModel* heldKeys = myContactKeyRows;
    AttachListModel(
        LISTBOX_ContactKeyList, myContactKeyRows,
        new CellPaintDelegate(
            {-1}, {},
            [heldKeys, scale](QPainter& g, const QStyleOptionViewItem& o, int row, int column) {
                const bool selected = IsSelected(o);
                listpaint::DrawIconRowText(g, o, heldKeys->Text(row), selected ? Qt::white : Qt::black);
                const bool twin = scale() > 1.0;
                if (column == 0)
                    listpaint::DrawCellPicture(
                        g, o,
                        selected ? (twin ? key25whitex2() : key25white()) : (twin ? key25x2() : key25()), 16);
                return true;
            },
            this));
    // The history of a key: each row's own person picture.
    myKeyContactRows = new RecordListModel(25, this);
    RecordListModel* history = myKeyContactRows;
    AttachListModel(LISTBOX_KeyContactList, myKeyContactRows,
                    new CellPaintDelegate(
                        {-1}, {},
                        [history](QPainter& g, const QStyleOptionViewItem& o, int row, int column) {
                            listpaint::DrawIconRowText(g, o, history->Text(row),
                                                       IsSelected(o) ? Qt::white : Qt::black);
                            if (column == 0)
                                listpaint::DrawCellPicture(g, o, history->Icon(row), 16);
                            return true;
                        },
                        this));
}

// ---------------------------------------------------------------------------------------
// Overview lists

void WINDOW_MAIN::GetLeasesPending(const QDateTime& now) {
    auto found = records::FindRows<OBJECT_Lease>(records::OpenLeasesPendingQuery(now), myConnection);
    if (!found)
        return ReadFailed();
    const PicturePtr icon = ScalingFactor() > 1.0 ? key25x2() : key25();
    const QString no = Fendrel::TEXT_No();
    SetFoundRows(myPendingRows, *found, [icon, no](LeasePtr lease) {
        return ListRow{LeaseRowText(no, *lease), std::move(lease), icon};
    });
}

void WINDOW_MAIN::GetLeasesOverdued(const QDateTime& now) {
    auto found = records::FindRows<OBJECT_Lease>(records::OpenLeasesOverdueQuery(now), myConnection);
    if (!found)
        return ReadFailed();
    const PicturePtr icon = ScalingFactor() > 1.0 ? key25whitex2() : key25white();
    const QString no = Fendrel::TEXT_No();
    SetFoundRows(myOverduedRows, *found, [icon, no](LeasePtr lease) {
        return ListRow{LeaseRowText(no, *lease), std::move(lease), icon};
    });
}

void WINDOW_MAIN::GetLeasesFree() {
    OnOneConnection([this] {
        // Counted with the list, so a toolbar reset reads the counters without a query.
        const auto contacts = records::CountContacts(myConnection);
        auto found = records::FindRows<OBJECT_Key>(records::AvailableKeysNewestFirstQuery(), myConnection);
        if (!contacts || !found)
            return ReadFailed();
        NumberOfContacts = *contacts;
        ShowAvailableKeys(*found);
    });
}

void WINDOW_MAIN::ShowAvailableKeys(const records::FoundRows<OBJECT_Key>& found) {
    const PicturePtr icon = ScalingFactor() > 1.0 ? key25x2() : key25();
    const QString no = Fendrel::TEXT_No();
    const QString serialNo = Fendrel::TEXT_SerialNo();
    // The counter counts the rows the query gave, the ones the record refused included.
    NumberOfAvailableKeys = found.rowCount;
    SetFoundRows(myFreeRows, found, [icon, no, serialNo](KeyPtr key) {
        return ListRow{FreeKeyRowText(no, serialNo, *key), std::move(key), icon};
    });
}

void WINDOW_MAIN::RefreshLeaseLists() {
    OnOneConnection([this] {
        // One moment for both lists, so no lease shows in both or in neither.
        const QDateTime now = platform::Clock::Now();
        GetLeasesPending(now);
        GetLeasesOverdued(now);
        GetLeasesFree();
    });
}

void WINDOW_MAIN::OnOneConnection(const std::function<void()>& operation) {
    if (myConnection) {
        operation();
        return;
    }
    // A register that cannot be read (held by another program, replaced, gone) shows as it
    // was read before: an empty list or card would be a state that was never saved.
    const std::unique_ptr<platform::SQLiteDatabase> connection = widgets::ConnectToRead(this);
    if (!connection)
        return;
    myConnection = connection.get();
    myReadFailure.reset();
    {
        // All that one step shows comes from one saved state: three lists read while another
        // program lends and returns would otherwise show a key in two of them, or in none.
        const platform::ReadTransaction oneState(*connection);
        operation();
    }
    myConnection = nullptr;
    if (myReadFailure)
        widgets::SayNotRead(this, *myReadFailure);
    else
        widgets::RegisterRead();
}

void WINDOW_MAIN::ReadFailed() {
    if (!myReadFailure && myConnection)
        myReadFailure = widgets::FailureOf(*myConnection);
}

void WINDOW_MAIN::LeaseTimer_Action() {
    const widgets::WaitCursor busy(this);
    RefreshLeaseLists();
}

void WINDOW_MAIN::DeselectOverviewRow(QListView* list, int row) {
    if (!list->selectionModel() || !list->model())
        return;
    list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Deselect);
}

void WINDOW_MAIN::LISTBOX_Overdued_CellClick(int row) {
    OpenReturnSheetOnLease(myOverduedRows->LeaseAt(row));
}

void WINDOW_MAIN::LISTBOX_Pending_CellClick(int row) {
    OpenReturnSheetOnLease(myPendingRows->LeaseAt(row));
}

void WINDOW_MAIN::LISTBOX_Free_CellClick(int row) {
    OpenNewLeaseSheetOnKey(myFreeRows->KeyAt(row));
}

// ---------------------------------------------------------------------------------------
// Contact search and list

void WINDOW_MAIN::SearchContacts() {
    SearchTimer->stop();
    // Until the rows are set: a register that does not open runs no query at all.
    myContactsUnread = true;
    OnOneConnection([this] {
        // A search that could not run keeps the rows of the last one that did.
        auto found = records::FindRows<OBJECT_Contact>(
            records::ContactsMatchingQuery(INPUT_ContactSearch->text(),
                                           records::ContactOrder::ByFamilyThenGivenName),
            myConnection);
        if (!found)
            return ReadFailed();
        SetFoundRows(myContactRows, *found, [](ContactPtr contact) {
            return ListRow{contact->ListName(), std::move(contact), nullptr};
        });
        myContactsUnread = false;
    });
}

void WINDOW_MAIN::INPUT_ContactSearch_TextChange() {
    const bool hasText = !INPUT_ContactSearch->text().isEmpty();
    BUTTON_CancelContactSearch->setVisible(hasText);
    if (!hasText)
        SearchTimer->stop();
    else if (!SearchTimer->isActive())
        SearchTimer->start();
    DeltaInputKeyContacts.Stamp();
}

void WINDOW_MAIN::INPUT_ContactSearch_KeyUp(const QString& key) {
    if (key == QStringLiteral("\r"))
        SearchContacts();
}

void WINDOW_MAIN::SearchTimer_Action() {
    if (DeltaInputKeyContacts.Over())
        SearchContacts();
}

void WINDOW_MAIN::BUTTON_CancelContactSearch_MouseDown() {
    CurrentContact.reset();
    myContactRows->Clear();
    ClearContactData();
    SearchTimer->stop();
    INPUT_ContactSearch->setText(QString());
}

void WINDOW_MAIN::LISTBOX_Contacts_CellClick(int row) {
    ContactPtr contact = myContactRows->ContactAt(row);
    if (!contact)
        return;
    // A contact deleted elsewhere since the list was filled does not stay current; while the
    // register cannot be read, the card stays on the contact it shows.
    switch (ShowContactCardOf(contact)) {
    case records::Lookup::Found:
        CurrentContact = contact;
        break;
    case records::Lookup::NotFound:
        CurrentContact.reset();
        break;
    case records::Lookup::Failed:
        // The row clicked is not what the card shows.
        LISTBOX_Contacts->clearSelection();
        break;
    }
}

void WINDOW_MAIN::LISTBOX_Contacts_DoubleClick() {
    if (CurrentContact)
        Action_EditContact(CurrentContact);
}

// ---------------------------------------------------------------------------------------
// Contact card

void WINDOW_MAIN::ClearContactData() {
    for (QLabel* line : {TEXT_ContactInfo_1stLine, TEXT_ContactInfo_2ndLine, TEXT_ContactInfo_Email,
                         TEXT_ContactInfo_Telefon, TEXT_ContactInfo_Telefax})
        line->setText(QString());
    PIC_ContactInfo_Picture->Backdrop.reset();
    myContactKeyRows->Clear();
    for (QWidget* control : std::initializer_list<QWidget*>{
             TEXT_ContactInfo_1stLine, TEXT_ContactInfo_2ndLine, TEXT_ContactInfo_Email,
             TEXT_ContactInfo_Telefon, TEXT_ContactInfo_Telefax, PIC_ContactInfo_Picture, TEXT_PendingKeys,
             LISTBOX_ContactKeyList, BUTTON_ContactDelete, BUTTON_ContactEdit, BUTTON_ContactLease,
             BUTTON_EditInAdressbook})
        control->hide();
}

bool WINDOW_MAIN::GetInfoOfContact(ContactPtr contact) {
    return ShowContactCardOf(contact) != records::Lookup::NotFound;
}

records::Lookup WINDOW_MAIN::ShowContactCardOf(const ContactPtr& contact) {
    auto shown = records::Lookup::Failed;
    OnOneConnection([&] { shown = ShowContactCard(contact); });
    return shown;
}

records::Lookup WINDOW_MAIN::ShowContactCard(const ContactPtr& contact) {
    if (!contact || contact->Identifier <= 0) {
        ClearContactData();
        return records::Lookup::NotFound;
    }
    // The card always shows what is stored: the row's record and the keys it holds are read
    // again, and the card changes only once both are known.
    auto stored = std::make_shared<OBJECT_Contact>();
    const records::Lookup found = records::ContactByIdentifier(contact->Identifier, *stored, myConnection);
    if (found == records::Lookup::NotFound)
        ClearContactData();
    if (found != records::Lookup::Found) {
        if (found == records::Lookup::Failed)
            ReadFailed();
        return found;
    }
    auto held = records::OpenLeasesOfContact(contact->Identifier, myConnection);
    if (!held) {
        ReadFailed();
        return records::Lookup::Failed;
    }
    *contact = *stored;
    ClearContactData();

    for (QWidget* control : std::initializer_list<QWidget*>{
             TEXT_ContactInfo_1stLine, TEXT_ContactInfo_2ndLine, TEXT_ContactInfo_Email,
             TEXT_ContactInfo_Telefon, TEXT_ContactInfo_Telefax, PIC_ContactInfo_Picture,
             LISTBOX_ContactKeyList, BUTTON_ContactDelete, BUTTON_ContactEdit, BUTTON_ContactLease})
        control->show();
    BUTTON_EditInAdressbook->setVisible(!contact->CustomerNumber.isEmpty());

    const QString names = contact->Vorname + QLatin1Char(' ') + contact->Nachname;
    if (contact->NaturalPerson) {
        TEXT_ContactInfo_1stLine->setText(names);
        TEXT_ContactInfo_2ndLine->setText(contact->Firma);
    } else {
        TEXT_ContactInfo_1stLine->setText(contact->Firma.isEmpty() ? names : contact->Firma);
        TEXT_ContactInfo_2ndLine->setText(contact->Firma2ndLine);
    }
    TEXT_ContactInfo_Email->setText(contact->Email);
    if (!contact->Telefon.isEmpty())
        TEXT_ContactInfo_Telefon->setText(Fendrel::TEXT_Phone() + QLatin1Char(' ') + contact->Telefon);
    if (!contact->Telefax.isEmpty())
        TEXT_ContactInfo_Telefax->setText(Fendrel::TEXT_Fax() + QLatin1Char(' ') + contact->Telefax);
    if (contact->Image && !contact->Image->isNull())
        PIC_ContactInfo_Picture->Backdrop = std::make_shared<QImage>(*contact->Image);
    PIC_ContactInfo_Picture->update();

    myContactKeyRows->SetRows(ListRows(*held, [](LeasePtr lease) {
        const QString text = Fendrel::TEXT_Key() + QLatin1Char(' ') + lease->KeyNumber.trimmed() +
                             QStringLiteral(" (") + ShortDate(lease->StartDate) + QLatin1Char(')');
        return ListRow{text, std::move(lease), nullptr};
    }));
    TEXT_PendingKeys->setVisible(myContactKeyRows->RowCount() > 0);
    return records::Lookup::Found;
}

void WINDOW_MAIN::PIC_ContactInfo_Picture_Paint(QPainter& g) {
    if (!CurrentContact)
        return;
    const QRect canvas(0, 0, PIC_ContactInfo_Picture->width(), PIC_ContactInfo_Picture->height());
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto& stored = PIC_ContactInfo_Picture->Backdrop; stored && !stored->isNull()) {
        // The stored picture is scaled onto a sheet of its own size first, so a picture
        // smaller than the canvas shows only the part of its enlargement that fits.
        const QImage& backdrop = *stored;
        QImage sheet(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::transparent);
        {
            QPainter p(&sheet);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(canvas, backdrop);
        }
        g.drawImage(canvas, sheet, canvas);
        return;
    }
    const bool twin = ScalingFactor() > 1.0;
    const PicturePtr picture = CurrentContact->NaturalPerson ? (twin ? user_male128x2() : user_male128())
                                                             : (twin ? factory128x2() : factory128());
    if (picture && !picture->isNull())
        g.drawImage(canvas, *picture);
}

void WINDOW_MAIN::LISTBOX_ContactKeyList_CellClick(int row) {
    OpenReturnSheetOnLease(myContactKeyRows->LeaseAt(row));
}

void WINDOW_MAIN::BUTTON_ContactDelete_MouseDown() {
    // A delete that fails leaves the contact in its list and on its card; the window
    // follows the file whatever happened.
    if (CurrentContact &&
        platform::MessageBox::Confirm(this, Fendrel::TEXT_Warning(), Fendrel::TEXT_ContactDelete(),
                                      Fendrel::TEXT_ContactDeleteHint(), Fendrel::BUTTON_Yes(),
                                      Fendrel::BUTTON_No())) {
        if (const records::SaveResult deleted = CurrentContact->Delete(0)) {
            // Only the contact's row goes; its leases stay as they are, open ones included, under
            // the name they were lent to.
            ClearContactData();
            CurrentContact.reset();
        } else {
            SayWhyNotDeleted(this, deleted);
        }
    }
    FollowFile(Follow::Everything);
}

// ---------------------------------------------------------------------------------------
// Key search and list

void WINDOW_MAIN::SearchKeys() {
    // The timer is the contact search's: a key search drops a contact search still waiting.
    SearchTimer->stop();
    myKeysUnread = true;
    OnOneConnection([this] {
        // A search that could not run keeps the rows of the last one that did.
        auto found = records::FindRows<OBJECT_Key>(
            records::KeysMatchingQuery(INPUT_KeySearch->text(), records::KeyStatusFilter::Any), myConnection);
        if (!found)
            return ReadFailed();
        const QString no = Fendrel::TEXT_No();
        SetFoundRows(myKeyRows, *found, [no](KeyPtr key) {
            return ListRow{KeyRowText(no, *key), std::move(key), nullptr};
        });
        myKeysUnread = false;
    });
}

void WINDOW_MAIN::INPUT_KeySearch_TextChange() {
    const bool hasText = !INPUT_KeySearch->text().isEmpty();
    BUTTON_CancelKeySearch->setVisible(hasText);
    if (!hasText)
        SearchTimer->stop();
    else if (!SearchTimer->isActive())
        SearchTimer->start();
    SearchKeys();
}

void WINDOW_MAIN::INPUT_KeySearch_KeyUp(const QString& key) {
    if (key == QStringLiteral("\r"))
        SearchKeys();
}

void WINDOW_MAIN::BUTTON_CancelKeySearch_MouseDown() {
    INPUT_KeySearch->setText(QString());
    CurrentKey.reset();
    ClearKeyData();
}

void WINDOW_MAIN::LISTBOX_Keys_CellClick(int row) {
    KeyPtr key = myKeyRows->KeyAt(row);
    if (!key)
        return;
    // While the register cannot be read, the card stays on the key it shows, and the row
    // clicked is not selected.
    if (ShowKeyCard(key))
        CurrentKey = key;
    else
        LISTBOX_Keys->clearSelection();
}

void WINDOW_MAIN::LISTBOX_Keys_DoubleClick() {
    if (CurrentKey)
        Action_EditKey(CurrentKey);
}

// ---------------------------------------------------------------------------------------
// Key card

void WINDOW_MAIN::ClearKeyData() {
    TEXT_KeyInfo_1stLine->setText(QString());
    TEXT_KeyInfo_2ndLine->setText(QString());
    TEXT_KeyDescription->setText(QString());
    TEXT_KeyHistory->hide();
    myKeyContactRows->Clear();
    for (QWidget* control : std::initializer_list<QWidget*>{
             LISTBOX_KeyContactList, TEXT_KeyInfo_1stLine, TEXT_KeyInfo_2ndLine, TEXT_KeyDescription,
             PIC_KeyInfo_Picture, BUTTON_KeyDelete, BUTTON_KeyEdit, BUTTON_KeyLease, BUTTON_KeyReturn})
        control->hide();
}

void WINDOW_MAIN::GetInfoOfKey(KeyPtr key) {
    ShowKeyCard(key);
}

bool WINDOW_MAIN::ShowKeyCard(const KeyPtr& key) {
    if (!key) {
        ClearKeyData();
        return true;
    }
    std::optional<records::Found<OBJECT_Lease>> history;
    OnOneConnection([&] {
        history = records::LeasesOfKey(key->Identifier, myConnection);
        if (!history)
            ReadFailed();
    });
    if (!history)
        return false;
    ClearKeyData();
    // Lease and Return are offered whatever the key's status.
    for (QWidget* control : std::initializer_list<QWidget*>{
             TEXT_KeyInfo_1stLine, TEXT_KeyInfo_2ndLine, TEXT_KeyDescription, LISTBOX_KeyContactList,
             BUTTON_KeyDelete, BUTTON_KeyEdit, BUTTON_KeyLease, BUTTON_KeyReturn, PIC_KeyInfo_Picture})
        control->show();
    TEXT_KeyInfo_1stLine->setText(key->Shortname);
    TEXT_KeyInfo_2ndLine->setText(key->Serial);
    TEXT_KeyDescription->setText(key->Description);

    const bool twin = ScalingFactor() > 1.0;
    myKeyContactRows->SetRows(ListRows(*history, [twin](LeasePtr lease) {
        QString text;
        PicturePtr picture;
        if (lease->Status == records::LeaseStatus::Open) {
            text =
                lease->ContactShortname + QStringLiteral(" (") + Fendrel::TEXT_Pending() + QLatin1Char(')');
            picture = twin ? user_male16x2() : user_male16();
        } else {
            text = lease->ContactShortname + QStringLiteral(" (") + ShortDate(lease->StartDate) +
                   QLatin1Char('-') + ShortDate(lease->EndDate) + QLatin1Char(')');
            picture = twin ? user_male16grayx2() : user_male16gray();
        }
        // The row keeps only the contact's identifier: the contact is read when clicked.
        return ListRow{text, lease->ContactID, picture};
    }));
    TEXT_KeyHistory->setVisible(myKeyContactRows->RowCount() > 0);
    return true;
}

void WINDOW_MAIN::LISTBOX_KeyContactList_CellClick(int row) {
    const qint32 identifier = myKeyContactRows->IdentifierAt(row);
    if (identifier <= 0)
        return;
    auto contact = std::make_shared<OBJECT_Contact>();
    // A contact deleted since the history was shown opens nothing, nor does one that cannot
    // be read.
    auto found = records::Lookup::Failed;
    OnOneConnection([&] {
        found = records::ContactByIdentifier(identifier, *contact, myConnection);
        if (found == records::Lookup::Failed)
            ReadFailed();
    });
    if (found != records::Lookup::Found)
        return;
    CurrentContact = contact;
    GetInfoOfContact(contact);
    OpenContactEditorOn(contact);
}

void WINDOW_MAIN::PIC_KeyInfo_Picture_Paint(QPainter& g) {
    if (ScalingFactor() > 1.0) {
        const PicturePtr picture = key32x2();
        if (picture && !picture->isNull()) {
            g.setRenderHint(QPainter::SmoothPixmapTransform);
            g.drawImage(QRect(0, 0, PIC_KeyInfo_Picture->width(), PIC_KeyInfo_Picture->height()), *picture);
        }
        return;
    }
    const PicturePtr picture = key32();
    if (picture && !picture->isNull())
        g.drawImage(QPoint(0, 0), *picture);
}

void WINDOW_MAIN::BUTTON_KeyDelete_MouseDown() {
    if (CurrentKey && platform::MessageBox::Confirm(this, Fendrel::TEXT_Warning(), Fendrel::TEXT_KeyDelete(),
                                                    Fendrel::TEXT_KeyDeleteHint(), Fendrel::BUTTON_Yes(),
                                                    Fendrel::BUTTON_No())) {
        if (const records::SaveResult deleted = CurrentKey->Delete(0)) {
            // Only the key's row goes; its leases stay as they are, open ones included: a key
            // that is out still comes back through a return on its lease.
            ClearKeyData();
            CurrentKey.reset();
        } else {
            SayWhyNotDeleted(this, deleted);
        }
    }
    FollowFile(Follow::Everything);
}

// ---------------------------------------------------------------------------------------
// Sheets opened from a row, through the window's openers, which read the row's record again
// (one deleted since the list was filled opens nothing) and follow the file afterwards.

void WINDOW_MAIN::OpenReturnSheetOnLease(LeasePtr lease) {
    Action_ReturnLease(lease);
}

void WINDOW_MAIN::OpenNewLeaseSheetOnKey(KeyPtr key) {
    // This key chosen, no contact.
    if (key)
        Action_NewLease(nullptr, key);
}

void WINDOW_MAIN::OpenContactEditorOn(ContactPtr contact) {
    if (!contact)
        return;
    // The stored contact titles the editor itself; nothing else follows the sheet.
    ShowContactEditor(contact, std::nullopt);
}
