#include "IndexVfs.h"

#include "Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

sqlite3_vfs* below = nullptr; // the layer this one passes on to: SQLite's own
sqlite3_vfs indexVfs;

// A database file as SQLite tells one from another: by its device and inode, whatever its name.
using FileId = std::pair<dev_t, ino_t>;

struct IndexedFile {
    sqlite3_file base;
    sqlite3_file* real; // the layer below's file, in the space right after this one
    const char* path;   // a main database file's name (SQLite keeps it until the close); else null
    FileId id;          // of a main database file that SQLite opened
    bool mapsIndex;     // counted among the users of the file's index
};

IndexedFile* Indexed(sqlite3_file* file) {
    return reinterpret_cast<IndexedFile*>(file);
}

template <auto Method, typename... Arguments> int PassOn(sqlite3_file* file, Arguments... arguments) {
    sqlite3_file* real = Indexed(file)->real;
    return (real->pMethods->*Method)(real, arguments...);
}

// The errno of this thread's last failure that SQLite's own layer would say otherwise: an index
// that could not grow for want of room, or a file that SQLite could not make for want of room
// (a disk without free files, a quota), which SQLite tries once more to only read it, so that
// this try's errno (ENOENT) would be the failure's system error. It is that failure's only: an
// open or a mapping, which may keep one, begins without it; any other operation of the layer
// that fails takes it away.
thread_local int keptError = 0;

// What SQLite answers that is no failure: a read past the end (SQLite reads so a new, empty
// file), a control it does not know, a file to delete that is not there.
bool Failed(int rc) {
    return rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ && rc != SQLITE_NOTFOUND &&
           rc != SQLITE_IOERR_DELETE_NOENT;
}

int Noted(int rc) {
    if (Failed(rc))
        keptError = 0;
    return rc;
}

template <auto Method, typename... Arguments> int PassOnFailing(sqlite3_file* file, Arguments... arguments) {
    return Noted(PassOn<Method>(file, arguments...));
}

void ShmBarrier(sqlite3_file* file) {
    sqlite3_file* real = Indexed(file)->real;
    real->pMethods->xShmBarrier(real);
}

// The log index of a database file, as SQLite keeps one for the process: closing any
// descriptor of a file drops every lock the process holds on it, SQLite's own on the index
// among them, so this layer's descriptors of it are closed only when no connection of the
// process may hold one. A connection counts from before SQLite maps the index for it until
// after SQLite has unmapped it or closed the file.
struct OpenIndex {
    int users = 0;
    int fd = -1;                  // the index this layer allocates through
    std::vector<int> replaced;    // of index files since removed or replaced
    std::optional<FileId> mapped; // the index file SQLite opened for the process, once seen
    bool writesGrowth = false;    // its file system cannot allocate ahead: zeros are written
};

std::mutex indexMutex;
std::map<FileId, OpenIndex> openIndexes; // by the database file, as SQLite keeps its indexes
std::function<int(const QByteArray&, qint64, IndexGrowth)> allocationFault;
IndexSystemCalls systemCalls; // a test's in place of the system's own

off_t Seek(int fd, off_t offset, int whence) {
    return systemCalls.seek ? systemCalls.seek(fd, offset, whence) : ::lseek(fd, offset, whence);
}

int Control(int fd, unsigned long request, void* argument) {
    return systemCalls.control ? systemCalls.control(fd, request, argument) : ::ioctl(fd, request, argument);
}

ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) {
    return systemCalls.write ? systemCalls.write(fd, data, size, offset) : ::pwrite(fd, data, size, offset);
}

int (*systemOpen)(const char*, int, int) = nullptr;
int (*systemFstat)(int, struct stat*) = nullptr;

// The file that SQLite looks at (fstat) last while it opens a main database file on this
// thread: the database file itself, by which SQLite keeps the file's index.
thread_local bool noting = false;
thread_local std::optional<FileId> noted;

int FstatNoting(int fd, struct stat* status) {
    const int rc = systemFstat(fd, status);
    if (rc == 0 && noting)
        noted = FileId{status->st_dev, status->st_ino};
    return rc;
}

// The log index that SQLite opens on this thread while this layer passes a mapping on: the file
// SQLite then maps for every connection of the process, whatever is at its name later.
thread_local bool notingIndex = false;
thread_local std::optional<FileId> notedIndex;

std::mutex faultMutex;
std::function<int(const QByteArray&)> creationFault;

int FaultFor(const char* path) {
    std::lock_guard lock(faultMutex);
    return creationFault ? creationFault(QByteArray(path)) : 0;
}

