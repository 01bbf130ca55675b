#include "core/TheCore.h"

#include "core/Fendrel.h"
#include "platform/Clock.h"
#include "platform/IndexVfs.h"
#include "platform/RunFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace {

const QString kEngineName = QStringLiteral("SQLlite");
const QString kDefaultKey = QStringLiteral("wimbrue");
const QString kDefaultSupportHost = QStringLiteral("www.ostrelin.de");
const QString kAddressBookScheme = QStringLiteral("addressbook");

// The data file's place and key, fixed once at start and never changed while the run's
// threads read them; Start() replaces the whole set, never a field of it.
struct DataFile {
    QString folder;
    QString path;
    QString key;
    // Not ours, or a connection would make side files this user could not use: nothing
    // connects to it in this run.
    bool refused = false;
    // This user may read the file but not write it: every connection of the run only reads,
    // and makes and changes nothing beside the file.
    bool readOnly = false;
    // A start found or made the file, or a step of the run did where the start could not. From
    // then on the run never makes it again: a file that goes away meanwhile (moved by a backup
    // tool, a sync service, a user) would otherwise come back empty under the same name and
    // split the register in two.
    bool found = false;
    // The file found or made, kept for the run (none when there was none). The run works on
    // that file only: another put in its place during the run (renamed over it, a link) is
    // neither read nor written, whatever it holds, until that file is back.
    std::shared_ptr<const platform::RunFile> kept;
    // The name of the file kept, a link's target, where its log and index are: once that file
    // is deleted, no link leads there any more.
    QString written;
    // The run has no file, and the last try to make it found no room on its disk.
    bool noRoomToMake = false;
};

std::mutex dataFileMutex;
std::shared_ptr<const DataFile> fixedDataFile;

std::shared_ptr<const DataFile> LocateDataFile() {
    auto file = std::make_shared<DataFile>();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.isEmpty()) {
        file->folder = base + QStringLiteral("/Ostrelin");
        file->path = file->folder + QStringLiteral("/FENDREL.DATA");
    }
    // An empty setting would silently mean an unencrypted file; it counts as unset.
    const QString key = QSettings(QStringLiteral("Ostrelin"), QStringLiteral("Fendrel"))
                            .value(QStringLiteral("Database/Key"))
                            .toString();
    file->key = key.isEmpty() ? kDefaultKey : key;
    return file;
}

void FixDataFile(std::shared_ptr<const DataFile> file) {
    std::lock_guard lock(dataFileMutex);
    fixedDataFile = std::move(file);
}

std::shared_ptr<const DataFile> TheDataFile() {
    std::lock_guard lock(dataFileMutex);
    if (!fixedDataFile)
        fixedDataFile = LocateDataFile();
    return fixedDataFile;
}

std::unique_ptr<platform::SQLiteDatabase> DatabaseFor(const DataFile& file) {
    auto database = std::make_unique<platform::SQLiteDatabase>();
    database->MultiUser = true;
    database->TheFile = file.kept;
    database->EncryptionKey = file.key;
    database->DatabaseFile = file.path;
    database->ReadOnly = file.readOnly;
    return database;
}

// One thread at a time makes the data file, so that two never both find it missing.
std::mutex creationMutex;

// A data file found gone is said once for each time it goes: not again at every query while
// it stays away, but again when it comes back and goes once more.
struct GoneNotice {
    std::mutex mutex;
    std::function<void(const QString&)> handler;
    bool heard = false; // said, or waiting for a handler, since the file was last seen
    QString unheard;    // found while no handler was set
};

GoneNotice& goneNotice() {
    static GoneNotice notice;
    return notice;
}

void NoteGone(const QString& path) {
    std::function<void(const QString&)> handler;
    {
        std::lock_guard lock(goneNotice().mutex);
        if (goneNotice().heard)
            return;
        goneNotice().heard = true;
        handler = goneNotice().handler;
        if (!handler)
            goneNotice().unheard = path;
    }
    qCWarning(platform::lcDatabase, "%s is no longer there; it is not made again", qUtf8Printable(path));
    if (handler)
        handler(path);
}

// The file is there (again): its next loss is said. A loss that is over before anyone heard
// of it is not said any more.
void NoteThere() {
    std::lock_guard lock(goneNotice().mutex);
    goneNotice().heard = false;
    goneNotice().unheard.clear();
}

// Fixes the file for the run, with the file now under its name found and kept. The caller
// holds creationMutex.
void FixFound(const DataFile& file) {
    auto fixed = std::make_shared<DataFile>(file);
    fixed->found = !file.path.isEmpty() && QFileInfo::exists(file.path);
    if (fixed->found) {
        fixed->kept = platform::RunFile::Keep(file.path);
        fixed->written = TheCore::FileWritten(file.path);
    }
    FixDataFile(fixed);
}

// The file a query goes to. Once the run has found or made its file, a file missing there is
// said to be gone (the connection then fails, making nothing). Until then a missing file is
// made, and the file made, or met there, is the run's file from then on, as the file a start
// finds is.
std::shared_ptr<const DataFile> PrepareFor(std::shared_ptr<const DataFile> file) {
    if (file->found) {
        if (QFileInfo::exists(file->path))
            NoteThere();
        else
            // A file deleted is named where it was, the folder of its log and index, which the
            // notice of its loss speaks of; a link to it is not that folder.
            NoteGone(file->kept && file->kept->IsDeleted() ? file->written : file->path);
        return file;
    }
    TheCore().CreateLocalFile();
    return TheDataFile();
}

