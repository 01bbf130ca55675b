// The address-book sync: the sheet with its worker on a folder of cards as exporters
// write them, a second run, stopping it part-way, bad and broken cards, an empty address
// book, and the main window's sync, import and card opener.

#include "AddressBookFixtures.h"
#include "TestSupport.h"

#include "addressbook/SyncWorker.h"
#include "addressbook/WINDOW_Sync.h"
#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "core/TheCore.h"
#include "mainwindow/TOOLBAR_Main.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/IconButton.h"
#include "platform/IndexVfs.h"
#include "platform/MessageBox.h"
#include "platform/SearchField.h"
#include "records/AddressBookSync.h"
#include "records/Finders.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/SaveResult.h"
#include "widgets/MainMenuBar.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <map>

namespace {

using testsupport::ModalCatcher;

const QString kSyncInfo = QStringLiteral("synced items between Addressbook and Fendrel");
// How long a test waits for the worker: only a hung one takes so long.
constexpr int kWorkerWait = 60000;

// Every stored contact by its card identifier (hand-typed ones under "").
std::multimap<QString, OBJECT_Contact> storedContacts() {
    std::multimap<QString, OBJECT_Contact> contacts;
    auto rows = TheCore().SQL(QStringLiteral("SELECT * FROM Contacts ORDER BY Identifier"));
    while (rows && rows->HasRow()) {
        OBJECT_Contact contact;
        if (contact.CreateFromRecordset(rows.get()))
            contacts.emplace(contact.CustomerNumber, contact);
        rows->MoveNext();
    }
    return contacts;
}

qint64 contactCount() {
    auto row = TheCore().SQL(QStringLiteral("SELECT COUNT(*) AS n FROM Contacts"));
    return row ? row->IntegerValue(QStringLiteral("n")) : -1;
}

QString storedShortname(qint32 identifier) {
    auto row =
        TheCore().SQL(QStringLiteral("SELECT Shortname FROM Contacts WHERE Identifier = ?"), {identifier});
    return row && row->HasRow() ? row->StringValue(QStringLiteral("Shortname")) : QStringLiteral("<none>");
}

void compareContact(const OBJECT_Contact& contact, const fixtures::Expected& want) {
    QCOMPARE(contact.CustomerNumber, want.identifier);
    QCOMPARE(contact.NaturalPerson, want.naturalPerson);
    QCOMPARE(contact.Vorname, want.vorname);
    QCOMPARE(contact.Nachname, want.nachname);
    QCOMPARE(contact.Firma, want.firma);
    QCOMPARE(contact.Email, want.email);
    QCOMPARE(contact.Mobile, want.mobile);
    QCOMPARE(contact.Telefon, want.telefon);
    QCOMPARE(contact.Telefon2, want.telefon2);
    QCOMPARE(contact.Telefax, want.telefax);
    QCOMPARE(contact.Image.has_value(), want.pictureSide > 0);
    if (contact.Image)
        QCOMPARE(contact.Image->size(), QSize(want.pictureSide, want.pictureSide));
}

// A card for a generated address book: number n has a UID, names, an e-mail address and a
// mobile number that all carry n, so any stored contact can be checked against its card.
QByteArray generatedCard(int n, bool withPhoto) {
    const QByteArray number = QByteArray::number(n);
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-" + number + "\r\nN:Nach" + number + ";Vor" +
                      number + ";;;\r\nEMAIL:p" + number + "@example.org\r\nTEL;TYPE=CELL:+49 170 " + number +
                      "\r\n";
    if (withPhoto)
        card += "PHOTO;ENCODING=b;TYPE=PNG:" + fixtures::PngBase64(16, Qt::darkCyan) + "\r\n";
    return card + "END:VCARD\r\n";
}

// Collects the addresses handed to the desktop's opener for one scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    explicit UrlCatcher(const QString& scheme) : myScheme(scheme) {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(myScheme); }
    QList<QUrl> urls;

  public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }

  private:
    QString myScheme;
};

} // namespace

class TestSync : public QObject {
    Q_OBJECT

  private:
    QString myCards; // the address book the settings name: <data>/contacts
    QTemporaryDir myLargeBook;

    // Runs the sheet on the folder until it says it has finished, then presses Ok. Gives
    // the number the info line shows.
    int syncToEnd(const QString& folder) {
        WINDOW_Sync sheet(nullptr, folder);
        sheet.show();
        if (!QTest::qWaitFor([&] { return sheet.BUTTON_Cancel->text() == QLatin1String("Ok"); }, kWorkerWait))
            return -1;
        const QString info = sheet.TEXT_Info->text();
        if (!info.endsWith(QLatin1Char(' ') + kSyncInfo) ||
            sheet.Progress->value() != sheet.Progress->maximum())
            return -2;
        QTest::mouseClick(sheet.BUTTON_Cancel, Qt::LeftButton);
        if (sheet.isVisible() || !sheet.SyncThread->isFinished())
            return -3;
        return info.section(QLatin1Char(' '), 0, 0).toInt();
    }

  private Q_SLOTS:
    void initTestCase() {
        QApplication::setOrganizationName(QStringLiteral("Ostrelin"));
        QApplication::setApplicationName(QStringLiteral("Fendrel"));
        QApplication::setQuitOnLastWindowClosed(false);
        myCards = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/contacts";
        // Large enough that a stop lands part-way through.
        QByteArray cards;
        for (int n = 0; n < 3000; ++n)
            cards += generatedCard(n, n % 10 == 0);
        QVERIFY(fixtures::WriteFile(myLargeBook.filePath("large.vcf"), cards));
    }

    void init() {
        testsupport::ResetDataFolder();
        QDir(myCards).removeRecursively();
        QCOMPARE(contactCount(), qint64(0));
    }

