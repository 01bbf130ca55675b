#pragma once
// A small database layer over SQLCipher: a database object for one file, the record set
// that a query gives, and the database record that an insert or update writes.
// Every value from outside travels as a bound parameter, never inside the SQL text.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// Every failed open, prepare, step and commit is logged here with SQLite's message and
// the statement's text; never a bound value, never a key.
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

using OptionalDate = std::optional<QDateTime>;

// Dates are stored as text "yyyy-MM-dd HH:mm:ss" in local time, NULL when unset.
QString DateToSQL(const QDateTime& date);
OptionalDate DateFromSQL(const QString& text);

// A bound value: a null QVariant is NULL, QString text, integers integer, QByteArray blob,
// double real, QDateTime the date text above, bool 1 or 0.
using SQLParameters = QVariantList;

class Connection;
class RunFile;

// A folder that took no private copy of a file this run may only read, and why: an errno
// (ENOSPC: no room; EACCES: not this user's to write; ENOENT, ENOTDIR: not there, no folder).
struct CopyFolderFailure {
    QString folder;
    int error = 0;
    bool operator==(const CopyFolderFailure&) const = default;
};

// Whether a system error says that a disk has no room (for the user: a full quota counts).
bool IsNoRoom(int error);

// The file that SQLite opens under the name, and beside which it keeps the file's side files
// (its log, the log's index, its journal), in that file's folder: a link's target, through a
// chain of links and relative ones, else the name itself.
QString FileWritten(const QString& file);

// The rows of one statement. It owns its connection: the connection stays open as long
// as the record set lives. It starts on the first row (or at its end when there is none).
class RecordSet {
  public:
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    bool EOF_() const { return !hasRow_; }
    bool MoveNext(); // false at the end or on a failure
    bool HasField(const QString& name) const;
    // True when there is a current row and the result has the column (NULL or not).
    bool HasValue(const QString& name) const { return hasRow_ && ColumnIndex(name) >= 0; }
    int ColumnCount() const;
    QString ColumnName(int index) const;

    // The value of a column of the current row. A missing column or no current row gives
    // std::nullopt; a NULL gives an engaged, null QVariant.
    std::optional<QVariant> Field(const QString& name) const;
    bool IsNull(const QString& name) const;

    // For loaders that turn many rows into records: a column found once per record set by
    // a name that lives as long as the program (a string literal), then read by position.
    bool HasRow() const { return hasRow_; }
    int ColumnOf(const char* name) const; // -1 when the result has no such column
    bool IsNullAt(int column) const;
    QString StringAt(int column) const;
    qint64 IntegerAt(int column) const;
    OptionalDate DateAt(int column) const;
    QByteArray BlobAt(int column) const;
    QString StringValue(const QString& name) const;
    qint64 IntegerValue(const QString& name) const;
    OptionalDate DateValue(const QString& name) const;
    QByteArray BlobValue(const QString& name) const;

  private:
    friend class SQLiteDatabase;
    friend class StoredRows;
    // sql: the text the statement was prepared from, when the connection may keep the
    // statement for another run of it; empty when it may not.
    RecordSet(std::shared_ptr<Connection> connection, sqlite3_stmt* statement, QByteArray sql);
    // Steps to the first row and learns the result's columns.
    bool Start();
    bool Step();
    int ColumnIndex(const QString& name) const; // -1 when the result has no such column
    // The column of the current row, -1 without a row, the column or when it is NULL.
    int ValueIndex(const QString& name) const;

    std::shared_ptr<Connection> connection_;
    sqlite3_stmt* statement_ = nullptr;
    QByteArray sql_;
    QHash<QString, int> columns_;      // by the name as the result spells it
    QHash<QString, int> lowerColumns_; // by the name in lower case
    mutable std::vector<std::pair<const char*, int>> literalColumns_;
    bool hasRow_ = false;
    bool failed_ = false;
};

// The rows of a result, stepped to the end at once and kept as SQLite gave them, in one
// buffer: a list of ten thousand rows turns into texts and dates only the rows it shows.
// It holds no connection. Each row reads as a record set's current row does.
class StoredRows {
  public:
    // Steps from the record set's current row to its end. A step that fails ends the rows
    // there (the record set logs it).
    explicit StoredRows(RecordSet& rows);

