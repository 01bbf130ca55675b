#pragma once
// The states of a key and of a lease, as their Status columns store them. A row written by
// other means may hold another number: it loads and saves as it is, and is neither state.

#include <QtGlobal>

namespace records {

enum class KeyStatus : qint32 { Available = 0, Out = 1 };
enum class LeaseStatus : qint32 { Returned = 0, Open = 1 };

// The number stored for the state, for statements that bind it.
constexpr qint32 Stored(KeyStatus status) {
    return static_cast<qint32>(status);
}
constexpr qint32 Stored(LeaseStatus status) {
    return static_cast<qint32>(status);
}

} // namespace records
