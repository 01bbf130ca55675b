#pragma once
// The file a run works on
//
// A run knows its data file by device and inode number. Such a number is free for another
// file as soon as the file it named is gone, and a file system of its own (a stick, a small
// partition) hands the freed number to the next file made there: a register renamed over the
// run's file, then another one copied in, would pass for the run's file. So the run keeps its
// file open for as long as it lasts: a file held open keeps its number, whatever name it has
// or whether it has one, and no other file can be given it meanwhile.

#include <QString>

#include <sys/types.h>

#include <memory>

namespace platform {

class RunFile {
  public:
    // Keeps the file that stands under the name now, a link followed to its target as SQLite
    // follows it; nullptr when there is none or it cannot be kept.
    static std::shared_ptr<const RunFile> Keep(const QString& path);
    ~RunFile();
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;

    dev_t Device() const { return myDevice; }
    ino_t Inode() const { return myInode; }
    // Whether the file under the name is this one. Nothing under the name counts as this file:
    // a file that is gone is its own failure, for the caller to tell.
    bool IsUnder(const QString& path) const;
    // Whether the file has no name left anywhere: deleted, not moved away. Only a copy can
    // stand for it then, and a copy is another file.
    bool IsDeleted() const;

  private:
    RunFile(int descriptor, dev_t device, ino_t inode)
        : myDescriptor(descriptor), myDevice(device), myInode(inode) {}

    int myDescriptor;
    dev_t myDevice;
    ino_t myInode;
};

} // namespace platform
