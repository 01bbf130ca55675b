#include "records/Finders.h"

#include "core/TheCore.h"
#include "platform/Database.h"

namespace records {
namespace {

template <typename Record> FindResult<Record> Collect(std::unique_ptr<platform::RecordSet> rows) {
    if (!rows)
        return std::nullopt;
    Found<Record> found;
    while (!rows->EOF_()) {
        ++found.rowCount;
        auto record = std::make_shared<Record>();
        if (record->CreateFromRecordset(rows.get()))
            found.records.push_back(std::move(record));
        if (!rows->MoveNext())
            break;
    }
    return found;
}

template <typename Record>
FindResult<Record> Find(const QString& statement, const platform::SQLParameters& parameters = {}) {
    return Collect<Record>(TheCore().SQL(statement, parameters));
}

std::optional<qint64> Count(const QString& statement, const platform::SQLParameters& parameters = {}) {
    const auto rows = TheCore().SQL(statement, parameters);
    if (!rows)
        return std::nullopt;
    if (rows->EOF_())
        return 0;
    return rows->IntegerAt(0);
}

} // namespace

QString LikeLiteral(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

FindResult<OBJECT_Lease> OpenLeasesPending(const QDateTime& now) {
    return Find<OBJECT_Lease>(
        QStringLiteral("SELECT Leases.* FROM Leases WHERE Status = 1 AND (EstEndDate IS NULL "
                       "OR DATETIME(EstEndDate) > DATETIME(?) ) ORDER BY Identifier DESC"),
        {platform::DateToSQL(now)});
}

FindResult<OBJECT_Lease> OpenLeasesOverdue(const QDateTime& now) {
    // "At or before": a lease due exactly now is overdue, so it is never missing from both lists.
    return Find<OBJECT_Lease>(
        QStringLiteral("SELECT * FROM Leases WHERE Status = 1 AND DATETIME(EstEndDate) <= "
                       "DATETIME(?) ORDER BY EstEndDate DESC"),
        {platform::DateToSQL(now)});
}

FindResult<OBJECT_Lease> OpenLeases() {
    return Find<OBJECT_Lease>(QStringLiteral("SELECT Leases.* FROM Leases WHERE Status = 1"));
}

FindResult<OBJECT_Lease> OpenLeasesOfContact(qint32 contactIdentifier) {
    return Find<OBJECT_Lease>(
        QStringLiteral("SELECT * FROM Leases WHERE Status = 1 AND ContactID = ? ORDER BY Identifier DESC"),
        {contactIdentifier});
}

FindResult<OBJECT_Lease> LeasesOfKey(qint32 keyIdentifier) {
    return Find<OBJECT_Lease>(
        QStringLiteral("SELECT * FROM Leases WHERE KeyID = ? ORDER BY Status DESC, Startdate DESC"),
        {keyIdentifier});
}

FindResult<OBJECT_Lease> OpenLeasesOfKey(qint32 keyIdentifier, platform::SQLiteDatabase* connection) {
    const QString statement =
        QStringLiteral("SELECT * FROM Leases WHERE Status = 1 AND KeyID = ? ORDER BY Identifier DESC");
    if (connection && connection->IsConnected())
        return Collect<OBJECT_Lease>(connection->SQLSelect(statement, {keyIdentifier}));
    return Find<OBJECT_Lease>(statement, {keyIdentifier});
}

FindResult<OBJECT_Key> AvailableKeysNewestFirst() {
    return Find<OBJECT_Key>(QStringLiteral("SELECT * FROM Keys WHERE Status = 0 ORDER BY Identifier DESC"));
}

FindResult<OBJECT_Key> KeysMatching(const QString& text, KeyStatusFilter filter) {
    const QString trimmed = text.trimmed();
    const QString match = QStringLiteral("(KeyNumber LIKE '%' || ? || '%' ESCAPE '\\' "
                                         "or Shortname LIKE '%' || ? || '%' ESCAPE '\\' )");
    const QString pattern = LikeLiteral(trimmed);
    switch (filter) {
    case KeyStatusFilter::Any:
        if (trimmed.isEmpty())
            return Find<OBJECT_Key>(QStringLiteral("SELECT * FROM Keys ORDER BY KeyNumber DESC"));
        return Find<OBJECT_Key>(QStringLiteral("SELECT Keys.* FROM Keys WHERE ") + match +
                                    QStringLiteral(" ORDER BY KeyNumber DESC"),
                                {pattern, pattern});
    case KeyStatusFilter::Available:
    case KeyStatusFilter::Out: {
        const int status = filter == KeyStatusFilter::Out ? 1 : 0;
        if (trimmed.isEmpty())
            return Find<OBJECT_Key>(
                QStringLiteral("SELECT * FROM Keys WHERE Status=? ORDER BY KeyNumber DESC"), {status});
        return Find<OBJECT_Key>(QStringLiteral("SELECT Keys.* FROM Keys WHERE ") + match +
                                    QStringLiteral(" AND Status=? ORDER BY KeyNumber DESC"),
                                {pattern, pattern, status});
    }
    }
    return std::nullopt;
}

qint32 CountKeysOut() {
    return static_cast<qint32>(
        Count(QStringLiteral("SELECT COUNT(*) AS KeysOut FROM Keys WHERE Status = 1")).value_or(0));
}

std::optional<qint32> CountOtherKeysWithNumber(const QString& keyNumber, qint32 ownIdentifier) {
    const auto count =
        Count(QStringLiteral("SELECT Count(Identifier) FROM Keys WHERE KeyNumber = ? AND Identifier <> ?"),
              {keyNumber, ownIdentifier});
    if (!count)
        return std::nullopt;
    return static_cast<qint32>(*count);
}

FindResult<OBJECT_Contact> ContactsMatching(const QString& text, ContactOrder order) {
    const QString trimmed = text.trimmed();
    const QString orderBy = order == ContactOrder::ByFamilyThenGivenName
                                ? QStringLiteral(" ORDER BY Nachname, Vorname ASC")
                                : QStringLiteral(" ORDER BY Nachname DESC");
    if (trimmed.isEmpty())
        return Find<OBJECT_Contact>(QStringLiteral("SELECT Contacts.* FROM Contacts") + orderBy);
    const QString pattern = LikeLiteral(trimmed);
    return Find<OBJECT_Contact>(QStringLiteral("SELECT Contacts.* FROM Contacts WHERE "
                                               "Shortname LIKE '%' || ? || '%' ESCAPE '\\' "
                                               "or Nachname LIKE '%' || ? || '%' ESCAPE '\\' "
                                               "or Vorname LIKE '%' || ? || '%' ESCAPE '\\' "
                                               "or Firma LIKE '%' || ? || '%' ESCAPE '\\' ") +
                                    orderBy,
                                {pattern, pattern, pattern, pattern});
}

qint32 CountContacts() {
    return static_cast<qint32>(
        Count(QStringLiteral("SELECT COUNT(Identifier) AS Anzahl FROM Contacts")).value_or(0));
}

Lookup ContactByCustomerNumber(const QString& customerNumber, OBJECT_Contact& contact) {
    if (customerNumber.isEmpty())
        return Lookup::NotFound;
    // Compared as it stands: a card identifier holding % or _ names itself and nothing else.
    const auto rows =
        TheCore().SQL(QStringLiteral("SELECT * FROM Contacts WHERE CustomerNumber = ?"), {customerNumber});
    if (!rows)
        return Lookup::Failed;
    if (rows->EOF_())
        return Lookup::NotFound;
    return contact.CreateFromRecordset(rows.get()) ? Lookup::Found : Lookup::Failed;
}

} // namespace records
