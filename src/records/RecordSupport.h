#pragma once
// What the contact, key and lease records share. Each record describes its columns once, in
// a table; loading a row, clearing the record, the row an insert writes and the columns an
// update writes all follow that table. The save itself (its connection, the update path
// with its conflict test, the insert path and the new row's identifier) and the delete are
// the same for the three.

#include "core/TheCore.h"
#include "platform/Database.h"
#include "records/SaveResult.h"
#include "records/States.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace records {

// How a column differs from the plain one. A plain column is loaded (a result without it
// fails the load), emptied by Clear, and written by insert and update: a text or number as
// it stands, a date or picture only when there is one (an unset date never clears a stored
// one, and no picture leaves the stored one in place).
enum ColumnRule : unsigned {
    Plain = 0,
    // The row's identifier: inserted only when not 0, never updated (the update finds the
    // row by it).
    RowKey = 1u << 0,
    // The insert leaves a 0 out, so the new row holds NULL there; the update writes the 0.
    NullWhenZeroOnInsert = 1u << 1,
    // LastModified. Loading it forgets the load time; the insert writes it when set, the
    // update writes the time of saving instead.
    ModifiedStamp = 1u << 2,
    // The update always writes the date: an unset one clears the stored one.
    UpdateClearsWhenUnset = 1u << 3,
    // A result without the column loads and leaves the member as it is.
    OptionalOnLoad = 1u << 4,
    // Read, never written.
    NeverWritten = 1u << 5,
    // Clear leaves it: it describes the stored row, not the form.
    KeptByClear = 1u << 6,
    // Not on the editor's form: the editor's update leaves the stored value (another writer
    // may have changed it since any copy in memory was read).
    KeptByEditor = 1u << 7,
};

// One column: its name, the member it maps to (whose type gives its kind: text, integer,
// date, picture, flag or state; see the makers below) and its rules.
template <class Record> struct Column {
    using Member = std::variant<QString Record::*, qint32 Record::*, platform::OptionalDate Record::*,
                                std::optional<QImage> Record::*, bool Record::*, KeyStatus Record::*,
                                LeaseStatus Record::*>;

    const char* name; // a literal: the record set finds it by its address
    Member member;
    unsigned rules = Plain;
    // A flag's value after Clear.
    bool clearedTo = false;
    // A text written from this function of the record instead of the member.
    QString (Record::*writtenAs)() const = nullptr;
    // A text that the update writes empty unless this flag of the record is set.
    bool Record::*blankedOnUpdateUnless = nullptr;
    // A picture's stored bytes as loaded, and the cache key of the image made from them:
    // while the image is still that one, a save stores those bytes instead of encoding it
    // again (which costs far more for a large picture).
    QByteArray Record::*loadedBytes = nullptr;
    qint64 Record::*loadedKey = nullptr;

    bool Has(ColumnRule rule) const { return (rules & rule) != 0; }

    Column WrittenAs(QString (Record::*function)() const) const {
        Column column = *this;
        column.writtenAs = function;
        return column;
    }
    Column BlankedOnUpdateUnless(bool Record::*flag) const {
        Column column = *this;
        column.blankedOnUpdateUnless = flag;
        return column;
    }
    Column KeepsLoadedBytes(QByteArray Record::*bytes, qint64 Record::*key) const {
        Column column = *this;
        column.loadedBytes = bytes;
        column.loadedKey = key;
        return column;
    }
};

template <class Record>
Column<Record> Text(const char* name, QString Record::*member, unsigned rules = Plain) {
    return {name, member, rules};
}
// NULL loads as 0.
template <class Record>
Column<Record> Integer(const char* name, qint32 Record::*member, unsigned rules = Plain) {
    return {name, member, rules};
}
// A state, stored as its number like an integer.
template <class Record, class State>
requires std::is_enum_v<State> Column<Record> Integer(const char* name, State Record::*member,
                                                      unsigned rules = Plain) {
    return {name, member, rules};
}
template <class Record>
Column<Record> Date(const char* name, platform::OptionalDate Record::*member, unsigned rules = Plain) {
    return {name, member, rules};
}
// Stored as PNG; NULL, empty or undecodable data loads as no picture.
template <class Record>
Column<Record> Picture(const char* name, std::optional<QImage> Record::*member, unsigned rules = Plain) {
    return {name, member, rules};
}
// Stored as 1 or 0; only a stored 1 loads as set.
template <class Record>
Column<Record> Flag(const char* name, bool Record::*member, bool clearedTo, unsigned rules = Plain) {
    return {name, member, rules, clearedTo};
}

