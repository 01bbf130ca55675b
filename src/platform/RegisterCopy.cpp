#include "platform/RegisterCopy.h"

#include "platform/RunFolder.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

using Failure = SQLiteDatabase::Failure;

// SQLite's lock bytes (its unix file layer): a reader's shared lock on the file is a read
// lock on the shared range, taken through the pending byte; a writer needs a write lock on
// the whole range to write the file. In the log's index, a checkpoint needs a write lock on
// the first reader slot to copy pages of the log into the file.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;
constexpr off_t kFirstReaderSlot = 120 + 3;

// Locks of the open file, not of the process: closing another descriptor of the same file
// (a look at its first bytes, say) does not drop them.
bool setLock(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool readLock(int fd, off_t start, off_t length) {
    return setLock(fd, F_RDLCK, start, length);
}

void unlock(int fd, off_t start, off_t length) {
    setLock(fd, F_UNLCK, start, length);
}

// Whether another process holds the reserved byte: a writer that is alive, whose journal is
// its own business and not one a reader must roll back.
bool writerAlive(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kPendingByte + 1;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

FileState::Part partOf(const QByteArray& path, qsizetype headSize) {
    FileState::Part part;
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return part;
    part.exists = true;
    part.device = status.st_dev;
    part.inode = status.st_ino;
    if (headSize == 0)
        return part;
    part.size = status.st_size;
    part.changed = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    part.statusChanged = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    const Descriptor reading(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (reading.fd >= 0) {
        part.head.resize(headSize);
        const ssize_t got = ::pread(reading.fd, part.head.data(), size_t(headSize), 0);
        part.head.resize(got > 0 ? got : 0);
    }
    return part;
}

FileState stateOf(const QByteArray& file) {
    return {partOf(file, 4096), partOf(file + "-wal", 32), partOf(file + "-shm", 0)};
}

// What a test makes the writes of copies fail with (SetCopyWriteFault).
struct CopyFault {
    std::mutex mutex;
    std::function<int(const QByteArray&)> fault;
};

CopyFault& copyFault() {
    static CopyFault fault;
    return fault;
}

std::function<int(const QByteArray&)> currentCopyFault() {
    std::lock_guard lock(copyFault().mutex);
    return copyFault().fault;
}

// Where a copy could not be made: reading the file or writing the copy, with the errno.
struct CopyError {
    bool writing = false;
    int error = 0;
};

// The bytes of from, whole, into a new file of this user's.
bool copyBytes(int from, const QByteArray& to, CopyError& failed) {
    const std::function<int(const QByteArray&)> fault = currentCopyFault();
    const auto writeFailed = [&failed](int error) {
        failed = {true, error};
        return false;
    };
    const Descriptor out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0)
        return writeFailed(errno);
    std::vector<char> buffer(1 << 18);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failed = {false, errno};
            return false;
        }
        if (got == 0)
            return true;
        for (ssize_t written = 0; written < got;) {
            if (const int error = fault ? fault(to) : 0)
                return writeFailed(error);
            const ssize_t put = ::write(out.fd, buffer.data() + written, size_t(got - written));
            if (put < 0 && errno != EINTR)
                return writeFailed(errno);
            written += put > 0 ? put : 0;
        }
        at += got;
    }
}

// The index SQLite makes beside a copy in the log's mode when it opens it: 32 KB for the first
// 4,062 frames of the log and for each 4,096 more.
constexpr off_t kIndexRegion = 32768;

off_t indexSizeFor(const FileState::Part& log) {
    if (log.size <= 32 || log.head.size() < 12)
        return kIndexRegion;
    const auto byte = [&log](int at) { return off_t(quint8(log.head.at(at))); };
    const off_t pageSize = byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11);
    const off_t frames = (log.size - 32) / ((pageSize > 0 ? pageSize : 512) + 24);
    return kIndexRegion * (frames < 4062 ? 1 : 2 + (frames - 4062) / 4096);
}

