#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"

#include <QDir>

namespace testsupport {

void ResetDataFolder() {
    QDir(TheCore::DataFolderPath()).removeRecursively();
    App()->ShowWelcomeWindow = false;
    App()->StartupProblem.clear();
    App()->DatabaseEngine = "SQLlite";
}

} // namespace testsupport
