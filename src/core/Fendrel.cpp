#include "core/Fendrel.h"

#include "core/TheCore.h"

Fendrel* App() {
    static Fendrel application;
    return &application;
}

void Fendrel::Event_Open() {
    TheCore core;
    // Every query below and in the main window needs this engine name; it must be set
    // before the configuration read, which is also the run's first database access.
    App()->DatabaseEngine = QStringLiteral("SQLlite");
    core.ReadAllConfig();
    App()->ShutDownFlag = false;
}

void Fendrel::CheckForUpdates(bool flag) {
    TheCore().CheckForUpdates(flag, nullptr);
}