// Whether the folder of the copy has room for the index of its log, written here as SQLite
// will write it when it opens the copy, and taken away again: SQLite makes its own.
bool roomForIndex(const QByteArray& copy, off_t size, CopyError& failed) {
    const std::function<int(const QByteArray&)> fault = currentCopyFault();
    const QByteArray index = copy + "-shm";
    const Descriptor out(
        ::open(index.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) {
        failed = {true, errno};
        return false;
    }
    const std::vector<char> zeros(size_t(kIndexRegion), '\0');
    for (off_t written = 0; written < size;) {
        const int error = fault ? fault(index) : 0;
        const ssize_t put = error ? -1 : ::write(out.fd, zeros.data(), zeros.size());
        if (put < 0 && (error || errno != EINTR)) {
            failed = {true, error ? error : errno};
            ::unlink(index.constData());
            return false;
        }
        written += put > 0 ? put : 0;
    }
    ::unlink(index.constData());
    return true;
}

const char* const kCopySideFiles[] = {"-wal", "-shm", "-journal"};

void removeCopy(const QByteArray& path) {
    for (const char* suffix : kCopySideFiles)
        ::unlink((path + suffix).constData());
    ::unlink(path.constData());
}

} // namespace

RegisterCopy::~RegisterCopy() {
    removeCopy(QFile::encodeName(path));
}

bool CopyStillTrue(const RegisterCopy& copy) {
    return stateOf(QFile::encodeName(FileWritten(copy.file))) == copy.taken;
}