int OpenNoting(const char* path, int flags, int mode) {
    int fd = -1;
    const int fault = (flags & O_CREAT) ? FaultFor(path) : 0;
    if (fault)
        errno = fault;
    else
        fd = systemOpen ? systemOpen(path, flags, mode) : ::open(path, flags, mode);
    // A file that could not be made; its second try, only to read it, keeps what the first met.
    if (fd < 0 && (flags & O_CREAT))
        keptError = IsNoRoom(errno) ? errno : 0;
    struct stat status {};
    if (fd >= 0 && notingIndex && ::fstat(fd, &status) == 0)
        notedIndex = FileId{status.st_dev, status.st_ino};
    return fd;
}

void Count(IndexedFile* file) {
    if (file->mapsIndex)
        return;
    file->mapsIndex = true;
    std::lock_guard lock(indexMutex);
    ++openIndexes[file->id].users;
}

void Release(IndexedFile* file) {
    if (!file->mapsIndex)
        return;
    file->mapsIndex = false;
    std::lock_guard lock(indexMutex);
    const auto it = openIndexes.find(file->id);
    if (it == openIndexes.end() || --it->second.users > 0)
        return;
    // No connection of the process has the index mapped: SQLite has let go of it, and of its
    // locks on it.
    if (it->second.fd >= 0)
        ::close(it->second.fd);
    for (const int fd : it->second.replaced)
        ::close(fd);
    openIndexes.erase(it);
}

// Whether fd is still the file at path: not removed, nor another file put there since.
bool StillAt(int fd, const char* path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::stat(path, &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int Fault(const std::string& index, off_t length, IndexGrowth how) {
    return allocationFault ? allocationFault(QByteArray::fromStdString(index), length, how) : 0;
}

// The layer's descriptor of the index file that SQLite maps for the process, or -1: where the
// index was removed and another program made one anew, SQLite still maps the one removed, and
// what is written goes only where this process holds the log's write lock.
int MappedFd(const OpenIndex& open) {
    if (!open.mapped)
        return open.fd;
    const auto isMapped = [&open](int fd) {
        struct stat status {};
        return fd >= 0 && ::fstat(fd, &status) == 0 && FileId{status.st_dev, status.st_ino} == *open.mapped;
    };
    if (isMapped(open.fd))
        return open.fd;
    const auto it = std::find_if(open.replaced.begin(), open.replaced.end(), isMapped);
    return it != open.replaced.end() ? *it : -1;
}

// Writes size bytes of data at offset of fd, all of them; 0, or the errno of the write that
// failed (a write that took nothing, as one that finds no room).
int WriteAll(int fd, const char* data, size_t size, off_t offset) {
    for (size_t done = 0; done < size;) {
        const ssize_t written = WriteAt(fd, data + done, size - done, offset + off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        done += size_t(written);
    }
    return 0;
}

constexpr size_t kChunk = 4096;

// Writes zeros over [from, to) of fd; 0, or the errno of the write that failed.
int WriteZeros(int fd, off_t from, off_t to) {
    static const char zeros[kChunk] = {};
    for (off_t at = from; at < to; at += off_t(kChunk)) {
        if (const int error = WriteAll(fd, zeros, size_t(std::min<off_t>(to - at, kChunk)), at))
            return error;
    }
    return 0;
}

// Writes [from, to) of fd back as it reads: a hole reads as zeros and gets them, and a range
// that holds data keeps it while its blocks are allocated. 0, or the errno of the read or the
// write that failed.
int WriteBack(int fd, off_t from, off_t to) {
    char bytes[kChunk];
    for (off_t at = from; at < to;) {
        const ssize_t read = ::pread(fd, bytes, size_t(std::min<off_t>(to - at, kChunk)), at);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return errno;
        if (read == 0) // the file's end: nothing there to keep
            return 0;
        if (const int error = WriteAll(fd, bytes, size_t(read), at))
            return error;
        at += read;
    }
    return 0;
}

// Grows the index to length by writing zeros to each block beyond its end. Only the connection
// that holds the log's write lock grows the index, so no other has anything there yet.
int WriteGrowth(int fd, const std::string& index, off_t length) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size >= length)
        return 0;
    if (const int fault = Fault(index, length, IndexGrowth::Write))
        return fault;
    return WriteZeros(fd, status.st_size, length);
}

// The bytes of an index that every connection writes (the two copies of its header and what
// readers and checkpoints note after them), whatever lock it holds; the rest only the holder
// of the log's write lock writes.
constexpr off_t kIndexHeader = 136;

// The holes of fd's first size bytes, from the header's end on: where SEEK_HOLE tells them, or
// else the ranges between the extents the file system reports (FIEMAP).
std::vector<std::pair<off_t, off_t>> HolesOf(int fd, off_t size) {
    std::vector<std::pair<off_t, off_t>> holes;
    const auto add = [&holes](off_t from, off_t to) {
        from = std::max(from, kIndexHeader);
        if (from < to)
            holes.emplace_back(from, to);
    };
    for (off_t at = kIndexHeader; at < size;) {
        const off_t hole = Seek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= size)
            break;
        const off_t data = Seek(fd, hole, SEEK_DATA);
        at = data < 0 || data > size ? size : data;
        add(hole, at);
    }
#ifdef __linux__
    // A file system that tells no holes that way (ext2's own driver), though the file has fewer
    // blocks than it is long: the ranges between its extents.
    struct stat status {};
    if (!holes.empty() || ::fstat(fd, &status) != 0 || off_t(status.st_blocks) * 512 >= size)
        return holes;
    constexpr unsigned kExtents = 64;
    union {
        struct fiemap map;
        char bytes[sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent)];
    } asked;
    for (off_t at = 0; at < size;) {
        std::memset(&asked, 0, sizeof asked);
        asked.map.fm_start = __u64(at);
        asked.map.fm_length = __u64(size - at);
        asked.map.fm_extent_count = kExtents;
        if (Control(fd, FS_IOC_FIEMAP, &asked.map) != 0)
            return {};
        const __u32 extents = asked.map.fm_mapped_extents;
        for (__u32 i = 0; i < extents; ++i) {
            const fiemap_extent& extent = asked.map.fm_extents[i];
            add(at, std::min(off_t(extent.fe_logical), size));
            at = std::max(at, off_t(extent.fe_logical + extent.fe_length));
        }
        if (extents == 0 || (asked.map.fm_extents[extents - 1].fe_flags & FIEMAP_EXTENT_LAST)) {
            add(at, size);
            break;
        }
    }
