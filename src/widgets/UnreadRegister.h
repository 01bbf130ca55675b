#pragma once
// What a window says when it could not read the register: the true cause, after the step
// that met it, and once for the whole program until a read succeeds again. The lists and
// cards keep what they show meanwhile; that is the window's part.

#include "platform/Database.h"

#include <QList>
#include <QString>

#include <memory>

class QWidget;

namespace widgets {

// Why a read failed, and the file or folder that is about.
struct ReadFailure {
    platform::SQLiteDatabase::Failure kind = platform::SQLiteDatabase::Failure::None;
    QString place;
    // The file opens with the key but holds something other than a register.
    bool notARegister = false;
    // The folders that took no copy of a file this run may only read, each with its cause.
    QList<platform::CopyFolderFailure> folders;
    // The file that this run could write can now only be read (a disk made read-only, say).
    bool readOnlyNow = false;
};

// The failure of the connection's last step, connecting included; a statement that failed
// has the file looked at once more.
ReadFailure FailureOf(platform::SQLiteDatabase& connection);

// Says why the register could not be read, over the window once its step is over; nothing
// when the same was said and no read has succeeded since, and nothing for a file that is
// gone or damaged (their own notices say that) or for a failure that is no read's.
void SayNotRead(QWidget* window, const ReadFailure& failure);
// A connection to the register for a window's reads; nullptr when there is none to read in
// this run (the start has said why) or it did not open, which is then said over the window.
std::unique_ptr<platform::SQLiteDatabase> ConnectToRead(QWidget* window);
// A read succeeded: the next failure is said again.
void RegisterRead();
// The main window opens: nothing is read into it yet. Where the start said that no folder
// took the copy of the file, the same is not said again until a read succeeds.
void WindowOpensOnTheStart(const QList<platform::CopyFolderFailure>& copyFolders);
// The start has said that the file cannot be used, and why: that cause is not said again until
// a read succeeds; another cause of the file (made unreadable since, say) is.
void FileUnusableSaidAtStart(const ReadFailure& failure);

} // namespace widgets
