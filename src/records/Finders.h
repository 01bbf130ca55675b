#pragma once
// The questions the windows ask of the register, each with its statement. Windows call
// these and hold no SQL of their own. Every value from outside is a bound parameter, and
// search text is matched literally (a typed % or _ is just that character).

#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace records {

// The records a query gave, in its order. A row that its record refuses is left out but
// counted in rowCount.
template <typename Record> struct Found {
    std::vector<std::shared_ptr<Record>> records;
    int rowCount = 0;
};

// std::nullopt when the query failed (no connection, no result); a query that matched
// nothing gives an empty Found.
template <typename Record> using FindResult = std::optional<Found<Record>>;

// The same, for a long list: the rows are stepped at once and kept as the query gave them,
// and a record is loaded from its row only when asked for (a list shows a screenful of ten
// thousand). Copies share the rows.
template <typename Record> class FoundRows {
  public:
    FoundRows() = default;
    FoundRows(std::shared_ptr<const platform::StoredRows> rows, std::vector<int> positions, bool loads);

    // The rows the query gave, as Found's rowCount.
    int rowCount = 0;
    // The records there are: every row, or none when the result lacks a column the record
    // needs (the rows Found leaves out).
    int Count() const { return loads_ ? rowCount : 0; }
    // A new record from the row at the index; nullptr outside 0 .. Count() - 1.
    std::shared_ptr<Record> Load(int index) const;

  private:
    std::shared_ptr<const platform::StoredRows> rows_;
    std::vector<int> positions_;
    bool loads_ = false;
};

// Every finder runs on the caller's connection when it is given and connected, otherwise on
// a connection of its own. An operation that asks several questions (filling the Overview,
// say) is cheaper on one connection: the pages its first statement decrypted stay in that
// connection's cache for the next.

// Leases.
// Open leases not yet due at now (or with no estimated end), newest first.
FindResult<OBJECT_Lease> OpenLeasesPending(const QDateTime& now,
                                           platform::SQLiteDatabase* connection = nullptr);
// Open leases due at or before now, the most recently due first. With the same now, every
// open lease is in exactly one of the two lists.
FindResult<OBJECT_Lease> OpenLeasesOverdue(const QDateTime& now,
                                           platform::SQLiteDatabase* connection = nullptr);
// Every open lease, in the order the table gives them.
FindResult<OBJECT_Lease> OpenLeases(platform::SQLiteDatabase* connection = nullptr);
// The keys a contact holds: their open leases, newest first.
FindResult<OBJECT_Lease> OpenLeasesOfContact(qint32 contactIdentifier,
                                             platform::SQLiteDatabase* connection = nullptr);
// The history of a key: open leases first, then by start date, latest first.
FindResult<OBJECT_Lease> LeasesOfKey(qint32 keyIdentifier, platform::SQLiteDatabase* connection = nullptr);
// The open leases of one key (normally one).
FindResult<OBJECT_Lease> OpenLeasesOfKey(qint32 keyIdentifier,
                                         platform::SQLiteDatabase* connection = nullptr);

// Keys.
// Keys whose number or short name contains the text (every key for an empty text), by
// key number descending.
enum class KeyStatusFilter { Any, Available, Out };
FindResult<OBJECT_Key> KeysMatching(const QString& text, KeyStatusFilter filter = KeyStatusFilter::Any,
                                    platform::SQLiteDatabase* connection = nullptr);
// How many keys other than the one with ownIdentifier carry this key number (compared
// as stored, exactly); std::nullopt when the count failed.
std::optional<qint32> CountOtherKeysWithNumber(const QString& keyNumber, qint32 ownIdentifier,
                                               platform::SQLiteDatabase* connection = nullptr);

// Contacts.
enum class ContactOrder {
    ByFamilyThenGivenName, // the main window's list
    ByFamilyNameDescending // the new-lease sheet's list
};
// Contacts whose short name, family name, given name or company contains the text (every
// contact for an empty text).
FindResult<OBJECT_Contact> ContactsMatching(const QString& text, ContactOrder order,
                                            platform::SQLiteDatabase* connection = nullptr);
// The number of contacts; std::nullopt when the count failed.
std::optional<qint32> CountContacts(platform::SQLiteDatabase* connection = nullptr);
// The contact that came from the address-book card with this identifier. Found: the
// contact; NotFound: no contact has it; Failed: the query failed, so nothing is known.
enum class Lookup { Found, NotFound, Failed };
Lookup ContactByCustomerNumber(const QString& customerNumber, OBJECT_Contact& contact,
                               platform::SQLiteDatabase* connection = nullptr);
// The contact with this identifier (what the contact's GetObject loads); an identifier of 0
// or less is NotFound without a query.
Lookup ContactByIdentifier(qint32 identifier, OBJECT_Contact& contact,
                           platform::SQLiteDatabase* connection = nullptr);
// The same for a key and for a lease: the stored row, read again for a sheet about to open.
Lookup KeyByIdentifier(qint32 identifier, OBJECT_Key& key, platform::SQLiteDatabase* connection = nullptr);
Lookup LeaseByIdentifier(qint32 identifier, OBJECT_Lease& lease,
                         platform::SQLiteDatabase* connection = nullptr);

// The statement of each finder with its bound values, as the finder runs it; for FindRows, and
// for whoever has to run the very same query outside the records (the benchmarks' floor does).
struct Query {
    QString statement;
    platform::SQLParameters parameters;
};
Query OpenLeasesPendingQuery(const QDateTime& now);
Query OpenLeasesOverdueQuery(const QDateTime& now);
Query OpenLeasesQuery();
Query OpenLeasesOfContactQuery(qint32 contactIdentifier);
Query LeasesOfKeyQuery(qint32 keyIdentifier);
Query OpenLeasesOfKeyQuery(qint32 keyIdentifier);
// Available keys (status 0), newest first: the Overview's list.
Query AvailableKeysNewestFirstQuery();
Query KeysMatchingQuery(const QString& text, KeyStatusFilter filter = KeyStatusFilter::Any);
Query CountOtherKeysWithNumberQuery(const QString& keyNumber, qint32 ownIdentifier);
Query ContactsMatchingQuery(const QString& text, ContactOrder order);
Query CountContactsQuery();
Query ContactByCustomerNumberQuery(const QString& customerNumber);
Query ContactByIdentifierQuery(qint32 identifier);

// Runs one of these queries for the rows of a long list, on the connection as the finders do;
// std::nullopt when it failed.
template <typename Record>
std::optional<FoundRows<Record>> FindRows(const Query& query, platform::SQLiteDatabase* connection = nullptr);

// The text of a LIKE pattern that matches the typed text literally: the escape
// character is '\', which the statement names with ESCAPE '\'.
QString LikeLiteral(const QString& text);

} // namespace records