    int RowCount() const { return rowCount_; }
    int ColumnOf(const char* name) const; // -1 when the result has no such column

    class Row {
      public:
        bool HasRow() const { return rows_ != nullptr; }
        bool IsNullAt(int column) const;
        QString StringAt(int column) const;
        qint64 IntegerAt(int column) const;
        OptionalDate DateAt(int column) const;
        QByteArray BlobAt(int column) const;

      private:
        friend class StoredRows;
        Row(const StoredRows* rows, int row) : rows_(rows), row_(row) {}
        const StoredRows* rows_ = nullptr;
        int row_ = 0;
    };
    // The row at the index; a row without data (HasRow() false) outside the rows.
    Row At(int row) const;

  private:
    // A row's values follow one another in bytes_, each a kind byte and then: nothing for
    // NULL; the 8 bytes of an integer; or the 4 bytes of a size, that many bytes of text or
    // blob, and (BytesAndNumber) the 8 bytes of the number SQLite reads from them.
    enum class Kind : char { Null, Integer, Bytes, BytesAndNumber };
    struct Value {
        Kind kind = Kind::Null;
        const char* data = nullptr;
        quint32 size = 0;
        qint64 number = 0;
    };
    Value ValueAt(int row, int column) const;
    void Append(const void* data, size_t size);

    QHash<QString, int> columns_;
    QHash<QString, int> lowerColumns_;
    int columnCount_ = 0;
    int rowCount_ = 0;
    std::vector<size_t> rowStarts_;
    std::vector<char> bytes_;
};

// The named column values of one row to insert or update, in the order they were set.
class DatabaseRecord {
  public:
    void Column(const QString& name, const QString& value);
    void IntegerColumn(const QString& name, qint64 value);
    void DateColumn(const QString& name, const OptionalDate& value); // unset stores NULL
    void BlobColumn(const QString& name, const QByteArray& value);
    void NullColumn(const QString& name);

    const QStringList& Names() const { return names_; }
    const QVariantList& Values() const { return values_; }
    bool IsEmpty() const { return names_.isEmpty(); }
    QVariant Value(const QString& name) const;

  private:
    void Set(const QString& name, const QVariant& value);
    QStringList names_;
    QVariantList values_;
};

// A database object for one SQLCipher file, as the record classes and the core use it.
class SQLiteDatabase {
  public:
    SQLiteDatabase();
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    QString DatabaseFile;
    QString EncryptionKey;  // empty: a plain SQLite file
    bool MultiUser = false; // WAL journal
    // Only reads, and makes and changes nothing beside the file: no log, no index of it, no
    // mode of either. It reads a private copy in the run's own folder, taken whole while the
    // file's writers are held off it, and taken again once the file has changed: it shows
    // only states that were saved, whatever another program writes meanwhile. Its writes
    // fail as writes to a file that cannot be written.
    bool ReadOnly = false;
    // How long a statement waits for another connection's lock, set on every connection
    // before anything reads the file. Reads wait it out once: after a read has waited it out
    // and still met the lock, the reads that follow (in any connection of the run) wait only
    // as long as another program's ordinary commit takes, until one gets through. Writes
    // always wait it out.
    int BusyTimeoutMilliseconds = 5000;
    // A connection for a save, a delete or a sync: connecting and each of its statements wait
    // out another program's hold in full, however the run's reads fared before.
    bool Writes = false;
    // The file this run works on; none takes whatever file is there. Another file put under
    // the name is neither read nor written (Failure::Replaced) until this one is back.
    std::shared_ptr<const RunFile> TheFile;

    // Why the last operation failed.
    enum class Failure {
        None,
        Missing,      // no file there
        CannotRead,   // not a file, no permission, or an input/output error
        DoesNotOpen,  // not a database with this key: wrong key, damaged, empty, not a database
        Busy,         // another connection held a lock longer than the busy timeout
        NoRoom,       // the disk of the file's folder is full: a write, or a side file, found no room
        CannotCreate, // a new file could not be made
        Statement,    // a statement failed, or no connection to run it on
        // The private copy of a file this run may only read: no folder took it. The first
        // folder tried had no room for it, or could not take it for another reason (not this
        // user's to write, not there, no folder). FailurePlaces() names each folder tried.
        CopyFolderFull,
        CopyFolderNotWritable,
        // Another file stands under the name of the file this run works on.
        Replaced,
    };

