#include "platform/RunFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::shared_ptr<const RunFile> RunFile::Keep(const QString& path) {
    // A descriptor that only names the file: it needs no right to read it, and it takes no part
    // in the locks SQLite holds on the file. Closing any other descriptor of a file drops every
    // lock of the process on it, which would leave a connection's transaction unguarded; closing
    // this one drops none, so it may go whenever the last holder lets it go.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::shared_ptr<const RunFile>(new RunFile(descriptor, status.st_dev, status.st_ino));
}

RunFile::~RunFile() {
    ::close(myDescriptor);
}

bool RunFile::IsUnder(const QString& path) const {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 ||
           (status.st_dev == myDevice && status.st_ino == myInode);
}

bool RunFile::IsDeleted() const {
    struct stat status {};
    return ::fstat(myDescriptor, &status) == 0 && status.st_nlink == 0;
}

} // namespace platform
