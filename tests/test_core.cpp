// The core object: creating the data file on a fresh installation and never touching one
// that does not open, the configuration table, the key setting, the URL openers, the
// settings "registry" and the small text utilities.

#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/RegisterCopy.h"
#include "platform/RunFolder.h"
#include "records/Finders.h"
#include "records/Lending.h"
#include "records/OBJECT_Key.h"
#include "records/SaveResult.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

Q_DECLARE_METATYPE(TheCore::StartupProblem)

using platform::RecordSet;
using platform::SQLiteDatabase;

namespace {

const QString kSideFiles[] = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

QString DataHome() {
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
}

// What a test expects the data file's place to be, worked out from the environment
// rather than from the code under test.
QString ExpectedDataFile() {
    return DataHome() + QStringLiteral("/Ostrelin/FENDREL.DATA");
}

QStringList Column(std::unique_ptr<RecordSet> rows, const QString& name) {
    QStringList values;
    if (!rows)
        return {QStringLiteral("<no record set>")};
    for (; !rows->EOF_(); rows->MoveNext())
        values << rows->StringValue(name);
    return values;
}

QStringList SchemaNames() {
    return Column(TheCore().SQL(QStringLiteral("SELECT type || ' ' || name AS entry FROM sqlite_master "
                                               "WHERE name NOT LIKE 'sqlite%' ORDER BY type, name")),
                  QStringLiteral("entry"));
}

struct FileState {
    bool exists = false;
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

FileState Snapshot(const QString& path) {
    FileState state;
    QFile file(path);
    state.exists = file.exists();
    if (file.open(QIODevice::ReadOnly))
        state.bytes = file.readAll();
    state.modified = QFileInfo(path).lastModified();
    return state;
}

bool MakeOld(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(12, 0)), QFileDevice::FileModificationTime);
}

// A database with a table of its own, made by the layer directly (not through the core).
bool MakeDatabase(const QString& path, const QString& key) {
    SQLiteDatabase database;
    database.DatabaseFile = path;
    database.EncryptionKey = key;
    // A rollback journal: the fixture leaves no side files behind.
    return database.CreateDatabaseFile() &&
           database.SQLExecute(QStringLiteral("CREATE TABLE Keys (Identifier INTEGER PRIMARY KEY); "
                                              "INSERT INTO Keys VALUES (1);"));
}

// Another register with the run's key, made by the layer directly in a rollback journal, that
// holds one key of the given name: a save would store in it as in the data file.
bool MakeRegister(const QString& path, const QString& keyName) {
    SQLiteDatabase database;
    database.DatabaseFile = path;
    database.EncryptionKey = TheCore::DatabaseKey();
    if (!database.CreateDatabaseFile())
        return false;
    for (const QString& statement : TheCore::CreationStatements()) {
        if (!database.SQLExecute(statement))
            return false;
    }
    return database.SQLExecute(QStringLiteral("INSERT INTO Keys (Shortname) VALUES (?)"), {keyName});
}

bool OpensWithKey(const QString& path, const QString& key) {
    SQLiteDatabase database;
    database.DatabaseFile = path;
    database.EncryptionKey = key;
    return database.Connect() && database.SQLSelect(QStringLiteral("SELECT * FROM Keys")) != nullptr;
}

QSettings AppSettings() {
    return QSettings(QStringLiteral("Ostrelin"), QStringLiteral("Fendrel"));
}

// ---- The child process of the kill test ----

const char* const kStartOption = "--start-once";

// Starts on the data folder under dataHome, killed right after its file change numbered
// killAfter (0: never), and says whether the start made the file (and would greet), whether
// it found a problem and how many file changes it took.
int StartOnce(const QByteArray& dataHome, int killAfter, int argc, char** argv) {
    qputenv("XDG_DATA_HOME", dataHome);
    QCoreApplication application(argc, argv);
    App()->DatabaseEngine = QStringLiteral("SQLlite");
    testsupport::KillAfterFileStep(testsupport::FileStep::Change, killAfter);
    const TheCore::StartResult start = TheCore::Start();
    if (start.created)
        std::printf("greeted\n");
    if (start.problem != TheCore::StartupProblem::None)
        std::printf("problem: %s\n", qPrintable(start.Explanation()));
    std::printf("file changes: %d\n", testsupport::FileSteps());
    std::fflush(stdout);
    return 0;
}

// ---- The child process of the permission test ----

const char* const kAsUserOption = "--as-user";