// Whether this user may read and write the file and the side files SQLite keeps beside it in
// the WAL journal, or make them in its folder. Without that the register opens read only or
// not at all, whatever the file holds. A link's side files are its target's, in the target's
// folder.
bool UserMayWrite(const QString& path) {
    const QByteArray file = QFile::encodeName(TheCore::FileWritten(path));
    if (::access(file.constData(), R_OK | W_OK) != 0)
        return false;
    const QByteArray folder = QFile::encodeName(TheCore::FolderWritten(path));
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray side = file + suffix;
        struct stat status {};
        const bool usable = ::stat(side.constData(), &status) == 0
                                ? ::access(side.constData(), R_OK | W_OK) == 0
                                : ::access(folder.constData(), W_OK | X_OK) == 0;
        if (!usable)
            return false;
    }
    return true;
}

// Gives the empty side files of this user beside a file this user may write the file's own
// mode; true when one changed. SQLite gives an empty log the mode of the file when it opens
// it, so a run of an earlier version on a file that could only be read left the log as
// read-only as the file was, and that log alone would keep every later start from writing
// once the user gives write access back. An empty side file holds nothing to guard. A link's
// side files are its target's; what lies beside the link is not the register's.
bool GiveSideFilesTheFileMode(const QString& path) {
    const QByteArray file = QFile::encodeName(TheCore::FileWritten(path));
    struct stat data {};
    if (::access(file.constData(), R_OK | W_OK) != 0 || ::stat(file.constData(), &data) != 0)
        return false;
    bool changed = false;
    for (const char* suffix : {"-wal", "-shm"}) {
        const int side = ::open((file + suffix).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (side < 0)
            continue;
        struct stat status {};
        if (::fstat(side, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0 &&
            status.st_uid == ::geteuid() && (status.st_mode & 0777) != (data.st_mode & 0777) &&
            ::fchmod(side, data.st_mode & 0777) == 0)
            changed = true;
        ::close(side);
    }
    return changed;
}

// The data folder is private to its user.
// False with errno set when a folder could not be made.
bool MakePrivateFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink()) {
        errno = EEXIST;
        return false;
    }
    if (const int fault = platform::CreationFault(QFile::encodeName(folder))) {
        errno = fault;
        return false;
    }
    const mode_t saved = ::umask(077);
    const bool made = QDir().mkpath(folder);
    const int error = errno;
    ::umask(saved);
    errno = error;
    return made;
}

// Removes what a failed creation left behind, the file and SQLite's side files.
void RemoveIncompleteFile(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString candidate = path + QLatin1String(suffix);
        if (QFileInfo(candidate).isFile())
            QFile::remove(candidate);
    }
}

// The settings "registry" keeps numbers and texts apart (an INI file would read a stored
// number back as text), so it is kept as a flat JSON object.
bool ReadRegistryFile(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray content = device.readAll();
    if (content.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isDouble()) {
            const double number = value.toDouble();
            if (std::trunc(number) == number && number >= std::numeric_limits<qint32>::min() &&
                number <= std::numeric_limits<qint32>::max())
                map.insert(it.key(), static_cast<qint32>(number));
            else
                map.insert(it.key(), number);
        } else {
            map.insert(it.key(), value.toVariant().toString());
        }
    }
    return true;
}

bool WriteRegistryFile(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariant& value = it.value();
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            object.insert(it.key(), value.toDouble());
            break;
        default:
            object.insert(it.key(), value.toString());
            break;
        }
    }
    return device.write(QJsonDocument(object).toJson()) >= 0;
}

QSettings::Format RegistryFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), ReadRegistryFile, WriteRegistryFile);
    return format;
}

// The settings key of a registry value: the key path's parts joined by '/', then the value
// name. Empty when the path names no key or a name cannot be told apart from a sub key.
QString RegistrySettingsKey(const QString& keyPath, const QString& valueName) {
    const QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || valueName.isEmpty() || valueName.contains(QLatin1Char('/')) ||
        valueName.contains(QLatin1Char('\\')))
        return {};
    for (const QString& part : parts) {
        if (part.contains(QLatin1Char('/')))
            return {};
    }
    return parts.join(QLatin1Char('/')) + QLatin1Char('/') + valueName;
}

// The tables and indexes of a register, all or nothing.
bool GiveContent(platform::SQLiteDatabase& database) {
    platform::Transaction transaction(database);
    bool complete = transaction.IsActive();
    for (const QString& statement : TheCore::CreationStatements() + TheCore::LookupIndexStatements()) {
        if (!complete)
            break;
        complete = database.SQLExecute(statement);
    }
    return complete && transaction.Commit();
}

enum class Content {
    Unknown,  // the schema could not be read (busy, say)
    Nothing,  // no schema object at all: what an interrupted first start of earlier versions left
    Register, // the register's tables
    Foreign,  // tables, views, indexes or triggers of something else
};

