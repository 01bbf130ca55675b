/*
 * Shared plumbing for the record classes: picture encoding, the stale-write test, and saving or
 * deleting one row. SaveRow picks the path: on an open connection from the caller it writes
 * directly inside the caller's transaction; otherwise it opens its own connection and wraps an
 * update's test and write in one transaction. An update re-reads the row first, refuses if it is
 * gone or changed since loading, then writes a fresh LastModified and moves loadedAt to that time.
 * Failures come back as a SaveResult made by FailureOf from the connection.
 */
#include "records/RecordSupport.h"

#include "platform/Clock.h"

#include <QBuffer>

#include <memory>

namespace records {

// No picture, a null image and a failed encode all give the same empty bytes, so all three are
// stored alike.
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

// The format is whatever loadFromData detects, not only PNG. Empty or unreadable bytes give no
// picture.
std::optional<QImage> DecodePicture(const QByteArray& data) {
    if (data.isEmpty())
        return std::nullopt;
    QImage picture;
    if (!picture.loadFromData(data) || picture.isNull())
        return std::nullopt;
    return picture;
}

// Returns -1 if stored is before loadedAt, 0 if they are equal, and 1 if stored is later or either
// is unset. Loaded at 10:00 and stored at 10:05 gives 1, which counts as changed elsewhere.
int ConflictTestValue(const platform::OptionalDate& stored, const platform::OptionalDate& loadedAt) {
    if (!stored || !loadedAt)
        return 1;
    if (*stored < *loadedAt)
        return -1;
    return *stored == *loadedAt ? 0 : 1;
}

namespace {

SaveResult UpdateRow(platform::SQLiteDatabase& db, const RowSave& save, const QDateTime& timeOfSaving) {
    bool changedSinceRead = false;
    {
        // The record set is dropped before the write so that no read is pending on the
        // connection while it writes. An editor's test needs the row's values, the others
        // only its stamp.
        const QString columns = save.storedAsRead ? QStringLiteral("*") : QStringLiteral("LastModified");
        const auto row =
            db.SQLSelect(QStringLiteral("SELECT %1 FROM %2 WHERE Identifier=?").arg(columns, save.table),
                         {save.identifier});
        if (!row)
            return FailureOf(db);
        if (row->EOF_()) // the row is gone (deleted meanwhile)
            return SaveFailure::Gone;
        // The editor's test is true while the file still matches the record as read, so its
        // negation marks a change.
        if (save.storedAsRead)
            changedSinceRead = !save.storedAsRead(*row);
        else
            changedSinceRead =
                !save.ignoreSavingConflicts &&
                ConflictTestValue(row->DateValue(QStringLiteral("LastModified")), save.loadedAt) > 0;
    }
    if (changedSinceRead)
        return SaveFailure::ChangedElsewhere; // keep what the other writer stored

    // The stamp is overwritten with the saving time whatever the columns held for it.
    platform::DatabaseRecord columns = save.updateColumns();
    columns.DateColumn(QStringLiteral("LastModified"), timeOfSaving);
    if (!db.UpdateRecord(save.table, columns, QStringLiteral("Identifier"), save.identifier))
        return FailureOf(db);
    // Moved only after a successful write, so this record's next save does not see its own write
    // as a conflict.
    save.loadedAt = timeOfSaving;
    return SaveFailure::None;
}

SaveResult InsertRow(platform::SQLiteDatabase& db, const RowSave& save) {
    if (!db.InsertRecord(save.table, save.insertColumns()))
        return FailureOf(db);
    // The row id is narrowed to qint32 and handed back to the record through save.identifier.
    save.identifier = static_cast<qint32>(db.LastInsertRowID());
    return SaveFailure::None;
}

} // namespace

SaveResult SaveRow(TheCore& core, platform::SQLiteDatabase* connection, const RowSave& save) {
    const QDateTime timeOfSaving = platform::Clock::Now();
    // With the caller's connection no transaction is opened here: the caller's commit decides what
    // is kept.
    if (connection && connection->IsConnected())
        return save.identifier != 0 ? UpdateRow(*connection, save, timeOfSaving)
                                    : InsertRow(*connection, save);

    // Filled by ConnectionForSaving with the reason when it returns no connection.
    SaveFailure noConnection = SaveFailure::None;
    const std::unique_ptr<platform::SQLiteDatabase> own = ConnectionForSaving(core, noConnection);
    if (!own)
        return noConnection;
    // An insert has no conflict test, so it needs no transaction.
    if (save.identifier == 0)
        return InsertRow(*own, save);
    // The test and the write in one transaction: no other writer comes between them.
    platform::Transaction transaction(*own);
    if (!transaction.IsActive())
        return FailureOf(*own);
    // UpdateRow moves loadedAt on a successful write even when the commit then fails; restoring it
    // keeps memory in step with the file.
    const platform::OptionalDate loadedBefore = save.loadedAt;
    SaveResult saved = UpdateRow(*own, save, timeOfSaving);
    if (saved && !transaction.Commit())
        saved = FailureOf(*own);
    if (!saved)
        save.loadedAt = loadedBefore;
    return saved;
}

QString RowByIdentifierStatement(const QString& table) {
    return QStringLiteral("SELECT * FROM %1 WHERE Identifier=?").arg(table);
}

// Runs through core.RunSQL without a transaction and reports only a bool; 0 falls back to the
// record's own identifier, and both 0 give false.
bool DeleteRow(TheCore& core, const QString& table, qint32 identifier, qint32 ownIdentifier) {
    if (identifier == 0)
        identifier = ownIdentifier;
    if (identifier == 0)
        return false;
    return core.RunSQL(QStringLiteral("DELETE FROM %1 WHERE Identifier = ?").arg(table), {identifier});
}

// Same fallback as DeleteRow, but runs in its own transaction on its own connection and returns
// the reason for a failure; both identifiers 0 give Gone.
SaveResult DeleteRecordRow(TheCore& core, const QString& table, qint32 identifier, qint32 ownIdentifier) {
    if (identifier == 0)
        identifier = ownIdentifier;
    if (identifier == 0)
        return SaveFailure::Gone;
    SaveFailure failure = SaveFailure::None;
    const std::unique_ptr<platform::SQLiteDatabase> database = ConnectionForSaving(core, failure);
    if (!database)
        return failure;
    platform::Transaction transaction(*database);
    if (!transaction.IsActive())
        return FailureOf(*database);
    // A failed statement returns before Commit, so the transaction is left uncommitted and nothing
    // is deleted.
    if (!database->SQLExecute(QStringLiteral("DELETE FROM %1 WHERE Identifier = ?").arg(table),
                              {identifier}) ||
        !transaction.Commit())
        return FailureOf(*database);
    return SaveFailure::None;
}

} // namespace records
