/*
 * Runs one parameterised query per look-up table, binding the identifier to the single placeholder
 * and asking for at most one row; each finder hands back whatever the core's SQL call returns, and
 * the caller reads the row set.
 */
#include "records/ReportLookups.h"

#include "core/TheCore.h"

namespace records {

// The table is named in the select list here, which selects the same columns as a bare star would.
std::unique_ptr<platform::RecordSet> SupplierByIdentifier(qint32 identifier) {
    return TheCore().SQL(QStringLiteral("SELECT Suppliers.* FROM Suppliers WHERE Identifier=? LIMIT 1"),
                         {identifier});
}

std::unique_ptr<platform::RecordSet> SupplierAddressByIdentifier(qint32 identifier) {
    return TheCore().SQL(
        QStringLiteral("SELECT SupplierAddresses.* FROM SupplierAddresses WHERE Identifier=? LIMIT 1"),
        {identifier});
}

std::unique_ptr<platform::RecordSet> StatusByIdentifier(qint32 identifier) {
    return TheCore().SQL(QStringLiteral("SELECT * FROM Stati WHERE Identifier=? LIMIT 1"), {identifier});
}

std::unique_ptr<platform::RecordSet> ProjectByIdentifier(qint32 identifier) {
    return TheCore().SQL(QStringLiteral("SELECT * FROM Projects WHERE Identifier=? LIMIT 1"), {identifier});
}

std::unique_ptr<platform::RecordSet> GroupByIdentifier(qint32 identifier) {
    return TheCore().SQL(QStringLiteral("SELECT * FROM Groups WHERE Identifier=? LIMIT 1"), {identifier});
}

} // namespace records
