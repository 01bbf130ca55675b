// The contact, key and lease records: how their fields map to rows, the insert and update
// paths of a save, the conflict test, deleting, and that any text or picture a user or the
// address book hands in is stored and read back exactly, never taken as SQL.

#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "records/Finders.h"
#include "records/Lending.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"
#include "records/RecordSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <vector>

// Drives OBJECT_Contact, OBJECT_Key and OBJECT_Lease against a real data file and checks their
// saves, loads, deletes and finders by reading the rows back with plain SELECTs that bypass the
// record classes. Before every test, init empties the data folder and pins platform::Clock to
// kNow, so each timestamp a save writes can be compared exactly; cleanup hands the clock an
// invalid date afterwards. The helpers in the anonymous namespace read single cells, give each
// record kind one marker text and one uniform load, and map a data-row table name to its record
// type, so one check template covers all three kinds. The metatype declaration lets SaveFailure be
// a QTest data column.
Q_DECLARE_METATYPE(records::SaveFailure)

using platform::OptionalDate;

namespace {

using records::KeyStatus;
using records::LeaseStatus;

using testsupport::RowCount;
using testsupport::Run;

// The moment init pins the clock to. Every expected LastModified stamp is derived from it; for
// example, a save after SetNow(kNow.addSecs(90)) expects DateToSQL of that shifted time in the
// row.
const QDateTime kNow(QDate(2024, 3, 1), QTime(10, 0, 0));

// Runs a statement through TheCore's SQL with bound parameters and returns its record set, or
// null. The tests use it to see rows independently of the record classes under test.
std::unique_ptr<platform::RecordSet> query(const QString& statement,
                                           const platform::SQLParameters& parameters = {}) {
    return TheCore().SQL(statement, parameters);
}

// One column of the row with that identifier; nullopt when there is no such row.
std::optional<QVariant> cell(const QString& table, const QString& column, qint32 identifier) {
    // Table and column names cannot be bound, so they are spliced into the text with arg; only the
    // identifier is a bound parameter. Every caller passes literal names from this file.
    const auto row =
        query(QStringLiteral("SELECT %1 FROM %2 WHERE Identifier=?").arg(column, table), {identifier});
    // A failed statement (null) and an empty result both give nullopt, so a caller cannot tell
    // them apart; tests that only ask whether a row exists use the optional directly.
    if (!row || row->EOF_())
        return std::nullopt;
    return row->Field(column);
}

// True only when the row exists and Field returns an invalid QVariant for the column. A missing
// row gives false, so a deleted row never passes as a NULL cell.
bool isNullCell(const QString& table, const QString& column, qint32 identifier) {
    const auto value = cell(table, column, identifier);
    return value && !value->isValid();
}

// Returns the column as text, or "<no row>" when the row is missing. No test stores that text, so
// a missing row fails a QCOMPARE visibly instead of matching an expected empty string.
QString textCell(const QString& table, const QString& column, qint32 identifier) {
    const auto value = cell(table, column, identifier);
    return value ? value->toString() : QStringLiteral("<no row>");
}

// A 16×8 RGB32 image in one colour, with one pixel of another colour at (3, 5). A round trip that
// lost pixel positions, or mirrored the image, no longer compares equal.
QImage smallPicture(QRgb colour) {
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(colour);
    picture.setPixel(3, 5, qRgb(1, 2, 3));
    return picture;
}

// What the protocol tests need of each record kind: one text to tell records apart and
// the look-up by identifier.
void mark(OBJECT_Contact& record, const QString& text) {
    record.Vorname = text;
}
void mark(OBJECT_Key& record, const QString& text) {
    record.KeyNumber = text;
}
void mark(OBJECT_Lease& record, const QString& text) {
    record.Description = text;
}
QString marker(const OBJECT_Contact& record) {
    return record.Vorname;
}
QString marker(const OBJECT_Key& record) {
    return record.KeyNumber;
}
QString marker(const OBJECT_Lease& record) {
    return record.Description;
}
// A contact's GetObject takes a card identifier as its second argument. Given an empty QString it
// looks up by identifier, which is all the protocol tests need.
bool load(OBJECT_Contact& record, qint32 identifier) {
    return record.GetObject(identifier, QString());
}
bool load(OBJECT_Key& record, qint32 identifier) {
    return record.GetObject(identifier);
}
bool load(OBJECT_Lease& record, qint32 identifier) {
    return record.GetObject(identifier);
}

// Runs check<Record>() for the record kind stored in the table.
template <class Check> void forTable(const QString& table, Check check) {
    // Any name other than Contacts or Keys falls through to leases, so the three rows of
    // addTableRows are the only inputs it expects. The call uses operator() with an explicit
    // template argument to pick the type parameter of a C++20 templated lambda.
    if (table == QLatin1String("Contacts"))
        check.template operator()<OBJECT_Contact>();
    else if (table == QLatin1String("Keys"))
        check.template operator()<OBJECT_Key>();
    else
        check.template operator()<OBJECT_Lease>();
}

// The data column shared by the three protocol tests. Each row name labels the QTest output, and
// the table value both picks the record kind in forTable and names the table the checks count.
void addTableRows() {
    QTest::addColumn<QString>("table");
    QTest::newRow("contact") << QStringLiteral("Contacts");
    QTest::newRow("key") << QStringLiteral("Keys");
    QTest::newRow("lease") << QStringLiteral("Leases");
}

// Takes one record through insert, update, reload and a save after deletion. The insert leaves
// LastModified and CreatedAt NULL and LoadedAt unset; only the update stamps the row with the
// clock's time.
template <class Record> void checkInsertThenUpdate(const QString& table) {
    Record record;
    mark(record, QStringLiteral("first"));
    QVERIFY(record.Save());
    QVERIFY(record.Identifier > 0);
    QCOMPARE(RowCount(table), 1);
    QVERIFY(cell(table, QStringLiteral("Identifier"), record.Identifier));
    QVERIFY(isNullCell(table, QStringLiteral("LastModified"), record.Identifier));
    QVERIFY(isNullCell(table, QStringLiteral("CreatedAt"), record.Identifier));
    QVERIFY(!record.LoadedAt);

    // The second save updates the same row and stamps it with the time of saving.
    const QDateTime later = kNow.addSecs(90);
    // Moving the clock 90 seconds past kNow makes the update's stamp differ from kNow, so the
    // compare below shows the stamp is taken from the clock at the moment of saving.
    platform::Clock::SetNow(later);
    mark(record, QStringLiteral("second"));
    const qint32 identifier = record.Identifier;
    QVERIFY(record.Save());
    QCOMPARE(record.Identifier, identifier);
    QCOMPARE(RowCount(table), 1);
    QCOMPARE(textCell(table, QStringLiteral("LastModified"), identifier), platform::DateToSQL(later));
    // LoadedAt takes the stamp just written, so a later save of this same record meets a row time
    // equal to its load time. LastModified stays as it was loaded, unset here.
    QCOMPARE(record.LoadedAt, OptionalDate(later));
    QVERIFY(!record.LastModified); // the property keeps what the record was loaded with

    Record loaded;
    QVERIFY(load(loaded, identifier));
    QCOMPARE(marker(loaded), QStringLiteral("second"));
    // A fresh load puts the stored stamp into LastModified, while LoadedAt stays unset; only a
    // save is expected to set it.
    QCOMPARE(loaded.LastModified, OptionalDate(later));
    QVERIFY(!loaded.LoadedAt);

    // A row deleted meanwhile is not brought back by the update path.
    QVERIFY(Record().Delete(identifier));
    // With its row gone, the update path reports failure instead of falling back to an insert. The
    // count of zero rows confirms that nothing was written.
    QVERIFY(!record.Save());
    QCOMPARE(RowCount(table), 0);
}

// Delete reports whether its statement ran, not whether a row went away: unknown and negative
// identifiers return true, and the count shows both rows still there.
template <class Record> void checkDelete(const QString& table) {
    Record first;
    mark(first, QStringLiteral("first"));
    QVERIFY(first.Save());
    Record second;
    mark(second, QStringLiteral("second"));
    QVERIFY(second.Save());

    // The statement runs fine when no row has the identifier.
    QVERIFY(Record().Delete(second.Identifier + 100));
    // A negative identifier is passed through to the statement here. For an unsaved record, 0
    // works differently: withoutAnIdentifierNothingIsLookedUp expects false from it without
    // touching the file.
    QVERIFY(Record().Delete(-3));
    QCOMPARE(RowCount(table), 2);

    // 0 stands for the record's own row; the record itself stays as it was.
    const qint32 identifier = first.Identifier;
    // With 0 the record's own Identifier is used. The object afterwards keeps its Identifier and
    // its fields, so only the row check below shows that the deletion happened.
    QVERIFY(first.Delete(0));
    QCOMPARE(first.Identifier, identifier);
    QCOMPARE(marker(first), QStringLiteral("first"));
    QVERIFY(!cell(table, QStringLiteral("Identifier"), identifier));
    QCOMPARE(RowCount(table), 1);
}

// Runs while the data file holds bytes that are not a database. Each operation has to return false
// without altering the record; the calling test also checks that the file's bytes are unchanged.
template <class Record> void checkUnopenableFile() {
    Record record;
    mark(record, QStringLiteral("new"));
    QVERIFY(!record.Save());
    // A failed insert leaves Identifier at 0, so the record still counts as new.
    QCOMPARE(record.Identifier, 0);

    // Giving the record an identifier sends the next save down the update path, which has to fail
    // too, as must the delete and the load of that identifier.
    record.Identifier = 1;
    QVERIFY(!record.Save());
    QVERIFY(!record.Delete(1));
    QVERIFY(!load(record, 1));
    QCOMPARE(marker(record), QStringLiteral("new"));
}

// The columns, in lower case, that a file must have for the record: those a load needs or a
// save writes.
template <class Record> QSet<QString> columnsNeededBy() {
    // A column is needed unless it is both optional on load and never written; either flag alone
    // still makes it needed. Names are lower-cased to match the keys of TheCore::NeededColumns.
    QSet<QString> needed;
    for (const auto& column : Record::Columns().columns)
        if (!column.Has(records::OptionalOnLoad) || !column.Has(records::NeverWritten))
            needed.insert(QString::fromLatin1(column.name).toLower());
    return needed;
}

// A picture whose PNG is over 5 MB: noise does not compress.
QImage hugePicture() {
    // 1400 × 1400 pixels at three colour bytes each is 5,880,000 bytes of raw data. Because the
    // noise does not compress, the PNG stays above the 5,000,000-byte check in
    // hugePictureRoundTrips.
    QImage picture(1400, 1400, QImage::Format_RGB32);
    // A fixed seed makes every run produce the same picture, so a failure can be repeated.
    QRandomGenerator random(20240301);
    for (int y = 0; y < picture.height(); ++y) {
        // scanLine gives a row's raw bytes. In Format_RGB32 each pixel is one 32-bit 0xffRRGGBB
        // word, so the row can be filled as quint32 values.
        auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
        // Each pixel gets its top byte forced to 0xff, as Format_RGB32 expects, and 24 random bits
        // of colour.
        for (int x = 0; x < picture.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    return picture;
}

} // namespace

// The test slots. QtTest calls init before each slot and cleanup after it, and runs each
// data-driven slot once per row of its _data slot.
class TestRecords : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Each test starts with an empty data folder, the database engine chosen by name, and the
    // clock pinned to kNow, so no row or stamp carries over from an earlier test.
    void init() {
        testsupport::ResetDataFolder();
        App()->DatabaseEngine = QStringLiteral("SQLlite");
        platform::Clock::SetNow(kNow);
    }

    // Handing the clock an invalid date after every test keeps the pinned moment from reaching
    // anything that runs later.
    void cleanup() { platform::Clock::SetNow(QDateTime()); }

    // Records the defaults of a new record. IgnoreSavingConflicts starts true for all three kinds,
    // and a lease starts Returned with key and contact IDs of 0.
    void newRecordsHaveTheirDefaults() {
        const OBJECT_Contact contact;
        QCOMPARE(contact.Identifier, 0);
        QVERIFY(contact.NaturalPerson);
        QVERIFY(contact.IgnoreSavingConflicts);
        QVERIFY(contact.Vorname.isEmpty() && contact.Firma.isEmpty() && contact.CustomerNumber.isEmpty());
        QVERIFY(!contact.LastModified && !contact.CreatedAt && !contact.Birthday && !contact.LoadedAt);
        QVERIFY(!contact.Image);

        const OBJECT_Key key;
        QCOMPARE(key.Identifier, 0);
        QCOMPARE(key.Status, KeyStatus::Available);
        QVERIFY(key.IgnoreSavingConflicts);
        QVERIFY(key.KeyNumber.isEmpty() && key.Serial.isEmpty() && key.Shortname.isEmpty());
        QVERIFY(!key.LastModified && !key.CreatedAt && !key.LoadedAt);

        const OBJECT_Lease lease;
        QCOMPARE(lease.Identifier, 0);
        QCOMPARE(lease.KeyID, 0);
        QCOMPARE(lease.ContactID, 0);
        QCOMPARE(lease.Status, LeaseStatus::Returned);
        QVERIFY(lease.IgnoreSavingConflicts);
        QVERIFY(lease.KeyNumber.isEmpty() && lease.ContactShortname.isEmpty());
        QVERIFY(!lease.StartDate && !lease.EndDate && !lease.EstEndDate && !lease.LastModified);
    }

    // Clear resets what describes the record's content but keeps LastModified, a contact's
    // Birthday and IgnoreSavingConflicts. NaturalPerson returns to true, a key's status to
    // Available, and a lease's IDs, status and dates to zero or unset.
    void clearKeepsWhatDescribesTheStoredRow() {
        OBJECT_Contact contact;
        contact.Identifier = 7;
        contact.Vorname = "Anna";
        contact.Firma = "ACME";
        contact.NaturalPerson = false;
        contact.IgnoreSavingConflicts = false;
        contact.LastModified = kNow;
        contact.Birthday = kNow.addYears(-30);
        contact.CreatedAt = kNow;
        contact.LoadedAt = kNow;
        contact.Image = smallPicture(qRgb(200, 0, 0));
        contact.Departmentname = "Sales";
        contact.Clear();
        QCOMPARE(contact.Identifier, 0);
        QVERIFY(contact.Vorname.isEmpty() && contact.Firma.isEmpty() && contact.Departmentname.isEmpty());
        QVERIFY(contact.NaturalPerson);
        QVERIFY(!contact.Image && !contact.CreatedAt && !contact.LoadedAt);
        QCOMPARE(contact.LastModified, OptionalDate(kNow));
        QCOMPARE(contact.Birthday, OptionalDate(kNow.addYears(-30)));
        QVERIFY(!contact.IgnoreSavingConflicts);

        OBJECT_Key key;
        key.Identifier = 3;
        key.Status = KeyStatus::Out;
        key.Serial = "S";
        key.LastModified = kNow;
        key.CreatedAt = kNow;
        key.Clear();
        QCOMPARE(key.Identifier, 0);
        QCOMPARE(key.Status, KeyStatus::Available);
        QVERIFY(key.Serial.isEmpty() && !key.CreatedAt);
        QCOMPARE(key.LastModified, OptionalDate(kNow));

        OBJECT_Lease lease;
        lease.Identifier = 4;
        lease.KeyID = 5;
        lease.ContactID = 6;
        lease.Status = LeaseStatus::Open;
        lease.KeySerial = "S";
        lease.LastModified = kNow;
        lease.StartDate = lease.EndDate = lease.EstEndDate = lease.CreatedAt = lease.LoadedAt = kNow;
        lease.Clear();
        // Stored gives the number a status is written as; Returned is written as 0, which
        // leaseOpenedAndReturned also checks in the row.
        QCOMPARE(lease.Identifier + lease.KeyID + lease.ContactID + records::Stored(lease.Status), 0);
        QVERIFY(lease.KeySerial.isEmpty());
        QVERIFY(!lease.StartDate && !lease.EndDate && !lease.EstEndDate && !lease.CreatedAt &&
                !lease.LoadedAt);
        QCOMPARE(lease.LastModified, OptionalDate(kNow));
    }

    // For a new record, identifiers of 0 or below make every look-up and delete return false. The
    // check on the data file at the end holds only if none of these calls reached the database.
    void withoutAnIdentifierNothingIsLookedUp() {
        // No statement runs: not even the data file gets created.
        OBJECT_Contact contact;
        QVERIFY(!contact.GetObject(0, QString()));
        QVERIFY(!contact.GetObject(-5, QString()));
        QVERIFY(!contact.Delete(0));
        QVERIFY(!OBJECT_Key().GetObject(0));
        QVERIFY(!OBJECT_Key().Delete(0));
        QVERIFY(!OBJECT_Lease().GetObject(0));
        QVERIFY(!OBJECT_Lease().Delete(0));
        // The data file is created by the first statement that runs, so its absence shows that no
        // call above ran one.
        QVERIFY(!QFile::exists(TheCore::DataFilePath()));

        // A stored key or lease is not reloaded by 0 either (unlike a contact).
        OBJECT_Key key;
        key.KeyNumber = "K1";
        QVERIFY(key.Save());
        key.KeyNumber = "edited";
        // The edited KeyNumber survives, so the call returned false without loading anything over
        // the record.
        QVERIFY(!key.GetObject(0));
        QCOMPARE(key.KeyNumber, QStringLiteral("edited"));

        OBJECT_Lease lease;
        lease.Description = "stored";
        QVERIFY(lease.Save());
        lease.Description = "edited";
        QVERIFY(!lease.GetObject(0));
        QCOMPARE(lease.Description, QStringLiteral("edited"));

        // A negative identifier of a key is looked up, and has no row.
        QVERIFY(!key.GetObject(-1));
        QCOMPARE(key.KeyNumber, QStringLiteral("edited"));
    }

    void saveInsertsThenUpdates_data() { addTableRows(); }
    void saveInsertsThenUpdates() {
        QFETCH(QString, table);
        // forTable picks the record type for the templated lambda; the captured table name tells
        // the check which table to count.
        forTable(table, [&]<class Record>() { checkInsertThenUpdate<Record>(table); });
    }

    void deleteReportsWhetherTheStatementRan_data() { addTableRows(); }
    void deleteReportsWhetherTheStatementRan() {
        QFETCH(QString, table);
        forTable(table, [&]<class Record>() { checkDelete<Record>(table); });
    }

    void unopenableDataFileFailsAndStaysUntouched_data() { addTableRows(); }
    // Writes 200 copies of a text line where the data file belongs, so a file exists but cannot be
    // opened as a database. The last lines compare its bytes to show that no operation rewrote or
    // repaired it.
    void unopenableDataFileFailsAndStaysUntouched() {
        QFETCH(QString, table);
        QVERIFY(QDir().mkpath(TheCore::DataFolderPath()));
        const QByteArray garbage = QByteArray("not a database at all ").repeated(200);
        {
            // The enclosing block ends the QFile's life, so the bytes are on disk before the
            // records try to open the path.
            QFile file(TheCore::DataFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        forTable(table, [&]<class Record>() { checkUnopenableFile<Record>(); });

        // Reopened after every operation has run, to compare the bytes with what was written.
        QFile file(TheCore::DataFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    }

    // Saves given a connection run on that connection inside its open transaction. The identifier
    // each insert hands back must be the row that connection sees, which before commit only it can
    // see.
    void identifierComesFromTheInsertingConnection() {
        OBJECT_Key before;
        before.KeyNumber = "before";
        // One key committed beforehand, so the table is not empty and the uncommitted key's
        // identifier has another to differ from.
        QVERIFY(before.Save());

        // A key handed out and its lease, written together in the caller's transaction.
        auto db = TheCore().CreateDatabaseProvider();
        QVERIFY(db && db->Connect());
        auto transaction = std::make_unique<platform::Transaction>(*db);
        QVERIFY(transaction->IsActive());

        OBJECT_Key key;
        key.KeyNumber = "K-7";
        QVERIFY(key.Save(db.get()));
        OBJECT_Lease lease;
        lease.KeyNumber = "K-7";
        lease.Status = LeaseStatus::Open;
        QVERIFY(lease.Save(db.get()));
        OBJECT_Contact contact;
        contact.Vorname = "Carla";
        QVERIFY(contact.Save(db.get()));
        QVERIFY(db->IsConnected()); // the caller's connection stays open

        // The rows are not committed yet, so only the inserting connection knows them.
        QCOMPARE(RowCount("Keys"), 1);
        // Read on the caller's connection: before commit only it finds the new key's row, since
        // RowCount above still counts only the committed key.
        const auto keyRow = db->SQLSelect("SELECT Identifier FROM Keys WHERE KeyNumber=?", {"K-7"});
        QVERIFY(keyRow && !keyRow->EOF_());
        // Comparing with the row found by KeyNumber on the same connection checks the identifier
        // the insert returned, not one read from another connection.
        QCOMPARE(qint64(key.Identifier), keyRow->IntegerValue("Identifier"));
        QVERIFY(key.Identifier != before.Identifier);
        const auto leaseRow = db->SQLSelect("SELECT Identifier FROM Leases WHERE KeyNumber=?", {"K-7"});
        QVERIFY(leaseRow && !leaseRow->EOF_());
        QCOMPARE(qint64(lease.Identifier), leaseRow->IntegerValue("Identifier"));
        const auto contactRow = db->SQLSelect("SELECT Identifier FROM Contacts WHERE Vorname=?", {"Carla"});
        QVERIFY(contactRow && !contactRow->EOF_());
        QCOMPARE(qint64(contact.Identifier), contactRow->IntegerValue("Identifier"));

        // The update path also runs on the caller's connection and transaction.
        key.Status = KeyStatus::Out;
        QVERIFY(key.Save(db.get()));
        QVERIFY(transaction->Commit());
        QCOMPARE(RowCount("Keys"), 2);
        // KeyStatus::Out is written as 1. The update saved inside the committed transaction
        // reached the row.
        QCOMPARE(cell("Keys", "Status", key.Identifier)->toInt(), 1);
        QCOMPARE(textCell("Leases", "KeyNumber", lease.Identifier), QStringLiteral("K-7"));

        // A transaction left without a commit leaves nothing behind.
        transaction = std::make_unique<platform::Transaction>(*db);
        // A second transaction holds a new key and a status change back to Available.
        OBJECT_Key undone;
        undone.KeyNumber = "undone";
        QVERIFY(undone.Save(db.get()));
        key.Status = KeyStatus::Available;
        QVERIFY(key.Save(db.get()));
        // Resetting the pointer destroys the Transaction without a commit. The checks below expect
        // the key count and the Out status of the state committed before.
        transaction.reset();
        QCOMPARE(RowCount("Keys"), 2);
        QCOMPARE(cell("Keys", "Status", key.Identifier)->toInt(), 1);
    }

    // A finder given a connection asks on it, so an operation can run its questions on one
    // connection, and inside the caller's transaction.
    void findersAskOnTheCallersConnection() {
        // Every finder is asked twice below, once on this connection and once without one, while
        // the rows exist only inside this uncommitted transaction.
        auto db = TheCore().CreateDatabaseProvider();
        QVERIFY(db && db->Connect());
        auto transaction = std::make_unique<platform::Transaction>(*db);
        QVERIFY(transaction->IsActive());
        OBJECT_Contact contact;
        contact.Vorname = "Carla";
        contact.CustomerNumber = "card-1";
        QVERIFY(contact.Save(db.get()));
        OBJECT_Key key;
        key.KeyNumber = "K-9";
        key.Status = KeyStatus::Out;
        QVERIFY(key.Save(db.get()));
        OBJECT_Lease lease;
        lease.KeyID = key.Identifier;
        lease.ContactID = contact.Identifier;
        lease.Status = LeaseStatus::Open;
        // The estimated end one day after kNow makes this lease pending at kNow and overdue at
        // kNow plus two days, so both finders below should count it on the caller's connection.
        lease.EstEndDate = kNow.addDays(1);
        QVERIFY(lease.Save(db.get()));

        // Not committed: only the caller's connection knows the rows.
        for (platform::SQLiteDatabase* connection :
             {db.get(), static_cast<platform::SQLiteDatabase*>(nullptr)}) {
            // On the caller's connection each finder sees the uncommitted rows and counts 1; given
            // a null connection it asks elsewhere and counts 0.
            const int expected = connection ? 1 : 0;
            QCOMPARE(records::KeysMatching("K-9", records::KeyStatusFilter::Out, connection)->rowCount,
                     expected);
            QCOMPARE(records::CountContacts(connection), std::optional<qint32>(expected));
            QCOMPARE(
                records::ContactsMatching("Carla", records::ContactOrder::ByFamilyNameDescending, connection)
                    ->rowCount,
                expected);
            QCOMPARE(records::OpenLeasesOfContact(contact.Identifier, connection)->rowCount, expected);
            QCOMPARE(records::LeasesOfKey(key.Identifier, connection)->rowCount, expected);
            QCOMPARE(records::OpenLeasesPending(kNow, connection)->rowCount, expected);
            QCOMPARE(records::OpenLeasesOverdue(kNow.addDays(2), connection)->rowCount, expected);
            QCOMPARE(
                records::FindRows<OBJECT_Lease>(records::OpenLeasesPendingQuery(kNow), connection)->Count(),
                expected);
            OBJECT_Contact found;
            // The look-ups by card identifier and by identifier likewise find the contact only on
            // the caller's connection.
            const records::Lookup lookup = connection ? records::Lookup::Found : records::Lookup::NotFound;
            QCOMPARE(records::ContactByCustomerNumber("card-1", found, connection), lookup);
            QCOMPARE(records::ContactByIdentifier(contact.Identifier, found, connection), lookup);
        }
        QVERIFY(db->IsConnected());
        transaction.reset(); // never committed
        // After the uncommitted transaction is destroyed, even the caller's connection counts no
        // contacts.
        QCOMPARE(records::CountContacts(db.get()), std::optional<qint32>(0));
    }

    // When conflicts count, a save goes through only if both the row's LastModified and the
    // record's LoadedAt are set and the stored time is not later than the load time. When
    // conflicts are ignored, every row writes.
    void conflictTest_data() {
        // An invalid date stands for an unset one.
        QTest::addColumn<QDateTime>("storedDate");
        QTest::addColumn<QDateTime>("loadedDate");
        QTest::addColumn<bool>("ignore");
        QTest::addColumn<bool>("written");
        // One hour before kNow, so no stored or loaded time equals the stamp a save itself writes
        // at kNow.
        const QDateTime t = kNow.addSecs(-3600);
        QTest::newRow("ignored: stored later") << t << t.addSecs(-1) << true << true;
        QTest::newRow("ignored: never loaded") << t << QDateTime() << true << true;
        QTest::newRow("stored later") << t << t.addSecs(-1) << false << false;
        QTest::newRow("stored equal") << t << t << false << true;
        QTest::newRow("stored earlier") << t << t.addSecs(1) << false << true;
        QTest::newRow("load time unknown") << t << QDateTime() << false << false;
        QTest::newRow("row never modified") << QDateTime() << t << false << false;
    }
    void conflictTest() {
        QFETCH(QDateTime, storedDate);
        QFETCH(QDateTime, loadedDate);
        // Invalid dates from the data table become unset optionals, the form the records use for a
        // missing time.
        const OptionalDate stored = storedDate.isValid() ? OptionalDate(storedDate) : std::nullopt;
        const OptionalDate loadedAt = loadedDate.isValid() ? OptionalDate(loadedDate) : std::nullopt;
        QFETCH(bool, ignore);
        QFETCH(bool, written);

        OBJECT_Key key;
        key.KeyNumber = "old";
        QVERIFY(key.Save());
        // Sets the row's LastModified behind the record's back, or NULL for an unset stored time,
        // standing in for a write by someone else.
        QVERIFY(Run("UPDATE Keys SET LastModified=? WHERE Identifier=?",
                    {stored ? QVariant(platform::DateToSQL(*stored)) : QVariant(), key.Identifier}));

        key.KeyNumber = "new";
        key.LoadedAt = loadedAt;
        key.IgnoreSavingConflicts = ignore;
        // The row is the same one the record inserted, so whether the save writes depends only on
        // the stored time, the load time and the ignore flag.
        QCOMPARE(key.Save(), written);
        QCOMPARE(textCell("Keys", "KeyNumber", key.Identifier),
                 written ? QStringLiteral("new") : QStringLiteral("old"));
        // A save that writes moves LoadedAt to kNow, the stamp it wrote. A refused save leaves
        // LoadedAt as it was, so trying again meets the same conflict.
        QCOMPARE(key.LoadedAt, written ? OptionalDate(kNow) : loadedAt);
    }

    // A save keeps the time it wrote as the load time, so the same record can be saved
    // again even while conflicts count; a save by someone else in between then wins.
    void savingAgainIsNoConflictWithItself() {
        // Conflicts are still ignored for the first two saves: the insert and the update that
        // first stamps the row.
        OBJECT_Contact contact;
        contact.Vorname = "Anna";
        QVERIFY(contact.Save());
        QVERIFY(contact.Save()); // the first update stamps the row and the load time
        contact.IgnoreSavingConflicts = false;
        // Five seconds later, LoadedAt from the last save equals the row's stamp, so the
        // equal-times case lets this save through with conflicts counting.
        platform::Clock::SetNow(kNow.addSecs(5));
        contact.Nachname = "Berg";
        QVERIFY(contact.Save());
        // The stored short name is derived from the first and family names joined by a space.
        QCOMPARE(textCell("Contacts", "Shortname", contact.Identifier), QStringLiteral("Anna Berg"));

        OBJECT_Contact other;
        // The second copy is loaded after the row was stamped at kNow plus five seconds and keeps
        // the default of ignoring conflicts.
        QVERIFY(other.GetObject(contact.Identifier, QString()));
        platform::Clock::SetNow(kNow.addSecs(10));
        other.Nachname = "Other";
        // Its save at kNow plus ten seconds goes through regardless and stamps the row with that
        // time.
        QVERIFY(other.Save());
        contact.Nachname = "Mine";
        // The first copy's LoadedAt still holds kNow plus five seconds, earlier than the stored
        // stamp, so its save is refused and the other copy's family name stays in the row.
        QVERIFY(!contact.Save());
        QCOMPARE(textCell("Contacts", "Nachname", contact.Identifier), QStringLiteral("Other"));
    }

    // An editor's copy read in second T, another writer's save in T too (so LastModified
    // reads as the copy read it), then the copy saved with an edit of its own. A change to a
    // column the editor writes refuses the save and stays, an empty text filled in as well;
    // a change to one it leaves as stored (the status that lending owns, the sync's second
    // phone) lets the save through and stays too. A row deleted meanwhile is said as gone.
    void editorSaveAfterAWriteInTheSameSecond_data() {
        // Each row names the write made between the copy's load and its edited save, and the
        // failure SaveEdits is expected to report.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<records::SaveFailure>("failure");
        using F = records::SaveFailure;
        QTest::newRow("key: another program's short name") << "key name" << F::ChangedElsewhere;
        QTest::newRow("key: another program fills the empty description")
            << "key description" << F::ChangedElsewhere;
        QTest::newRow("key: lent out") << "key lent" << F::None;
        QTest::newRow("key: deleted") << "key deleted" << F::Gone;
        QTest::newRow("contact: another program's phone") << "phone" << F::ChangedElsewhere;
        QTest::newRow("contact: another program's picture") << "picture" << F::ChangedElsewhere;
        QTest::newRow("contact: the sync's second phone") << "phone 2" << F::None;
    }
    // Three set-ups share the final checks: a key deleted meanwhile, a key changed meanwhile, and
    // a contact changed meanwhile.
    void editorSaveAfterAWriteInTheSameSecond() {
        QFETCH(QString, meanwhile);
        QFETCH(records::SaveFailure, failure);
        // Only the cases expected to report SaveFailure::None leave the edit in the row.
        const bool saved = failure == records::SaveFailure::None;
        // Every save here happens at kNow, so the row's LastModified reads the same whichever
        // writer came last; the times alone cannot tell the writes apart.
        const QString stamp = platform::DateToSQL(kNow);
        records::SaveResult result;
        if (meanwhile == QLatin1String("key deleted")) {
            OBJECT_Key key;
            key.KeyNumber = "7";
            QVERIFY(key.Save());
            OBJECT_Key copy;
            QVERIFY(copy.GetObject(key.Identifier));
            QVERIFY(key.Delete(key.Identifier));
            // The edited copy differs from the read version only in Serial. SaveEdits gets the
            // read version so the stored row can be measured against what the editor saw.
            OBJECT_Key edited = copy;
            edited.Serial = "S-9";
            result = edited.SaveEdits(copy);
            // The deleted row is not brought back by SaveEdits.
            QCOMPARE(RowCount("Keys"), 0);
        } else if (meanwhile.startsWith(QLatin1String("key"))) {
            OBJECT_Key key;
            key.KeyNumber = "7";
            key.Shortname = "Door";
            // The insert leaves LastModified NULL; the update stamps it with kNow, so the copy
            // loads a set time.
            QVERIFY(key.Save() && key.Save()); // the update stamps the row with T
            const qint32 id = key.Identifier;
            OBJECT_Key copy;
            QVERIFY(copy.GetObject(id));
            // The copy reads an empty description, so the "key description" case checks that
            // filling in an empty text counts as a change.
            QCOMPARE(copy.Description, QString());
            if (meanwhile == QLatin1String("key name")) {
                key.Shortname = "Back door";
                QVERIFY(key.Save());
            } else if (meanwhile == QLatin1String("key description")) {
                key.Description = "Spare in the safe";
                QVERIFY(key.Save());
            } else {
                OBJECT_Contact holder;
                QVERIFY(holder.Save());
                OBJECT_Lease lease;
                lease.KeyID = id;
                lease.ContactID = holder.Identifier;
                lease.Status = LeaseStatus::Open;
                // Lending changes the key's status in the row, and the check below expects 1 for
                // this case only. The editor's save leaves that column alone, so it goes through.
                QVERIFY(records::LendKey(lease, key));
            }
            // The write made meanwhile stamped the row with the very time the copy had loaded.
            QCOMPARE(textCell("Keys", "LastModified", id), stamp);

            OBJECT_Key edited = copy;
            edited.Serial = "S-9";
            result = edited.SaveEdits(copy);
            // On a refusal the Serial cell keeps what the insert wrote, an empty text.
            QCOMPARE(textCell("Keys", "Serial", id), saved ? QStringLiteral("S-9") : QString());
            // Whether or not the edit goes through, the short name and description written
            // meanwhile stay in the row.
            QCOMPARE(textCell("Keys", "Shortname", id), key.Shortname);
            QCOMPARE(textCell("Keys", "Description", id), key.Description);
            QCOMPARE(cell("Keys", "Status", id)->toInt(), meanwhile == QLatin1String("key lent") ? 1 : 0);
        } else {
            OBJECT_Contact contact;
            contact.Vorname = "Anna";
            contact.Nachname = "Miller";
            contact.Telefon = "111";
            contact.Telefon2 = "222";
            contact.Image = smallPicture(qRgb(200, 0, 0));
            // Two saves again, so the copy loads a row stamped with kNow.
            QVERIFY(contact.Save() && contact.Save());
            const qint32 id = contact.Identifier;
            OBJECT_Contact copy;
            QVERIFY(copy.GetObject(id, QString()));
            if (meanwhile == QLatin1String("phone"))
                contact.Telefon = "999";
            else if (meanwhile == QLatin1String("phone 2"))
                contact.Telefon2 = "555-200";
            else
                contact.Image = smallPicture(qRgb(0, 0, 200));
            QVERIFY(contact.Save());
            QCOMPARE(textCell("Contacts", "LastModified", id), stamp);
            // The picture bytes as stored after the write made meanwhile, kept so a refused save
            // can be shown to leave them untouched.
            const QByteArray storedPicture = cell("Contacts", "Image", id)->toByteArray();

            OBJECT_Contact edited = copy;
            edited.Vorname = "Annabel";
            // The edit also brings its own picture, so in the picture case both writers changed
            // the same column.
            edited.Image = smallPicture(qRgb(0, 200, 0));
            result = edited.SaveEdits(copy);
            // The stored short name shows the edited first name only when the save went through.
            QCOMPARE(textCell("Contacts", "Shortname", id),
                     saved ? QStringLiteral("Annabel Miller") : QStringLiteral("Anna Miller"));
            QCOMPARE(textCell("Contacts", "Telefon", id), contact.Telefon);
            QCOMPARE(textCell("Contacts", "Telefon2", id), contact.Telefon2);
            // Only a refused save has its picture checked against the bytes kept earlier.
            if (!saved)
                QCOMPARE(cell("Contacts", "Image", id)->toByteArray(), storedPicture);
            else // the saved copy holds what it stored: saving it again is no conflict with itself
                QVERIFY(edited.SaveEdits(edited));
        }
        // Every case ends by comparing the failure SaveEdits reported.
        QCOMPARE(result.Failure(), failure);
        // For a row deleted meanwhile, FailureText has to give the text Fendrel provides for a
        // save that finds its row gone.
        if (failure == records::SaveFailure::Gone)
            QCOMPARE(records::FailureText(result.Failure()), Fendrel::TEXT_SaveFailedGone());
    }

    // ---- contacts

    void contactShortnameIsDerived_data() {
        // A person's short name joins the first and family names; a company's joins the two
        // company lines. A missing part is left out along with its space, and a person with only a
        // company gets an empty short name.
        QTest::addColumn<bool>("person");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QString>("nachname");
        QTest::addColumn<QString>("firma");
        QTest::addColumn<QString>("firma2");
        QTest::addColumn<QString>("expected");
        QTest::newRow("person") << true << "Anna"
                                << "Berg"
                                << "ACME"
                                << "GmbH"
                                << "Anna Berg";
        QTest::newRow("first name only") << true << "Anna"
                                         << ""
                                         << ""
                                         << ""
                                         << "Anna";
        QTest::newRow("family name only") << true << ""
                                          << "Berg"
                                          << ""
                                          << ""
                                          << "Berg";
        QTest::newRow("company") << false << "Anna"
                                 << "Berg"
                                 << "ACME"
                                 << "GmbH"
                                 << "ACME GmbH";
        QTest::newRow("company, one line") << false << ""
                                           << ""
                                           << "ACME"
                                           << ""
                                           << "ACME";
        QTest::newRow("no names") << true << ""
                                  << ""
                                  << "ACME"
                                  << ""
                                  << "";
        // The joined text is trimmed only at its ends: "  Anna " plus a space plus " Berg\t" trims
        // to "Anna   Berg", keeping the three inner spaces.
        QTest::newRow("padded") << true << "  Anna "
                                << " Berg\t"
                                << ""
                                << ""
                                << "Anna   Berg";
    }
    // Checks the derivation both directly and through the row the insert and the update write.
    void contactShortnameIsDerived() {
        QFETCH(bool, person);
        QFETCH(QString, vorname);
        QFETCH(QString, nachname);
        QFETCH(QString, firma);
        QFETCH(QString, firma2);
        QFETCH(QString, expected);

        OBJECT_Contact contact;
        contact.NaturalPerson = person;
        contact.Vorname = vorname;
        contact.Nachname = nachname;
        contact.Firma = firma;
        contact.Firma2ndLine = firma2;
        contact.Shortname = "typed";
        // The Shortname property, set to "typed", plays no part in the derivation.
        QCOMPARE(contact.DerivedShortname(), expected);
        QVERIFY(contact.Save());
        QCOMPARE(textCell("Contacts", "Shortname", contact.Identifier), expected);
        // The row gets the derived text, while the property keeps what was typed.
        QCOMPARE(contact.Shortname, QStringLiteral("typed"));

        // A stale value written behind the record's back is replaced by the derived one on the
        // next update.
        QVERIFY(Run("UPDATE Contacts SET Shortname='stale' WHERE Identifier=?", {contact.Identifier}));
        QVERIFY(contact.Save());
        QCOMPARE(textCell("Contacts", "Shortname", contact.Identifier), expected);
    }

    // An insert stores a company's personal names as typed; an update of a company writes them as
    // empty text; an update of a person writes them again.
    void companyUpdateBlanksPersonalNames() {
        OBJECT_Contact company;
        company.NaturalPerson = false;
        company.Firma = "ACME";
        company.Titel = "Dr.";
        company.Vorname = "Anna";
        company.Nachname = "Berg";
        company.Position = "CEO";
        QVERIFY(company.Save());
        const qint32 id = company.Identifier;
        // A new company keeps the names as typed...
        QCOMPARE(textCell("Contacts", "Vorname", id), QStringLiteral("Anna"));
        QCOMPARE(textCell("Contacts", "Titel", id), QStringLiteral("Dr."));
        QCOMPARE(cell("Contacts", "NaturalPerson", id)->toInt(), 0);

        // ...an update of a company stores none, and the record keeps its properties.
        QVERIFY(company.Save());
        // Empty text rather than NULL, as the next check confirms for Vorname.
        for (const char* column : {"Titel", "Vorname", "Nachname", "Position"})
            QCOMPARE(textCell("Contacts", column, id), QString());
        QVERIFY(!isNullCell("Contacts", "Vorname", id));
        QCOMPARE(company.Vorname, QStringLiteral("Anna"));
        QCOMPARE(textCell("Contacts", "Firma", id), QStringLiteral("ACME"));

        // A person is updated with the names.
        company.NaturalPerson = true;
        // The record still holds the names, so switching to a person writes them back on this
        // update.
        QVERIFY(company.Save());
        QCOMPARE(textCell("Contacts", "Position", id), QStringLiteral("CEO"));
        QCOMPARE(cell("Contacts", "NaturalPerson", id)->toInt(), 1);
    }

    void naturalPersonOnlyForOne_data() {
        // Only a stored 1 loads as a natural person; NULL, 0, 2 and -1 all load as false.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("person");
        QTest::newRow("NULL") << QVariant() << false;
        QTest::newRow("0") << QVariant(0) << false;
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("2") << QVariant(2) << false;
        QTest::newRow("-1") << QVariant(-1) << false;
    }
    void naturalPersonOnlyForOne() {
        QFETCH(QVariant, stored);
        QFETCH(bool, person);
        OBJECT_Contact contact;
        QVERIFY(contact.Save());
        QVERIFY(Run("UPDATE Contacts SET NaturalPerson=? WHERE Identifier=?", {stored, contact.Identifier}));
        OBJECT_Contact loaded;
        // The record starts with the opposite of the expected value, so the load has to set it in
        // every case.
        loaded.NaturalPerson = !person;
        QVERIFY(loaded.GetObject(contact.Identifier, QString()));
        QCOMPARE(loaded.NaturalPerson, person);
    }

    // For a contact, GetObject(0) reloads the record's own identifier and replaces every loaded
    // field, so the edited company returns to empty.
    void contactGetObjectZeroReloadsItself() {
        OBJECT_Contact contact;
        contact.Vorname = "Anna";
        QVERIFY(contact.Save());
        contact.Vorname = "edited";
        contact.Firma = "edited";
        QVERIFY(contact.GetObject(0, QString()));
        QCOMPARE(contact.Vorname, QStringLiteral("Anna"));
        QVERIFY(contact.Firma.isEmpty());
        // The short name comes from the row, derived there from the first name alone.
        QCOMPARE(contact.Shortname, QStringLiteral("Anna"));

        // Gone meanwhile: False, and the record stays as it is.
        QVERIFY(Run("DELETE FROM Contacts"));
        contact.Vorname = "kept";
        QVERIFY(!contact.GetObject(0, QString()));
        QCOMPARE(contact.Vorname, QStringLiteral("kept"));
    }

    // An insert without a birthday stores NULL; an update always writes the birthday, set or not.
    void birthdayRules() {
        const QDateTime birthday(QDate(1990, 5, 17), QTime(0, 0));
        OBJECT_Contact without;
        QVERIFY(without.Save());
        QVERIFY(isNullCell("Contacts", "Birthday", without.Identifier));

        OBJECT_Contact with;
        with.Birthday = birthday;
        QVERIFY(with.Save());
        OBJECT_Contact loaded;
        QVERIFY(loaded.GetObject(with.Identifier, QString()));
        QCOMPARE(loaded.Birthday, OptionalDate(birthday));

        // The update always writes it: an unset birthday clears the stored one.
        loaded.Birthday.reset();
        // The reset birthday is written as NULL, clearing the stored date.
        QVERIFY(loaded.Save());
        QVERIFY(isNullCell("Contacts", "Birthday", with.Identifier));
        // One day later than before, so the compare shows the stored date was replaced.
        loaded.Birthday = birthday.addDays(1);
        QVERIFY(loaded.Save());
        QCOMPARE(textCell("Contacts", "Birthday", with.Identifier), platform::DateToSQL(birthday.addDays(1)));
    }

    // A set CreatedAt is written by the insert; an unset one on update leaves the stored time,
    // unlike a birthday, which an unset value clears.
    void createdAtWrittenOnlyWhenSet() {
        OBJECT_Contact contact;
        contact.CreatedAt = kNow.addDays(-2);
        QVERIFY(contact.Save());
        QCOMPARE(textCell("Contacts", "CreatedAt", contact.Identifier),
                 platform::DateToSQL(kNow.addDays(-2)));
        contact.CreatedAt.reset();
        QVERIFY(contact.Save());
        QCOMPARE(textCell("Contacts", "CreatedAt", contact.Identifier),
                 platform::DateToSQL(kNow.addDays(-2)));
    }

    // Pictures are stored as PNG and read back pixel for pixel. A record without a picture leaves
    // the stored one, and stored bytes that are not a picture load as none.
    void contactPictureRules() {
        OBJECT_Contact contact;
        contact.Image = smallPicture(qRgb(10, 200, 30));
        QVERIFY(contact.Save());
        const qint32 id = contact.Identifier;
        // The first eight bytes are the PNG signature, so the picture is stored encoded as PNG.
        QVERIFY(cell("Contacts", "Image", id)->toByteArray().startsWith("\x89PNG\r\n\x1a\n"));
        OBJECT_Contact loaded;
        QVERIFY(loaded.GetObject(id, QString()));
        QVERIFY(loaded.Image);
        // Converting to RGB32 compares pixels whatever format the PNG reader produced.
        QCOMPARE(loaded.Image->convertToFormat(QImage::Format_RGB32), smallPicture(qRgb(10, 200, 30)));

        // No picture in the record leaves the stored one; a new one replaces it.
        loaded.Image.reset();
        QVERIFY(loaded.Save());
        QVERIFY(loaded.GetObject(id, QString()));
        QVERIFY(loaded.Image);
        loaded.Image = smallPicture(qRgb(0, 0, 250));
        QVERIFY(loaded.Save());
        OBJECT_Contact again;
        QVERIFY(again.GetObject(id, QString()));
        QCOMPARE(again.Image->convertToFormat(QImage::Format_RGB32), smallPicture(qRgb(0, 0, 250)));

        // NULL and bytes that are no picture both read as no picture; the contact still loads.
        for (const QVariant& stored : {QVariant(), QVariant(QByteArray("\x00\x11garbage", 9))}) {
            QVERIFY(Run("UPDATE Contacts SET Image=? WHERE Identifier=?", {stored, id}));
            OBJECT_Contact reread;
            // The record starts with a picture, so the load has to clear it for NULL and for
            // undecodable bytes alike.
            reread.Image = smallPicture(qRgb(1, 1, 1));
            QVERIFY(reread.GetObject(id, QString()));
            QVERIFY(!reread.Image);
        }
    }

    // A picture of several megabytes goes in through the insert and the update and comes back with
    // every pixel equal.
    void hugePictureRoundTrips() {
        const QImage picture = hugePicture();
        OBJECT_Contact contact;
        contact.Vorname = "Big";
        contact.Image = picture;
        QVERIFY(contact.Save());
        // Above 5,000,000 stored bytes, so the bound parameter carried the whole blob.
        QVERIFY(cell("Contacts", "Image", contact.Identifier)->toByteArray().size() > 5'000'000);

        OBJECT_Contact loaded;
        QVERIFY(loaded.GetObject(contact.Identifier, QString()));
        QVERIFY(loaded.Image);
        // QImage equality compares every pixel.
        QVERIFY(loaded.Image->convertToFormat(QImage::Format_RGB32) == picture);

        // And once more through the update path.
        loaded.Image = picture.mirrored();
        // A mirrored picture has different content, so the update has to replace the stored bytes.
        QVERIFY(loaded.Save());
        OBJECT_Contact again;
        QVERIFY(again.GetObject(contact.Identifier, QString()));
        QVERIFY(again.Image && again.Image->convertToFormat(QImage::Format_RGB32) == picture.mirrored());
    }

    // The typed department is never written, neither by the insert, which leaves NULL, nor by the
    // update, which keeps a value put there by other means; a load reads it.
    void departmentIsReadButNeverWritten() {
        OBJECT_Contact contact;
        contact.Departmentname = "typed";
        QVERIFY(contact.Save());
        QVERIFY(isNullCell("Contacts", "Departmentname", contact.Identifier));
        QVERIFY(Run("UPDATE Contacts SET Departmentname='Sales' WHERE Identifier=?", {contact.Identifier}));
        QVERIFY(contact.Save());
        QCOMPARE(textCell("Contacts", "Departmentname", contact.Identifier), QStringLiteral("Sales"));
        OBJECT_Contact loaded;
        QVERIFY(loaded.GetObject(contact.Identifier, QString()));
        QCOMPARE(loaded.Departmentname, QStringLiteral("Sales"));
    }

    // What the start asks of a file's tables is what the records need, no more: a file without
    // a column that nothing loads but where it is there, and that nothing writes, is a register.
    void layoutCheckAsksForWhatTheRecordsNeed() {
        // NeededColumns is keyed by lower-case table name and holds exactly the three record
        // tables.
        const QHash<QString, QSet<QString>>& needed = TheCore::NeededColumns();
        QCOMPARE(needed.keys().size(), 3);
        QCOMPARE(needed.value("contacts"), columnsNeededBy<OBJECT_Contact>());
        QCOMPARE(needed.value("keys"), columnsNeededBy<OBJECT_Key>());
        QCOMPARE(needed.value("leases"), columnsNeededBy<OBJECT_Lease>());
    }

    // CreateFromRecordset takes the current row of any result. Columns optional on load may be
    // absent; any other missing column makes it return false after taking over the columns read
    // before.
    void contactFromPartialResults() {
        OBJECT_Contact stored;
        stored.NaturalPerson = false;
        stored.Firma = "ACME";
        stored.Telefax = "fax";
        stored.Email = "a@example.org";
        stored.Website = "example.org";
        stored.Departmentname = "ignored";
        stored.Image = smallPicture(qRgb(9, 9, 9));
        QVERIFY(stored.Save());
        // Sets the department on every row, here just the one contact.
        QVERIFY(Run("UPDATE Contacts SET Departmentname='Sales'"));

        // A list query without the department and the picture loads, leaving those two.
        auto row =
            query("SELECT Identifier, Shortname, Titel, Vorname, Nachname, Position, Firma, Firma2ndLine, "
                  "Adresse, Description, CustomerNumber, PLZ, Ort, TaxID, NaturalPerson, Telefon, Telefon2, "
                  "Telefax, Mobile, Email, Website, LastModified, CreatedAt, Birthday FROM Contacts");
        QVERIFY(row);
        OBJECT_Contact listed;
        listed.Departmentname = "before";
        // The result lacks Departmentname and Image but still loads; the department keeps the
        // value set before and the picture stays unset.
        QVERIFY(listed.CreateFromRecordset(row.get()));
        QCOMPARE(listed.Identifier, stored.Identifier);
        QCOMPARE(listed.Email, QStringLiteral("a@example.org"));
        QVERIFY(!listed.NaturalPerson);
        QCOMPARE(listed.Departmentname, QStringLiteral("before"));
        QVERIFY(!listed.Image);
        QVERIFY(!row->EOF_()); // the record set is not moved

        // Without Website: False, with everything up to Telefax already taken over.
        row = query(
            "SELECT Identifier, Shortname, Description, CustomerNumber, TaxID, Position, Firma, "
            "Firma2ndLine, Titel, Vorname, Nachname, Adresse, PLZ, Ort, Telefon, Telefon2, Mobile, Telefax, "
            "Email, LastModified, CreatedAt, Birthday, NaturalPerson FROM Contacts");
        // The result lacks Website.
        OBJECT_Contact partial;
        // Email and NaturalPerson are in this result yet keep their defaults, while Telefax is
        // taken over, so the record reads columns in its own order, not the query's, and stops at
        // the missing Website.
        QVERIFY(!partial.CreateFromRecordset(row.get()));
        QCOMPARE(partial.Identifier, stored.Identifier);
        QCOMPARE(partial.Firma, QStringLiteral("ACME"));
        QCOMPARE(partial.Telefax, QStringLiteral("fax"));
        QVERIFY(partial.Email.isEmpty());
        QVERIFY(partial.NaturalPerson);

        // No row, no record set.
        row = query("SELECT * FROM Contacts WHERE Identifier=-1");
        // A result without a row and a null pointer both return false and leave the record as it
        // was.
        QVERIFY(row && row->EOF_());
        OBJECT_Contact none;
        none.Vorname = "kept";
        QVERIFY(!none.CreateFromRecordset(row.get()));
        QVERIFY(!none.CreateFromRecordset(nullptr));
        QCOMPARE(none.Identifier, 0);
        QCOMPARE(none.Vorname, QStringLiteral("kept"));
    }

    // A long list's rows load the very records the finder gives, one at a time; a result that
    // lacks a column the record needs counts its rows and loads none.
    void storedRowsLoadAsTheFinderLoads() {
        // Two contacts with different content: a company with a picture and a birthday, and a
        // person whose names hold a non-ASCII letter and a quote and whose postcode starts with 0.
        OBJECT_Contact company;
        company.NaturalPerson = false;
        company.Firma = "ACME";
        company.Image = smallPicture(qRgb(9, 9, 9));
        company.Birthday = kNow.addYears(-40);
        QVERIFY(company.Save());
        OBJECT_Contact person;
        person.Vorname = "Jürgen";
        person.Nachname = "O'Neill";
        person.PLZ = "01234";
        QVERIFY(person.Save());

        const records::Query all =
            records::ContactsMatchingQuery("", records::ContactOrder::ByFamilyThenGivenName);
        const auto found = records::ContactsMatching("", records::ContactOrder::ByFamilyThenGivenName);
        // FindRows keeps the rows of the finder's query and builds a record for an index only when
        // Load asks for it.
        const auto rows = records::FindRows<OBJECT_Contact>(all);
        QVERIFY(found && rows);
        QCOMPARE(rows->rowCount, 2);
        QCOMPARE(rows->Count(), 2);
        for (int i = 0; i < rows->Count(); ++i) {
            const ContactPtr loaded = rows->Load(i);
            const ContactPtr expected = found->records.at(size_t(i));
            // Each Load returns a newly built record, so two loads of the same index are different
            // pointers.
            QVERIFY(loaded && loaded != rows->Load(i)); // a new record each time
            QCOMPARE(loaded->Identifier, expected->Identifier);
            QCOMPARE(loaded->LastModified, expected->LastModified);
            // The column names and values each record would write compare equal to the finder's
            // record, which covers every stored field at once.
            QCOMPARE(loaded->ToDatabaseRecord().Names(), expected->ToDatabaseRecord().Names());
            QCOMPARE(loaded->ToDatabaseRecord().Values(), expected->ToDatabaseRecord().Values());
            QCOMPARE(loaded->Image.has_value(), expected->Image.has_value());
        }
        // Indexes outside the rows give null.
        QVERIFY(!rows->Load(-1) && !rows->Load(2));

        // A result holding only two columns: rowCount still counts its rows, but Count is 0 and
        // Load builds nothing.
        const auto partial =
            records::FindRows<OBJECT_Contact>({QStringLiteral("SELECT Identifier, Firma FROM Contacts"), {}});
        QVERIFY(partial);
        QCOMPARE(partial->rowCount, 2);
        QCOMPARE(partial->Count(), 0);
        QVERIFY(!partial->Load(0));
    }

    // The stored cards include the LIKE wildcards % and _ and a quote. Each look-up must match
    // only an equal text, so patterns and a text built to break out of a quoted SQL string find
    // nothing.
    void customerNumberMatchesOnlyItself_data() {
        QTest::addColumn<QString>("lookUp");
        QTest::addColumn<QString>("found"); // the Vorname of the contact found, empty for none
        QTest::newRow("plain") << "abc"
                               << "Anna";
        QTest::newRow("percent stored") << "a%"
                                        << "Percy";
        QTest::newRow("underscore stored") << "a_c"
                                           << "Una";
        QTest::newRow("quote stored") << "x'y"
                                      << "Quinn";
        QTest::newRow("percent is no wildcard") << "ab%"
                                                << "";
        QTest::newRow("underscore is no wildcard") << "a_"
                                                   << "";
        QTest::newRow("lone percent") << "%"
                                      << "";
        QTest::newRow("injection") << "' OR '1'='1"
                                   << "";
        QTest::newRow("no such card") << "zzz"
                                      << "";
    }
    // Every look-up passes the first contact's identifier along with the card identifier, so a
    // match shows which of the two was used.
    void customerNumberMatchesOnlyItself() {
        QFETCH(QString, lookUp);
        QFETCH(QString, found);
        QMap<QString, qint32> ids;
        // Four contacts, each card stored exactly as written.
        for (const auto& [number, name] : std::vector<std::pair<QString, QString>>{
                 {"abc", "Anna"}, {"a%", "Percy"}, {"a_c", "Una"}, {"x'y", "Quinn"}}) {
            OBJECT_Contact contact;
            contact.CustomerNumber = number;
            contact.Vorname = name;
            QVERIFY(contact.Save());
            ids.insert(name, contact.Identifier);
        }

        // The identifier plays no part once a card identifier is given.
        OBJECT_Contact contact;
        contact.Vorname = "unchanged";
        // A card identifier that matches nothing gives false even though the identifier passed
        // belongs to a stored contact.
        QCOMPARE(contact.GetObject(ids.value("Anna"), lookUp), !found.isEmpty());
        if (found.isEmpty()) {
            QCOMPARE(contact.Vorname, QStringLiteral("unchanged"));
            // The failed look-up leaves the record untouched, its Identifier still 0.
            QCOMPARE(contact.Identifier, 0);
            return;
        }
        QCOMPARE(contact.Vorname, found);
        QCOMPARE(contact.Identifier, ids.value(found));
        QCOMPARE(contact.CustomerNumber, lookUp);
    }

    // A card imported twice gives two contacts with its identifier: the older one is found,
    // by the finder and by the contact's own look-up alike.
    void sharedCustomerNumberFindsTheOlderContact() {
        // The lambda fills in the card identifier, the same for both contacts.
        const ContactPtr older = testsupport::AddContact(
            "Anna", "Alt", [](OBJECT_Contact& contact) { contact.CustomerNumber = "card-1"; });
        const ContactPtr newer = testsupport::AddContact(
            "Anna", "Neu", [](OBJECT_Contact& contact) { contact.CustomerNumber = "card-1"; });
        // The older contact has the smaller identifier.
        QVERIFY(older && newer && older->Identifier < newer->Identifier);

        OBJECT_Contact found;
        QCOMPARE(records::ContactByCustomerNumber("card-1", found), records::Lookup::Found);
        QCOMPARE(found.Identifier, older->Identifier);
        OBJECT_Contact loaded;
        // Even given the newer contact's identifier, the card decides, and the older contact is
        // loaded.
        QVERIFY(loaded.GetObject(newer->Identifier, "card-1"));
        QCOMPARE(loaded.Nachname, QStringLiteral("Alt"));
    }

    // What the address-book sync does: look a card up and save what it finds, or a new
    // contact. A card identifier with wildcards must never land on another contact.
    void syncNeverOverwritesAnotherContact() {
        // The one existing contact, whose card "abc" would match "a%" and "a__" if they were read
        // as LIKE patterns.
        OBJECT_Contact anna;
        anna.CustomerNumber = "abc";
        anna.Vorname = "Anna";
        QVERIFY(anna.Save());

        // Each card is looked up the way the sync does it and saved either over what was found or
        // as a new contact.
        for (const QString& card : {QStringLiteral("a%"), QStringLiteral("a__"), QStringLiteral("x'y")}) {
            OBJECT_Contact synced;
            // No exact match, so the record stays new and takes the card before it is inserted.
            if (!synced.GetObject(0, card))
                synced.CustomerNumber = card;
            synced.Vorname = "From " + card;
            QVERIFY(synced.Save());
            QVERIFY(synced.Identifier != anna.Identifier);
        }
        // The existing contact plus three new ones, with the existing first name unchanged.
        QCOMPARE(RowCount("Contacts"), 4);
        QCOMPARE(textCell("Contacts", "Vorname", anna.Identifier), QStringLiteral("Anna"));

        // Syncing the same card again updates its own contact.
        OBJECT_Contact again;
        // The card with the quote now finds the contact it created.
        QVERIFY(again.GetObject(0, "x'y"));
        again.Vorname = "Quinn";
        QVERIFY(again.Save());
        QCOMPARE(RowCount("Contacts"), 4);
        QCOMPARE(textCell("Contacts", "Vorname", again.Identifier), QStringLiteral("Quinn"));
    }

    // The company is matched as literally as the names: a typed % or _ is that character.
    // The people's own names and short names hold neither, so only the company can match.
    void contactSearchMatchesTheCompanyLiterally_data() {
        // Each row gives a search text and the family names expected in order. The second company
        // of each pair would match only if % or _ acted as a wildcard.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found"); // the family names found
        // As a pattern, "0% B" would also match "1000 Bau"; taken literally only "100% Bau"
        // contains it.
        QTest::newRow("percent") << "0% B" << QStringList{"Lund"};
        // As a pattern, "a_b" would also match "axb GmbH"; taken literally only "a_b GmbH"
        // contains it.
        QTest::newRow("underscore") << "a_b" << QStringList{"Berg"};
        // No company contains "%_" literally, so the result is empty.
        QTest::newRow("both") << "%_" << QStringList{};
    }
    void contactSearchMatchesTheCompanyLiterally() {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        for (const auto& [nachname, firma] : std::vector<std::pair<QString, QString>>{
                 {"Lund", "100% Bau"}, {"Roth", "1000 Bau"}, {"Berg", "a_b GmbH"}, {"Kern", "axb GmbH"}}) {
            QVERIFY(testsupport::AddContact("Ida", nachname,
                                            [&](OBJECT_Contact& contact) { contact.Firma = firma; }));
        }
        // Every contact shares the same first name, so the family name and the company decide the
        // matches.
        const auto result = records::ContactsMatching(text, records::ContactOrder::ByFamilyThenGivenName);
        QVERIFY(result);
        QStringList names;
        // Collected in the finder's family-then-given-name order, which the expected list follows.
        for (const ContactPtr& contact : result->records)
            names << contact->Nachname;
        QCOMPARE(names, found);
    }

    // ---- keys

    void keyColumns() {
        // A saved key's status and texts are never NULL. An update writes every text and the
        // status; an unset CreatedAt keeps the stored one.
        OBJECT_Key key;
        QVERIFY(key.Save());
        const qint32 id = key.Identifier;
        // Status is stored as 0, never NULL; empty texts are empty text.
        QVERIFY(!isNullCell("Keys", "Status", id));
        // A new key's status is written as 0, not NULL.
        QCOMPARE(cell("Keys", "Status", id)->toInt(), 0);
        // Each text column of a new key holds empty text rather than NULL.
        for (const char* column : {"Shortname", "Description", "KeyNumber", "Serial", "Ort"})
            QVERIFY2(!isNullCell("Keys", column, id), column);

        key.KeyNumber = "K1";
        key.Serial = "S1";
        key.Status = KeyStatus::Out;
        QVERIFY(key.Save());
        // A CreatedAt is set directly in the row, since this key was saved without one.
        QVERIFY(Run("UPDATE Keys SET CreatedAt=? WHERE Identifier=?",
                    {platform::DateToSQL(kNow.addDays(-9)), id}));

        OBJECT_Key loaded;
        QVERIFY(loaded.GetObject(id));
        QCOMPARE(loaded.Status, KeyStatus::Out);
        QCOMPARE(loaded.CreatedAt, OptionalDate(kNow.addDays(-9)));
        // Every text is written on update, the emptied one too; an unset CreatedAt keeps the stored one.
        loaded.Serial.clear();
        // Unset, so the stored creation time has to survive the update.
        loaded.CreatedAt.reset();
        loaded.Status = KeyStatus::Available;
        // The update writes the emptied Serial and status 0.
        QVERIFY(loaded.Save());
        QCOMPARE(textCell("Keys", "Serial", id), QString());
        QVERIFY(!isNullCell("Keys", "Serial", id));
        QCOMPARE(cell("Keys", "Status", id)->toInt(), 0);
        QCOMPARE(textCell("Keys", "CreatedAt", id), platform::DateToSQL(kNow.addDays(-9)));

        // A NULL status loads as available.
        QVERIFY(Run("UPDATE Keys SET Status=NULL WHERE Identifier=?", {id}));
        OBJECT_Key nullStatus;
        nullStatus.Status = KeyStatus::Out;
        QVERIFY(nullStatus.GetObject(id));
        QCOMPARE(nullStatus.Status, KeyStatus::Available);

        // A result without a column: False, with the columns before it taken over.
        const auto row = query("SELECT Identifier, Status, Shortname, Description, KeyNumber, Serial, "
                               "LastModified, CreatedAt FROM Keys");
        OBJECT_Key partial;
        // The result lacks Ort; KeyNumber is taken over, yet LastModified, present in the result,
        // stays unset, so reading stopped at Ort.
        QVERIFY(!partial.CreateFromRecordset(row.get()));
        QCOMPARE(partial.Identifier, id);
        QCOMPARE(partial.KeyNumber, QStringLiteral("K1"));
        QVERIFY(!partial.LastModified);
    }

    // A key that is out, and the contact who holds it, are deleted all the same: the open lease
    // stays open, with its copies of the names.
    void deletingKeyOrContactKeepsItsLeases() {
        // A key and a contact are lent through LendKey and then both deleted, leaving the lease
        // behind.
        OBJECT_Key key;
        key.KeyNumber = QStringLiteral("12");
        key.Shortname = QStringLiteral("Door");
        QVERIFY(key.Save());
        OBJECT_Contact contact;
        contact.Vorname = QStringLiteral("Anna");
        contact.Nachname = QStringLiteral("Adler");
        QVERIFY(contact.Save());
        OBJECT_Lease lease;
        lease.KeyID = key.Identifier;
        lease.ContactID = contact.Identifier;
        lease.Status = LeaseStatus::Open;
        lease.StartDate = kNow;
        // The lease was given only IDs, status and start; the key number, key short name and
        // contact short name checked below come from LendKey.
        QVERIFY(records::LendKey(lease, key));
        // Both deletes use 0 for the record's own row and succeed although the key is out.
        QVERIFY(key.Delete(0));
        QVERIFY(contact.Delete(0));
        QVERIFY(!cell(QStringLiteral("Keys"), QStringLiteral("Identifier"), key.Identifier));
        QVERIFY(!cell(QStringLiteral("Contacts"), QStringLiteral("Identifier"), contact.Identifier));
        OBJECT_Lease loaded;
        QVERIFY(loaded.GetObject(lease.Identifier));
        QCOMPARE(loaded.KeyID, key.Identifier);
        QCOMPARE(loaded.ContactID, contact.Identifier);
        QCOMPARE(loaded.Status, LeaseStatus::Open);
        QCOMPARE(loaded.KeyNumber, QStringLiteral("12"));
        QCOMPARE(loaded.Shortname, QStringLiteral("Door"));
        QCOMPARE(loaded.ContactShortname, QStringLiteral("Anna Adler"));
    }

    // ---- leases

    void leaseOpenedAndReturned() {
        // A lease is inserted as open, then loaded, returned and updated.
        const QDateTime start = kNow.addDays(-3);
        const QDateTime estimatedEnd = kNow.addDays(4);
        OBJECT_Lease lease;
        lease.KeyID = 11;
        lease.ContactID = 22;
        lease.Status = LeaseStatus::Open;
        lease.StartDate = start;
        lease.EstEndDate = estimatedEnd;
        lease.KeyNumber = "K-11";
        lease.ContactShortname = "Anna Berg";
        QVERIFY(lease.Save());
        const qint32 id = lease.Identifier;
        // An insert leaves these four NULL.
        for (const char* column : {"EndDate", "LastModified", "CreatedAt", "FinishedAt"})
            QVERIFY2(isNullCell("Leases", column, id), column);
        // LeaseStatus::Open is written as 1.
        const auto open = query("SELECT Identifier FROM Leases WHERE Status = 1");
        QVERIFY(open && !open->EOF_());

        // The return sheet holds a lease loaded from its list row and closes it.
        OBJECT_Lease returned;
        QVERIFY(returned.GetObject(id));
        QCOMPARE(returned.StartDate, OptionalDate(start));
        QCOMPARE(returned.EstEndDate, OptionalDate(estimatedEnd));
        // Both are reset so the update shows that unset dates leave the stored ones.
        returned.StartDate.reset(); // unset dates never clear stored ones
        returned.EstEndDate.reset();
        returned.Status = LeaseStatus::Returned;
        returned.EndDate = kNow;
        QVERIFY(returned.Save());
        // Returned is written as 0 on update, not NULL.
        QCOMPARE(cell("Leases", "Status", id)->toInt(), 0);
        QVERIFY(!isNullCell("Leases", "Status", id));
        QCOMPARE(textCell("Leases", "EndDate", id), platform::DateToSQL(kNow));
        QCOMPARE(textCell("Leases", "StartDate", id), platform::DateToSQL(start));
        QCOMPARE(textCell("Leases", "EstEndDate", id), platform::DateToSQL(estimatedEnd));
        // The update stamps the row with kNow.
        QCOMPARE(textCell("Leases", "LastModified", id), platform::DateToSQL(kNow));
        // The copy of the contact's short name stays as loaded.
        QCOMPARE(textCell("Leases", "ContactShortname", id), QStringLiteral("Anna Berg"));
        QVERIFY(isNullCell("Leases", "FinishedAt", id));

        // Never written, so a value put there stays.
        QVERIFY(Run("UPDATE Leases SET FinishedAt='2024-01-01 00:00:00'"));
        QVERIFY(returned.Save());
        QCOMPARE(textCell("Leases", "FinishedAt", id), QStringLiteral("2024-01-01 00:00:00"));
    }

    // On insert, a zero status or zero contact ID is written as NULL; an update writes every zero
    // as 0; a status number that is neither state is kept.
    void leaseZerosAreNullOnInsertOnly() {
        // A return of a lease that was never stored: a new row without Status and ContactID.
        OBJECT_Lease lease;
        // Only KeyID is nonzero, so it is the one ID the insert writes as a number.
        lease.KeyID = 5;
        lease.EndDate = kNow;
        QVERIFY(lease.Save());
        const qint32 id = lease.Identifier;
        // Returned, whose number is 0, becomes NULL on insert.
        QVERIFY(isNullCell("Leases", "Status", id));
        QVERIFY(isNullCell("Leases", "ContactID", id));
        QCOMPARE(cell("Leases", "KeyID", id)->toInt(), 5);
        QVERIFY(isNullCell("Leases", "StartDate", id));
        const auto open = query("SELECT Identifier FROM Leases WHERE Status = 1");
        // A NULL status is not matched by Status = 1, so the returned lease is not counted as
        // open.
        QVERIFY(open && open->EOF_());

        OBJECT_Lease loaded;
        // The record starts with a nonzero contact and an unknown status, so the load has to reset
        // both: NULL loads as 0 and as Returned.
        loaded.ContactID = 9;
        loaded.Status = static_cast<LeaseStatus>(9);
        QVERIFY(loaded.GetObject(id));
        QCOMPARE(loaded.Status, LeaseStatus::Returned);
        QCOMPARE(loaded.ContactID, 0);

        // The update writes the zeros.
        loaded.KeyID = 0;
        // With KeyID set to 0, all three columns are zeros that the update now writes as 0.
        QVERIFY(loaded.Save());
        for (const char* column : {"KeyID", "ContactID", "Status"}) {
            QVERIFY2(!isNullCell("Leases", column, id), column);
            QCOMPARE(cell("Leases", column, id)->toInt(), 0);
        }

        // A number that is neither state, written by other means, is kept as it stands.
        QVERIFY(Run("UPDATE Leases SET Status=2 WHERE Identifier=?", {id}));
        QVERIFY(loaded.GetObject(id));
        // The stored 2 loads unchanged, and the save below writes it back as 2.
        QCOMPARE(records::Stored(loaded.Status), 2);
        QVERIFY(loaded.Save());
        QCOMPARE(cell("Leases", "Status", id)->toInt(), 2);

        // A result without a column: False, with the columns before it taken over.
        const auto row =
            query("SELECT Identifier, KeyID, ContactID, Status, KeyNumber, KeySerial, Shortname, "
                  "ContactShortname, Description, StartDate, EndDate, EstEndDate, LastModified "
                  "FROM Leases");
        // The result lacks CreatedAt; EndDate and LastModified are taken over before reading
        // stops.
        OBJECT_Lease partial;
        QVERIFY(!partial.CreateFromRecordset(row.get()));
        QCOMPARE(partial.Identifier, id);
        QCOMPARE(partial.EndDate, OptionalDate(kNow));
        QCOMPARE(partial.LastModified, OptionalDate(kNow));
    }

    // ---- texts from outside

    void textsRoundTripExactly_data() {
        // The samples cover SQL quotes and a statement separator, LIKE wildcards, backslashes and
        // control characters, non-ASCII letters, emoji with joiners, a very long text and the
        // empty text.
        QTest::addColumn<QString>("sample");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"Bob\" ''); DROP TABLE Contacts; --");
        QTest::newRow("percent and underscore") << QStringLiteral("100% _a_ %_% LIKE");
        QTest::newRow("backslashes and controls")
            << QStringLiteral("C:\\Users\\x \\' \\\\ line\nnext\r\n\ttab");
        QTest::newRow("non-ASCII letters") << QStringLiteral("Ærøskøbing Straße Ωμέγα 東京 Ĳssel");
        QTest::newRow("emoji") << QStringLiteral("🔑 Schlüssel 👩‍👩‍👧 🏳️‍🌈");
        // 100,000 copies of a letter that takes two bytes in UTF-8, so 200,000 stored bytes.
        QTest::newRow("100,000 characters") << QString(100'000, QChar(u'ä'));
        QTest::newRow("empty") << QString();
    }
    // Every text field of each record kind is written, loaded and compared, through the insert and
    // again through the update.
    void textsRoundTripExactly() {
        QFETCH(QString, sample);
        // Each field gets its own value, so a mixed-up column shows too.
        const auto valueFor = [&](const char* field) {
            // For the sample "x", the field Vorname gets "x|Vorname"; an empty sample stays empty
            // in every field.
            return sample.isEmpty() ? sample : sample + QLatin1Char('|') + QLatin1String(field);
        };

        using ContactText = QString OBJECT_Contact::*;
        // Pointers to members let one loop set and compare every text field, named by its column.
        const std::vector<std::pair<const char*, ContactText>> contactTexts = {
            {"Vorname", &OBJECT_Contact::Vorname},
            {"Nachname", &OBJECT_Contact::Nachname},
            {"Description", &OBJECT_Contact::Description},
            {"Titel", &OBJECT_Contact::Titel},
            {"Firma", &OBJECT_Contact::Firma},
            {"Position", &OBJECT_Contact::Position},
            {"PLZ", &OBJECT_Contact::PLZ},
            {"Ort", &OBJECT_Contact::Ort},
            {"Adresse", &OBJECT_Contact::Adresse},
            {"Telefon", &OBJECT_Contact::Telefon},
            {"Telefax", &OBJECT_Contact::Telefax},
            {"Email", &OBJECT_Contact::Email},
            {"Mobile", &OBJECT_Contact::Mobile},
            {"Website", &OBJECT_Contact::Website},
            {"Firma2ndLine", &OBJECT_Contact::Firma2ndLine},
            {"Telefon2", &OBJECT_Contact::Telefon2},
            {"TaxID", &OBJECT_Contact::TaxID},
            {"CustomerNumber", &OBJECT_Contact::CustomerNumber}};
        using KeyText = QString OBJECT_Key::*;
        const std::vector<std::pair<const char*, KeyText>> keyTexts = {
            {"Shortname", &OBJECT_Key::Shortname},
            {"Description", &OBJECT_Key::Description},
            {"Serial", &OBJECT_Key::Serial},
            {"Ort", &OBJECT_Key::Ort},
            {"KeyNumber", &OBJECT_Key::KeyNumber}};
        using LeaseText = QString OBJECT_Lease::*;
        const std::vector<std::pair<const char*, LeaseText>> leaseTexts = {
            {"Description", &OBJECT_Lease::Description},
            {"ContactShortname", &OBJECT_Lease::ContactShortname},
            {"KeyNumber", &OBJECT_Lease::KeyNumber},
            {"KeySerial", &OBJECT_Lease::KeySerial},
            {"Shortname", &OBJECT_Lease::Shortname}};

        // Insert with the sample, then update over other values with it again.
        const auto roundTrip = [&]<class Record>(Record& record, const auto& fields) {
            // Pass 0 loads and checks the insert, then writes "other" and the sample again through
            // two updates; pass 1 loads and checks the result of those updates.
            for (const auto& [name, member] : fields)
                record.*member = valueFor(name);
            QVERIFY(record.Save());
            for (int pass = 0; pass < 2; ++pass) {
                Record loaded;
                QVERIFY(load(loaded, record.Identifier));
                for (const auto& [name, member] : fields)
                    QVERIFY2(loaded.*member == valueFor(name), name);
                if (pass == 0) {
                    for (const auto& [name, member] : fields)
                        loaded.*member = QStringLiteral("other");
                    QVERIFY(loaded.Save());
                    for (const auto& [name, member] : fields)
                        loaded.*member = valueFor(name);
                    QVERIFY(loaded.Save());
                }
            }
        };

        OBJECT_Contact contact;
        roundTrip(contact, contactTexts);
        // A failed QVERIFY inside the lambda returns only from the lambda, so the test checks for
        // a failure here and stops.
        if (QTest::currentTestFailed())
            return;
        OBJECT_Contact loadedContact;
        QVERIFY(loadedContact.GetObject(contact.Identifier, QString()));
        // The short name in the row is the one derived from the round-tripped names.
        QVERIFY(loadedContact.Shortname == contact.DerivedShortname());
        // The stored bytes are the text's UTF-8, unchanged.
        const auto raw = query("SELECT CAST(Description AS BLOB) AS bytes FROM Contacts");
        // The CAST reads the stored bytes of the description, which have to equal the text's
        // UTF-8.
        QVERIFY(raw && raw->BlobValue("bytes") == valueFor("Description").toUtf8());
        // Only a non-empty sample gives a card identifier to look up.
        if (!sample.isEmpty()) {
            OBJECT_Contact byCard;
            // The look-up by card finds the contact whose stored card equals the sample text
            // exactly.
            QVERIFY(byCard.GetObject(0, valueFor("CustomerNumber")));
            QCOMPARE(byCard.Identifier, contact.Identifier);
        }

        OBJECT_Key key;
        roundTrip(key, keyTexts);
        if (QTest::currentTestFailed())
            return;
        OBJECT_Lease lease;
        roundTrip(lease, leaseTexts);
    }
};

// Runs every slot of TestRecords under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
