#include "platform/RegisterCopy.h"

#include "platform/RunFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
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

// The bytes of from, whole, into a new file of this user's.
bool copyBytes(int from, const QByteArray& to) {
    const Descriptor out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0)
        return false;
    std::vector<char> buffer(1 << 18);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out.fd, buffer.data() + written, size_t(got - written));
            if (put < 0 && errno != EINTR)
                return false;
            written += put > 0 ? put : 0;
        }
        at += got;
    }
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
    return stateOf(QFile::encodeName(copy.file)) == copy.taken;
}

namespace {

enum class CopyOutcome { Taken, Busy, Changed, Failed };

// One try at a copy of file at target, in the state given back in taken.
CopyOutcome tryCopy(const QByteArray& file, const QByteArray& target, FileState& taken, QString& why) {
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
    bool copied = copyBytes(data.fd, target);
    if (copied && before.log.size > 0) {
        const Descriptor log(::open((file + "-wal").constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (log.fd < 0) {
            why = QStringLiteral("the log cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
            removeCopy(target);
            return CopyOutcome::Failed;
        }
        // The log may grow while it is copied: the copy reads it up to its last whole commit.
        copied = copyBytes(log.fd, target + "-wal");
    }
    // A journal that no writer holds is what a writer killed in the middle of its writes left:
    // the copy rolls it back as SQLite would roll back the file.
    const QByteArray journal = file + "-journal";
    struct stat journalStatus {};
    if (copied && ::stat(journal.constData(), &journalStatus) == 0 && journalStatus.st_size > 0 &&
        !writerAlive(data.fd)) {
        const Descriptor hot(::open(journal.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (hot.fd < 0) {
            why =
                QStringLiteral("the journal cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
            removeCopy(target);
            return CopyOutcome::Failed;
        }
        copied = copyBytes(hot.fd, target + "-journal");
    }
    if (!copied) {
        why =
            QStringLiteral("the copy could not be written: ") + QString::fromLocal8Bit(std::strerror(errno));
        removeCopy(target);
        return CopyOutcome::Failed;
    }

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

} // namespace

std::shared_ptr<const RegisterCopy> CopyToRead(const QString& file, int busyTimeout, Failure& failure,
                                               QString& why) {
    std::lock_guard lock(copies().mutex);
    const QByteArray name = QFile::encodeName(file);
    std::shared_ptr<const RegisterCopy>& latest = copies().latest[file];
    if (latest && stateOf(name) == latest->taken)
        return latest;
    const QString folder = RunFolder::OfThisRun();
    if (folder.isEmpty()) {
        failure = Failure::CannotRead;
        why = QStringLiteral("no private folder for a copy of the file");
        return nullptr;
    }
    QElapsedTimer waited;
    waited.start();
    for (int pause = 1;; pause = std::min(pause * 2, 16)) {
        const QString path = folder + QStringLiteral("/register-%1.data").arg(++copies().made);
        FileState taken;
        switch (tryCopy(name, QFile::encodeName(path), taken, why)) {
        case CopyOutcome::Taken:
            latest = std::make_shared<const RegisterCopy>(file, path, std::move(taken));
            return latest;
        case CopyOutcome::Failed:
            failure = Failure::CannotRead;
            return nullptr;
        case CopyOutcome::Busy:
        case CopyOutcome::Changed:
            break;
        }
        if (waited.hasExpired(busyTimeout)) {
            failure = Failure::Busy;
            why = QStringLiteral("another program kept writing the file");
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}

} // namespace platform
