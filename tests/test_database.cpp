// The database layer over SQLCipher: encrypted files, bound values, the derived-key
// cache, that a file which cannot be opened is left exactly as it was, and the private copies
// through which a run that may only read the file sees only saved states.

#include "TestSupport.h"

#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/IndexVfs.h"
#include "platform/RegisterCopy.h"
#include "platform/RunFile.h"
#include "platform/RunFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

Q_DECLARE_METATYPE(testsupport::HoleReport)

namespace {

QByteArray fileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Another program's hold on a file in a rollback journal, as its writer holds it while it
// commits: the pending byte and the shared range locked for writing. The locks belong to the
// hold's own descriptor: no other descriptor of this process drops them as it closes.
class Hold {
  public:
    explicit Hold(const QString& path)
        : myFile(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC)) {}
    ~Hold() {
        if (myFile >= 0)
            ::close(myFile);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    bool Take() { return Lock(F_WRLCK); }
    // The pending byte only, as a writer holds it once it is to commit and waits for the readers
    // in the file to go: no new reader comes in meanwhile.
    bool TakePending() { return Lock(F_WRLCK, 1); }
    bool LetGo() { return Lock(F_UNLCK); }

  private:
    bool Lock(short type, off_t length = 512) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000;
        lock.l_len = length;
        return myFile >= 0 && ::fcntl(myFile, F_OFD_SETLK, &lock) == 0;
    }

    int myFile;
};

// Waits for a lock are over at once and counted as the time of their pauses, from a run whose
// reads wait in full; as before once it goes.
class CountedWaits {
  public:
    CountedWaits() {
        ForgetReadsHeldOff();
        testsupport::PausesTakeNoTime(true);
    }
    ~CountedWaits() {
        testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
        testsupport::PausesTakeNoTime(false);
        ForgetReadsHeldOff();
    }
    CountedWaits(const CountedWaits&) = delete;
    CountedWaits& operator=(const CountedWaits&) = delete;
};

// ---- The child of the changing-cause test ----

const char* const kChangingCauseOption = "--changing-cause";

// As an ordinary user, for whom permissions bind: a file of this user's in folder that does
// not open with the key, then taken from this user (its bytes and times as they were), then
// given back. Says each connect's failure.
int ConnectAsTheCauseChanges(const QString& folder) {
    if (!testsupport::BecomeOrdinaryUser())
        return 2;
    const QString path = folder + QStringLiteral("/not a register.db");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, 'x')) != 4096)
        return 2;
    file.close();
    const auto connect = [&path] {
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        db.Connect();
        std::printf("%d\n", int(db.LastFailure()));
    };
    const QByteArray name = QFile::encodeName(path);
    connect();
    connect(); // known by now as a file that does not open
    ::chmod(name.constData(), 0);
    connect();
    ::chmod(name.constData(), 0600);
    connect();
    return 0;
}

// ---- The read-only tests' register and its other writers ----

constexpr int kKeys = 3000;

// A register of kKeys keys, every other one out, in the log's mode or a rollback journal's,
// everything in the file itself: a saved state of kKeys keys whose statuses add up to kKeys / 2.
bool makeRegister(const QString& path, bool log) {
    SQLiteDatabase db;
    db.DatabaseFile = path;
    db.EncryptionKey = "secret";
    db.MultiUser = log;
    return db.CreateDatabaseFile() &&
           db.SQLExecute(QStringLiteral("CREATE TABLE Keys (Identifier INTEGER PRIMARY KEY, Status INTEGER, "
                                        "Name TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + "
                                        "1 FROM n WHERE i < %1) INSERT INTO Keys SELECT i, i % 2, 'Door ' || "
                                        "i || ' ' || hex(zeroblob(30)) FROM n;")
                             .arg(kKeys));
}

// What a connection that may only read the file finds now: the keys and the sum of their
// statuses, or why it found nothing.
QString totals(SQLiteDatabase& reader) {
    if (!reader.Connect())
        return QStringLiteral("not connected: failure %1").arg(int(reader.LastFailure()));
    const auto rows = reader.SQLSelect(QStringLiteral("SELECT count(*), sum(Status) FROM Keys"));
    if (!rows || !rows->HasRow())
        return QStringLiteral("not read: ") + reader.ErrorMessage();
    return rows->StringAt(0) + QLatin1Char(' ') + rows->StringAt(1);
}

// A connection that writes the register at path in the log's mode; kept open, it keeps its
// commits in the log.
bool connectWriter(SQLiteDatabase& writer, const QString& path) {
    writer.DatabaseFile = path;
    writer.EncryptionKey = "secret";
    writer.MultiUser = true;
    return writer.Connect();
}

const char* const kKilledWriterOption = "--killed-writer";

// Adds 2 to every key's status of the register at path in a rollback journal's commit, and
// dies by SIGKILL right after the commit's last sync, the file's: the file holds the commit's
// pages, which were never saved, and the journal beside it the saved ones.
int WriteAndDie(const QString& path) {
    // Counting from before the connection opens, so that it goes through the counting layer.
    testsupport::OnFileStep(testsupport::FileStep::Sync, 0, {});
    SQLiteDatabase writer;
    writer.DatabaseFile = path;
    writer.EncryptionKey = "secret";
    if (!writer.Connect())
        return 1;
    testsupport::OnFileStep(testsupport::FileStep::Sync, 0, {});
    if (!writer.SQLExecute(QStringLiteral("UPDATE Keys SET Name = 'Door 1' WHERE Identifier = 1")))
        return 1;
    const int syncsOfACommit = testsupport::FileSteps();
    if (syncsOfACommit < 1)
        return 1;
    testsupport::KillAfterFileStep(testsupport::FileStep::Sync, syncsOfACommit);
    writer.SQLExecute(QStringLiteral("UPDATE Keys SET Status = Status + 2"));
    return 1; // the kill did not come
}

// The files in a folder, by the name of the database they belong to: its log, its index and
// its journal go with it.
QSet<QString> DatabasesIn(const QString& folder) {
    QSet<QString> databases;
    for (QString name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            if (name.endsWith(QLatin1String(suffix)))
                name.chop(int(std::strlen(suffix)));
        databases.insert(name);
    }
    return databases;
}

// The byte of a log index that every process with the index open holds a read lock on: a
// process that finds it unlocked takes the index as abandoned and makes it anew.
constexpr qint64 kIndexInUse = 128;
// The bytes of a log index that a reader holds a read lock on, one of them, while it reads: the
// log it reads from is not reset under it.
constexpr qint64 kFirstReadMark = 123;
constexpr qint64 kLastReadMark = 127;

// A file as the kernel tells one from another, whatever its name: by its device and inode.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<FileId> FileAt(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileId{status.st_dev, status.st_ino};
}

// The descriptors of this process open on file, removed since or not. Found through
// /proc/self/fd, which opens none of them: closing a descriptor of its own would drop the
// process's locks on the file.
std::vector<int> DescriptorsOn(FileId file) {
    std::vector<int> found;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return found;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat status {};
        const std::string fd = entry->d_name;
        if (fd.find_first_not_of("0123456789") == std::string::npos &&
            ::stat(("/proc/self/fd/" + fd).c_str(), &status) == 0 && status.st_dev == file.device &&
            status.st_ino == file.inode)
            found.push_back(std::stoi(fd));
    }
    ::closedir(fds);
    return found;
}

// Whether this process holds a lock on any byte from from to to of file. Read from the locks
// that each of its descriptors of the file lists, in /proc/self/fdinfo: the kernel writes each
// such list at once, so a lock held all along through an open descriptor is always in it
// (/proc/locks, written a page at a time while other processes take and drop locks, may
// leave it out).
bool ProcessLocks(FileId file, qint64 from, qint64 to) {
    const QByteArray name = QByteArray::number(major(file.device), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(file.device), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(file.inode));
    for (const int fd : DescriptorsOn(file)) {
        QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n')) {
            // "lock: 1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128". The descriptor's number
            // may name another file by now: the lock names its own.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() != 9 || fields[0] != "lock:" || fields[2] != "POSIX" || fields[6] != name)
                continue;
            if (fields[7].toLongLong() <= to && (fields[8] == "EOF" || fields[8].toLongLong() >= from))
                return true;
        }
    }
    return false;
}

// Whether this process holds a lock on the byte at of the file at path.
bool ProcessLocks(const QString& path, qint64 at) {
    const auto file = FileAt(path);
    return file && ProcessLocks(*file, at, at);
}

// The descriptors of this process open on the file at path, or on a file removed from there.
int DescriptorsOf(const QString& path) {
    int found = 0;
    const QByteArray name = QFile::encodeName(path);
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files)) {
        char target[4096];
        const ssize_t length = ::readlink(
            QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd).constData(), target, sizeof target);
        const QByteArray named(target, length > 0 ? int(length) : 0);
        if (named == name || named == name + " (deleted)")
            ++found;
    }
    return found;
}

// Whether fd is a log index's.
bool NamesIndex(int fd);

// SQLite's mappings of log indexes, by where they lie, and how many of them SQLite unmapped and
// how many while the process held no lock on the index's in-use byte: the last moment the
// process must still hold it, since SQLite maps the index until then.
struct IndexMappings {
    std::mutex mutex;
    std::map<const void*, FileId> mapped;
    int unmapped = 0;
    int unlocked = 0;
    void* (*realMap)(void*, size_t, int, int, int, off_t) = nullptr;
    int (*realUnmap)(void*, size_t) = nullptr;
} indexMappings;

void* NotedMap(void* at, size_t length, int protection, int flags, int fd, off_t offset) {
    void* mapped = indexMappings.realMap(at, length, protection, flags, fd, offset);
    struct stat status {};
    if (mapped != MAP_FAILED && NamesIndex(fd) && ::fstat(fd, &status) == 0) {
        std::lock_guard lock(indexMappings.mutex);
        indexMappings.mapped[mapped] = FileId{status.st_dev, status.st_ino};
    }
    return mapped;
}

int NotedUnmap(void* at, size_t length) {
    std::unique_lock lock(indexMappings.mutex);
    const auto it = indexMappings.mapped.find(at);
    if (it != indexMappings.mapped.end()) {
        const FileId index = it->second;
        indexMappings.mapped.erase(it);
        lock.unlock();
        const bool locked = ProcessLocks(index, kIndexInUse, kIndexInUse);
        lock.lock();
        ++indexMappings.unmapped;
        indexMappings.unlocked += !locked;
    }
    lock.unlock();
    return indexMappings.realUnmap(at, length);
}

