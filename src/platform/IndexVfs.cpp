#include "IndexVfs.h"

#include "Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

sqlite3_vfs* below = nullptr; // the layer this one passes on to: SQLite's own
sqlite3_vfs indexVfs;

struct IndexedFile {
    sqlite3_file base;
    sqlite3_file* real; // the layer below's file, in the space right after this one
    const char* path;   // a main database file's name (SQLite keeps it until the close); else null
    bool mapsIndex;     // counted among the users of the file's index
};

IndexedFile* Indexed(sqlite3_file* file) {
    return reinterpret_cast<IndexedFile*>(file);
}

template <auto Method, typename... Arguments> int PassOn(sqlite3_file* file, Arguments... arguments) {
    sqlite3_file* real = Indexed(file)->real;
    return (real->pMethods->*Method)(real, arguments...);
}

// The errno of the last index that could not be allocated on this thread, and of the last file
// that SQLite could not make for want of room (a disk without free files, a quota): SQLite tries
// such a file once more to only read it, and that try's errno (ENOENT) would otherwise be the
// failure's system error. Each is the system's error of failures until an operation of the
// file layer fails for a cause of its own.
thread_local int indexError = 0;
thread_local int creationError = 0;

template <auto Method, typename... Arguments> int PassOnFailing(sqlite3_file* file, Arguments... arguments) {
    const int rc = PassOn<Method>(file, arguments...);
    // A read past the end is no failure: SQLite reads so a new, empty file.
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) {
        indexError = 0;
        creationError = 0;
    }
    return rc;
}

void ShmBarrier(sqlite3_file* file) {
    sqlite3_file* real = Indexed(file)->real;
    real->pMethods->xShmBarrier(real);
}

// One descriptor of each log index that a connection of the process maps, open until the last
// of them unmaps it: closing any descriptor of a file drops every lock the process holds on
// it, SQLite's own on the index among them, so none is closed while SQLite may hold one.
struct OpenIndex {
    int fd = -1;
    int users = 0;
};

std::mutex indexMutex;
std::map<std::string, OpenIndex> openIndexes; // by the database file's name
std::function<int(const QByteArray&, qint64)> allocationFault;

int (*systemOpen)(const char*, int, int) = nullptr;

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
    if (fd < 0 && (flags & O_CREAT) && IsNoRoom(errno))
        creationError = errno;
    return fd;
}

void Release(IndexedFile* file) {
    if (!file->mapsIndex)
        return;
    file->mapsIndex = false;
    std::lock_guard lock(indexMutex);
    const auto it = openIndexes.find(file->path);
    if (it == openIndexes.end() || --it->second.users > 0)
        return;
    if (it->second.fd >= 0)
        ::close(it->second.fd);
    openIndexes.erase(it);
}

// Allocates the first length bytes of the index, growing it to that length unless keepSize.
// 0 when that is done or cannot be done here (the file system cannot allocate ahead, say: SQLite
// then grows it its own way); the errno when the disk has no room.
int Allocate(const IndexedFile* file, off_t length, bool keepSize) {
    const std::string index = std::string(file->path) + "-shm";
    std::lock_guard lock(indexMutex);
    OpenIndex& open = openIndexes[file->path];
    if (open.fd < 0)
        open.fd = ::open(index.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (open.fd < 0)
        return 0;
    int result = allocationFault ? allocationFault(QByteArray::fromStdString(index), length) : 0;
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
    return IsNoRoom(result) ? result : 0;
}

int ShmMap(sqlite3_file* file, int region, int regionSize, int extend, void volatile** mapped) {
    IndexedFile* indexed = Indexed(file);
    sqlite3_file* real = indexed->real;
    indexError = 0;
    creationError = 0;
    if (!indexed->path)
        return real->pMethods->xShmMap(real, region, regionSize, extend, mapped);
    // Asked first not to grow it: SQLite opens the index (cutting it to nothing when no
    // connection has it open) and maps the region when the file is long enough.
    int rc = real->pMethods->xShmMap(real, region, regionSize, 0, mapped);
    if (!indexed->mapsIndex) {
        indexed->mapsIndex = true;
        std::lock_guard lock(indexMutex);
        ++openIndexes[indexed->path].users;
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
        indexError = error;
        errno = error;
        return SQLITE_IOERR_SHMSIZE;
    }
    if (!*mapped)
        rc = real->pMethods->xShmMap(real, region, regionSize, extend, mapped);
    return rc;
}

int ShmUnmap(sqlite3_file* file, int deleteIndex) {
    const int rc = PassOn<&sqlite3_io_methods::xShmUnmap>(file, deleteIndex);
    Release(Indexed(file));
    return rc;
}

int Close(sqlite3_file* file) {
    const int rc = PassOn<&sqlite3_io_methods::xClose>(file);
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
    methods->xFileSize = PassOn<&Methods::xFileSize, sqlite3_int64*>;
    methods->xLock = PassOn<&Methods::xLock, int>;
    methods->xUnlock = PassOn<&Methods::xUnlock, int>;
    methods->xCheckReservedLock = PassOn<&Methods::xCheckReservedLock, int*>;
    methods->xFileControl = PassOn<&Methods::xFileControl, int, void*>;
    methods->xSectorSize = PassOn<&Methods::xSectorSize>;
    methods->xDeviceCharacteristics = PassOn<&Methods::xDeviceCharacteristics>;
    if (real->iVersion >= 2) {
        methods->xShmMap = real->xShmMap ? ShmMap : nullptr;
        methods->xShmLock = real->xShmLock ? PassOn<&Methods::xShmLock, int, int, int> : nullptr;
        methods->xShmBarrier = real->xShmBarrier ? ShmBarrier : nullptr;
        methods->xShmUnmap = real->xShmUnmap ? ShmUnmap : nullptr;
    }
    if (real->iVersion >= 3) {
        methods->xFetch = PassOn<&Methods::xFetch, sqlite3_int64, int, void**>;
        methods->xUnfetch = PassOn<&Methods::xUnfetch, sqlite3_int64, void*>;
    }
    known.emplace_back(real, std::move(methods));
    return known.back().second.get();
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    IndexedFile* indexed = Indexed(file);
    indexed->real = reinterpret_cast<sqlite3_file*>(indexed + 1);
    indexed->path = (flags & SQLITE_OPEN_MAIN_DB) ? name : nullptr;
    indexed->mapsIndex = false;
    creationError = 0;
    const int rc = below->xOpen(below, name, indexed->real, flags, outFlags);
    indexed->base.pMethods = indexed->real->pMethods ? MethodsFor(indexed->real->pMethods) : nullptr;
    return rc;
}

int GetLastError(sqlite3_vfs*, int size, char* message) {
    // Not taken back once asked for: SQLite may ask more than once for the same failure.
    if (indexError || creationError)
        return indexError ? indexError : creationError;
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
        indexVfs.xGetLastError = GetLastError;
        if (below->iVersion >= 3 && below->xGetSystemCall && below->xSetSystemCall) {
            systemOpen =
                reinterpret_cast<int (*)(const char*, int, int)>(below->xGetSystemCall(below, "open"));
            if (systemOpen)
                below->xSetSystemCall(below, "open", reinterpret_cast<sqlite3_syscall_ptr>(OpenNoting));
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

void SetIndexAllocationFault(std::function<int(const QByteArray& index, qint64 length)> fault) {
    std::lock_guard lock(indexMutex);
    allocationFault = std::move(fault);
}

} // namespace platform
