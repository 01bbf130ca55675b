/*
 * Gives the tests control over the data layer and the system around it. A counting SQLite VFS, put
 * in front of the default once, counts file steps of one kind and runs a hook, such as a kill, at
 * a chosen step; the same setup turns on faults for a full disk, an index that cannot grow, failed
 * creations, and how holes and extents in the log index are reported. All this lives in atomic
 * globals that any thread's file steps read, and ResetDataFolder turns every fault off. Other
 * parts switch to the user nobody, run a child copy of the test program that holds file locks,
 * bound child processes and fill, add to or damage the register.
 */
#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/Clock.h"
#include "platform/IndexVfs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- The kill tests' counted file steps ----
// A VFS in front of SQLite's own that passes every call on and counts the steps of one kind.

// The kind counted, the count so far and the step whose hook runs, for steps on any thread.
std::atomic<testsupport::FileStep> countedKind{testsupport::FileStep::Change};
// Set to 0 by OnFileStep; rises only for steps of countedKind.
std::atomic<int> countedSteps{0};
std::atomic<int> hookedStep{0}; // 0: none
// Called from StepDone on whatever thread took the step.
std::function<void()> stepHook;
// When set, SleepCounted reports each pause as slept without sleeping.
std::atomic<bool> pausesTakeNoTime{false};
// Every pause asked through xSleep since the last OnFileStep, slept or not.
std::atomic<qint64> pausedMicroseconds{0};

// The hook runs on the step whose count equals hookedStep, so at most once per OnFileStep because
// the count only rises; with hookedStep 0 it never runs, since the count is at least 1 after an
// increment. OnFileStep(Sync, 3, h) runs h after the third sync returns.
void StepDone(testsupport::FileStep kind) {
    if (kind == countedKind && ++countedSteps == hookedStep)
        stepHook();
}

// Null until InstallCountingVfs, which also uses it to run only once.
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs countingVfs;
// One table shared by every counted file; iVersion follows the file opened last.
sqlite3_io_methods countingMethods;

// SQLite allocates countingVfs.szOsFile bytes for each file: this header first, then the real
// VFS's own file in the rest.
struct CountedFile {
    sqlite3_file base;
    sqlite3_file* real; // SQLite's own file, in the space right after this one
};

// base is the first member, so the sqlite3_file pointer SQLite passes is the CountedFile's.
sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<CountedFile*>(file)->real;
}

// Method is a pointer to a member of sqlite3_io_methods; the real file's table is called with the
// real file and the same arguments.
template <auto Method, typename... Arguments> int PassOn(sqlite3_file* file, Arguments... arguments) {
    return (Real(file)->pMethods->*Method)(Real(file), arguments...);
}

// Counts after the call has returned, whatever its result, so a hook that kills runs once the step
// has reached the real file.
template <auto Method, testsupport::FileStep kind, typename... Arguments>
int PassOnCounted(sqlite3_file* file, Arguments... arguments) {
    const int result = PassOn<Method>(file, arguments...);
    StepDone(kind);
    return result;
}

// A full disk: a write finds no room, and so does a log's index that has to grow.
std::atomic<bool> diskFull{false};
// ENOSPC unless DiskFull names another error.
std::atomic<int> diskFullError{ENOSPC};

