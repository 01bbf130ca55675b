// The run folder works on open folders (openat, unlinkat), never on paths put together
// again: a name that is swapped for a link between a look and a removal is not followed.

#include "platform/RunFolder.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int kRandomLength = 6; // mkdtemp's six letters and digits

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

// Removes what the open folder holds; folders inside are emptied the same way, links are
// removed as links.
void EmptyFolder(int folder) {
    for (const std::string& name : Entries(folder)) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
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

bool IsRunFolderName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t at = prefix.size(); at < name.size(); ++at) {
        const char c = name[at];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

RunFolder::RunFolder(const QString& base, const QString& prefix) {
    // A start that looks in the moment between the making and the lock takes the folder for
    // a dead run's and removes it under its own lock: the folder is this run's only once it
    // is locked and still there, else another is made.
    for (int attempt = 0; attempt < 5 && myFolder < 0; ++attempt) {
        QByteArray path = QFile::encodeName(base + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(path.data()))
            return;
        const int folder = ::open(path.constData(), kOpenFolder);
        if (folder < 0) {
            ::rmdir(path.constData());
            return;
        }
        // A file system without locks gives another error: there the folder goes unlocked.
        const bool taken = ::flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (taken || !SameFolder(AT_FDCWD, path.constData(), folder)) {
            ::close(folder);
            continue;
        }
        myFolder = folder;
        myPath = QFile::decodeName(path);
    }
}

RunFolder::~RunFolder() {
    if (myFolder < 0)
        return;
    const QByteArray path = QFile::encodeName(myPath);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parentPath = slash > 0 ? path.left(slash) : QByteArray("/");
    const QByteArray name = path.mid(slash + 1);
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
        if (SameFolder(parent, name.constData(), myFolder)) {
            EmptyFolder(myFolder);
            ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        }
        ::close(parent);
    }
    ::close(myFolder); // the lock goes last: until the folder is gone it is this run's
}

void RunFolder::RemoveLeftovers(const QString& base, const QString& prefix) {
    const int parent = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const std::string kind = QFile::encodeName(prefix).toStdString();
    for (const std::string& name : Entries(parent)) {
        if (!IsRunFolderName(name, kind))
            continue;
        const int folder = ::openat(parent, name.c_str(), kOpenFolder);
        if (folder < 0)
            continue; // a link, a file, or gone meanwhile
        struct stat info {};
        const bool ours = ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
                          info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
        // A run alive holds the lock. Held here, it keeps a run that is just making this
        // folder from taking it while it goes.
        if (ours && ::flock(folder, LOCK_EX | LOCK_NB) == 0 && SameFolder(parent, name.c_str(), folder)) {
            EmptyFolder(folder);
            ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        }
        ::close(folder);
    }
    ::close(parent);
}

} // namespace platform
