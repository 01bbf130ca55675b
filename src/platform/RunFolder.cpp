// The run folder works on open folders (openat, unlinkat), never on paths put together
// again: a name that is swapped for a link between a look and a removal is not followed.

#include "platform/RunFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The entries of an open folder, without "." and "..".
std::vector<std::string> Entries(int folder) {
    std::vector<std::string> names;
    // The listing reads through a copy, which closedir closes; the folder stays open.
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// True when name in parent is, without following a link, the folder that is open as folder.
bool SameFolder(int parent, const char* name, int folder) {
    struct stat entry {};
    struct stat open {};
    return ::fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(folder, &open) == 0 &&
           entry.st_dev == open.st_dev && entry.st_ino == open.st_ino;
}

// Removes what the open folder holds but the entry keep; folders inside are emptied the same
// way, links are removed as links.
void EmptyFolder(int folder, const std::string& keep = {}) {
    for (const std::string& name : Entries(folder)) {
        struct stat info {};
        if (name == keep || ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const int inner = ::openat(folder, name.c_str(), kOpenFolder);
            if (inner >= 0) {
                EmptyFolder(inner);
                ::close(inner);
            }
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

// A run's folder is known by a file inside, of a name and with a line that no folder of the
// user's carries by chance: ".fendrel-run" holding "Folder of one run of fendrel ...". A
// second line names the folder it was made as, by device and inode and by its name: a copy
// of the folder (a report kept with cp -a, which may get the inode that a removal just
// freed) or the folder renamed to keep it carries the mark, but the mark fits neither.
QByteArray MarkName(const QString& prefix) {
    return '.' + QFile::encodeName(prefix) + "run";
}

// What the mark of the open folder, which is name in its parent, holds; "" when the folder
// cannot be told.
QByteArray MarkContent(const QString& prefix, int folder, const QByteArray& name) {
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return {};
    QByteArray program = QFile::encodeName(prefix);
    if (program.endsWith('-'))
        program.chop(1);
    return "Folder of one run of " + program + "; it goes when that run ends.\n" +
           QByteArray::number(qulonglong(info.st_dev)) + ' ' + QByteArray::number(qulonglong(info.st_ino)) +
           ' ' + name + '\n';
}

// Writes the mark into the open folder; it must not be there yet.
bool Mark(int folder, const QByteArray& name, const QByteArray& content) {
    if (content.isEmpty())
        return false;
    const int mark =
        ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mark < 0)
        return false;
    const bool written =
        ::write(mark, content.constData(), size_t(content.size())) == ssize_t(content.size());
    return ::close(mark) == 0 && written;
}

// True when the open folder holds its own mark: a file, not a link, with exactly what the
// mark of this folder holds.
bool Marked(int folder, const QByteArray& name, const QByteArray& content) {
    if (content.isEmpty())
        return false;
    // Without blocking: a pipe of that name must not stop the start.
    const int mark = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mark < 0)
        return false;
    struct stat info {};
    QByteArray found(content.size() + 1, '\0');
    ssize_t got = -1;
    if (::fstat(mark, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == content.size())
        got = ::read(mark, found.data(), size_t(found.size()));
    ::close(mark);
    return got == ssize_t(content.size()) && found.left(got) == content;
}

// Removes the open folder, which is name in parent, with what it holds. Its mark goes last:
// a removal cut short leaves a folder that a later start still knows.
void RemoveFolder(int parent, const char* name, int folder, const QByteArray& mark) {
    EmptyFolder(folder, mark.toStdString());
    ::unlinkat(folder, mark.constData(), 0);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

RunFolder::RunFolder(const QString& base, const QString& prefix) : myMark(MarkName(prefix)) {
    const int parent = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        myError = errno;
        return;
    }
    // The mark goes in under the lock, so a start that looks in the moment between the
    // making and the lock finds no mark and leaves the folder; this run then finds the lock
    // taken and gives the empty folder up for another. The folder is this run's only once it
    // is locked and still there.
    for (int attempt = 0; attempt < 5 && myFolder < 0; ++attempt) {
        QByteArray path = QFile::encodeName(base + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(path.data())) {
            myError = errno;
            break;
        }
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        const int folder = ::openat(parent, name.constData(), kOpenFolder);
        if (folder < 0) {
            myError = errno;
            ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
            break;
        }
        // A file system without locks gives another error: there the folder goes unlocked.
        const bool taken = ::flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (taken || !SameFolder(parent, name.constData(), folder)) {
            if (SameFolder(parent, name.constData(), folder))
                ::unlinkat(parent, name.constData(), AT_REMOVEDIR); // still empty
            ::close(folder);
            continue;
        }
        errno = 0;
        if (!Mark(folder, myMark, MarkContent(prefix, folder, name))) {
            myError = errno != 0 ? errno : EIO; // a short write says nothing
            RemoveFolder(parent, name.constData(), folder, myMark);
            ::close(folder);
            break;
        }
        myFolder = folder;
        myPath = QFile::decodeName(path);
        myError = 0;
    }
    if (myFolder < 0 && myError == 0)
        myError = EEXIST; // taken by others each time
    ::close(parent);
}

RunFolder::~RunFolder() {
    if (myFolder < 0)
        return;
    const QByteArray path = QFile::encodeName(myPath);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parentPath = slash > 0 ? path.left(slash) : QByteArray("/");
    const QByteArray name = path.mid(slash + 1);
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0 && SameFolder(parent, name.constData(), myFolder))
        RemoveFolder(parent, name.constData(), myFolder, myMark);
    else
        ::unlinkat(myFolder, myMark.constData(), 0); // moved away: no start takes it later
    if (parent >= 0)
        ::close(parent);
    ::close(myFolder); // the lock goes last: until the folder is gone it is this run's
}

void RunFolder::RemoveLeftovers(const QString& base, const QString& prefix) {
    const int parent = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const std::string kind = QFile::encodeName(prefix).toStdString();
    const QByteArray mark = MarkName(prefix);
    for (const std::string& name : Entries(parent)) {
        if (name.compare(0, kind.size(), kind) != 0)
            continue;
        const int folder = ::openat(parent, name.c_str(), kOpenFolder);
        if (folder < 0)
            continue; // a link, a file, or gone meanwhile
        struct stat info {};
        const bool ours = ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
                          info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
        // A run alive holds the lock, and a run marks its folder only once it holds it: a
        // folder without the mark is not a run's, or one that a run is just making. Held
        // here, the lock keeps that run from taking the folder while it goes.
        if (ours && ::flock(folder, LOCK_EX | LOCK_NB) == 0 && SameFolder(parent, name.c_str(), folder) &&
            Marked(folder, mark, MarkContent(prefix, folder, QByteArray::fromStdString(name))))
            RemoveFolder(parent, name.c_str(), folder, mark);
        ::close(folder);
    }
    ::close(parent);
}

namespace {

const QString kRunPrefix = QStringLiteral("fendrel-");

} // namespace

QStringList RunFolder::Places() {
    // Each place as it is named, also where it is not there or no folder: such a place takes
    // no folder and gives way to the next, and is named when none takes one.
    QStringList places;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        places << QDir::cleanPath(runtime);
    // Qt names no temporary folder where $TMPDIR is not there.
    QString temporary = QDir::tempPath();
    if (temporary.isEmpty())
        temporary = qEnvironmentVariable("TMPDIR");
    temporary = QDir::cleanPath(temporary);
    if (!places.contains(temporary))
        places << temporary;
    return places;
}

QString RunFolder::OfThisRunIn(const QString& place, int* error) {
    // A folder whose name nobody can guess beforehand, so that nobody can take it first or
    // plant a link or a file in it. Reports are written on the main thread, copies of the
    // register on whichever thread reads it.
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<RunFolder>> folders;
    std::lock_guard lock(mutex);
    std::unique_ptr<RunFolder>& folder = folders[place];
    if (!folder || !QFileInfo(folder->Path()).isDir()) {
        auto made = std::make_unique<RunFolder>(place, kRunPrefix);
        if (made->Path().isEmpty()) {
            if (error)
                *error = made->Error();
            return {};
        }
        folder = std::move(made);
    }
    return folder->Path();
}

QString RunFolder::OfThisRun() {
    for (const QString& place : Places()) {
        const QString folder = OfThisRunIn(place);
        if (!folder.isEmpty())
            return folder;
    }
    return {};
}

void RunFolder::RemoveLeftoversOfRuns() {
    // A run that was killed, or ended with the machine, names in its folder who holds keys.
    // Both places are looked at: the runtime folder may come and go between sessions.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        RemoveLeftovers(runtime, kRunPrefix);
    RemoveLeftovers(QDir::tempPath(), kRunPrefix);
}

} // namespace platform
