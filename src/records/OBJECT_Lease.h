#pragma once
// One lending of a key to a contact: a row of Leases, open or returned. Keeps
// copies of the key's number, serial and short name and of the contact's short name.

#include "core/TheCore.h"
#include "platform/Database.h"
#include "records/States.h"

#include <QString>

#include <memory>

namespace records {
template <class Record> struct Table;
}

class OBJECT_Lease {
  public:
    bool GetObject(qint32 identifier);
    bool CreateFromRecordset(platform::RecordSet* recordSet);
    void Clear();
    platform::DatabaseRecord ToDatabaseRecord() const;
    // Saves on its own connection, or on the given one (inside the caller's transaction).
    bool Save(platform::SQLiteDatabase* connection = nullptr);
    bool Delete(qint32 identifier);
    // The record's columns, which loading, Clear, insert and update follow.
    static const records::Table<OBJECT_Lease>& Columns();

    qint32 Identifier = 0;
    platform::OptionalDate EndDate;
    platform::OptionalDate LoadedAt;
    bool IgnoreSavingConflicts = true;
    platform::OptionalDate LastModified;
    QString Description;
    platform::OptionalDate StartDate;
    platform::OptionalDate CreatedAt;
    qint32 KeyID = 0;
    qint32 ContactID = 0;
    QString ContactShortname;
    QString KeyNumber;
    platform::OptionalDate EstEndDate;
    records::LeaseStatus Status = records::LeaseStatus::Returned;
    QString KeySerial;
    QString Shortname;

  private:
    TheCore myCore; // the record's own way to the data file; it keeps no state
};

using LeasePtr = std::shared_ptr<OBJECT_Lease>;