// What a file that opened with the key holds; reads only. Tables of the register's names are
// the register only when each has every column this program needs: the names alone are common
// enough to be another program's.
Content ContentOf(platform::SQLiteDatabase& database) {
    auto rows = database.SQLSelect(QStringLiteral("SELECT type, name FROM sqlite_master"));
    if (!rows)
        return Content::Unknown;
    bool anything = false;
    QSet<QString> tables;
    for (; !rows->EOF_(); rows->MoveNext()) {
        anything = true;
        if (rows->StringAt(0) == QLatin1String("table"))
            tables.insert(rows->StringAt(1).toLower());
    }
    rows.reset();
    if (!anything)
        return Content::Nothing;
    const QHash<QString, QSet<QString>>& needed = TheCore::NeededColumns();
    for (auto table = needed.begin(); table != needed.end(); ++table) {
        if (!tables.contains(table.key()))
            return Content::Foreign;
        auto columns = database.SQLSelect(QStringLiteral("PRAGMA table_info(%1)").arg(table.key()));
        if (!columns)
            return Content::Unknown;
        QSet<QString> stored;
        for (; !columns->EOF_(); columns->MoveNext())
            stored.insert(columns->StringValue(QStringLiteral("name")).toLower());
        if (!stored.contains(table.value()))
            return Content::Foreign;
    }
    return Content::Register;
}

// The name a new data file is made under, in its own folder, until it is renamed into
// place whole. A file of this name is what a killed creation left.
QString CreationPath(const QString& path) {
    return path + QStringLiteral(".new");
}

