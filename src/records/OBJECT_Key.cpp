/*
 * Maps a physical key onto the Keys table through one column table that loading, clearing, inserts
 * and both kinds of save read. A key loads only by an identifier the caller holds, through LoadRow
 * on myCore. Saves and deletes go through the shared record helpers, and editor saves leave Status
 * as stored.
 */
#include "records/OBJECT_Key.h"

#include "records/RecordSupport.h"

// Built on the first call and shared by every caller.
const records::Table<OBJECT_Key>& OBJECT_Key::Columns() {
    using namespace records;
    using K = OBJECT_Key;
    static const Table<K> table{QStringLiteral("Keys"),
                                {
                                    Integer("Identifier", &K::Identifier, RowKey),
                                    // A new key is stored as available, never NULL. Only
                                    // lending and returning change it afterwards.
                                    Integer("Status", &K::Status, KeptByEditor),
                                    Text("Shortname", &K::Shortname),
                                    Text("Description", &K::Description),
                                    Text("KeyNumber", &K::KeyNumber),
                                    Text("Serial", &K::Serial),
                                    Text("Ort", &K::Ort),
                                    Date("LastModified", &K::LastModified, ModifiedStamp | KeptByClear),
                                    Date("CreatedAt", &K::CreatedAt),
                                }};
    return table;
}

bool OBJECT_Key::GetObject(qint32 identifier) {
    // A key is only ever loaded by the identifier a caller holds (a lease's KeyID); 0 is
    // "no key", not "this key again".
    if (identifier == 0)
        return false;
    return records::LoadRow(myCore, Columns(), identifier, *this);
}

// Fills the fields from the record set's current row by the column table.
bool OBJECT_Key::CreateFromRecordset(platform::RecordSet* recordSet) {
    return records::LoadColumns(Columns(), *this, recordSet);
}

void OBJECT_Key::Clear() {
    records::ClearColumns(Columns(), *this);
}

// Always the insert's columns, even for a key that is already stored.
platform::DatabaseRecord OBJECT_Key::ToDatabaseRecord() const {
    return records::WrittenColumns(Columns(), *this, records::WritePath::Insert);
}

// Unlike SaveEdits, this writes Status as it stands in memory and reports only success or failure.
bool OBJECT_Key::Save(platform::SQLiteDatabase* connection) {
    return records::SaveRecord(myCore, connection, Columns(), *this);
}

records::SaveResult OBJECT_Key::SaveEdits(const OBJECT_Key& asRead, platform::SQLiteDatabase* connection) {
    return records::SaveEditedRecord(myCore, connection, Columns(), *this, asRead);
}

// Passing 0 deletes this key's own row; with Identifier also 0 the result is Gone and nothing is
// run.
records::SaveResult OBJECT_Key::Delete(qint32 identifier) {
    return records::DeleteRecordRow(myCore, Columns().name, identifier, Identifier);
}
