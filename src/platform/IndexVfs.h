#pragma once
// SQLite's own file layer with one change: the log index (the "-shm" file beside a database
// in the WAL journal) has its blocks allocated before SQLite writes into its mapping. SQLite
// grows the index sparsely, a byte at the end of each memory page; on a file system whose
// blocks are smaller than a page, a full disk then meets SQLite's first write into the
// mapping, and the process is ended by SIGBUS. Here such a disk fails the growth with
// SQLITE_IOERR_SHMSIZE and the system error ENOSPC (sqlite3_system_errno), as a write finds
// it. Where the file system cannot allocate ahead, the growth is written instead, and the holes
// that another program's SQLite left are written once this process takes the log's write lock
// as they read (a disk without room for them refuses the lock, with the same error). Locking, WAL
// and reading by several processes stay SQLite's own: the layer's own descriptor of an index
// is closed only once no connection of the process may hold SQLite's locks on it.
// And a side file (the log, its index, a journal) that cannot be made for want of room (no free
// files on the disk, a quota) fails with ENOSPC or EDQUOT as its system error, where SQLite's
// own layer would give the error of its second try, which only reads (ENOENT).

#include <QByteArray>

#include <sys/types.h>

#include <functional>

namespace platform {

// Makes the layer SQLite's default file layer, in front of the default it finds, once; every
// connection the database layer opens goes through it. A layer put in front later (a test's)
// reaches it as its default.
void UseIndexVfs();

// ::open for a file the data layer makes itself (a new data file), as SQLite's files are
// opened: a test's creation fault applies to it.
int OpenFile(const char* path, int flags, int mode);

// For tests: asked before each file is made, by SQLite or by OpenFile, and before a folder is
// made where it asks (CreationFault), with its path, fault gives an errno to fail the making
// with (ENOSPC for a disk without free files), or 0.
void SetCreationFault(std::function<int(const QByteArray& path)> fault);
// What the test's fault makes of making a file or folder at path: an errno, or 0.
int CreationFault(const QByteArray& path);

// How a log index is grown ahead of SQLite's mapping: its blocks allocated, or, where the file
// system cannot allocate ahead (EOPNOTSUPP), the growth written as zeros, and the holes that
// another program's growth left written as they read once this process holds the log's write
// lock.
enum class IndexGrowth { Allocate, Write, Fill };

// For tests: asked before each allocation of a log index, before each growth written and before
// holes are written, with the index's path and the length to reach (its length, for holes), fault gives an
// errno to fail that with (ENOSPC for a full disk, EOPNOTSUPP for a file system that cannot allocate ahead),
// or 0. An empty one asks nothing.
void SetIndexAllocationFault(
    std::function<int(const QByteArray& index, qint64 length, IndexGrowth how)> fault);

// For tests: the system calls through which the layer finds the holes of a log index (lseek's
// SEEK_HOLE and SEEK_DATA, the FS_IOC_FIEMAP ioctl) and writes into one (pwrite: its growth, its
// holes), each in place of the system's own where set, as a file system shows that tells holes
// another way, or that finds no room as the write is made. Asked while the layer holds its lock.
struct IndexSystemCalls {
    std::function<off_t(int fd, off_t offset, int whence)> seek;
    std::function<int(int fd, unsigned long request, void* argument)> control;
    std::function<ssize_t(int fd, const void* data, size_t size, off_t offset)> write;
};
void SetIndexSystemCalls(IndexSystemCalls calls);

} // namespace platform
