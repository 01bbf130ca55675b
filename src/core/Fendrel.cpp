#include "core/Fendrel.h"

#include "core/TheCore.h"

Fendrel* App() {
    static Fendrel application;
    return &application;
}

void Fendrel::Event_Open() {
    // Every query below and in the main window needs this engine name.
    DatabaseEngine = QStringLiteral("SQLlite");
    const TheCore::StartResult start = TheCore::Start();
    // The welcome sheet greets a run that really made the data file, and only that.
    if (start.created)
        ShowWelcomeWindow = true;
    StartupProblem = start.Explanation();
    StartupHeadline = start.Headline();
    StartupKind = start.problem;
    StartupCopyFolders = start.copyFolders;
    TheCore().ReadAllConfig();
    ShutDownFlag = false;
}

void Fendrel::CheckForUpdates(bool flag) {
    TheCore().CheckForUpdates(flag, nullptr);
}
