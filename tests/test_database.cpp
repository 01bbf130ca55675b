// The database layer over SQLCipher: encrypted files, bound values, the derived-key
// cache, and that a file which cannot be opened is left exactly as it was.

#include "platform/Clock.h"
#include "platform/Database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;

namespace {

QByteArray fileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir;

    QString makeFile(const QString& name, const QString& key) {
        const QString path = dir.filePath(name);
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = key;
        db.MultiUser = true;
        if (!db.CreateDatabaseFile())
            return {};
        if (!db.SQLExecute("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, n INTEGER, "
                           "d TimeStamp, b Blob)"))
            return {};
        return path;
    }

  private Q_SLOTS:
    void encryptedFileOpensOnlyWithItsKey() {
        const QString path = makeFile("enc.db", "secret");
        QVERIFY(!path.isEmpty());

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
        f.close();

        // Twice: once deriving the key, once from the cache.
        for (int i = 0; i < 2; ++i) {
            SQLiteDatabase db;
            db.DatabaseFile = path;
            db.EncryptionKey = "secret";
            db.MultiUser = true;
            QVERIFY(db.Connect());
            auto rows = db.SQLSelect("SELECT count(*) AS c FROM t");
            QVERIFY(rows);
            QCOMPARE(rows->IntegerValue("c"), 0);
        }

        const QByteArray before = fileDigest(path);
        SQLiteDatabase wrong;
        wrong.DatabaseFile = path;
        wrong.EncryptionKey = "other";
        wrong.MultiUser = true;
        QVERIFY(!wrong.Connect());
        QVERIFY(wrong.Error());
        QVERIFY(!wrong.SQLSelect("SELECT 1"));
        QCOMPARE(fileDigest(path), before);
    }

