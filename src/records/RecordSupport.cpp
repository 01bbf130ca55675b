#include "records/RecordSupport.h"

#include "platform/Clock.h"

#include <QBuffer>

#include <memory>

namespace records {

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
    save.identifier = static_cast<qint32>(db.LastInsertRowID());
    return true;
}

} // namespace

bool SaveRow(TheCore& core, platform::SQLiteDatabase* connection, const RowSave& save) {
    const QDateTime timeOfSaving = platform::Clock::Now();

    std::unique_ptr<platform::SQLiteDatabase> own;
    platform::SQLiteDatabase* db = connection;
    if (!db || !db->IsConnected()) {
        own = core.Connection();
        if (!own)
            return false;
        db = own.get();
    }

    const bool saved = save.identifier != 0 ? UpdateRow(*db, save, timeOfSaving) : InsertRow(*db, save);

    if (own)
        own->Close();
    return saved;
}

QString RowByIdentifierStatement(const QString& table) {
    return QStringLiteral("SELECT * FROM %1 WHERE Identifier=?").arg(table);
}

bool DeleteRow(TheCore& core, const QString& table, qint32 identifier, qint32 ownIdentifier) {
    if (identifier == 0)
        identifier = ownIdentifier;
    if (identifier == 0)
        return false;
    return core.RunSQL(QStringLiteral("DELETE FROM %1 WHERE Identifier = ?").arg(table), {identifier});
}

} // namespace records
