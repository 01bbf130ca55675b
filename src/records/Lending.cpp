#include "records/Lending.h"

#include "core/TheCore.h"
#include "platform/Clock.h"
#include "platform/Database.h"

#include <memory>
#include <optional>

namespace records {
namespace {

// The rows the last write on this connection changed; std::nullopt when it failed.
std::optional<qint64> Changed(platform::SQLiteDatabase& database, bool written) {
    if (!written)
        return std::nullopt;
    const auto rows = database.SQLSelect(QStringLiteral("SELECT changes()"));
    if (!rows || rows->EOF_())
        return std::nullopt;
    return rows->IntegerAt(0);
}

std::optional<qint64> SetKeyStatus(platform::SQLiteDatabase& database, qint32 key, qint32 status,
                                   std::optional<qint32> onlyFrom, const QDateTime& now) {
    if (onlyFrom)
        return Changed(database,
                       database.SQLExecute(QStringLiteral("UPDATE Keys SET Status = ?, LastModified = ? "
                                                          "WHERE Identifier = ? AND Status = ?"),
                                           {status, platform::DateToSQL(now), key, *onlyFrom}));
    return Changed(database,
                   database.SQLExecute(QStringLiteral("UPDATE Keys SET Status = ?, LastModified = ? "
                                                      "WHERE Identifier = ?"),
                                       {status, platform::DateToSQL(now), key}));
}

std::optional<qint64> CloseLease(platform::SQLiteDatabase& database, qint32 lease, const QDateTime& now) {
    const QString stamp = platform::DateToSQL(now);
    return Changed(database, database.SQLExecute(QStringLiteral("UPDATE Leases SET EndDate = ?, Status = 0, "
                                                                "LastModified = ? WHERE Identifier = ? AND "
                                                                "Status = 1"),
                                                 {stamp, stamp, lease}));
}

std::optional<qint64> CloseOpenLeasesOfKey(platform::SQLiteDatabase& database, qint32 key,
                                           const QDateTime& now) {
    const QString stamp = platform::DateToSQL(now);
    return Changed(database, database.SQLExecute(QStringLiteral("UPDATE Leases SET EndDate = ?, Status = 0, "
                                                                "LastModified = ? WHERE KeyID = ? AND "
                                                                "Status = 1"),
                                                 {stamp, stamp, key}));
}

std::optional<qint64> CountOpenLeasesOfKey(platform::SQLiteDatabase& database, qint32 key) {
    const auto rows = database.SQLSelect(
        QStringLiteral("SELECT COUNT(*) FROM Leases WHERE KeyID = ? AND Status = 1"), {key});
    if (!rows || rows->EOF_())
        return std::nullopt;
    return rows->IntegerAt(0);
}

} // namespace

bool LendKey(OBJECT_Lease& lease, OBJECT_Key& key) {
    if (key.Identifier <= 0)
        return false;
    const auto database = TheCore().Connection();
    if (!database)
        return false;
    const QDateTime now = platform::Clock::Now();
    const qint32 identifierBefore = lease.Identifier;

    platform::Transaction transaction(*database);
    const bool stored = transaction.IsActive() && lease.Save(database.get()) &&
                        SetKeyStatus(*database, key.Identifier, 1, 0, now) == 1 && transaction.Commit();
    if (!stored) {
        lease.Identifier = identifierBefore; // a retry inserts again
        return false;
    }
    key.Status = 1;
    key.LastModified = now;
    return true;
}

bool ReturnKey(OBJECT_Lease* lease, OBJECT_Key* key) {
    const bool storedLease = lease && lease->Identifier > 0;
    const bool closesLease = storedLease && (!key || key->Identifier == lease->KeyID);
    if (!closesLease && !(key && key->Identifier > 0))
        return false;
    const qint32 keyIdentifier = closesLease ? lease->KeyID : key->Identifier;

    const auto database = TheCore().Connection();
    if (!database)
        return false;
    const QDateTime now = platform::Clock::Now();

    platform::Transaction transaction(*database);
    if (!transaction.IsActive())
        return false;
    // The lease is read again inside the transaction: one closed meanwhile stays as it was.
    const auto closed = closesLease ? CloseLease(*database, lease->Identifier, now)
                                    : CloseOpenLeasesOfKey(*database, keyIdentifier, now);
    if (!closed)
        return false;
    std::optional<qint64> stillOpen = 0;
    if (keyIdentifier > 0)
        stillOpen = CountOpenLeasesOfKey(*database, keyIdentifier);
    if (!stillOpen)
        return false;
    const qint32 status = *stillOpen > 0 ? 1 : 0;
    if (keyIdentifier > 0 && !SetKeyStatus(*database, keyIdentifier, status, std::nullopt, now))
        return false;
    if (!transaction.Commit())
        return false;

    if (closesLease && *closed > 0) {
        lease->EndDate = now;
        lease->Status = 0;
        lease->LastModified = now;
    }
    if (key && key->Identifier == keyIdentifier) {
        key->Status = status;
        key->LastModified = now;
    }
    return true;
}

} // namespace records
