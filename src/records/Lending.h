#pragma once
// Handing a key out and taking it back. Each runs as one transaction on one connection:
// the lease rows and the key's status change together or not at all, so a key that is out
// always has exactly one open lease and an available key none. A failed call stores nothing,
// says why, and leaves the records in memory as they were, so the caller may simply try
// again.

#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"
#include "records/SaveResult.h"

#include <optional>
#include <vector>

namespace records {

// Stores the new lease the caller has filled in (its Identifier 0) and marks the key out.
// The lease's copies of the key's number, serial and short name and of the contact's short
// name are taken from the rows as stored at that moment, whatever the caller put in them, and
// the lease in memory then holds them too. The key's row changes only when it is stored as
// available: a key that is out is never lent a second time (KeyOut), nor is a key or contact
// deleted meanwhile (Gone). Only Status and LastModified of the key are written. On a failure
// the lease and the key's Status are what they were.
SaveResult LendKey(OBJECT_Lease& lease, OBJECT_Key& key);

// Takes a key back; never inserts a lease.
// - With a stored lease and no key, or the lease's own key: closes that lease (EndDate
//   now, Returned) unless it is already closed in the file.
// - With a key and no stored lease, or another key than the lease's: closes every open
//   lease of that key; the handed-in lease stays as it is. Given the identifiers of the
//   key's open leases as they were when the user picked it, a key that now has another
//   open lease was returned and lent out again meanwhile: closing that lease would record
//   a return nobody saw, so nothing is written (KeyOut).
// The key concerned is then stored as available (out only while an open lease of it
// remains); a key that no longer exists is left alone. On success the records in memory
// follow the file; on failure they are untouched.
// Whether ReturnKey with these closes the stored lease itself (rather than the open leases of
// another key picked instead).
bool ClosesLease(const OBJECT_Lease* lease, const OBJECT_Key* key);

SaveResult ReturnKey(OBJECT_Lease* lease, OBJECT_Key* key,
                     const std::optional<std::vector<qint32>>& openWhenPicked = std::nullopt);

} // namespace records
