#include "records/OBJECT_Key.h"

#include "records/RecordSupport.h"

namespace {
const QString kTable = QStringLiteral("Keys");
}

bool OBJECT_Key::GetObject(qint32 identifier) {
    // A key is only ever loaded by the identifier a caller holds (a lease's KeyID); 0 is
    // "no key", not "this key again".
    if (identifier == 0)
        return false;
    const auto row = myCore.SQL(QStringLiteral("SELECT * FROM Keys WHERE Identifier=?"), {identifier});
    return row && CreateFromRecordset(row.get());
}

bool OBJECT_Key::CreateFromRecordset(platform::RecordSet* recordSet) {
    using namespace records;
    if (!recordSet)
        return false;
    const platform::RecordSet& row = *recordSet;

    if (!ReadInteger(row, "Identifier", Identifier) || !ReadInteger(row, "Status", Status))
        return false;
    if (!ReadTexts(row, {{"Shortname", &Shortname},
                         {"Description", &Description},
                         {"KeyNumber", &KeyNumber},
                         {"Serial", &Serial},
                         {"Ort", &Ort}}))
        return false;
    LoadedAt.reset();
    return ReadDates(row, {{"LastModified", &LastModified}, {"CreatedAt", &CreatedAt}});
}

void OBJECT_Key::Clear() {
    // LastModified stays: it describes the stored row.
    Identifier = 0;
    Shortname.clear();
    LoadedAt.reset();
    Description.clear();
    Serial.clear();
    Ort.clear();
    CreatedAt.reset();
    KeyNumber.clear();
    Status = 0;
}

platform::DatabaseRecord OBJECT_Key::ToDatabaseRecord() const {
    using namespace records;
    platform::DatabaseRecord record;
    if (Identifier != 0)
        record.IntegerColumn(QStringLiteral("Identifier"), Identifier);
    record.IntegerColumn(QStringLiteral("Status"), Status); // a new key is stored as available, never NULL
    WriteTexts(record, {{"Shortname", Shortname},
                        {"KeyNumber", KeyNumber},
                        {"Description", Description},
                        {"Serial", Serial},
                        {"Ort", Ort}});
    WriteDateWhenSet(record, QStringLiteral("LastModified"), LastModified);
    WriteDateWhenSet(record, QStringLiteral("CreatedAt"), CreatedAt);
    return record;
}

bool OBJECT_Key::Save(platform::SQLiteDatabase* connection) {
    using namespace records;
    const auto updateColumns = [this] {
        platform::DatabaseRecord record;
        record.IntegerColumn(QStringLiteral("Status"), Status);
        WriteTexts(record, {{"KeyNumber", KeyNumber},
                            {"Shortname", Shortname},
                            {"Description", Description},
                            {"Serial", Serial},
                            {"Ort", Ort}});
        WriteDateWhenSet(record, QStringLiteral("CreatedAt"), CreatedAt);
        return record;
    };
    return SaveRow(myCore, connection,
                   RowSave{kTable, Identifier, LoadedAt, IgnoreSavingConflicts, updateColumns,
                           [this] { return ToDatabaseRecord(); },
                           [this](platform::SQLiteDatabase* db) { return GetNextIndex(db); }});
}

void OBJECT_Key::Constructor() {
    Clear();
    IgnoreSavingConflicts = true;
    myCore = TheCore();
}

bool OBJECT_Key::Delete(qint32 identifier) {
    return records::DeleteRow(myCore, kTable, identifier, Identifier);
}

qint32 OBJECT_Key::GetNextIndex(platform::SQLiteDatabase* connection) {
    return records::InsertedIdentifier(connection);
}