// Notes SQLite's mappings of log indexes while it lives.
class IndexUnmaps {
  public:
    IndexUnmaps() : unixVfs(sqlite3_vfs_find("unix")) {
        indexMappings.mapped.clear();
        indexMappings.unmapped = indexMappings.unlocked = 0;
        indexMappings.realMap =
            reinterpret_cast<decltype(indexMappings.realMap)>(unixVfs->xGetSystemCall(unixVfs, "mmap"));
        indexMappings.realUnmap =
            reinterpret_cast<decltype(indexMappings.realUnmap)>(unixVfs->xGetSystemCall(unixVfs, "munmap"));
        if (indexMappings.realMap && indexMappings.realUnmap) {
            unixVfs->xSetSystemCall(unixVfs, "mmap", reinterpret_cast<sqlite3_syscall_ptr>(&NotedMap));
            unixVfs->xSetSystemCall(unixVfs, "munmap", reinterpret_cast<sqlite3_syscall_ptr>(&NotedUnmap));
        }
    }
    ~IndexUnmaps() {
        if (indexMappings.realMap && indexMappings.realUnmap) {
            unixVfs->xSetSystemCall(unixVfs, "mmap",
                                    reinterpret_cast<sqlite3_syscall_ptr>(indexMappings.realMap));
            unixVfs->xSetSystemCall(unixVfs, "munmap",
                                    reinterpret_cast<sqlite3_syscall_ptr>(indexMappings.realUnmap));
        }
    }
    IndexUnmaps(const IndexUnmaps&) = delete;
    IndexUnmaps& operator=(const IndexUnmaps&) = delete;

    // How many mappings SQLite unmapped, and of those how many with the index unlocked.
    int Unmapped() const {
        std::lock_guard lock(indexMappings.mutex);
        return indexMappings.unmapped;
    }
    int UnmappedUnlocked() const {
        std::lock_guard lock(indexMappings.mutex);
        return indexMappings.unlocked;
    }

  private:
    sqlite3_vfs* const unixVfs;
};

// Once, as SQLite looks at a log index's length while it maps the index, having taken its lock
// on the index, calls then, while it lives.
class AsAnIndexIsMapped {
  public:
    explicit AsAnIndexIsMapped(std::function<void()> then) : unixVfs(sqlite3_vfs_find("unix")) {
        pending = std::move(then);
        look = reinterpret_cast<int (*)(int, struct stat*)>(unixVfs->xGetSystemCall(unixVfs, "fstat"));
        if (look)
            unixVfs->xSetSystemCall(unixVfs, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(&Looked));
    }
    ~AsAnIndexIsMapped() {
        if (look)
            unixVfs->xSetSystemCall(unixVfs, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(look));
        pending = {};
    }
    AsAnIndexIsMapped(const AsAnIndexIsMapped&) = delete;
    AsAnIndexIsMapped& operator=(const AsAnIndexIsMapped&) = delete;

    bool Called() const { return !pending; }

  private:
    static int Looked(int fd, struct stat* status) {
        const int rc = look(fd, status);
        if (rc == 0 && pending && NamesIndex(fd) &&
            ProcessLocks(FileId{status->st_dev, status->st_ino}, kIndexInUse, kIndexInUse))
            std::exchange(pending, {})();
        return rc;
    }

    static inline std::function<void()> pending;
    static inline int (*look)(int, struct stat*) = nullptr;
    sqlite3_vfs* const unixVfs;
};