// The data folder's lock: one process at a time makes the data file or clears what a killed
// creation left. The system releases it when the process ends, however it ends.
class FolderLock {
  public:
    explicit FolderLock(const QString& folder)
        : myFolder(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (myFolder >= 0 && ::flock(myFolder, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (myFolder >= 0)
            ::close(myFolder);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Makes a rename in the folder durable.
    void Sync() const {
        if (myFolder >= 0)
            ::fsync(myFolder);
    }

  private:
    int myFolder;
};

bool SyncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Renames, unless something is at the new name already.
bool RenameIntoPlace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without the flag: a link fails just as well on an existing name.
    return ::link(source.constData(), target.constData()) == 0 && ::unlink(source.constData()) == 0;
}

// Removes what a killed creation left; the caller holds the folder's lock.
void RemoveLeftovers(const QString& path) {
    RemoveIncompleteFile(CreationPath(path));
}

enum class Creation { Made, Exists, Failed, NoRoom };

// Makes the data file with its content, all or nothing: under another name first, then
// renamed into place, so that the data file's name never shows a file half made, whenever
// the process is killed. The caller holds creationMutex.
Creation CreateFile(const DataFile& file) {
    const FolderLock lock(file.folder);
    const QFileInfo target(file.path);
    if (target.exists())
        return Creation::Exists; // another process made it meanwhile
    if (target.isSymLink())
        return Creation::Failed; // a link that points nowhere is not followed
    RemoveLeftovers(file.path);
    // Side files of a data file that is gone would be taken for the new file's own.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = file.path + QLatin1String(suffix);
        const QFileInfo info(side);
        if (info.isSymLink() || (info.exists() && !info.isFile()))
            return Creation::Failed;
        if (info.exists() && !QFile::remove(side))
            return Creation::Failed;
    }

    DataFile made = file;
    made.path = CreationPath(file.path);
    std::unique_ptr<platform::SQLiteDatabase> database = DatabaseFor(made);
    // A rollback journal while it is made: no log is left under the passing name.
    database->MultiUser = false;
    if (!database->CreateDatabaseFile())
        return database->LastFailure() == platform::SQLiteDatabase::Failure::NoRoom ? Creation::NoRoom
                                                                                    : Creation::Failed;
    bool complete = GiveContent(*database);
    bool noRoom = !complete && database->LastFailure() == platform::SQLiteDatabase::Failure::NoRoom;
    database->Close();
    if (complete) {
        complete = SyncFile(made.path) && RenameIntoPlace(made.path, file.path);
        noRoom = !complete && platform::IsNoRoom(errno);
    }
    if (!complete) {
        RemoveIncompleteFile(made.path);
        return noRoom ? Creation::NoRoom : Creation::Failed;
    }
    lock.Sync();
    return Creation::Made;
}

// Indexes for the lists' look-ups (open leases, a contact's or a key's leases). They change
// no result, only how fast the lists fill, so they are tried once, at start; a file that
// cannot be given them (busy, read-only) simply goes without for the run.
void GiveLookupIndexes(platform::SQLiteDatabase& database) {
    for (const QString& statement : TheCore::LookupIndexStatements()) {
        if (!database.SQLExecute(statement))
            return;
    }
}

void OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Database access

QString TheCore::StartResult::Headline() const {
    switch (problem) {
    case StartupProblem::None:
        return {};
    case StartupProblem::FileCannotBeWritten:
        return Fendrel::TEXT_DataFileReadOnlyHeadline();
    default:
        return Fendrel::TEXT_DataFileProblem();
    }
}

QString TheCore::StartResult::Explanation() const {
    QString what;
    switch (problem) {
    case StartupProblem::None:
        return {};
    case StartupProblem::FolderCannotBeCreated:
        what = Fendrel::TEXT_DataFolderCannotBeCreated();
        break;
    case StartupProblem::NoRoomForFolder:
        what = Fendrel::TEXT_DataFolderCannotBeCreated() + QLatin1Char(' ') +
               Fendrel::TEXT_CopyPlaceFull().arg(QDir::toNativeSeparators(QFileInfo(place).path()));
        break;
    case StartupProblem::FileCannotBeCreated:
        what = Fendrel::TEXT_DataFileCannotBeCreated();
        break;
    case StartupProblem::NoRoomForFile:
        what = Fendrel::TEXT_DataFileCannotBeCreated() + QLatin1Char(' ') +
               Fendrel::TEXT_CopyPlaceFull().arg(QDir::toNativeSeparators(TheCore::FolderWritten(place)));
        break;
    case StartupProblem::FileCannotBeRead:
        what = Fendrel::TEXT_DataFileCannotBeRead();
        break;
    case StartupProblem::FileDoesNotOpen:
        what = Fendrel::TEXT_DataFileDoesNotOpen();
        break;
    case StartupProblem::NotADataFile:
        what = Fendrel::TEXT_NotADataFile();
        break;
    case StartupProblem::NoAccess:
        what = Fendrel::TEXT_DataFileNoAccess();
        break;
    case StartupProblem::FileCannotBeWritten:
        // Nothing is read yet: where no copy could be taken, nothing is shown either.
        return Fendrel::TEXT_DataFileReadOnly().arg(QDir::toNativeSeparators(TheCore::FileWritten(place))) +
               QStringLiteral("\n\n") +
               (copyFolders.isEmpty() ? Fendrel::TEXT_DataShownReadOnly()
                                      : TheCore::CopyNotTaken(copyFolders) + QStringLiteral("\n\n") +
                                            Fendrel::TEXT_ListsEmptyUntilRead()) +
               QLatin1Char(' ') + Fendrel::TEXT_MakeItWritable();
    }
    // Where a link's target, its side files or their folder may not be used, the target is named.
    const QString named = problem == StartupProblem::NoAccess ? TheCore::FileWritten(place) : place;
    QString explanation = what.arg(QDir::toNativeSeparators(named)) + QStringLiteral("\n\n") +
                          Fendrel::TEXT_DataUnusableUntilMended();
    if (problem == StartupProblem::NoAccess)
        explanation += QLatin1Char(' ') + Fendrel::TEXT_GiveWriteAccess();
    return explanation;
}

QString TheCore::CopyNotTaken(const QList<platform::CopyFolderFailure>& folders) {
    QString said = Fendrel::TEXT_CopyNotTaken();
    for (const auto& [folder, error] : folders) {
        const QString name = QDir::toNativeSeparators(folder);
        said += QLatin1Char('\n');
        switch (error) {
        case ENOSPC:
        case EDQUOT:
            said += Fendrel::TEXT_CopyPlaceFull().arg(name);
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            said += Fendrel::TEXT_CopyPlaceNotWritable().arg(name);
            break;
        case ENOENT:
        case ENOTDIR:
            said += Fendrel::TEXT_CopyPlaceMissing().arg(name);
            break;
        default:
            said += Fendrel::TEXT_CopyPlaceFailed().arg(name, QString::fromLocal8Bit(std::strerror(error)));
            break;
        }
    }
    return said;
}

namespace {

using StartupProblem = TheCore::StartupProblem;

// The start's work on the data file; refused tells that nothing may connect to it, readOnly
// that the run may only read it.
TheCore::StartResult StartOn(const DataFile* file, bool& refused, bool& readOnly) {
    TheCore::StartResult result;
    if (file->path.isEmpty() || !MakePrivateFolder(file->folder)) {
        const bool noRoom = !file->path.isEmpty() && platform::IsNoRoom(errno);
        qCWarning(platform::lcDatabase, "cannot create the data folder %s", qUtf8Printable(file->folder));
        result.problem = noRoom ? StartupProblem::NoRoomForFolder : StartupProblem::FolderCannotBeCreated;
        result.place = file->folder;
        return result;
    }

    if (QFileInfo::exists(CreationPath(file->path))) {
        const FolderLock lock(file->folder);
        RemoveLeftovers(file->path);
    }
    // A folder this user may not look into hides whether the file is there: it is not made.
    struct stat status {};
    if (::stat(QFile::encodeName(file->path).constData(), &status) != 0 && errno == EACCES) {
        result.problem = StartupProblem::NoAccess;
        result.place = file->path;
        refused = true;
        return result;
    }
    const QFileInfo info(file->path);
    if (!info.exists()) {
        const Creation creation = CreateFile(*file);
        if (creation == Creation::Made) {
            result.created = true;
            return result;
        }
        if (creation == Creation::Failed || creation == Creation::NoRoom) {
            result.problem = creation == Creation::NoRoom ? StartupProblem::NoRoomForFile
                                                          : StartupProblem::FileCannotBeCreated;
            result.place = file->path;
            return result;
        }
    }

    // The access this user has does not change while the start looks at the file, but for
    // side files that the start gives the file's mode.
    bool writable = UserMayWrite(file->path);
    if (!writable && !platform::SQLiteDatabase::ReadableAsItIs(file->path)) {
        qCWarning(platform::lcDatabase, "%s cannot be opened by this user", qUtf8Printable(file->path));
        result.problem = StartupProblem::NoAccess;
        result.place = file->path;
        refused = true;
        return result;
    }
    readOnly = !writable;

    // Nothing is written before the file is known as ours, not even its journal mode.
    std::unique_ptr<platform::SQLiteDatabase> database = DatabaseFor(*file);
    database->MultiUser = false;
    database->ReadOnly = readOnly;
    if (!database->Connect()) {
        using Failure = platform::SQLiteDatabase::Failure;
        switch (database->LastFailure()) {
        case Failure::Busy:
        case Failure::NoRoom:
        case Failure::CopyFolderFull:
        case Failure::CopyFolderNotWritable:
            // In use elsewhere, or no room for its side files or this run's copy of it: not
            // unusable, and the window's reads say why they fail while it lasts. A file this
            // user may not write is said as one that can only be read all the same.
            if (!writable) {
                result.problem = StartupProblem::FileCannotBeWritten;
                result.copyFolders = database->FailurePlaces();
            }
            break;
        case Failure::DoesNotOpen:
            result.problem = StartupProblem::FileDoesNotOpen;
            break;
        default:
            result.problem = writable ? StartupProblem::FileCannotBeRead : StartupProblem::NoAccess;
            refused = result.problem == StartupProblem::NoAccess;
            break;
        }
        if (result.problem != StartupProblem::None)
            result.place = file->path;
        return result;
    }
    switch (ContentOf(*database)) {
    case Content::Unknown:
        break;
    case Content::Nothing:
        // Such a file has nothing to lose.
        if (GiveContent(*database))
            qCInfo(platform::lcDatabase, "gave the empty data file its tables");
        break;
    case Content::Register:
        if (!writable && GiveSideFilesTheFileMode(file->path)) {
            writable = UserMayWrite(file->path);
            readOnly = !writable;
        }
        if (!writable) {
            // Shown as it is stored; every write would fail, the indexes' too.
            qCWarning(platform::lcDatabase, "%s cannot be written by this user", qUtf8Printable(file->path));
            result.problem = StartupProblem::FileCannotBeWritten;
            result.place = file->path;
            break;
        }
        database = DatabaseFor(*file);
        if (database->Connect())
            GiveLookupIndexes(*database);
        break;
    case Content::Foreign: {
        qCWarning(platform::lcDatabase, "%s is not a data file of this program", qUtf8Printable(file->path));
        result.problem = StartupProblem::NotADataFile;
        result.place = file->path;
        refused = true;
        break;
    }
    }
    return result;
}

} // namespace

TheCore::StartResult TheCore::Start() {
    std::shared_ptr<const DataFile> file = LocateDataFile();
    FixDataFile(file);
    {
        // A file of this start that goes away is said again.
        std::lock_guard lock(goneNotice().mutex);
        goneNotice().heard = false;
        goneNotice().unheard.clear();
    }
    std::lock_guard creating(creationMutex);
    bool refused = false;
    bool readOnly = false;
    const StartResult result = StartOn(file.get(), refused, readOnly);
    DataFile fixed = *file;
    fixed.refused = refused;
    fixed.readOnly = readOnly;
    fixed.noRoomToMake = result.problem == StartupProblem::NoRoomForFile;
    FixFound(fixed);
    return result;
}

void TheCore::ForgetStart() {
    FixDataFile(nullptr);
}

bool TheCore::HoldsNoRegister(platform::SQLiteDatabase& database) {
    const Content content = ContentOf(database);
    return content == Content::Foreign || content == Content::Nothing;
}

TheCore::NoFile TheCore::WhyNoFile() {
    const std::shared_ptr<const DataFile> file = TheDataFile();
    if (!file->found)
        return file->noRoomToMake ? NoFile::NoRoomToMake : NoFile::NotMade;
    return file->kept && file->kept->IsDeleted() ? NoFile::Deleted : NoFile::Moved;
}

bool TheCore::CanOnlyBeReadNow() {
    const std::shared_ptr<const DataFile> file = TheDataFile();
    if (!file->found || file->readOnly || file->refused)
        return false;
    // Through a link, the target and the side files beside it.
    return QFileInfo::exists(file->path) && !UserMayWrite(file->path);
}

QString TheCore::FileWritten(const QString& file) {
    return platform::FileWritten(file);
}

QString TheCore::FolderWritten(const QString& file) {
    return QFileInfo(FileWritten(file)).path();
}

void TheCore::SetGoneHandler(std::function<void(const QString& file)> handler) {
    QString unheard;
    {
        std::lock_guard lock(goneNotice().mutex);
        goneNotice().handler = handler;
        if (handler)
            unheard.swap(goneNotice().unheard);
    }
    if (!unheard.isEmpty())
        handler(unheard);
}

std::unique_ptr<platform::RecordSet> TheCore::Query(const QString& statement,
                                                    const platform::SQLParameters& parameters, bool anyEngine,
                                                    QString* error) {
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return nullptr;
    };
    if (error)
        error->clear();
    if (statement.isEmpty())
        return fail(QStringLiteral("empty statement"));
    std::unique_ptr<platform::SQLiteDatabase> database;
    if (anyEngine) {
        // The configuration is always read and written under the engine "SQLlite",
        // whatever the run's engine name says.
        const std::shared_ptr<const DataFile> file = TheDataFile();
        if (!file->path.isEmpty() && !file->refused)
            database = DatabaseFor(*PrepareFor(file));
    } else {
        database = CreateDatabaseProvider();
    }
    if (!database)
        return fail(QStringLiteral("no database for the engine \"%1\"").arg(App()->DatabaseEngine));
    if (!database->Connect())
        return fail(database->ErrorMessage()); // logged by the database layer
    // The record set keeps the connection alive; the database object may go.
    std::unique_ptr<platform::RecordSet> rows = database->SQLSelect(statement, parameters);
    if (!rows)
        return fail(database->ErrorMessage());
    return rows;
}