    void fileThatIsNotADatabaseIsLeftAlone() {
        const QString path = dir.filePath("garbage.db");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        const QByteArray before = fileDigest(path);

        for (const QString& key : {QString("secret"), QString()}) {
            SQLiteDatabase db;
            db.DatabaseFile = path;
            db.EncryptionKey = key;
            db.MultiUser = true;
            QVERIFY(!db.Connect());
            QVERIFY(!db.CreateDatabaseFile());
        }
        QCOMPARE(fileDigest(path), before);
        QVERIFY(!QFile::exists(path + "-wal"));

        // Once the file is replaced by a good one, it opens: a failed open is not
        // remembered past a change of the file.
        const QString good = makeFile("replacement.db", "secret");
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(good, path));
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        QVERIFY(db.Connect());
        QVERIFY(db.SQLSelect("SELECT count(*) FROM t"));
    }

    void connectNeverCreatesAFile() {
        SQLiteDatabase db;
        db.DatabaseFile = dir.filePath("missing.db");
        db.EncryptionKey = "secret";
        QVERIFY(!db.Connect());
        QVERIFY(!QFile::exists(db.DatabaseFile));
    }

    void valuesTravelAsBoundParameters() {
        const QString path = makeFile("values.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        QVERIFY(db.Connect());

        const QString hostile = QString::fromUtf8("O'Brien \"%_\\ ; DROP TABLE t; -- äöü 🔑");
        const QByteArray blob("\0\1\2binary", 9);
        const QDateTime when(QDate(2026, 3, 5), QTime(9, 5, 7));

        DatabaseRecord record;
        record.Column("name", hostile);
        record.IntegerColumn("n", 42);
        record.DateColumn("d", when);
        record.BlobColumn("b", blob);
        QVERIFY(db.InsertRecord("t", record));
        const qint64 first = db.LastInsertRowID();
        QVERIFY(first > 0);

        DatabaseRecord empty;
        empty.Column("name", QString());
        empty.DateColumn("d", std::nullopt);
        QVERIFY(db.InsertRecord("t", empty));
        QCOMPARE(db.LastInsertRowID(), first + 1);

        auto rows = db.SQLSelect("SELECT * FROM t WHERE name = ?", {hostile});
        QVERIFY(rows && !rows->EOF_());
        QCOMPARE(rows->StringValue("name"), hostile);
        QCOMPARE(rows->IntegerValue("N"), 42); // column names are case-insensitive
        QCOMPARE(rows->DateValue("d"), OptionalDate(when));
        QCOMPARE(rows->BlobValue("b"), blob);
        QVERIFY(!rows->Field("missing").has_value());
        QVERIFY(!rows->MoveNext());
        QVERIFY(rows->EOF_());
        QVERIFY(!rows->Field("name").has_value()); // no current row

        // The empty text stays text; an unset date is NULL.
        rows = db.SQLSelect("SELECT name IS NULL AS nn, d IS NULL AS dn FROM t WHERE id = ?", {first + 1});
        QVERIFY(rows && !rows->EOF_());
        QCOMPARE(rows->IntegerValue("nn"), 0);
        QCOMPARE(rows->IntegerValue("dn"), 1);

        // LIKE with a bound pattern: a quote is a character, % and _ stay wildcards.
        rows = db.SQLSelect("SELECT count(*) AS c FROM t WHERE name LIKE '%' || ? || '%'", {"O'Bri"});
        QCOMPARE(rows->IntegerValue("c"), 1);
        rows = db.SQLSelect("SELECT count(*) AS c FROM t WHERE name LIKE '%' || ? || '%'", {"O_Bri"});
        QCOMPARE(rows->IntegerValue("c"), 1);

        DatabaseRecord change;
        change.Column("name", "plain");
        QVERIFY(db.UpdateRecord("t", change, "id", first));
        rows = db.SQLSelect("SELECT name FROM t WHERE id = ?", {first});
        QCOMPARE(rows->StringValue("name"), QString("plain"));

        QVERIFY(!db.SQLSelect("SELECT * FROM nowhere"));
        QVERIFY(db.Error());
        QVERIFY(!db.SQLExecute("SELECT ?", {})); // a parameter that is not given
    }

    void recordSetKeepsItsConnection() {
        const QString path = makeFile("owned.db", "secret");
        std::unique_ptr<RecordSet> rows;
        {
            SQLiteDatabase db;
            db.DatabaseFile = path;
            db.EncryptionKey = "secret";
            QVERIFY(db.Connect());
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES (?), (?)", {"a", "b"}));
            rows = db.SQLSelect("SELECT name FROM t ORDER BY id");
        }
        QVERIFY(rows);
        QCOMPARE(rows->StringValue("name"), QString("a"));
        QVERIFY(rows->MoveNext());
        QCOMPARE(rows->StringValue("name"), QString("b"));
    }

    void transactionKeepsOnlyWhatItCommits() {
        const QString path = makeFile("tx.db", "secret");
        SQLiteDatabase db;
        db.DatabaseFile = path;
        db.EncryptionKey = "secret";
        db.MultiUser = true;
        QVERIFY(db.Connect());
        const auto count = [&db] { return db.SQLSelect("SELECT count(*) AS c FROM t")->IntegerValue("c"); };

        {
            Transaction transaction(db);
            QVERIFY(transaction.IsActive());
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('dropped')"));
            QCOMPARE(count(), 1);
        } // left without a commit
        QCOMPARE(count(), 0);

        {
            Transaction transaction(db);
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('kept')"));
            {
                // One transaction per connection: a second one does not begin and its end
                // does not undo the first.
                Transaction inner(db);
                QVERIFY(!inner.IsActive());
                QVERIFY(!inner.Commit());
            }
            QVERIFY(transaction.Commit());
            QVERIFY(!transaction.IsActive());
            QVERIFY(!transaction.Commit());
        }
        QCOMPARE(count(), 1);

        // A commit that fails (here a deferred constraint) keeps nothing and leaves the
        // connection usable.
        QVERIFY(db.SQLExecute("PRAGMA foreign_keys = ON"));
        QVERIFY(db.SQLExecute("CREATE TABLE child (parent INTEGER REFERENCES t(id) DEFERRABLE INITIALLY "
                              "DEFERRED)"));
        {
            Transaction transaction(db);
            QVERIFY(db.SQLExecute("INSERT INTO t (name) VALUES ('with orphan')"));
            QVERIFY(db.SQLExecute("INSERT INTO child VALUES (999)"));
            QVERIFY(!transaction.Commit());
            QVERIFY(!transaction.IsActive());
        }
        QCOMPARE(count(), 1);
        Transaction again(db);
        QVERIFY(again.IsActive());

        SQLiteDatabase unconnected;
        QVERIFY(!Transaction(unconnected).IsActive());
    }

    void datesAndTicks() {
        QCOMPARE(DateToSQL(QDateTime(QDate(987, 3, 5), QTime(23, 59, 1))), QString("0987-03-05 23:59:01"));
        QVERIFY(!DateFromSQL("").has_value());
        QVERIFY(!DateFromSQL("not a date").has_value());
        QCOMPARE(DateFromSQL("2026-12-12"), OptionalDate(QDateTime(QDate(2026, 12, 12), QTime(0, 0))));

        const QDateTime fixed(QDate(2026, 1, 2), QTime(3, 4, 5));
        Clock::SetNow(fixed);
        QCOMPARE(Clock::Now(), fixed);
        Clock::SetNow(QDateTime());
        QVERIFY(Clock::Now() != fixed);
        QCOMPARE(Clock::Now().time().msec(), 0);

        const qint64 first = Clock::Ticks();
        QVERIFY(first > 0);
        QVERIFY(Clock::Ticks() >= first);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
