#pragma once
// What the contact, key and lease records share: reading a row column by column, the
// picture encoding, and the save of a row (its connection, the update path with its
// conflict test, the insert path and the new row's identifier).

#include "core/TheCore.h"
#include "platform/Database.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace records {

// Each read takes one column of the current row into its target and fails, leaving the
// target as it was, when the result has no such column or no current row. A caller reads
// its columns in order and stops at the first failure, so the columns read before it keep
// their new values.
bool ReadText(const platform::RecordSet& row, const char* column, QString& target);
bool ReadTexts(const platform::RecordSet& row,
               std::initializer_list<std::pair<const char*, QString*>> columns);
bool ReadInteger(const platform::RecordSet& row, const char* column, qint32& target); // NULL reads as 0
bool ReadDate(const platform::RecordSet& row, const char* column, platform::OptionalDate& target);
bool ReadDates(const platform::RecordSet& row,
               std::initializer_list<std::pair<const char*, platform::OptionalDate*>> columns);

void WriteTexts(platform::DatabaseRecord& record,
                std::initializer_list<std::pair<const char*, QString>> columns);
// Sets the date column only when the date is set: an unset date never clears a stored one.
void WriteDateWhenSet(platform::DatabaseRecord& record, const QString& column,
                      const platform::OptionalDate& date);

// Pictures are stored as PNG. An empty result means there is nothing to store.
QByteArray EncodePicture(const std::optional<QImage>& picture);
// NULL, empty or undecodable data is no picture.
std::optional<QImage> DecodePicture(const QByteArray& data);

// The conflict test of the update path: negative when the stored LastModified is earlier
// than LoadedAt, 0 when equal, positive when later. A row never modified (NULL) and a
// record whose load time is unknown both count as "stored is later".
int ConflictTestValue(const platform::OptionalDate& stored, const platform::OptionalDate& loadedAt);

// One record's save, described by the record.
struct RowSave {
    QString table;
    qint32& identifier;               // 0: insert a new row, otherwise update that row
    platform::OptionalDate& loadedAt; // set to the time of saving when the update path writes
    bool ignoreSavingConflicts = true;
    // The columns that the update path writes, without LastModified (added here).
    std::function<platform::DatabaseRecord()> updateColumns;
    // The row that the insert path inserts.
    std::function<platform::DatabaseRecord()> insertColumns;
    // The new row's identifier, asked of the connection that inserted it.
    std::function<qint32(platform::SQLiteDatabase*)> nextIndex;
};

// Saves on the caller's connection when it is connected (the caller's transaction stays
// the caller's: nothing is committed and the connection stays open), otherwise on a
// connection of its own that is closed at the end. False when there is no connection,
// when the row to update is gone, on a conflict, or when the database reports an error.
bool SaveRow(TheCore& core, platform::SQLiteDatabase* connection, const RowSave& save);

// Deletes the row of the identifier, 0 standing for the record's own identifier. False when
// neither names a row or the statement failed; true also when no row had the identifier.
bool DeleteRow(TheCore& core, const QString& table, qint32 identifier, qint32 ownIdentifier);

// The identifier of the row that the connection inserted last; 0 without a connection.
qint32 InsertedIdentifier(platform::SQLiteDatabase* connection);

} // namespace records