std::unique_ptr<platform::RecordSet> TheCore::SQL(const QString& statement,
                                                  const platform::SQLParameters& parameters, QString* error) {
    return Query(statement, parameters, false, error);
}

bool TheCore::RunSQL(const QString& statement, const platform::SQLParameters& parameters, QString* error) {
    return SQL(statement, parameters, error) != nullptr;
}

std::unique_ptr<platform::SQLiteDatabase> TheCore::Connection() {
    std::unique_ptr<platform::SQLiteDatabase> database = CreateDatabaseProvider();
    if (!database || !database->Connect())
        return nullptr;
    return database;
}

std::unique_ptr<platform::SQLiteDatabase> TheCore::CreateDatabaseProvider() {
    // The engine name is set once at start, before any second thread runs.
    if (App()->DatabaseEngine != kEngineName)
        return nullptr;
    const std::shared_ptr<const DataFile> file = TheDataFile();
    if (file->path.isEmpty() || file->refused)
        return nullptr;
    // Only a missing file is made, and only while the run has none. A file that is there but
    // does not open (another key, damaged, not a database) stays exactly as it is: the queries
    // then simply fail.
    return DatabaseFor(*PrepareFor(file));
}

void TheCore::CreateLocalFile() {
    std::lock_guard creating(creationMutex);
    // Read again under the lock: another thread may have made the file and fixed it meanwhile.
    const std::shared_ptr<const DataFile> file = TheDataFile();
    if (file->path.isEmpty() || file->refused || file->found)
        return;
    const QFileInfo target(file->path);
    if (!target.exists()) {
        if (target.isSymLink() || !MakePrivateFolder(file->folder))
            return;
        // Made here, or by another process meanwhile.
        if (const Creation creation = CreateFile(*file);
            creation != Creation::Made && creation != Creation::Exists) {
            // A save that finds no file then says why it could not be made.
            if ((creation == Creation::NoRoom) != file->noRoomToMake) {
                auto tried = std::make_shared<DataFile>(*file);
                tried->noRoomToMake = creation == Creation::NoRoom;
                FixDataFile(tried);
            }
            return;
        }
    }
    FixFound(*file);
}

