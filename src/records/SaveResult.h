#pragma once
// Why a save stored nothing. Lending, returning and the editors hand this back instead of a
// bare "no", so that a sheet can tell the user what stood in the way and stay open for a
// retry.

#include "core/TheCore.h"
#include "platform/Database.h"

#include <QString>

#include <memory>

namespace records {

enum class SaveFailure {
    None,
    Busy,             // another program held the file for longer than the busy timeout
    KeyOut,           // the key was lent out meanwhile
    Gone,             // the record, or the contact or key it names, was deleted meanwhile
    ChangedElsewhere, // the stored row changed after the sheet read it
    NotWritten,       // no connection, or the file refused the write
    NoRoom,           // the disk of the data file's folder is full
    FileGone,         // the data file is no longer there
    FileDeleted,      // the data file has been deleted: only a new start goes on
    FileReplaced,     // another file stands in the data file's place
    ReadOnlyNow,      // the data file or its folder can now only be read
    ReadOnlyRun,      // the start found the data file or its folder read-only: the run saves nothing
};

// True when the save stored everything; otherwise why it stored nothing.
class SaveResult {
  public:
    SaveResult(SaveFailure failure = SaveFailure::None) : myFailure(failure) {}
    explicit operator bool() const { return myFailure == SaveFailure::None; }
    SaveFailure Failure() const { return myFailure; }

  private:
    SaveFailure myFailure;
};

// The failure a database object's last failed operation stands for: a busy file, a full disk,
// a data file that is no longer there (moved, deleted, or never made), one that can now only be
// read, or a write that did not happen.
SaveFailure FailureOf(const platform::SQLiteDatabase& database);

// A connection to the data file for a save; nullptr, with the reason in failure, when there
// is none or the run may only read the file.
std::unique_ptr<platform::SQLiteDatabase> ConnectionForSaving(TheCore& core, SaveFailure& failure);

// The sentence that tells the user why, in the interface's language.
QString FailureText(SaveFailure failure);

} // namespace records
