#pragma once
// Rows of the tables that a larger register keeps beside ours (suppliers and their
// addresses, statuses, projects, groups), by identifier, for the report's look-ups. Our
// data file holds none of these tables: there every finder gives nullptr, as it does when
// its query fails. A row set may be at its end when no row has the identifier.

#include "platform/Database.h"

#include <memory>

namespace records {

std::unique_ptr<platform::RecordSet> SupplierByIdentifier(qint32 identifier);
std::unique_ptr<platform::RecordSet> SupplierAddressByIdentifier(qint32 identifier);
std::unique_ptr<platform::RecordSet> StatusByIdentifier(qint32 identifier);
std::unique_ptr<platform::RecordSet> ProjectByIdentifier(qint32 identifier);
std::unique_ptr<platform::RecordSet> GroupByIdentifier(qint32 identifier);

} // namespace records
