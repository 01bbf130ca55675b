#include "records/RecordSupport.h"

#include "platform/Clock.h"

#include <QBuffer>

#include <memory>

namespace records {

bool ReadText(const platform::RecordSet& row, const char* column, QString& target) {
    const int index = row.ColumnOf(column);
    if (!row.HasRow() || index < 0)
        return false;
    target = row.StringAt(index);
    return true;
}

bool ReadTexts(const platform::RecordSet& row,
               std::initializer_list<std::pair<const char*, QString*>> columns) {
    for (const auto& [column, target] : columns) {
        if (!ReadText(row, column, *target))
            return false;
    }
    return true;
}

bool ReadInteger(const platform::RecordSet& row, const char* column, qint32& target) {
    const int index = row.ColumnOf(column);
    if (!row.HasRow() || index < 0)
        return false;
    target = static_cast<qint32>(row.IntegerAt(index)); // NULL reads as 0
    return true;
}

bool ReadDate(const platform::RecordSet& row, const char* column, platform::OptionalDate& target) {
    const int index = row.ColumnOf(column);
    if (!row.HasRow() || index < 0)
        return false;
    target = row.DateAt(index);
    return true;
}

bool ReadDates(const platform::RecordSet& row,
               std::initializer_list<std::pair<const char*, platform::OptionalDate*>> columns) {
    for (const auto& [column, target] : columns) {
        if (!ReadDate(row, column, *target))
            return false;
    }
    return true;
}

void WriteTexts(platform::DatabaseRecord& record,
                std::initializer_list<std::pair<const char*, QString>> columns) {
    for (const auto& [column, value] : columns)
        record.Column(QString::fromLatin1(column), value); // the empty text too: '' and never NULL
}

void WriteDateWhenSet(platform::DatabaseRecord& record, const QString& column,
                      const platform::OptionalDate& date) {
    if (date)
        record.DateColumn(column, date);
}

QByteArray EncodePicture(const std::optional<QImage>& picture) {
    if (!picture || picture->isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!picture->save(&buffer, "PNG"))
        return {};
    return data;
}

std::optional<QImage> DecodePicture(const QByteArray& data) {
    if (data.isEmpty())
        return std::nullopt;
    QImage picture;
    if (!picture.loadFromData(data) || picture.isNull())
        return std::nullopt;
    return picture;
}

int ConflictTestValue(const platform::OptionalDate& stored, const platform::OptionalDate& loadedAt) {
    if (!stored || !loadedAt)
        return 1;
    if (*stored < *loadedAt)
        return -1;
    return *stored == *loadedAt ? 0 : 1;
}

namespace {

bool UpdateRow(platform::SQLiteDatabase& db, const RowSave& save, const QDateTime& timeOfSaving) {
    int testValue = 0;
    {
        // The record set is dropped before the write so that no read is pending on the
        // connection while it writes.
        const auto row =
            db.SQLSelect(QStringLiteral("SELECT LastModified FROM %1 WHERE Identifier=?").arg(save.table),
                         {save.identifier});
        if (!row)
            return false;
        const auto stored = row->Field(QStringLiteral("LastModified"));
        if (!stored) // the row is gone (deleted meanwhile) or has no such column
            return false;
        testValue = ConflictTestValue(row->DateValue(QStringLiteral("LastModified")), save.loadedAt);
    }

    if (testValue > 0 && !save.ignoreSavingConflicts)
        return false; // the row changed after this record was loaded: keep the stored one

    platform::DatabaseRecord columns = save.updateColumns();
    columns.DateColumn(QStringLiteral("LastModified"), timeOfSaving);
    save.loadedAt = timeOfSaving;
    return db.UpdateRecord(save.table, columns, QStringLiteral("Identifier"), save.identifier);
}

bool InsertRow(platform::SQLiteDatabase& db, const RowSave& save) {
    if (!db.InsertRecord(save.table, save.insertColumns()))
        return false;
    save.identifier = save.nextIndex(&db);
    return true;
}

} // namespace

bool SaveRow(TheCore& core, platform::SQLiteDatabase* connection, const RowSave& save) {
    const QDateTime timeOfSaving = platform::Clock::Now();

    std::unique_ptr<platform::SQLiteDatabase> own;
    platform::SQLiteDatabase* db = connection;
    if (!db || !db->IsConnected()) {
        own = core.CreateDatabaseProvider();
        if (!own || !own->Connect())
            return false;
        db = own.get();
    }

    const bool saved = save.identifier != 0 ? UpdateRow(*db, save, timeOfSaving) : InsertRow(*db, save);

    if (own)
        own->Close();
    return saved;
}

bool DeleteRow(TheCore& core, const QString& table, qint32 identifier, qint32 ownIdentifier) {
    if (identifier == 0)
        identifier = ownIdentifier;
    if (identifier == 0)
        return false;
    return core.RunSQL(QStringLiteral("DELETE FROM %1 WHERE Identifier = ?").arg(table), {identifier});
}

qint32 InsertedIdentifier(platform::SQLiteDatabase* connection) {
    return connection ? static_cast<qint32>(connection->LastInsertRowID()) : 0;
}

} // namespace records
