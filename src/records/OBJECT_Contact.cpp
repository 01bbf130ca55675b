#include "records/OBJECT_Contact.h"

#include "records/Finders.h"
#include "records/RecordSupport.h"

namespace {
const QString kTable = QStringLiteral("Contacts");
}

bool OBJECT_Contact::GetObject(qint32 identifier, const QString& customerNumber) {
    if (identifier == 0)
        identifier = Identifier;

    if (!customerNumber.isEmpty())
        return records::ContactByCustomerNumber(customerNumber, *this) == records::Lookup::Found;
    if (identifier <= 0)
        return false;
    const auto row = myCore.SQL(QStringLiteral("SELECT * FROM Contacts WHERE Identifier=?"), {identifier});
    return row && CreateFromRecordset(row.get());
}

bool OBJECT_Contact::CreateFromRecordset(platform::RecordSet* recordSet) {
    using namespace records;
    if (!recordSet)
        return false;
    const platform::RecordSet& row = *recordSet;

    if (!ReadInteger(row, "Identifier", Identifier))
        return false;
    if (!ReadTexts(row, {{"Shortname", &Shortname},
                         {"Description", &Description},
                         {"CustomerNumber", &CustomerNumber},
                         {"TaxID", &TaxID},
                         {"Position", &Position},
                         {"Firma", &Firma},
                         {"Firma2ndLine", &Firma2ndLine},
                         {"Titel", &Titel},
                         {"Vorname", &Vorname},
                         {"Nachname", &Nachname},
                         {"Adresse", &Adresse},
                         {"PLZ", &PLZ},
                         {"Ort", &Ort},
                         {"Telefon", &Telefon},
                         {"Telefon2", &Telefon2},
                         {"Mobile", &Mobile},
                         {"Telefax", &Telefax},
                         {"Website", &Website},
                         {"Email", &Email}}))
        return false;
    LoadedAt.reset();
    if (!ReadDates(row,
                   {{"LastModified", &LastModified}, {"CreatedAt", &CreatedAt}, {"Birthday", &Birthday}}))
        return false;

    // Queries that list contacts may leave out the department and the picture.
    if (const int column = row.ColumnOf("Departmentname"); column >= 0)
        Departmentname = row.StringAt(column);
    if (const int column = row.ColumnOf("Image"); column >= 0) {
        myLoadedPicture = row.BlobAt(column);
        Image = DecodePicture(myLoadedPicture);
        myLoadedPictureKey = Image ? Image->cacheKey() : 0;
    }

    const int naturalPerson = row.ColumnOf("NaturalPerson");
    if (naturalPerson < 0)
        return false;
    NaturalPerson = !row.IsNullAt(naturalPerson) && row.IntegerAt(naturalPerson) == 1;
    return true;
}

void OBJECT_Contact::Clear() {
    // LastModified and Birthday stay: they describe the stored row, not the form.
    Identifier = 0;
    Shortname.clear();
    LoadedAt.reset();
    Vorname.clear();
    Nachname.clear();
    Description.clear();
    Titel.clear();
    Firma.clear();
    Position.clear();
    PLZ.clear();
    Ort.clear();
    Adresse.clear();
    Telefon.clear();
    Telefax.clear();
    Email.clear();
    Mobile.clear();
    Website.clear();
    CreatedAt.reset();
    Firma2ndLine.clear();
    Telefon2.clear();
    TaxID.clear();
    CustomerNumber.clear();
    NaturalPerson = true;
    Departmentname.clear();
    Image.reset();
    myLoadedPicture.clear();
    myLoadedPictureKey = 0;
}

