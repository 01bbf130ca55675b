#pragma once
// Copies of a file this run may only read
//
// A run that may not write the file cannot take part in SQLite's own locking: the log's
// index is not its to write, and SQLite would make side files, with the file's mode, where
// there are none. Read in place as a file that nothing changes, it is rewritten under the
// read by another program's checkpoint, and shows totals that were never saved. So such a
// run reads a private copy in its own folder, taken while the file's writers are held off
// it, and takes a new one when the file has changed. The file is only ever read as bytes.

#include "platform/Database.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <utility>

namespace platform {

// One state of the file: the file, its log and the log's index as they stand (of a link, its
// target's, as SQLite keeps them), and the first bytes of the file and of the log. Every commit
// rewrites the file's first page or the log's header, or makes the log longer, and each
// encrypted page is written with a new random start: the bytes tell two states apart where the
// time of change, which moves in steps of milliseconds, may not.
struct FileState {
    struct Part {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 changed = 0;
        qint64 statusChanged = 0;
        QByteArray head;
        bool operator==(const Part&) const = default;
    };
    Part file;
    Part log;
    Part index; // its content lives in memory; only which file it is counts
    bool operator==(const FileState&) const = default;
};

// A copy of the file in one state, removed with its side files once nobody reads it.
class RegisterCopy {
  public:
    RegisterCopy(QString file, QString path, FileState taken, FileState::Part copy)
        : file(std::move(file)), path(std::move(path)), taken(std::move(taken)), copy(std::move(copy)) {}
    ~RegisterCopy();
    RegisterCopy(const RegisterCopy&) = delete;
    RegisterCopy& operator=(const RegisterCopy&) = delete;

    const QString file;
    const QString path;
    const FileState taken;
    const FileState::Part copy; // which file the copy is
};

// Whether the file is still as it was when the copy was taken: nothing has changed it since.
bool CopyStillTrue(const RegisterCopy& copy);

// The copy of the file to read now: the last one taken while the file is as it was then and
// the copy still there, else a new one in this run's folder, in the first of its places that
// takes it with the side files SQLite makes beside it (its log and the log's index). Tries
// again while writers hold the file, up to the busy timeout. Where no place takes it, failure
// says why of the first (CopyFolderFull, CopyFolderNotWritable) and places names each place
// tried with its own cause.
std::shared_ptr<const RegisterCopy> CopyToRead(const QString& file, int busyTimeout,
                                               SQLiteDatabase::Failure& failure, QString& why,
                                               QList<CopyFolderFailure>& places);

// For tests: asked before each write of a copy with the copy's path, fault gives an errno to
// fail that write with (ENOSPC for a folder without room), or 0. An empty one asks nothing.
void SetCopyWriteFault(std::function<int(const QByteArray& path)> fault);

} // namespace platform
