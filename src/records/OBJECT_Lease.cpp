#include "records/OBJECT_Lease.h"

#include "records/RecordSupport.h"

const records::Table<OBJECT_Lease>& OBJECT_Lease::Columns() {
    using namespace records;
    using L = OBJECT_Lease;
    // A new row leaves a 0 out of KeyID, ContactID and Status, so it is NULL there (and a
    // NULL Status is not open); an update writes the 0: that is how a return stores
    // Returned. A return fills in the end date only; the stored start and estimated end stay.
    static const Table<L> table{QStringLiteral("Leases"),
                                {
                                    Integer("Identifier", &L::Identifier, RowKey),
                                    Integer("KeyID", &L::KeyID, NullWhenZeroOnInsert),
                                    Integer("ContactID", &L::ContactID, NullWhenZeroOnInsert),
                                    Integer("Status", &L::Status, NullWhenZeroOnInsert),
                                    Text("KeyNumber", &L::KeyNumber),
                                    Text("KeySerial", &L::KeySerial),
                                    Text("Shortname", &L::Shortname),
                                    Text("ContactShortname", &L::ContactShortname),
                                    Text("Description", &L::Description),
                                    Date("StartDate", &L::StartDate),
                                    Date("EndDate", &L::EndDate),
                                    Date("EstEndDate", &L::EstEndDate),
                                    Date("LastModified", &L::LastModified, ModifiedStamp | KeptByClear),
                                    Date("CreatedAt", &L::CreatedAt),
                                }};
    return table;
}

bool OBJECT_Lease::GetObject(qint32 identifier) {
    if (identifier == 0)
        return false;
    return records::LoadRow(myCore, Columns(), identifier, *this);
}

bool OBJECT_Lease::CreateFromRecordset(platform::RecordSet* recordSet) {
    return records::LoadColumns(Columns(), *this, recordSet);
}

void OBJECT_Lease::Clear() {
    records::ClearColumns(Columns(), *this);
}

platform::DatabaseRecord OBJECT_Lease::ToDatabaseRecord() const {
    return records::WrittenColumns(Columns(), *this, records::WritePath::Insert);
}

bool OBJECT_Lease::Save(platform::SQLiteDatabase* connection) {
    return records::SaveRecord(myCore, connection, Columns(), *this);
}

bool OBJECT_Lease::Delete(qint32 identifier) {
    return records::DeleteRow(myCore, Columns().name, identifier, Identifier);
}