// While the disk is full nothing reaches the real file and no Change step is counted.
int WriteOrNoRoom(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (!diskFull)
        return PassOnCounted<&sqlite3_io_methods::xWrite, testsupport::FileStep::Change>(file, data, amount,
                                                                                         offset);
    // As SQLite's own layer says it: a full disk as such, a quota by its system error only.
    errno = diskFullError;
    // ENOSPC gives SQLITE_FULL; any other error gives SQLITE_IOERR_WRITE, with errno left set to
    // it.
    return errno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

std::atomic<int> indexGrowthError{0};
std::atomic<bool> noAllocationAhead{false};

// An index that has to grow finds indexGrowthError (none with 0), however it is grown; where
// nothing can be allocated ahead, the allocation says so and the growth written meets it, as
// do the holes written.
void IndexHasNoRoom(int error) {
    // With no error and allocation ahead allowed, the fault is removed altogether; otherwise one
    // fault handles both.
    indexGrowthError = error;
    if (!error && !noAllocationAhead) {
        platform::SetIndexAllocationFault({});
        return;
    }
    // The lambda reads the atomics when the index grows, not when it is set, so later changes of
    // indexGrowthError reach it.
    platform::SetIndexAllocationFault([](const QByteArray& index, qint64 length, platform::IndexGrowth how) {
        // Refusing allocation ahead wins over the growth error, even when that is 0.
        if (noAllocationAhead && how == platform::IndexGrowth::Allocate)
            return EOPNOTSUPP;
        if (how == platform::IndexGrowth::Fill) // holes to write, for which there is no room
            return int(indexGrowthError);
        // Growth to a length the file already has meets no fault: a 32768-byte index asked for
        // 32768 gets 0, asked for 65536 gets indexGrowthError.
        struct stat status {};
        return ::stat(index.constData(), &status) == 0 && status.st_size >= length ? 0
                                                                                   : int(indexGrowthError);
    });
}

// How the layer under SQLite sees an index's holes and what its writes into an index meet.
std::atomic<testsupport::HoleReport> holeReport{testsupport::HoleReport::AsTheyAre};
std::atomic<int> indexWriteError{0};

// The index's holes told as SEEK_HOLE would, as the report has it.
off_t SeekReported(int fd, off_t offset, int whence) {
    // Only SEEK_HOLE and SEEK_DATA are reported; every other whence goes to lseek unchanged.
    struct stat status {};
    if (whence != SEEK_HOLE && whence != SEEK_DATA)
        return ::lseek(fd, offset, whence);
    if (::fstat(fd, &status) != 0)
        return -1;
    switch (holeReport.load()) {
    case testsupport::HoleReport::AsTheyAre:
        break;
    // SEEK_DATA still goes to the real lseek below. With a 32768-byte file, SEEK_HOLE from 4096
    // gives 32768 and from 32768 gives ENXIO.
    case testsupport::HoleReport::ExtentsOnly:
    case testsupport::HoleReport::ExtentsOfTheSystem:
        // No hole but the one every file has at its end.
        if (whence == SEEK_HOLE)
            return offset < status.st_size ? status.st_size : (errno = ENXIO, -1);
        break;
    // The whole file is one hole: SEEK_HOLE returns the offset asked, and SEEK_DATA always finds
    // no data.
    case testsupport::HoleReport::AllPastTheHeader:
        if (whence == SEEK_HOLE && offset < status.st_size)
            return offset;
        errno = ENXIO;
        return -1;
    // Each 4096-byte page is a 3072-byte hole followed by 1024 bytes of data. Offset 5000 lies 904
    // into its page, inside the hole: SEEK_HOLE gives 5000 and SEEK_DATA 7168. Offset 7500 lies
    // 3404 in, in data: SEEK_HOLE gives 8192, or the file size if smaller, and SEEK_DATA gives
    // 7500.
    case testsupport::HoleReport::SmallBlocks: {
        constexpr off_t kPage = 4096;
        constexpr off_t kBlock = 1024;
        if (offset >= status.st_size) {
            errno = ENXIO;
            return -1;
        }
        const off_t page = offset / kPage * kPage;
        const bool inHole = offset - page < kPage - kBlock;
        if (whence == SEEK_HOLE)
            return inHole ? offset : std::min(page + kPage, off_t(status.st_size));
        return inHole ? page + kPage - kBlock : offset;
    }
    }
    return ::lseek(fd, offset, whence);
}

// FS_IOC_FIEMAP as a file system answers it that keeps the holes SEEK_DATA and SEEK_HOLE see
// here, whether or not this file system has the call (tmpfs has not): the extents that meet the
// range asked, as many as fit, the file's last one flagged so, as the kernel flags it, also
// where a hole follows it to the file's end.
int ExtentsReported(int fd, unsigned long request, void* argument) {
    // Every request other than FS_IOC_FIEMAP goes to the real ioctl.
    if (request != FS_IOC_FIEMAP)
        return ::ioctl(fd, request, argument);
    auto* map = static_cast<struct fiemap*>(argument);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return -1;
    // The range asked is clipped to the file's size.
    const off_t end = std::min(off_t(map->fm_start + map->fm_length), off_t(status.st_size));
    map->fm_mapped_extents = 0;
    // Extents are found with the real lseek: SEEK_DATA for each start, then SEEK_HOLE for its end,
    // until the range or fm_extent_count runs out.
    for (off_t at = off_t(map->fm_start); at < end && map->fm_mapped_extents < map->fm_extent_count;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        // No data before the end stops the walk; the extents counted so far are the answer.
        if (data < 0 || data >= end)
            break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // A failed lseek returns -1, which fails the whole call with lseek's errno.
        if (hole <= data)
            return -1;
        fiemap_extent& extent = map->fm_extents[map->fm_mapped_extents++];
        // Zeroed first, so the fields not set below, flags among them, read 0.
        extent = {};
        extent.fe_logical = __u64(data);
        // There is no disk address to give, so the physical offset repeats the logical one.
        extent.fe_physical = __u64(data);
        extent.fe_length = __u64(hole - data);
        // LAST when the extent reaches the file's end or no data follows it.
        if (hole >= status.st_size || ::lseek(fd, hole, SEEK_DATA) < 0)
            extent.fe_flags = FIEMAP_EXTENT_LAST;
        at = hole;
    }
    return 0;
}

ssize_t WriteOrFail(int fd, const void* data, size_t size, off_t offset) {
    // With an error set nothing is written and errno carries it, as a failing pwrite would.
    if (const int error = indexWriteError) {
        errno = error;
        return -1;
    }
    return ::pwrite(fd, data, size, offset);
}

void UseIndexSystemCalls() {
    // An empty set puts the index layer back on its own system calls.
    if (holeReport == testsupport::HoleReport::AsTheyAre && !indexWriteError) {
        platform::SetIndexSystemCalls({});
        return;
    }
    // For ExtentsOfTheSystem the FIEMAP slot is left null, so ExtentsReported is not used while
    // seeks are still reported.
    platform::SetIndexSystemCalls(
        {SeekReported, holeReport == testsupport::HoleReport::ExtentsOfTheSystem ? nullptr : ExtentsReported,
         WriteOrFail});
}

// xShmBarrier returns void, which PassOn's int result cannot pass on.
void ShmBarrier(sqlite3_file* file) {
    Real(file)->pMethods->xShmBarrier(Real(file));
}

// The real file goes in the space right after the header. pMethods is set only where the real open
// set its own, since SQLite calls xClose only through a non-null pMethods; only a successful open
// counts as a Change step.
int OpenCounted(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* counted = reinterpret_cast<CountedFile*>(file);
    counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
    const int result = realVfs->xOpen(realVfs, name, counted->real, flags, outFlags);
    // The same version as the real file, so SQLite asks only for methods the real table has.
    if (counted->real->pMethods)
        countingMethods.iVersion = counted->real->pMethods->iVersion;
    counted->base.pMethods = counted->real->pMethods ? &countingMethods : nullptr;
    if (result == SQLITE_OK)
        StepDone(testsupport::FileStep::Change);
    return result;
}

// Counted as a Change whatever the deletion returns.
int DeleteCounted(sqlite3_vfs*, const char* name, int syncFolder) {
    const int result = realVfs->xDelete(realVfs, name, syncFolder);
    StepDone(testsupport::FileStep::Change);
    return result;
}

// Returns the full pause when pauses take no time; either way it adds to pausedMicroseconds and
// counts as a Wait step.
int SleepCounted(sqlite3_vfs*, int microseconds) {
    const int slept = pausesTakeNoTime ? microseconds : realVfs->xSleep(realVfs, microseconds);
    pausedMicroseconds += microseconds;
    StepDone(testsupport::FileStep::Wait);
    return slept;
}

// Registered as the default VFS, so only connections opened afterwards pass through it.
void InstallCountingVfs() {
    if (realVfs)
        return;
    // In front of the data layer's own, which allocates a log index as it grows.
    platform::UseIndexVfs();
    realVfs = sqlite3_vfs_find(nullptr);
    countingVfs = *realVfs;
    countingVfs.pNext = nullptr;
    countingVfs.zName = "counting";
    // Room for the header plus the real VFS's file: a real szOsFile of 120 gives
    // sizeof(CountedFile) + 120.
    countingVfs.szOsFile = int(sizeof(CountedFile)) + realVfs->szOsFile;
    countingVfs.xOpen = OpenCounted;
    countingVfs.xDelete = DeleteCounted;
    countingVfs.xSleep = SleepCounted;

    using Methods = sqlite3_io_methods;
    using Step = testsupport::FileStep;
    // Only reads, writes, truncations and syncs are counted, plus opens, deletions and sleeps at
    // the VFS; every other method passes straight on.
    countingMethods.xClose = PassOn<&Methods::xClose>;
    countingMethods.xRead = PassOnCounted<&Methods::xRead, Step::Read, void*, int, sqlite3_int64>;
    countingMethods.xWrite = WriteOrNoRoom;
    countingMethods.xTruncate = PassOnCounted<&Methods::xTruncate, Step::Change, sqlite3_int64>;
    countingMethods.xSync = PassOnCounted<&Methods::xSync, Step::Sync, int>;
    countingMethods.xFileSize = PassOn<&Methods::xFileSize, sqlite3_int64*>;
    countingMethods.xLock = PassOn<&Methods::xLock, int>;
    countingMethods.xUnlock = PassOn<&Methods::xUnlock, int>;
    countingMethods.xCheckReservedLock = PassOn<&Methods::xCheckReservedLock, int*>;
    countingMethods.xFileControl = PassOn<&Methods::xFileControl, int, void*>;
    countingMethods.xSectorSize = PassOn<&Methods::xSectorSize>;
    countingMethods.xDeviceCharacteristics = PassOn<&Methods::xDeviceCharacteristics>;
    countingMethods.xShmMap = PassOn<&Methods::xShmMap, int, int, int, void volatile**>;
    countingMethods.xShmLock = PassOn<&Methods::xShmLock, int, int, int>;
    countingMethods.xShmBarrier = ShmBarrier;
    countingMethods.xShmUnmap = PassOn<&Methods::xShmUnmap, int>;
    countingMethods.xFetch = PassOn<&Methods::xFetch, sqlite3_int64, int, void**>;
    countingMethods.xUnfetch = PassOn<&Methods::xUnfetch, sqlite3_int64, void*>;
    sqlite3_vfs_register(&countingVfs, 1);
}

// ---- Another user ----

const passwd* OrdinaryUser() {
    // Null when the system has no such account.
    return ::getpwnam("nobody");
}

// True when the user, in no group but their own, may pass through the folder and every
// folder above it.
bool Reaches(const passwd& user, const QString& folder) {
    // The canonical path resolves links and is empty for a folder that does not exist.
    QString up = QDir(folder).canonicalPath();
    if (up.isEmpty())
        return false;
    for (;;) {
        struct stat status {};
        if (::stat(QFile::encodeName(up).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        // The permission class is picked as for a user in their own group only. A folder of mode
        // 0750 owned by root and group root gives nobody S_IXOTH, which is not set, so false.
        const mode_t pass = status.st_uid == user.pw_uid   ? S_IXUSR
                            : status.st_gid == user.pw_gid ? S_IXGRP
                                                           : S_IXOTH;
        if (!(status.st_mode & pass))
            return false;
        if (up == QLatin1String("/"))
            return true;
        // QFileInfo::path goes one folder up; the walk ends at "/".
        up = QFileInfo(up).path();
    }
}

// The child's program and arguments, to name it in a failure.
QString Named(const QProcess& child) {
    return (QStringList{child.program()} + child.arguments()).join(QLatin1Char(' '));
}

// Fails the current test at the caller's place, for a child that did not end or say a line
// within the bound, and kills it.
void FailHung(QProcess& child, int boundMilliseconds, const char* what, const std::source_location& where) {
    // The bound is shown in whole seconds: 2500 ms shows as 2.
    const QString message = QStringLiteral("a child %1 within %2 s, killed: %3 (pid %4)")
                                .arg(QLatin1String(what))
                                .arg(boundMilliseconds / 1000)
                                .arg(Named(child))
                                .arg(child.processId());
    // Killed and waited for before the test fails; the wait takes the same bound again.
    child.kill();
    child.waitForFinished(boundMilliseconds);
    // The failure is placed at the caller's file and line from where, not here.
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
}

// ---- The holder of the data file ----

const char* const kHoldOption = "--hold";

// Says each line of its input back once done; ends with its input.
int HoldFile(const char* path) {
    // Exit codes: 2 when the file does not open, 3 when a lock fails, 0 once the input ends.
    const int file = ::open(path, O_RDWR | O_CLOEXEC);
    if (file < 0)
        return 2;
    // StartHolder waits for exactly this line.
    std::printf("open\n");
    std::fflush(stdout);
    char line[64];
    // A line starting with "lock" takes a write lock on the range; any other line releases it.
    // F_SETLK does not wait, so a range another process holds ends the holder with 3. A line
    // longer than 63 characters is read, and answered, in pieces.
    while (std::fgets(line, sizeof line, stdin)) {
        struct flock lock {};
        lock.l_type = std::strncmp(line, "lock", 4) == 0 ? F_WRLCK : F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000;
        lock.l_len = 512;
        if (::fcntl(file, F_SETLK, &lock) != 0)
            return 3;
        // Echoed only once the lock took effect, so TellHolder's answer means the lock is in
        // place.
        std::printf("%s", line);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

namespace testsupport {

void OnFileStep(FileStep kind, int step, std::function<void()> hook) {
    InstallCountingVfs();
    // hookedStep goes to 0 first and to its new value last, so a step counted meanwhile does not
    // match while the hook and count are being replaced.
    hookedStep = 0;
    stepHook = std::move(hook);
    countedKind = kind;
    countedSteps = 0;
    pausedMicroseconds = 0;
    hookedStep = step;
}

// The hook raises SIGKILL in the step's own thread once that step has returned.
void KillAfterFileStep(FileStep kind, int killAfter) {
    // No handler can soften SIGKILL: it is the system's own kill.
    OnFileStep(kind, killAfter, [] { ::raise(SIGKILL); });
}

int FileSteps() {
    return countedSteps;
}

// Truncated: 1500 microseconds give 1.
qint64 PausedMilliseconds() {
    return pausedMicroseconds / 1000;
}

// The error is stored before the flag, so a write that sees the flag reads the new error. The
// index then meets the same error; turning the disk back on clears the growth error too, but not
// noAllocationAhead.
void DiskFull(bool full, int error) {
    InstallCountingVfs();
    diskFullError = error;
    diskFull = full;
    IndexHasNoRoom(full ? error : 0);
}

// Only the index's growth fails; writes to the files go through.
void IndexCannotGrow(bool full, int error) {
    InstallCountingVfs();
    IndexHasNoRoom(full ? error : 0);
}

void NoAllocationAhead(bool none) {
    InstallCountingVfs();
    noAllocationAhead = none;
    // Applied again with the current growth error, so the fault follows the new flag.
    IndexHasNoRoom(indexGrowthError);
}

// Changes only the index layer's system calls; the counting VFS is not needed.
void ReportHoles(HoleReport how) {
    holeReport = how;
    UseIndexSystemCalls();
}

// With fm_extent_count 0 the call only counts extents; false when the file does not open or the
// file system has no FIEMAP.
bool TellsExtents(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct fiemap map {};
    map.fm_length = FIEMAP_MAX_OFFSET;
    const bool tells = ::ioctl(fd, FS_IOC_FIEMAP, &map) == 0;
    ::close(fd);
    return tells;
}

void IndexWritesFail(bool fail, int error) {
    indexWriteError = fail ? error : 0;
    UseIndexSystemCalls();
}

// Only creating a file whose path ends in ending and does not exist yet fails with error; existing
// files open as before.
void NoFreeFiles(bool none, const QByteArray& ending, int error) {
    InstallCountingVfs();
    if (!none) {
        platform::SetCreationFault({});
        return;
    }
    platform::SetCreationFault([ending, error](const QByteArray& path) {
        return path.endsWith(ending) && ::access(path.constData(), F_OK) != 0 ? error : 0;
    });
}

// Opens the -shm file beside the database and punches a hole into every all-zero 4096-byte page
// after the first, keeping the size; the last, partial page is never touched. A 32768-byte index
// has the seven pages from 4096 to 28672 checked.
SparseIndex::SparseIndex(const QString& database)
    : myFile(::open(QFile::encodeName(database + QStringLiteral("-shm")).constData(), O_RDWR | O_CLOEXEC)) {
    struct stat status {};
    if (myFile < 0 || ::fstat(myFile, &status) != 0)
        return;
    constexpr off_t kPage = 4096;
    for (off_t at = kPage; at + kPage <= status.st_size; at += kPage) {
        char page[kPage];
        if (::pread(myFile, page, sizeof page, at) != kPage ||
            std::any_of(page, page + kPage, [](char c) { return c != 0; }))
            continue;
        // Linux accepts FALLOC_FL_PUNCH_HOLE only together with FALLOC_FL_KEEP_SIZE; each page
        // punched adds 1 to myHoles.
        myHoles += ::fallocate(myFile, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, kPage) == 0;
    }
}

SparseIndex::~SparseIndex() {
    if (myFile >= 0)
        ::close(myFile);
}

bool SparseIndex::HasHoles() const {
    struct stat status {};
    // True when the first hole after the first page starts before the file's end; the hole every
    // file has at its end does not count.
    return myFile >= 0 && ::fstat(myFile, &status) == 0 && ::lseek(myFile, 4096, SEEK_HOLE) < status.st_size;
}

void PausesTakeNoTime(bool none) {
    InstallCountingVfs();
    pausesTakeNoTime = none;
}

// Every fault is turned off before the folder goes, so removing and starting again meet none.
void ResetDataFolder() {
    diskFull = false;
    indexGrowthError = 0;
    noAllocationAhead = false;
    platform::SetIndexAllocationFault({});
    holeReport = HoleReport::AsTheyAre;
    indexWriteError = 0;
    UseIndexSystemCalls();
    platform::SetCreationFault({});
    QDir(TheCore::DataFolderPath()).removeRecursively();
    // A new file there is another file than the one an earlier start found.
    TheCore::ForgetStart();
    platform::ForgetReadsHeldOff();
    App()->ShowWelcomeWindow = false;
    App()->StartupProblem.clear();
    App()->StartupHeadline.clear();
    App()->StartupCopyFolders.clear();
    App()->DatabaseEngine = "SQLlite";
}

bool StartRegister(const QDateTime& now) {
    ResetDataFolder();
    // The clock is set before the start, so the start reads this time.
    platform::Clock::SetNow(now);
    // Only a start makes the data file.
    const bool created = TheCore::Start().created;
    // Set after the start, which may have asked for the welcome sheet.
    App()->ShowWelcomeWindow = false; // a new file would greet with the welcome sheet
    return created;
}

bool EmptyRegister() {
    // Leases go before keys and contacts; at the first failure the tables already emptied stay
    // empty.
    for (const char* table : {"Leases", "Keys", "Contacts"})
        if (!Run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))))
            return false;
    return true;
}

bool Run(const QString& statement, const platform::SQLParameters& parameters) {
    return TheCore().RunSQL(statement, parameters);
}

// -1 both for a failed query and for one with no row.
qint64 Number(const QString& statement, const platform::SQLParameters& parameters) {
    const auto rows = TheCore().SQL(statement, parameters);
    return rows && !rows->EOF_() ? rows->IntegerAt(0) : -1;
}

QString Text(const QString& statement, const platform::SQLParameters& parameters) {
    const auto rows = TheCore().SQL(statement, parameters);
    return rows && !rows->EOF_() ? rows->StringAt(0) : QStringLiteral("<none>");
}

qint64 RowCount(const QString& table) {
    // The table name goes into the statement as it stands, not as a parameter.
    return Number(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
}

// more runs before the short name is derived, so its changes shape it; nullptr when the save
// fails.
ContactPtr AddContact(const QString& vorname, const QString& nachname,
                      const std::function<void(OBJECT_Contact&)>& more) {
    auto contact = std::make_shared<OBJECT_Contact>();
    contact->Vorname = vorname;
    contact->Nachname = nachname;
    if (more)
        more(*contact);
    contact->Shortname = contact->DerivedShortname();
    return contact->Save() ? contact : nullptr;
}

KeyPtr AddKey(const QString& number, const QString& shortname, const QString& serial,
              records::KeyStatus status) {
    auto key = std::make_shared<OBJECT_Key>();
    key->KeyNumber = number;
    key->Shortname = shortname;
    key->Serial = serial;
    key->Status = status;
    // nullptr when the save fails.
    return key->Save() ? key : nullptr;
}

LeasePtr AddLease(const KeyPtr& key, const ContactPtr& contact, records::LeaseStatus status,
                  const platform::OptionalDate& start, const platform::OptionalDate& estEnd,
                  const platform::OptionalDate& end) {
    // A null key or contact leaves that side's fields at their defaults; the contact's short name
    // is derived again, not read from the contact.
    auto lease = std::make_shared<OBJECT_Lease>();
    if (key) {
        lease->KeyID = key->Identifier;
        lease->KeyNumber = key->KeyNumber;
        lease->KeySerial = key->Serial;
        lease->Shortname = key->Shortname;
    }
    if (contact) {
        lease->ContactID = contact->Identifier;
        lease->ContactShortname = contact->DerivedShortname();
    }
    lease->Status = status;
    lease->StartDate = start;
    lease->EstEndDate = estEnd;
    lease->EndDate = end;
    return lease->Save() ? lease : nullptr;
}

bool AddLeaseRow(records::LeaseStatus status, const QString& keyNumber, const QString& keyName,
                 const QString& contact, const QVariant& start, const QVariant& estEnd) {
    // Written around the record classes: no KeyID or ContactID, and the dates go in as the
    // QVariants given.
    return Run(
        QStringLiteral("INSERT INTO Leases (Status, KeyNumber, Shortname, ContactShortname, StartDate, "
                       "EstEndDate) VALUES (?, ?, ?, ?, ?, ?)"),
        {records::Stored(status), keyNumber, keyName, contact, start, estEnd});
}

bool FillAndDamageRegister(int leases) {
    // A recursive count from 1 to leases feeds one INSERT per table: with 3, keys 1 to 3 become
    // 'K-1' 'Door 1' and so on, and lease i points to key i.
    const QString fill =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO %2 SELECT %3 FROM n");
    TheCore core;
    if (!core.RunSQL(fill.arg(leases).arg(QStringLiteral("Keys (Identifier, KeyNumber, Shortname, Status)"),
                                          QStringLiteral("i, 'K-' || i, 'Door ' || i, 1"))) ||
        !core.RunSQL(fill.arg(leases).arg(
            QStringLiteral("Leases (KeyID, Status, KeyNumber, Shortname, ContactShortname, StartDate, "
                           "EstEndDate)"),
            QStringLiteral("i, 1, 'K-' || i, 'Door ' || i, 'Holder ' || i, '2020-01-01 09:00:00', "
                           "'2020-02-01 09:00:00'"))))
        return false;
    // Every connection is closed by now: the log has gone into the file.
    QFile file(TheCore::DataFilePath());
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The file is read as 1024-byte pages; a file of 100 pages is overwritten at 20780, 41260,
    // 61740 and 82220.
    constexpr qint64 kPage = 1024;
    const qint64 pages = file.size() / kPage;
    // Fewer than 40 pages give false with nothing written.
    if (pages < 40)
        return false;
    for (int part = 1; part <= 4; ++part) {
        if (!file.seek((pages * part / 5) * kPage + 300) || file.write(QByteArray(200, '\x5a')) != 200)
            return false;
    }
    return true;
}

OrdinaryUserFolder::OrdinaryUserFolder() {
    // As root, nobody must be able to pass into the folder, so several places are tried in turn;
    // the first that works is kept.
    QStringList places{QDir::tempPath()};
    const passwd* user = nullptr;
    if (::geteuid() == 0) {
        user = OrdinaryUser();
        if (!user) {
            myError = QStringLiteral("there is no user \"nobody\"");
            return;
        }
        // A private temporary folder (0700, as mktemp -d makes it) is closed to that user.
        places << QStringLiteral("/tmp") << QStringLiteral("/var/tmp") << QStringLiteral("/dev/shm");
    }
    for (const QString& place : std::as_const(places)) {
        // A place nobody cannot reach is skipped without changing myError.
        if (user && !Reaches(*user, place))
            continue;
        QByteArray name = QFile::encodeName(place + QStringLiteral("/fendrel-test-user-XXXXXX"));
        // mkdtemp fills in the XXXXXX of name in place, so name then holds the folder's path.
        if (!::mkdtemp(name.data())) {
            myError = QStringLiteral("cannot make a folder in %1: %2")
                          .arg(place, QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        myPath = QFile::decodeName(name);
        // A failed chown ends the search; no further place is tried.
        if (user && ::chown(name.constData(), user->pw_uid, user->pw_gid) != 0) {
            myError = QStringLiteral("cannot give %1 to nobody").arg(myPath);
            QDir(myPath).removeRecursively();
            myPath.clear();
            return;
        }
        myError.clear();
        return;
    }
    // Reached only when every place was skipped or failed; an error from a failed mkdtemp stays as
    // it is.
    if (myError.isEmpty())
        myError = QStringLiteral("none of %1 lets nobody pass").arg(places.join(QStringLiteral(", ")));
}

OrdinaryUserFolder::~OrdinaryUserFolder() {
    if (!myPath.isEmpty())
        QDir(myPath).removeRecursively();
}

bool OrdinaryUserFolder::isValid() const {
    return !myPath.isEmpty();
}

QString OrdinaryUserFolder::errorString() const {
    return myError;
}

QString OrdinaryUserFolder::path() const {
    return myPath;
}

QString OrdinaryUserFolder::filePath(const QString& name) const {
    return myPath + QLatin1Char('/') + name;
}

bool GiveToOrdinaryUser(const QString& folder) {
    // Without root nothing is changed and true is returned.
    if (::geteuid() != 0)
        return true;
    const passwd* user = OrdinaryUser();
    // True only when the folder now belongs to nobody and nobody can pass through it and every
    // folder above.
    return user && ::chown(QFile::encodeName(folder).constData(), user->pw_uid, user->pw_gid) == 0 &&
           Reaches(*user, folder);
}

bool BecomeOrdinaryUser() {
    if (::geteuid() != 0)
        return true;
    const passwd* nobody = OrdinaryUser();
    // Groups and group id go before the user id, which root must still be to change them; the last
    // check confirms root is gone. The process stays nobody for good.
    return nobody && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
           ::setuid(nobody->pw_uid) == 0 && ::geteuid() != 0;
}

std::optional<int> HoldIfAsked(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], kHoldOption) == 0)
        return HoldFile(argv[2]);
    return std::nullopt;
}

bool StartHolder(QProcess& holder, const QString& file) {
    // Starts this same program as the holder; waitForStarted(-1) waits without bound.
    holder.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHoldOption), file});
    // The bound only tells a holder that died.
    return holder.waitForStarted(-1) && holder.waitForReadyRead(60000) &&
           holder.readAllStandardOutput() == "open\n";
}

