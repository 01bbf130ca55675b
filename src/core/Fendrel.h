#pragma once
// The application object: the run-wide values of one process and the localized texts.
// It holds no window; main() creates the QApplication beside it.

#include "core/TheCore.h"
#include "platform/Database.h"

#include <QList>
#include <QString>

class Fendrel {
  public:
    Fendrel() = default;

    // Fixes the data file for the run and makes it on a fresh installation, then reads
    // the configuration, before any window opens.
    void Event_Open();
    void CheckForUpdates(bool flag);
    void Constructor() {}

    // Set once at start, before any second thread; read-only afterwards.
    QString DatabaseEngine;
    QString DBHOST;
    QString DBNAME;
    QString DBPASSWORD;
    QString DBPORT;
    QString DBUSER;
    QString LANGUAGE;
    qint32 LASTVERSION = 0;
    QString PRINTHEADER;
    QString PROXYHOST;
    QString PROXYPORT;
    bool ShutDownFlag = false;
    QString StartupItem;
    QString UPDATEPATH;
    QString USERID;
    QString VERSION;
    QString CALCPATH;
    bool ShowWelcomeWindow = false; // this run made the data file
    // Why the data file cannot be used, as the main window says it when it opens; empty
    // when it can. Fixed at start.
    QString StartupProblem;
    QString StartupHeadline; // what the main window says first about it
    TheCore::StartupProblem StartupKind = TheCore::StartupProblem::None;
    // The folders that took no copy of a file this run may only read, at start: the start
    // has said so, and the window does not say it again until a read succeeds.
    QList<platform::CopyFolderFailure> StartupCopyFolders;

    // The localized text constants: Fendrel::TEXT_Warning() and so on. Each looks up
    // "Fendrel." + its name in the installed translation and falls back to its built-in
    // text. The language argument is accepted for callers that pass one; the texts always
    // follow the language of the running interface.
#define FENDREL_TEXT(name, text) static QString name(const QString& language = QString());
#include "core/TextConstants.def"
#undef FENDREL_TEXT

    // Installs the translation for the system language (German when the locale is German).
    // Needs a QCoreApplication. Returns the language code that is active.
    static QString InstallTranslation();

    // The built-in text of a constant by its name, empty when there is no such constant.
    static QString BuiltInText(const QString& name);
    static QStringList ConstantNames();
};

// The one application object of the process.
Fendrel* App();
