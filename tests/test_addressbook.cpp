// The address book reader: vCard 2.1, 3.0 and 4.0 as exporters write them, the phone
// labels, the identifiers of cards with and without a UID, and what it makes of broken
// cards, stray files and missing folders.

#include "AddressBookFixtures.h"

#include "platform/AddressBook.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using platform::AddressBook;
using platform::AddressBookPerson;
using platform::ReadVCards;

namespace {

QStringList phonesOf(const AddressBookPerson& person) {
    QStringList phones;
    for (const platform::AddressBookPhone& phone : person.PhoneNumbers)
        phones << phone.Label + QLatin1Char('=') + phone.Value;
    return phones;
}

QStringList identifiersOf(const QVector<AddressBookPerson>& persons) {
    QStringList identifiers;
    for (const AddressBookPerson& person : persons)
        identifiers << person.Identifier;
    return identifiers;
}

// One card around the given lines.
QByteArray card(const QByteArray& lines) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

} // namespace

class TestAddressBook : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void exporterCards() {
        QTemporaryDir folder;
        QVERIFY(fixtures::WriteExporterFolder(folder.path()));
        const QVector<AddressBookPerson> persons = AddressBook(folder.path()).Contacts();
        const QList<fixtures::Expected> expected = fixtures::ExpectedContacts();
        QCOMPARE(persons.size(), expected.size());