QString TheCore::ReadConfiguration(const QString& item) {
    if (item.isEmpty())
        return {};
    // The item stays a LIKE pattern on purpose: a '%' or '_' in it still matches.
    std::unique_ptr<platform::RecordSet> rows = Query(
        QStringLiteral("SELECT Value FROM Configuration WHERE Item LIKE ?"), {item.toUpper()}, true, nullptr);
    if (!rows || rows->EOF_())
        return {};
    return rows->StringValue(QStringLiteral("Value")).trimmed();
}

void TheCore::WriteConfiguration(const QString& item, const QString& value) {
    if (item.isEmpty() || value.isEmpty())
        return;
    const QString name = item.toUpper();
    bool exists = false;
    {
        std::unique_ptr<platform::RecordSet> rows =
            Query(QStringLiteral("SELECT Value FROM Configuration WHERE Item LIKE ?"), {name}, true, nullptr);
        exists = rows && !rows->EOF_();
    } // the reading connection is closed before the write
    if (exists)
        Query(QStringLiteral("UPDATE Configuration SET Value = ? WHERE Item LIKE ?"), {value, name}, true,
              nullptr);
    else
        Query(QStringLiteral("INSERT INTO Configuration (Value, Item) VALUES (?, ?)"), {value, name}, true,
              nullptr);
}

void TheCore::ReadAllConfig() {
    TheCore core;
    Fendrel* app = App();
    app->DBHOST = core.ReadConfiguration(QStringLiteral("DBHOST"));
    app->DBPORT = core.ReadConfiguration(QStringLiteral("DBPORT"));
    app->DBNAME = core.ReadConfiguration(QStringLiteral("DBNAME"));
    app->DBUSER = core.ReadConfiguration(QStringLiteral("DBUSER"));
    app->DBPASSWORD = core.ReadConfiguration(QStringLiteral("DBPASSWORD"));
    app->USERID = core.ReadConfiguration(QStringLiteral("USERID"));
    app->CALCPATH = core.ReadConfiguration(QStringLiteral("CALCPATH"));
    app->PROXYHOST = core.ReadConfiguration(QStringLiteral("PROXYHOST"));
    app->PROXYPORT = core.ReadConfiguration(QStringLiteral("PROXYPORT"));
    app->PRINTHEADER = core.ReadConfiguration(QStringLiteral("PRINTHEADER"));
}