// The columns of one table, in the order a load reads them: a load stops at the first
// column the result lacks, and the columns read before it keep their new values.
template <class Record> struct Table {
    QString name;
    std::vector<Column<Record>> columns;
};

// Pictures are stored as PNG. An empty result means there is nothing to store.
QByteArray EncodePicture(const std::optional<QImage>& picture);
// NULL, empty or undecodable data is no picture.
std::optional<QImage> DecodePicture(const QByteArray& data);

// The conflict test of the update path: negative when the stored LastModified is earlier
// than LoadedAt, 0 when equal, positive when later. A row never modified (NULL) and a
// record whose load time is unknown both count as "stored is later".
int ConflictTestValue(const platform::OptionalDate& stored, const platform::OptionalDate& loadedAt);

template <class Record>
void LoadPicture(const Column<Record>& column, Record& record, std::optional<QImage>& picture,
                 const QByteArray& bytes) {
    picture = DecodePicture(bytes);
    if (column.loadedBytes) {
        record.*column.loadedBytes = bytes;
        record.*column.loadedKey = picture ? picture->cacheKey() : 0;
    }
}

// True while the picture is the very one loaded with the record.
template <class Record>
bool PictureAsLoaded(const Column<Record>& column, const Record& record,
                     const std::optional<QImage>& picture) {
    return column.loadedBytes && picture && !picture->isNull() && record.*column.loadedKey != 0 &&
           picture->cacheKey() == record.*column.loadedKey;
}

// The bytes a save stores for the picture; empty when there is nothing to store.
template <class Record>
QByteArray StoredPicture(const Column<Record>& column, const Record& record,
                         const std::optional<QImage>& picture) {
    if (PictureAsLoaded(column, record, picture))
        return record.*column.loadedBytes;
    return EncodePicture(picture);
}

// Where each column of the table sits in a result (a record set or stored rows), -1 where
// the result lacks it. Found once per result, then used for each of its rows.
template <class Record, class Result>
std::vector<int> ColumnPositions(const Table<Record>& table, const Result& rows) {
    std::vector<int> positions;
    positions.reserve(table.columns.size());
    for (const Column<Record>& column : table.columns)
        positions.push_back(rows.ColumnOf(column.name));
    return positions;
}

// Whether rows of a result with these positions load: it has every column that is not optional.
template <class Record> bool LoadsFrom(const Table<Record>& table, const std::vector<int>& positions) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (positions[i] < 0 && !table.columns[i].Has(OptionalOnLoad))
            return false;
    return true;
}

// The current row (of a record set, or a stored row) into the record. False when there is no
// current row or the result lacks a column that is not optional.
template <class Record, class Row>
bool LoadColumns(const Table<Record>& table, Record& record, const Row& row,
                 const std::vector<int>& positions) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column<Record>& column = table.columns[i];
        const int index = positions[i];
        if (index < 0 && column.Has(OptionalOnLoad))
            continue;
        if (!row.HasRow() || index < 0)
            return false;
        if (column.Has(ModifiedStamp))
            record.LoadedAt.reset();
        std::visit(
            [&](auto member) {
                using Value = std::remove_reference_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<Value, QString>)
                    record.*member = row.StringAt(index);
                else if constexpr (std::is_same_v<Value, qint32>)
                    record.*member = static_cast<qint32>(row.IntegerAt(index));
                else if constexpr (std::is_enum_v<Value>)
                    record.*member = static_cast<Value>(row.IntegerAt(index));
                else if constexpr (std::is_same_v<Value, platform::OptionalDate>)
                    record.*member = row.DateAt(index);
                else if constexpr (std::is_same_v<Value, std::optional<QImage>>)
                    LoadPicture(column, record, record.*member, row.BlobAt(index));
                else
                    record.*member = !row.IsNullAt(index) && row.IntegerAt(index) == 1;
            },
            column.member);
    }
    return true;
}

// The same, for one row; false also without a record set.
template <class Record>
bool LoadColumns(const Table<Record>& table, Record& record, const platform::RecordSet* rows) {
    return rows && LoadColumns(table, record, *rows, ColumnPositions(table, *rows));
}

// Empties every column but those that describe the stored row, and forgets the load time.
template <class Record> void ClearColumns(const Table<Record>& table, Record& record) {
    for (const Column<Record>& column : table.columns) {
        if (column.Has(KeptByClear))
            continue;
        std::visit(
            [&](auto member) {
                using Value = std::remove_reference_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<Value, bool>)
                    record.*member = column.clearedTo;
                else
                    record.*member = Value{};
            },
            column.member);
        if (column.loadedBytes) {
            (record.*column.loadedBytes).clear();
            record.*column.loadedKey = 0;
        }
    }
    record.LoadedAt.reset();
}