    void syncTwice() {
        QVERIFY(fixtures::WriteExporterFolder(myCards));
        QCOMPARE(syncToEnd(myCards), 5);
        const QList<fixtures::Expected> expected = fixtures::ExpectedContacts();
        auto contacts = storedContacts();
        QCOMPARE(contacts.size(), size_t(5));
        for (const fixtures::Expected& want : expected) {
            QCOMPARE(contacts.count(want.identifier), size_t(1));
            compareContact(contacts.find(want.identifier)->second, want);
        }
        const std::map<QString, QString> shortnames = {
            {"21-joerg", "Jörg Müller"},
            {"name-ff380792f7441d71510312b5d9778bf3", "Acme Schlüsseldienst"},
            {"urn:uuid:0b6a2f5e-1111-4c5e-8d2a-4a0e6f1d0003", "Lena"}};
        for (const auto& [identifier, shortname] : shortnames)
            QCOMPARE(storedShortname(contacts.find(identifier)->second.Identifier), shortname);

        // Between the runs: an address typed in for Anna, a contact typed in by hand for a
        // person who also has a card, Anna's card loses its picture and main numbers, and
        // Jörg's card is deleted.
        const fixtures::Expected& anna = expected[1];
        const qint32 annaId = contacts.find(anna.identifier)->second.Identifier;
        QVERIFY(TheCore().RunSQL(
            QStringLiteral("UPDATE Contacts SET Adresse = 'Hauptstr. 1' WHERE Identifier = ?"), {annaId}));
        OBJECT_Contact typed;
        typed.Vorname = "Jonas";
        typed.Nachname = "Keller";
        QVERIFY(typed.Save());
        QByteArray apple = fixtures::Cards30();
        apple = apple.left(apple.indexOf("item2.TEL")) + apple.mid(apple.indexOf("item4.TEL"));
        apple = apple.left(apple.indexOf("PHOTO")) + apple.mid(apple.indexOf("UID:5A1F"));
        QVERIFY(fixtures::WriteFile(myCards + "/30-apple.vcf", apple));
        QVERIFY(QFile::remove(myCards + "/21-phone.vcf"));

        QCOMPARE(syncToEnd(myCards), 4);
        contacts = storedContacts();
        QCOMPARE(contacts.size(), size_t(6));
        for (const fixtures::Expected& want : expected) {
            QCOMPARE(contacts.count(want.identifier), size_t(1));
            fixtures::Expected now = want;
            if (want.identifier == anna.identifier)
                now.telefon.clear(); // gone from the card: emptied; the picture stays
            compareContact(contacts.find(want.identifier)->second, now);
        }
        QCOMPARE(contacts.find(anna.identifier)->second.Identifier, annaId);
        QCOMPARE(contacts.find(anna.identifier)->second.Adresse, QStringLiteral("Hauptstr. 1"));
        QCOMPARE(contacts.count(QString()), size_t(1));
        QCOMPARE(contacts.find(QString())->second.Identifier, typed.Identifier);
    }

