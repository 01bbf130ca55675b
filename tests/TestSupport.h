#pragma once
// Helpers shared by the tests.

#include <QString>

namespace testsupport {

// Removes the data file folder (<XDG_DATA_HOME>/Ostrelin) so the next access starts fresh,
// and resets the run-wide flags and the start-up problem of the application object.
void ResetDataFolder();

} // namespace testsupport