// EditorUpdate is the update of an editor's save: Update without the KeptByEditor columns.
enum class WritePath { Insert, Update, EditorUpdate };

// Whether a save on the path may write the column (the update's LastModified aside, which
// the save adds). A date or picture is then still left out when there is none to write.
template <class Record> bool WritesColumn(const Column<Record>& column, WritePath path) {
    const bool update = path != WritePath::Insert;
    return !column.Has(NeverWritten) && !(update && (column.Has(RowKey) || column.Has(ModifiedStamp))) &&
           !(path == WritePath::EditorUpdate && column.Has(KeptByEditor));
}

// The columns a save writes on the given path (without the update's LastModified, which
// the save adds).
template <class Record>
platform::DatabaseRecord WrittenColumns(const Table<Record>& table, const Record& record, WritePath path) {
    const bool update = path != WritePath::Insert;
    platform::DatabaseRecord written;
    for (const Column<Record>& column : table.columns) {
        if (!WritesColumn(column, path))
            continue;
        const QString name = QString::fromLatin1(column.name);
        std::visit(
            [&](auto member) {
                const auto& value = record.*member;
                using Value = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, QString>) {
                    QString text = column.writtenAs ? (record.*column.writtenAs)() : value;
                    if (update && column.blankedOnUpdateUnless && !(record.*column.blankedOnUpdateUnless))
                        text.clear();
                    written.Column(name, text); // the empty text too: '' and never NULL
                } else if constexpr (std::is_same_v<Value, qint32> || std::is_enum_v<Value>) {
                    const auto number = static_cast<qint32>(value);
                    const bool leftOut = !update && (column.Has(RowKey) || column.Has(NullWhenZeroOnInsert));
                    if (number != 0 || !leftOut)
                        written.IntegerColumn(name, number);
                } else if constexpr (std::is_same_v<Value, platform::OptionalDate>) {
                    if (value || (update && column.Has(UpdateClearsWhenUnset)))
                        written.DateColumn(name, value);
                } else if constexpr (std::is_same_v<Value, std::optional<QImage>>) {
                    // An update leaves a picture that was not changed where it is: rewriting
                    // the same megabyte was most of the time a save took.
                    if (update && PictureAsLoaded(column, record, value))
                        return;
                    if (const QByteArray picture = StoredPicture(column, record, value); !picture.isEmpty())
                        written.BlobColumn(name, picture);
                } else {
                    written.IntegerColumn(name, value ? 1 : 0);
                }
            },
            column.member);
    }
    return written;
}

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
    // Set for an editor's save: given the stored row (all its columns), whether it still
    // holds what the editor read; the update writes only then.
    std::function<bool(const platform::RecordSet& stored)> storedAsRead = nullptr;
};

// Saves on the caller's connection when it is connected (the caller's transaction stays
// the caller's: nothing is committed and the connection stays open), otherwise on a
// connection of its own, where the update's test and write run in one transaction, closed
// at the end. Fails (and stores nothing) when there is no connection, when the row to
// update is gone, on a conflict, or when the database reports an error, saying which.
// A new row's identifier is asked of the connection that inserted it.
SaveResult SaveRow(TheCore& core, platform::SQLiteDatabase* connection, const RowSave& save);

template <class Record>
bool SaveRecord(TheCore& core, platform::SQLiteDatabase* connection, const Table<Record>& table,
                Record& record) {
    return static_cast<bool>(
        SaveRow(core, connection,
                RowSave{table.name, record.Identifier, record.LoadedAt, record.IgnoreSavingConflicts,
                        [&] { return WrittenColumns(table, record, WritePath::Update); },
                        [&] { return WrittenColumns(table, record, WritePath::Insert); }}));
}

