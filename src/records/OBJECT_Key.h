#pragma once
// One physical key: a row of Keys, available or handed out.

#include "core/TheCore.h"
#include "platform/Database.h"
#include "records/SaveResult.h"
#include "records/States.h"

#include <QString>

#include <memory>

namespace records {
template <class Record> struct Table;
}

class OBJECT_Key {
  public:
    bool GetObject(qint32 identifier);
    bool CreateFromRecordset(platform::RecordSet* recordSet);
    void Clear();
    platform::DatabaseRecord ToDatabaseRecord() const;
    // Saves on its own connection, or on the given one (inside the caller's transaction).
    bool Save(platform::SQLiteDatabase* connection = nullptr);
    // An editor's save of this record, edited from asRead as read from the file: only the
    // columns the editor shows are written, and only while the file still holds asRead's
    // values in them (see records::SaveEditedRecord).
    records::SaveResult SaveEdits(const OBJECT_Key& asRead, platform::SQLiteDatabase* connection = nullptr);
    // Deletes the key's row (0: this key's own); its leases stay, open ones included (see
    // records::DeleteRecordRow).
    records::SaveResult Delete(qint32 identifier);
    // The record's columns, which loading, Clear, insert and update follow.
    static const records::Table<OBJECT_Key>& Columns();

    qint32 Identifier = 0;
    QString Shortname;
    platform::OptionalDate LoadedAt;
    bool IgnoreSavingConflicts = true;
    platform::OptionalDate LastModified;
    QString Description;
    QString Serial;
    QString Ort;
    platform::OptionalDate CreatedAt;
    QString KeyNumber;
    records::KeyStatus Status = records::KeyStatus::Available;

  private:
    TheCore myCore; // the record's own way to the data file; it keeps no state
};

using KeyPtr = std::shared_ptr<OBJECT_Key>;