// "make": starts on the data folder under dataHome, making the register, and stores one key.
// "make with log": the same, but the run ends without closing, its key in the log alone.
// "use": starts, then says what the start found, how many keys it reads, what a save says
// and whether a key can be stored.
int StartAsUser(const QByteArray& dataHome, const QByteArray& step, int argc, char** argv) {
    if (!testsupport::BecomeOrdinaryUser()) {
        std::printf("cannot become an ordinary user\n");
        return 2;
    }
    qputenv("XDG_DATA_HOME", dataHome);
    // The run's own folder, which this user may make.
    qputenv("XDG_RUNTIME_DIR", dataHome);
    QCoreApplication application(argc, argv);
    App()->DatabaseEngine = QStringLiteral("SQLlite");
    const TheCore::StartResult start = TheCore::Start();
    const QString insert =
        QStringLiteral("INSERT INTO Keys (KeyNumber, Shortname, Status) VALUES ('A-1', 'Tor', 0)");
    if (step == "make")
        return start.created && TheCore().RunSQL(insert) ? 0 : 1;
    if (step == "make with log") {
        // A reader still open keeps the insert's connection from moving the log into the file.
        const auto reading = TheCore().SQL(QStringLiteral("SELECT count(*) FROM Keys"));
        const bool stored = start.created && reading && TheCore().RunSQL(insert);
        std::fflush(stdout);
        std::_Exit(stored ? 0 : 1);
    }
    if (step == "read while written") {
        // Reads a count and a sum that every write keeps, ten times. Each read is held halfway,
        // after its first pages, while the writer swaps two statuses far apart and moves its
        // log into the file: a read of the file in place would take the rest of its pages from
        // another state than the first. Says each read, and in the end whether the file was
        // taken for damaged.
        const QString home = QString::fromLocal8Bit(dataHome);
        const auto writeNow = [&home] {
            QFile(home + QStringLiteral("/swap")).open(QIODevice::WriteOnly);
            // The bound only tells a writer that died.
            for (int waited = 0; !QFile::remove(home + QStringLiteral("/swapped")) && waited < 60000;
                 ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        const QString totals = QStringLiteral("SELECT count(*), sum(Status) FROM Keys");
        testsupport::OnFileStep(testsupport::FileStep::Read, 0, {});
        const bool counted = TheCore().SQL(totals) != nullptr;
        const int reads = testsupport::FileSteps();
        for (int read = 0; counted && read < 10; ++read) {
            testsupport::OnFileStep(testsupport::FileStep::Read, reads / 2, writeNow);
            QString error;
            const auto rows = TheCore().SQL(totals, {}, &error);
            if (rows && rows->HasRow())
                std::printf("read %s %s\n", qPrintable(rows->StringAt(0)), qPrintable(rows->StringAt(1)));
            else
                std::printf("failed %s\n", qPrintable(error));
            std::printf("held: %s\n", testsupport::FileSteps() >= reads / 2 ? "yes" : "no");
        }
        std::printf("damaged: %s\n", platform::IsDamaged(TheCore::DataFilePath()) ? "yes" : "no");
        std::fflush(stdout);
        return 0;
    }
    std::printf("problem: %d\n", int(start.problem));
    std::printf("headline: %s\n", qPrintable(start.Headline()));
    std::printf("explanation: %s\n",
                qPrintable(start.Explanation().replace(QLatin1Char('\n'), QLatin1Char(' '))));
    const auto count = TheCore().SQL(QStringLiteral("SELECT count(*) FROM Keys"));
    std::printf("keys: %s\n", count ? qPrintable(count->StringAt(0)) : "none");
    TheCore core;
    records::SaveFailure failure = records::SaveFailure::None;
    const bool connected = records::ConnectionForSaving(core, failure) != nullptr;
    std::printf("save: %s\n", connected ? "connected" : qPrintable(records::FailureText(failure)));
    std::printf("stored: %s\n", TheCore().RunSQL(insert) ? "yes" : "no");
    std::fflush(stdout);
    return 0;
}

// ---- The child process of the copy places test ----

const char* const kCopyPlacesOption = "--copy-places";

// As an ordinary user, on the register under dataHome that this user may only read, with
// "runtime" and "tmp" under it as $XDG_RUNTIME_DIR and the temporary folder. "start": says
// what the start found. "start without a place": the same with no runtime folder and a
// temporary folder that is not there, "start with tmp a file" with a file in its place, and
// "start with both full" with neither place having room; each says the folders the start
// found took no copy. "places": starts with neither place writable, then reads while the
// places change as a user, a full disk or a cleaner of temporary folders changes them, and
// says after each read where the copies are, or why the read failed and which places that is.
int ReadThroughCopyPlaces(const QByteArray& dataHome, const QByteArray& step, int argc, char** argv) {
    if (!testsupport::BecomeOrdinaryUser()) {
        std::printf("cannot become an ordinary user\n");
        return 2;
    }
    const QString home = QString::fromLocal8Bit(dataHome);
    const QString runtime = home + QStringLiteral("/runtime");
    QString temporary = home + QStringLiteral("/tmp");
    if (!QDir().mkpath(runtime) || !QDir().mkpath(temporary))
        return 2;
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    if (step == "start without a place" || step == "start with tmp a file" ||
        step == "start with tmp a link loop") {
        qunsetenv("XDG_RUNTIME_DIR");
        temporary = home + QStringLiteral("/missing");
        if (step == "start with tmp a file") {
            temporary = home + QStringLiteral("/a file");
            QFile file(temporary);
            if (!file.open(QIODevice::WriteOnly))
                return 2;
        } else if (step == "start with tmp a link loop") {
            temporary = home + QStringLiteral("/loop");
            if (!QFile::link(temporary, temporary))
                return 2;
        }
    }
    qputenv("TMPDIR", QFile::encodeName(temporary));
    const auto open = [](const QString& folder, bool writable) {
        ::chmod(QFile::encodeName(folder).constData(), writable ? 0700 : 0500);
    };
    open(runtime, step != "places");
    open(temporary, step != "places");
    const auto full = [](const QString& place, const QByteArray& suffix = {}) {
        platform::SetCopyWriteFault([place = QFile::encodeName(place), suffix](const QByteArray& path) {
            return (place.isEmpty() || path.startsWith(place)) && path.endsWith(suffix) ? ENOSPC : 0;
        });
    };
    if (step == "start with both full")
        full({});
    const auto nameOf = [&](const QString& place) {
        return place == runtime ? QStringLiteral("runtime") : QFileInfo(place).fileName();
    };
    const auto said = [&nameOf](const QList<platform::CopyFolderFailure>& folders) {
        QStringList places;
        for (const auto& [folder, error] : folders) {
            const QString why = error == ENOSPC    ? QStringLiteral("full")
                                : error == EACCES  ? QStringLiteral("closed")
                                : error == ENOENT  ? QStringLiteral("missing")
                                : error == ENOTDIR ? QStringLiteral("no folder")
                                                   : QString::number(error);
            places << QStringLiteral("%1 (%2)").arg(nameOf(folder), why);
        }
        return places.join(QStringLiteral(", "));
    };
    QCoreApplication application(argc, argv);
    App()->DatabaseEngine = QStringLiteral("SQLlite");
    const TheCore::StartResult start = TheCore::Start();
    if (start.copyFolders.isEmpty())
        std::printf("start: %d\n", int(start.problem));
    else
        std::printf("start: %d, no copy in %s\n", int(start.problem), qPrintable(said(start.copyFolders)));
    if (step == "start with tmp a link loop") {
        // What the window says of that place.
        for (const QString& line : start.Explanation().split(QLatin1Char('\n')))
            if (line.contains(temporary))
                std::printf("notice: %s\n", qPrintable(line));
    }
    if (step != "places")
        return 0;

    const auto runFolders = [](const QString& place) {
        QStringList folders;
        for (const QString& name : QDir(place).entryList({QStringLiteral("fendrel-*")}, QDir::Dirs))
            folders << place + QLatin1Char('/') + name;
        return folders;
    };
    const auto copiesIn = [&runFolders](const QString& place) {
        QStringList copies;
        for (const QString& folder : runFolders(place)) {
            for (const QString& name :
                 QDir(folder).entryList({QStringLiteral("register-*.data")}, QDir::Files))
                copies << folder + QLatin1Char('/') + name;
        }
        return copies;
    };
    const auto read = [&](const char* after) {
        const std::unique_ptr<SQLiteDatabase> connection = TheCore().CreateDatabaseProvider();
        QString outcome = QStringLiteral("refused");
        if (connection && connection->Connect())
            outcome = QStringLiteral("copies in runtime %1, in tmp %2")
                          .arg(copiesIn(runtime).size())
                          .arg(copiesIn(temporary).size());
        else if (connection)
            outcome = QStringLiteral("failed %1 in %2")
                          .arg(int(connection->LastFailure()))
                          .arg(said(connection->FailurePlaces()));
        std::printf("%s: %s\n", after, qPrintable(outcome));
    };
    const auto removeCopies = [&copiesIn](const QString& place) {
        for (const QString& copy : copiesIn(place))
            QFile::remove(copy);
    };

    read("neither writable");
    open(temporary, true);
    read("tmp writable");
    std::printf("reports in: %s\n", qPrintable(nameOf(QFileInfo(platform::RunFolder::OfThisRun()).path())));
    open(runtime, true);
    removeCopies(temporary);
    read("runtime writable, the copy removed");
    full(runtime);
    removeCopies(runtime);
    read("runtime full, the copy removed");
    full({});
    removeCopies(temporary);
    read("both full, the copy removed");
    platform::SetCopyWriteFault({});
    read("room made");
    for (const QString& folder : runFolders(runtime))
        QDir(folder).removeRecursively();
    read("the run folder removed");
    // SQLite makes the log's index beside the copy when it opens it.
    full(runtime, "-shm");
    removeCopies(runtime);
    read("runtime without room for the index");
    QDir(runtime).removeRecursively();
    full(temporary);
    removeCopies(temporary);
    read("runtime gone, tmp full");
    qunsetenv("XDG_RUNTIME_DIR");
    platform::SetCopyWriteFault({});
    QDir(temporary).removeRecursively();
    read("no runtime, tmp gone");
    QFile(temporary).open(QIODevice::WriteOnly);
    read("tmp a file");
    QFile::remove(temporary);
    QDir().mkpath(temporary);
    read("tmp back");
    std::fflush(stdout);
    return 0;
}

// ---- The writer of the read-only test ----

const char* const kWriteOption = "--write-register";
constexpr int kWrittenKeys = 3000;

// Starts on the register under dataHome, gives it kWrittenKeys keys, every other one out, and
// says "ready"; then, until the file stop is there, at each request (a file "swap") swaps the
// status of a key near the start of the table with one near its end in one transaction, and
// says it is done (a file "swapped"): every saved state has the same count and the same sum
// of the statuses. journal "log": the commit goes to the log, which is then moved into the
// file, leaving it empty; else the file is in a rollback journal's mode and the commit writes
// it. Either way pages of the file far apart are rewritten.
int WriteRegister(const QByteArray& dataHome, const QString& stop, const QByteArray& journal, int argc,
                  char** argv) {
    qputenv("XDG_DATA_HOME", dataHome);
    QCoreApplication application(argc, argv);
    App()->DatabaseEngine = QStringLiteral("SQLlite");
    if (TheCore::Start().problem != TheCore::StartupProblem::None)
        return 1;
    // The log, as the program keeps it, or a rollback journal, as another program may.
    const bool log = journal == "log";
    const std::unique_ptr<SQLiteDatabase> connection = TheCore().CreateDatabaseProvider();
    connection->MultiUser = log;
    if (!connection->Connect() ||
        (!log && !connection->SQLExecute(QStringLiteral("PRAGMA journal_mode=DELETE"))))
        return 1;
    const auto done = [&connection, log] {
        return !log || connection->SQLExecute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    };
    {
        platform::Transaction filling(*connection);
        for (int number = 1; number <= kWrittenKeys; ++number) {
            OBJECT_Key key;
            key.KeyNumber = QStringLiteral("K-%1").arg(number);
            key.Shortname = QStringLiteral("Door %1").arg(number);
            key.Status = number % 2 ? records::KeyStatus::Out : records::KeyStatus::Available;
            if (!key.Save(connection.get()))
                return 1;
        }
        if (!filling.Commit() || !done())
            return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const QString home = QString::fromLocal8Bit(dataHome);
    for (int swap = 0; !QFileInfo::exists(stop);) {
        if (!QFile::remove(home + QStringLiteral("/swap"))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const int low = 1 + swap++ % (kWrittenKeys / 2);
        OBJECT_Key first;
        OBJECT_Key last;
        using records::Lookup;
        if (records::KeyByIdentifier(low, first, connection.get()) != Lookup::Found ||
            records::KeyByIdentifier(kWrittenKeys + 1 - low, last, connection.get()) != Lookup::Found)
            return 1;
        std::swap(first.Status, last.Status);
        platform::Transaction writing(*connection);
        if (!first.Save(connection.get()) || !last.Save(connection.get()) || !writing.Commit() || !done())
            return 1;
        QFile(home + QStringLiteral("/swapped")).open(QIODevice::WriteOnly);
    }
    return 0;
}

// The names and modes of the files in folder.
QStringList FilesAndModes(const QString& folder) {
    QStringList modes;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        struct stat status {};
        ::stat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &status);
        modes << name + QStringLiteral(" %1").arg(status.st_mode & 07777, 0, 8);
    }
    return modes;
}

// The permission bits of the file at path (through a link, its target's).
mode_t ModeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Beside link, the log of another copy of the register at target: the copy, made in folder,
// holds one more key, which only its log holds. Readable by everyone, or private to root.
bool LogOfAnotherCopyBeside(const QString& link, const QString& target, const QString& folder,
                            bool private_) {
    const QString copy = folder + QStringLiteral("/FENDREL.DATA");
    if (!QDir().mkpath(folder) || !QFile::copy(target, copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    SQLiteDatabase writer;
    writer.DatabaseFile = copy;
    writer.EncryptionKey = TheCore::DatabaseKey();
    writer.MultiUser = true;
    const QString log = link + QStringLiteral("-wal");
    // Taken while the writer is open, before its close moves the log into the copy.
    const bool made = writer.Connect() &&
                      writer.SQLExecute(QStringLiteral("INSERT INTO Keys (KeyNumber, Shortname, Status) "
                                                       "VALUES ('B-2', 'Elsewhere', 0)")) &&
                      QFileInfo(copy + QStringLiteral("-wal")).size() > 0 &&
                      QFile::copy(copy + QStringLiteral("-wal"), log);
    const QByteArray name = QFile::encodeName(log);
    return made && (private_ ? ::chown(name.constData(), 0, 0) == 0 && ::chmod(name.constData(), 0600) == 0
                             : ::chmod(name.constData(), 0644) == 0);
}

// An empty log beside file, of the file's owner and read-only, as a run of an earlier version on
// a file that could only be read left it; false when it could not be made so.
bool EmptyReadOnlyLogBeside(const QString& file) {
    const QByteArray log = QFile::encodeName(file + QStringLiteral("-wal"));
    struct stat owner {};
    const int made = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0444);
    const bool done = made >= 0 && ::stat(QFile::encodeName(file).constData(), &owner) == 0 &&
                      ::fchown(made, owner.st_uid, owner.st_gid) == 0 && ::fchmod(made, 0444) == 0;
    if (made >= 0)
        ::close(made);
    return done;
}

} // namespace

// Collects what the core hands to the desktop's URL opener.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

class TestCore : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root;
    UrlRecorder recorder;

  private Q_SLOTS:
    void initTestCase() {
        // Own user folders, also when the program is started by hand outside CTest.
        QVERIFY(root.isValid());
        qputenv("XDG_DATA_HOME", root.filePath("data").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toLocal8Bit());
        QVERIFY(QDir().mkpath(root.filePath("data")));
        QVERIFY(QDir().mkpath(root.filePath("config")));
    }

    void init() {
        testsupport::ResetDataFolder();
        // Whatever a test left where the folder belongs (a file, say) goes too.
        QFile::remove(DataHome() + QStringLiteral("/Ostrelin"));
        AppSettings().clear();
        platform::Clock::SetNow(QDateTime());
    }

    void cleanup() {
        AppSettings().clear();
        platform::Clock::SetNow(QDateTime());
    }

    // --- the data file ------------------------------------------------------------------

    void startOnAFreshInstallationMakesAPrivateEncryptedFile() {
        QVERIFY(!QFileInfo::exists(DataHome() + QStringLiteral("/Ostrelin")));
        const TheCore::StartResult start = TheCore::Start();
        QVERIFY(start.created);
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QCOMPARE(start.Explanation(), QString());
        QCOMPARE(TheCore::DataFilePath(), ExpectedDataFile());
        QVERIFY(QFileInfo(ExpectedDataFile()).isFile());

        QCOMPARE(SchemaNames(), (QStringList{"index ContactID", "index ContactsCustomerNumber", "index KeyID",
                                             "index KeysKeyNumber", "index LeaseID", "index LeasesContactID",
                                             "index LeasesKeyID", "index LeasesStatus", "table Configuration",
                                             "table Contacts", "table Keys", "table Leases"}));
        // All seven statements, in their order and as written, then the lookup indexes.
        QCOMPARE(Column(TheCore().SQL(QStringLiteral("SELECT sql FROM sqlite_master WHERE name NOT LIKE "
                                                     "'sqlite%' ORDER BY rowid")),
                        QStringLiteral("sql"))
                     .mid(0, 7),
                 TheCore::CreationStatements());
        QCOMPARE(TheCore().ReadConfiguration(QStringLiteral("DBHOST")), QString());

        QFile file(ExpectedDataFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(16) != QByteArray("SQLite format 3\0", 16));

        // Private to its user: the folder, the file and the side files.
        const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFile::permissions(DataHome() + QStringLiteral("/Ostrelin")),
                 owner | QFile::ExeOwner | QFile::ExeUser);
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Tor')")));
        auto open = TheCore().SQL(QStringLiteral("SELECT * FROM Keys"));
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QCOMPARE(QFile::permissions(ExpectedDataFile() + suffix), owner);
    }

    void onlyTheStartThatMadeTheFileGreets() {
        App()->Event_Open();
        QVERIFY(App()->ShowWelcomeWindow);
        QVERIFY(App()->StartupProblem.isEmpty());

        // A later start finds the file and greets nobody.
        App()->ShowWelcomeWindow = false;
        QVERIFY(!TheCore::Start().created);
        App()->Event_Open();
        QVERIFY(!App()->ShowWelcomeWindow);
    }

    void fileGoneWhileRunningIsSaidAtEachLossAndNeverMadeAgain() {
        const QString path = ExpectedDataFile();
        const QString away = DataHome() + QStringLiteral("/FENDREL.DATA.moved");
        QStringList heard;
        TheCore::SetGoneHandler([&heard](const QString& file) { heard << file; });
        const auto restore = qScopeGuard([] { TheCore::SetGoneHandler(nullptr); });
        QVERIFY(TheCore::Start().created);
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Tor')")));
        const QString count = QStringLiteral("SELECT count(*) AS n FROM Keys");
        QCOMPARE(Column(TheCore().SQL(count), QStringLiteral("n")), QStringList{"1"});

        // Moved away by someone else, its log and index left beside it: every way to the file
        // fails, nothing makes a file in its place, and it is said once for all of them.
        QVERIFY(QFile::rename(path, away));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
        TheCore core;
        QVERIFY(!core.SQL(count));
        QVERIFY(!core.RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Neu')")));
        core.WriteConfiguration(QStringLiteral("DBHOST"), QStringLiteral("server"));
        QCOMPARE(core.ReadConfiguration(QStringLiteral("DBHOST")), QString());
        QVERIFY(!core.Connection());
        core.CreateLocalFile();
        records::SaveFailure failure = records::SaveFailure::None;
        QVERIFY(!records::ConnectionForSaving(core, failure));
        QCOMPARE(failure, records::SaveFailure::FileGone);
        QCOMPARE(records::FailureText(failure), Fendrel::TEXT_SaveFailedFileGone());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(heard, QStringList{path});

        // Put back, it is the register again, with what it held.
        QVERIFY(QFile::rename(away, path));
        QCOMPARE(Column(TheCore().SQL(count), QStringLiteral("n")), QStringList{"1"});
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Hof')")));
        QCOMPARE(Column(TheCore().SQL(count), QStringLiteral("n")), QStringList{"2"});

        // Gone again in the same run: said again, once.
        QVERIFY(QFile::rename(path, away));
        QVERIFY(!core.SQL(count));
        QVERIFY(!core.RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Neu')")));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(heard, (QStringList{path, path}));

        // A start that finds the file, rather than makes it, keeps it as well: gone, it is made
        // neither by a save nor by a query.
        QVERIFY(QFile::rename(away, path));
        const TheCore::StartResult found = TheCore::Start();
        QVERIFY(!found.created);
        QCOMPARE(found.problem, TheCore::StartupProblem::None);
        QVERIFY(QFile::rename(path, away));
        QVERIFY(!records::ConnectionForSaving(core, failure));
        QCOMPARE(failure, records::SaveFailure::FileGone);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!core.SQL(count));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(heard.size(), 3);
        QVERIFY(QFile::rename(away, path));
        QCOMPARE(Column(TheCore().SQL(count), QStringLiteral("n")), QStringList{"2"});

        // Gone for good: the next start makes a new file and greets, as a first start does,
        // and says it again when that one goes. The new file has a new salt: the key derived
        // for the old one must not be reused.
        QVERIFY(QFile::remove(path));
        for (const QString& suffix : kSideFiles)
            QFile::remove(path + suffix);
        QVERIFY(!TheCore().SQL(count));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(heard.size(), 4);
        const TheCore::StartResult start = TheCore::Start();
        QVERIFY(start.created);
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QCOMPARE(Column(TheCore().SQL(count), QStringLiteral("n")), QStringList{"0"});
        QVERIFY(QFile::remove(path));
        QVERIFY(!TheCore().SQL(count));
        QCOMPARE(heard, (QStringList{path, path, path, path, path}));
    }

    // The data file deleted while another program has it open and has written to its log; that
    // program ends, or is killed (what it wrote then stays in the log), and so does the run.
    // Done as the deleted file's notice says (once they have ended, the files in its folder
    // whose names end in "-wal" and "-shm" removed, then the copy put in place), a copy of the
    // file (a backup) is read as it was taken.
    // The data file may be a link: the file deleted is its target, named so, and its log and index
    // are in the target's folder.
    void backupPutInPlaceOnceEveryProgramHasEndedIsReadAsItWas_data() {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<bool>("linked");
        QTest::newRow("the other program ended") << false << false;
        QTest::newRow("the other program killed") << true << false;
        QTest::newRow("the other program killed, the data file a link") << true << true;
    }

    void backupPutInPlaceOnceEveryProgramHasEndedIsReadAsItWas() {
        QFETCH(bool, killed);
        QFETCH(bool, linked);
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        if (killed && shell.isEmpty())
            QSKIP("no sqlcipher shell");
        const QString path = ExpectedDataFile();
        QVERIFY(TheCore::Start().created);
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Tor')")));
        // The file deleted, and named so: the link's target.
        QString named = path;
        const QString elsewhere = DataHome() + QStringLiteral("/elsewhere");
        const auto removeElsewhere = qScopeGuard([&elsewhere] { QDir(elsewhere).removeRecursively(); });
        if (linked) {
            named = elsewhere + QStringLiteral("/FENDREL.DATA");
            QVERIFY(QDir().mkpath(QFileInfo(named).path()));
            for (const char* side : {"", "-wal", "-shm"}) {
                const QString file = path + QLatin1String(side);
                QVERIFY(!QFileInfo::exists(file) || QFile::rename(file, named + QLatin1String(side)));
            }
            QVERIFY(QFile::link(named, path));
            TheCore::ForgetStart();
            QCOMPARE(TheCore::Start().problem, TheCore::StartupProblem::None);
        }
        QStringList heard;
        TheCore::SetGoneHandler([&heard](const QString& file) { heard << file; });
        const auto noHandler = qScopeGuard([] { TheCore::SetGoneHandler(nullptr); });
        const QString backup = DataHome() + QStringLiteral("/FENDREL.DATA.backup");
        QVERIFY(QFile::copy(path, backup));
        if (killed) {
            QProcess other;
            other.start(shell, {path});
            QVERIFY(other.waitForStarted(-1));
            other.write("PRAGMA key='" + TheCore::DatabaseKey().toUtf8() +
                        "';\n"
                        "INSERT INTO Keys (Shortname) VALUES ('Hof');\n"
                        "INSERT INTO Keys (Shortname) VALUES ('Tür');\n"
                        ".print written\n");
            QVERIFY(testsupport::SaysLine(other));
            QCOMPARE(other.readLine(), QByteArray("written\n"));
            QVERIFY(QFileInfo(named + QStringLiteral("-wal")).size() > 0);
            QVERIFY(QFile::remove(named));
            QVERIFY(!TheCore().SQL(QStringLiteral("SELECT * FROM Keys")));
            other.kill();
            QVERIFY(testsupport::Ends(other));
            QCOMPARE(other.exitStatus(), QProcess::CrashExit);
        } else {
            platform::SQLiteDatabase other;
            other.DatabaseFile = path;
            other.EncryptionKey = TheCore::DatabaseKey();
            other.MultiUser = true;
            QVERIFY(other.Connect());
            QVERIFY(other.SQLExecute(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Hof')")));
            QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
            QVERIFY(QFile::remove(path));
            QVERIFY(!TheCore().SQL(QStringLiteral("SELECT * FROM Keys")));
        }
        QCOMPARE(heard, QStringList{named});
        TheCore::ForgetStart();
        // A killed program's writes are still in the deleted file's log beside it.
        QCOMPARE(QFileInfo(named + QStringLiteral("-wal")).size() > 0, killed);

        for (const char* side : {"-wal", "-shm"}) {
            const QString file = named + QLatin1String(side);
            QVERIFY(!QFileInfo::exists(file) || QFile::remove(file));
        }
        QVERIFY(QFile::rename(backup, named));
        const TheCore::StartResult start = TheCore::Start();
        QVERIFY(!start.created);
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QCOMPARE(
            Column(TheCore().SQL(QStringLiteral("SELECT Shortname FROM Keys")), QStringLiteral("Shortname")),
            QStringList{"Tor"});
        QCOMPARE(Column(TheCore().SQL(QStringLiteral("PRAGMA integrity_check")),
                        QStringLiteral("integrity_check")),
                 QStringList{"ok"});
    }

    void fileMadeAfterTheStartIsTheRunsFile_data() {
        QTest::addColumn<bool>("putInPlace");
        QTest::newRow("made by the run's first step") << false;
        QTest::newRow("put in place by another program, used by the first step") << true;
    }

    void fileMadeAfterTheStartIsTheRunsFile() {
        QFETCH(bool, putInPlace);
        // The start meets a link to nowhere in the data file's place and makes nothing. Once the
        // link is gone, the first step makes the file, or reads the register another program put
        // there meanwhile, and that file is the run's from then on.
        const QString path = ExpectedDataFile();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::link(DataHome() + QStringLiteral("/nowhere"), path));
        QCOMPARE(TheCore::Start().problem, TheCore::StartupProblem::FileCannotBeCreated);
        QVERIFY(QFile::remove(path));
        if (putInPlace)
            QVERIFY(MakeRegister(path, QStringLiteral("Tor")));
        else
            QVERIFY(testsupport::AddKey(QStringLiteral("1"), QStringLiteral("Tor")));
        QVERIFY(QFileInfo(path).isFile());
        const QString names = QStringLiteral("SELECT Shortname FROM Keys ORDER BY Identifier");
        QCOMPARE(Column(TheCore().SQL(names), QStringLiteral("Shortname")), QStringList{"Tor"});

        // Another register with the run's key, renamed over it, takes no save.
        QVERIFY(MakeRegister(path + QStringLiteral(".other"), QStringLiteral("Fremd")));
        QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".other")).constData(),
                         QFile::encodeName(path).constData()) == 0);
        const FileState replacedBy = Snapshot(path);
        TheCore core;
        records::SaveFailure failure = records::SaveFailure::None;
        QVERIFY(!records::ConnectionForSaving(core, failure));
        QCOMPARE(failure, records::SaveFailure::FileReplaced);
        QVERIFY(!testsupport::AddKey(QStringLiteral("2"), QStringLiteral("Hof")));
        QVERIFY(!core.SQL(names));
        QVERIFY(Snapshot(path) == replacedBy);

        // That one moved away too: the run's file is gone, said so, and not made again. The
        // rename over it left the run's file no name: it counts as deleted, not moved away.
        QStringList heard;
        TheCore::SetGoneHandler([&heard](const QString& file) { heard << file; });
        const auto restore = qScopeGuard([] { TheCore::SetGoneHandler(nullptr); });
        QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
        QVERIFY(!core.SQL(names));
        QVERIFY(!records::ConnectionForSaving(core, failure));
        QCOMPARE(failure, records::SaveFailure::FileDeleted);
        QCOMPARE(heard, QStringList{path});
        QVERIFY(!QFileInfo::exists(path));
    }

    void theRunKeepsItsFile() {
        // The run holds its file open: renamed over, that file keeps its inode number, and no
        // file put in its place later can be given it and taken for the run's file.
        QVERIFY(TheCore::Start().created);
        QVERIFY(testsupport::AddKey(QStringLiteral("1"), QStringLiteral("Tor")));
        const QString path = ExpectedDataFile();
        struct stat original {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &original) == 0);
        const QString other = path + QStringLiteral(".other");
        QVERIFY(MakeRegister(other, QStringLiteral("Fremd")));
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        // No connection is open now.
        bool held = false;
        const QString descriptors = QStringLiteral("/proc/self/fd");
        for (const QString& name :
             QDir(descriptors).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat status {};
            held = held || (::stat(QFile::encodeName(descriptors + QLatin1Char('/') + name).constData(),
                                   &status) == 0 &&
                            status.st_dev == original.st_dev && status.st_ino == original.st_ino);
        }
        QVERIFY2(held, "no descriptor of this process holds the run's file");

        // A third register copied in and renamed over: nothing is read from it or saved in it.
        QVERIFY(MakeRegister(path + QStringLiteral(".third"), QStringLiteral("Dritt")));
        QVERIFY(QFile::copy(path + QStringLiteral(".third"), other));
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        const FileState third = Snapshot(path);
        QVERIFY(!TheCore().SQL(QStringLiteral("SELECT Shortname FROM Keys")));
        const std::unique_ptr<SQLiteDatabase> reading = TheCore().CreateDatabaseProvider();
        QVERIFY(reading && !reading->Connect());
        QCOMPARE(reading->LastFailure(), SQLiteDatabase::Failure::Replaced);
        TheCore core;
        records::SaveFailure failure = records::SaveFailure::None;
        QVERIFY(!records::ConnectionForSaving(core, failure));
        QCOMPARE(failure, records::SaveFailure::FileReplaced);
        QVERIFY(!testsupport::AddKey(QStringLiteral("2"), QStringLiteral("Hof")));
        QVERIFY(Snapshot(path) == third);
    }

    void dataFileThatIsALinkIsTheRunsFile() {
        // The data file's name is a link to a register elsewhere: the run keeps the file the link
        // leads to, which SQLite opens, and reads and saves there.
        QVERIFY(QDir().mkpath(DataHome() + QStringLiteral("/Ostrelin")));
        const QString elsewhere = DataHome() + QStringLiteral("/Ostrelin/kept elsewhere.data");
        QVERIFY(MakeRegister(elsewhere, QStringLiteral("Tor")));
        QVERIFY(QFile::link(elsewhere, ExpectedDataFile()));
        const TheCore::StartResult start = TheCore::Start();
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QVERIFY(!start.created);
        const QString names = QStringLiteral("SELECT Shortname FROM Keys ORDER BY Identifier");
        QCOMPARE(Column(TheCore().SQL(names), QStringLiteral("Shortname")), QStringList{"Tor"});
        QVERIFY(testsupport::AddKey(QStringLiteral("2"), QStringLiteral("Hof")));
        QCOMPARE(Column(TheCore().SQL(names), QStringLiteral("Shortname")), (QStringList{"Tor", "Hof"}));
        QVERIFY(QFileInfo(ExpectedDataFile()).isSymLink());
    }

    void lookupIndexesAreGivenAtStartOnly() {
        {
            // A file as the first versions made it: the seven statements only.
            QVERIFY(QDir().mkpath(DataHome() + QStringLiteral("/Ostrelin")));
            SQLiteDatabase database;
            database.DatabaseFile = ExpectedDataFile();
            database.EncryptionKey = QStringLiteral("wimbrue");
            QVERIFY(database.CreateDatabaseFile());
            for (const QString& statement : TheCore::CreationStatements())
                QVERIFY(database.SQLExecute(statement));
        }
        QVERIFY(TheCore().SQL(QStringLiteral("SELECT * FROM Leases")));
        QCOMPARE(SchemaNames().size(), 7);
        const TheCore::StartResult start = TheCore::Start();
        QVERIFY(!start.created);
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QCOMPARE(SchemaNames().size(), 12);
    }

    void registerWithoutTablesIsGivenThem() {
        // A file that opens with the key but holds nothing, as an interrupted first start of
        // earlier versions could leave it: nothing to lose, so it gets its tables.
        QVERIFY(QDir().mkpath(DataHome() + QStringLiteral("/Ostrelin")));
        {
            SQLiteDatabase database;
            database.DatabaseFile = ExpectedDataFile();
            database.EncryptionKey = QStringLiteral("wimbrue");
            QVERIFY(database.CreateDatabaseFile());
            QVERIFY(database.SQLExecute(QStringLiteral("CREATE TABLE Scratch (a); DROP TABLE Scratch;")));
        }
        QVERIFY(!TheCore().SQL(QStringLiteral("SELECT * FROM Leases")));
        const TheCore::StartResult start = TheCore::Start();
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QVERIFY(!start.created);
        QVERIFY(TheCore().SQL(QStringLiteral("SELECT * FROM Leases")));
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Tor')")));
    }

    void emptyStatementOrOtherEngineOpensNothing() {
        QVERIFY(!TheCore().SQL(QString()));
        QVERIFY(!TheCore().RunSQL(QString()));
        // No database object was made: nothing was created.
        QVERIFY(!QFileInfo::exists(DataHome() + QStringLiteral("/Ostrelin")));
        QVERIFY(!App()->ShowWelcomeWindow);

        App()->DatabaseEngine = QStringLiteral("SQLite"); // the database's own name is not ours
        QVERIFY(!TheCore().SQL(QStringLiteral("SELECT 1")));
        QVERIFY(!TheCore().CreateDatabaseProvider());
        QVERIFY(!QFileInfo::exists(ExpectedDataFile()));
        QVERIFY(!App()->ShowWelcomeWindow);
    }

    void runSqlReportsFailures() {
        QVERIFY(TheCore::Start().created);
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES (?)"), {"O'Neil"}));
        QVERIFY(!TheCore().RunSQL(QStringLiteral("DELETE FROM NoSuchTable")));
        QVERIFY(!TheCore().RunSQL(QStringLiteral("INSERT INTO Configuration (Value) VALUES (NULL)")));
        QVERIFY(TheCore().RunSQL(QStringLiteral("DELETE FROM Keys WHERE Shortname = ?"), {"O'Neil"}));
        QVERIFY(TheCore().SQL(QStringLiteral("SELECT * FROM Keys"))->EOF_());
    }

    void badFileIsNamedAndNeverTouched_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<TheCore::StartupProblem>("problem");
        using P = TheCore::StartupProblem;
        QTest::newRow("encrypted with another key") << "other key" << P::FileDoesNotOpen;
        QTest::newRow("plain SQLite") << "plain" << P::FileDoesNotOpen;
        QTest::newRow("random bytes") << "random" << P::FileDoesNotOpen;
        QTest::newRow("text file") << "text" << P::FileDoesNotOpen;
        QTest::newRow("empty") << "empty" << P::FileDoesNotOpen;
        QTest::newRow("truncated") << "truncated" << P::FileDoesNotOpen;
        QTest::newRow("another program's tables, same key") << "foreign" << P::NotADataFile;
        QTest::newRow("one of the register's tables only") << "partial" << P::NotADataFile;
        QTest::newRow("the register's table names, another layout") << "same names" << P::NotADataFile;
        QTest::newRow("the register's keys and contacts, another program's leases")
            << "other leases" << P::NotADataFile;
        QTest::newRow("a view alone") << "view" << P::NotADataFile;
        QTest::newRow("the register's table names, each with its identifier alone")
            << "identifiers" << P::NotADataFile;
        QTest::newRow("a folder") << "folder" << P::FileCannotBeRead;
        QTest::newRow("unreadable") << "unreadable" << P::NoAccess;
    }

    void badFileIsNamedAndNeverTouched() {
        QFETCH(QString, kind);
        QFETCH(TheCore::StartupProblem, problem);
        if (kind == "unreadable" && ::geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = ExpectedDataFile();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (kind == "other key" || kind == "plain" || kind == "unreadable") {
            QVERIFY(MakeDatabase(path, kind == "plain" ? QString() : QStringLiteral("anderer Schlüssel")));
            if (kind == "unreadable")
                QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        } else if (kind == "foreign") {
            SQLiteDatabase database;
            database.DatabaseFile = path;
            database.EncryptionKey = QStringLiteral("wimbrue");
            QVERIFY(database.CreateDatabaseFile());
            QVERIFY(database.SQLExecute(
                QStringLiteral("CREATE TABLE Foreign_(x); INSERT INTO Foreign_ VALUES (1);")));
        } else if (kind == "same names") {
            SQLiteDatabase database;
            database.DatabaseFile = path;
            database.EncryptionKey = QStringLiteral("wimbrue");
            QVERIFY(database.CreateDatabaseFile());
            QVERIFY(database.SQLExecute(QStringLiteral(
                "CREATE TABLE keys (id INTEGER PRIMARY KEY, label TEXT, room TEXT); "
                "CREATE TABLE contacts (id INTEGER PRIMARY KEY, name TEXT, phone TEXT); "
                "CREATE TABLE leases (id INTEGER PRIMARY KEY, key_id INTEGER, contact_id INTEGER); "
                "INSERT INTO keys VALUES (1, 'Tor', 'Keller');")));
        } else if (kind == "identifiers") {
            // One column in common with each of the register's tables is not its layout.
            SQLiteDatabase database;
            database.DatabaseFile = path;
            database.EncryptionKey = QStringLiteral("wimbrue");
            QVERIFY(database.CreateDatabaseFile());
            QVERIFY(database.SQLExecute(QStringLiteral(
                "CREATE TABLE Keys (Identifier INTEGER PRIMARY KEY); "
                "CREATE TABLE Contacts (Identifier INTEGER PRIMARY KEY); "
                "CREATE TABLE Leases (Identifier INTEGER PRIMARY KEY); INSERT INTO Keys VALUES (7);")));
        } else if (kind == "other leases" || kind == "view") {
            SQLiteDatabase database;
            database.DatabaseFile = path;
            database.EncryptionKey = QStringLiteral("wimbrue");
            QVERIFY(database.CreateDatabaseFile());
            if (kind == "view") {
                QVERIFY(database.SQLExecute(QStringLiteral("CREATE VIEW Answer AS SELECT 42 AS Value")));
            } else {
                for (const QString& statement : TheCore::CreationStatements().mid(0, 3))
                    QVERIFY(database.SQLExecute(statement));
                QVERIFY(database.SQLExecute(QStringLiteral(
                    "CREATE TABLE Leases (id INTEGER PRIMARY KEY, key_id INTEGER, person TEXT)")));
            }
        } else if (kind == "partial") {
            QVERIFY(MakeDatabase(path, QStringLiteral("wimbrue")));
        } else if (kind == "truncated") {
            QVERIFY(MakeDatabase(path, QStringLiteral("wimbrue")));
            QFile file(path);
            QVERIFY(file.resize(600));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == "text") {
                file.write("Schlüsselliste\nTor 1: Meier\n");
            } else if (kind == "random") {
                QByteArray bytes(8192, Qt::Uninitialized);
                QRandomGenerator generator(4711);
                for (char& byte : bytes)
                    byte = char(generator.bounded(256));
                file.write(bytes);
            }
        }
        for (const QString& suffix : kSideFiles)
            QVERIFY(!QFileInfo::exists(path + suffix));
        if (kind != "folder")
            QVERIFY(MakeOld(path) || kind == "unreadable");
        const FileState before = Snapshot(path);

        const TheCore::StartResult start = TheCore::Start();
        QCOMPARE(start.problem, problem);
        QVERIFY(!start.created);
        QCOMPARE(start.place, path);
        QVERIFY2(start.Explanation().contains(path), qPrintable(start.Explanation()));
        if (problem == TheCore::StartupProblem::NotADataFile)
            QVERIFY(start.Explanation().contains(QLatin1String("is not a Fendrel data file")));

        App()->Event_Open();
        QCOMPARE(App()->StartupProblem, start.Explanation());
        QVERIFY(!App()->ShowWelcomeWindow);
        TheCore core;
        QVERIFY(!core.SQL(QStringLiteral("SELECT * FROM Keys")));
        QVERIFY(!core.RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('x')")));
        QCOMPARE(core.ReadConfiguration(QStringLiteral("DBHOST")), QString());
        core.WriteConfiguration(QStringLiteral("DBHOST"), QStringLiteral("server"));
        // One that opens but is not ours is not even connected to: a connection would
        // switch its journal. Nor is one this user may not use: it would make side files.
        QCOMPARE(core.CreateDatabaseProvider() == nullptr, problem == TheCore::StartupProblem::NotADataFile ||
                                                               problem == TheCore::StartupProblem::NoAccess);
        core.CreateLocalFile();

        QVERIFY(Snapshot(path) == before);
        for (const QString& suffix : kSideFiles)
            QVERIFY2(!QFileInfo::exists(path + suffix), qPrintable(suffix));
        if (kind == "other key")
            QVERIFY(OpensWithKey(path, QStringLiteral("anderer Schlüssel")));
        if (problem == TheCore::StartupProblem::NotADataFile)
            TheCore::Start(); // a start with nothing in the way, for the tests after
        if (kind == "unreadable")
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    void registerWithoutTheColumnsItMayLackOpensAndSaves() {
        // Made elsewhere from the creation statements, without the columns nothing needs.
        QVERIFY(QDir().mkpath(DataHome() + QStringLiteral("/Ostrelin")));
        {
            SQLiteDatabase database;
            database.DatabaseFile = ExpectedDataFile();
            database.EncryptionKey = QStringLiteral("wimbrue");
            QVERIFY(database.CreateDatabaseFile());
            QStringList statements = TheCore::CreationStatements();
            const std::pair<QString, QString> lacking[] = {
                {QStringLiteral("Contacts"), QStringLiteral("Departmentname")},
                {QStringLiteral("Leases"), QStringLiteral("FinishedAt")}};
            for (const auto& [table, column] : lacking) {
                const QRegularExpression definition(QStringLiteral(",\\s*['`]%1['`][^,)]*").arg(column));
                for (QString& statement : statements) {
                    if (statement.startsWith(QStringLiteral("CREATE TABLE '%1'").arg(table))) {
                        const QString before = statement;
                        QVERIFY(statement.remove(definition) != before);
                    }
                }
            }
            for (const QString& statement : statements)
                QVERIFY(database.SQLExecute(statement));
        }
        const TheCore::StartResult start = TheCore::Start();
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QVERIFY(!start.created);

        // A lend and a contact's edit both save.
        const ContactPtr contact = testsupport::AddContact(QStringLiteral("Anna"), QStringLiteral("Berg"));
        const KeyPtr key = testsupport::AddKey(QStringLiteral("K-1"), QStringLiteral("Tor"));
        QVERIFY(contact && key);
        OBJECT_Lease lease;
        lease.KeyID = key->Identifier;
        lease.ContactID = contact->Identifier;
        lease.Status = records::LeaseStatus::Open;
        QVERIFY(records::LendKey(lease, *key));
        QCOMPARE(
            testsupport::Number(QStringLiteral("SELECT count(*) FROM Leases WHERE Status = 1 AND KeyID = ?"),
                                {key->Identifier}),
            1);
        OBJECT_Contact asRead;
        QVERIFY(asRead.GetObject(contact->Identifier, QString()));
        QVERIFY(asRead.Departmentname.isEmpty());
        OBJECT_Contact edited = asRead;
        edited.Telefon = QStringLiteral("030 1234");
        QVERIFY(edited.SaveEdits(asRead));
        QCOMPARE(testsupport::Text(QStringLiteral("SELECT Telefon FROM Contacts WHERE Identifier = ?"),
                                   {contact->Identifier}),
                 QStringLiteral("030 1234"));
        // Nothing gave the file the columns meanwhile.
        QVERIFY(!TheCore().SQL(QStringLiteral("SELECT Departmentname FROM Contacts")));
        QVERIFY(!TheCore().SQL(QStringLiteral("SELECT FinishedAt FROM Leases")));
    }

    void failedCreationIsNamedAndLeavesNoFile_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<TheCore::StartupProblem>("problem");
        using P = TheCore::StartupProblem;
        QTest::newRow("folder name taken by a file") << "folder" << P::FolderCannotBeCreated;
        QTest::newRow("link to nowhere") << "link" << P::FileCannotBeCreated;
        QTest::newRow("journal cannot be written") << "wal" << P::FileCannotBeCreated;
        QTest::newRow("read-only folder") << "read-only" << P::FileCannotBeCreated;
        QTest::newRow("disk full") << "full" << P::NoRoomForFile;
        QTest::newRow("quota used up") << "quota" << P::NoRoomForFile;
        QTest::newRow("no free files") << "files" << P::NoRoomForFile;
        QTest::newRow("no free file for the journal") << "journal" << P::NoRoomForFile;
        QTest::newRow("no free file for the folder") << "folder files" << P::NoRoomForFolder;
        // Room made in the run, the file still cannot be made, for another cause: a save says
        // that one, not the full disk that the start found.
        QTest::newRow("disk full, then the journal cannot be written")
            << "full, then wal" << P::NoRoomForFile;
    }

    void failedCreationIsNamedAndLeavesNoFile() {
        QFETCH(QString, obstacle);
        QFETCH(TheCore::StartupProblem, problem);
        if (obstacle == "read-only" && ::geteuid() == 0)
            QSKIP("root writes into every folder");
        const QString folder = DataHome() + QStringLiteral("/Ostrelin");
        const QString target = DataHome() + QStringLiteral("/elsewhere");
        const bool aboutFolder = obstacle.startsWith(QLatin1String("folder"));
        if (obstacle == "folder") {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kein Ordner");
        } else if (obstacle == "folder files") {
            testsupport::NoFreeFiles(true);
        } else {
            QVERIFY(QDir().mkpath(folder));
            if (obstacle == "link")
                QVERIFY(QFile::link(target, ExpectedDataFile()));
            else if (obstacle == "wal")
                QVERIFY(QDir().mkpath(ExpectedDataFile() + QStringLiteral("-wal")));
            else if (obstacle == "full" || obstacle == "quota" || obstacle == "full, then wal")
                testsupport::DiskFull(true, obstacle == "quota" ? EDQUOT : ENOSPC);
            else if (obstacle == "files" || obstacle == "journal")
                testsupport::NoFreeFiles(true, obstacle == "journal" ? "-journal" : "");
            else
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const bool noRoom = problem == TheCore::StartupProblem::NoRoomForFile ||
                            problem == TheCore::StartupProblem::NoRoomForFolder;
        const auto room = qScopeGuard([] {
            testsupport::DiskFull(false);
            testsupport::NoFreeFiles(false);
        });

        for (int attempt = 0; attempt < 2; ++attempt) {
            const TheCore::StartResult start = TheCore::Start();
            QCOMPARE(start.problem, problem);
            QVERIFY(!start.created);
            QCOMPARE(start.place, aboutFolder ? folder : ExpectedDataFile());
            QVERIFY(!TheCore().SQL(QStringLiteral("SELECT * FROM Keys")));
            QCOMPARE(TheCore().ReadConfiguration(QStringLiteral("DBHOST")), QString());
            QVERIFY(!QFileInfo::exists(ExpectedDataFile()));
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(!QFileInfo::exists(ExpectedDataFile() + QStringLiteral("-shm")));
            // A save meanwhile says why there is no file: not that it is no longer there.
            TheCore core;
            records::SaveFailure failure = records::SaveFailure::None;
            QVERIFY(!records::ConnectionForSaving(core, failure));
            QCOMPARE(failure, problem == TheCore::StartupProblem::NoRoomForFile
                                  ? records::SaveFailure::NoRoom
                                  : records::SaveFailure::NotWritten);
            QVERIFY(!QFileInfo::exists(ExpectedDataFile()));
        }
        App()->Event_Open();
        QVERIFY(!App()->ShowWelcomeWindow);
        QVERIFY(App()->StartupProblem.contains(aboutFolder ? folder : ExpectedDataFile()));
        // A full disk is said as such, of the folder that has no room.
        QCOMPARE(App()->StartupProblem.contains(
                     Fendrel::TEXT_CopyPlaceFull().arg(aboutFolder ? DataHome() : folder)),
                 noRoom);

        if (obstacle == "full, then wal") {
            testsupport::DiskFull(false);
            QVERIFY(QDir().mkpath(ExpectedDataFile() + QStringLiteral("-wal")));
            TheCore core;
            records::SaveFailure failure = records::SaveFailure::None;
            QVERIFY(!records::ConnectionForSaving(core, failure));
            QCOMPARE(records::FailureText(failure), Fendrel::TEXT_SaveFailedNotWritten());
            QVERIFY(!QFileInfo::exists(ExpectedDataFile()));
            QVERIFY(QDir(ExpectedDataFile() + QStringLiteral("-wal")).removeRecursively());
        }

        // Once the obstacle is gone the file is made as usual.
        if (obstacle == "folder")
            QVERIFY(QFile::remove(folder));
        else if (obstacle == "link")
            QVERIFY(QFile::remove(ExpectedDataFile()));
        else if (obstacle == "wal")
            QVERIFY(QDir(ExpectedDataFile() + QStringLiteral("-wal")).removeRecursively());
        else if (noRoom) {
            testsupport::DiskFull(false);
            testsupport::NoFreeFiles(false);
        } else
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(TheCore().SQL(QStringLiteral("SELECT * FROM Leases")));
        QCOMPARE(SchemaNames().size(), 12);
        QVERIFY(testsupport::AddKey(QStringLiteral("1"), QStringLiteral("Tor")));
    }

    // A start on a register whose disk has no room for what a connection makes anew (its log
    // index, its side files) finds no broken file: the window's reads say why they fail, and
    // read on once there is room.
    void startWithoutRoomFindsNoBrokenFile_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("disk full") << "full";
        QTest::newRow("the log index cannot grow") << "index";
        QTest::newRow("no free files") << "files";
    }

    void startWithoutRoomFindsNoBrokenFile() {
        QFETCH(QString, fault);
        QVERIFY(TheCore::Start().created);
        QVERIFY(TheCore().SQL(QStringLiteral("INSERT INTO Keys (KeyNumber) VALUES ('7')")));
        // No connection is open: the start's own cuts the log index to nothing and makes it
        // anew, and makes the side files where there are none.
        TheCore::ForgetStart();
        QVERIFY(QFileInfo::exists(ExpectedDataFile() + QStringLiteral("-shm")));
        if (fault == "files") {
            for (const char* side : {"-wal", "-shm"})
                QVERIFY(QFile::remove(ExpectedDataFile() + QLatin1String(side)));
        }
        const auto full = [&fault](bool on) {
            if (fault == "full")
                testsupport::DiskFull(on);
            else if (fault == "index")
                testsupport::IndexCannotGrow(on);
            else
                testsupport::NoFreeFiles(on);
        };
        full(true);
        const auto room = qScopeGuard([&full] { full(false); });
        const TheCore::StartResult start = TheCore::Start();
        QCOMPARE(start.Explanation(), QString());
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QVERIFY(!TheCore().SQL(QStringLiteral("SELECT KeyNumber FROM Keys")));
        full(false);
        QCOMPARE(testsupport::Text(QStringLiteral("SELECT KeyNumber FROM Keys")), QStringLiteral("7"));
    }

    void registerThisUserMayNotWriteIsSaid_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<TheCore::StartupProblem>("problem");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("givenBack"); // then write access is given back
        using P = TheCore::StartupProblem;
        QTest::newRow("read-only file") << "file" << P::FileCannotBeWritten << "1" << true;
        QTest::newRow("read-only file, no side files")
            << "bare file" << P::FileCannotBeWritten << "1" << true;
        QTest::newRow("read-only file, its key in the log")
            << "log" << P::FileCannotBeWritten << "1" << false;
        QTest::newRow("read-only file, its log without index")
            << "no index" << P::FileCannotBeWritten << "1" << false;
        QTest::newRow("read-only folder, no side files")
            << "folder" << P::FileCannotBeWritten << "1" << false;
        // The data file a link to a file elsewhere that this user may not write, or in a folder
        // this user may not write, where its side files would be: the save names the target.
        QTest::newRow("linked file, its target read-only")
            << "link to a read-only file" << P::FileCannotBeWritten << "1" << true;
        // A log beside the link is not the register's: once the target may be written, it is
        // no obstacle, and it stays as it is.
        QTest::newRow("linked file, its target read-only, a read-only log beside the link")
            << "link to a read-only file, a log beside the link" << P::FileCannotBeWritten << "1" << true;
        QTest::newRow("linked file, its target's folder read-only")
            << "link into a read-only folder" << P::FileCannotBeWritten << "1" << false;
        // A link's log is its target's: the key only that log holds is read, and a log beside
        // the link, of another copy of the register, is neither read nor in the way.
        QTest::newRow("linked file, its target read-only, its key in the target's log")
            << "link to a read-only file, its key in its log" << P::FileCannotBeWritten << "1" << false;
        QTest::newRow("linked file, its target read-only, another copy's log beside the link")
            << "link to a read-only file, another copy's log beside the link" << P::FileCannotBeWritten << "1"
            << false;
        QTest::newRow("linked file, its target read-only, a log beside the link private to another user")
            << "owner of a log beside the link to a read-only file" << P::FileCannotBeWritten << "1" << false;
        QTest::newRow("linked file, its key in the target's log, private to another user")
            << "owner of the log of a link to a read-only file, its key in its log" << P::NoAccess << "none"
            << false;
        // The start gives the empty log the file's mode, and still asks whether it may write:
        // the index is read-only and holds something.
        QTest::newRow("read-only log and index, the log empty")
            << "read-only side files" << P::FileCannotBeWritten << "1" << false;
        QTest::newRow("folder closed to the user") << "closed" << P::NoAccess << "none" << false;
        QTest::newRow("owned by another user") << "owner" << P::FileCannotBeWritten << "1" << false;
        QTest::newRow("owned by another user, its empty log private to them")
            << "owner, private log" << P::FileCannotBeWritten << "1" << false;
        QTest::newRow("read-only file, '#', '?' and '%' in its folder's name")
            << "odd name" << P::FileCannotBeWritten << "1" << true;
    }

    void registerThisUserMayNotWriteIsSaid() {
        // In a child process of an ordinary user, for whom permissions bind.
        QFETCH(QString, obstacle);
        QFETCH(TheCore::StartupProblem, problem);
        QFETCH(QString, keys);
        QFETCH(bool, givenBack);
        const bool root = ::geteuid() == 0;
        if (obstacle.startsWith(QLatin1String("owner")) && !root)
            QSKIP("only root can give a file to another user");
        testsupport::OrdinaryUserFolder home;
        QVERIFY2(home.isValid(), qPrintable(home.errorString()));
        // Characters that a path written as an address would take for its query, its
        // fragment or an escape.
        const QString dataHome =
            obstacle == "odd name" ? home.filePath(QStringLiteral("Ablage #2?%41%")) : home.path();
        const auto child = [&dataHome](const QString& step) {
            QProcess process;
            process.start(QCoreApplication::applicationFilePath(),
                          {QString::fromLatin1(kAsUserOption), dataHome, step});
            const bool ended = testsupport::Ends(process);
            return std::make_pair(ended ? process.exitCode() : -1,
                                  QString::fromUtf8(process.readAllStandardOutput()));
        };
        const bool withLog = obstacle == "log" || obstacle == "no index" ||
                             obstacle.endsWith(QLatin1String("its key in its log"));
        QCOMPARE(child(withLog ? QStringLiteral("make with log") : QStringLiteral("make")).first, 0);
        const QString folder = dataHome + QStringLiteral("/Ostrelin");
        const QString path = folder + QStringLiteral("/FENDREL.DATA");
        const auto withSideFiles = [&path](const std::function<bool(const QByteArray&)>& act) {
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const QByteArray file = QFile::encodeName(path) + suffix;
                if (QFileInfo::exists(QString::fromLocal8Bit(file)) && !act(file))
                    return false;
            }
            return true;
        };
        const QByteArray folderName = QFile::encodeName(folder);
        const FileState before = Snapshot(path);
        // Where writes to the file go: the link's target for a linked file.
        QString written = path;
        // The files and modes beside the file once the start has mended them, where it does.
        QStringList mended;
        const QByteArray elsewhere = QFile::encodeName(dataHome + QStringLiteral("/elsewhere"));

        if (withLog)
            QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        if (obstacle == "file" || obstacle == "log" || obstacle == "odd name") {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        } else if (obstacle == "no index") {
            QVERIFY(::unlink(QFile::encodeName(path + QStringLiteral("-shm")).constData()) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        } else if (obstacle == "bare file" || obstacle == "folder") {
            // Side files are made in the folder; the last run left everything in the file.
            QVERIFY(withSideFiles([&path](const QByteArray& file) {
                return file == QFile::encodeName(path) || ::unlink(file.constData()) == 0;
            }));
            if (obstacle == "folder")
                QVERIFY(::chmod(folderName.constData(), 0500) == 0);
            else
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        } else if (obstacle == "closed") {
            QVERIFY(::chmod(folderName.constData(), 0) == 0);
        } else if (obstacle == "read-only side files") {
            // The last run's empty log and the index it left, which holds the log's header.
            const QString log = path + QStringLiteral("-wal");
            const QString index = path + QStringLiteral("-shm");
            QVERIFY(QFileInfo(log).size() == 0 && QFileInfo(index).size() > 0);
            QVERIFY(::chmod(QFile::encodeName(index).constData(), 0444) == 0);
            // What the start changes: the log gets the file's mode.
            QVERIFY(::chmod(QFile::encodeName(log).constData(), ModeOf(path)) == 0);
            mended = FilesAndModes(folder);
            QVERIFY(::chmod(QFile::encodeName(log).constData(), 0444) == 0);
        } else if (obstacle.contains(QLatin1String("link"))) {
            written = QString::fromLocal8Bit(elsewhere) + QStringLiteral("/FENDREL.DATA");
            QVERIFY(QDir().mkdir(QString::fromLocal8Bit(elsewhere)));
            QVERIFY(testsupport::GiveToOrdinaryUser(QString::fromLocal8Bit(elsewhere)));
            // The side files go with the file where its log holds its key; else the last run
            // left everything in the file.
            QVERIFY(withSideFiles([&](const QByteArray& file) {
                const QByteArray suffix = file.mid(QFile::encodeName(path).size());
                if (file == QFile::encodeName(path))
                    return true;
                return withLog ? ::rename(file.constData(), QFile::encodeName(written) + suffix) == 0
                               : ::unlink(file.constData()) == 0;
            }));
            QVERIFY(QFile::rename(path, written));
            QVERIFY(QFile::link(written, path));
            if (obstacle.endsWith(QLatin1String("folder")))
                QVERIFY(::chmod(elsewhere.constData(), 0500) == 0);
            else
                QVERIFY(::chmod(QFile::encodeName(written).constData(), 0444) == 0);
            if (obstacle.endsWith(QLatin1String(", a log beside the link")))
                QVERIFY(EmptyReadOnlyLogBeside(path));
            else if (obstacle.contains(QLatin1String("log beside the link")))
                QVERIFY(LogOfAnotherCopyBeside(path, written, dataHome + QStringLiteral("/another copy"),
                                               obstacle.startsWith(QLatin1String("owner"))));
            else if (obstacle.startsWith(QLatin1String("owner")))
                QVERIFY(::chown(QFile::encodeName(written + QStringLiteral("-wal")).constData(), 0, 0) == 0);
        } else {
            QVERIFY(::chown(folderName.constData(), 0, 0) == 0 && ::chmod(folderName.constData(), 0755) == 0);
            QVERIFY(withSideFiles([](const QByteArray& file) {
                return ::chown(file.constData(), 0, 0) == 0 && ::chmod(file.constData(), 0644) == 0;
            }));
            if (obstacle == "owner, private log") {
                // A log with nothing in it says nothing: that this user may not read it is
                // no obstacle.
                const QString log = path + QStringLiteral("-wal");
                QVERIFY(QFileInfo::exists(log) && QFileInfo(log).size() == 0);
                QVERIFY(::chmod(QFile::encodeName(log).constData(), 0600) == 0);
            }
        }
        const auto restoreModes = [&] {
            ::chmod(elsewhere.constData(), 0700);
            ::chmod(folderName.constData(), 0700);
            ::chmod(QFile::encodeName(path).constData(), 0600);
        };
        const auto restore = qScopeGuard(restoreModes);
        const auto modes = [&folder] { return FilesAndModes(folder); };
        const QStringList files = mended.isEmpty() ? modes() : mended;
        // The next run finds the same: nothing the first did stands in its way.
        for (int run = 0; run < 2; ++run) {
            const auto [exitCode, said] = child(QStringLiteral("use"));
            QCOMPARE(exitCode, 0);
            // Nothing is made beside the file either, and no mode changes: side files as
            // read-only as the file would keep later runs from reading, or from writing once
            // this user may write again.
            QCOMPARE(modes(), files);
            if (QFileInfo(path).isReadable())
                QVERIFY(Snapshot(path).bytes == before.bytes);
            QVERIFY2(said.contains(QStringLiteral("problem: %1\n").arg(int(problem))), qPrintable(said));
            // The start names the file written, whose side files and folder are the ones meant.
            const QString named =
                (problem == TheCore::StartupProblem::FileCannotBeWritten ? Fendrel::TEXT_DataFileReadOnly()
                                                                         : Fendrel::TEXT_DataFileNoAccess())
                    .arg(QDir::toNativeSeparators(written));
            QVERIFY2(said.contains(QStringLiteral("explanation: ") + named), qPrintable(said));
            const QString headline = problem == TheCore::StartupProblem::FileCannotBeWritten
                                         ? Fendrel::TEXT_DataFileReadOnlyHeadline()
                                         : Fendrel::TEXT_DataFileProblem();
            QVERIFY2(said.contains(QStringLiteral("headline: %1\n").arg(headline)), qPrintable(said));
            // A file that can only be read: the start names both causes, its disk and this
            // user's rights, and every save says that nothing is saved, of the file written.
            if (problem == TheCore::StartupProblem::FileCannotBeWritten) {
                QVERIFY2(said.contains(Fendrel::TEXT_MakeItWritable()), qPrintable(said));
                const QString saved =
                    Fendrel::TEXT_SaveFailedReadOnly().arg(QDir::toNativeSeparators(written));
                QVERIFY2(said.contains(QStringLiteral("save: %1\n").arg(saved)), qPrintable(said));
            } else {
                QVERIFY2(said.contains(Fendrel::TEXT_GiveWriteAccess()), qPrintable(said));
            }
            QVERIFY2(said.contains(QStringLiteral("keys: %1\n").arg(keys)), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("stored: no\n")), qPrintable(said));
        }
        restoreModes();
        QVERIFY(Snapshot(path).bytes == before.bytes);
        if (!givenBack)
            return;

        // Write access given back: the very next start writes. An empty log that a run of an
        // earlier version gave the read-only file's mode is no obstacle either, beside the file
        // written: a link's target.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        const QString log = written + QStringLiteral("-wal");
        if (obstacle == QLatin1String("link to a read-only file"))
            QVERIFY(EmptyReadOnlyLogBeside(written));
        else if (QFileInfo::exists(log))
            QVERIFY(QFileInfo(log).size() == 0 && ::chmod(QFile::encodeName(log).constData(), 0444) == 0);
        const auto [exitCode, said] = child(QStringLiteral("use"));
        QCOMPARE(exitCode, 0);
        QVERIFY2(said.contains(QStringLiteral("problem: 0\n")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("keys: 1\n")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("stored: yes\n")), qPrintable(said));
        QCOMPARE(ModeOf(log), ModeOf(written));
        if (obstacle.endsWith(QLatin1String("beside the link")))
            QCOMPARE(ModeOf(path + QStringLiteral("-wal")), mode_t(0444));
    }

    void readOnlyRunShowsOnlySavedStatesWhileAnotherWrites_data() {
        QTest::addColumn<QString>("journal");
        QTest::newRow("log") << "log";
        QTest::newRow("rollback journal") << "rollback";
    }

    void readOnlyRunShowsOnlySavedStatesWhileAnotherWrites() {
        QFETCH(QString, journal);
        if (::geteuid() != 0)
            QSKIP("the reader must be another user than the writer: only root can start one");
        testsupport::OrdinaryUserFolder home;
        QVERIFY2(home.isValid(), qPrintable(home.errorString()));
        const auto asUser = [&home](const QString& step) {
            QProcess process;
            process.start(QCoreApplication::applicationFilePath(),
                          {QString::fromLatin1(kAsUserOption), home.path(), step});
            const bool ended = testsupport::Ends(process);
            return std::make_pair(ended ? process.exitCode() : -1,
                                  QString::fromUtf8(process.readAllStandardOutput()));
        };
        // The reading user's register, which that user may only read; the writer, root, may
        // write it all the same.
        QCOMPARE(asUser(QStringLiteral("make")).first, 0);
        const QString folder = home.filePath(QStringLiteral("Ostrelin"));
        const QString path = folder + QStringLiteral("/FENDREL.DATA");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);

        const QString stop = home.filePath(QStringLiteral("stop"));
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kWriteOption), home.path(), stop, journal});
        const auto stopWriter = qScopeGuard([&] {
            QFile(stop).open(QIODevice::WriteOnly);
            testsupport::Ends(writer);
        });
        QVERIFY(testsupport::SaysLine(writer));
        QVERIFY2(writer.readLine() == "ready\n", writer.readAllStandardError().constData());

        const auto [exitCode, said] = asUser(QStringLiteral("read while written"));
        QCOMPARE(exitCode, 0);
        const QString saved = QStringLiteral("read %1 %2").arg(kWrittenKeys + 1).arg(kWrittenKeys / 2);
        int readsOfSavedState = 0;
        const QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            if (line == saved)
                ++readsOfSavedState;
            else if (line.startsWith(QLatin1String("read ")))
                QFAIL(qPrintable(QStringLiteral("a state never saved: ") + line));
            else if (line.startsWith(QLatin1String("failed")))
                QVERIFY2(line.size() > int(qstrlen("failed ")), "a failed read says why");
        }
        QVERIFY2(readsOfSavedState > 0, qPrintable(said));
        QVERIFY2(lines.count(QStringLiteral("held: yes")) == 10, qPrintable(said));
        QVERIFY2(lines.contains(QStringLiteral("damaged: no")), qPrintable(said));
        QCOMPARE(writer.state(), QProcess::Running);

        // The writer done, the reading user's run changes nothing in the file or beside it.
        QFile(stop).open(QIODevice::WriteOnly);
        QVERIFY(testsupport::Ends(writer));
        QCOMPARE(writer.exitCode(), 0);
        const FileState before = Snapshot(path);
        const QStringList files = FilesAndModes(folder);
        const auto [useCode, used] = asUser(QStringLiteral("use"));
        QCOMPARE(useCode, 0);
        QVERIFY2(used.contains(QStringLiteral("keys: %1\n").arg(kWrittenKeys + 1)), qPrintable(used));
        QVERIFY2(used.contains(QStringLiteral("stored: no\n")), qPrintable(used));
        QVERIFY(Snapshot(path) == before);
        QCOMPARE(FilesAndModes(folder), files);
    }

    void copyPlacesThatCannotTakeTheCopy() {
        // A register this user may only read is read through a copy in the run's folder. A
        // place for it without room or closed to this user is said as that, with its name, and
        // the temporary folder takes the copy meanwhile; a copy that went is taken again.
        testsupport::OrdinaryUserFolder home;
        QVERIFY2(home.isValid(), qPrintable(home.errorString()));
        const auto child = [&home](const char* option, const QString& step) {
            QProcess process;
            process.start(QCoreApplication::applicationFilePath(),
                          {QString::fromLatin1(option), home.path(), step});
            const bool ended = testsupport::Ends(process);
            return std::make_pair(ended ? process.exitCode() : -1,
                                  QString::fromUtf8(process.readAllStandardOutput()));
        };
        QCOMPARE(child(kAsUserOption, QStringLiteral("make")).first, 0);
        const QByteArray path = QFile::encodeName(home.filePath(QStringLiteral("Ostrelin/FENDREL.DATA")));
        // Another program that holds the file, as SQLite's exclusive lock does.
        const int holder = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(holder >= 0);
        const auto closeHolder = qScopeGuard([holder] { ::close(holder); });
        QVERIFY(::chmod(path.constData(), 0444) == 0);
        const QString readOnly = QString::number(int(TheCore::StartupProblem::FileCannotBeWritten));

        // A start while another program holds the file says that it can only be read.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000;
        lock.l_len = 512;
        QVERIFY(::fcntl(holder, F_SETLK, &lock) == 0);
        const auto [busyCode, busy] = child(kCopyPlacesOption, QStringLiteral("start"));
        QCOMPARE(busyCode, 0);
        QCOMPARE(busy, QStringLiteral("start: %1\n").arg(readOnly));
        lock.l_type = F_UNLCK;
        QVERIFY(::fcntl(holder, F_SETLK, &lock) == 0);

        // A start that finds no place for the copy says that the file can only be read, and
        // which places took no copy and why: the file itself is not at fault.
        // A place that fails for a cause of its own is said with that cause.
        const QString loopFailed = Fendrel::TEXT_CopyPlaceFailed().arg(
            home.filePath(QStringLiteral("loop")), QString::fromLocal8Bit(std::strerror(ELOOP)));
        const QList<std::pair<QString, QString>> starts = {
            {QStringLiteral("start without a place"), QStringLiteral("missing (missing)\n")},
            {QStringLiteral("start with tmp a file"), QStringLiteral("a file (no folder)\n")},
            {QStringLiteral("start with both full"), QStringLiteral("runtime (full), tmp (full)\n")},
            {QStringLiteral("start with tmp a link loop"),
             QStringLiteral("loop (%1)\nnotice: %2\n").arg(QString::number(ELOOP), loopFailed)},
        };
        for (const auto& [step, places] : starts) {
            const auto [startCode, started] = child(kCopyPlacesOption, step);
            QCOMPARE(startCode, 0);
            QCOMPARE(started, QStringLiteral("start: %1, no copy in %2").arg(readOnly, places));
        }

        const auto [code, said] = child(kCopyPlacesOption, QStringLiteral("places"));
        QCOMPARE(code, 0);
        using Failure = SQLiteDatabase::Failure;
        const QString full = QString::number(int(Failure::CopyFolderFull));
        const QString notTaken = QString::number(int(Failure::CopyFolderNotWritable));
        const QStringList expected = {
            QStringLiteral("start: %1, no copy in runtime (closed), tmp (closed)").arg(readOnly),
            QStringLiteral("neither writable: failed %1 in runtime (closed), tmp (closed)").arg(notTaken),
            QStringLiteral("tmp writable: copies in runtime 0, in tmp 1"),
            QStringLiteral("reports in: tmp"),
            QStringLiteral("runtime writable, the copy removed: copies in runtime 1, in tmp 0"),
            QStringLiteral("runtime full, the copy removed: copies in runtime 0, in tmp 1"),
            QStringLiteral("both full, the copy removed: failed %1 in runtime (full), tmp (full)").arg(full),
            QStringLiteral("room made: copies in runtime 1, in tmp 0"),
            QStringLiteral("the run folder removed: copies in runtime 1, in tmp 0"),
            QStringLiteral("runtime without room for the index: copies in runtime 0, in tmp 1"),
            QStringLiteral("runtime gone, tmp full: failed %1 in runtime (missing), tmp (full)")
                .arg(notTaken),
            QStringLiteral("no runtime, tmp gone: failed %1 in tmp (missing)").arg(notTaken),
            QStringLiteral("tmp a file: failed %1 in tmp (no folder)").arg(notTaken),
            QStringLiteral("tmp back: copies in runtime 0, in tmp 1"),
        };
        QCOMPARE(said.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }

    void firstStartKilledAtAnyMoment() {
        // A first start killed while it makes the data file: the next start makes it whole
        // and greets, or finds it whole and does not; either way the user is greeted once.
        // The kills are counted in SQLite's file changes, not in time, so that they land inside
        // the start on a fast machine as on a slow one: first one whole start says how many it
        // makes, then one start is killed after each of them.
        const auto startOnce = [](const QTemporaryDir& home, int killAfter, QProcess& child) {
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kStartOption), home.path(), QString::number(killAfter)});
            return testsupport::Ends(child);
        };
        int changes = 0;
        {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            QProcess whole;
            QVERIFY(startOnce(home, 0, whole));
            QCOMPARE(whole.exitStatus(), QProcess::NormalExit);
            const QByteArray said = whole.readAllStandardOutput();
            QVERIFY2(said.startsWith("greeted\nfile changes: "), said.constData());
            changes = said.mid(said.lastIndexOf(' ') + 1).trimmed().toInt();
            QVERIFY2(changes > 1, said.constData());
        }

        int leftovers = 0;
        for (int killAfter = 1; killAfter <= changes; ++killAfter) {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            const QString file = home.filePath(QStringLiteral("Ostrelin/FENDREL.DATA"));
            QProcess child;
            QVERIFY(startOnce(home, killAfter, child));
            QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(QString::number(killAfter)));
            QVERIFY(!child.readAllStandardOutput().contains("greeted"));
            leftovers += QFileInfo::exists(file + QStringLiteral(".new"));
            // The data file's name shows the whole file or nothing.
            const bool made = QFileInfo::exists(file);
            QVERIFY2(!made || OpensWithKey(file, QStringLiteral("wimbrue")), "a data file half made");

            QByteArray said;
            for (int start = 0; start < 2; ++start) {
                QProcess next;
                QVERIFY(startOnce(home, 0, next));
                QCOMPARE(next.exitCode(), 0);
                said += next.readAllStandardOutput();
            }
            QVERIFY2(!said.contains("problem"), said.constData());
            QCOMPARE(int(said.count("greeted")), made ? 0 : 1);
            QVERIFY(!QFileInfo::exists(file + QStringLiteral(".new")));
            QVERIFY(!QFileInfo::exists(file + QStringLiteral(".new-journal")));
            QVERIFY(OpensWithKey(file, QStringLiteral("wimbrue")));
        }
        qInfo("%d starts killed, %d of them while the file was made", changes, leftovers);
        QVERIFY2(leftovers > 0, "no kill landed while the file was made");
    }

    void leftoverOfAKilledCreationGoesBesideAWholeFile() {
        // What a killed first start left, found beside the file a later start made whole.
        QVERIFY(TheCore::Start().created);
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Tor')")));
        TheCore::Start();
        const QString path = ExpectedDataFile();
        const FileState before = Snapshot(path);
        const QStringList leftovers{path + QStringLiteral(".new"), path + QStringLiteral(".new-journal")};
        for (const QString& leftover : leftovers) {
            QFile file(leftover);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half made");
        }

        const TheCore::StartResult start = TheCore::Start();
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QVERIFY(!start.created);
        for (const QString& leftover : leftovers)
            QVERIFY2(!QFileInfo::exists(leftover), qPrintable(leftover));
        QVERIFY(Snapshot(path) == before);
        QCOMPARE(
            Column(TheCore().SQL(QStringLiteral("SELECT Shortname FROM Keys")), QStringLiteral("Shortname")),
            QStringList{"Tor"});
    }

    void damagedFileIsSaidOnceAndNeverWrittenAgain() {
        // A file of its own: the damage is remembered for the rest of this test program.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", root.filePath("damaged").toLocal8Bit());
        const auto restore = qScopeGuard([&dataHome] {
            platform::SetDamageHandler(nullptr);
            qputenv("XDG_DATA_HOME", dataHome);
            TheCore::Start();
        });
        QVERIFY(TheCore::Start().created);
        QVERIFY(testsupport::FillAndDamageRegister(2000));
        const QString path = ExpectedDataFile();
        platform::SetDamageHandler(nullptr);

        // A whole start reads no page of the rows: it finds nothing.
        QCOMPARE(TheCore::Start().problem, TheCore::StartupProblem::None);
        QVERIFY(!platform::IsDamaged(path));

        // The first query over the rows finds the damage; a handler set later hears of it.
        const QString overdue =
            QStringLiteral("SELECT count(*) FROM Leases WHERE Status = 1 AND EstEndDate < ?");
        QVERIFY(!TheCore().SQL(overdue, {QStringLiteral("2024-01-01 00:00:00")}));
        QStringList heard;
        platform::SetDamageHandler([&heard](const QString& file) { heard << file; });
        QCOMPARE(heard, QStringList{path});
        QVERIFY(platform::IsDamaged(path));
        const FileState file = Snapshot(path);
        const FileState log = Snapshot(path + QStringLiteral("-wal"));

        // Reading goes on; nothing is written any more, by any path, not even a checkpoint.
        QVERIFY(!TheCore().SQL(overdue, {QStringLiteral("2024-01-01 00:00:00")}));
        QCOMPARE(Column(TheCore().SQL(QStringLiteral("SELECT Shortname FROM Keys WHERE Identifier = 7")),
                        QStringLiteral("Shortname")),
                 QStringList{"Door 7"});
        QVERIFY(!TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Neu')")));
        QVERIFY(!TheCore().RunSQL(QStringLiteral("UPDATE Keys SET Status = 0")));
        TheCore().WriteConfiguration(QStringLiteral("DBHOST"), QStringLiteral("server"));
        {
            std::unique_ptr<SQLiteDatabase> database = TheCore().Connection();
            QVERIFY(database);
            platform::Transaction transaction(*database);
            QVERIFY(!transaction.IsActive());
            QVERIFY(!database->InsertRecord(QStringLiteral("Keys"), {}));
            QVERIFY(!transaction.Commit());
        }
        QCOMPARE(TheCore::Start().problem, TheCore::StartupProblem::None);
        QCOMPARE(heard, QStringList{path});
        QVERIFY(Snapshot(path) == file);
        QVERIFY(Snapshot(path + QStringLiteral("-wal")) == log);

        // Once in the run: the next handler hears nothing of it.
        QStringList later;
        platform::SetDamageHandler([&later](const QString& damaged) { later << damaged; });
        QVERIFY(!TheCore().SQL(overdue, {QStringLiteral("2024-01-01 00:00:00")}));
        QCOMPARE(later, QStringList());
    }

    void keySettingChoosesTheKey() {
        QCOMPARE(TheCore::DatabaseKey(), QStringLiteral("wimbrue"));
        AppSettings().setValue("Database/Key", "");
        TheCore::Start();
        QCOMPARE(TheCore::DatabaseKey(), QStringLiteral("wimbrue"));
        QVERIFY(QFile::remove(ExpectedDataFile()));

        // The key is fixed at start: a setting changed later waits for the next start.
        AppSettings().setValue("Database/Key", "Zweitschlüssel");
        QCOMPARE(TheCore::DatabaseKey(), QStringLiteral("wimbrue"));
        TheCore::Start();
        QCOMPARE(TheCore::DatabaseKey(), QStringLiteral("Zweitschlüssel"));
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('a')")));
        QVERIFY(OpensWithKey(ExpectedDataFile(), QStringLiteral("Zweitschlüssel")));
        QVERIFY(!OpensWithKey(ExpectedDataFile(), QStringLiteral("wimbrue")));

        // Back to the default key: that file no longer opens and stays as it is.
        AppSettings().remove("Database/Key");
        QCOMPARE(TheCore::Start().problem, TheCore::StartupProblem::FileDoesNotOpen);
        QVERIFY(!TheCore().SQL(QStringLiteral("SELECT * FROM Keys")));
        QVERIFY(OpensWithKey(ExpectedDataFile(), QStringLiteral("Zweitschlüssel")));
    }

    void lockHeldForAMomentIsWaitedOut() {
        QVERIFY(TheCore::Start().created);
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Tor')")));
        // Another connection holds the file for reading and writing, as another instance
        // in the middle of a write may.
        auto holder = std::make_unique<SQLiteDatabase>();
        holder->DatabaseFile = ExpectedDataFile();
        holder->EncryptionKey = TheCore::DatabaseKey();
        holder->MultiUser = true;
        QVERIFY(holder->Connect());
        QVERIFY(holder->SQLExecute(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        QVERIFY(holder->SQLExecute(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(holder->SQLExecute(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Tür')")));
        // The lock goes once the start has met it and pauses, however fast or slow the
        // machine; or once the start gave up.
        std::atomic<bool> waited{false};
        std::atomic<bool> returned{false};
        testsupport::OnFileStep(testsupport::FileStep::Wait, 1, [&waited] { waited = true; });
        const auto unhook = qScopeGuard([] { testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {}); });
        std::thread release([&holder, &waited, &returned] {
            while (!waited && !returned)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            holder->SQLExecute(QStringLiteral("COMMIT"));
            holder.reset();
        });
        const TheCore::StartResult start = TheCore::Start();
        returned = true;
        auto during = TheCore().SQL(QStringLiteral("SELECT Shortname FROM Keys ORDER BY Shortname"));
        release.join();
        QVERIFY(waited);
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QCOMPARE(Column(std::move(during), QStringLiteral("Shortname")), (QStringList{"Tor", "Tür"}));
        for (int i = 0; i < 5; ++i)
            QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES (?)"), {i}));
        QCOMPARE(Column(TheCore().SQL(QStringLiteral("SELECT count(*) AS n FROM Keys")), "n"),
                 QStringList{"7"});
    }

    void lockHeldByAnotherProcessIsWaitedOut() {
        // The same, with the lock held by another program on the file: the sqlcipher shell.
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        if (shell.isEmpty())
            QSKIP("no sqlcipher shell");
        QVERIFY(TheCore::Start().created);
        QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES ('Tor')")));
        // The other program lets the file go once this one has met its lock and pauses, or
        // once the start gave up: the flag file tells it.
        const QString letGo = root.filePath(QStringLiteral("let-go"));
        QFile::remove(letGo);
        const auto tell = [letGo] { QFile(letGo).open(QIODevice::WriteOnly); };
        QProcess holder;
        holder.start(shell, {ExpectedDataFile()});
        QVERIFY(holder.waitForStarted());
        holder.write("PRAGMA key='" + TheCore::DatabaseKey().toUtf8() +
                     "';\n"
                     "PRAGMA locking_mode=EXCLUSIVE;\n"
                     "BEGIN EXCLUSIVE;\n"
                     "INSERT INTO Keys (Shortname) VALUES ('Tür');\n"
                     ".print locked\n"
                     ".shell while [ ! -e '" +
                     QFile::encodeName(letGo) +
                     "' ]; do sleep 0.01; done\n"
                     "COMMIT;\n"
                     ".quit\n");
        QByteArray said;
        while (!said.contains("locked") && holder.waitForReadyRead(30000))
            said += holder.readAllStandardOutput();
        QVERIFY2(said.contains("locked"), said.constData());

        // Taken while the other program holds the file: waited out, never "cannot be opened".
        std::atomic<bool> waited{false};
        testsupport::OnFileStep(testsupport::FileStep::Wait, 1, [&waited, tell] {
            waited = true;
            tell();
        });
        const auto unhook = qScopeGuard([] { testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {}); });
        const TheCore::StartResult start = TheCore::Start();
        tell();
        auto during = TheCore().SQL(QStringLiteral("SELECT Shortname FROM Keys ORDER BY Shortname"));
        QVERIFY(testsupport::Ends(holder));
        QVERIFY(waited);
        QCOMPARE(start.problem, TheCore::StartupProblem::None);
        QCOMPARE(Column(std::move(during), QStringLiteral("Shortname")), (QStringList{"Tor", "Tür"}));
        for (int i = 0; i < 3; ++i)
            QVERIFY(TheCore().RunSQL(QStringLiteral("INSERT INTO Keys (Shortname) VALUES (?)"), {i}));
        QCOMPARE(Column(TheCore().SQL(QStringLiteral("SELECT count(*) AS n FROM Keys")), "n"),
                 QStringList{"5"});
    }

    void queriesFromASecondThread() {
        QVERIFY(TheCore::Start().created);
        constexpr int kRounds = 150;
        // The worker writes as the address-book sync will: its own core object, its own
        // connections, a key and its lease in one transaction.
        QStringList workerFailures;
        std::thread worker([&workerFailures] {
            TheCore core;
            for (int i = 0; i < kRounds; ++i) {
                const QString name = QStringLiteral("Wörker %1").arg(i);
                std::unique_ptr<SQLiteDatabase> database = core.CreateDatabaseProvider();
                if (!database || !database->Connect()) {
                    workerFailures << QStringLiteral("connect");
                    continue;
                }
                platform::Transaction transaction(*database);
                if (!database->SQLExecute(QStringLiteral("INSERT INTO Keys (Shortname) VALUES (?)"),
                                          {name}) ||
                    !database->SQLExecute(QStringLiteral("INSERT INTO Leases (KeyID, Status) VALUES (?, 1)"),
                                          {database->LastInsertRowID()}) ||
                    !transaction.Commit())
                    workerFailures << QStringLiteral("write ") + database->ErrorMessage();
                auto rows = core.SQL(QStringLiteral("SELECT count(*) AS n FROM Keys WHERE Shortname LIKE ?"),
                                     {QStringLiteral("WÖRKER %")});
                if (!rows || rows->IntegerValue(QStringLiteral("n")) != i + 1)
                    workerFailures << QStringLiteral("count");
            }
        });
        // Meanwhile the main thread reads the lists and the configuration as the window does.
        QStringList mainFailures;
        TheCore core;
        for (int i = 0; i < kRounds; ++i) {
            if (!core.SQL(
                    QStringLiteral("SELECT * FROM Keys, Leases WHERE Leases.KeyID = Keys.Identifier AND "
                                   "Leases.Status = 1 ORDER BY Keys.Shortname")))
                mainFailures << QStringLiteral("list");
            core.WriteConfiguration(QStringLiteral("USERID"), QString::number(i));
            if (core.ReadConfiguration(QStringLiteral("userid")) != QString::number(i))
                mainFailures << QStringLiteral("configuration");
            if (i % 50 == 0)
                TheCore().ReadAllConfig();
        }
        worker.join();
        QCOMPARE(workerFailures, QStringList());
        QCOMPARE(mainFailures, QStringList());
        QCOMPARE(Column(TheCore().SQL(QStringLiteral("SELECT count(*) AS n FROM Leases")), "n"),
                 QStringList{QString::number(kRounds)});
    }

    void sqlcipherToolOpensTheFile() {
        QVERIFY(TheCore::Start().created);
        const QString tool = QStringLiteral("/usr/bin/sqlcipher");
        if (!QFileInfo::exists(tool))
            QSKIP("the sqlcipher command-line tool is not installed");
        TheCore().WriteConfiguration(QStringLiteral("dbname"), QStringLiteral("Schlüsselbrett"));

        const auto runTool = [&](const QByteArray& key) {
            QProcess process;
            process.start(tool, {ExpectedDataFile()});
            process.write("PRAGMA key='" + key +
                          "';\n"
                          "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;\n"
                          "SELECT Item || '=' || Value FROM Configuration;\n");
            process.closeWriteChannel();
            testsupport::Ends(process);
            return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        };
        QCOMPARE(runTool("wimbrue"), (QStringList{"Configuration", "Contacts", "Keys", "Leases",
                                                  "sqlite_sequence", "DBNAME=Schlüsselbrett"}));
        QCOMPARE(runTool("falsch"), QStringList());
    }

    // --- configuration ------------------------------------------------------------------

    void configurationItemMatching_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower case written") << "proxyhost"
                                            << "PROXYHOST"
                                            << "proxy.local";
        QTest::newRow("mixed case read") << "PROXYHOST"
                                         << "ProxyHost"
                                         << "proxy.local";
        QTest::newRow("percent matches a run") << "PROXYHOST"
                                               << "PROXY%"
                                               << "proxy.local";
        QTest::newRow("underscore matches one") << "PROXYHOST"
                                                << "PROXYHOS_"
                                                << "proxy.local";
        QTest::newRow("no match") << "PROXYHOST"
                                  << "PROXY"
                                  << "";
        QTest::newRow("umlaut upper-cased") << "größe"
                                            << "GRÖSSE"
                                            << "proxy.local";
    }

    void configurationItemMatching() {
        QVERIFY(TheCore::Start().created);
        QFETCH(QString, written);
        QFETCH(QString, read);
        QFETCH(QString, expected);
        TheCore core;
        core.WriteConfiguration(written, QStringLiteral("proxy.local"));
        QCOMPARE(Column(core.SQL(QStringLiteral("SELECT Item FROM Configuration")), "Item"),
                 QStringList{written.toUpper()});
        QCOMPARE(core.ReadConfiguration(read), expected);
    }

    void configurationValues() {
        QVERIFY(TheCore::Start().created);
        TheCore core;
        // Two rows of one item: the first is read, both are updated.
        QVERIFY(
            core.RunSQL(QStringLiteral("INSERT INTO Configuration (Value, Item) VALUES ('eins', 'DBUSER'), "
                                       "('zwei', 'DBUSER')")));
        QCOMPARE(core.ReadConfiguration(QStringLiteral("dbuser")), QStringLiteral("eins"));
        core.WriteConfiguration(QStringLiteral("dbuser"), QStringLiteral("drei"));
        QCOMPARE(Column(core.SQL(QStringLiteral("SELECT Value FROM Configuration WHERE Item = 'DBUSER'")),
                        "Value"),
                 (QStringList{"drei", "drei"}));

        // Nothing is written for an empty item or value.
        core.WriteConfiguration(QStringLiteral("USERID"), QString());
        core.WriteConfiguration(QString(), QStringLiteral("x"));
        QCOMPARE(Column(core.SQL(QStringLiteral("SELECT COUNT(*) AS n FROM Configuration")), "n"),
                 QStringList{"2"});

        // Stored as given, read back trimmed.
        core.WriteConfiguration(QStringLiteral("CALCPATH"), QStringLiteral("  /opt/rechner \t"));
        QCOMPARE(
            Column(core.SQL(QStringLiteral("SELECT Value FROM Configuration WHERE Item = ?"), {"CALCPATH"}),
                   "Value"),
            QStringList{"  /opt/rechner \t"});
        QCOMPARE(core.ReadConfiguration(QStringLiteral("calcpath")), QStringLiteral("/opt/rechner"));

        // Quotes are just characters; nothing breaks out of the statement.
        const QString tricky = QStringLiteral("O'Brien's \"Schlüssel\"'); DROP TABLE Keys; --");
        core.WriteConfiguration(QStringLiteral("PRINTHEADER"), tricky);
        QCOMPARE(core.ReadConfiguration(QStringLiteral("PRINTHEADER")), tricky);
        core.WriteConfiguration(QStringLiteral("PRINTHEADER"), tricky + tricky);
        QCOMPARE(core.ReadConfiguration(QStringLiteral("PRINTHEADER")), tricky + tricky);
        QCOMPARE(core.ReadConfiguration(QStringLiteral("it's")), QString());
        QCOMPARE(SchemaNames().size(), 12);
    }

    void configurationUnderAnotherEngine() {
        QVERIFY(TheCore::Start().created);
        TheCore core;
        core.WriteConfiguration(QStringLiteral("DBPORT"), QStringLiteral("3306"));

        App()->DatabaseEngine = QStringLiteral("MySQL");
        QVERIFY(!core.SQL(QStringLiteral("SELECT * FROM Configuration")));
        QCOMPARE(core.ReadConfiguration(QStringLiteral("DBPORT")), QStringLiteral("3306"));
        QCOMPARE(App()->DatabaseEngine, QStringLiteral("MySQL"));
        core.WriteConfiguration(QStringLiteral("DBPORT"), QStringLiteral("5432"));
        QCOMPARE(App()->DatabaseEngine, QStringLiteral("MySQL"));
        QCOMPARE(core.ReadConfiguration(QString()), QString());
        QCOMPARE(App()->DatabaseEngine, QStringLiteral("MySQL"));

        App()->DatabaseEngine = QStringLiteral("SQLlite");
        QCOMPARE(core.ReadConfiguration(QStringLiteral("DBPORT")), QStringLiteral("5432"));
        QCOMPARE(App()->DatabaseEngine, QStringLiteral("SQLlite"));
    }

    void openHandlerLoadsTheConfiguration() {
        App()->DatabaseEngine.clear();
        App()->DBHOST = QStringLiteral("stale");
        App()->ShutDownFlag = true;
        App()->Event_Open();
        QCOMPARE(App()->DatabaseEngine, QStringLiteral("SQLlite"));
        QVERIFY(App()->ShowWelcomeWindow);
        QVERIFY(!App()->ShutDownFlag);
        QCOMPARE(App()->DBHOST, QString());
        QVERIFY(QFileInfo(ExpectedDataFile()).isFile());

        const QStringList items = {"DBHOST", "DBPORT",   "DBNAME",    "DBUSER",    "DBPASSWORD",
                                   "USERID", "CALCPATH", "PROXYHOST", "PROXYPORT", "PRINTHEADER"};
        TheCore core;
        for (const QString& item : items)
            core.WriteConfiguration(item, item.toLower() + QStringLiteral("-wert"));
        App()->ShowWelcomeWindow = false;
        App()->Event_Open();
        QVERIFY(!App()->ShowWelcomeWindow);
        const QStringList loaded = {App()->DBHOST,     App()->DBPORT,     App()->DBNAME,   App()->DBUSER,
                                    App()->DBPASSWORD, App()->USERID,     App()->CALCPATH, App()->PROXYHOST,
                                    App()->PROXYPORT,  App()->PRINTHEADER};
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(loaded.at(i), items.at(i).toLower() + QStringLiteral("-wert"));
    }

    // --- utilities ----------------------------------------------------------------------

    void urlOpeners() {
        for (const char* scheme : {"mailto", "http", "addressbook"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
        const auto opened = [&](auto action) {
            recorder.urls.clear();
            action();
            QStringList texts;
            for (const QUrl& url : recorder.urls)
                texts << url.toString();
            return texts;
        };
        TheCore core;

        QCOMPARE(opened([&] { core.SendMail(QStringLiteral("  info@ostrelin.de \n")); }),
                 QStringList{"mailto:info@ostrelin.de"});
        QCOMPARE(opened([&] { core.SendMail(QStringLiteral("   ")); }), QStringList{"mailto:"});
        QCOMPARE(opened([&] { core.SendMail(QString()); }), QStringList());

        QCOMPARE(opened([&] { core.OpenSupport(); }), QStringList{"http://www.ostrelin.de/kontakt/support/"});
        AppSettings().setValue("Web/SupportHost", "hilfe.example.org");
        QCOMPARE(opened([&] { core.OpenSupport(); }),
                 QStringList{"http://hilfe.example.org/kontakt/support/"});
        AppSettings().setValue("Web/SupportHost", "kein host/");
        QCOMPARE(opened([&] { core.OpenSupport(); }), QStringList{"http://www.ostrelin.de/kontakt/support/"});

        QCOMPARE(opened([&] { core.OpenAddressBook(QString()); }), QStringList{"addressbook://"});
        // Card identifiers keep their case, colons and blanks on the way to the handler.
        for (const QString& identifier : {QStringLiteral("urn:uuid:3F2504E0-4F89-11D3-9A0C-0305E82C3301"),
                                          QStringLiteral(" Müller/2?#%41 ")}) {
            recorder.urls.clear();
            core.OpenAddressBook(identifier);
            QCOMPARE(recorder.urls.size(), 1);
            QCOMPARE(recorder.urls.first().scheme(), QStringLiteral("addressbook"));
            QCOMPARE(TheCore::AddressBookIdentifier(recorder.urls.first()), identifier);
            QCOMPARE(TheCore::AddressBookIdentifier(QUrl(recorder.urls.first().toString())), identifier);
        }

        for (const char* scheme : {"mailto", "http", "addressbook"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void registry() {
        TheCore core;
        const QString path = QStringLiteral("Software\\Ostrelin\\Fendrel");
        QVERIFY(core.WriteRegistry(path, QStringLiteral("Count"), QStringLiteral("42"), 1));
        QVERIFY(core.WriteRegistry(path, QStringLiteral("Name"), 42, 0));

        const QVariant number = core.ReadRegistry(path, QStringLiteral("Count"));
        QCOMPARE(number.typeId(), int(QMetaType::Int));
        QCOMPARE(number.toInt(), 42);
        const QVariant text = core.ReadRegistry(path, QStringLiteral("Name"));
        QCOMPARE(text.typeId(), int(QMetaType::QString));
        QCOMPARE(text.toString(), QStringLiteral("42"));

        QCOMPARE(core.ReadRegistry(QStringLiteral("Software\\Ostrelin\\Nichts"), QStringLiteral("Count")),
                 QVariant(QString()));
        QCOMPARE(core.ReadRegistry(path, QStringLiteral("Missing")), QVariant(QString()));
        QCOMPARE(core.ReadRegistry(QStringLiteral("Software\\Ostrelin"), QStringLiteral("Fendrel")),
                 QVariant(QString()));
        QVERIFY(!core.WriteRegistry(QString(), QStringLiteral("Count"), 1, 1));

        // Where the store cannot be written, nothing is reported as stored.
        const QString store = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/Ostrelin/Registry.json");
        QVERIFY(QFileInfo(store).isFile());
        QVERIFY(QFile::remove(store));
        QVERIFY(QDir().mkpath(store));
        QVERIFY(!core.WriteRegistry(path, QStringLiteral("Count"), 7, 1));
        QVERIFY(QDir(store).removeRecursively());
    }

    void weekdayAndMonthNames_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<QString>("month");
        QTest::newRow("0") << 0 << ""
                           << "";
        QTest::newRow("1") << 1 << "Montag"
                           << "Januar";
        QTest::newRow("3") << 3 << "Mittwoch"
                           << "März";
        QTest::newRow("7") << 7 << "Sonntag"
                           << "Juli";
        QTest::newRow("8") << 8 << ""
                           << "August";
        QTest::newRow("12") << 12 << ""
                            << "Dezember";
        QTest::newRow("13") << 13 << ""
                            << "";
        QTest::newRow("-1") << -1 << ""
                            << "";
    }

    void weekdayAndMonthNames() {
        QFETCH(int, number);
        QFETCH(QString, weekday);
        QFETCH(QString, month);
        QCOMPARE(TheCore().Weekdayname(number), weekday);
        QCOMPARE(TheCore().Monthname(number), month);
    }

    void germanDateAndTime_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("short year") << QDateTime(QDate(987, 3, 5), QTime(9, 5, 59)) << "05.03.987"
                                    << "09:05";
        QTest::newRow("two digits") << QDateTime(QDate(987, 12, 25), QTime(23, 59)) << "25.12.987"
                                    << "23:59";
        QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 9), QTime(0, 0)) << "09.01.2024"
                                  << "00:00";
    }

    void germanDateAndTime() {
        QFETCH(QDateTime, when);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QCOMPARE(TheCore().GermanDateFormat(when), date);
        QCOMPARE(TheCore().GermanTimeFormat(when), time);
        // No date stands for now.
        platform::Clock::SetNow(when);
        QCOMPARE(TheCore().GermanDateFormat(std::nullopt), date);
        QCOMPARE(TheCore().GermanTimeFormat(std::nullopt), time);
    }

    void digit_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded") << 7 << 3 << "007";
        QTest::newRow("exact") << 123 << 3 << "123";
        QTest::newRow("too long") << 123 << 2 << "";
        QTest::newRow("negative") << -5 << 4 << "00-5";
        QTest::newRow("zero") << 0 << 1 << "0";
        QTest::newRow("width 0") << 5 << 0 << "";
        QTest::newRow("negative width") << 5 << -1 << "";
    }

    void digit() {
        QFETCH(int, number);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(TheCore().Digit(number, width), expected);
    }

    void textConversions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("webSafe");
        QTest::newRow("apostrophe") << "it's"
                                    << "it/'s";
        QTest::newRow("double quotes") << "\"Tor 1\""
                                       << "/\"Tor 1/\"";
        QTest::newRow("both") << "'\""
                              << "/'/\"";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("backslash untouched") << "a\\b Schlüssel"
                                             << "a\\b Schlüssel";
    }

    void textConversions() {
        QFETCH(QString, text);
        QFETCH(QString, webSafe);
        QCOMPARE(TheCore().WebSafeString(text), webSafe);
        QCOMPARE(TheCore().DBEncodedString(text), text);
    }
};

int main(int argc, char* argv[]) {
    if (argc >= 4 && std::strcmp(argv[1], kStartOption) == 0)
        return StartOnce(QByteArray(argv[2]), std::atoi(argv[3]), argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], kAsUserOption) == 0)
        return StartAsUser(QByteArray(argv[2]), QByteArray(argv[3]), argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], kCopyPlacesOption) == 0)
        return ReadThroughCopyPlaces(QByteArray(argv[2]), QByteArray(argv[3]), argc, argv);
    if (argc >= 5 && std::strcmp(argv[1], kWriteOption) == 0)
        return WriteRegister(QByteArray(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]), argc,
                             argv);
    QCoreApplication application(argc, argv);
    TestCore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_core.moc"