// Whether the stored row (the current row of a result) still holds, in every column an
// editor's update may write, the value the record was read with: each compared as a load
// reads it, a picture by its stored bytes. Any change by another writer to one of them makes
// this false, however close in time it came (LastModified, to the second, cannot tell two
// writes in one second apart, nor a clock that runs behind on another machine). A change to
// a column the editor leaves as stored does not: the editor's save keeps it anyway.
template <class Record, class Row>
bool StoredAsRead(const Table<Record>& table, const Record& asRead, const Row& row,
                  const std::vector<int>& positions) {
    if (!row.HasRow())
        return false;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column<Record>& column = table.columns[i];
        if (!WritesColumn(column, WritePath::EditorUpdate))
            continue;
        const int index = positions[i];
        if (index < 0)
            return false;
        const bool same = std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(asRead.*member)>;
                const Value& read = asRead.*member;
                if constexpr (std::is_same_v<Value, QString>)
                    return row.StringAt(index) == read;
                else if constexpr (std::is_same_v<Value, qint32>)
                    return static_cast<qint32>(row.IntegerAt(index)) == read;
                else if constexpr (std::is_enum_v<Value>)
                    return static_cast<Value>(row.IntegerAt(index)) == read;
                else if constexpr (std::is_same_v<Value, platform::OptionalDate>)
                    return row.DateAt(index) == read;
                else if constexpr (std::is_same_v<Value, std::optional<QImage>>) {
                    // The bytes, not the decoded image: comparing them costs far less than
                    // decoding a large picture.
                    if (column.loadedBytes)
                        return row.BlobAt(index) == asRead.*column.loadedBytes;
                    const std::optional<QImage> stored = DecodePicture(row.BlobAt(index));
                    return stored.has_value() == read.has_value() && (!stored || *stored == *read);
                } else
                    return (!row.IsNullAt(index) && row.IntegerAt(index) == 1) == read;
            },
            column.member);
        if (!same)
            return false;
    }
    return true;
}

// After an editor's update: the texts and the picture's bytes as written (a derived or
// blanked text, a picture encoded anew), so that the record, like the row, holds them.
template <class Record>
void FollowWritten(const Table<Record>& table, Record& record, const platform::DatabaseRecord& written) {
    for (const Column<Record>& column : table.columns) {
        const QString name = QString::fromLatin1(column.name);
        if (!WritesColumn(column, WritePath::EditorUpdate) || !written.Names().contains(name))
            continue;
        std::visit(
            [&](auto member) {
                using Value = std::remove_reference_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<Value, QString>) {
                    record.*member = written.Value(name).toString();
                } else if constexpr (std::is_same_v<Value, std::optional<QImage>>) {
                    if (column.loadedBytes && record.*member) {
                        record.*column.loadedBytes = written.Value(name).toByteArray();
                        record.*column.loadedKey = (record.*member)->cacheKey();
                    }
                }
            },
            column.member);
    }
}

// An editor's save of a record it read from the file. The record holds the edits and asRead
// the record as the editor read it (the two may be one). A new record is inserted whole; a
// stored one is updated with the columns the editor owns, and only while none of them has
// changed in the file since it was read (ChangedElsewhere otherwise), tested in the same
// transaction as the write. On success the record holds what was stored, so a second save
// from the saved copy passes the test.
template <class Record>
SaveResult SaveEditedRecord(TheCore& core, platform::SQLiteDatabase* connection, const Table<Record>& table,
                            Record& record, const Record& asRead) {
    platform::DatabaseRecord written;
    RowSave save{table.name,
                 record.Identifier,
                 record.LoadedAt,
                 false,
                 [&] { return written = WrittenColumns(table, record, WritePath::EditorUpdate); },
                 [&] { return WrittenColumns(table, record, WritePath::Insert); }};
    const bool update = record.Identifier != 0;
    if (update)
        save.storedAsRead = [&](const platform::RecordSet& stored) {
            return StoredAsRead(table, asRead, stored, ColumnPositions(table, stored));
        };
    const SaveResult saved = SaveRow(core, connection, save);
    if (saved && update) {
        record.LastModified = record.LoadedAt;
        FollowWritten(table, record, written);
    }
    return saved;
}

// The statement that loads one row of the table by its identifier.
QString RowByIdentifierStatement(const QString& table);

// Loads the row with the identifier into the record; false when there is none, the query
// failed or the row did not load.
template <class Record>
bool LoadRow(TheCore& core, const Table<Record>& table, qint32 identifier, Record& record) {
    const auto row = core.SQL(RowByIdentifierStatement(table.name), {identifier});
    return row && LoadColumns(table, record, row.get());
}

// Deletes the row of the identifier, 0 standing for the record's own identifier. False when
// neither names a row or the statement failed; true also when no row had the identifier.
bool DeleteRow(TheCore& core, const QString& table, qint32 identifier, qint32 ownIdentifier);

// DeleteRow for a key or a contact, in one transaction, saying why when it deleted nothing.
// The leases that name the row stay as they are, open ones included: they keep their copies
// of the names, and a key that is out still comes back through a return. Fails with Gone
// when neither identifier names a row.
SaveResult DeleteRecordRow(TheCore& core, const QString& table, qint32 identifier, qint32 ownIdentifier);

} // namespace records