QString TheCore::DataFolderPath() {
    return TheDataFile()->folder;
}

QString TheCore::DataFilePath() {
    return TheDataFile()->path;
}

QString TheCore::DatabaseKey() {
    return TheDataFile()->key;
}

const QStringList& TheCore::ColumnsARegisterMayLack() {
    static const QStringList columns = {
        QStringLiteral("Contacts.Departmentname"),
        QStringLiteral("Leases.FinishedAt"),
    };
    return columns;
}

const QHash<QString, QSet<QString>>& TheCore::NeededColumns() {
    static const QHash<QString, QSet<QString>> columns = [] {
        QSet<QString> mayLack;
        for (const QString& column : ColumnsARegisterMayLack())
            mayLack.insert(column.toLower());
        QHash<QString, QSet<QString>> tables;
        const auto unquoted = [](QString name) {
            return name.remove(QLatin1Char('`')).remove(QLatin1Char('\'')).remove(QLatin1Char('"')).toLower();
        };
        for (const QString& statement : CreationStatements()) {
            if (!statement.startsWith(QLatin1String("CREATE TABLE ")))
                continue;
            const qsizetype open = statement.indexOf(QLatin1Char('('));
            const qsizetype close = statement.lastIndexOf(QLatin1Char(')'));
            const QString table = unquoted(statement.mid(13, open - 13).trimmed());
            if (table == QLatin1String("configuration"))
                continue; // a missing item reads as empty text
            for (const QString& definition :
                 statement.mid(open + 1, close - open - 1).split(QLatin1Char(','))) {
                const QString column = unquoted(definition.trimmed().section(QLatin1Char(' '), 0, 0));
                if (!mayLack.contains(table + QLatin1Char('.') + column))
                    tables[table].insert(column);
            }
        }
        return tables;
    }();
    return columns;
}

const QStringList& TheCore::LookupIndexStatements() {
    static const QStringList statements = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS `LeasesStatus` ON `Leases`(`Status`)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS `LeasesContactID` ON `Leases`(`ContactID`)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS `LeasesKeyID` ON `Leases`(`KeyID`)"),
        // The key editor counts the keys of a number while the user types it.
        QStringLiteral("CREATE INDEX IF NOT EXISTS `KeysKeyNumber` ON `Keys`(`KeyNumber`)"),
        // The address-book sync finds each card's contact by its identifier.
        QStringLiteral("CREATE INDEX IF NOT EXISTS `ContactsCustomerNumber` ON `Contacts`(`CustomerNumber`)"),
    };
    return statements;
}

const QStringList& TheCore::CreationStatements() {
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE 'Configuration' ('Value' text NOT NULL, 'Item' text)"),
        QStringLiteral("CREATE TABLE 'Keys' (`Identifier` integer PRIMARY KEY AUTOINCREMENT, `Shortname` "
                       "text,`Description` text,`KeyNumber` text, `Status` integer, `Serial` text,`Ort` "
                       "text,`CreatedAt` TimeStamp DEFAULT NULL,`LastModified` TimeStamp DEFAULT NULL)"),
        QStringLiteral("CREATE TABLE 'Contacts' ('Identifier' integer PRIMARY KEY AUTOINCREMENT,  "
                       "'Shortname' text, 'Titel' text, 'Vorname' text, 'Nachname' text, 'Position' "
                       "text, 'Firma' text, 'Firma2ndLine' text, 'Adresse' text, 'Departmentname' text, "
                       "'Description' text, 'CustomerNumber' text, 'PLZ' text, 'Ort' text, 'TaxID' "
                       "text, 'Image' Blob, 'NaturalPerson' integer, 'Telefon' text, 'Telefon2' text, "
                       "'Telefax' text, 'Mobile' text, 'Email' text, 'Website' text, 'LastModified' "
                       "TimeStamp DEFAULT NULL, 'CreatedAt' TimeStamp DEFAULT NULL, 'Birthday' "
                       "TimeStamp DEFAULT NULL)"),
        QStringLiteral("CREATE TABLE 'Leases' (`Identifier` integer PRIMARY KEY AUTOINCREMENT, `KeyID` "
                       "integer DEFAULT NULL, `ContactID` integer DEFAULT NULL, `Status` integer "
                       "DEFAULT NULL, `KeyNumber` text, `KeySerial` text, `ContactShortname` text, "
                       "`Description` text, `LastModified` TimeStamp DEFAULT NULL, `StartDate` "
                       "TimeStamp DEFAULT NULL, `EndDate` TimeStamp DEFAULT NULL, `Shortname` text, "
                       "`EstEndDate` TimeStamp DEFAULT NULL, `CreatedAt` TimeStamp DEFAULT NULL, "
                       "`FinishedAt` TimeStamp DEFAULT NULL)"),
        QStringLiteral("CREATE UNIQUE INDEX `ContactID` ON `Contacts`(`Identifier` ASC)"),
        QStringLiteral("CREATE UNIQUE INDEX `KeyID` ON `Keys`(`Identifier` ASC)"),
        QStringLiteral("CREATE UNIQUE INDEX `LeaseID` ON `Leases`(`Identifier` ASC)"),
    };
    return statements;
}