namespace {

// Failed: the file or its side files could not be read; Unwritten: the copy could not be
// written where it was to go.
enum class CopyOutcome { Taken, Busy, Changed, Failed, Unwritten };

// One try at a copy of file at target, in the state given back in taken.
CopyOutcome tryCopy(const QByteArray& file, const QByteArray& target, FileState& taken, QString& why,
                    int& unwritten) {
    const Descriptor data(::open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (data.fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return CopyOutcome::Failed;
    }
    // A writer that holds the pending byte waits for its readers to go: no new one comes in.
    if (!readLock(data.fd, kPendingByte, 1))
        return CopyOutcome::Busy;
    const bool shared = readLock(data.fd, kSharedFirst, kSharedSize);
    unlock(data.fd, kPendingByte, 1);
    if (!shared)
        return CopyOutcome::Busy;
    const Descriptor index(
        ::open((file + "-shm").constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const int indexError = index.fd < 0 ? errno : 0;
    if (index.fd >= 0 && !readLock(index.fd, kFirstReaderSlot, 1))
        return CopyOutcome::Busy; // a checkpoint is writing the file
    const bool checkpointsHeld = index.fd >= 0;

    const FileState before = stateOf(file);
    // Where the index cannot be read, nothing holds a checkpoint off the file while it is
    // copied, and the log says nothing without the file as it was.
    if (before.log.size > 0 && before.index.exists && !checkpointsHeld) {
        if (indexError == ENOENT)
            return CopyOutcome::Changed; // made just now
        why = QStringLiteral("the log's index cannot be read");
        return CopyOutcome::Failed;
    }
    const auto failed = [&](const CopyError& error, const char* what) {
        removeCopy(target);
        why = QString::fromLatin1(error.writing ? "the copy could not be written: " : what) +
              QString::fromLocal8Bit(std::strerror(error.error));
        unwritten = error.writing ? error.error : 0;
        return error.writing ? CopyOutcome::Unwritten : CopyOutcome::Failed;
    };
    CopyError error;
    if (!copyBytes(data.fd, target, error))
        return failed(error, "the file cannot be read: ");
    if (before.log.size > 0) {
        const Descriptor log(::open((file + "-wal").constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (log.fd < 0)
            return failed({false, errno}, "the log cannot be read: ");
        // The log may grow while it is copied: the copy reads it up to its last whole commit.
        if (!copyBytes(log.fd, target + "-wal", error))
            return failed(error, "the log cannot be read: ");
    }
    // A journal that no writer holds is what a writer killed in the middle of its writes left:
    // the copy rolls it back as SQLite would roll back the file.
    const QByteArray journal = file + "-journal";
    struct stat journalStatus {};
    if (::stat(journal.constData(), &journalStatus) == 0 && journalStatus.st_size > 0 &&
        !writerAlive(data.fd)) {
        const Descriptor hot(::open(journal.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (hot.fd < 0)
            return failed({false, errno}, "the journal cannot be read: ");
        if (!copyBytes(hot.fd, target + "-journal", error))
            return failed(error, "the journal cannot be read: ");
    }

    if (!roomForIndex(target, indexSizeFor(before.log), error))
        return failed(error, "");

    // The locks kept the file itself still; without the index's, so must the log have stayed.
    const FileState after = stateOf(file);
    if (after.file != before.file || after.index != before.index ||
        (!checkpointsHeld && after.log != before.log)) {
        removeCopy(target);
        return CopyOutcome::Changed;
    }
    taken = before;
    return CopyOutcome::Taken;
}

struct Copies {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<const RegisterCopy>> latest; // by the file's path
    quint64 made = 0;
};

Copies& copies() {
    static Copies all;
    return all;
}

// What a folder that cannot take a copy is said as: whatever keeps it from taking the copy
// is the folder's trouble, never the file's.
Failure folderFailureOf(int error) {
    return IsNoRoom(error) ? Failure::CopyFolderFull : Failure::CopyFolderNotWritable;
}

} // namespace

void SetCopyWriteFault(std::function<int(const QByteArray& path)> fault) {
    std::lock_guard lock(copyFault().mutex);
    copyFault().fault = std::move(fault);
}

std::shared_ptr<const RegisterCopy> CopyToRead(const QString& file, int busyTimeout, Failure& failure,
                                               QString& why, QList<CopyFolderFailure>& places) {
    std::lock_guard lock(copies().mutex);
    // A link's target, with the side files beside it: those beside the link are not its own.
    const QByteArray name = QFile::encodeName(FileWritten(file));
    std::shared_ptr<const RegisterCopy>& latest = copies().latest[file];
    // A copy that a cleaner of temporary folders took away is taken again.
    if (latest && stateOf(name) == latest->taken &&
        partOf(QFile::encodeName(latest->path), 0) == latest->copy)
        return latest;
    // A place that cannot take the copy (no room, not this user's to write, not there, no
    // folder) gives way to the next; when none takes it, each one's trouble is said.
    failure = Failure::None;
    places.clear();
    why.clear();
    // Waited for as SQLite waits for a lock: by its pauses, through its own sleep. Copies that
    // take long (a large file written to meanwhile) end it by the clock too, once it has paused
    // at least once: a try that took the whole timeout is no wait.
    QElapsedTimer waited;
    waited.start();
    int paused = 0;
    const auto cannotTake = [&](const QString& folder, int error, const QString& what) {
        if (failure == Failure::None)
            failure = folderFailureOf(error);
        places.append({folder, error});
        why += (why.isEmpty() ? QString() : QStringLiteral("; ")) + folder + QStringLiteral(": ") + what;
    };
    for (const QString& base : RunFolder::Places()) {
        int error = 0;
        const QString folder = RunFolder::OfThisRunIn(base, &error);
        if (folder.isEmpty()) {
            cannotTake(base, error,
                       QStringLiteral("no private folder for a copy of the file: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(error))));
            continue;
        }
        for (int pause = 1;; pause = std::min(pause * 2, 16)) {
            const QString path = folder + QStringLiteral("/register-%1.data").arg(++copies().made);
            FileState taken;
            QString failed;
            int unwritten = 0;
            switch (tryCopy(name, QFile::encodeName(path), taken, failed, unwritten)) {
            case CopyOutcome::Taken: {
                const FileState::Part copy = partOf(QFile::encodeName(path), 0);
                latest = std::make_shared<const RegisterCopy>(file, path, std::move(taken), copy);
                failure = Failure::None;
                places.clear();
                why.clear();
                return latest;
            }
            case CopyOutcome::Failed:
                failure = Failure::CannotRead;
                places.clear();
                why = failed;
                return nullptr;
            case CopyOutcome::Unwritten:
                break;
            case CopyOutcome::Busy:
            case CopyOutcome::Changed:
                if (paused >= busyTimeout || (paused > 0 && waited.hasExpired(busyTimeout))) {
                    failure = Failure::Busy;
                    places.clear();
                    why = QStringLiteral("another program kept writing the file");
                    return nullptr;
                }
                sqlite3_sleep(pause);
                paused += pause;
                continue;
            }
            cannotTake(base, unwritten, failed);
            break;
        }
    }
    if (failure == Failure::None)
        failure = Failure::CannotRead;
    return nullptr;
}

} // namespace platform
