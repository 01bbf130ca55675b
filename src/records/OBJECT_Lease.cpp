#include "records/OBJECT_Lease.h"

#include "records/RecordSupport.h"

namespace {
const QString kTable = QStringLiteral("Leases");
}

bool OBJECT_Lease::GetObject(qint32 identifier) {
    if (identifier == 0)
        return false;
    const auto row = myCore.SQL(QStringLiteral("SELECT * FROM Leases WHERE Identifier=?"), {identifier});
    return row && CreateFromRecordset(row.get());
}

bool OBJECT_Lease::CreateFromRecordset(platform::RecordSet* recordSet) {
    using namespace records;
    if (!recordSet)
        return false;
    const platform::RecordSet& row = *recordSet;

    if (!ReadInteger(row, "Identifier", Identifier) || !ReadInteger(row, "KeyID", KeyID) ||
        !ReadInteger(row, "ContactID", ContactID) || !ReadInteger(row, "Status", Status))
        return false;
    if (!ReadTexts(row, {{"KeyNumber", &KeyNumber},
                         {"KeySerial", &KeySerial},
                         {"Shortname", &Shortname},
                         {"ContactShortname", &ContactShortname},
                         {"Description", &Description}}))
        return false;
    if (!ReadDates(row, {{"StartDate", &StartDate}, {"EndDate", &EndDate}, {"EstEndDate", &EstEndDate}}))
        return false;
    LoadedAt.reset();
    return ReadDates(row, {{"LastModified", &LastModified}, {"CreatedAt", &CreatedAt}});
}

void OBJECT_Lease::Clear() {
    // LastModified stays: it describes the stored row.
    Identifier = 0;
    EndDate.reset();
    LoadedAt.reset();
    Description.clear();
    StartDate.reset();
    CreatedAt.reset();
    KeyID = 0;
    ContactID = 0;
    ContactShortname.clear();
    KeyNumber.clear();
    EstEndDate.reset();
    Status = 0;
    KeySerial.clear();
    Shortname.clear();
}

platform::DatabaseRecord OBJECT_Lease::ToDatabaseRecord() const {
    using namespace records;
    platform::DatabaseRecord record;
    // A new row leaves a 0 out, so it is NULL there (and a NULL Status is not "open").
    if (Identifier != 0)
        record.IntegerColumn(QStringLiteral("Identifier"), Identifier);
    if (KeyID != 0)
        record.IntegerColumn(QStringLiteral("KeyID"), KeyID);
    if (ContactID != 0)
        record.IntegerColumn(QStringLiteral("ContactID"), ContactID);
    if (Status != 0)
        record.IntegerColumn(QStringLiteral("Status"), Status);
    WriteTexts(record, {{"KeyNumber", KeyNumber},
                        {"KeySerial", KeySerial},
                        {"Shortname", Shortname},
                        {"ContactShortname", ContactShortname},
                        {"Description", Description}});
    WriteDateWhenSet(record, QStringLiteral("LastModified"), LastModified);
    WriteDateWhenSet(record, QStringLiteral("CreatedAt"), CreatedAt);
    WriteDateWhenSet(record, QStringLiteral("StartDate"), StartDate);
    WriteDateWhenSet(record, QStringLiteral("EndDate"), EndDate);
    WriteDateWhenSet(record, QStringLiteral("EstEndDate"), EstEndDate);
    return record;
}

bool OBJECT_Lease::Save(platform::SQLiteDatabase* connection) {
    using namespace records;
    const auto updateColumns = [this] {
        platform::DatabaseRecord record;
        // Always written, 0 included: that is how a return stores Status 0.
        record.IntegerColumn(QStringLiteral("KeyID"), KeyID);
        record.IntegerColumn(QStringLiteral("ContactID"), ContactID);
        record.IntegerColumn(QStringLiteral("Status"), Status);
        WriteTexts(record, {{"KeyNumber", KeyNumber},
                            {"KeySerial", KeySerial},
                            {"Shortname", Shortname},
                            {"ContactShortname", ContactShortname},
                            {"Description", Description}});
        // A return fills in the end date only; the stored start and estimated end stay.
        WriteDateWhenSet(record, QStringLiteral("StartDate"), StartDate);
        WriteDateWhenSet(record, QStringLiteral("EndDate"), EndDate);
        WriteDateWhenSet(record, QStringLiteral("EstEndDate"), EstEndDate);
        WriteDateWhenSet(record, QStringLiteral("CreatedAt"), CreatedAt);
        return record;
    };
    return SaveRow(myCore, connection,
                   RowSave{kTable, Identifier, LoadedAt, IgnoreSavingConflicts, updateColumns,
                           [this] { return ToDatabaseRecord(); },
                           [this](platform::SQLiteDatabase* db) { return GetNextIndex(db); }});
}

void OBJECT_Lease::Constructor() {
    Clear();
    IgnoreSavingConflicts = true;
    myCore = TheCore();
}

bool OBJECT_Lease::Delete(qint32 identifier) {
    return records::DeleteRow(myCore, kTable, identifier, Identifier);
}

qint32 OBJECT_Lease::GetNextIndex(platform::SQLiteDatabase* connection) {
    return records::InsertedIdentifier(connection);
}