#endif
    return holes;
}

// Where the file system cannot allocate ahead, another program's SQLite grows the index by a
// byte at the end of each memory page, which on blocks smaller than a page leaves holes; the
// first frame of a region clears the whole region through the mapping, and a hole that finds no
// room then ends the process by SIGBUS. So once this process holds the log's write lock, and no
// other writes the index beyond its header, its holes are written: 0, or the errno when the
// disk has no room for them. A file system may tell a range as a hole that holds what another
// program wrote through its mapping (it allocates such pages only as it writes them back), so
// each is written back as it reads, never with zeros.
int FillHoles(const IndexedFile* file) {
    std::lock_guard lock(indexMutex);
    const auto it = openIndexes.find(file->id);
    if (it == openIndexes.end() || !it->second.writesGrowth)
        return 0;
    const int fd = MappedFd(it->second);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return 0;
    const auto holes = HolesOf(fd, status.st_size);
    if (holes.empty())
        return 0;
    int result = Fault(std::string(file->path) + "-shm", status.st_size, IndexGrowth::Fill);
    for (auto hole = holes.begin(); !result && hole != holes.end(); ++hole)
        result = WriteBack(fd, hole->first, hole->second);
    return IsNoRoom(result) ? result : 0;
}

// Allocates the first length bytes of the index, growing it to that length unless keepSize.
// 0 when that is done or cannot be done here (the file system cannot allocate ahead, say: SQLite
// then grows it its own way); the errno when the disk has no room.
int Allocate(const IndexedFile* file, off_t length, bool keepSize) {
    const std::string index = std::string(file->path) + "-shm";
    std::lock_guard lock(indexMutex);
    OpenIndex& open = openIndexes[file->id];
    // SQLite maps the file now at the index's name: one removed or replaced since is not it.
    // Its descriptor stays open while SQLite may still hold locks on that file.
    if (open.fd >= 0 && !StillAt(open.fd, index.c_str())) {
        open.replaced.push_back(open.fd);
        open.fd = -1;
    }
    if (open.fd < 0)
        open.fd = ::open(index.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (open.fd < 0)
        return 0;
    int result = Fault(index, length, IndexGrowth::Allocate);
    if (!result) {
        do {
#ifdef __linux__
            result = ::fallocate(open.fd, keepSize ? FALLOC_FL_KEEP_SIZE : 0, 0, length) == 0 ? 0 : errno;
#else
            (void)keepSize;
            result = ::posix_fallocate(open.fd, 0, length);
#endif
        } while (result == EINTR);
    }
    // A file system that cannot allocate ahead (ext3, say): the growth is written instead.
    if (result == EOPNOTSUPP || result == ENOSYS) {
        open.writesGrowth = true;
        const int mapped = MappedFd(open);
        result = keepSize || mapped < 0 ? 0 : WriteGrowth(mapped, index, length);
    }
    return IsNoRoom(result) ? result : 0;
}

int ShmMap(sqlite3_file* file, int region, int regionSize, int extend, void volatile** mapped) {
    IndexedFile* indexed = Indexed(file);
    sqlite3_file* real = indexed->real;
    keptError = 0;
    if (!indexed->path)
        return real->pMethods->xShmMap(real, region, regionSize, extend, mapped);
    // Counted before SQLite maps the index for it, and so takes its locks on it.
    Count(indexed);
    // Asked first not to grow it: SQLite opens the index (cutting it to nothing when no
    // connection has it open) and maps the region when the file is long enough.
    notingIndex = true;
    notedIndex.reset();
    int rc = real->pMethods->xShmMap(real, region, regionSize, 0, mapped);
    notingIndex = false;
    if (notedIndex) {
        std::lock_guard lock(indexMutex);
        openIndexes[indexed->id].mapped = notedIndex;
    }
    if (rc != SQLITE_OK)
        return extend ? real->pMethods->xShmMap(real, region, regionSize, extend, mapped) : rc;
    if (!*mapped && !extend)
        return SQLITE_OK;
    // SQLite maps whole memory pages; a page may hold several regions.
    static const long pageSize = std::max(::sysconf(_SC_PAGESIZE), 1L);
    const long perMap = std::max(pageSize / regionSize, 1L);
    const off_t length = off_t((region + perMap) / perMap) * perMap * regionSize;
    if (const int error = Allocate(indexed, length, !extend)) {
        *mapped = nullptr;
        keptError = error;
        errno = error;
        return SQLITE_IOERR_SHMSIZE;
    }
    if (!*mapped)
        rc = real->pMethods->xShmMap(real, region, regionSize, extend, mapped);
    return rc;
}

// The log's write lock is the first of the index's locks.
constexpr int kWriteLock = 0;

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    const int rc = PassOnFailing<&sqlite3_io_methods::xShmLock>(file, offset, n, flags);
    if (rc != SQLITE_OK || offset != kWriteLock || flags != (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) ||
        !Indexed(file)->path)
        return rc;
    if (const int error = FillHoles(Indexed(file))) {
        PassOn<&sqlite3_io_methods::xShmLock>(file, offset, n, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
        keptError = error;
        errno = error;
        return SQLITE_IOERR_SHMSIZE;
    }
    return rc;
}

int ShmUnmap(sqlite3_file* file, int deleteIndex) {
    const int rc = PassOnFailing<&sqlite3_io_methods::xShmUnmap>(file, deleteIndex);
    Release(Indexed(file));
    return rc;
}

int Close(sqlite3_file* file) {
    const int rc = PassOnFailing<&sqlite3_io_methods::xClose>(file);
    Release(Indexed(file));
    return rc;
}

// This layer's methods for each set of methods of the layer below (SQLite's own has one for
// each way of locking).
sqlite3_io_methods* MethodsFor(const sqlite3_io_methods* real) {
    static std::mutex mutex;
    static std::vector<std::pair<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>> known;
    std::lock_guard lock(mutex);
    for (const auto& [theirs, ours] : known) {
        if (theirs == real)
            return ours.get();
    }
    using Methods = sqlite3_io_methods;
    auto methods = std::make_unique<Methods>();
    methods->iVersion = real->iVersion;
    methods->xClose = Close;
    methods->xRead = PassOnFailing<&Methods::xRead, void*, int, sqlite3_int64>;
    methods->xWrite = PassOnFailing<&Methods::xWrite, const void*, int, sqlite3_int64>;
    methods->xTruncate = PassOnFailing<&Methods::xTruncate, sqlite3_int64>;
    methods->xSync = PassOnFailing<&Methods::xSync, int>;
    methods->xFileSize = PassOnFailing<&Methods::xFileSize, sqlite3_int64*>;
    methods->xLock = PassOnFailing<&Methods::xLock, int>;
    methods->xUnlock = PassOnFailing<&Methods::xUnlock, int>;
    methods->xCheckReservedLock = PassOnFailing<&Methods::xCheckReservedLock, int*>;
    methods->xFileControl = PassOnFailing<&Methods::xFileControl, int, void*>;
    methods->xSectorSize = PassOn<&Methods::xSectorSize>;
    methods->xDeviceCharacteristics = PassOn<&Methods::xDeviceCharacteristics>;
    if (real->iVersion >= 2) {
        methods->xShmMap = real->xShmMap ? ShmMap : nullptr;
        methods->xShmLock = real->xShmLock ? ShmLock : nullptr;
        methods->xShmBarrier = real->xShmBarrier ? ShmBarrier : nullptr;
        methods->xShmUnmap = real->xShmUnmap ? ShmUnmap : nullptr;
    }
    if (real->iVersion >= 3) {
        methods->xFetch = PassOnFailing<&Methods::xFetch, sqlite3_int64, int, void**>;
        methods->xUnfetch = PassOnFailing<&Methods::xUnfetch, sqlite3_int64, void*>;
    }
    known.emplace_back(real, std::move(methods));
    return known.back().second.get();
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    IndexedFile* indexed = Indexed(file);
    indexed->real = reinterpret_cast<sqlite3_file*>(indexed + 1);
    indexed->path = nullptr;
    indexed->id = {};
    indexed->mapsIndex = false;
    keptError = 0;
    const bool main = (flags & SQLITE_OPEN_MAIN_DB) && name;
    noting = main;
    noted.reset();
    const int rc = below->xOpen(below, name, indexed->real, flags, outFlags);
    noting = false;
    struct stat status {};
    if (rc == SQLITE_OK && main && !systemFstat && ::stat(name, &status) == 0)
        noted = FileId{status.st_dev, status.st_ino};
    // A file whose identity SQLite's own layer did not show this one is left to SQLite alone.
    if (rc == SQLITE_OK && main && noted) {
        indexed->path = name;
        indexed->id = *noted;
    }
    indexed->base.pMethods = indexed->real->pMethods ? MethodsFor(indexed->real->pMethods) : nullptr;
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
    return Noted(below->xDelete(below, name, syncFolder));
}

int Access(sqlite3_vfs*, const char* name, int flags, int* result) {
    return Noted(below->xAccess(below, name, flags, result));
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return Noted(below->xFullPathname(below, name, size, out));
}

int GetLastError(sqlite3_vfs*, int size, char* message) {
    // Not taken back once asked for: SQLite may ask more than once for the same failure.
    if (keptError)
        return keptError;
    return below->xGetLastError ? below->xGetLastError(below, size, message) : 0;
}

} // namespace

void UseIndexVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        below = sqlite3_vfs_find(nullptr);
        if (!below)
            return;
        indexVfs = *below;
        indexVfs.pNext = nullptr;
        indexVfs.zName = "fendrel-index";
        indexVfs.szOsFile = int(sizeof(IndexedFile)) + below->szOsFile;
        indexVfs.xOpen = Open;
        indexVfs.xDelete = Delete;
        indexVfs.xAccess = Access;
        indexVfs.xFullPathname = FullPathname;
        indexVfs.xGetLastError = GetLastError;
        if (below->iVersion >= 3 && below->xGetSystemCall && below->xSetSystemCall) {
            systemOpen =
                reinterpret_cast<int (*)(const char*, int, int)>(below->xGetSystemCall(below, "open"));
            if (systemOpen)
                below->xSetSystemCall(below, "open", reinterpret_cast<sqlite3_syscall_ptr>(OpenNoting));
            systemFstat = reinterpret_cast<int (*)(int, struct stat*)>(below->xGetSystemCall(below, "fstat"));
            if (systemFstat)
                below->xSetSystemCall(below, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(FstatNoting));
        }
        sqlite3_vfs_register(&indexVfs, 1);
    });
}

int OpenFile(const char* path, int flags, int mode) {
    return OpenNoting(path, flags, mode);
}

int CreationFault(const QByteArray& path) {
    return FaultFor(path.constData());
}

void SetCreationFault(std::function<int(const QByteArray& path)> fault) {
    std::lock_guard lock(faultMutex);
    creationFault = std::move(fault);
}

void SetIndexSystemCalls(IndexSystemCalls calls) {
    std::lock_guard lock(indexMutex);
    systemCalls = std::move(calls);
}

void SetIndexAllocationFault(
    std::function<int(const QByteArray& index, qint64 length, IndexGrowth how)> fault) {
    std::lock_guard lock(indexMutex);
    allocationFault = std::move(fault);
}

} // namespace platform
