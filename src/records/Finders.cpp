/*
 * Turns each finder into a Query (a statement and its bound values) and hands it to Run, which
 * uses the caller's connection when it is connected and otherwise asks the core. Collect then
 * steps the result into shared records, finding the column positions once. Count reads the first
 * column of the first row, and LookUp loads only the first row into a record the caller owns.
 * FindRows instead copies every row into StoredRows at once, and FoundRows builds a record from a
 * stored row only when Load asks for it. Search text passes through LikeLiteral, and each LIKE in
 * the statements names backslash as its escape, matching it.
 */
#include "records/Finders.h"

#include "core/TheCore.h"
#include "platform/Database.h"
#include "records/RecordSupport.h"

namespace records {
namespace {

// A null result set means the query failed and gives std::nullopt; a query that ran but matched
// nothing still reaches the loop and returns an empty Found.
template <typename Record> FindResult<Record> Collect(std::unique_ptr<platform::RecordSet> rows) {
    if (!rows)
        return std::nullopt;
    Found<Record> found;
    // What the record's CreateFromRecordset does, with the columns found once for all rows.
    const Table<Record>& table = Record::Columns();
    // The positions are found once per result and reused for every row, so each row does not
    // search the columns again.
    const std::vector<int> positions = ColumnPositions(table, *rows);
    while (!rows->EOF_()) {
        // Every row stepped is counted before it is loaded, so a row that LoadColumns refuses
        // still counts; for example, five rows with one refused give rowCount 5 and four records.
        ++found.rowCount;
        auto record = std::make_shared<Record>();
        if (LoadColumns(table, *record, *rows, positions))
            found.records.push_back(std::move(record));
        // The loop also stops when MoveNext fails, not only at EOF, and the rows gathered until
        // then are returned as found.
        if (!rows->MoveNext())
            break;
    }
    return found;
}

// On the caller's connection when it is connected, otherwise on one of its own.
std::unique_ptr<platform::RecordSet> Run(const Query& query, platform::SQLiteDatabase* connection) {
    if (connection && connection->IsConnected())
        return connection->SQLSelect(query.statement, query.parameters);
    return TheCore().SQL(query.statement, query.parameters);
}

template <typename Record> FindResult<Record> Find(const Query& query, platform::SQLiteDatabase* connection) {
    return Collect<Record>(Run(query, connection));
}

// Only a missing result set is a failure; a result with no row counts as 0. The count is read from
// column 0, so the statement has to put it first.
std::optional<qint64> Count(const Query& query, platform::SQLiteDatabase* connection) {
    const auto rows = Run(query, connection);
    if (!rows)
        return std::nullopt;
    if (rows->EOF_())
        return 0;
    return rows->IntegerAt(0);
}

// The first row the query gives, into the record.
template <typename Record>
Lookup LookUp(const Query& query, Record& record, platform::SQLiteDatabase* connection) {
    // Unlike Collect, this loads through the record's own CreateFromRecordset and reads only the
    // first row. A row the record refuses also gives Failed, which the caller cannot tell apart
    // from a failed query.
    const auto rows = Run(query, connection);
    if (!rows)
        return Lookup::Failed;
    if (rows->EOF_())
        return Lookup::NotFound;
    return record.CreateFromRecordset(rows.get()) ? Lookup::Found : Lookup::Failed;
}

} // namespace

// Without rows, rowCount is 0. A default FoundRows has rowCount 0 and loads_ false, so Count is 0
// and every Load gives nullptr.
template <typename Record>
FoundRows<Record>::FoundRows(std::shared_ptr<const platform::StoredRows> rows, std::vector<int> positions,
                             bool loads)
    : rowCount(rows ? rows->RowCount() : 0), rows_(std::move(rows)), positions_(std::move(positions)),
      loads_(loads) {}

template <typename Record> std::shared_ptr<Record> FoundRows<Record>::Load(int index) const {
    // The bound is Count, not rowCount, so when loads_ is false every index gives nullptr, even
    // for rows that exist.
    if (index < 0 || index >= Count())
        return nullptr;
    auto record = std::make_shared<Record>();
    // Each call builds a new record, so two Loads of one index give two separate objects. It is
    // also nullptr when LoadColumns refuses the row.
    if (!LoadColumns(Record::Columns(), *record, rows_->At(index), positions_))
        return nullptr;
    return record;
}

template <typename Record>
std::optional<FoundRows<Record>> FindRows(const Query& query, platform::SQLiteDatabase* connection) {
    const auto rows = Run(query, connection);
    if (!rows)
        return std::nullopt;
    // The rows are copied out of the result set before it is released. Because they are held
    // through a shared_ptr to const, copies of the FoundRows share one set of rows.
    auto stored = std::make_shared<const platform::StoredRows>(*rows);
    std::vector<int> positions = ColumnPositions(Record::Columns(), *stored);
    // Whether records can be loaded is decided once for the whole result, from the positions, not
    // row by row.
    const bool loads = LoadsFrom(Record::Columns(), positions);
    return FoundRows<Record>(std::move(stored), std::move(positions), loads);
}

// FoundRows and FindRows are defined only in this file, so these explicit instantiations are the
// only record types other files can link against.
template class FoundRows<OBJECT_Contact>;
template class FoundRows<OBJECT_Key>;
template class FoundRows<OBJECT_Lease>;
template std::optional<FoundRows<OBJECT_Contact>> FindRows(const Query&, platform::SQLiteDatabase*);
template std::optional<FoundRows<OBJECT_Key>> FindRows(const Query&, platform::SQLiteDatabase*);
template std::optional<FoundRows<OBJECT_Lease>> FindRows(const Query&, platform::SQLiteDatabase*);

// Each backslash, % and _ gets a backslash put before it and every other character is kept, so
// "A_1%" becomes "A\_1\%". The reserve is only a lower bound, because escaping makes the text
// longer.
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

Query OpenLeasesPendingQuery(const QDateTime& now) {
    // A lease with no EstEndDate counts as pending. DATETIME on both sides makes the comparison
    // work on normalised date-times rather than raw text.
    return {QStringLiteral("SELECT Leases.* FROM Leases WHERE Status = 1 AND (EstEndDate IS NULL "
                           "OR DATETIME(EstEndDate) > DATETIME(?) ) ORDER BY Identifier DESC"),
            {platform::DateToSQL(now)}};
}

// A NULL EstEndDate makes this comparison NULL, so such a lease appears only in the pending list.
Query OpenLeasesOverdueQuery(const QDateTime& now) {
    // "At or before": a lease due exactly now is overdue, so it is never missing from both lists.
    return {QStringLiteral("SELECT * FROM Leases WHERE Status = 1 AND DATETIME(EstEndDate) <= "
                           "DATETIME(?) ORDER BY EstEndDate DESC"),
            {platform::DateToSQL(now)}};
}

Query OpenLeasesQuery() {
    return {QStringLiteral("SELECT Leases.* FROM Leases WHERE Status = 1"), {}};
}

Query OpenLeasesOfContactQuery(qint32 contactIdentifier) {
    return {
        QStringLiteral("SELECT * FROM Leases WHERE Status = 1 AND ContactID = ? ORDER BY Identifier DESC"),
        {contactIdentifier}};
}

Query LeasesOfKeyQuery(qint32 keyIdentifier) {
    return {QStringLiteral("SELECT * FROM Leases WHERE KeyID = ? ORDER BY Status DESC, Startdate DESC"),
            {keyIdentifier}};
}

Query OpenLeasesOfKeyQuery(qint32 keyIdentifier) {
    return {QStringLiteral("SELECT * FROM Leases WHERE Status = 1 AND KeyID = ? ORDER BY Identifier DESC"),
            {keyIdentifier}};
}

Query AvailableKeysNewestFirstQuery() {
    return {QStringLiteral("SELECT * FROM Keys WHERE Status = 0 ORDER BY Identifier DESC"), {}};
}

// The text is trimmed first, so text made only of spaces adds no match clause at all. The escaped
// pattern is bound once for each LIKE, which gives two values, or three with the status bound last
// where its ? stands.
Query KeysMatchingQuery(const QString& text, KeyStatusFilter filter) {
    const QString trimmed = text.trimmed();
    // The % on each side makes this a contains-match. The C++ literal '\\' is a single backslash
    // in SQL, which is the escape LikeLiteral writes.
    const QString match = QStringLiteral("(KeyNumber LIKE '%' || ? || '%' ESCAPE '\\' "
                                         "or Shortname LIKE '%' || ? || '%' ESCAPE '\\' )");
    const QString pattern = LikeLiteral(trimmed);
    if (filter == KeyStatusFilter::Any) {
        if (trimmed.isEmpty())
            return {QStringLiteral("SELECT * FROM Keys ORDER BY KeyNumber DESC"), {}};
        return {QStringLiteral("SELECT Keys.* FROM Keys WHERE ") + match +
                    QStringLiteral(" ORDER BY KeyNumber DESC"),
                {pattern, pattern}};
    }
    // Out filters on KeyStatus::Out and Available on KeyStatus::Available, bound as the integer
    // Stored gives for it.
    const qint32 status = Stored(filter == KeyStatusFilter::Out ? KeyStatus::Out : KeyStatus::Available);
    if (trimmed.isEmpty())
        return {QStringLiteral("SELECT * FROM Keys WHERE Status=? ORDER BY KeyNumber DESC"), {status}};
    return {QStringLiteral("SELECT Keys.* FROM Keys WHERE ") + match +
                QStringLiteral(" AND Status=? ORDER BY KeyNumber DESC"),
            {pattern, pattern, status}};
}

// This is a plain equality with no LIKE, so the key number needs no escaping. The key's own row is
// left out through its identifier.
Query CountOtherKeysWithNumberQuery(const QString& keyNumber, qint32 ownIdentifier) {
    return {QStringLiteral("SELECT Count(Identifier) FROM Keys WHERE KeyNumber = ? AND Identifier <> ?"),
            {keyNumber, ownIdentifier}};
}

// ByFamilyThenGivenName sorts by Nachname and then Vorname, ascending; the other order sorts by
// Nachname descending only.
Query ContactsMatchingQuery(const QString& text, ContactOrder order) {
    const QString trimmed = text.trimmed();
    const QString orderBy = order == ContactOrder::ByFamilyThenGivenName
                                ? QStringLiteral(" ORDER BY Nachname, Vorname ASC")
                                : QStringLiteral(" ORDER BY Nachname DESC");
    if (trimmed.isEmpty())
        return {QStringLiteral("SELECT Contacts.* FROM Contacts") + orderBy, {}};
    const QString pattern = LikeLiteral(trimmed);
    // The same escaped pattern is bound four times, once for each column searched.
    return {QStringLiteral("SELECT Contacts.* FROM Contacts WHERE "
                           "Shortname LIKE '%' || ? || '%' ESCAPE '\\' "
                           "or Nachname LIKE '%' || ? || '%' ESCAPE '\\' "
                           "or Vorname LIKE '%' || ? || '%' ESCAPE '\\' "
                           "or Firma LIKE '%' || ? || '%' ESCAPE '\\' ") +
                orderBy,
            {pattern, pattern, pattern, pattern}};
}

Query CountContactsQuery() {
    // Count reads column 0, so the Anzahl alias does not affect the result.
    return {QStringLiteral("SELECT COUNT(Identifier) AS Anzahl FROM Contacts"), {}};
}

Query ContactByCustomerNumberQuery(const QString& customerNumber) {
    // Compared as it stands: a card identifier holding % or _ names itself and nothing else.
    // Cards imported more than once share it; the oldest contact is the one found.
    return {QStringLiteral("SELECT * FROM Contacts WHERE CustomerNumber = ? ORDER BY Identifier LIMIT 1"),
            {customerNumber}};
}

Query ContactByIdentifierQuery(qint32 identifier) {
    return {RowByIdentifierStatement(QStringLiteral("Contacts")), {identifier}};
}

// Each finder runs exactly the statement its public Query function returns, so outside callers of
// that function get the same query.
FindResult<OBJECT_Lease> OpenLeasesPending(const QDateTime& now, platform::SQLiteDatabase* connection) {
    return Find<OBJECT_Lease>(OpenLeasesPendingQuery(now), connection);
}

FindResult<OBJECT_Lease> OpenLeasesOverdue(const QDateTime& now, platform::SQLiteDatabase* connection) {
    return Find<OBJECT_Lease>(OpenLeasesOverdueQuery(now), connection);
}

FindResult<OBJECT_Lease> OpenLeases(platform::SQLiteDatabase* connection) {
    return Find<OBJECT_Lease>(OpenLeasesQuery(), connection);
}

FindResult<OBJECT_Lease> OpenLeasesOfContact(qint32 contactIdentifier, platform::SQLiteDatabase* connection) {
    return Find<OBJECT_Lease>(OpenLeasesOfContactQuery(contactIdentifier), connection);
}

FindResult<OBJECT_Lease> LeasesOfKey(qint32 keyIdentifier, platform::SQLiteDatabase* connection) {
    return Find<OBJECT_Lease>(LeasesOfKeyQuery(keyIdentifier), connection);
}

FindResult<OBJECT_Lease> OpenLeasesOfKey(qint32 keyIdentifier, platform::SQLiteDatabase* connection) {
    return Find<OBJECT_Lease>(OpenLeasesOfKeyQuery(keyIdentifier), connection);
}

FindResult<OBJECT_Key> KeysMatching(const QString& text, KeyStatusFilter filter,
                                    platform::SQLiteDatabase* connection) {
    return Find<OBJECT_Key>(KeysMatchingQuery(text, filter), connection);
}

std::optional<qint32> CountOtherKeysWithNumber(const QString& keyNumber, qint32 ownIdentifier,
                                               platform::SQLiteDatabase* connection) {
    // The qint64 count is narrowed to qint32 with static_cast.
    const auto count = Count(CountOtherKeysWithNumberQuery(keyNumber, ownIdentifier), connection);
    if (!count)
        return std::nullopt;
    return static_cast<qint32>(*count);
}

FindResult<OBJECT_Contact> ContactsMatching(const QString& text, ContactOrder order,
                                            platform::SQLiteDatabase* connection) {
    return Find<OBJECT_Contact>(ContactsMatchingQuery(text, order), connection);
}

std::optional<qint32> CountContacts(platform::SQLiteDatabase* connection) {
    const auto count = Count(CountContactsQuery(), connection);
    if (!count)
        return std::nullopt;
    return static_cast<qint32>(*count);
}

Lookup ContactByCustomerNumber(const QString& customerNumber, OBJECT_Contact& contact,
                               platform::SQLiteDatabase* connection) {
    // An empty card identifier is NotFound without running a query, so a contact stored with an
    // empty CustomerNumber is never found through this.
    if (customerNumber.isEmpty())
        return Lookup::NotFound;
    return LookUp(ContactByCustomerNumberQuery(customerNumber), contact, connection);
}

Lookup ContactByIdentifier(qint32 identifier, OBJECT_Contact& contact, platform::SQLiteDatabase* connection) {
    if (identifier <= 0)
        return Lookup::NotFound;
    return LookUp(ContactByIdentifierQuery(identifier), contact, connection);
}

Lookup KeyByIdentifier(qint32 identifier, OBJECT_Key& key, platform::SQLiteDatabase* connection) {
    if (identifier <= 0)
        return Lookup::NotFound;
    // Keys and leases have no Query function of their own; they use the same row-by-identifier
    // statement as contacts, with another table name.
    return LookUp(Query{RowByIdentifierStatement(QStringLiteral("Keys")), {identifier}}, key, connection);
}

Lookup LeaseByIdentifier(qint32 identifier, OBJECT_Lease& lease, platform::SQLiteDatabase* connection) {
    if (identifier <= 0)
        return Lookup::NotFound;
    return LookUp(Query{RowByIdentifierStatement(QStringLiteral("Leases")), {identifier}}, lease, connection);
}

} // namespace records