platform::DatabaseRecord OBJECT_Contact::ToDatabaseRecord() const {
    using namespace records;
    platform::DatabaseRecord record;
    if (Identifier != 0)
        record.IntegerColumn(QStringLiteral("Identifier"), Identifier);
    WriteDateWhenSet(record, QStringLiteral("LastModified"), LastModified);
    WriteDateWhenSet(record, QStringLiteral("CreatedAt"), CreatedAt);
    WriteDateWhenSet(record, QStringLiteral("Birthday"), Birthday);
    if (const QByteArray picture = PictureBytes(); !picture.isEmpty())
        record.BlobColumn(QStringLiteral("Image"), picture);
    WriteTexts(record, {{"CustomerNumber", CustomerNumber},
                        {"TaxID", TaxID},
                        {"Description", Description},
                        {"Titel", Titel},
                        {"Vorname", Vorname},
                        {"Nachname", Nachname},
                        {"Position", Position},
                        {"Firma", Firma},
                        {"Firma2ndLine", Firma2ndLine},
                        {"Adresse", Adresse},
                        {"PLZ", PLZ},
                        {"Ort", Ort},
                        {"Mobile", Mobile},
                        {"Telefon", Telefon},
                        {"Telefon2", Telefon2},
                        {"Telefax", Telefax},
                        {"Email", Email},
                        {"Website", Website}});
    record.IntegerColumn(QStringLiteral("NaturalPerson"), NaturalPerson ? 1 : 0);
    WriteTexts(record, {{"Shortname", DerivedShortname()}});
    return record;
}

bool OBJECT_Contact::Save(platform::SQLiteDatabase* connection) {
    using namespace records;
    const auto updateColumns = [this] {
        platform::DatabaseRecord record;
        WriteTexts(record, {{"CustomerNumber", CustomerNumber},
                            {"TaxID", TaxID},
                            {"Description", Description},
                            {"Website", Website}});
        record.IntegerColumn(QStringLiteral("NaturalPerson"), NaturalPerson ? 1 : 0);
        // A company has no personal name parts: whatever the form still holds for them is
        // not stored once the contact is a company (a new company keeps them, as typed).
        const QString none;
        WriteTexts(record, {{"Titel", NaturalPerson ? Titel : none},
                            {"Vorname", NaturalPerson ? Vorname : none},
                            {"Nachname", NaturalPerson ? Nachname : none},
                            {"Position", NaturalPerson ? Position : none},
                            {"Shortname", DerivedShortname()},
                            {"Firma", Firma},
                            {"Firma2ndLine", Firma2ndLine},
                            {"Adresse", Adresse},
                            {"PLZ", PLZ},
                            {"Ort", Ort},
                            {"Telefon", Telefon},
                            {"Telefon2", Telefon2},
                            {"Mobile", Mobile},
                            {"Telefax", Telefax},
                            {"Email", Email}});
        record.DateColumn(QStringLiteral("Birthday"), Birthday); // unset clears a stored birthday
        WriteDateWhenSet(record, QStringLiteral("CreatedAt"), CreatedAt);
        // No picture in the record leaves the stored one in place.
        if (const QByteArray picture = PictureBytes(); !picture.isEmpty())
            record.BlobColumn(QStringLiteral("Image"), picture);
        return record;
    };
    return SaveRow(myCore, connection,
                   RowSave{kTable, Identifier, LoadedAt, IgnoreSavingConflicts, updateColumns,
                           [this] { return ToDatabaseRecord(); },
                           [this](platform::SQLiteDatabase* db) { return GetNextIndex(db); }});
}

void OBJECT_Contact::Constructor() {
    Clear();
    IgnoreSavingConflicts = true;
    myCore = TheCore();
}

bool OBJECT_Contact::Delete(qint32 identifier) {
    return records::DeleteRow(myCore, kTable, identifier, Identifier);
}

QString OBJECT_Contact::DerivedShortname() const {
    const QString joined =
        NaturalPerson ? Vorname + QLatin1Char(' ') + Nachname : Firma + QLatin1Char(' ') + Firma2ndLine;
    return joined.trimmed();
}

QByteArray OBJECT_Contact::PictureBytes() const {
    if (Image && !Image->isNull() && myLoadedPictureKey != 0 && Image->cacheKey() == myLoadedPictureKey)
        return myLoadedPicture;
    return records::EncodePicture(Image);
}

qint32 OBJECT_Contact::GetNextIndex(platform::SQLiteDatabase* connection) {
    return records::InsertedIdentifier(connection);
}