bool TellHolder(QProcess& holder, const QByteArray& line) {
    holder.write(line + '\n');
    QByteArray said;
    // The bound only tells a holder that died.
    while (!said.endsWith('\n') && holder.waitForReadyRead(60000))
        said += holder.readAllStandardOutput();
    return said == line + '\n';
}

bool Ends(QProcess& child, int boundMilliseconds, std::source_location where) {
    // A child that never started fails the test at once, without waiting.
    if (child.error() == QProcess::FailedToStart) {
        QTest::qFail(qPrintable(QStringLiteral("a child did not start: ") + Named(child)), where.file_name(),
                     int(where.line()));
        return false;
    }
    // waitForFinished returns false for a child that had already ended, so the state is checked
    // once more after it.
    if (child.state() == QProcess::NotRunning || child.waitForFinished(boundMilliseconds) ||
        child.state() == QProcess::NotRunning)
        return true;
    FailHung(child, boundMilliseconds, "did not end", where);
    return false;
}

bool SaysLine(QProcess& child, int boundMilliseconds, std::source_location where) {
    const QDeadlineTimer deadline(boundMilliseconds);
    // Waits in slices of the remaining time, at least 1 ms, until a whole line, the child's end or
    // the deadline.
    while (!child.canReadLine() && child.state() != QProcess::NotRunning && !deadline.hasExpired())
        child.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    if (child.canReadLine())
        return true;
    // A child that ended without a whole line gives false without failing the test.
    if (child.state() != QProcess::NotRunning)
        FailHung(child, boundMilliseconds, "said no line", where);
    return false;
}

} // namespace testsupport