    // Creates a new database file, private to its user (0600, and so its side files),
    // and connects to it. Fails, touching nothing, when the file already exists.
    bool CreateDatabaseFile();
    // Whether a database object that only reads can read the file as it stands: the file,
    // and its log where that has content (a link's target's log).
    static bool ReadableAsItIs(const QString& file);
    // Connects to the existing file. Never creates one: a missing file fails.
    // A file that does not open with the key (wrong key, damaged, not a database, empty)
    // fails without a single write to it. A file that is only busy is not remembered as
    // one that does not open.
    bool Connect();
    bool IsConnected() const { return connection_ != nullptr; }
    void Close();

    // Runs one statement and gives its rows; nullptr on a failure.
    std::unique_ptr<RecordSet> SQLSelect(const QString& statement, const SQLParameters& parameters = {});
    // Runs one statement (or several without parameters); false on a failure.
    bool SQLExecute(const QString& statement, const SQLParameters& parameters = {});
    // Inserts one row with exactly the columns the record sets.
    bool InsertRecord(const QString& table, const DatabaseRecord& record);
    // Writes the record's columns into the rows where keyColumn = keyValue.
    bool UpdateRecord(const QString& table, const DatabaseRecord& record, const QString& keyColumn,
                      const QVariant& keyValue);
    qint64 LastInsertRowID() const;
    // Whether a transaction is open on the connection: a failure that SQLite answers by
    // rolling the whole transaction back (a full disk, say) ends it.
    bool InTransaction() const;

    bool Error() const { return error_; }
    QString ErrorMessage() const { return errorMessage_; }
    Failure LastFailure() const { return failure_; }
    // The folders the last failure is about, in the order tried; empty when it is about none.
    const QList<CopyFolderFailure>& FailurePlaces() const { return failurePlaces_; }

  private:
    friend class Transaction;
    friend class ReadTransaction;
    bool Open(bool create);
    // Whether the file under the name is the one this run works on (or none is named).
    bool IsTheFile() const;
    void SetError(Failure failure, const QString& message);
    void ClearError();
    // Logs a failed statement with SQLite's message and the statement's text.
    void StatementFailed(const QString& message, const char* statement);

    std::shared_ptr<Connection> connection_;
    bool error_ = false;
    QString errorMessage_;
    Failure failure_ = Failure::None;
    QList<CopyFolderFailure> failurePlaces_;
};

// A transaction on one connection. It begins when it is made (BEGIN IMMEDIATE, so that
// a second writer waits at the start instead of failing at the commit) and is rolled
// back when it goes out of scope without a successful Commit(). Records save inside it
// by being handed the same database object.
class Transaction {
  public:
    explicit Transaction(SQLiteDatabase& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // True while the transaction is open: it began and is neither committed nor rolled back.
    bool IsActive() const { return active_; }
    // Makes the writes permanent. False when the transaction is not open or the commit
    // failed; after a failed commit nothing of it is kept.
    bool Commit();
    void Rollback();

  private:
    SQLiteDatabase& database_;
    bool active_ = false;
};

// One saved state for several reads: while it lives, every statement on the connection reads
// the file as one commit left it, whatever another program commits meanwhile (in the WAL
// journal it reads one snapshot; in a rollback journal it holds off writers until it ends).
// It writes nothing. Made on a connection without an open transaction; else it does nothing.
class ReadTransaction {
  public:
    explicit ReadTransaction(SQLiteDatabase& database);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

  private:
    SQLiteDatabase& database_;
    bool active_ = false;
};

// Forgets every derived key (tests use it to measure a cold open).
void ClearKeyCache();
// Reads wait in full again, as at the start of a run, whatever the reads before met (for a
// test that begins a run anew).
void ForgetReadsHeldOff();

// Damaged files. A statement that SQLite answers with its corrupt or not-a-database result
// (or a file that opened with its key before and no longer does) marks the file damaged for
// the rest of the run: from then on this layer writes nothing to it, not even a checkpoint,
// while reading goes on. Costs nothing while no file is damaged.
bool IsDamaged(const QString& file);
// Hears of each damaged file once in the run, on the thread that found the damage; a file
// found while no handler was set is heard by the next one set, when it is set. Replaces the
// handler set before.
void SetDamageHandler(std::function<void(const QString& file)> handler);

} // namespace platform
