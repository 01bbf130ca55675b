/*
 * Turns a database object's last failure into a SaveFailure, opens the connection a save writes
 * through, and words each failure for the user. ConnectionForSaving calls FailureOf when Connect
 * fails, so the failure it reports back is ready for a sheet to pass to FailureText.
 */
#include "records/SaveResult.h"

#include "core/Fendrel.h"

#include <QDir>

namespace records {

SaveFailure FailureOf(const platform::SQLiteDatabase& database) {
    switch (database.LastFailure()) {
    case platform::SQLiteDatabase::Failure::Busy:
        return SaveFailure::Busy;
    case platform::SQLiteDatabase::Failure::NoRoom:
        return SaveFailure::NoRoom;
    case platform::SQLiteDatabase::Failure::Missing:
        // A missing file is told apart by what the core knows about why there is no file.
        switch (TheCore::WhyNoFile()) {
        case TheCore::NoFile::Moved:
            return SaveFailure::FileGone;
        case TheCore::NoFile::Deleted:
            return SaveFailure::FileDeleted;
        case TheCore::NoFile::NoRoomToMake:
            return SaveFailure::NoRoom;
        case TheCore::NoFile::NotMade:
            return SaveFailure::NotWritten;
        }
        // Reached only when WhyNoFile gives a value the inner switch does not name.
        return SaveFailure::NotWritten;
    case platform::SQLiteDatabase::Failure::Replaced:
        return SaveFailure::FileReplaced;
    default:
        // Any other failure counts as a refused write, unless the core now finds the file can only
        // be read.
        return TheCore::CanOnlyBeReadNow() ? SaveFailure::ReadOnlyNow : SaveFailure::NotWritten;
    }
}

std::unique_ptr<platform::SQLiteDatabase> ConnectionForSaving(TheCore& core, SaveFailure& failure) {
    std::unique_ptr<platform::SQLiteDatabase> database = core.CreateDatabaseProvider();
    // A file this run may only read takes no save: said before anything is tried.
    if (!database || database->ReadOnly) {
        // Without a provider there is nothing to connect, which counts as NotWritten; a read-only
        // provider means the whole run is read-only.
        failure = database ? SaveFailure::ReadOnlyRun : SaveFailure::NotWritten;
        return nullptr;
    }
    // A save waits out another program's hold as its transaction does, however the reads
    // before it fared.
    database->Writes = true;
    // From here failure is set on every path, so the caller may read it whatever is returned.
    if (!database->Connect()) {
        failure = FailureOf(*database);
        return nullptr;
    }
    failure = SaveFailure::None;
    return database;
}

QString FailureText(SaveFailure failure) {
    switch (failure) {
    case SaveFailure::None:
        break;
    case SaveFailure::Busy:
        return Fendrel::TEXT_SaveFailedBusy();
    case SaveFailure::KeyOut:
        return Fendrel::TEXT_SaveFailedKeyOut();
    case SaveFailure::Gone:
        return Fendrel::TEXT_SaveFailedGone();
    case SaveFailure::ChangedElsewhere:
        return Fendrel::TEXT_SaveFailedChanged();
    case SaveFailure::NotWritten:
        return Fendrel::TEXT_SaveFailedNotWritten();
    case SaveFailure::NoRoom:
        // The folder holding the data file fills the message's placeholder, in the platform's
        // separators, and the advice to make room follows after a space.
        return Fendrel::TEXT_CopyPlaceFull().arg(
                   QDir::toNativeSeparators(TheCore::FolderWritten(TheCore::DataFilePath()))) +
               QLatin1Char(' ') + Fendrel::TEXT_MakeRoom();
    case SaveFailure::FileGone:
        return Fendrel::TEXT_SaveFailedFileGone();
    case SaveFailure::FileDeleted:
        return Fendrel::TEXT_SaveFailedFileDeleted();
    case SaveFailure::FileReplaced:
        return Fendrel::TEXT_SaveFailedFileReplaced();
    case SaveFailure::ReadOnlyNow:
        return Fendrel::TEXT_SaveFailedReadOnlyNow().arg(
            QDir::toNativeSeparators(TheCore::FileWritten(TheCore::DataFilePath())));
    case SaveFailure::ReadOnlyRun:
        return Fendrel::TEXT_SaveFailedReadOnly().arg(
            QDir::toNativeSeparators(TheCore::FileWritten(TheCore::DataFilePath())));
    }
    // None, and any value the switch does not name, give an empty text.
    return QString();
}

} // namespace records