    // Folder changes between two syncs of cards without UID, as phone and webmail exports
    // write them. Persons: A, B, C, three Max Musters (M5, M6, M7); B2 is B with another mobile,
    // Bn is B under another family name, M66 is M6 with another mobile. Each folder is "file=persons",
    // "N2..N600" for cards without a name that only give a mobile number. A contact never takes another
    // person's card: rows of the first sync keep their data unless the change names them ("old>new", as
    // data or persons), and the second adds only the contacts named. The contacts of the persons in
    // "deleted" are deleted in the register between the two syncs.
    void identityAcrossChanges_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("deleted");
        const QStringList abc = {"f.vcf=A,B,C"};
        QTest::newRow("front card deleted")
            << abc << QStringList{"f.vcf=B,C"} << QStringList() << QStringList() << QStringList();
        QTest::newRow("cards reordered")
            << abc << QStringList{"f.vcf=C,A,B"} << QStringList() << QStringList() << QStringList();
        QTest::newRow("file renamed")
            << QStringList{"contacts.vcf=A,B,C"} << QStringList{"contacts (1).vcf=A,B,C"} << QStringList()
            << QStringList() << QStringList();
        QTest::newRow("file split") << abc << QStringList{"a.vcf=C", "g.vcf=B,A"} << QStringList()
                                    << QStringList() << QStringList();
        QTest::newRow("phone changed")
            << abc << QStringList{"f.vcf=A,B2,C"} << QStringList{"Berg;Bernd;+49 2>Berg;Bernd;+49 22"}
            << QStringList() << QStringList();
        QTest::newRow("name changed") << abc << QStringList{"f.vcf=A,Bn,C"} << QStringList()
                                      << QStringList{"Brandt;Bernd;+49 2"} << QStringList();
        QTest::newRow("same name twice")
            << QStringList{"f.vcf=A,M5,M6"} << QStringList{"0.vcf=C", "f.vcf=B,A,M5,M6"} << QStringList()
            << QStringList{"Berg;Bernd;+49 2", "Clausen;Carla;+49 3"} << QStringList();
        // Cards of one name keep their contacts wherever they come to stand.
        QTest::newRow("same name, file renamed")
            << QStringList{"a.vcf=M5", "b.vcf=M6"} << QStringList{"b.vcf=M6", "z.vcf=M5"} << QStringList()
            << QStringList() << QStringList();
        QTest::newRow("same name, reordered") << QStringList{"f.vcf=M5,A,M6"} << QStringList{"f.vcf=M6,A,M5"}
                                              << QStringList() << QStringList() << QStringList();
        QTest::newRow("same name, first deleted") << QStringList{"f.vcf=M5,M6"} << QStringList{"f.vcf=M6"}
                                                  << QStringList() << QStringList() << QStringList();
        QTest::newRow("same name, one added in front")
            << QStringList{"a.vcf=M5", "b.vcf=M6"} << QStringList{"0.vcf=M7", "a.vcf=M5", "b.vcf=M6"}
            << QStringList() << QStringList{"Muster;Max;+49 7"} << QStringList();
        QTest::newRow("same name three times, moved and one phone changed")
            << QStringList{"f.vcf=M5,M6,M7"} << QStringList{"a.vcf=M7", "f.vcf=M66,M5"}
            << QStringList{"Muster;Max;+49 6>Muster;Max;+49 66"} << QStringList() << QStringList();
        // The one left of a name is the contact numbered second: it still follows its card.
        QTest::newRow("same name, first deleted here and in the folder, phone changed")
            << QStringList{"f.vcf=M5,M6"} << QStringList{"f.vcf=M66"}
            << QStringList{"Muster;Max;+49 6>Muster;Max;+49 66"} << QStringList() << QStringList{"M5"};
        // Namesakes are told apart by the values they have, never by two that both lack.
        QTest::newRow("same name, the bare card deleted and the other's phones dropped")
            << QStringList{"f.vcf=J0,J"} << QStringList{"f.vcf=Je"} << QStringList{"J>Je"} << QStringList()
            << QStringList();
        QTest::newRow("same name, e-mail addresses retyped in capitals")
            << QStringList{"f.vcf=JN,JS"} << QStringList{"f.vcf=JSC,JNC"} << QStringList{"JN>JNC", "JS>JSC"}
            << QStringList() << QStringList();
        // Sharing nothing, or the same e-mail address alone, they keep the order they are read in.
        QTest::newRow("same name, equally close")
            << QStringList{"f.vcf=M5,M6,E5,E6"} << QStringList{"f.vcf=M8,M9,E8,E9"}
            << QStringList{"M5>M8", "M6>M9", "E5>E8", "E6>E9"} << QStringList() << QStringList();
        // Sharing four values, they differ in the fifth: that one tells them apart.
        QTest::newRow("same name, four values alike, file renamed")
            << QStringList{"a.vcf=W1", "b.vcf=W2"} << QStringList{"b.vcf=W2", "z.vcf=W1"} << QStringList()
            << QStringList() << QStringList();
        // Each shares one value with each card: the first-numbered takes the card read first.
        QTest::newRow("same name, e-mail addresses swapped")
            << QStringList{"f.vcf=K1,K2"} << QStringList{"f.vcf=K1s,K2s"} << QStringList{"K1>K1s", "K2>K2s"}
            << QStringList() << QStringList();
        // The third's address, now on every card, leads it past the two cards already taken.
        QTest::newRow("same name three times, one e-mail address for all")
            << QStringList{"f.vcf=R1,R2,R3"} << QStringList{"f.vcf=R1e,R2e,R3e"}
            << QStringList{"R1>R1e", "R2>R2e", "R3>R3e"} << QStringList() << QStringList();
        // The first shares its main number with both cards now, the second its address with
        // the card read first alone: that card is the second's, though the first comes first,
        // and the first's row (the contact a lease names) keeps its person.
        QTest::newRow("same name, one card shared with one contact only, read first")
            << QStringList{"a.vcf=S1", "b.vcf=S2"} << QStringList{"0.vcf=S2m", "a.vcf=S1e"}
            << QStringList{"S1>S1e", "S2>S2m"} << QStringList() << QStringList();
        // The cards read second and last each share a value with one contact alone: they go
        // to them, before the first contact could take the card read first, which shares a
        // value with each; that card is then a new person's.
        QTest::newRow("same name, cards shared with one contact only, read after one shared with both")
            << QStringList{"f.vcf=TP,TQ"} << QStringList{"f.vcf=TY,TX,TZ"} << QStringList{"TP>TX", "TQ>TZ"}
            << QStringList{"Smith;John;;john@q.example;030 1"} << QStringList();
        // The second and the third contact share a value with one card each and nothing with
        // another; the first shares one with both cards. The two get theirs; the first, left
        // without a card, stays as it was.
        QTest::newRow("same name, contacts that share values with one card only, numbered after one")
            << QStringList{"f.vcf=UP,UQ,UR"} << QStringList{"f.vcf=UY,UW"} << QStringList{"UQ>UY", "UR>UW"}
            << QStringList() << QStringList();
        // E-mail addresses passed round among four: each shares one value with each of two
        // cards. Once the first has taken the card read first, the one that shared that card
        // has one left, and takes it before another chooses.
        QTest::newRow("same name four times, e-mail addresses passed round")
            << QStringList{"f.vcf=VP,VQ,VR,VS"} << QStringList{"f.vcf=VA,VB,VC,VD"}
            << QStringList{"VP>VA", "VQ>VC", "VR>VB", "VS>VD"} << QStringList() << QStringList();
        // Two share the family's address with every card of it; the two cards that come first
        // go to the other two through their mobiles, and the two after them to the two in turn.
        QTest::newRow("same name four times, the family's address on every card")
            << QStringList{"f.vcf=HP,HQ,HR,HS"} << QStringList{"f.vcf=HA,HB,HC,HD"}
            << QStringList{"HP>HA", "HQ>HB", "HR>HC", "HS>HD"} << QStringList() << QStringList();
        // Numbers are theirs without their blanks too, as another exporter writes them.
        QTest::newRow("same name, numbers without blanks, reordered")
            << QStringList{"f.vcf=D1,D2"} << QStringList{"f.vcf=D2n,D1n"} << QStringList{"D1>D1n", "D2>D2n"}
            << QStringList() << QStringList();
        // However many there are.
        QTest::newRow("600 without a name, one file renamed")
            << QStringList{"a.vcf=N1", "b.vcf=N2..N600"} << QStringList{"b.vcf=N2..N600", "z.vcf=N1"}
            << QStringList() << QStringList() << QStringList();
    }

    void identityAcrossChanges() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, added);
        QFETCH(QStringList, deleted);
        // "family;given;mobile", ";e-mail;main number" when the person has either or a work
        // number, and ";work number;work fax" when the person has either.
        QHash<QString, QString> persons = {{"A", "Alt;Anna;+49 1"},
                                           {"B", "Berg;Bernd;+49 2"},
                                           {"B2", "Berg;Bernd;+49 22"},
                                           {"Bn", "Brandt;Bernd;+49 2"},
                                           {"C", "Clausen;Carla;+49 3"},
                                           {"M5", "Muster;Max;+49 5"},
                                           {"M6", "Muster;Max;+49 6"},
                                           {"M66", "Muster;Max;+49 66"},
                                           {"M7", "Muster;Max;+49 7"},
                                           {"M8", "Muster;Max;+49 8"},
                                           {"M9", "Muster;Max;+49 9"},
                                           {"E5", "Muster;Max;+49 15;max@example.org;"},
                                           {"E6", "Muster;Max;+49 16;max@example.org;"},
                                           {"E8", "Muster;Max;+49 18;max@example.org;"},
                                           {"E9", "Muster;Max;+49 19;max@example.org;"},
                                           {"J", "Smith;John;+1 1;john@example.org;+1 2"},
                                           {"J0", "Smith;John;"},
                                           {"Je", "Smith;John;;john@example.org;"},
                                           {"JN", "Smith;John;;john@north.example;"},
                                           {"JS", "Smith;John;;john@south.example;"},
                                           {"JNC", "Smith;John;;JOHN@NORTH.EXAMPLE;"},
                                           {"JSC", "Smith;John;;JOHN@SOUTH.EXAMPLE;"},
                                           {"W1", "Weber;Wim;+49 51;wim@example.org;+49 52;+49 53;+49 54"},
                                           {"W2", "Weber;Wim;+49 51;wim@example.org;+49 52;+49 53;+49 55"},
                                           {"K1", "Kraus;Karl;+49 41;karl@eins.example;"},
                                           {"K2", "Kraus;Karl;+49 42;karl@zwei.example;"},
                                           {"K1s", "Kraus;Karl;+49 41;karl@zwei.example;"},
                                           {"K2s", "Kraus;Karl;+49 42;karl@eins.example;"},
                                           {"R1", "Roth;Rita;+49 61;rita@eins.example;"},
                                           {"R2", "Roth;Rita;+49 62;rita@zwei.example;"},
                                           {"R3", "Roth;Rita;+49 63;rita@drei.example;"},
                                           {"R1e", "Roth;Rita;+49 61;rita@drei.example;"},
                                           {"R2e", "Roth;Rita;+49 62;rita@drei.example;"},
                                           {"R3e", "Roth;Rita;;rita@drei.example;"},
                                           {"S1", "Smith;John;;john@a.example;030 1"},
                                           {"S2", "Smith;John;;john@b.example;0171 2"},
                                           {"S1e", "Smith;John;;john@a2.example;030 1"},
                                           {"S2m", "Smith;John;;john@b.example;030 1"},
                                           {"TP", "Smith;John;;john@p.example;030 1"},
                                           {"TQ", "Smith;John;;john@q.example;030 2"},
                                           {"TY", "Smith;John;;john@q.example;030 1"},
                                           {"TX", "Smith;John;;john@x.example;030 1"},
                                           {"TZ", "Smith;John;;john@q.example;030 3"},
                                           {"UP", "Smith;John;+49 1;john@p.example;030 1"},
                                           {"UQ", "Smith;John;+49 2;john@q.example;030 2"},
                                           {"UR", "Smith;John;+49 3;john@r.example;030 3"},
                                           {"UY", "Smith;John;+49 1;john@q.example;030 9"},
                                           {"UW", "Smith;John;+49 9;john@p.example;030 3"},
                                           {"VP", "Voss;Vera;+49 1;vera@p.example;"},
                                           {"VQ", "Voss;Vera;+49 2;vera@q.example;"},
                                           {"VR", "Voss;Vera;+49 3;vera@r.example;"},
                                           {"VS", "Voss;Vera;+49 4;vera@s.example;"},
                                           {"VA", "Voss;Vera;+49 1;vera@r.example;"},
                                           {"VB", "Voss;Vera;+49 3;vera@q.example;"},
                                           {"VC", "Voss;Vera;+49 2;vera@s.example;"},
                                           {"VD", "Voss;Vera;+49 4;vera@p.example;"},
                                           {"HP", "Hahn;Hanna;+49 81"},
                                           {"HQ", "Hahn;Hanna;+49 82"},
                                           {"HR", "Hahn;Hanna;;hahn@family.example;030 3"},
                                           {"HS", "Hahn;Hanna;;hahn@family.example;030 4"},
                                           {"HA", "Hahn;Hanna;+49 81;hahn@family.example;"},
                                           {"HB", "Hahn;Hanna;+49 82;hahn@family.example;"},
                                           {"HC", "Hahn;Hanna;;hahn@family.example;"},
                                           {"HD", "Hahn;Hanna;;hahn@family.example;030 9"},
                                           {"D1", "Dorn;Dana;+49 170 71;;+49 30 71"},
                                           {"D2", "Dorn;Dana;+49 170 72;;+49 30 72"},
                                           {"D1n", "Dorn;Dana;+4917071;;+493071"},
                                           {"D2n", "Dorn;Dana;+4917072;;+493072"}};
        for (int n = 1; n <= 600; ++n)
            persons.insert("N" + QString::number(n), ";;+49 900 " + QString::number(n));
        const auto writeFolder = [&](const QStringList& files) {
            QDir(myCards).removeRecursively();
            QDir().mkpath(myCards);
            int total = 0;
            for (const QString& file : files) {
                QStringList names = file.section('=', 1).split(',');
                if (const QStringList range = names.first().split(".."); range.size() == 2) {
                    names.clear();
                    for (int n = range[0].mid(1).toInt(); n <= range[1].mid(1).toInt(); ++n)
                        names << "N" + QString::number(n);
                }
                QByteArray cards;
                for (const QString& person : names) {
                    const QStringList parts = persons.value(person).split(';');
                    QString card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
                    if (!parts[0].isEmpty() || !parts[1].isEmpty())
                        card += "FN:" + parts[1] + ' ' + parts[0] + "\r\nN:" + parts[0] + ';' + parts[1] +
                                ";;;\r\n";
                    if (!parts[2].isEmpty())
                        card += "TEL;TYPE=CELL:" + parts[2] + "\r\n";
                    if (!parts.value(3).isEmpty())
                        card += "EMAIL:" + parts[3] + "\r\n";
                    if (!parts.value(4).isEmpty())
                        card += "TEL;TYPE=MAIN:" + parts[4] + "\r\n";
                    if (!parts.value(5).isEmpty())
                        card += "TEL;TYPE=WORK:" + parts[5] + "\r\n";
                    if (!parts.value(6).isEmpty())
                        card += "TEL;TYPE=WORK,FAX:" + parts[6] + "\r\n";
                    cards += (card + "END:VCARD\r\n").toUtf8();
                    ++total;
                }
                if (!fixtures::WriteFile(myCards + '/' + file.section('=', 0, 0), cards))
                    return -1;
            }
            return total;
        };
        // Every stored contact: its row's identifier and its data as the persons give it.
        const auto rows = [] {
            std::map<qint32, QString> rows;
            for (const auto& [identifier, contact] : storedContacts()) {
                QString data = contact.Nachname + ';' + contact.Vorname + ';' + contact.Mobile;
                const bool work = !contact.Telefon2.isEmpty() || !contact.Telefax.isEmpty();
                if (!contact.Email.isEmpty() || !contact.Telefon.isEmpty() || work)
                    data += ';' + contact.Email + ';' + contact.Telefon;
                if (work)
                    data += ';' + contact.Telefon2 + ';' + contact.Telefax;
                rows[contact.Identifier] = data;
            }
            return rows;
        };

        const int first = writeFolder(before);
        QCOMPARE(syncToEnd(myCards), first);
        std::map<qint32, QString> synced = rows();
        QCOMPARE(int(synced.size()), first);
        // The second run on the same folder changes nothing.
        QCOMPARE(syncToEnd(myCards), first);
        QCOMPARE(rows(), synced);
        for (const QString& person : deleted) {
            const auto row = std::find_if(synced.begin(), synced.end(), [&](const auto& stored) {
                return stored.second == persons[person];
            });
            QVERIFY(row != synced.end());
            OBJECT_Contact contact;
            QVERIFY(contact.Delete(row->first));
            synced.erase(row);
        }

        const int second = writeFolder(after);
        QCOMPARE(syncToEnd(myCards), second);
        QHash<QString, QString> changes;
        for (const QString& change : changed) {
            const QString from = change.section('>', 0, 0);
            const QString to = change.section('>', 1);
            changes.insert(persons.value(from, from), persons.value(to, to));
        }
        QStringList newRows;
        for (const auto& [identifier, data] : rows()) {
            if (synced.count(identifier))
                QCOMPARE(data, changes.value(synced.at(identifier), synced.at(identifier)));
            else
                newRows << data;
        }
        newRows.sort();
        QCOMPARE(newRows, added);
    }

    void badCards() {
        // Texts that are quotes, wildcards, SQL or markup, in every field and as identifiers
        // that must never reach another contact.
        OBJECT_Contact other;
        other.CustomerNumber = "abc";
        other.Vorname = "Other";
        QVERIFY(other.Save());

        const QStringList nasty = {
            "a%", "a_c", "x' OR '1'='1", "<b>\"Bold\"</b>", "%", "_", "); DROP TABLE Contacts;--"};
        QByteArray cards;
        for (const QString& text : nasty) {
            // Written as exporters write text: semicolons and commas escaped.
            QByteArray value = text.toUtf8();
            value.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,");
            cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + value + "\r\nN:" + value + ";" + value +
                     ";;;\r\nORG:" + value + "\r\nEMAIL:" + value + "\r\nTEL;TYPE=CELL:" + value +
                     "\r\nTEL;TYPE=MAIN:" + value + "\r\nTEL;TYPE=WORK:" + value +
                     "\r\nTEL;TYPE=WORK,FAX:" + value + "\r\nEND:VCARD\r\n";
        }
        QVERIFY(QDir().mkpath(myCards));
        QVERIFY(fixtures::WriteFile(myCards + "/nasty.vcf", cards));
        // Broken and stray files, and a picture that is no picture, around them.
        QVERIFY(fixtures::WriteFile(myCards + "/broken.vcf", "BEGIN:VCARD\r\nUID:cut\r\nN:Cut;Off\r\n"));
        QVERIFY(fixtures::WriteFile(myCards + "/empty.vcf", {}));
        QVERIFY(fixtures::WriteFile(myCards + "/binary.vcf", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)));
        QVERIFY(fixtures::WriteFile(myCards + "/photo.vcf",
                                    "BEGIN:VCARD\r\nUID:bad-photo\r\nN:Bild;Kaputt;;;\r\nPHOTO;ENCODING=b:" +
                                        QByteArray("garbage").toBase64() + "\r\nEND:VCARD\r\n"));

        for (int run = 0; run < 2; ++run) {
            QCOMPARE(syncToEnd(myCards), nasty.size() + 1);
            const auto contacts = storedContacts();
            QCOMPARE(contacts.size(), size_t(nasty.size() + 2));
            QCOMPARE(contacts.find("abc")->second.Vorname, QStringLiteral("Other"));
            for (const QString& text : nasty) {
                QCOMPARE(contacts.count(text), size_t(1));
                const OBJECT_Contact& contact = contacts.find(text)->second;
                for (const QString& field :
                     {contact.Vorname, contact.Nachname, contact.Firma, contact.Email, contact.Mobile,
                      contact.Telefon, contact.Telefon2, contact.Telefax})
                    QCOMPARE(field, text);
            }
            QCOMPARE(contacts.find("bad-photo")->second.Vorname, QStringLiteral("Kaputt"));
            QVERIFY(!contacts.find("bad-photo")->second.Image);
        }
    }

    // A look-up that fails is no proof that the card has no contact: the card is passed over
    // instead of being stored a second time.
    void failedLookupStoresNothing() {
        QVERIFY(fixtures::WriteExporterFolder(myCards));
        QCOMPARE(syncToEnd(myCards), 5);

        // The stored contacts lose a column that reading a contact needs and storing a new
        // one does not: every card's look-up now fails.
        const QString columns =
            "Identifier, Shortname, Titel, Vorname, Nachname, Position, Firma, Firma2ndLine, "
            "Adresse, Departmentname, Description, CustomerNumber, PLZ, Ort, TaxID, Image, "
            "NaturalPerson, Telefon, Telefon2, Telefax, Mobile, Email, Website, LastModified, "
            "CreatedAt";
        QString create = TheCore::CreationStatements().at(2);
        QVERIFY(create.contains(", 'Birthday' TimeStamp DEFAULT NULL"));
        create.remove(", 'Birthday' TimeStamp DEFAULT NULL").replace("'Contacts'", "'Narrow'");
        for (const QString& statement :
             {create, "INSERT INTO Narrow SELECT " + columns + " FROM Contacts",
              QStringLiteral("DROP TABLE Contacts"), QStringLiteral("ALTER TABLE Narrow RENAME TO Contacts")})
            QVERIFY2(TheCore().RunSQL(statement), qPrintable(statement));
        OBJECT_Contact lookUp;
        QCOMPARE(records::ContactByCustomerNumber("21-joerg", lookUp), records::Lookup::Failed);
        OBJECT_Contact typed;
        typed.Vorname = "Typed";
        QVERIFY(typed.Save());

        QCOMPARE(syncToEnd(myCards), 0);
        QCOMPARE(contactCount(), qint64(6));
    }

    // Cards are saved many to a transaction: one whose save fails takes no other with it,
    // and the count says what was stored.
    void failedSaveTakesNoOther() {
        QVERIFY(TheCore().RunSQL(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Contacts "
                           "WHEN NEW.Vorname = 'Refused' BEGIN SELECT RAISE(ABORT, 'no'); END")));
        QByteArray cards;
        for (const char* name : {"Anna", "Refused", "Carla"})
            cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Test;" + QByteArray(name) + ";;;\r\nEND:VCARD\r\n";
        QVERIFY(QDir().mkpath(myCards));
        QVERIFY(fixtures::WriteFile(myCards + "/cards.vcf", cards));
        QCOMPARE(syncToEnd(myCards), 2);
        QStringList names;
        for (const auto& [identifier, contact] : storedContacts())
            names << contact.Vorname;
        names.sort();
        QCOMPARE(names, (QStringList{"Anna", "Carla"}));
    }

    void emptyAddressBook_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("empty folder") << "empty";
        QTest::newRow("only stray files") << "stray";
    }

    void emptyAddressBook() {
        QFETCH(QString, folder);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("empty") && QDir(root.path()).mkpath("stray"));
        QVERIFY(
            fixtures::WriteFile(root.filePath("stray/notes.txt"), "BEGIN:VCARD\r\nUID:x\r\nEND:VCARD\r\n"));
        QVERIFY(fixtures::WriteFile(root.filePath("stray/none.vcf"), "hello"));

        WINDOW_Sync sheet(nullptr, root.filePath(folder));
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Key"));
        QCOMPARE(sheet.TEXT_Header->text(), QStringLiteral("Syncing..."));
        QCOMPARE(sheet.size(), QSize(532, 202));
        QVERIFY(sheet.isModal() || sheet.windowModality() == Qt::WindowModal);
        sheet.show();
        QCOMPARE(sheet.BUTTON_Cancel->text(), QStringLiteral("Cancel"));
        QTRY_COMPARE_WITH_TIMEOUT(sheet.BUTTON_Cancel->text(), QStringLiteral("Ok"), kWorkerWait);
        // A finished bar, not a busy one.
        QVERIFY(sheet.Progress->maximum() > 0);
        QCOMPARE(sheet.Progress->value(), sheet.Progress->maximum());
        QCOMPARE(sheet.TEXT_Info->text(), "0 " + kSyncInfo);
        QCOMPARE(sheet.TEXT_Header->text(), QStringLiteral("Syncing..."));
        QCOMPARE(contactCount(), qint64(0));
    }

    // A full disk, before the sync or filling during it: the count is what was stored, the
    // sheet says once why the rest was not, and a sync once room is made stores each card
    // once. fullAfter: the disk fills after that many syncs of the data file; 0: before the
    // sync opens it. A commit on a fresh log syncs twice (its header, then its pages). book:
    // the large one, whose batches end by their time; one card (one batch, whose commit is the
    // last); or a card with a UID and then one without, for which the folder is read again, so
    // that the first is committed in a batch of its own. begun: the cards the sync begins
    // before it ends; 0: fewer than the book has.
    void fullDisk_data() {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("fullAfter");
        QTest::addColumn<int>("begun");
        QTest::newRow("full before the sync") << "large" << 0 << 0;
        QTest::newRow("full at the first commit") << "large" << 1 << 0;
        QTest::newRow("filling part-way") << "large" << 3 << 0;
        QTest::newRow("full at the last commit") << "one card" << 1 << 1;
        // The second batch, the last, finds no room: the first one's card is counted.
        QTest::newRow("filling between two batches") << "two cards" << 2 << 2;
        // The first batch finds no room: the folder is not read again, no other card begun.
        QTest::newRow("full before the folder is read again") << "two cards" << 1 << 1;
    }

    void fullDisk() {
        QFETCH(QString, book);
        QFETCH(int, fullAfter);
        QFETCH(int, begun);
        QTemporaryDir small;
        QString folder = myLargeBook.path();
        int cards = 3000;
        if (book != QLatin1String("large")) {
            folder = small.path();
            QByteArray written = generatedCard(1, true);
            cards = 1;
            if (book == QLatin1String("two cards")) {
                written += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ohne;Uid;;;\r\nEND:VCARD\r\n";
                cards = 2;
            }
            QVERIFY(fixtures::WriteFile(small.filePath("cards.vcf"), written));
        }
        if (fullAfter == 0)
            testsupport::DiskFull(true);
        else
            testsupport::OnFileStep(testsupport::FileStep::Sync, fullAfter,
                                    [] { testsupport::DiskFull(true); });
        auto room = qScopeGuard([] {
            testsupport::OnFileStep(testsupport::FileStep::Sync, 0, {});
            testsupport::DiskFull(false);
        });
        const int before = platform::MessageBox::questionCount();
        {
            WINDOW_Sync sheet(nullptr, folder);
            // Each tick finds an answer ready: a box said again is counted, not shown.
            int ticks = 0;
            connect(sheet.SyncTimer, &QTimer::timeout, &sheet, [&ticks] {
                ++ticks;
                platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            });
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            sheet.show();
            QTRY_COMPARE_WITH_TIMEOUT(sheet.BUTTON_Cancel->text(), QStringLiteral("Ok"), kWorkerWait);
            const int ended = ticks;
            QTRY_VERIFY_WITH_TIMEOUT(ticks >= ended + 3, kWorkerWait);
            platform::MessageBox::clearNextAnswer();
            room.dismiss();
            testsupport::OnFileStep(testsupport::FileStep::Sync, 0, {});
            testsupport::DiskFull(false);

            const qint64 stored = contactCount();
            QCOMPARE(sheet.TEXT_Info->text(), QString::number(stored) + QLatin1Char(' ') + kSyncInfo);
            QCOMPARE(stored > 0, fullAfter > 1);
            QCOMPARE(platform::MessageBox::questionCount(), before + 1);
            QCOMPARE(platform::MessageBox::lastMessage(),
                     stored == 0 ? Fendrel::TEXT_SaveFailed() : Fendrel::TEXT_SyncRestNotSaved());
            QCOMPARE(platform::MessageBox::lastExplanation(),
                     records::FailureText(records::SaveFailure::NoRoom));
            // It stopped where the disk was full: no card after it was begun.
            if (begun > 0)
                QCOMPARE(int(sheet.SyncThread->CurrentItem), begun);
            else
                QVERIFY(sheet.SyncThread->CurrentItem < cards);
            QTest::mouseClick(sheet.BUTTON_Cancel, Qt::LeftButton);
        }

        QCOMPARE(syncToEnd(folder), cards);
        QCOMPARE(contactCount(), qint64(cards));
        QCOMPARE(testsupport::Number(QStringLiteral("SELECT COUNT(DISTINCT CustomerNumber) FROM Contacts")),
                 qint64(cards));
        QCOMPARE(platform::MessageBox::questionCount(), before + 1);
    }

    // The disk fills between two batches, and the next batch cannot even begin: it is no room
    // all the same, and the sync ends there with the first batch's card. Beginning it reads the
    // log's index where another program has written meanwhile, past the part of the index that
    // this run has used: that program's SQLite grows the index its own way, and on a file system
    // whose blocks are smaller than the steps it grows by, the blocks that this run allocates
    // there before it uses them find no room. The test has no such file system: it refuses every
    // allocation of the index once the disk is full.
    void batchThatCannotBeginForWantOfRoomEndsTheSync() {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        if (shell.isEmpty())
            QSKIP("no sqlcipher shell");
        // A card with a UID, then one without: the folder is read again between them, once the
        // first card's batch is committed.
        QTemporaryDir folder;
        QVERIFY(fixtures::WriteFile(folder.filePath("cards.vcf"),
                                    generatedCard(1, false) +
                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ohne;Uid;;;\r\nEND:VCARD\r\n"));
        const auto room = qScopeGuard([] { testsupport::DiskFull(false); });
        records::SyncCounts counts;
        bool filled = false;
        bool full = false;
        records::SyncAddressBook(folder.path(), counts, [&] {
            if (filled || counts.SavedItems == 0)
                return false;
            filled = true;
            // More pages than the first part of the index takes (4062), in one transaction that
            // no checkpoint moves into the file.
            QProcess other;
            other.start(shell, {TheCore::DataFilePath()});
            if (!other.waitForStarted(-1))
                return false;
            other.write("PRAGMA key='" + TheCore::DatabaseKey().toUtf8() +
                        "';\n"
                        "PRAGMA wal_autocheckpoint=0;\n"
                        "INSERT INTO Configuration (Value, Item) VALUES (zeroblob(17000000), 'FILL');\n"
                        ".print written\n"
                        ".quit\n");
            // The pragma says the value it set, then the shell says it has written.
            QByteArray said;
            while (said != "written\n" && testsupport::SaysLine(other))
                said = other.readLine();
            if (said == "written\n" && testsupport::Ends(other)) {
                testsupport::DiskFull(true);
                platform::SetIndexAllocationFault(
                    [](const QByteArray&, qint64, platform::IndexGrowth) { return ENOSPC; });
                full = true;
            }
            return false;
        });
        QVERIFY(full);
        QCOMPARE(int(counts.CurrentItem), 2);
        QCOMPARE(int(counts.SavedItems), 1);
        QCOMPARE(records::FailureText(counts.Failure), records::FailureText(records::SaveFailure::NoRoom));

        // Room made: a sync stores each card once.
        testsupport::DiskFull(false);
        QCOMPARE(syncToEnd(folder.path()), 2);
        QCOMPARE(contactCount(), qint64(2));
        QCOMPARE(testsupport::Number(QStringLiteral("SELECT COUNT(DISTINCT CustomerNumber) FROM Contacts")),
                 qint64(2));
    }

    // However the sheet is closed while the worker runs, the worker stops between two
    // persons and has ended when the sheet has closed; what it stored is whole.
    void stopPartWay_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close button") << "close";
    }

    void stopPartWay() {
        QFETCH(QString, how);
        // The worker is held after its second sync of the data file, persons stored and most
        // still to come, until the sheet asks it to stop: the sheet is closed part-way however
        // fast the machine syncs.
        std::atomic<bool> held{false};
        testsupport::OnFileStep(testsupport::FileStep::Sync, 2, [&held] {
            held = true;
            while (!QThread::currentThread()->isInterruptionRequested())
                QThread::msleep(1);
        });
        const auto unhook = qScopeGuard([] { testsupport::OnFileStep(testsupport::FileStep::Sync, 0, {}); });
        WINDOW_Sync sheet(nullptr, myLargeBook.path());
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_VERIFY_WITH_TIMEOUT(held.load(), kWorkerWait);
        // Some progress shows while it runs.
        QTRY_VERIFY(sheet.Progress->maximum() == 3000 && sheet.Progress->value() > 0);

        // On a loaded machine the worker may still be committing when the window stops
        // waiting for it; it then ends on its own and goes. Its counts are taken as it ends.
        std::atomic<qint32> begun{-1};
        std::atomic<qint32> saved{-1};
        SyncWorker* worker = sheet.SyncThread;
        connect(
            worker, &QThread::finished, worker,
            [&begun, &saved, worker] {
                saved = worker->SavedItems.load();
                begun = worker->CurrentItem.load();
            },
            Qt::DirectConnection);
        if (how == QLatin1String("button"))
            QTest::mouseClick(sheet.BUTTON_Cancel, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            QVERIFY(sheet.close());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!sheet.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(begun.load() >= 0, kWorkerWait);
        QVERIFY2(begun < 3000, "the sync ran to its end before it was stopped");
        QCOMPARE(saved.load(), begun.load());

        QTest::qWait(100);
        QCOMPARE(contactCount(), qint64(begun));
        auto check = TheCore().SQL(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check && check->HasRow());
        QCOMPARE(check->StringAt(0), QStringLiteral("ok"));
        for (const auto& [identifier, contact] : storedContacts()) {
            const QString n = identifier.mid(5);
            QCOMPARE(identifier, "card-" + n);
            QCOMPARE(contact.Vorname, "Vor" + n);
            QCOMPARE(contact.Nachname, "Nach" + n);
            QCOMPARE(contact.Email, "p" + n + "@example.org");
            QCOMPARE(contact.Mobile, "+49 170 " + n);
            QCOMPARE(contact.Image.has_value(), n.toInt() % 10 == 0);
        }
    }

    // A worker that cannot stop at once (it waits for a lock that another program holds on
    // the data file) does not hold the window: Cancel closes the sheet all the same, and the
    // worker ends on its own once the lock is gone.
    void cancelWhileTheFileIsLocked() {
        QVERIFY(fixtures::WriteExporterFolder(myCards));
        QVERIFY(TheCore().RunSQL(QStringLiteral("SELECT 1")));
        const std::unique_ptr<platform::SQLiteDatabase> other = TheCore().Connection();
        QVERIFY(other && other->SQLExecute(QStringLiteral("BEGIN IMMEDIATE")));
        QPointer<SyncWorker> worker;
        {
            WINDOW_Sync sheet(nullptr, myCards);
            sheet.show();
            QTRY_VERIFY_WITH_TIMEOUT(sheet.SyncThread->CurrentItem >= 1, kWorkerWait);
            worker = sheet.SyncThread.data();
            QTest::mouseClick(sheet.BUTTON_Cancel, Qt::LeftButton);
            QVERIFY(!sheet.isVisible());
            // The worker waits out the lock (seconds); the window has closed without it.
            QVERIFY(worker && !worker->isFinished());
        }
        QVERIFY(worker);
        QVERIFY(other->SQLExecute(QStringLiteral("ROLLBACK")));
        QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), kWorkerWait);
        QVERIFY(contactCount() <= 1);
        auto check = TheCore().SQL(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check && check->HasRow());
        QCOMPARE(check->StringAt(0), QStringLiteral("ok"));
    }

    void mainWindowSync() {
        QVERIFY(fixtures::WriteExporterFolder(myCards));
        OBJECT_Key key;
        key.KeyNumber = "K1";
        QVERIFY(key.Save());
        App()->ShowWelcomeWindow = false;
        WINDOW_MAIN* window = WINDOW_MAIN::Instance();
        window->ResetView(WINDOW_MAIN::View::Contacts);
        window->INPUT_ContactSearch->setText(QStringLiteral("nobody"));
        QVERIFY(!window->TOOLBAR_Main1->tbNewLease->isEnabled());

        // The sync from the Contacts page and from the menu: once the sheet has closed the
        // search and the list are empty and the card is hidden. Nothing else follows the
        // sheet: New Lease waits for the next refresh to see the new contacts.
        const std::function<void()> starters[] = {
            [&] { QTest::mousePress(window->BUTTON_ContactUpdate, Qt::LeftButton); },
            [&] { window->Menus()->Item(QStringLiteral("SyncMenu"))->trigger(); }};
        for (const auto& start : starters) {
            bool closedWhenDone = false;
            ModalCatcher<> finish([&](QWidget* modal) {
                auto* sheet = qobject_cast<WINDOW_Sync*>(modal);
                if (!sheet)
                    return modal->close();
                closedWhenDone =
                    QTest::qWaitFor([&] { return sheet->BUTTON_Cancel->text() == "Ok"; }, kWorkerWait);
                QTest::mouseClick(sheet->BUTTON_Cancel, Qt::LeftButton);
                return true;
            });
            start();
            QVERIFY(closedWhenDone);
            QVERIFY(!QApplication::activeModalWidget());
            QCOMPARE(window->INPUT_ContactSearch->text(), QString());
            QCOMPARE(window->LISTBOX_Contacts->model()->rowCount(), 0);
            QVERIFY(window->TEXT_ContactInfo_1stLine->isHidden());
            QVERIFY(!window->TOOLBAR_Main1->tbNewLease->isEnabled());
            QCOMPARE(window->NumberOfContacts, 0);
            QCOMPARE(contactCount(), qint64(5));
        }
        window->ResetView();
        QVERIFY(window->TOOLBAR_Main1->tbNewLease->isEnabled());
        QCOMPARE(window->LISTBOX_Contacts->model()->rowCount(), 0);
    }

    void importContacts() {
        QVERIFY(fixtures::WriteExporterFolder(myCards));
        App()->ShowWelcomeWindow = false;
        WINDOW_MAIN* window = WINDOW_MAIN::Instance();
        window->ImportContacts();
        window->ImportContacts();
        const auto contacts = storedContacts();
        QCOMPARE(contacts.size(), size_t(10));
        for (const fixtures::Expected& want : fixtures::ExpectedContacts()) {
            QCOMPARE(contacts.count(want.identifier), size_t(2));
            const OBJECT_Contact& contact = contacts.find(want.identifier)->second;
            // Cards without a picture get the stock one: a person's, or a company's.
            fixtures::Expected stock = want;
            if (!stock.pictureSide)
                stock.pictureSide = (want.naturalPerson ? user_male128() : factory128())->width();
            compareContact(contact, stock);
        }
        const OBJECT_Contact& lena = contacts.find("urn:uuid:0b6a2f5e-1111-4c5e-8d2a-4a0e6f1d0003")->second;
        QCOMPARE(lena.Image->pixel(40, 40), user_male128()->pixel(40, 40));
    }

    void openCard() {
        QVERIFY(fixtures::WriteExporterFolder(myCards));
        App()->ShowWelcomeWindow = false;
        WINDOW_MAIN* window = WINDOW_MAIN::Instance();
        UrlCatcher files(QStringLiteral("file"));
        const auto open = [window](const char* identifier) {
            window->OpenAddressBookCard(TheCore::AddressBookUrl(QString::fromLatin1(identifier)));
        };
        open("urn:uuid:0b6a2f5e-1111-4c5e-8d2a-4a0e6f1d0002");
        open("name-ff380792f7441d71510312b5d9778bf3");
        QCOMPARE(files.urls, (QList<QUrl>{QUrl::fromLocalFile(myCards + "/40-modern.vcf"),
                                          QUrl::fromLocalFile(myCards + "/30-apple.vcf")}));
        // An identifier that no card has opens nothing, whatever it looks like.
        for (const char* stranger :
             {"", "40-modern.vcf", "../contacts/40-modern.vcf", "/etc/passwd", "unknown"})
            open(stranger);
        QCOMPARE(files.urls.size(), 2);
        // Where the program's "addressbook" URL handler hands the addresses on.
        QVERIFY(window->metaObject()->indexOfSlot("OpenAddressBookCard(QUrl)") >= 0);
    }
};

QTEST_MAIN(TestSync)
#include "test_sync.moc"
