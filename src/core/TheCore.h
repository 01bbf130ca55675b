#pragma once
// The core object: the one way to the data file. It keeps no state; every query runs on
// a connection of its own.

#include "platform/Database.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class TheCore {
  public:
    // 0. Start.
    enum class StartupProblem {
        None,
        FolderCannotBeCreated, // the data folder is missing and cannot be made
        NoRoomForFolder,       // the data folder is missing and the disk above it has no room for it
        FileCannotBeCreated,   // the data file is missing and cannot be made
        NoRoomForFile,         // the data file is missing and its folder's disk has no room for it
        FileCannotBeRead,      // not a file, no permission, an input/output error
        FileDoesNotOpen,       // another key, damaged, empty, not a database
        NotADataFile,          // opens with the key but holds something else
        NoAccess,              // this user may not open the file, its side files or its folder
        FileCannotBeWritten,   // ours and readable, but not writable (its disk, or this user): read only
    };
    struct StartResult {
        bool created = false; // this start made the data file
        StartupProblem problem = StartupProblem::None;
        QString place; // the folder or file the problem is about
        // A file this run may only read, of which no folder took the copy that it reads.
        QList<platform::CopyFolderFailure> copyFolders;
        // What the main window tells the user, empty when there is no problem: its headline
        // (the register cannot be opened, or can only be read) and the explanation.
        QString Headline() const;
        QString Explanation() const;
    };
    // Fixes the data file's place and key for the run (from the user folders and the
    // setting Database/Key), makes the file when it is missing, gives it the lookup
    // indexes, and says whether it was made and why it cannot be used. Runs once at start,
    // before any window or second thread; every later access uses the values fixed here.
    // A file that is only busy is no problem: its queries wait for it or fail one by one.
    static StartResult Start();
    // Forgets what a start fixed, as before the first start of a process: the place and key
    // are taken afresh and no file is known as found. For a test that begins a run anew.
    static void ForgetStart();
    // Hears that the data file the start found or made is no longer there, once each time it
    // goes: a file put back and gone again is heard again. A link's target that was deleted is
    // heard by the target's name, beside which its log and index are. On the thread whose query
    // found it gone. A file found gone while no handler was set is heard by the next one set,
    // unless it was seen back meanwhile. Replaces the handler set before. Such a file is never made
    // again in the run: the queries fail and the saves say why, until the next start.
    static void SetGoneHandler(std::function<void(const QString& file)> handler);
    // Why a step finds no data file under its name. Moved: the file the run found or made has
    // gone from there but has a name elsewhere, and is used again once it is back; Deleted: it
    // has no name left, and only a copy, another file, can take its place. NotMade: the run
    // has no file, its start (or a step since) could not make it; NoRoomToMake: because its
    // disk had no room for it.
    enum class NoFile { Moved, Deleted, NotMade, NoRoomToMake };
    static NoFile WhyNoFile();
    // Whether the file that this user could write at the start can now only be read: its disk
    // made read-only, or the user no longer allowed to write it, its side files or its folder.
    static bool CanOnlyBeReadNow();
    // The file that writes to the named one reach: a link's target, else the name itself
    // (platform::FileWritten).
    static QString FileWritten(const QString& file);
    // The folder of the file that writes to the named one reach, where its side files are
    // too: a link's target's, else the name's own.
    static QString FolderWritten(const QString& file);

    // 1. Database access.
    // Runs one statement with bound parameters on a new connection; the record set owns
    // that connection. nullptr for an empty statement or on any failure; the failure is
    // logged and, when asked for, given in error.
    std::unique_ptr<platform::RecordSet>
    SQL(const QString& statement, const platform::SQLParameters& parameters = {}, QString* error = nullptr);
    // Runs a statement whose rows nobody needs. True when it ran without an error.
    bool RunSQL(const QString& statement, const platform::SQLParameters& parameters = {},
                QString* error = nullptr);
    // A new, unconnected database object for the data file; nullptr when the engine is not
    // "SQLlite" or the data folder cannot be had. A missing file is made only while no start
    // has found or made one in this run.
    // Safe on any thread: it reads only values fixed at start.
    std::unique_ptr<platform::SQLiteDatabase> CreateDatabaseProvider();
    // The same, connected: one connection for an operation's statements; nullptr when it
    // cannot be had or does not open.
    std::unique_ptr<platform::SQLiteDatabase> Connection();
    // Makes the data file while the run has none (its start could not make it), and keeps the
    // file made, or found there, as the run's file from then on.
    void CreateLocalFile();
    QString ReadConfiguration(const QString& item);
    void WriteConfiguration(const QString& item, const QString& value);
    void ReadAllConfig();

    // 2. Utilities.
    void SendMail(const QString& address);
    void OpenSupport();
    void CheckForUpdates(bool flag, const QImage* picture);
    QString Weekdayname(int day);
    QString Monthname(int month);
    QString GermanDateFormat(const platform::OptionalDate& date);
    QString GermanTimeFormat(const platform::OptionalDate& date);
    QString WebSafeString(const QString& text);
    QString Digit(int number, int width);
    QString DBEncodedString(const QString& text);
    QVariant ReadRegistry(const QString& keyPath, const QString& valueName);
    bool WriteRegistry(const QString& keyPath, const QString& valueName, const QVariant& value,
                       int valueType);
    void OpenAddressBook(const QString& identifier);

    // The URL that OpenAddressBook opens: "addressbook://" for no identifier, else
    // "addressbook:///" + the identifier (percent-encoded where needed), which keeps its
    // case and its colons; AddressBookIdentifier gives the identifier back, exactly.
    static QUrl AddressBookUrl(const QString& identifier);
    static QString AddressBookIdentifier(const QUrl& url);

    // The place of the data file: <data folder>/Ostrelin/FENDREL.DATA, as fixed at start
    // (taken from the user folders on first use when nothing has started).
    static QString DataFolderPath();
    static QString DataFilePath();
    // The file's key: the setting Database/Key, "wimbrue" unless set; fixed like the place.
    static QString DatabaseKey();
    // The statements that make a new data file's content, in their order.
    static const QStringList& CreationStatements();
    // Indexes that only speed up the lists; a file is given them at start.
    static const QStringList& LookupIndexStatements();
    // The columns of the creation statements, as "Table.Column", that a register may lack:
    // nothing loads them but where a result has them, and nothing writes them.
    static const QStringList& ColumnsARegisterMayLack();
    // Whether the file the connection opened holds something other than a register, or nothing
    // at all; reads only. False when that cannot be told.
    static bool HoldsNoRegister(platform::SQLiteDatabase& database);
    // Why no copy of a file this run may only read was taken: each folder tried, with its own
    // cause, one to a line.
    static QString CopyNotTaken(const QList<platform::CopyFolderFailure>& folders);
    // The columns, in lower case, that each of the register's tables (by its name in lower
    // case) must have for a file to be taken for a register: those of the creation statements
    // but the ones above.
    static const QHash<QString, QSet<QString>>& NeededColumns();

  private:
    std::unique_ptr<platform::RecordSet> Query(const QString& statement,
                                               const platform::SQLParameters& parameters, bool anyEngine,
                                               QString* error);
};
