#include "platform/Database.h"

#include "platform/FoldingLike.h"
#include "platform/IndexVfs.h"
#include "platform/RegisterCopy.h"
#include "platform/RunFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <QFile>
#include <QFileInfo>

#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace platform {

Q_LOGGING_CATEGORY(lcDatabase, "fendrel.data", QtInfoMsg)

// ---------------------------------------------------------------------------------------
// Dates

QString DateToSQL(const QDateTime& date) {
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// "yyyy-MM-dd HH:mm:ss", the form this program writes, read without the general parser:
// lists turn thousands of rows into records at a time.
OptionalDate FastDateFromSQL(const QString& text) {
    if (text.size() != 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return std::nullopt;
    auto number = [&text](int from, int length, int& out) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const QChar c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        out = value;
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second))
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace

OptionalDate DateFromSQL(const QString& text) {
    if (OptionalDate fast = FastDateFromSQL(text))
        return fast;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                                          "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
    for (const char* format : formats) {
        QDateTime date = QDateTime::fromString(trimmed, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (iso.isValid())
        return iso.toLocalTime();
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Key derivation
//
// SQLCipher derives the page key from the passphrase with PBKDF2 on every open, which
// costs tens of milliseconds. Every operation of the program opens its own connection,
// so the key is derived once per file and passphrase and handed to SQLCipher raw
// afterwards. Its defaults: PBKDF2-HMAC-SHA1, 64,000 rounds, 32-byte key, the salt in
// the file's first 16 bytes.

namespace {

constexpr int kSaltSize = 16;
constexpr int kKeySize = 32;
constexpr int kKdfRounds = 64000;

struct KeyCache {
    std::mutex mutex;
    // (file, passphrase, salt) -> raw key text for sqlite3_key, or empty when the
    // derived key turned out not to open the file (then the passphrase is used).
    std::map<std::tuple<QString, QByteArray, QByteArray>, QByteArray> keys;
    // Files that opened with neither key, by their identity, size, time of change and time
    // of status change: trying both keys again costs two key derivations on every query. A
    // file that may no longer be read, with the same bytes, is another cause.
    std::map<std::pair<QString, QByteArray>, std::array<qint64, 6>> unopenable;
};

// Read with stat() itself: a QDateTime in local time would read the time zone on every
// open, on every thread.
std::array<qint64, 6> fileStamp(const QString& file) {
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return {-1, -1, -1, -1, -1, -1};
    return {qint64(info.st_ino),          qint64(info.st_size),        qint64(info.st_mtim.tv_sec),
            qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)};
}

KeyCache& keyCache() {
    static KeyCache cache;
    return cache;
}

// Read through SQLite's own file layer: closing any descriptor of a file drops every lock the
// process holds on it, so a descriptor of our own would take the locks of the connections open
// on the file (each holds one while it is open) with it as it closed; SQLite's layer keeps its
// descriptor open until those locks are gone.
QByteArray readSalt(const QString& file) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        return {};
    std::vector<char> space(size_t(vfs->szOsFile));
    auto* opened = reinterpret_cast<sqlite3_file*>(space.data());
    const QByteArray name = QFile::encodeName(file);
    int flags = 0;
    if (vfs->xOpen(vfs, name.constData(), opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) !=
        SQLITE_OK) {
        if (opened->pMethods)
            opened->pMethods->xClose(opened);
        return {};
    }
    QByteArray salt(kSaltSize, '\0');
    const int rc = opened->pMethods->xRead(opened, salt.data(), kSaltSize, 0);
    opened->pMethods->xClose(opened);
    if (rc != SQLITE_OK || salt.startsWith("SQLite format 3"))
        return {};
    return salt;
}

QByteArray deriveRawKey(const QByteArray& passphrase, const QByteArray& salt) {
    unsigned char key[kKeySize];
    if (PKCS5_PBKDF2_HMAC(passphrase.constData(), int(passphrase.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          kKdfRounds, EVP_sha1(), kKeySize, key) != 1)
        return {};
    QByteArray raw =
        "x'" + QByteArray(reinterpret_cast<const char*>(key), kKeySize).toHex() + salt.toHex() + "'";
    OPENSSL_cleanse(key, sizeof key);
    return raw;
}

} // namespace

void ClearKeyCache() {
    std::lock_guard lock(keyCache().mutex);
    keyCache().keys.clear();
    keyCache().unopenable.clear();
}

// ---------------------------------------------------------------------------------------
// Connection

class Connection {
  public:
    // file: the data file the connection stands for, whose damage it reports; copy: the
    // private copy it reads instead, for a file this run may only read; heldOffWait: how long
    // its statements wait for a lock once one of them met another program's hold.
    Connection(sqlite3* db, QString file, std::shared_ptr<const RegisterCopy> copy, int heldOffWait)
        : db(db), file(std::move(file)), copy(std::move(copy)), heldOffWait(heldOffWait) {}
    ~Connection() {
        for (sqlite3_stmt* statement : std::as_const(idle_))
            sqlite3_finalize(statement);
        sqlite3_close_v2(db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A statement of exactly this text that ran on this connection before and is done with,
    // or nothing. A connection that runs the same statements many times (a sync, a long
    // transaction) then prepares each once: preparing cost more than running a small one.
    sqlite3_stmt* Reuse(const QByteArray& sql) {
        std::lock_guard lock(mutex_);
        return idle_.take(sql);
    }
    // Done with the statement of this text: kept, reset and unbound, for its next run.
    void Keep(const QByteArray& sql, sqlite3_stmt* statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        {
            std::lock_guard lock(mutex_);
            if (!idle_.contains(sql) && idle_.size() < kMostKept) {
                idle_.insert(sql, statement);
                return;
            }
        }
        sqlite3_finalize(statement);
    }

    sqlite3* db;
    const QString file;
    // Removed once no connection reads it; the connection is closed before that.
    const std::shared_ptr<const RegisterCopy> copy;
    const int heldOffWait;

  private:
    static constexpr qsizetype kMostKept = 32;
    std::mutex mutex_;
    QHash<QByteArray, sqlite3_stmt*> idle_;
};

// ---------------------------------------------------------------------------------------
// Damaged files

namespace {

struct DamageRegistry {
    std::mutex mutex;
    QSet<QString> files;
    // A connection of each damaged file stays open until the process ends, never closed:
    // closing the last connection of a file checkpoints its log into it, which is a write.
    std::vector<std::shared_ptr<Connection>> kept;
    std::function<void(const QString&)> handler;
    QStringList unheard; // found while no handler was set
};

std::atomic<bool> anyDamage{false};

DamageRegistry& damage() {
    static auto* registry = new DamageRegistry; // never destroyed, for the reason above
    return *registry;
}

bool isDamage(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

void markDamaged(const QString& file, const std::shared_ptr<Connection>& connection) {
    std::function<void(const QString&)> handler;
    {
        std::lock_guard lock(damage().mutex);
        if (damage().files.contains(file))
            return;
        damage().files.insert(file);
        if (connection)
            damage().kept.push_back(connection);
        anyDamage = true;
        handler = damage().handler;
        if (!handler)
            damage().unheard << file;
    }
    qCWarning(lcDatabase, "%s is damaged; nothing more is written to it", qUtf8Printable(file));
    if (handler)
        handler(file);
}

// Set once a read has waited out the busy timeout and still met another program's lock;
// cleared by the next read that gets through. Meanwhile reads wait only as long as another
// program's ordinary commit takes: a window that reads a dozen times at start or at every
// keystroke would otherwise freeze for a whole wait each time, and a read that did not wait at
// all would fail at every commit of a few milliseconds.
std::atomic<bool> readsHeldOff{false};
constexpr int kHeldOffWaitMilliseconds = 50;

int heldOffWait(int busyTimeout) {
    return std::min(busyTimeout, kHeldOffWaitMilliseconds);
}

bool isBusy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// A copy that reads as damaged stands for a damaged file only while the file is as it was
// copied: nothing has changed it since.
void noteResult(int rc, const std::shared_ptr<Connection>& connection) {
    if (isBusy(rc)) {
        // The rest of this connection's reads wait as reads that are held off do; a write
        // transaction begun on it waits in full again, as does a connection for a save.
        readsHeldOff = true;
        sqlite3_busy_timeout(connection->db, connection->heldOffWait);
        return;
    }
    if (!isDamage(rc))
        return;
    if (connection->copy && !CopyStillTrue(*connection->copy)) {
        qCWarning(lcDatabase, "a copy of %s did not read, and the file has changed since it was taken",
                  qUtf8Printable(connection->file));
        return;
    }
    markDamaged(connection->file, connection);
}

bool damagedFile(const Connection& connection) {
    if (!anyDamage.load(std::memory_order_relaxed))
        return false;
    std::lock_guard lock(damage().mutex);
    return damage().files.contains(connection.file);
}

// Nothing but white space (and semicolons) from begin to end.
bool IsBlank(const char* begin, const char* end) {
    return std::all_of(begin, end,
                       [](char c) { return c == ';' || std::isspace(static_cast<unsigned char>(c)); });
}

// A statement that would write to a damaged file.
bool writesToDamaged(sqlite3_stmt* statement, const Connection& connection) {
    return anyDamage.load(std::memory_order_relaxed) && !sqlite3_stmt_readonly(statement) &&
           damagedFile(connection);
}

} // namespace

bool IsDamaged(const QString& file) {
    if (!anyDamage.load(std::memory_order_relaxed))
        return false;
    const QString path = QFileInfo(file).absoluteFilePath();
    std::lock_guard lock(damage().mutex);
    return damage().files.contains(path);
}

void ForgetReadsHeldOff() {
    readsHeldOff = false;
}

void SetDamageHandler(std::function<void(const QString& file)> handler) {
    QStringList unheard;
    {
        std::lock_guard lock(damage().mutex);
        damage().handler = handler;
        if (handler)
            unheard.swap(damage().unheard);
    }
    for (const QString& file : unheard)
        handler(file);
}

namespace {

using Failure = SQLiteDatabase::Failure;

// A full disk: SQLite says so of a write, but a side file that could not grow (the log's
// index, most often) is an input/output error, and one that could not be made (no free files)
// cannot be opened: only the system's error tells why.
bool isNoRoom(sqlite3* db, int rc) {
    if ((rc & 0xff) == SQLITE_FULL)
        return true;
    return db && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN) &&
           IsNoRoom(sqlite3_system_errno(db));
}

// A statement that waited out the busy timeout failed because another connection held the
// file, not because of itself: the caller may say so and try again later. So did one that
// found no room on the disk.
Failure statementFailureOf(sqlite3* db) {
    const int rc = db ? sqlite3_extended_errcode(db) : SQLITE_OK;
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return Failure::Busy;
    return isNoRoom(db, rc) ? Failure::NoRoom : Failure::Statement;
}

// No SQLite file is shorter than its smallest page.
constexpr qint64 kSmallestDatabase = 512;

Failure failureOf(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure::Busy;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
    case SQLITE_AUTH:
        return Failure::CannotRead;
    default:
        return Failure::DoesNotOpen;
    }
}

struct Attempt {
    sqlite3* db = nullptr;
    Failure failure = Failure::None;
    int code = SQLITE_OK;
    QString message;
};

// Opens the file with the key. The busy timeout comes first, before anything reads the
// file, so that a lock held by another connection for a moment is waited out instead of
// being taken for a file that does not open. Reading the schema is the first read: with
// a wrong key or a file that is not a database it fails before anything is written.
Attempt openWithKey(const QString& file, bool create, const QByteArray& key, int busyTimeout) {
    Attempt attempt;
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    UseIndexVfs();
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr);
    if (db) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busyTimeout);
    }
    if (rc == SQLITE_OK && !key.isEmpty())
        rc = sqlite3_key(db, key.constData(), int(key.size()));
    if (rc == SQLITE_OK && !create)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        attempt.failure = isNoRoom(db, rc) ? Failure::NoRoom : create ? Failure::CannotCreate : failureOf(rc);
        attempt.code = rc;
        attempt.message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        return attempt;
    }
    attempt.db = db;
    return attempt;
}

// Files this layer creates are private to their user. SQLite gives the side files (the
// journal, -wal and -shm) the mode of the database file.
class PrivateFileMode {
  public:
    PrivateFileMode() : saved_(::umask(077)) {}
    ~PrivateFileMode() { ::umask(saved_); }
    PrivateFileMode(const PrivateFileMode&) = delete;
    PrivateFileMode& operator=(const PrivateFileMode&) = delete;

  private:
    mode_t saved_;
};

bool bindParameters(sqlite3_stmt* statement, const SQLParameters& parameters) {
    const int expected = sqlite3_bind_parameter_count(statement);
    if (expected != parameters.size())
        return false;
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& value = parameters.at(i);
        const int index = i + 1;
        int rc = SQLITE_OK;
        if (!value.isValid() || value.isNull()) {
            // A null QString still binds as empty text: only an invalid or explicitly null
            // non-text value is NULL.
            if (value.metaType().id() == QMetaType::QString) {
                rc = sqlite3_bind_text(statement, index, "", 0, SQLITE_STATIC);
            } else {
                rc = sqlite3_bind_null(statement, index);
            }
        } else {
            switch (value.metaType().id()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                rc = sqlite3_bind_int64(statement, index, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(statement, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime: {
                const QByteArray text = DateToSQL(value.toDateTime()).toUtf8();
                rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            default: {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text64(statement, index, text.isNull() ? "" : text.constData(),
                                         sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------------------------------
// RecordSet

RecordSet::RecordSet(std::shared_ptr<Connection> connection, sqlite3_stmt* statement, QByteArray sql)
    : connection_(std::move(connection)), statement_(statement), sql_(std::move(sql)) {}

bool RecordSet::Start() {
    // After the first step: a statement prepared before a change of the tables is prepared
    // anew by it, and may then have other columns.
    const bool stepped = Step();
    const int count = sqlite3_column_count(statement_);
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(statement_, i));
        if (!columns_.contains(name))
            columns_.insert(name, i);
        const QString lower = name.toLower();
        if (!lowerColumns_.contains(lower))
            lowerColumns_.insert(lower, i);
    }
    return stepped;
}

namespace {

// Callers almost always spell a column as the table does, so the exact name is tried
// first; the lower-case fallback keeps names case-insensitive as in SQL.
int FindColumn(const QHash<QString, int>& columns, const QHash<QString, int>& lowerColumns,
               const QString& name) {
    const auto exact = columns.constFind(name);
    if (exact != columns.constEnd())
        return exact.value();
    const auto lower = lowerColumns.constFind(name.toLower());
    return lower != lowerColumns.constEnd() ? lower.value() : -1;
}

} // namespace

int RecordSet::ColumnIndex(const QString& name) const {
    return FindColumn(columns_, lowerColumns_, name);
}

int RecordSet::ValueIndex(const QString& name) const {
    if (!hasRow_)
        return -1;
    const int column = ColumnIndex(name);
    if (column < 0 || sqlite3_column_type(statement_, column) == SQLITE_NULL)
        return -1;
    return column;
}

RecordSet::~RecordSet() {
    if (!sql_.isEmpty() && !failed_)
        connection_->Keep(sql_, statement_);
    else
        sqlite3_finalize(statement_);
    statement_ = nullptr;
}

bool RecordSet::Step() {
    const int rc = sqlite3_step(statement_);
    hasRow_ = rc == SQLITE_ROW;
    failed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
    if (failed_) {
        qCWarning(lcDatabase, "statement failed: %s; statement: %s", sqlite3_errmsg(connection_->db),
                  sqlite3_sql(statement_));
        noteResult(rc, connection_);
    }
    return !failed_;
}

bool RecordSet::MoveNext() {
    if (!hasRow_)
        return false;
    Step();
    return hasRow_;
}

bool RecordSet::HasField(const QString& name) const {
    return ColumnIndex(name) >= 0;
}

int RecordSet::ColumnCount() const {
    return sqlite3_column_count(statement_);
}

QString RecordSet::ColumnName(int index) const {
    return QString::fromUtf8(sqlite3_column_name(statement_, index));
}

std::optional<QVariant> RecordSet::Field(const QString& name) const {
    if (!hasRow_)
        return std::nullopt;
    const int column = ColumnIndex(name);
    if (column < 0)
        return std::nullopt;
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement_, column));
    case SQLITE_BLOB:
        return QVariant(BlobValue(name));
    default:
        return QVariant(StringValue(name));
    }
}

bool RecordSet::IsNull(const QString& name) const {
    return ValueIndex(name) < 0;
}

QString RecordSet::StringValue(const QString& name) const {
    const int column = ValueIndex(name);
    return column < 0 ? QString() : StringAt(column);
}

qint64 RecordSet::IntegerValue(const QString& name) const {
    const int column = ValueIndex(name);
    return column < 0 ? 0 : IntegerAt(column);
}

OptionalDate RecordSet::DateValue(const QString& name) const {
    const int column = ValueIndex(name);
    return column < 0 ? std::nullopt : DateAt(column);
}

QByteArray RecordSet::BlobValue(const QString& name) const {
    const int column = ValueIndex(name);
    return column < 0 ? QByteArray() : BlobAt(column);
}

int RecordSet::ColumnOf(const char* name) const {
    for (const auto& [literal, column] : literalColumns_) {
        if (literal == name)
            return column;
    }
    const int column = ColumnIndex(QString::fromLatin1(name));
    literalColumns_.emplace_back(name, column);
    return column;
}

bool RecordSet::IsNullAt(int column) const {
    return !hasRow_ || column < 0 || column >= ColumnCount() ||
           sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

QString RecordSet::StringAt(int column) const {
    if (IsNullAt(column))
        return QString();
    // Stored bytes are taken as UTF-8 as they are, whatever the column's type.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
}

qint64 RecordSet::IntegerAt(int column) const {
    return IsNullAt(column) ? 0 : sqlite3_column_int64(statement_, column);
}

OptionalDate RecordSet::DateAt(int column) const {
    if (IsNullAt(column))
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return DateFromSQL(QString::fromUtf8(text, sqlite3_column_bytes(statement_, column)));
}

QByteArray RecordSet::BlobAt(int column) const {
    if (IsNullAt(column))
        return QByteArray();
    const void* data = sqlite3_column_blob(statement_, column);
    return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement_, column));
}

// ---------------------------------------------------------------------------------------
// StoredRows

namespace {

// Whether SQLite could read a number other than 0 from the start of a text: spaces, then a
// sign, a digit or a point. Only then is it asked for the number.
bool CouldStartNumber(const char* text, int size) {
    int i = 0;
    while (i < size && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i == size)
        return false;
    const char c = text[i];
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

StoredRows::StoredRows(RecordSet& rows)
    : columns_(rows.columns_), lowerColumns_(rows.lowerColumns_), columnCount_(rows.ColumnCount()) {
    sqlite3_stmt* statement = rows.statement_;
    while (rows.HasRow()) {
        rowStarts_.push_back(bytes_.size());
        for (int column = 0; column < columnCount_; ++column) {
            const int type = sqlite3_column_type(statement, column);
            if (type == SQLITE_NULL) {
                bytes_.push_back(char(Kind::Null));
            } else if (type == SQLITE_INTEGER) {
                const qint64 number = sqlite3_column_int64(statement, column);
                bytes_.push_back(char(Kind::Integer));
                Append(&number, sizeof number);
            } else {
                // The bytes as a record set reads them: a blob as stored, anything else as
                // SQLite's text of it.
                const char* data =
                    type == SQLITE_BLOB
                        ? static_cast<const char*>(sqlite3_column_blob(statement, column))
                        : reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                const auto size = quint32(sqlite3_column_bytes(statement, column));
                const bool number = type == SQLITE_FLOAT || CouldStartNumber(data, int(size));
                bytes_.push_back(char(number ? Kind::BytesAndNumber : Kind::Bytes));
                Append(&size, sizeof size);
                Append(data, size);
                if (number) {
                    const qint64 value = sqlite3_column_int64(statement, column);
                    Append(&value, sizeof value);
                }
            }
        }
        ++rowCount_;
        if (!rows.MoveNext())
            break;
    }
}

int StoredRows::ColumnOf(const char* name) const {
    return FindColumn(columns_, lowerColumns_, QString::fromLatin1(name));
}

StoredRows::Row StoredRows::At(int row) const {
    if (row < 0 || row >= rowCount_)
        return Row(nullptr, 0);
    return Row(this, row);
}

void StoredRows::Append(const void* data, size_t size) {
    const auto* begin = static_cast<const char*>(data);
    bytes_.insert(bytes_.end(), begin, begin + size);
}

StoredRows::Value StoredRows::ValueAt(int row, int column) const {
    Value value;
    if (column < 0 || column >= columnCount_)
        return value;
    // The values of a row are walked from its start: only the rows a list shows are read.
    const char* at = bytes_.data() + rowStarts_[size_t(row)];
    for (int c = 0;; ++c) {
        value.kind = Kind(*at++);
        value.data = nullptr;
        value.size = 0;
        if (value.kind == Kind::Integer) {
            std::memcpy(&value.number, at, sizeof value.number);
            at += sizeof value.number;
        } else if (value.kind != Kind::Null) {
            std::memcpy(&value.size, at, sizeof value.size);
            value.data = at + sizeof value.size;
            at = value.data + value.size;
            if (value.kind == Kind::BytesAndNumber) {
                std::memcpy(&value.number, at, sizeof value.number);
                at += sizeof value.number;
            }
        }
        if (c == column)
            return value;
    }
}

bool StoredRows::Row::IsNullAt(int column) const {
    return !rows_ || rows_->ValueAt(row_, column).kind == Kind::Null;
}

QString StoredRows::Row::StringAt(int column) const {
    if (!rows_)
        return QString();
    const Value value = rows_->ValueAt(row_, column);
    switch (value.kind) {
    case Kind::Null:
        return QString();
    case Kind::Integer:
        return QString::number(value.number);
    default:
        return QString::fromUtf8(value.data, value.size);
    }
}

qint64 StoredRows::Row::IntegerAt(int column) const {
    if (!rows_)
        return 0;
    const Value value = rows_->ValueAt(row_, column);
    return value.kind == Kind::Integer || value.kind == Kind::BytesAndNumber ? value.number : 0;
}

OptionalDate StoredRows::Row::DateAt(int column) const {
    if (IsNullAt(column))
        return std::nullopt;
    return DateFromSQL(StringAt(column));
}

QByteArray StoredRows::Row::BlobAt(int column) const {
    if (!rows_)
        return QByteArray();
    const Value value = rows_->ValueAt(row_, column);
    switch (value.kind) {
    case Kind::Null:
        return QByteArray();
    case Kind::Integer:
        return QByteArray::number(value.number);
    default:
        return QByteArray(value.data, qsizetype(value.size));
    }
}

// ---------------------------------------------------------------------------------------
// DatabaseRecord

void DatabaseRecord::Set(const QString& name, const QVariant& value) {
    const int index = names_.indexOf(name);
    if (index >= 0) {
        values_[index] = value;
    } else {
        names_.append(name);
        values_.append(value);
    }
}

void DatabaseRecord::Column(const QString& name, const QString& value) {
    Set(name, value.isNull() ? QString(QLatin1String("")) : value);
}

void DatabaseRecord::IntegerColumn(const QString& name, qint64 value) {
    Set(name, QVariant(value));
}

void DatabaseRecord::DateColumn(const QString& name, const OptionalDate& value) {
    if (value && value->isValid())
        Set(name, QVariant(DateToSQL(*value)));
    else
        Set(name, QVariant());
}

void DatabaseRecord::BlobColumn(const QString& name, const QByteArray& value) {
    Set(name, QVariant(value));
}

void DatabaseRecord::NullColumn(const QString& name) {
    Set(name, QVariant());
}

QVariant DatabaseRecord::Value(const QString& name) const {
    const int index = names_.indexOf(name);
    return index >= 0 ? values_.at(index) : QVariant();
}

bool IsNoRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

QString FileWritten(const QString& file) {
    const QFileInfo name(file);
    if (name.isSymLink()) {
        const QString target = name.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return name.filePath();
}

// ---------------------------------------------------------------------------------------
// SQLiteDatabase

SQLiteDatabase::SQLiteDatabase() = default;

SQLiteDatabase::~SQLiteDatabase() {
    Close();
}

void SQLiteDatabase::SetError(Failure failure, const QString& message) {
    error_ = true;
    failure_ = failure;
    errorMessage_ = message;
}

void SQLiteDatabase::ClearError() {
    error_ = false;
    failure_ = Failure::None;
    errorMessage_.clear();
    failurePlaces_.clear();
}

void SQLiteDatabase::StatementFailed(const QString& message, const char* statement) {
    SetError(statementFailureOf(connection_ ? connection_->db : nullptr), message);
    qCWarning(lcDatabase, "statement failed: %s; statement: %s", qUtf8Printable(message), statement);
}

bool SQLiteDatabase::CreateDatabaseFile() {
    Close();
    ClearError();
    if (DatabaseFile.isEmpty() || QFileInfo::exists(DatabaseFile) || QFileInfo(DatabaseFile).isSymLink()) {
        // Never start over on top of an existing file, whatever state it is in, nor
        // through a link that points nowhere.
        SetError(Failure::CannotCreate, QStringLiteral("the database file exists already"));
        qCWarning(lcDatabase, "cannot create %s: it exists already", qUtf8Printable(DatabaseFile));
        return false;
    }
    // Made here, exclusively, so that of two processes creating the file at the same
    // moment only one goes on to write it; SQLite takes an empty file for a new database.
    PrivateFileMode privateMode;
    const int fd =
        OpenFile(QFile::encodeName(DatabaseFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        SetError(IsNoRoom(error) ? Failure::NoRoom : Failure::CannotCreate,
                 QString::fromLocal8Bit(std::strerror(error)));
        qCWarning(lcDatabase, "cannot create %s: %s", qUtf8Printable(DatabaseFile), std::strerror(error));
        return false;
    }
    ::close(fd);
    if (!Open(true)) {
        QFile::remove(DatabaseFile); // the empty file made above
        return false;
    }
    return true;
}

bool SQLiteDatabase::ReadableAsItIs(const QString& file) {
    const QByteArray name = QFile::encodeName(FileWritten(file));
    struct stat log {};
    return ::access(name.constData(), R_OK) == 0 &&
           (::stat((name + "-wal").constData(), &log) != 0 || log.st_size == 0 ||
            ::access((name + "-wal").constData(), R_OK) == 0);
}

namespace {
const QString kReplaced = QStringLiteral("another file stands under the database file's name");
} // namespace

bool SQLiteDatabase::Connect() {
    Close();
    ClearError();
    const QFileInfo info(DatabaseFile);
    if (DatabaseFile.isEmpty() || !info.exists())
        SetError(Failure::Missing, QStringLiteral("the database file does not exist"));
    else if (!IsTheFile())
        // Renamed over it, or a link to another file put in its place: that file is not this
        // run's register, whatever it holds, and nothing reads or writes it.
        SetError(Failure::Replaced, kReplaced);
    else if (!info.isFile())
        SetError(Failure::CannotRead, QStringLiteral("the database file is not a file"));
    else if (info.size() < kSmallestDatabase)
        // An empty file would open as a new, empty database and be written to.
        SetError(Failure::DoesNotOpen, QStringLiteral("the database file is empty or too short"));
    if (error_) {
        // A missing file is the caller's to make or to report; anything else is a failure.
        if (failure_ == Failure::Missing)
            qCDebug(lcDatabase, "cannot open %s: %s", qUtf8Printable(DatabaseFile),
                    qUtf8Printable(errorMessage_));
        else
            qCWarning(lcDatabase, "cannot open %s: %s", qUtf8Printable(DatabaseFile),
                      qUtf8Printable(errorMessage_));
        return false;
    }
    if (!Open(false)) {
        if (failure_ == Failure::Busy)
            readsHeldOff = true;
        return false;
    }
    readsHeldOff = false;
    return true;
}

bool SQLiteDatabase::IsTheFile() const {
    return !TheFile || TheFile->IsUnder(DatabaseFile);
}

bool SQLiteDatabase::Open(bool create) {
    const QByteArray passphrase = EncryptionKey.toUtf8();
    const QString file = QFileInfo(DatabaseFile).absoluteFilePath();
    // How long the connection's reads wait while reads are held off; a connection for a save
    // waits in full, as its transaction will. Connecting reads the file, and waits so too.
    const int shortWait = Writes ? BusyTimeoutMilliseconds : heldOffWait(BusyTimeoutMilliseconds);
    const int wait = !create && readsHeldOff ? shortWait : BusyTimeoutMilliseconds;
    std::shared_ptr<const RegisterCopy> copy;
    if (ReadOnly && !create) {
        Failure failure = Failure::None;
        QString why;
        QList<CopyFolderFailure> places;
        copy = CopyToRead(file, wait, failure, why, places);
        if (!copy) {
            SetError(failure, why);
            failurePlaces_ = places;
            qCWarning(lcDatabase, "cannot read %s: %s", qUtf8Printable(DatabaseFile), qUtf8Printable(why));
            return false;
        }
        // Taken of a file put in place meanwhile: not this run's register.
        if (TheFile &&
            (copy->taken.file.device != TheFile->Device() || copy->taken.file.inode != TheFile->Inode())) {
            SetError(Failure::Replaced, kReplaced);
            return false;
        }
    }
    // What SQLite opens: the file, or the copy that stands for it.
    const QString opened = copy ? copy->path : DatabaseFile;
    Attempt attempt;

    if (create || passphrase.isEmpty()) {
        attempt = openWithKey(opened, create, passphrase, wait);
    } else {
        const auto stamp = fileStamp(file);
        {
            std::lock_guard lock(keyCache().mutex);
            const auto it = keyCache().unopenable.find({file, passphrase});
            if (it != keyCache().unopenable.end() && it->second == stamp) {
                SetError(Failure::DoesNotOpen,
                         QStringLiteral("the database file does not open with its key"));
                qCDebug(lcDatabase, "%s did not open before and has not changed", qUtf8Printable(file));
                return false;
            }
        }
        const QByteArray salt = readSalt(opened);
        QByteArray rawKey;
        bool known = false;
        if (!salt.isEmpty()) {
            std::lock_guard lock(keyCache().mutex);
            const auto it = keyCache().keys.find({file, passphrase, salt});
            if (it != keyCache().keys.end()) {
                rawKey = it->second;
                known = true;
            }
        }
        if (!salt.isEmpty() && !known)
            rawKey = deriveRawKey(passphrase, salt);

        if (!rawKey.isEmpty()) {
            attempt = openWithKey(opened, false, rawKey, wait);
            if (attempt.db && !known) {
                std::lock_guard lock(keyCache().mutex);
                keyCache().keys[{file, passphrase, salt}] = rawKey;
            }
        }
        // Another SQLCipher version may use other key defaults: the passphrase itself
        // still opens the file, only more slowly. A busy or unreadable file says nothing
        // about the key, so neither is tried again nor remembered.
        if (rawKey.isEmpty() || attempt.failure == Failure::DoesNotOpen) {
            attempt = openWithKey(opened, false, passphrase, wait);
            // Its salt is unchanged and this key opened it before in this run: it is the same
            // file, and it has been damaged since (a copy: unless the file changed meanwhile).
            // A file put in its place with the same salt (a copy given another key) is not it.
            if (!attempt.db && known && isDamage(attempt.code) && (copy ? CopyStillTrue(*copy) : IsTheFile()))
                markDamaged(file, nullptr);
            std::lock_guard lock(keyCache().mutex);
            if (attempt.db && !salt.isEmpty() && !known)
                keyCache().keys[{file, passphrase, salt}] = QByteArray();
            if (attempt.db)
                keyCache().unopenable.erase({file, passphrase});
            else if (attempt.failure == Failure::DoesNotOpen)
                keyCache().unopenable[{file, passphrase}] = stamp;
        }
    }

    if (!attempt.db) {
        SetError(attempt.failure, attempt.message);
        qCWarning(lcDatabase, "cannot %s %s: %s", create ? "create" : "open", qUtf8Printable(DatabaseFile),
                  qUtf8Printable(attempt.message));
        return false;
    }

    sqlite3* db = attempt.db;
    // Put in place while it was opened: not a byte of it is written, not even its journal mode.
    if (!copy && !create && !IsTheFile()) {
        SetError(Failure::Replaced, kReplaced);
        sqlite3_close_v2(db);
        return false;
    }
    if (wait != BusyTimeoutMilliseconds)
        sqlite3_busy_timeout(db, BusyTimeoutMilliseconds);
    // A copy is read as the file was, and nothing is written to it: a save fails as it would
    // on the file.
    if (copy && sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        SetError(Failure::CannotRead, QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close_v2(db);
        return false;
    }
    if (MultiUser && !copy &&
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        qCWarning(lcDatabase, "cannot switch %s to the WAL journal: %s", qUtf8Printable(DatabaseFile),
                  sqlite3_errmsg(db));
    if (MultiUser && !copy) {
        // The log and its index stay on disk when the last connection closes, instead of
        // being removed and made again by the next one: every operation opens its own
        // connection, and that cost milliseconds each time.
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        // A kept log is cut back to this size once checkpointed, whatever a large write made it.
        sqlite3_exec(db, "PRAGMA journal_size_limit=4194304", nullptr, nullptr, nullptr);
    }
    if (!RegisterFoldingLike(db))
        qCWarning(lcDatabase, "cannot register LIKE on %s: %s", qUtf8Printable(DatabaseFile),
                  sqlite3_errmsg(db));
    connection_ = std::make_shared<Connection>(db, file, std::move(copy), shortWait);
    return true;
}

void SQLiteDatabase::Close() {
    connection_.reset();
}

std::unique_ptr<RecordSet> SQLiteDatabase::SQLSelect(const QString& statement,
                                                     const SQLParameters& parameters) {
    ClearError();
    const QByteArray sql = statement.toUtf8();
    if (!connection_) {
        StatementFailed(QStringLiteral("not connected"), sql.constData());
        return nullptr;
    }
    sqlite3_stmt* prepared = connection_->Reuse(sql);
    const char* tail = nullptr;
    const int rc =
        prepared ? SQLITE_OK
                 : sqlite3_prepare_v2(connection_->db, sql.constData(), int(sql.size()), &prepared, &tail);
    if (rc != SQLITE_OK || !prepared) {
        StatementFailed(QString::fromUtf8(sqlite3_errmsg(connection_->db)), sql.constData());
        noteResult(rc, connection_);
        sqlite3_finalize(prepared);
        return nullptr;
    }
    if (writesToDamaged(prepared, *connection_)) {
        StatementFailed(QStringLiteral("the database file is damaged"), sql.constData());
        sqlite3_finalize(prepared);
        return nullptr;
    }
    if (!bindParameters(prepared, parameters)) {
        StatementFailed(QStringLiteral("the parameters do not fit the statement"), sql.constData());
        sqlite3_finalize(prepared);
        return nullptr;
    }
    // Only a text that is one statement is kept for another run of that text.
    const bool whole = !tail || IsBlank(tail, sql.constData() + sql.size());
    std::unique_ptr<RecordSet> rows(new RecordSet(connection_, prepared, whole ? sql : QByteArray()));
    if (!rows->Start()) { // logged by the record set
        SetError(statementFailureOf(connection_->db), QString::fromUtf8(sqlite3_errmsg(connection_->db)));
        return nullptr;
    }
    return rows;
}

bool SQLiteDatabase::SQLExecute(const QString& statement, const SQLParameters& parameters) {
    ClearError();
    const QByteArray sql = statement.toUtf8();
    if (!connection_) {
        StatementFailed(QStringLiteral("not connected"), sql.constData());
        return false;
    }
    const char* tail = sql.constData();
    const char* end = sql.constData() + sql.size();
    bool ranOne = false;
    while (tail && tail < end) {
        const bool first = tail == sql.constData();
        sqlite3_stmt* prepared = first ? connection_->Reuse(sql) : nullptr;
        const char* next = prepared ? end : nullptr;
        const int prepareRc =
            prepared ? SQLITE_OK
                     : sqlite3_prepare_v2(connection_->db, tail, int(end - tail), &prepared, &next);
        if (prepareRc != SQLITE_OK) {
            StatementFailed(QString::fromUtf8(sqlite3_errmsg(connection_->db)), tail);
            noteResult(prepareRc, connection_);
            sqlite3_finalize(prepared);
            return false;
        }
        const char* current = tail;
        tail = next;
        if (!prepared)
            continue; // white space or a comment
        if (writesToDamaged(prepared, *connection_)) {
            StatementFailed(QStringLiteral("the database file is damaged"), sqlite3_sql(prepared));
            sqlite3_finalize(prepared);
            return false;
        }
        if (ranOne && !parameters.isEmpty()) {
            sqlite3_finalize(prepared);
            StatementFailed(QStringLiteral("parameters go with one statement only"), current);
            return false;
        }
        if (!bindParameters(prepared, parameters)) {
            StatementFailed(QStringLiteral("the parameters do not fit the statement"), sqlite3_sql(prepared));
            sqlite3_finalize(prepared);
            return false;
        }
        int rc;
        do {
            rc = sqlite3_step(prepared);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            StatementFailed(QString::fromUtf8(sqlite3_errmsg(connection_->db)), sqlite3_sql(prepared));
            noteResult(rc, connection_);
            sqlite3_finalize(prepared);
            return false;
        }
        // Only a text that is one statement is kept for another run of that text.
        if (first && IsBlank(next, end))
            connection_->Keep(sql, prepared);
        else
            sqlite3_finalize(prepared);
        ranOne = true;
    }
    return true;
}

bool SQLiteDatabase::InsertRecord(const QString& table, const DatabaseRecord& record) {
    QStringList columns;
    QStringList placeholders;
    for (const QString& name : record.Names()) {
        columns << quoteIdentifier(name);
        placeholders << QStringLiteral("?");
    }
    const QString statement =
        record.IsEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(table))
                         : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quoteIdentifier(table), columns.join(QLatin1Char(',')),
                                    placeholders.join(QLatin1Char(',')));
    return SQLExecute(statement, record.Values());
}

bool SQLiteDatabase::UpdateRecord(const QString& table, const DatabaseRecord& record,
                                  const QString& keyColumn, const QVariant& keyValue) {
    if (record.IsEmpty())
        return true;
    QStringList assignments;
    for (const QString& name : record.Names())
        assignments << quoteIdentifier(name) + QStringLiteral("=?");
    SQLParameters parameters = record.Values();
    parameters << keyValue;
    return SQLExecute(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3=?")
            .arg(quoteIdentifier(table), assignments.join(QLatin1Char(',')), quoteIdentifier(keyColumn)),
        parameters);
}

qint64 SQLiteDatabase::LastInsertRowID() const {
    return connection_ ? sqlite3_last_insert_rowid(connection_->db) : 0;
}

bool SQLiteDatabase::InTransaction() const {
    return connection_ && !sqlite3_get_autocommit(connection_->db);
}

// ---------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(SQLiteDatabase& database) : database_(database) {
    // Nothing is begun on a damaged file: its writes are refused anyway, and a write lock
    // taken there would only keep others waiting.
    if (!database_.IsConnected() || !sqlite3_get_autocommit(database_.connection_->db) ||
        damagedFile(*database_.connection_))
        return;
    // A write waits out another writer's commit, also where a read on this connection did not.
    sqlite3_busy_timeout(database_.connection_->db, database_.BusyTimeoutMilliseconds);
    active_ = database_.SQLExecute(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction() {
    Rollback();
}

bool Transaction::Commit() {
    if (!active_)
        return false;
    active_ = false;
    // A file found damaged while the transaction ran keeps none of it.
    const bool damaged = database_.IsConnected() && damagedFile(*database_.connection_);
    if (!damaged && database_.SQLExecute(QStringLiteral("COMMIT")))
        return true;
    // A commit that failed may leave the transaction open (a busy file, say): undo it
    // rather than leave it to whoever uses the connection next.
    if (database_.IsConnected() && !sqlite3_get_autocommit(database_.connection_->db))
        sqlite3_exec(database_.connection_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

void Transaction::Rollback() {
    if (!active_)
        return;
    active_ = false;
    if (database_.IsConnected() && !sqlite3_get_autocommit(database_.connection_->db))
        sqlite3_exec(database_.connection_->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------
// ReadTransaction

ReadTransaction::ReadTransaction(SQLiteDatabase& database) : database_(database) {
    // Deferred: nothing is locked or read until the first statement, which fixes the state.
    active_ = database_.IsConnected() && sqlite3_get_autocommit(database_.connection_->db) &&
              sqlite3_exec(database_.connection_->db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

ReadTransaction::~ReadTransaction() {
    if (!active_ || !database_.IsConnected() || sqlite3_get_autocommit(database_.connection_->db))
        return;
    if (sqlite3_exec(database_.connection_->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(database_.connection_->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace platform