// A database file opened through the default file layer as SQLite opens one, whose log index it
// maps and unmaps as a connection's log does.
class IndexUser {
  public:
    explicit IndexUser(const QString& path)
        : name(QFile::encodeName(path) + '\0'), space(size_t(sqlite3_vfs_find(nullptr)->szOsFile)) {
        sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
        int flags = 0;
        opened = vfs->xOpen(vfs, name.constData(), File(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB,
                            &flags) == SQLITE_OK;
    }
    ~IndexUser() {
        if (File()->pMethods) {
            Unmap();
            File()->pMethods->xClose(File());
        }
    }
    IndexUser(const IndexUser&) = delete;
    IndexUser& operator=(const IndexUser&) = delete;

    // Maps the index's first region, growing the index as needed: whether it is mapped.
    bool Map() {
        void volatile* region = nullptr;
        return opened && File()->pMethods->xShmMap(File(), 0, 32768, 1, &region) == SQLITE_OK && region;
    }
    void Unmap() {
        if (opened)
            File()->pMethods->xShmUnmap(File(), 0);
    }

  private:
    sqlite3_file* File() { return reinterpret_cast<sqlite3_file*>(space.data()); }

    const QByteArray name; // SQLite keeps it while the file is open; its parameters end it
    std::vector<char> space;
    bool opened = false;
};

// SQLite's own writes into log indexes: SQLite grows an index by a byte at the end of each memory
// page, which the data layer spares it by growing the index ahead.
std::atomic<int> indexWrites{0};

bool NamesIndex(int fd) {
    char target[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return QByteArray(target, length > 0 ? int(length) : 0).contains("-shm");
}

struct WriteCall {
    const char* name;
    sqlite3_syscall_ptr counted;
    sqlite3_syscall_ptr real;
};

ssize_t CountedWrite(int fd, const void* data, size_t size);
template <int Call> ssize_t CountedWriteAt(int fd, const void* data, size_t size, off_t at);

WriteCall writeCalls[] = {{"write", reinterpret_cast<sqlite3_syscall_ptr>(&CountedWrite), nullptr},
                          {"pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&CountedWriteAt<1>), nullptr},
                          {"pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&CountedWriteAt<2>), nullptr}};

ssize_t CountedWrite(int fd, const void* data, size_t size) {
    indexWrites += NamesIndex(fd);
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(writeCalls[0].real)(fd, data, size);
}

template <int Call> ssize_t CountedWriteAt(int fd, const void* data, size_t size, off_t at) {
    indexWrites += NamesIndex(fd);
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(writeCalls[Call].real)(fd, data,
                                                                                                 size, at);
}

// Counts SQLite's own writes into log indexes while it lives.
class IndexWrites {
  public:
    IndexWrites() : unixVfs(sqlite3_vfs_find("unix")) {
        for (WriteCall& call : writeCalls) {
            call.real = unixVfs->xGetSystemCall(unixVfs, call.name);
            if (call.real)
                unixVfs->xSetSystemCall(unixVfs, call.name, call.counted);
        }
        indexWrites = 0;
    }
    ~IndexWrites() {
        for (const WriteCall& call : writeCalls) {
            if (call.real)
                unixVfs->xSetSystemCall(unixVfs, call.name, call.real);
        }
    }
    IndexWrites(const IndexWrites&) = delete;
    IndexWrites& operator=(const IndexWrites&) = delete;

    int Count() const { return indexWrites; }

  private:
    sqlite3_vfs* const unixVfs;
};

// From now on, until called with false, the disk has no room in the way fault names: "full" or
// "quota" for writes, "index" for a log index that has to grow ("written index" where nothing
// can be allocated ahead; "index quota" and "written index quota" with the error given; "index
// write" where nothing can be allocated ahead and the write of the growth meets the error),
// "files" or "log" ("log quota") for files that cannot be made.
void NoRoom(const QString& fault, int error, bool on) {
    if (fault == "full" || fault == "quota")
        testsupport::DiskFull(on, fault == "quota" ? EDQUOT : ENOSPC);
    else if (fault == "index write") {
        testsupport::NoAllocationAhead(on);
        testsupport::IndexWritesFail(on, error);
    } else if (fault.contains("index")) {
        testsupport::NoAllocationAhead(on && fault.startsWith("written"));
        testsupport::IndexCannotGrow(on, error);
    } else
        testsupport::NoFreeFiles(on, fault.startsWith("log") ? "-wal" : "", error);
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir;

    // log: in the WAL journal, as the program keeps its file; else in a rollback journal.
    QString makeFile(const QString& name, const QString& key, bool log = true) {
        const QString path = dir.filePath(name);
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = key;
        db.MultiUser = log;
        if (!db.CreateDatabaseFile())
            return {};
        if (!db.SQLExecute("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, n INTEGER, "
                           "d TimeStamp, b Blob)"))
            return {};
        return path;
    }

  private Q_SLOTS:
    void encryptedFileOpensOnlyWithItsKey() {
        const QString path = makeFile("enc.db", "secret");
        QVERIFY(!path.isEmpty());

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
        f.close();

        // Twice: once deriving the key, once from the cache.
        for (int i = 0; i < 2; ++i) {
            SQLiteDatabase db;
            db.DatabaseFile = path;
            db.EncryptionKey = "secret";
            db.MultiUser = true;
            QVERIFY(db.Connect());
            auto rows = db.SQLSelect("SELECT count(*) AS c FROM t");
            QVERIFY(rows);
            QCOMPARE(rows->IntegerValue("c"), 0);
        }

        const QByteArray before = fileDigest(path);
        SQLiteDatabase wrong;
        wrong.DatabaseFile = path;
        wrong.EncryptionKey = "other";
        wrong.MultiUser = true;
        QVERIFY(!wrong.Connect());
        QVERIFY(wrong.Error());
        QVERIFY(!wrong.SQLSelect("SELECT 1"));
        QCOMPARE(fileDigest(path), before);
    }

    void fileThatIsNotADatabaseIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << QByteArray(4096, 'x');
        // Either would open as a new, empty database and be written to.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("shorter than a page") << QByteArray(100, '\0');
    }

    void fileThatIsNotADatabaseIsLeftAlone() {
        QFETCH(QByteArray, content);
        const QString path = dir.filePath("garbage.db");
        QFile::remove(path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const QByteArray before = fileDigest(path);

        for (const QString& key : {QString("secret"), QString()}) {
            SQLiteDatabase db;
            db.DatabaseFile = path;
            db.EncryptionKey = key;
            db.MultiUser = true;
            QVERIFY(!db.Connect());
            QCOMPARE(db.LastFailure(), SQLiteDatabase::Failure::DoesNotOpen);
            QVERIFY(!db.CreateDatabaseFile());
        }
        QCOMPARE(QFileInfo(path).size(), content.size());
        QCOMPARE(fileDigest(path), before);
        QVERIFY(!QFile::exists(path + "-wal"));
        QVERIFY(!QFile::exists(path + "-shm"));

        // Once the file is replaced by a good one, it opens: a failed open is not
        // remembered past a change of the file.
        const QString good = makeFile(QString("replacement %1.db").arg(QTest::currentDataTag()), "secret");
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(good, path));
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        QVERIFY(db.Connect());
        QVERIFY(db.SQLSelect("SELECT count(*) FROM t"));
    }

    void causeThatChangesIsToldWhereTheBytesAndTimesStay() {
        // A file that did not open with the key, and that this user then may no longer read:
        // its bytes, size and times of change as they were.
        testsupport::OrdinaryUserFolder home;
        QVERIFY2(home.isValid(), qPrintable(home.errorString()));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kChangingCauseOption), home.path()});
        QVERIFY(testsupport::Ends(child));
        QCOMPARE(child.exitCode(), 0);
        using Failure = SQLiteDatabase::Failure;
        const QStringList expected = {
            QString::number(int(Failure::DoesNotOpen)), QString::number(int(Failure::DoesNotOpen)),
            QString::number(int(Failure::CannotRead)), QString::number(int(Failure::DoesNotOpen))};
        QCOMPARE(
            QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            expected);
    }

    void connectNeverCreatesAFile() {
        SQLiteDatabase db;
        db.DatabaseFile = dir.filePath("missing.db");
        db.EncryptionKey = "secret";
        QVERIFY(!db.Connect());
        QVERIFY(!QFile::exists(db.DatabaseFile));
    }

    void valuesTravelAsBoundParameters() {
        const QString path = makeFile("values.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        QVERIFY(db.Connect());

        const QString hostile = QString::fromUtf8("O'Brien \"%_\\ ; DROP TABLE t; -- äöü 🔑");
        const QByteArray blob("\0\1\2binary", 9);
        const QDateTime when(QDate(2026, 3, 5), QTime(9, 5, 7));

        DatabaseRecord record;
        record.Column("name", hostile);
        record.IntegerColumn("n", 42);
        record.DateColumn("d", when);
        record.BlobColumn("b", blob);
        QVERIFY(db.InsertRecord("t", record));
        const qint64 first = db.LastInsertRowID();
        QVERIFY(first > 0);

        DatabaseRecord empty;
        empty.Column("name", QString());
        empty.DateColumn("d", std::nullopt);
        QVERIFY(db.InsertRecord("t", empty));
        QCOMPARE(db.LastInsertRowID(), first + 1);

        auto rows = db.SQLSelect("SELECT * FROM t WHERE name = ?", {hostile});
        QVERIFY(rows && !rows->EOF_());
        QCOMPARE(rows->StringValue("name"), hostile);
        QCOMPARE(rows->IntegerValue("N"), 42); // column names are case-insensitive
        QCOMPARE(rows->DateValue("d"), OptionalDate(when));
        QCOMPARE(rows->BlobValue("b"), blob);
        QVERIFY(!rows->Field("missing").has_value());
        QVERIFY(!rows->MoveNext());
        QVERIFY(rows->EOF_());
        QVERIFY(!rows->Field("name").has_value()); // no current row

        // The empty text stays text; an unset date is NULL.
        rows = db.SQLSelect("SELECT name IS NULL AS nn, d IS NULL AS dn FROM t WHERE id = ?", {first + 1});
        QVERIFY(rows && !rows->EOF_());
        QCOMPARE(rows->IntegerValue("nn"), 0);
        QCOMPARE(rows->IntegerValue("dn"), 1);

        // LIKE with a bound pattern: a quote is a character, % and _ stay wildcards.
        rows = db.SQLSelect("SELECT count(*) AS c FROM t WHERE name LIKE '%' || ? || '%'", {"O'Bri"});
        QCOMPARE(rows->IntegerValue("c"), 1);
        rows = db.SQLSelect("SELECT count(*) AS c FROM t WHERE name LIKE '%' || ? || '%'", {"O_Bri"});
        QCOMPARE(rows->IntegerValue("c"), 1);

        DatabaseRecord change;
        change.Column("name", "plain");
        QVERIFY(db.UpdateRecord("t", change, "id", first));
        rows = db.SQLSelect("SELECT name FROM t WHERE id = ?", {first});
        QCOMPARE(rows->StringValue("name"), QString("plain"));

        QVERIFY(!db.SQLSelect("SELECT * FROM nowhere"));
        QVERIFY(db.Error());
        QVERIFY(!db.SQLExecute("SELECT ?", {})); // a parameter that is not given
    }

    void recordSetKeepsItsConnection() {
        const QString path = makeFile("owned.db", "secret");
        std::unique_ptr<RecordSet> rows;
        {
            SQLiteDatabase db;
            db.DatabaseFile = path;
            db.EncryptionKey = "secret";
            QVERIFY(db.Connect());
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES (?), (?)", {"a", "b"}));
            rows = db.SQLSelect("SELECT name FROM t ORDER BY id");
        }
        QVERIFY(rows);
        QCOMPARE(rows->StringValue("name"), QString("a"));
        QVERIFY(rows->MoveNext());
        QCOMPARE(rows->StringValue("name"), QString("b"));
    }

    // A connection that runs the same statements again (a sync, a long transaction) gets
    // each run's own rows, with the columns the table has by then.
    void statementsRunAgain() {
        const QString path = makeFile("again.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        db.MultiUser = true;
        QVERIFY(db.Connect());
        for (const char* name : {"a", "b", "c"})
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES (?)", {name}));
        const QString statement = QStringLiteral("SELECT * FROM t WHERE id >= ? ORDER BY id");
        {
            const auto rows = db.SQLSelect(statement, {1}); // left on its first row
            QVERIFY(rows);
            QCOMPARE(rows->StringValue("name"), QString("a"));
        }
        {
            const auto rows = db.SQLSelect(statement, {2});
            QVERIFY(rows);
            QCOMPARE(rows->StringValue("name"), QString("b"));
            QVERIFY(!rows->HasField("added"));
        }

        SQLiteDatabase other;
        other.DatabaseFile = path;
        other.EncryptionKey = "secret";
        other.MultiUser = true;
        QVERIFY(other.Connect());
        QVERIFY(other.SQLExecute("ALTER TABLE t ADD COLUMN added TEXT DEFAULT 'new'"));
        const auto rows = db.SQLSelect(statement, {3});
        QVERIFY(rows);
        QCOMPARE(rows->StringValue("name"), QString("c"));
        QCOMPARE(rows->StringValue("added"), QString("new"));
        QVERIFY(!rows->MoveNext());
    }

    // Stored rows read every value as the record set read it on its row: texts that start a
    // number or not, integers, reals, NULLs, blobs and dates.
    void storedRowsReadAsTheRecordSet() {
        const QString path = makeFile("stored.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        QVERIFY(db.Connect());
        const QByteArray blob("\x00\x01png", 5);
        QVERIFY(
            db.SQLExecute("INSERT INTO t (name, n, d, b) VALUES (?, ?, ?, ?), (?, ?, ?, ?), (?, ?, ?, ?), "
                          "(NULL, NULL, NULL, NULL), (?, ?, ?, ?)",
                          {"J\u00fcrgen", 5, "2024-01-02 03:04:05", blob, " 12abc", 1.5, "2024-01-02", "7",
                           "-7", "x", "not a date", QVariant(), "", 0, "", QByteArray()}));
        const char* const columns[] = {"id", "name", "n", "d", "b", "missing"};
        const QString statement = QStringLiteral("SELECT * FROM t ORDER BY id");
        const auto stored = db.SQLSelect(statement);
        QVERIFY(stored);
        const StoredRows rows(*stored);
        QCOMPARE(rows.RowCount(), 5);
        QCOMPARE(rows.ColumnOf("NAME"), rows.ColumnOf("name"));
        QCOMPARE(rows.ColumnOf("missing"), -1);
        QVERIFY(!rows.At(-1).HasRow() && !rows.At(5).HasRow());

        const auto expected = db.SQLSelect(statement);
        QVERIFY(expected);
        for (int row = 0; row < rows.RowCount(); ++row) {
            const StoredRows::Row at = rows.At(row);
            QVERIFY(at.HasRow());
            for (const char* name : columns) {
                const int column = expected->ColumnOf(name);
                QCOMPARE(rows.ColumnOf(name), column);
                QCOMPARE(at.IsNullAt(column), expected->IsNullAt(column));
                QCOMPARE(at.StringAt(column), expected->StringAt(column));
                QCOMPARE(at.IntegerAt(column), expected->IntegerAt(column));
                QCOMPARE(at.DateAt(column), expected->DateAt(column));
                QCOMPARE(at.BlobAt(column), expected->BlobAt(column));
            }
            QCOMPARE(expected->MoveNext(), row + 1 < rows.RowCount());
        }
    }

    void transactionKeepsOnlyWhatItCommits() {
        const QString path = makeFile("tx.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        db.MultiUser = true;
        QVERIFY(db.Connect());
        const auto count = [&db] { return db.SQLSelect("SELECT count(*) AS c FROM t")->IntegerValue("c"); };

        {
            Transaction transaction(db);
            QVERIFY(transaction.IsActive());
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('dropped')"));
            QCOMPARE(count(), 1);
        } // left without a commit
        QCOMPARE(count(), 0);

        {
            Transaction transaction(db);
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('kept')"));
            {
                // One transaction per connection: a second one does not begin and its end
                // does not undo the first.
                Transaction inner(db);
                QVERIFY(!inner.IsActive());
                QVERIFY(!inner.Commit());
            }
            QVERIFY(transaction.Commit());
            QVERIFY(!transaction.IsActive());
            QVERIFY(!transaction.Commit());
        }
        QCOMPARE(count(), 1);

        // A commit that fails (here a deferred constraint) keeps nothing and leaves the
        // connection usable.
        QVERIFY(db.SQLExecute("PRAGMA foreign_keys = ON"));
        QVERIFY(db.SQLExecute("CREATE TABLE child (parent INTEGER REFERENCES t(id) DEFERRABLE INITIALLY "
                              "DEFERRED)"));
        {
            Transaction transaction(db);
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('with orphan')"));
            QVERIFY(db.SQLExecute("INSERT INTO child VALUES (999)"));
            QVERIFY(!transaction.Commit());
            QVERIFY(!transaction.IsActive());
        }
        QCOMPARE(count(), 1);
        Transaction again(db);
        QVERIFY(again.IsActive());

        SQLiteDatabase unconnected;
        QVERIFY(!Transaction(unconnected).IsActive());
    }

    void newFilesArePrivate() {
        const QString path = makeFile("private.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        db.MultiUser = true;
        QVERIFY(db.Connect());
        QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('a')"));
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        for (const QString& name : {path, path + "-wal", path + "-shm"}) {
            QVERIFY2(QFileInfo::exists(name), qPrintable(name));
            QCOMPARE(QFile::permissions(name), ownerOnly);
        }
        // A file that is there keeps the mode it has.
        db.Close();
        const auto shared = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(path, shared));
        QVERIFY(db.Connect());
        QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('b')"));
        QCOMPARE(QFile::permissions(path), shared);
    }

    // Another connection holds the file locked for reading and writing.
    static std::unique_ptr<SQLiteDatabase> lockFile(const QString& path) {
        auto holder = std::make_unique<SQLiteDatabase>();
        holder->DatabaseFile = path;
        holder->EncryptionKey = "secret";
        holder->MultiUser = true;
        if (!holder->Connect() || !holder->SQLExecute("PRAGMA locking_mode=EXCLUSIVE") ||
            !holder->SQLExecute("BEGIN EXCLUSIVE") ||
            !holder->SQLExecute("INSERT INTO t (name) VALUES ('lock')"))
            return nullptr;
        return holder;
    }

    void lockIsWaitedOutAndNeverRemembered() {
        const QString path = makeFile("busy.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        db.MultiUser = true;

        // A lock held for a moment is waited out. It goes once the connection has met it and
        // pauses, however fast or slow the machine; or once the connection gave up.
        auto holder = lockFile(path);
        QVERIFY(holder);
        std::atomic<bool> waited{false};
        std::atomic<bool> returned{false};
        testsupport::OnFileStep(testsupport::FileStep::Wait, 1, [&waited] { waited = true; });
        std::thread release([&holder, &waited, &returned] {
            while (!waited && !returned)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            holder->SQLExecute("COMMIT");
            holder.reset();
        });
        const bool opened = db.Connect();
        returned = true;
        release.join();
        testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
        QVERIFY(waited);
        QVERIFY(opened);
        QCOMPARE(db.SQLSelect("SELECT count(*) AS c FROM t")->IntegerValue("c"), 1);
        db.Close();

        // One held longer than the timeout fails as busy, and only as busy: once the lock
        // is gone the file opens at once.
        holder = lockFile(path);
        QVERIFY(holder);
        db.BusyTimeoutMilliseconds = 50;
        QVERIFY(!db.Connect());
        QCOMPARE(db.LastFailure(), SQLiteDatabase::Failure::Busy);
        holder.reset();
        QVERIFY(db.Connect());
        QCOMPARE(db.SQLSelect("SELECT count(*) AS c FROM t")->IntegerValue("c"), 1);
    }

    // A full disk is said as such, not as a file that cannot be read: a write finds no room, and
    // so does the log's index of a connection that has to make it anew. Room made, the same
    // connection goes on.
    // A disk without room, each way it shows: a write, a log index that has to grow, a side
    // file or the file itself that has to be made. SQLite's system error is the cause.
    void aFullDiskIsNoRoom_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("writes"); // a write on an open connection meets it
        QTest::newRow("disk full") << "full" << ENOSPC << true;
        QTest::newRow("quota used up") << "quota" << EDQUOT << true;
        QTest::newRow("the log index cannot grow") << "index" << ENOSPC << false;
        QTest::newRow("the log index cannot grow, nothing allocated ahead")
            << "written index" << ENOSPC << false;
        QTest::newRow("the log index cannot grow within the quota") << "index quota" << EDQUOT << false;
        QTest::newRow("the log index cannot grow within the quota, nothing allocated ahead")
            << "written index quota" << EDQUOT << false;
        // Nothing stops the growth before it is written: the write itself finds no room.
        QTest::newRow("the log index's growth finds no room as it is written")
            << "index write" << ENOSPC << false;
        QTest::newRow("no free files") << "files" << ENOSPC << false;
        QTest::newRow("no free file for the log") << "log" << ENOSPC << false;
        QTest::newRow("no file for the log within the quota") << "log quota" << EDQUOT << false;
    }

    void aFullDiskIsNoRoom() {
        QFETCH(QString, fault);
        QFETCH(int, error);
        QFETCH(bool, writes);
        // Set before the connection opens, so that it goes through the layer that fills the disk.
        const auto full = [&fault, error](bool on) { NoRoom(fault, error, on); };
        full(false);
        const QString path = makeFile(fault + ".db", QString());
        QVERIFY(!path.isEmpty());
        const auto room = qScopeGuard([&full] { full(false); });
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.MultiUser = true;
        QVERIFY(db.Connect());
        full(true);
        // An open connection has its side files, and its index room for a row.
        QCOMPARE(db.SQLExecute("INSERT INTO t (name) VALUES ('a')"), !writes);
        if (writes) {
            QCOMPARE(db.LastFailure(), SQLiteDatabase::Failure::NoRoom);
            full(false);
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('a')"));
        }
        db.Close();

        // No connection keeps the side files: they are made again by the next one.
        full(false);
        for (const char* side : {"-shm", "-wal"})
            QFile::remove(path + QLatin1String(side));
        full(true);
        QVERIFY(!db.Connect() || !db.SQLExecute("INSERT INTO t (name) VALUES ('b')"));
        QCOMPARE(db.LastFailure(), SQLiteDatabase::Failure::NoRoom);
        db.Close();
        // What SQLite says of it: its own full-disk result, or the system's error.
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(raw, "INSERT INTO t (name) VALUES ('b')", nullptr, nullptr, nullptr);
        QVERIFY(rc != SQLITE_OK);
        if (rc != SQLITE_FULL)
            QCOMPARE(sqlite3_system_errno(raw), error);
        sqlite3_close(raw);
        // Nor can a new file be made.
        SQLiteDatabase made;
        made.DatabaseFile = dir.filePath(fault + "-new.db");
        made.MultiUser = true;
        QVERIFY(!made.CreateDatabaseFile() || !made.SQLExecute("CREATE TABLE t (name TEXT)"));
        QCOMPARE(made.LastFailure(), SQLiteDatabase::Failure::NoRoom);
        made.Close();

        full(false);
        QVERIFY(db.Connect());
        QCOMPARE(db.SQLSelect("SELECT count(*) AS c FROM t")->IntegerValue("c"), 1);
    }

    // A file system that cannot allocate ahead: the log index grows as SQLite grows it.
    // A failure for want of room is that failure's only: a later one on the same thread, for
    // another cause, says its own system error, whatever operation meets it.
    void aFailureAfterNoRoomSaysItsOwnCause_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("the log index could not grow") << "index";
        QTest::newRow("no free files for the log") << "log";
        QTest::newRow("the disk was full") << "full";
    }

    void aFailureAfterNoRoomSaysItsOwnCause() {
        QFETCH(QString, fault);
        const auto full = [&fault](bool on) { NoRoom(fault, ENOSPC, on); };
        const QString path = makeFile("own cause " + fault + ".db", QString());
        QVERIFY(!path.isEmpty());
        const auto room = qScopeGuard([&full] { full(false); });
        for (const char* side : {"-shm", "-wal"})
            QFile::remove(path + QLatin1String(side));
        const QByteArray name = QFile::encodeName(path);
        sqlite3* db = nullptr;
        full(true);
        int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "INSERT INTO t (name) VALUES ('a')", nullptr, nullptr, nullptr);
        QVERIFY(rc != SQLITE_OK);
        if (rc != SQLITE_FULL)
            QCOMPARE(sqlite3_system_errno(db), ENOSPC);
        sqlite3_close(db);
        full(false);

        // A file that cannot be opened: a folder where the file should be.
        const QString folder = dir.filePath("own cause " + fault + " folder.db");
        QVERIFY(QDir().mkpath(folder));
        db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(folder).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_CANTOPEN);
        QCOMPARE(sqlite3_system_errno(db), EISDIR);
        sqlite3_close(db);
        SQLiteDatabase named;
        named.DatabaseFile = folder;
        named.MultiUser = true;
        QVERIFY(!named.Connect());
        QVERIFY(named.LastFailure() != SQLiteDatabase::Failure::NoRoom);
    }

    // Where the file system cannot allocate ahead (ext3), the growth is written whole, every
    // block of it, before SQLite maps it: SQLite itself writes nothing into the index. Past the
    // first region's frames, the index grows by a second region, and what is written is only
    // that: the first region keeps where the log's frames are.
    void aLogIndexThatCannotBeAllocatedAheadHasItsGrowthWritten() {
        const QString path = makeFile("ahead.db", QString());
        QVERIFY(!path.isEmpty());
        testsupport::NoAllocationAhead(true);
        const auto restore = qScopeGuard([] { testsupport::NoAllocationAhead(false); });
        QFile::remove(path + "-shm");
        const IndexWrites written;
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.MultiUser = true;
        QVERIFY2(db.Connect(), qPrintable(db.ErrorMessage()));
        QVERIFY2(db.SQLExecute("INSERT INTO t (name) VALUES ('a')"), qPrintable(db.ErrorMessage()));
        const QByteArray index = QFile::encodeName(path + "-shm");
        struct stat status {};
        QCOMPARE(::stat(index.constData(), &status), 0);
        QCOMPARE(qint64(status.st_size), 32768);
        QVERIFY(qint64(status.st_blocks) * 512 >= 32768);

        // A page a row, more than the first region holds, all in the log.
        constexpr int kRows = 4200;
        QVERIFY(db.SQLExecute("PRAGMA wal_autocheckpoint = 0"));
        QVERIFY2(
            db.SQLExecute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < %1) INSERT INTO t (name, b) SELECT 'b', zeroblob(3000) "
                                         "FROM n")
                              .arg(kRows)),
            qPrintable(db.ErrorMessage()));
        QCOMPARE(::stat(index.constData(), &status), 0);
        QCOMPARE(qint64(status.st_size), 65536);
        QVERIFY(qint64(status.st_blocks) * 512 >= 65536);
        SQLiteDatabase other;
        other.DatabaseFile = path;
        other.MultiUser = true;
        QVERIFY(other.Connect());
        const auto rows = other.SQLSelect("SELECT count(*) AS c, sum(length(b)) AS l FROM t");
        QVERIFY2(rows, qPrintable(other.ErrorMessage()));
        QCOMPARE(rows->IntegerValue("c"), kRows + 1);
        QCOMPARE(rows->IntegerValue("l"), qint64(kRows) * 3000);
        QCOMPARE(written.Count(), 0);
    }

    // Where the file system cannot allocate ahead, another program's SQLite leaves holes in the
    // index as it grows it (on blocks smaller than a memory page), and the first frame of a
    // region clears the whole region through the mapping: a hole without room would end the
    // process. The holes are written as the log's write lock is taken, before any frame, and
    // only the holes, however the file system tells them; a disk without room for them refuses
    // the save as full, whether the write finds it or a check before, and the save is stored
    // once there is room. A write that fails for another cause is no full disk. A reader, which
    // takes other locks of the index, is not refused, nor is a writer that waits for another's
    // write lock told of a full disk. A range told as a hole that holds entries of the index
    // keeps them, however short it is.
    void theHolesOfALogIndexAreWrittenBeforeTheFirstFrame_data() {
        QTest::addColumn<testsupport::HoleReport>("report");
        QTest::addColumn<bool>("writeFails"); // the write itself fails, nothing before it
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("held"); // another connection holds the log's write lock at first
        using H = testsupport::HoleReport;
        QTest::newRow("holes told as they are") << H::AsTheyAre << false << ENOSPC << false;
        QTest::newRow("holes told as they are, quota used up") << H::AsTheyAre << false << EDQUOT << false;
        QTest::newRow("holes found through the extents alone") << H::ExtentsOnly << false << ENOSPC << false;
        QTest::newRow("holes found through the system's own extents")
            << H::ExtentsOfTheSystem << false << ENOSPC << false;
        QTest::newRow("holes whose write finds no room") << H::AsTheyAre << true << ENOSPC << false;
        QTest::newRow("holes whose write finds the quota used up") << H::AsTheyAre << true << EDQUOT << false;
        QTest::newRow("holes whose write fails for another cause: stored")
            << H::AsTheyAre << true << EIO << false;
        QTest::newRow("the index's entries told as holes") << H::AllPastTheHeader << false << ENOSPC << false;
        QTest::newRow("the index's entries told as holes, their write finds no room")
            << H::AllPastTheHeader << true << ENOSPC << false;
        QTest::newRow("holes of 1 KiB blocks among the entries")
            << H::SmallBlocks << false << ENOSPC << false;
        QTest::newRow("holes of 1 KiB blocks among the entries, their write finds no room")
            << H::SmallBlocks << true << ENOSPC << false;
        QTest::newRow("another connection holds the log's write lock: busy")
            << H::AsTheyAre << false << ENOSPC << true;
    }

    void theHolesOfALogIndexAreWrittenBeforeTheFirstFrame() {
        QFETCH(testsupport::HoleReport, report);
        QFETCH(bool, writeFails);
        QFETCH(int, error);
        QFETCH(bool, held);
        const QString path = makeFile(QStringLiteral("holes %1.db").arg(QTest::currentDataTag()), QString());
        QVERIFY(!path.isEmpty());
        if (report == testsupport::HoleReport::ExtentsOfTheSystem && !testsupport::TellsExtents(path))
            QSKIP("the test folder's file system tells no extents (tmpfs)");
        // A failure to write the holes that is no full disk refuses nothing.
        const bool refused = IsNoRoom(error);
        testsupport::NoAllocationAhead(true);
        const auto noRoom = [writeFails, error](bool on) {
            if (writeFails)
                testsupport::IndexWritesFail(on, error);
            else
                testsupport::IndexCannotGrow(on, error);
        };
        const auto restore = qScopeGuard([&noRoom] {
            noRoom(false);
            testsupport::ReportHoles(testsupport::HoleReport::AsTheyAre);
            testsupport::NoAllocationAhead(false);
        });
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.MultiUser = true;
        if (held)
            db.BusyTimeoutMilliseconds = 100;
        QVERIFY(db.Connect());
        QVERIFY(db.SQLExecute("PRAGMA wal_autocheckpoint = 0"));
        // Rows in the log, of a table the save leaves alone: only the index, in blocks among the
        // holes, holds where they are.
        QVERIFY(db.SQLExecute("CREATE TABLE u (name TEXT)"));
        for (int i = 0; i < 20; ++i)
            QVERIFY(db.SQLExecute("INSERT INTO u (name) VALUES ('a')"));
        // Where the holes are of 1 KiB blocks, entries of a thousand frames more: they run from
        // the first hole into the block after it.
        const bool v = report == testsupport::HoleReport::SmallBlocks;
        if (v)
            QVERIFY(
                db.SQLExecute("CREATE TABLE v (name TEXT); INSERT INTO v WITH RECURSIVE n(i) AS (SELECT 1 "
                              "UNION ALL SELECT i + 1 FROM n WHERE i < 1000) SELECT hex(zeroblob(1990)) "
                              "FROM n"));
        SQLiteDatabase other;
        other.DatabaseFile = path;
        other.MultiUser = true;
        const auto counts = [v](SQLiteDatabase& connection) {
            const auto rows = connection.SQLSelect(
                QStringLiteral("SELECT (SELECT count(*) FROM u) AS u, (SELECT count(*) FROM t) AS t%1")
                    .arg(v ? ", (SELECT count(*) FROM v) AS v" : ""));
            if (!rows || (v && rows->IntegerValue("v") != 1000))
                return std::make_pair(qint64(-1), qint64(-1));
            return std::make_pair(rows->IntegerValue("u"), rows->IntegerValue("t"));
        };
        // Another connection takes the log's write lock before the index is left with holes.
        SQLiteDatabase holder;
        holder.DatabaseFile = path;
        holder.MultiUser = true;
        if (held)
            QVERIFY(holder.Connect() && holder.SQLExecute("BEGIN IMMEDIATE"));
        const qint64 saves = refused ? 1 : 2;
        {
            const testsupport::SparseIndex index(path);
            QVERIFY(index.HasHoles());
            testsupport::ReportHoles(report);

            noRoom(true);
            // The first read since the rows takes a reader's lock of its own, and is not refused.
            QVERIFY(other.Connect());
            QCOMPARE(counts(other), std::make_pair(qint64(20), qint64(0)));
            if (held) {
                // The lock is not this connection's: the holes are not its to write.
                QVERIFY(!db.SQLExecute("INSERT INTO t (name) VALUES ('b')"));
                QCOMPARE(db.LastFailure(), SQLiteDatabase::Failure::Busy);
                QVERIFY(holder.SQLExecute("ROLLBACK"));
            }
            if (refused) {
                QVERIFY(!db.SQLExecute("INSERT INTO t (name) VALUES ('b')"));
                QCOMPARE(db.LastFailure(), SQLiteDatabase::Failure::NoRoom);
            } else {
                QVERIFY2(db.SQLExecute("INSERT INTO t (name) VALUES ('b')"), qPrintable(db.ErrorMessage()));
            }
            noRoom(false);
            QVERIFY2(db.SQLExecute("INSERT INTO t (name) VALUES ('b')"), qPrintable(db.ErrorMessage()));
            QVERIFY(!index.HasHoles());
            // Another connection finds every row by the index, the one refused not among them.
            QCOMPARE(counts(other), std::make_pair(qint64(20), saves));
            // Its descriptor goes only once no connection has the index open.
            holder.Close();
            other.Close();
            db.Close();
        }
        // What the last connection's close wrote into the file is all of it, and sound.
        QVERIFY(db.Connect());
        QCOMPARE(counts(db), std::make_pair(qint64(20), saves));
        const auto check = db.SQLSelect("PRAGMA quick_check");
        QVERIFY(check && !check->EOF_());
        QCOMPARE(check->StringAt(0), QStringLiteral("ok"));
    }

    // The process keeps its lock on a log index as long as any of its connections has the index
    // mapped, while connections of two threads come and go (the last of one closing as the
    // other's maps) and another program opens and reads the file again and again: a process
    // that found the index unlocked would take it as abandoned and cut it under the reader.
    void theProcessKeepsItsLockOnALogIndexWhileConnectionsComeAndGo() {
        const QString path = makeFile("locks.db", QString());
        QVERIFY(!path.isEmpty());
        const QByteArray name = QFile::encodeName(path);
        const QString commandLine = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        QVERIFY2(!commandLine.isEmpty(), "the sqlcipher command line is not installed");
        QByteArray script;
        for (int i = 0; i < 200; ++i)
            script += ".open " + name + "\nSELECT count(*) FROM t;\n";
        QProcess other;
        other.start(commandLine, {QStringLiteral("-batch")});
        QVERIFY(other.waitForStarted(-1));
        other.write(script);
        other.closeWriteChannel();

        std::atomic<int> reads{0};
        std::atomic<int> unlocked{0};
        std::atomic<int> failed{0};
        // Enough that the last connection of one thread closes while the other's maps many times.
        const int times = 1000;
        const auto readOften = [&] {
            for (int i = 0; i < times; ++i) {
                sqlite3* db = nullptr;
                if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
                    sqlite3_busy_timeout(db, 600000);
                    if (sqlite3_exec(db, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr) ==
                        SQLITE_OK) {
                        ++reads;
                        unlocked += !ProcessLocks(path + "-shm", kIndexInUse);
                    } else {
                        ++failed;
                    }
                    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                } else {
                    ++failed;
                }
                sqlite3_close(db);
            }
        };
        const IndexUnmaps unmaps;
        std::thread first(readOften);
        std::thread second(readOften);
        first.join();
        second.join();
        QVERIFY(testsupport::Ends(other, 600000));
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        QCOMPARE(failed.load(), 0);
        QCOMPARE(reads.load(), 2 * times);
        QCOMPARE(unlocked.load(), 0);
        // Nor while the last connection goes: SQLite unmaps the index still locked.
        QVERIFY(unmaps.Unmapped() > 0);
        QCOMPARE(unmaps.UnmappedUnlocked(), 0);
    }

    // A connection that lets go of a log index as another maps it leaves the other's lock on
    // the index in place: the one whose index could not be made (no free files) and that gives
    // up, as another, with files to spare, maps the index anew.
    void aConnectionThatGoesAsAnotherMapsLeavesTheOthersLock() {
        const QString path = makeFile("going.db", QString());
        QVERIFY(!path.isEmpty());
        const QString index = path + "-shm";
        QFile::remove(index);
        IndexUser failed(path);
        {
            testsupport::NoFreeFiles(true, "-shm", ENOSPC);
            const auto restore = qScopeGuard([] { testsupport::NoFreeFiles(false, {}, 0); });
            QVERIFY(!failed.Map());
        }
        // The index made and let go of again, while the failed one still counts as its user.
        {
            IndexUser earlier(path);
            QVERIFY(earlier.Map());
        }
        IndexUser mapping(path);
        const AsAnIndexIsMapped going([&failed] { failed.Unmap(); });
        QVERIFY(mapping.Map());
        QVERIFY(going.Called());
        QVERIFY(ProcessLocks(index, kIndexInUse));
    }

    // An open connection holds a lock on the file as long as it is open (another program that
    // found none would take the file as its own alone, and checkpoint and remove the log under
    // it); connecting another, which reads the file's salt to find its key, keeps it.
    void anOpenConnectionKeepsItsLockOnTheFileWhileAnotherConnects() {
        const QString path = makeFile("kept lock.db", "secret");
        QVERIFY(!path.isEmpty());
        // Where SQLite's shared lock on a database file lies.
        constexpr qint64 kShared = 0x40000000 + 2;
        SQLiteDatabase open;
        open.DatabaseFile = path;
        open.EncryptionKey = "secret";
        open.MultiUser = true;
        QVERIFY(open.Connect());
        QVERIFY(open.SQLSelect("SELECT count(*) AS c FROM t"));
        QVERIFY(ProcessLocks(path, kShared));
        for (int i = 0; i < 2; ++i) { // once deriving the key, once from the cache
            SQLiteDatabase other;
            other.DatabaseFile = path;
            other.EncryptionKey = "secret";
            other.MultiUser = true;
            QVERIFY(other.Connect());
            QVERIFY(ProcessLocks(path, kShared));
            other.Close();
            QVERIFY(ProcessLocks(path, kShared));
        }
        open.Close();
        QVERIFY(!ProcessLocks(path, kShared));
        // Nor does the salt's read leave a descriptor of the file behind.
        QCOMPARE(DescriptorsOf(path), 0);
    }

    // The layer keeps one descriptor of an index while any connection has it, and none once the
    // last is gone; an index removed and made anew since is grown, not the one removed.
    void aLogIndexHasOneDescriptorOfTheLayerWhileItIsUsed() {
        const QString path = makeFile("descriptors.db", QString());
        QVERIFY(!path.isEmpty());
        const QString index = path + "-shm";
        const auto write = [&path] {
            SQLiteDatabase db;
            db.DatabaseFile = path;
            db.MultiUser = true;
            return db.Connect() && db.SQLExecute("INSERT INTO t (name) VALUES ('a')");
        };
        {
            SQLiteDatabase kept;
            kept.DatabaseFile = path;
            kept.MultiUser = true;
            QVERIFY(kept.Connect());
            QVERIFY(kept.SQLExecute("INSERT INTO t (name) VALUES ('a')"));
            for (int i = 0; i < 50; ++i)
                QVERIFY(write());
            // SQLite's own and the layer's.
            QVERIFY2(DescriptorsOf(index) <= 2, qPrintable(QString::number(DescriptorsOf(index))));
        }
        for (int i = 0; i < 50; ++i)
            QVERIFY(write());
        QCOMPARE(DescriptorsOf(index), 0);

        // Each run of connections makes the index anew: the last one's close removes it, and so
        // may another program. SQLite grows none of them itself.
        const IndexWrites written;
        for (int i = 0; i < 3; ++i) {
            QFile::remove(index);
            QVERIFY(write());
        }
        QCOMPARE(written.Count(), 0);
        QCOMPARE(DescriptorsOf(index), 0);

        // An index removed (by hand, say) while a connection reads through it stays the
        // process's as long as SQLite maps it, though another connection has mapped it since:
        // another program that has it open finds it in use and does not reset the log under
        // the reader. Its descriptor goes with the last connection.
        sqlite3* reader = nullptr;
        QCOMPARE(
            sqlite3_open_v2(QFile::encodeName(path).constData(), &reader, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        const auto closeReader = qScopeGuard([&reader] { sqlite3_close(reader); });
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        const auto removed = FileAt(index);
        QVERIFY(removed);
        QVERIFY(QFile::remove(index));
        QVERIFY(write());
        QVERIFY(ProcessLocks(*removed, kIndexInUse, kIndexInUse));
        QVERIFY(ProcessLocks(*removed, kFirstReadMark, kLastReadMark));
        QCOMPARE(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_close(reader), SQLITE_OK);
        reader = nullptr;
        QCOMPARE(DescriptorsOn(*removed).size(), size_t(0));
    }

    // After a read has waited out another program's hold and still met it, the reads that follow
    // wait only as long as another program's ordinary commit takes: they ride out such a commit
    // without freezing for a whole wait each.
    void readsAfterAHeldReadWaitShort_data() {
        QTest::addColumn<QString>("met");
        QTest::newRow("the hold met as a connection opened") << "open";
        QTest::newRow("the hold met by a statement of an open connection, which reads on") << "statement";
        QTest::newRow("the hold met as a read-only run's copy was taken") << "copy";
        QTest::newRow("a read-only run's copy that takes longer than a short wait") << "slow copy";
    }

    void readsAfterAHeldReadWaitShort() {
        QFETCH(QString, met);
        const QString path = makeFile(QStringLiteral("held %1.db").arg(met), "secret", false);
        QVERIFY(!path.isEmpty());
        // The slow copy is slow in the first place of copies, which at last has no room for it.
        const QStringList places = RunFolder::Places();
        if (met == "slow copy" && places.size() < 2)
            QSKIP("a second place of copies is needed: XDG_RUNTIME_DIR is not set");
        const CountedWaits counted;
        const auto unhook = qScopeGuard([] { SetCopyWriteFault({}); });
        const auto reader = [&path, &met] {
            auto db = std::make_unique<SQLiteDatabase>();
            db->DatabaseFile = path;
            db->EncryptionKey = "secret";
            db->ReadOnly = met.endsWith(QLatin1String("copy"));
            return db;
        };
        using Failure = SQLiteDatabase::Failure;
        const auto first = reader();
        if (met == "statement")
            QVERIFY(first->Connect());
        // Another program's connection, open before the hold: a connection that opens clears the
        // held-off state, and the reads below are to meet its commit while reads are held off.
        SQLiteDatabase writer;
        writer.DatabaseFile = path;
        writer.EncryptionKey = "secret";
        QVERIFY(writer.Connect());
        Hold hold(path);
        QVERIFY(hold.Take());
        testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
        QVERIFY(met == "statement" ? !first->SQLSelect("SELECT count(*) FROM t") : !first->Connect());
        QCOMPARE(first->LastFailure(), Failure::Busy);
        const qint64 oneWait = testsupport::PausedMilliseconds();

        // The next read, on another connection, waits a short wait only.
        testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
        const auto next = reader();
        QVERIFY(!next->Connect());
        QCOMPARE(next->LastFailure(), Failure::Busy);
        const qint64 shortWait = testsupport::PausedMilliseconds();
        QVERIFY2(shortWait > 0 && shortWait * 50 <= oneWait,
                 qPrintable(QStringLiteral("%1 ms after %2 ms").arg(shortWait).arg(oneWait)));

        // Let go. Then another program commits: it holds the file until the next read has met
        // the hold and paused once, and writes. That read gets through and reads the commit; after
        // a statement met the hold, so does that connection's next one. A slow copy meets the
        // commit only once longer than a short wait has passed: the writer comes to commit while
        // the first place is being written.
        QVERIFY(hold.LetGo());
        bool held = false;
        if (met == "slow copy") {
            const QByteArray slowPlace = QFile::encodeName(places.first()) + '/';
            SetCopyWriteFault([&, slowPlace](const QByteArray& copy) {
                if (held || !copy.startsWith(slowPlace))
                    return 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * shortWait));
                held = hold.TakePending();
                return ENOSPC;
            });
        } else {
            held = hold.Take();
        }
        bool committed = false;
        testsupport::OnFileStep(testsupport::FileStep::Wait, 1, [&] {
            committed = hold.LetGo() && writer.SQLExecute("INSERT INTO t (name) VALUES ('committed')");
        });
        std::unique_ptr<SQLiteDatabase> after;
        if (met != "statement") {
            after = reader();
            QVERIFY2(after->Connect(), qPrintable(after->ErrorMessage()));
        }
        SQLiteDatabase& reading = after ? *after : *first;
        const auto rows = reading.SQLSelect("SELECT name FROM t");
        QVERIFY2(rows && rows->HasRow(), qPrintable(reading.ErrorMessage()));
        QVERIFY(held && committed);
        QCOMPARE(rows->StringAt(0), QStringLiteral("committed"));
    }

    // While reads are held off, a write, and any statement of a connection once it is open,
    // still waits another program's hold out in full, as does every statement of a connection for
    // a save after one of them met the hold: it gets through when the hold ends after more pauses
    // than a short wait has.
    void writesWaitOutAHoldInFull_data() {
        QTest::addColumn<QString>("write");
        QTest::newRow("a statement of a connection opened while reads were held off") << "statement";
        QTest::newRow("a transaction on a connection whose last one met the hold") << "transaction";
        QTest::newRow("a connection for a save, opened while reads are held off") << "save";
        QTest::newRow("a statement of a connection for a save whose last one met the hold")
            << "save's statement";
    }

    void writesWaitOutAHoldInFull() {
        QFETCH(QString, write);
        const QString path = makeFile(QStringLiteral("full wait %1.db").arg(write), "secret", false);
        QVERIFY(!path.isEmpty());
        const CountedWaits counted;
        using Failure = SQLiteDatabase::Failure;
        const auto read = [&path] {
            SQLiteDatabase reader;
            reader.DatabaseFile = path;
            reader.EncryptionKey = "secret";
            return reader.Connect() ? Failure::None : reader.LastFailure();
        };
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        db.Writes = write.startsWith(QLatin1String("save"));
        if (write == "transaction" || write == "save's statement")
            QVERIFY(db.Connect());
        Hold hold(path);
        QVERIFY(hold.Take());
        // Reads held off: the pauses of a short wait are counted.
        QCOMPARE(read(), Failure::Busy);
        testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
        QCOMPARE(read(), Failure::Busy);
        const int shortWait = testsupport::FileSteps();
        QVERIFY(shortWait > 0);
        if (write == "statement") {
            // Let go while it opens, taken again once it is open.
            QVERIFY(hold.LetGo());
            QVERIFY(db.Connect());
            QVERIFY(hold.Take());
        } else if (write == "transaction") {
            Transaction met(db);
            QVERIFY(!met.IsActive());
            QCOMPARE(db.LastFailure(), Failure::Busy);
        } else if (write == "save's statement") {
            // Outside a transaction, as a sync reads on its connection between its batches.
            QVERIFY(!db.SQLSelect("SELECT count(*) FROM t"));
            QCOMPARE(db.LastFailure(), Failure::Busy);
        }

        bool letGo = false;
        testsupport::OnFileStep(testsupport::FileStep::Wait, shortWait + 1, [&] { letGo = hold.LetGo(); });
        const QString insert = QStringLiteral("INSERT INTO t (name) VALUES ('stored')");
        if (write == "save")
            QVERIFY2(db.Connect(), qPrintable(db.ErrorMessage()));
        if (write == "transaction") {
            Transaction transaction(db);
            QVERIFY2(transaction.IsActive(), qPrintable(db.ErrorMessage()));
            QVERIFY(db.SQLExecute(insert));
            QVERIFY(transaction.Commit());
        } else {
            QVERIFY2(db.SQLExecute(insert), qPrintable(db.ErrorMessage()));
        }
        QVERIFY(letGo);
        QCOMPARE(db.SQLSelect("SELECT count(*) FROM t WHERE name = 'stored'")->IntegerAt(0), 1);
    }

    // Another register with the same key, renamed over the run's file while a connection opens
    // it or while a read-only run's copy of it is taken, is not taken for the run's file: nothing
    // of it is read, and nothing is written to it or beside it.
    void aFileRenamedOverTheRunsFileWhileConnectingIsNotTaken_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("during the connection's first read") << false;
        QTest::newRow("while the read-only run's copy is taken") << true;
    }

    void aFileRenamedOverTheRunsFileWhileConnectingIsNotTaken() {
        QFETCH(bool, readOnly);
        // Rollback journals: nothing lies beside either file.
        const auto make = [](const QString& file, const QString& name) {
            SQLiteDatabase db;
            db.DatabaseFile = file;
            db.EncryptionKey = "secret";
            return db.CreateDatabaseFile() && db.SQLExecute("CREATE TABLE t (name TEXT)") &&
                   db.SQLExecute("INSERT INTO t VALUES (?)", {name});
        };
        const QString path = dir.filePath(readOnly ? "run's file, copied.db" : "run's file.db");
        const QString other = path + QStringLiteral(".other");
        QVERIFY(make(path, "ours") && make(other, "theirs"));
        const QByteArray theirs = fileDigest(other);
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        db.MultiUser = true;
        db.ReadOnly = readOnly;
        db.TheFile = RunFile::Keep(path);
        QVERIFY(db.TheFile);

        bool renamed = false;
        const auto renameOver = [&] {
            if (!renamed)
                renamed = std::rename(QFile::encodeName(other).constData(),
                                      QFile::encodeName(path).constData()) == 0;
        };
        const auto unhook = qScopeGuard([] {
            testsupport::OnFileStep(testsupport::FileStep::Read, 0, {});
            SetCopyWriteFault({});
        });
        if (readOnly)
            SetCopyWriteFault([&renameOver](const QByteArray&) {
                renameOver();
                return 0;
            });
        else
            testsupport::OnFileStep(testsupport::FileStep::Read, 1, renameOver);
        const auto read = [&db] {
            if (!db.Connect())
                return QStringLiteral("not connected: failure %1").arg(int(db.LastFailure()));
            const auto rows = db.SQLSelect("SELECT name FROM t");
            return rows && rows->HasRow() ? rows->StringAt(0) : QStringLiteral("not read");
        };
        QCOMPARE(read(),
                 QStringLiteral("not connected: failure %1").arg(int(SQLiteDatabase::Failure::Replaced)));
        QVERIFY(renamed);
        QCOMPARE(fileDigest(path), theirs);
        for (const char* side : {"-wal", "-shm", "-journal"})
            QVERIFY2(!QFileInfo::exists(path + QLatin1String(side)), side);
    }

    // The file may be read through a link (a chain of two, the last relative): the log and the
    // index the run reads and holds are its target's, where SQLite keeps them, never those beside
    // the link.
    void readOnlyRunShowsOnlySavedStates_data() {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("linked");
        QTest::newRow("damaged file: said as that file's damage") << "damaged" << false;
        QTest::newRow("a commit in the log of a writer still open") << "log" << false;
        QTest::newRow("a commit in the log of a writer still open, the file a link") << "log" << true;
        QTest::newRow("a checkpoint while the copy is taken waits") << "checkpoint" << false;
        QTest::newRow("a checkpoint while the copy is taken waits, the file a link") << "checkpoint" << true;
        QTest::newRow("another copy's log beside the link is not read") << "beside" << true;
        QTest::newRow("another program holds the file: busy, not unreadable") << "held" << false;
        QTest::newRow("a writer killed in the middle of its commit") << "killed" << false;
        QTest::newRow("four changes: one copy in the run's folder") << "changes" << false;
    }

    void readOnlyRunShowsOnlySavedStates() {
        QFETCH(QString, other);
        QFETCH(bool, linked);
        const QString name = QStringLiteral("read-only %1%2.db").arg(other, linked ? " linked" : "");
        const QString path = dir.filePath(name);
        const bool log = other == "log" || other == "changes" || other == "checkpoint" || other == "beside";
        QVERIFY(makeRegister(path, log));
        const QString saved = QStringLiteral("%1 %2").arg(kKeys).arg(kKeys / 2);
        SQLiteDatabase reader;
        reader.DatabaseFile = path;
        if (linked) {
            const QString link = dir.filePath(QStringLiteral("link to ") + name);
            QVERIFY(::symlink(QFile::encodeName(path).constData(),
                              QFile::encodeName(link + QStringLiteral(" too")).constData()) == 0);
            QVERIFY(::symlink(QFile::encodeName(QStringLiteral("link to %1 too").arg(name)).constData(),
                              QFile::encodeName(link).constData()) == 0);
            reader.DatabaseFile = link;
        }
        reader.EncryptionKey = "secret";
        reader.ReadOnly = true;

        if (other == "damaged") {
            // Damage in the rows' pages, which the open does not read: the first read of them
            // finds it, in the copy, and it is said as the file's own.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 pages = file.size() / 4096;
            QVERIFY(pages >= 20);
            for (int part = 1; part <= 4; ++part)
                QVERIFY(file.seek((pages * part / 5) * 4096 + 300) &&
                        file.write(QByteArray(200, 'Z')) == 200);
            file.close();
            QStringList heard;
            SetDamageHandler([&heard](const QString& damaged) { heard << damaged; });
            const auto noHandler = qScopeGuard([] { SetDamageHandler(nullptr); });
            QVERIFY(totals(reader).startsWith(QLatin1String("not read")));
            QCOMPARE(heard, QStringList{path});
            QVERIFY(IsDamaged(path));
            return;
        }

        if (other == "log") {
            // The writer keeps its connection open: its commit stays in the log, and the file
            // itself is as it was.
            SQLiteDatabase writer;
            QVERIFY(connectWriter(writer, path));
            QCOMPARE(totals(reader), saved);
            const QByteArray file = fileDigest(path);
            QVERIFY(writer.SQLExecute(QStringLiteral("INSERT INTO Keys (Status) VALUES (1)")));
            QVERIFY(QFileInfo(path + "-wal").size() > 0);
            QCOMPARE(fileDigest(path), file);
            QCOMPARE(totals(reader), QStringLiteral("%1 %2").arg(kKeys + 1).arg(kKeys / 2 + 1));
            return;
        }

        if (other == "checkpoint") {
            // The writer's commit stays in the log while the copy is taken; a checkpoint then
            // would move it into the file under the copy.
            SQLiteDatabase writer;
            QVERIFY(connectWriter(writer, path));
            QVERIFY(writer.SQLExecute(QStringLiteral("INSERT INTO Keys (Status) VALUES (1)")));
            std::optional<std::pair<qint64, qint64>> checkpoint; // the log's frames, those moved
            SetCopyWriteFault([&](const QByteArray& copy) {
                if (!checkpoint && !copy.endsWith("-wal") && !copy.endsWith("-shm")) {
                    const auto rows = writer.SQLSelect(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
                    checkpoint = rows && rows->HasRow()
                                     ? std::make_pair(rows->IntegerAt(1), rows->IntegerAt(2))
                                     : std::make_pair(qint64(-1), qint64(-1));
                }
                return 0;
            });
            const auto unhook = qScopeGuard([] { SetCopyWriteFault({}); });
            QCOMPARE(totals(reader), QStringLiteral("%1 %2").arg(kKeys + 1).arg(kKeys / 2 + 1));
            QVERIFY(checkpoint);
            QVERIFY2(checkpoint->first > 0, qPrintable(QString::number(checkpoint->first)));
            QCOMPARE(checkpoint->second, qint64(0));
            // Once the copy is taken, checkpoints go on.
            const auto rows = writer.SQLSelect(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
            QVERIFY(rows && rows->HasRow());
            QCOMPARE(rows->IntegerAt(2), checkpoint->first);
            return;
        }

        if (other == "beside") {
            // Another copy of the register, one commit further in its log, which lies beside the
            // link: the register itself never had that commit.
            const QString copy = dir.filePath(QStringLiteral("another copy of ") + name);
            QVERIFY(QFile::copy(path, copy));
            SQLiteDatabase writer;
            QVERIFY(connectWriter(writer, copy));
            QVERIFY(writer.SQLExecute(QStringLiteral("INSERT INTO Keys (Status) VALUES (1)")));
            QVERIFY(QFile::copy(copy + QStringLiteral("-wal"), reader.DatabaseFile + QStringLiteral("-wal")));
            QCOMPARE(totals(reader), saved);
            return;
        }

        if (other == "held") {
            // The command-line tool holds the file in a rollback journal's mode until it is
            // told to let go.
            const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
            if (shell.isEmpty())
                QSKIP("no sqlcipher shell");
            const QString letGo = dir.filePath(QStringLiteral("let go"));
            QFile::remove(letGo);
            QProcess holder;
            holder.start(shell, {path});
            QVERIFY(holder.waitForStarted());
            const auto release = qScopeGuard([&] {
                QFile(letGo).open(QIODevice::WriteOnly);
                holder.waitForFinished(30000);
            });
            holder.write("PRAGMA key='secret';\n"
                         "BEGIN EXCLUSIVE;\n"
                         "UPDATE Keys SET Status = Status + 2;\n"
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
            // Held for longer than the reader waits: busy, which a later read gets past, and
            // never a file that cannot be read.
            reader.BusyTimeoutMilliseconds = 100;
            QCOMPARE(totals(reader),
                     QStringLiteral("not connected: failure %1").arg(int(SQLiteDatabase::Failure::Busy)));
            QFile(letGo).open(QIODevice::WriteOnly);
            QVERIFY(holder.waitForFinished(30000));
            QCOMPARE(holder.exitCode(), 0);
            QCOMPARE(totals(reader), QStringLiteral("%1 %2").arg(kKeys).arg(kKeys / 2 + 2 * kKeys));
            return;
        }

        if (other == "killed") {
            const QByteArray savedFile = fileDigest(path);
            QProcess writer;
            writer.start(QCoreApplication::applicationFilePath(),
                         {QString::fromLatin1(kKilledWriterOption), path});
            QVERIFY(writer.waitForFinished(60000)); // only a hung writer takes so long
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            // The kill landed after the commit wrote the file, before its journal went.
            QVERIFY(QFileInfo(path + "-journal").size() > 0);
            const QByteArray file = fileDigest(path);
            QVERIFY(file != savedFile);
            const QByteArray journal = fileDigest(path + "-journal");
            // The journal is rolled back in the copy, as SQLite would roll back the file; the
            // file and its journal stay as the writer left them.
            QCOMPARE(totals(reader), saved);
            QCOMPARE(fileDigest(path), file);
            QCOMPARE(fileDigest(path + "-journal"), journal);
            return;
        }

        // Each change is read through a new copy; the copies that nobody reads any more go.
        const QString runFolder = RunFolder::OfThisRun();
        QVERIFY(!runFolder.isEmpty());
        const QSet<QString> before = DatabasesIn(runFolder);
        SQLiteDatabase writer;
        QVERIFY(connectWriter(writer, path));
        QCOMPARE(totals(reader), saved);
        for (int change = 1; change <= 4; ++change) {
            QVERIFY(writer.SQLExecute(QStringLiteral("INSERT INTO Keys (Status) VALUES (0)")));
            QCOMPARE(totals(reader), QStringLiteral("%1 %2").arg(kKeys + change).arg(kKeys / 2));
        }
        reader.Close();
        const QSet<QString> copies = DatabasesIn(runFolder).subtract(before);
        QVERIFY2(copies.size() <= 1, qPrintable(QStringList(copies.begin(), copies.end()).join(", ")));
    }

    void likeIgnoresCaseForEveryLetter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("escape"); // empty: no ESCAPE clause
        QTest::addColumn<bool>("matches");
        QTest::newRow("ASCII") << "Meier"
                               << "%EIE%"
                               << "" << true;
        QTest::newRow("umlaut upper in pattern") << "Müller"
                                                 << "MÜLLER"
                                                 << "" << true;
        QTest::newRow("umlaut upper in text") << "MÜLLER"
                                              << "%müll%"
                                              << "" << true;
        QTest::newRow("Greek") << "ΣΩΚΡΆΤΗΣ"
                               << "σωκράτης"
                               << "" << true;
        QTest::newRow("Cyrillic") << "Пётр"
                                  << "пЁтр"
                                  << "" << true;
        QTest::newRow("found after a false start") << "Meimeier"
                                                   << "%MEIER%"
                                                   << "" << true;
        QTest::newRow("sign that folds to a letter") << QString::fromUtf8("\u212Aelvin") << "%kelvin%"
                                                     << "" << true;
        QTest::newRow("other letter") << "Müller"
                                      << "Muller"
                                      << "" << false;
        QTest::newRow("underscore is one letter") << "Müller"
                                                  << "M_ller"
                                                  << "" << true;
        QTest::newRow("underscore is not two") << "Mller"
                                               << "M_ller"
                                               << "" << false;
        QTest::newRow("percent is any run") << "Schlüsselbrett"
                                            << "s%BR%t"
                                            << "" << true;
        QTest::newRow("percent is also none") << "ab"
                                              << "a%%b%"
                                              << "" << true;
        QTest::newRow("anchored at both ends") << "Meier"
                                               << "eie"
                                               << "" << false;
        QTest::newRow("backtracking pattern") << QString(3000, 'X') << "%X%X%X%Y"
                                              << "" << false;
        QTest::newRow("backtracking pattern, found") << QString(3000, 'X') + "y"
                                                     << "%X%X%X%Y"
                                                     << "" << true;
        QTest::newRow("escaped percent") << "100% Sure"
                                         << "%0\\%%"
                                         << "\\" << true;
        QTest::newRow("escaped percent is literal") << "1000 Sure"
                                                    << "%0\\% %"
                                                    << "\\" << false;
        QTest::newRow("escaped underscore") << "a_b"
                                            << "a\\_b"
                                            << "\\" << true;
        QTest::newRow("escaped underscore is literal") << "axb"
                                                       << "a\\_b"
                                                       << "\\" << false;
        QTest::newRow("escaped escape") << "C:\\Temp"
                                        << "%:\\\\t%"
                                        << "\\" << true;
        QTest::newRow("escape at the end") << "a\\"
                                           << "a\\"
                                           << "\\" << false;
        QTest::newRow("non-ASCII escape") << "50%"
                                          << "50ä%"
                                          << "ä" << true;
        QTest::newRow("quote") << "O'Neil"
                               << "%'n%"
                               << "" << true;
        QTest::newRow("empty pattern") << ""
                                       << ""
                                       << "" << true;
    }

    void likeIgnoresCaseForEveryLetter() {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, escape);
        QFETCH(bool, matches);
        static const QString path = makeFile("like.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        QVERIFY(db.Connect());
        QVERIFY(db.SQLExecute("DELETE FROM t"));
        // Rows around the one that counts, so that a pattern kept from row to row is used again.
        for (const QString& name : {QString("Anfang"), text, QString("Ende")})
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES (?)", {name}));
        const auto rows = escape.isEmpty()
                              ? db.SQLSelect("SELECT name FROM t WHERE name LIKE ? ORDER BY id", {pattern})
                              : db.SQLSelect("SELECT name FROM t WHERE name LIKE ? ESCAPE ? ORDER BY id",
                                             {pattern, escape});
        QVERIFY(rows);
        QStringList found;
        for (; !rows->EOF_(); rows->MoveNext())
            found << rows->StringValue("name");
        QCOMPARE(found.contains(text), matches);
    }

    void likeKeepsSqlRules() {
        const QString path = makeFile("like-rules.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        QVERIFY(db.Connect());
        const auto value = [&db](const QString& expression, const SQLParameters& parameters = {}) {
            const auto rows = db.SQLSelect("SELECT " + expression + " AS v", parameters);
            return rows ? rows->Field("v").value_or(QVariant("<no row>")) : QVariant("<failed>");
        };
        QCOMPARE(value("'a' LIKE NULL"), QVariant());
        QCOMPARE(value("NULL LIKE 'a'"), QVariant());
        QCOMPARE(value("'a' LIKE 'a' ESCAPE NULL"), QVariant());
        QCOMPARE(value("'a' NOT LIKE 'A'").toInt(), 0);
        QCOMPARE(value("12 LIKE '1_'").toInt(), 1);
        QCOMPARE(value("'a' LIKE 'a' ESCAPE 'xy'"), QVariant("<failed>"));
        QCOMPARE(value("'a' LIKE 'a' ESCAPE ''"), QVariant("<failed>"));
        // A pattern that changes from row to row is read again for each row.
        QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('Ab'), ('aB'), ('b')"));
        QCOMPARE(value("(SELECT count(*) FROM t AS x, t AS y WHERE x.name LIKE y.name)").toInt(), 5);
    }

    void failuresAreLoggedWithoutValuesOrKeys() {
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
                if (QByteArray(context.category) == "fendrel.data")
                    logged << message;
            });
        const QString path = makeFile("logged.db", "secret");
        {
            SQLiteDatabase wrong;
            wrong.DatabaseFile = path;
            wrong.EncryptionKey = "Geheimwort";
            QVERIFY(!wrong.Connect());
            QVERIFY(!wrong.SQLSelect("SELECT 1"));

            SQLiteDatabase db;
            db.DatabaseFile = path;
            db.EncryptionKey = "secret";
            QVERIFY(db.Connect());
            QVERIFY(db.SQLExecute("CREATE TABLE u (v TEXT NOT NULL UNIQUE)"));
            QVERIFY(db.SQLExecute("INSERT INTO u VALUES (?)", {"Vertraulich"}));
            QVERIFY(!db.SQLExecute("INSERT INTO u VALUES (?)", {"Vertraulich"}));
            QVERIFY(!db.SQLSelect("SELECT * FROM nowhere WHERE v = ?", {"Vertraulich"}));
            Transaction transaction(db);
            QVERIFY(db.SQLExecute("DROP TABLE u"));
            db.Close();
            QVERIFY(!transaction.Commit());
        }
        qInstallMessageHandler(previous);

        const QString all = logged.join('\n');
        QVERIFY2(logged.size() >= 5, qPrintable(all));
        QVERIFY2(all.contains(path) && all.contains("file is encrypted or is not a database"),
                 qPrintable(all));
        QVERIFY2(all.contains("UNIQUE constraint failed: u.v") && all.contains("INSERT INTO u VALUES (?)"),
                 qPrintable(all));
        QVERIFY2(all.contains("no such table: nowhere") && all.contains("SELECT * FROM nowhere WHERE v = ?"),
                 qPrintable(all));
        QVERIFY2(all.contains("not connected") && all.contains("COMMIT"), qPrintable(all));
        QVERIFY(!all.contains("Vertraulich"));
        QVERIFY(!all.contains("Geheimwort") && !all.contains("secret"));
    }

    void datesAndTicks() {
        QCOMPARE(DateToSQL(QDateTime(QDate(987, 3, 5), QTime(23, 59, 1))), QString("0987-03-05 23:59:01"));
        QVERIFY(!DateFromSQL("").has_value());
        QVERIFY(!DateFromSQL("not a date").has_value());
        QCOMPARE(DateFromSQL("2026-12-12"), OptionalDate(QDateTime(QDate(2026, 12, 12), QTime(0, 0))));

        const QDateTime fixed(QDate(2026, 1, 2), QTime(3, 4, 5));
        Clock::SetNow(fixed);
        QCOMPARE(Clock::Now(), fixed);
        Clock::SetNow(QDateTime());
        QVERIFY(Clock::Now() != fixed);
        QCOMPARE(Clock::Now().time().msec(), 0);

        const qint64 first = Clock::Ticks();
        QVERIFY(first > 0);
        QVERIFY(Clock::Ticks() >= first);
    }
};

int main(int argc, char* argv[]) {
    if (argc >= 3 && std::strcmp(argv[1], kKilledWriterOption) == 0)
        return WriteAndDie(QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], kChangingCauseOption) == 0)
        return ConnectAsTheCauseChanges(QString::fromLocal8Bit(argv[2]));
    QCoreApplication application(argc, argv);
    TestDatabase test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_database.moc"
