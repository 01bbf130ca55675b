/*
 * Lends and returns keys by changing Keys and Leases rows inside one transaction, on a connection
 * from ConnectionForSaving. The UPDATEs are guarded by their WHERE clauses (Status = 1, or the key
 * status expected), and SQLite's changes() tells whether a row was hit, so a row another program
 * changed since it was read is noticed rather than overwritten. LendKey marks the key out, copies
 * the stored names into the lease and saves it. ReturnKey closes one lease, or every open lease of
 * a key, then sets the key's status from how many leases stay open. The caller's objects are
 * changed only after the commit.
 */
#include "records/Lending.h"

#include "core/TheCore.h"
#include "platform/Clock.h"
#include "platform/Database.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace records {
namespace {

// The rows the last write on this connection changed; std::nullopt when it failed.
std::optional<qint64> Changed(platform::SQLiteDatabase& database, bool written) {
    // A failed write gives std::nullopt without asking. changes() reports the most recent write on
    // this connection, so this has to run straight after that write; a guarded UPDATE that hit no
    // row gives 0, not std::nullopt.
    if (!written)
        return std::nullopt;
    const auto rows = database.SQLSelect(QStringLiteral("SELECT changes()"));
    if (!rows || rows->EOF_())
        return std::nullopt;
    return rows->IntegerAt(0);
}

std::optional<qint64> SetKeyStatus(platform::SQLiteDatabase& database, qint32 key, KeyStatus status,
                                   std::optional<KeyStatus> onlyFrom, const QDateTime& now) {
    // With onlyFrom, the UPDATE hits the key only while its status still equals onlyFrom, so 0
    // rows means the status moved or the row is gone. Without onlyFrom, the status is set whatever
    // it was.
    if (onlyFrom)
        return Changed(database, database.SQLExecute(
                                     QStringLiteral("UPDATE Keys SET Status = ?, LastModified = ? "
                                                    "WHERE Identifier = ? AND Status = ?"),
                                     {Stored(status), platform::DateToSQL(now), key, Stored(*onlyFrom)}));
    return Changed(database,
                   database.SQLExecute(QStringLiteral("UPDATE Keys SET Status = ?, LastModified = ? "
                                                      "WHERE Identifier = ?"),
                                       {Stored(status), platform::DateToSQL(now), key}));
}

// Status = 1 in the WHERE clause means a lease that is already closed changes 0 rows and keeps its
// EndDate. The same stamp is written to EndDate and LastModified.
std::optional<qint64> CloseLease(platform::SQLiteDatabase& database, qint32 lease, const QDateTime& now) {
    const QString stamp = platform::DateToSQL(now);
    return Changed(database, database.SQLExecute(QStringLiteral("UPDATE Leases SET EndDate = ?, Status = 0, "
                                                                "LastModified = ? WHERE Identifier = ? AND "
                                                                "Status = 1"),
                                                 {stamp, stamp, lease}));
}

// Closes every open lease of the key, which may be none, one or several; the count of rows changed
// says how many.
std::optional<qint64> CloseOpenLeasesOfKey(platform::SQLiteDatabase& database, qint32 key,
                                           const QDateTime& now) {
    const QString stamp = platform::DateToSQL(now);
    return Changed(database, database.SQLExecute(QStringLiteral("UPDATE Leases SET EndDate = ?, Status = 0, "
                                                                "LastModified = ? WHERE KeyID = ? AND "
                                                                "Status = 1"),
                                                 {stamp, stamp, key}));
}

// Run after closing, so that the key's new status follows from the leases still open.
std::optional<qint64> CountOpenLeasesOfKey(platform::SQLiteDatabase& database, qint32 key) {
    const auto rows = database.SQLSelect(
        QStringLiteral("SELECT COUNT(*) FROM Leases WHERE KeyID = ? AND Status = 1"), {key});
    if (!rows || rows->EOF_())
        return std::nullopt;
    return rows->IntegerAt(0);
}

// Whether the key has an open lease other than these; std::nullopt when the query failed.
std::optional<bool> HasOtherOpenLease(platform::SQLiteDatabase& database, qint32 key,
                                      const std::vector<qint32>& known) {
    const auto rows = database.SQLSelect(
        QStringLiteral("SELECT Identifier FROM Leases WHERE KeyID = ? AND Status = 1"), {key});
    if (!rows)
        return std::nullopt;
    // more starts true only when there is a first row, and the loop goes on while MoveNext
    // succeeds and EOF is not reached. With known {7}, rows 7 and 9 give true at 9; a single row 7
    // gives false.
    for (bool more = !rows->EOF_(); more; more = rows->MoveNext() && !rows->EOF_())
        if (std::find(known.begin(), known.end(), rows->IntegerAt(0)) == known.end())
            return true;
    return false;
}

// Whether the row is stored; std::nullopt when the query failed.
std::optional<bool> RowExists(platform::SQLiteDatabase& database, const QString& table, qint32 identifier) {
    // A table name cannot be a bound parameter, so it is pasted in with arg; the only caller
    // passes the literal "Keys".
    const auto rows = database.SQLSelect(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Identifier = ?").arg(table), {identifier});
    if (!rows || rows->EOF_())
        return std::nullopt;
    return rows->IntegerAt(0) > 0;
}

// The key's status went from available to out, or why it did not.
SaveFailure MarkKeyOut(platform::SQLiteDatabase& database, qint32 key, const QDateTime& now) {
    // The key goes out only while it is still available, so of two lenders racing for one key,
    // only one UPDATE changes a row.
    const auto changed = SetKeyStatus(database, key, KeyStatus::Out, KeyStatus::Available, now);
    if (!changed)
        return FailureOf(database);
    if (*changed == 1)
        return SaveFailure::None;
    // When no row changed, a second query tells a key lent by someone else (KeyOut) apart from a
    // key that was deleted (Gone).
    const auto stored = RowExists(database, QStringLiteral("Keys"), key);
    if (!stored)
        return FailureOf(database);
    return *stored ? SaveFailure::KeyOut : SaveFailure::Gone;
}

// Fills the lease's copies of the key's number, serial and short name and of the contact's
// short name from their rows as stored now, not as the caller read them: another program may
// have renamed either since, and the lease keeps these names for good. Gone when either row
// is no longer stored.
SaveFailure CopyStoredNames(platform::SQLiteDatabase& database, OBJECT_Lease& lease, qint32 key) {
    // The names are kept in locals and written to the lease only after both rows are found, so
    // Gone or a failed query leaves the lease's fields untouched.
    QString keyNumber;
    QString serial;
    QString keyName;
    {
        const auto rows = database.SQLSelect(
            QStringLiteral("SELECT KeyNumber, Serial, Shortname FROM Keys WHERE Identifier = ?"), {key});
        if (!rows)
            return FailureOf(database);
        if (rows->EOF_())
            return SaveFailure::Gone;
        keyNumber = rows->StringAt(0);
        serial = rows->StringAt(1);
        keyName = rows->StringAt(2);
    }
    const auto rows = database.SQLSelect(
        QStringLiteral("SELECT Shortname FROM Contacts WHERE Identifier = ?"), {lease.ContactID});
    if (!rows)
        return FailureOf(database);
    // A lease to someone no longer in the register would hold the key for nobody.
    if (rows->EOF_())
        return SaveFailure::Gone;
    lease.KeyNumber = keyNumber;
    lease.KeySerial = serial;
    // The lease's Shortname takes the key's short name; ContactShortname takes the contact's.
    lease.Shortname = keyName;
    lease.ContactShortname = rows->StringAt(0);
    return SaveFailure::None;
}

SaveFailure StoreLending(platform::SQLiteDatabase& database, OBJECT_Lease& lease, qint32 key,
                         const QDateTime& now) {
    // The order matters: the guarded key UPDATE comes first, so a lending that loses the race
    // stops before the names are read or the lease is saved. Every early return leaves before
    // Commit.
    platform::Transaction transaction(database);
    if (!transaction.IsActive())
        return FailureOf(database);
    if (const SaveFailure keyOut = MarkKeyOut(database, key, now); keyOut != SaveFailure::None)
        return keyOut;
    if (const SaveFailure names = CopyStoredNames(database, lease, key); names != SaveFailure::None)
        return names;
    if (!lease.Save(&database) || !transaction.Commit())
        return FailureOf(database);
    return SaveFailure::None;
}

} // namespace

// A key without a stored identifier is Gone, without a connection being opened.
SaveResult LendKey(OBJECT_Lease& lease, OBJECT_Key& key) {
    if (key.Identifier <= 0)
        return SaveFailure::Gone;
    SaveFailure failure = SaveFailure::None;
    TheCore core;
    // ConnectionForSaving gives no connection when it cannot open one, and then failure holds the
    // reason.
    const auto database = ConnectionForSaving(core, failure);
    if (!database)
        return failure;
    const QDateTime now = platform::Clock::Now();
    // StoreLending can change the lease, for example with the copied names, before a later step
    // fails; this copy lets the failure path put the lease back.
    const OBJECT_Lease before = lease;
    failure = StoreLending(*database, lease, key.Identifier, now);
    if (failure != SaveFailure::None) {
        lease = before; // a retry inserts again, with the names stored by then
        return failure;
    }
    // The key object takes the same now that was stamped in the database, and only after the
    // commit succeeded.
    key.Status = KeyStatus::Out;
    key.LastModified = now;
    return SaveFailure::None;
}

// True only for a stored lease whose key is either not given or is the lease's own key; a lease
// with KeyID 4 and a key with identifier 5 gives false, so ReturnKey works on the key instead.
bool ClosesLease(const OBJECT_Lease* lease, const OBJECT_Key* key) {
    return lease && lease->Identifier > 0 && (!key || key->Identifier == lease->KeyID);
}

SaveResult ReturnKey(OBJECT_Lease* lease, OBJECT_Key* key,
                     const std::optional<std::vector<qint32>>& openWhenPicked) {
    const bool closesLease = ClosesLease(lease, key);
    // When no lease is to be closed, a stored key is required; the key to update comes from the
    // lease when one is closed, otherwise from the key.
    if (!closesLease && !(key && key->Identifier > 0))
        return SaveFailure::Gone;
    const qint32 keyIdentifier = closesLease ? lease->KeyID : key->Identifier;

    SaveFailure failure = SaveFailure::None;
    TheCore core;
    const auto database = ConnectionForSaving(core, failure);
    if (!database)
        return failure;
    const QDateTime now = platform::Clock::Now();

    platform::Transaction transaction(*database);
    if (!transaction.IsActive())
        return FailureOf(*database);
    // openWhenPicked holds the open leases the caller saw. If another lease of the key was opened
    // since, closing by key would close that one too, so KeyOut is returned and nothing changes.
    // With std::nullopt, no such check is made.
    if (!closesLease && openWhenPicked) {
        const auto relent = HasOtherOpenLease(*database, keyIdentifier, *openWhenPicked);
        if (!relent)
            return FailureOf(*database);
        if (*relent)
            return SaveFailure::KeyOut;
    }
    // The lease is read again inside the transaction: one closed meanwhile stays as it was.
    const auto closed = closesLease ? CloseLease(*database, lease->Identifier, now)
                                    : CloseOpenLeasesOfKey(*database, keyIdentifier, now);
    if (!closed)
        return FailureOf(*database);
    // It starts at 0, so a key identifier of 0 or less skips both the count and the status write.
    std::optional<qint64> stillOpen = 0;
    if (keyIdentifier > 0)
        stillOpen = CountOpenLeasesOfKey(*database, keyIdentifier);
    if (!stillOpen)
        return FailureOf(*database);
    // The key stays out while any lease is still open: with two open leases and one closed, one
    // remains, so the key is Out.
    const KeyStatus status = *stillOpen > 0 ? KeyStatus::Out : KeyStatus::Available;
    if (keyIdentifier > 0 && !SetKeyStatus(*database, keyIdentifier, status, std::nullopt, now))
        return FailureOf(*database);
    if (!transaction.Commit())
        return FailureOf(*database);

    // The caller's lease is marked returned only when this call closed a row; a lease someone else
    // closed meanwhile keeps its old fields.
    if (closesLease && *closed > 0) {
        lease->EndDate = now;
        lease->Status = LeaseStatus::Returned;
        lease->LastModified = now;
    }
    // The key object is updated only when it is the key whose status was just set.
    if (key && key->Identifier == keyIdentifier) {
        key->Status = status;
        key->LastModified = now;
    }
    return SaveFailure::None;
}

} // namespace records