// ---------------------------------------------------------------------------------------
// Utilities

void TheCore::SendMail(const QString& address) {
    // Emptiness is judged before trimming: blanks alone still open an empty mail.
    if (address.isEmpty())
        return;
    OpenUrl(QUrl(QStringLiteral("mailto:") + address.trimmed()));
}

void TheCore::OpenSupport() {
    QString host = QSettings(QStringLiteral("Ostrelin"), QStringLiteral("Fendrel"))
                       .value(QStringLiteral("Web/SupportHost"), kDefaultSupportHost)
                       .toString()
                       .trimmed();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    if (host.isEmpty() || !url.isValid())
        url.setHost(kDefaultSupportHost);
    url.setPath(QStringLiteral("/kontakt/support/"));
    OpenUrl(url);
}

void TheCore::OpenAddressBook(const QString& identifier) {
    OpenUrl(AddressBookUrl(identifier));
}

QUrl TheCore::AddressBookUrl(const QString& identifier) {
    // "addressbook://" + identifier as plain text would put the identifier into the URL's
    // host, which lower-cases it and rejects the colons of "urn:uuid:..." card identifiers.
    // The identifier travels in the path instead, exactly as given.
    QUrl url;
    url.setScheme(kAddressBookScheme);
    url.setAuthority(QStringLiteral(""));
    if (!identifier.isEmpty())
        url.setPath(QLatin1Char('/') + identifier, QUrl::DecodedMode);
    return url;
}

QString TheCore::AddressBookIdentifier(const QUrl& url) {
    if (url.scheme() != kAddressBookScheme)
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        return path.mid(1);
    return path;
}

void TheCore::CheckForUpdates(bool flag, const QImage* picture) {
    Q_UNUSED(flag);
    Q_UNUSED(picture);
}

QString TheCore::Weekdayname(int day) {
    static const char* const names[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                        "Freitag", "Samstag",  "Sonntag"};
    if (day < 1 || day > 7)
        return {};
    return QString::fromUtf8(names[day - 1]);
}

QString TheCore::Monthname(int month) {
    static const char* const names[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf8(names[month - 1]);
}

QString TheCore::GermanDateFormat(const platform::OptionalDate& date) {
    const QDateTime when = date && date->isValid() ? *date : platform::Clock::Now();
    const QDate day = when.date();
    QString text;
    if (day.day() < 10)
        text += QLatin1Char('0');
    text += QString::number(day.day()) + QLatin1Char('.');
    if (day.month() < 10)
        text += QLatin1Char('0');
    text += QString::number(day.month()) + QLatin1Char('.');
    text += QString::number(day.year());
    return text;
}

QString TheCore::GermanTimeFormat(const platform::OptionalDate& date) {
    const QDateTime when = date && date->isValid() ? *date : platform::Clock::Now();
    const QTime time = when.time();
    QString text;
    if (time.hour() < 10)
        text += QLatin1Char('0');
    text += QString::number(time.hour()) + QLatin1Char(':');
    if (time.minute() < 10)
        text += QLatin1Char('0');
    text += QString::number(time.minute());
    return text;
}

QString TheCore::WebSafeString(const QString& text) {
    if (text.isEmpty())
        return text;
    QString result = text;
    result.replace(QLatin1Char('\''), QStringLiteral("/'"));
    result.replace(QLatin1Char('"'), QStringLiteral("/\""));
    return result;
}

QString TheCore::Digit(int number, int width) {
    const QString text = QString::number(number);
    if (text.size() < width)
        return QString(width - text.size(), QLatin1Char('0')) + text;
    if (text.size() == width)
        return text;
    return {};
}

QString TheCore::DBEncodedString(const QString& text) {
    // QString is Unicode already; there is nothing to re-mark.
    return text;
}

QVariant TheCore::ReadRegistry(const QString& keyPath, const QString& valueName) {
    const QString key = RegistrySettingsKey(keyPath, valueName);
    if (key.isEmpty())
        return QString();
    QSettings settings(RegistryFormat(), QSettings::UserScope, QStringLiteral("Ostrelin"),
                       QStringLiteral("Registry"));
    if (settings.status() != QSettings::NoError || !settings.contains(key))
        return QString();
    const QVariant value = settings.value(key);
    if (!value.isValid() || value.isNull())
        return QString();
    return value;
}

bool TheCore::WriteRegistry(const QString& keyPath, const QString& valueName, const QVariant& value,
                            int valueType) {
    const QString key = RegistrySettingsKey(keyPath, valueName);
    if (key.isEmpty())
        return false;
    QSettings settings(RegistryFormat(), QSettings::UserScope, QStringLiteral("Ostrelin"),
                       QStringLiteral("Registry"));
    if (!settings.isWritable() || settings.status() != QSettings::NoError)
        return false;
    if (valueType == 1)
        settings.setValue(key, value.toInt());
    else
        settings.setValue(key, value.toString());
    settings.sync();
    return settings.status() == QSettings::NoError;
}
