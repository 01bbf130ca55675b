#include "widgets/UnreadRegister.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>

namespace widgets {
namespace {

using Failure = platform::SQLiteDatabase::Failure;

struct Notice {
    QString headline;
    QString explanation;
    bool lasting = false; // about the file itself, not a passing state of it
    bool operator==(const Notice&) const = default;
};

// read: a read has succeeded since the window opened, so that the lists show what it read.
Notice NoticeOf(const ReadFailure& failure, bool read) {
    const QString place = QDir::toNativeSeparators(failure.place);
    const QString lists = read ? Fendrel::TEXT_ListsAsReadBefore() : Fendrel::TEXT_ListsEmptyUntilRead();
    const auto lasting = [&lists](const QString& cause) {
        return Notice{Fendrel::TEXT_RegisterCannotBeRead(), cause + QLatin1Char(' ') + lists, true};
    };
    // Of a linked file, the target is named: its folder is the one that may have become read-only.
    if (failure.readOnlyNow)
        return {
            Fendrel::TEXT_DataFileReadOnlyHeadline(),
            Fendrel::TEXT_DataFileNowReadOnly().arg(
                QDir::toNativeSeparators(TheCore::FileWritten(failure.place))) +
                QLatin1Char(' ') +
                (read ? Fendrel::TEXT_ListsAsReadBeforeUntilStart() : Fendrel::TEXT_ListsEmptyUntilStart()),
            true};
    if (failure.notARegister && !platform::IsDamaged(failure.place))
        return lasting(Fendrel::TEXT_NotADataFile().arg(place));
    switch (failure.kind) {
    case Failure::Busy:
        return {Fendrel::TEXT_RegisterNotReadNow(),
                read ? Fendrel::TEXT_RegisterNotReadNowExplanation()
                     : Fendrel::TEXT_AnotherProgramMayWrite() + QLatin1Char(' ') + lists};
    case Failure::DoesNotOpen:
        // A file damaged since it was last read says so itself.
        if (platform::IsDamaged(failure.place))
            return {};
        return lasting(Fendrel::TEXT_DataFileDoesNotOpen().arg(place));
    case Failure::CannotRead:
    case Failure::Statement:
        if (platform::IsDamaged(failure.place))
            return {};
        return lasting(Fendrel::TEXT_DataFileCannotBeRead().arg(place));
    case Failure::NoRoom: {
        const QString folder = QDir::toNativeSeparators(TheCore::FolderWritten(failure.place));
        return {Fendrel::TEXT_RegisterNotReadNow(),
                Fendrel::TEXT_NoRoomToRead().arg(folder) + QLatin1Char(' ') + lists};
    }
    case Failure::Replaced:
        // Nothing is read from the file in its place: the lists change only once the data file
        // is back.
        return {Fendrel::TEXT_RegisterCannotBeRead(),
                Fendrel::TEXT_DataFileReplaced().arg(place) + QLatin1Char(' ') +
                    (read ? Fendrel::TEXT_ListsAsReadBeforeUntilBack() : Fendrel::TEXT_ListsEmptyUntilBack()),
                true};
    case Failure::CopyFolderFull:
    case Failure::CopyFolderNotWritable:
        return {Fendrel::TEXT_RegisterNotReadNow(),
                TheCore::CopyNotTaken(failure.folders) + QStringLiteral("\n\n") + lists};
    case Failure::None:
    case Failure::Missing: // the file gone is said when a query finds it gone
    case Failure::CannotCreate:
        return {};
    }
    return {};
}

// The notice said last (by the start too), until a read succeeds. Windows read on the main
// thread only.
struct Said {
    Notice notice;
    bool read = false; // since the main window opened
};

Said& said() {
    static Said state;
    return state;
}

} // namespace

ReadFailure FailureOf(platform::SQLiteDatabase& connection) {
    const Failure kind = connection.LastFailure();
    ReadFailure failure{kind, connection.DatabaseFile, false, connection.FailurePlaces(), false};
    // A disk remounted read-only, or a folder no longer writable without the side files, does
    // not let the file open for this run's writes: it is that, not a file that cannot be read.
    if (kind == Failure::CannotRead || kind == Failure::DoesNotOpen || kind == Failure::Statement)
        failure.readOnlyNow = TheCore::CanOnlyBeReadNow();
    // A file replaced by another that opens with the same key fails at its first statement.
    if (kind == Failure::Statement && connection.IsConnected() && !failure.readOnlyNow)
        failure.notARegister = TheCore::HoldsNoRegister(connection);
    return failure;
}

void SayNotRead(QWidget* window, const ReadFailure& failure) {
    const Notice notice = NoticeOf(failure, said().read);
    if (notice.headline.isEmpty() || notice == said().notice)
        return;
    said().notice = notice;
    // Said once the step is over, with the window set as the step left it.
    QMetaObject::invokeMethod(
        window,
        [window = QPointer<QWidget>(window), notice] {
            // Keys typed while the read waited go where they were typed, not to the notice: a
            // Return meant for a search would close it unseen.
            QCoreApplication::processEvents();
            platform::MessageBox::Warn(window, Fendrel::TEXT_Warning(), notice.headline, notice.explanation,
                                       Fendrel::BUTTON_Ok());
        },
        Qt::QueuedConnection);
}

std::unique_ptr<platform::SQLiteDatabase> ConnectToRead(QWidget* window) {
    std::unique_ptr<platform::SQLiteDatabase> connection = TheCore().CreateDatabaseProvider();
    if (connection && !connection->Connect()) {
        SayNotRead(window, FailureOf(*connection));
        connection.reset();
    }
    return connection;
}

void RegisterRead() {
    said() = {};
    said().read = true;
}

void WindowOpensOnTheStart(const QList<platform::CopyFolderFailure>& copyFolders) {
    said() = {};
    if (!copyFolders.isEmpty())
        said().notice = NoticeOf({Failure::CopyFolderNotWritable, {}, false, copyFolders, false}, false);
}

void FileUnusableSaidAtStart(const ReadFailure& failure) {
    said().notice = NoticeOf(failure, false);
}

} // namespace widgets
