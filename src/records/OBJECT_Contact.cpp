/*
 * Maps a contact onto the Contacts table through one column table that loading, clearing, inserts,
 * saves and editor saves all read, so each column's rules are set in one place. Lookups go through
 * the finders, by customer number when one is given, else by identifier. Saves and deletes go
 * through myCore and the shared record helpers, and the stored short name comes from
 * DerivedShortname rather than from the Shortname field.
 */
#include "records/OBJECT_Contact.h"

#include "records/Finders.h"
#include "records/RecordSupport.h"

// The table is built on the first call and shared by every later one, so it must not depend on any
// particular contact.
const records::Table<OBJECT_Contact>& OBJECT_Contact::Columns() {
    using namespace records;
    using C = OBJECT_Contact;
    // The editor's form lacks the card's identifier, the second phone, the tax number, the
    // address and the birthday: its update leaves them as stored (the sync writes them).
    // A company has no personal name parts: whatever the form still holds for them is not
    // stored by an update once the contact is a company (a new company keeps them, as typed).
    static const Table<C> table{
        QStringLiteral("Contacts"),
        {
            Integer("Identifier", &C::Identifier, RowKey),
            Text("Shortname", &C::Shortname).WrittenAs(&C::DerivedShortname),
            Text("Description", &C::Description),
            Text("CustomerNumber", &C::CustomerNumber, KeptByEditor),
            Text("TaxID", &C::TaxID, KeptByEditor),
            Text("Position", &C::Position).BlankedOnUpdateUnless(&C::NaturalPerson),
            Text("Firma", &C::Firma),
            Text("Firma2ndLine", &C::Firma2ndLine),
            Text("Titel", &C::Titel).BlankedOnUpdateUnless(&C::NaturalPerson),
            Text("Vorname", &C::Vorname).BlankedOnUpdateUnless(&C::NaturalPerson),
            Text("Nachname", &C::Nachname).BlankedOnUpdateUnless(&C::NaturalPerson),
            Text("Adresse", &C::Adresse, KeptByEditor),
            Text("PLZ", &C::PLZ, KeptByEditor),
            Text("Ort", &C::Ort, KeptByEditor),
            Text("Telefon", &C::Telefon),
            Text("Telefon2", &C::Telefon2, KeptByEditor),
            Text("Mobile", &C::Mobile),
            Text("Telefax", &C::Telefax),
            Text("Website", &C::Website),
            Text("Email", &C::Email),
            Date("LastModified", &C::LastModified, ModifiedStamp | KeptByClear),
            Date("CreatedAt", &C::CreatedAt),
            Date("Birthday", &C::Birthday, UpdateClearsWhenUnset | KeptByClear | KeptByEditor),
            // Queries that list contacts may leave out the department and the picture.
            Text("Departmentname", &C::Departmentname, OptionalOnLoad | NeverWritten),
            Picture("Image", &C::Image, OptionalOnLoad)
                .KeepsLoadedBytes(&C::myLoadedPicture, &C::myLoadedPictureKey),
            Flag("NaturalPerson", &C::NaturalPerson, true),
        }};
    return table;
}

// A non-empty customerNumber wins and the identifier is then ignored: GetObject(7, "ABC") looks up
// "ABC" and never row 7. An identifier of 0 means this contact's own Identifier, unlike a key,
// where 0 finds nothing.
bool OBJECT_Contact::GetObject(qint32 identifier, const QString& customerNumber) {
    if (identifier == 0)
        identifier = Identifier;

    // Only Found counts as success; every other lookup outcome gives false.
    if (!customerNumber.isEmpty())
        return records::ContactByCustomerNumber(customerNumber, *this) == records::Lookup::Found;
    return records::ContactByIdentifier(identifier, *this) == records::Lookup::Found;
}

bool OBJECT_Contact::CreateFromRecordset(platform::RecordSet* recordSet) {
    return records::LoadColumns(Columns(), *this, recordSet);
}

// Resets the fields by the column table rather than one by one, so a new column needs no change
// here.
void OBJECT_Contact::Clear() {
    records::ClearColumns(Columns(), *this);
}

// Always the insert's set of columns, even for a stored contact, so an update's blanking of a
// company's name parts does not apply to this record.
platform::DatabaseRecord OBJECT_Contact::ToDatabaseRecord() const {
    return records::WrittenColumns(Columns(), *this, records::WritePath::Insert);
}

// Reports only success or failure; SaveEdits is the path that returns the reason.
bool OBJECT_Contact::Save(platform::SQLiteDatabase* connection) {
    return records::SaveRecord(myCore, connection, Columns(), *this);
}

records::SaveResult OBJECT_Contact::SaveEdits(const OBJECT_Contact& asRead,
                                              platform::SQLiteDatabase* connection) {
    return records::SaveEditedRecord(myCore, connection, Columns(), *this, asRead);
}

// Passing 0 deletes this contact's own row; with Identifier also 0 the result is Gone and nothing
// runs.
records::SaveResult OBJECT_Contact::Delete(qint32 identifier) {
    return records::DeleteRecordRow(myCore, Columns().name, identifier, Identifier);
}

// Only the ends are trimmed: the company "Acme" with an empty second line gives "Acme " and then
// "Acme". A person with only Nachname "Berg" gives "Berg".
QString OBJECT_Contact::DerivedShortname() const {
    const QString joined =
        NaturalPerson ? Vorname + QLatin1Char(' ') + Nachname : Firma + QLatin1Char(' ') + Firma2ndLine;
    return joined.trimmed();
}

// The company branch ignores Firma2ndLine and returns Firma untrimmed. A company with an empty
// Firma, Vorname "Anna" and Nachname "Berg" is listed as "Anna Berg".
QString OBJECT_Contact::ListName() const {
    if (NaturalPerson)
        return (Nachname + QStringLiteral(", ") + Vorname).trimmed();
    if (!Firma.isEmpty())
        return Firma;
    return (Vorname + QLatin1Char(' ') + Nachname).trimmed();
}