        const QList<QStringList> emails = {{"joerg@baeckerei.example", "privat@example.org"},
                                           {"anna@berger.example", "a.berger@kanzlei.example"},
                                           {},
                                           {"jonas@keller.example"},
                                           {}};
        const QList<QStringList> phones = {{"Mobile=+49 170 1111111", "Work=+49 30 2222222",
                                            "Work Fax=+49 30 2222229", "Home Fax=+49 30 3333339",
                                            "Pager=+49 30 4444444", "Home=+49 30 5555555"},
                                           {"Main=+49 89 100", "Main=+49 89 101", "=+49 171 999",
                                            "Mobile=+49 171 200", "Work=+49 89 300", "Work Fax=+49 89 301"},
                                           {"Main=+49 40 777"},
                                           {"Mobile=+49-160-5550100", "Work=+49-30-5550101",
                                            "Work Fax=+49-30-5550102", "Home=+49-30-5550103"},
                                           {}};
        const QStringList files = {"21-phone.vcf", "30-apple.vcf", "30-apple.vcf", "40-modern.vcf",
                                   "40-modern.vcf"};
        for (int i = 0; i < persons.size(); ++i) {
            const AddressBookPerson& person = persons[i];
            const fixtures::Expected& want = expected[i];
            QCOMPARE(person.Identifier, want.identifier);
            QCOMPARE(person.FirstName, want.vorname);
            QCOMPARE(person.LastName, want.nachname);
            QCOMPARE(person.CompanyName, want.firma);
            QCOMPARE(person.EmailAddresses, emails[i]);
            QCOMPARE(phonesOf(person), phones[i]);
            QCOMPARE(QFileInfo(person.FilePath).fileName(), files[i]);
            const std::optional<QImage> image = person.Image();
            QCOMPARE(image.has_value(), want.pictureSide > 0);
            if (image)
                QCOMPARE(image->size(), QSize(want.pictureSide, want.pictureSide));
        }
        // The remote picture of the last card is never fetched.
        QVERIFY(persons.last().PhotoData.isEmpty());
    }

    void phoneLabels_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("label");
        QTest::newRow("cell") << QByteArray("TEL;TYPE=CELL:1\r\n") << "Mobile";
        QTest::newRow("cell among others") << QByteArray("TEL;TYPE=\"voice,cell\":1\r\n") << "Mobile";
        QTest::newRow("work fax") << QByteArray("TEL;TYPE=fax;TYPE=work:1\r\n") << "Work Fax";
        QTest::newRow("fax") << QByteArray("TEL;FAX:1\r\n") << "Home Fax";
        QTest::newRow("home fax") << QByteArray("TEL;TYPE=home,fax:1\r\n") << "Home Fax";
        QTest::newRow("pager") << QByteArray("TEL;PAGER:1\r\n") << "Pager";
        QTest::newRow("main") << QByteArray("TEL;type=main:1\r\n") << "Main";
        QTest::newRow("work") << QByteArray("TEL;WORK;VOICE:1\r\n") << "Work";
        QTest::newRow("home") << QByteArray("TEL;TYPE=HOME:1\r\n") << "Home";
        QTest::newRow("other") << QByteArray("TEL;TYPE=other:1\r\n") << "Other";
        QTest::newRow("voice only") << QByteArray("TEL;TYPE=voice:1\r\n") << "";
        QTest::newRow("no type") << QByteArray("TEL:1\r\n") << "";
        QTest::newRow("own label main") << QByteArray("a.TEL:1\r\na.X-ABLabel:Main\r\n") << "Main";
        QTest::newRow("standard label")
            << QByteArray("b.TEL:1\r\nb.X-ABLabel:_$!<WorkFAX>!$_\r\n") << "Work Fax";
        QTest::newRow("own label wins") << QByteArray("c.TEL;TYPE=WORK:1\r\nc.X-ABLabel:Büro\r\n") << "";
        QTest::newRow("label of another group")
            << QByteArray("d.TEL;TYPE=WORK:1\r\ne.X-ABLabel:Büro\r\n") << "Work";
    }

    void phoneLabels() {
        QFETCH(QByteArray, lines);
        QFETCH(QString, label);
        const QVector<AddressBookPerson> persons = ReadVCards(card(lines), "x.vcf");
        QCOMPARE(persons.size(), 1);
        QCOMPARE(phonesOf(persons.first()), QStringList{label + "=1"});
    }

    void valuesAsWritten() {
        // Escapes, parts of structured values, and values that look like markup or SQL.
        const QVector<AddressBookPerson> persons =
            ReadVCards(card("N:O\\;Brien\\, Jr.;Se\\\\an;Mid;;\r\n"
                            "ORG:A\\;B;C\r\n"
                            "EMAIL:'; DROP TABLE Contacts; --\r\n"
                            "TEL;CELL:<b>%_</b>\r\n"
                            "UID:\"quoted\" 100% _id_\r\n") +
                           card("FN:Only Formatted\r\n") + card("FN:Formatted\r\nORG:Firm\r\n"),
                       "x.vcf");
        QCOMPARE(persons.size(), 3);
        QCOMPARE(persons[0].LastName, QStringLiteral("O;Brien, Jr."));
        QCOMPARE(persons[0].FirstName, QStringLiteral("Se\\an"));
        QCOMPARE(persons[0].CompanyName, QStringLiteral("A;B"));
        QCOMPARE(persons[0].EmailAddresses, QStringList{"'; DROP TABLE Contacts; --"});
        QCOMPARE(phonesOf(persons[0]), QStringList{"Mobile=<b>%_</b>"});
        QCOMPARE(persons[0].Identifier, QStringLiteral("\"quoted\" 100% _id_"));
        // A card naming nobody in N or ORG goes by its formatted name.
        QCOMPARE(persons[1].FirstName, QStringLiteral("Only Formatted"));
        QCOMPARE(persons[2].FirstName, QString());
        QCOMPARE(persons[2].CompanyName, QStringLiteral("Firm"));
    }

    void brokenInput() {
        QVERIFY(ReadVCards({}, "x.vcf").isEmpty());
        QVERIFY(ReadVCards("<html><body>BEGIN</body></html>\r\nPK\x03\x04", "x.vcf").isEmpty());

        // A card cut off by the next one, or by the end of the file, is left out; the
        // others keep their places.
        const QByteArray content = "BEGIN:VCARD\r\nN:Cut;Off\r\n" + card("N:Whole;One\r\nnonsense line\r\n") +
                                   "BEGIN:VCARD\r\nN:Never;Ended\r\n";
        QVector<AddressBookPerson> persons = ReadVCards(content, "x.vcf");
        QCOMPARE(persons.size(), 1);
        QCOMPARE(persons.first().LastName, QStringLiteral("Whole"));
        QCOMPARE(persons.first().Identifier, QStringLiteral("x.vcf#1"));

        // A card given as another's agent belongs to it, not in the list.
        persons = ReadVCards(card("N:Boss;Bea\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Agent;Al\r\nEND:VCARD\r\n"
                                  "EMAIL:bea@example.org\r\n"),
                             "x.vcf");
        QCOMPARE(persons.size(), 1);
        QCOMPARE(persons.first().LastName, QStringLiteral("Boss"));
        QCOMPARE(persons.first().EmailAddresses, QStringList{"bea@example.org"});

        // Pictures: data that is no image, base64 that is not base64, a remote address.
        const QByteArray noImage = QByteArray("not a picture at all").toBase64();
        persons = ReadVCards(card("PHOTO;ENCODING=b:" + noImage + "\r\n") + card("PHOTO;ENCODING=b:***\r\n") +
                                 card("PHOTO;VALUE=uri:http://example.org/a.png\r\n"),
                             "x.vcf");
        QCOMPARE(persons.size(), 3);
        QVERIFY(!persons[0].PhotoData.isEmpty());
        QVERIFY(!persons[0].Image());
        QVERIFY(persons[1].PhotoData.isEmpty());
        QVERIFY(persons[2].PhotoData.isEmpty());
    }

    void identifiers() {
        QTemporaryDir folder;
        // A card kept twice (a copied file, or twice in one file) still gives every card
        // an identifier of its own; the ones made up are the same at every read.
        QVERIFY(fixtures::WriteFile(folder.filePath("a.vcf"), card("N:A;0\r\n") + card("UID:x\r\n") +
                                                                  card("UID:x\r\n") +
                                                                  card("UID:a.vcf#3\r\n")));
        QVERIFY(fixtures::WriteFile(folder.filePath("b.vcf"), card("UID:x\r\n") + card("UID:\r\n")));
        const QStringList expected = {"a.vcf#0", "x", "a.vcf#2", "a.vcf#3", "b.vcf#0", "b.vcf#1"};
        const AddressBook book(folder.path());
        QCOMPARE(identifiersOf(book.Contacts()), expected);
        QCOMPARE(identifiersOf(book.Contacts()), expected);
    }

    void folder() {
        // The folder the settings name, else the contacts folder under the user's data.
        QCOMPARE(AddressBook::Folder(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/contacts");
        QSettings settings(QStringLiteral("Ostrelin"), QStringLiteral("Fendrel"));
        settings.setValue("AddressBook/Folder", "/somewhere/cards");
        QCOMPARE(AddressBook::Folder(), QStringLiteral("/somewhere/cards"));
        settings.remove("AddressBook/Folder");

        QTemporaryDir folder;
        QVERIFY(AddressBook(folder.filePath("missing")).Contacts().isEmpty());
        QVERIFY(AddressBook(QString()).Contacts().isEmpty());

        // Only .vcf files count, in any case; a folder named like one does not.
        QVERIFY(fixtures::WriteFile(folder.filePath("notes.txt"), card("UID:txt\r\n")));
        QVERIFY(fixtures::WriteFile(folder.filePath("UPPER.VCF"), card("UID:upper\r\n")));
        QVERIFY(fixtures::WriteFile(folder.filePath("empty.vcf"), {}));
        QVERIFY(QDir(folder.path()).mkdir("sub.vcf"));
        QVERIFY(fixtures::WriteFile(folder.filePath("sub.vcf/inner.vcf"), card("UID:inner\r\n")));
        QVERIFY(fixtures::WriteFile(folder.filePath("z.vcf"), card("UID:last\r\n")));
        const AddressBook book(folder.path());
        QCOMPARE(identifiersOf(book.Contacts()), (QStringList{"upper", "last"}));

        // A file that cannot be read is passed over (only where permissions hold).
        QFile locked(folder.filePath("locked.vcf"));
        QVERIFY(fixtures::WriteFile(locked.fileName(), card("UID:locked\r\n")));
        QVERIFY(locked.setPermissions({}));
        if (!locked.open(QIODevice::ReadOnly))
            QCOMPARE(identifiersOf(book.Contacts()), (QStringList{"upper", "last"}));
        locked.close();

        // Stopping before the first file gives nothing.
        QVERIFY(book.Contacts([] { return true; }).isEmpty());

        // A card is found by its identifier among the cards read, never by a path.
        QCOMPARE(book.FileOfCard("last"), folder.filePath("z.vcf"));
        QCOMPARE(book.FileOfCard("UPPER.VCF#0"), QString());
        for (const char* stranger : {"", "z.vcf", "../z.vcf", "inner", "txt", "/etc/passwd"})
            QCOMPARE(book.FileOfCard(QString::fromLatin1(stranger)), QString());
    }
};

QTEST_GUILESS_MAIN(TestAddressBook)
#include "test_addressbook.moc"
