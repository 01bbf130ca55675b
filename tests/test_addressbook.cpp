// The address book reader: vCard 2.1, 3.0 and 4.0 as exporters write them, the phone
// labels, the identifiers of cards with and without a UID, and what it makes of broken
// cards, stray files and missing folders. Then the sync's data side without its window:
// person or company, and cards of the same name that keep their contacts.

#include "AddressBookFixtures.h"
#include "TestSupport.h"

#include "platform/AddressBook.h"
#include "records/AddressBookSync.h"
#include "records/Finders.h"

#include <QBuffer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Syncs the folder into the data file to its end; the number of contacts stored.
int sync(const QString& folder) {
    records::SyncCounts counts;
    records::SyncAddressBook(folder, counts, [] { return false; });
    return counts.SavedItems;
}

// A stored contact's e-mail address and mobile number, by its row.
QString reachOf(qint64 contact) {
    return testsupport::Text(
        QStringLiteral("SELECT Email || ' ' || Mobile FROM Contacts WHERE Identifier = ?"), {contact});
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
        const QVector<AddressBookPerson> persons = ReadVCards(card(lines));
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
                       card("FN:Only Formatted\r\n") + card("FN:Formatted\r\nORG:Firm\r\n"));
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

    // A continued line drops exactly the one blank or tab it begins with: the rest of the
    // value is joined as it stands.
    void foldedTextLine() {
        const QVector<AddressBookPerson> persons =
            ReadVCards(card("N:M\xC3\xBCller-L\xC3\xBC\r\n den\r\n scheid;Hans;;;\r\n") +
                       card("N:Berg;An\r\n\tna;;;\r\nORG:Berg \r\n  & Sohn\r\n"));
        QCOMPARE(persons.size(), 2);
        QCOMPARE(persons[0].LastName, QStringLiteral("M\u00fcller-L\u00fcdenscheid"));
        QCOMPARE(persons[0].FirstName, QStringLiteral("Hans"));
        QCOMPARE(persons[1].FirstName, QStringLiteral("Anna"));
        QCOMPARE(persons[1].CompanyName, QStringLiteral("Berg  & Sohn"));
    }

    // A value without a charset is UTF-8 when it decodes as such; otherwise it comes from an
    // older program that wrote a Western single-byte set.
    void valuesWithoutACharset_data() {
        QTest::addColumn<QByteArray>("family");
        QTest::newRow("UTF-8") << QByteArray("M\xC3\xBCller");
        QTest::newRow("Latin-1") << QByteArray("M\xFCller");
    }

    void valuesWithoutACharset() {
        QFETCH(QByteArray, family);
        const QVector<AddressBookPerson> persons = ReadVCards(card("N:" + family + ";Hans;;;\r\n"));
        QCOMPARE(persons.size(), 1);
        QCOMPARE(persons[0].LastName, QStringLiteral("M\u00fcller"));
    }

    void quotedPrintableEndingInAnEncodedByte() {
        // The last byte of a value may be encoded too, in any character set.
        const QVector<AddressBookPerson> persons =
            ReadVCards(card("N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Dupont;Ren=E9\r\n"
                            "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9\r\n"));
        QCOMPARE(persons.size(), 1);
        QCOMPARE(persons[0].FirstName, QStringLiteral("Ren\u00e9"));
        QCOMPARE(persons[0].LastName, QStringLiteral("Dupont"));
        QCOMPARE(persons[0].CompanyName, QStringLiteral("Caf\u00e9"));
    }

    void brokenInput() {
        QVERIFY(ReadVCards({}).isEmpty());
        QVERIFY(ReadVCards("<html><body>BEGIN</body></html>\r\nPK\x03\x04").isEmpty());

        // A card cut off by the next one, or by the end of the file, is left out; the
        // others keep their places.
        const QByteArray content = "BEGIN:VCARD\r\nN:Cut;Off\r\n" + card("N:Whole;One\r\nnonsense line\r\n") +
                                   "BEGIN:VCARD\r\nN:Never;Ended\r\n";
        QVector<AddressBookPerson> persons = ReadVCards(content);
        QCOMPARE(persons.size(), 1);
        QCOMPARE(persons.first().LastName, QStringLiteral("Whole"));
        QVERIFY(persons.first().Identifier.startsWith("name-"));

        // A card that gives no person at all (its one line broken, a picture that is none)
        // is left out.
        QVERIFY(ReadVCards(card("X-NO-COLON\r\n folded\r\n") +
                           card("PHOTO;ENCODING=b:" + QByteArray("no picture").toBase64() + "\r\n"))
                    .isEmpty());

        // A card given as another's agent belongs to it, not in the list.
        persons = ReadVCards(card("N:Boss;Bea\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Agent;Al\r\nEND:VCARD\r\n"
                                  "EMAIL:bea@example.org\r\n"));
        QCOMPARE(persons.size(), 1);
        QCOMPARE(persons.first().LastName, QStringLiteral("Boss"));
        QCOMPARE(persons.first().EmailAddresses, QStringList{"bea@example.org"});

        // Pictures: data that is no image, base64 that is not base64, a remote address.
        const QByteArray noImage = QByteArray("not a picture at all").toBase64();
        persons = ReadVCards(card("N:P;1\r\nPHOTO;ENCODING=b:" + noImage + "\r\n") +
                             card("N:P;2\r\nPHOTO;ENCODING=b:***\r\n") +
                             card("N:P;3\r\nPHOTO;VALUE=uri:http://example.org/a.png\r\n"));
        QCOMPARE(persons.size(), 3);
        for (const AddressBookPerson& person : persons)
            QVERIFY(!person.Image());

        // A picture larger than a contact's is scaled down to 1024 pixels on its longer side.
        QImage large(3000, 1500, QImage::Format_RGB32);
        large.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && large.save(&buffer, "PNG"));
        persons = ReadVCards(card("PHOTO;ENCODING=b:" + png.toBase64() + "\r\n"));
        QCOMPARE(persons.size(), 1);
        QCOMPARE(persons.first().Picture.size(), QSize(1024, 512));
    }

    // A card without UID is known by its names wherever it stands; cards that give the same
    // identity (a copied card, two cards of one name) are counted in reading order.
    void identifiers() {
        QTemporaryDir folder;
        const QByteArray anna = card("FN:Anna Meier\r\nN:Meier;Anna;;;\r\n");
        QVERIFY(fixtures::WriteFile(folder.filePath("a.vcf"),
                                    anna + card("UID:x\r\n") + card("UID:x\r\n") + card("UID:x#2\r\n")));
        // The same name in other case and spacing, without the empty parts at the end of N,
        // and with an empty UID.
        QVERIFY(fixtures::WriteFile(folder.filePath("b.vcf"),
                                    card("UID:x\r\n") + card("FN:anna  MEIER\r\nN:Meier;Anna\r\n") +
                                        card("UID:\r\nFN:Anna Meier\r\nN:Meier;Anna;;;\r\n") +
                                        card("FN:Anna Meier\r\nN:Meier;Anna;;;\r\nORG:Acme\r\n")));
        const AddressBook book(folder.path());
        const QStringList identifiers = identifiersOf(book.Contacts());
        QCOMPARE(identifiers.size(), 8);
        const QString name = identifiers[0];
        // The identity of a name stays what it is: stored contacts are found by it.
        QCOMPARE(name, QStringLiteral("name-557877aa9be4f39010d31baa152d6b4c"));
        QCOMPARE(identifiers,
                 (QStringList{name, "x", "x#2", "x#2#2", "x#3", name + "#2", name + "#3", identifiers[7]}));
        QVERIFY(identifiers[7].startsWith("name-") && identifiers[7] != name);
        QCOMPARE(identifiersOf(book.Contacts()), identifiers);
        // Neither the file's name nor the card's place in it matters.
        QCOMPARE(identifiersOf(ReadVCards(card("N:Other;Otto\r\n") + anna)).last(), name);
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

    // A FIFO among the card files, held open by a writer that has written a card: nothing is
    // read from it, and neither counting nor reading waits for it.
    void fifoWithAWriter() {
        QTemporaryDir folder;
        QVERIFY(fixtures::WriteFile(folder.filePath("a.vcf"), card("UID:good\r\n")));
        const QByteArray fifo = QFile::encodeName(folder.filePath("b.vcf"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // Opened for reading and writing, the FIFO never waits for a partner, and has a writer.
        const int writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(writer >= 0);
        const QByteArray written = card("UID:fifo\r\nN:Pipe;Paul;;;\r\n") + card("UID:fifo2\r\n");
        QCOMPARE(::write(writer, written.constData(), size_t(written.size())), ssize_t(written.size()));

        const AddressBook book(folder.path());
        auto read = std::async(std::launch::async, [&book] {
            return std::pair{book.CountCards(), identifiersOf(book.Contacts())};
        });
        // Ample for any machine: reading one small file takes milliseconds.
        const bool answered = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        ::close(writer); // lets a reader that waits on the FIFO see its end
        QVERIFY2(answered, "the reader waited for the FIFO");
        const auto [count, identifiers] = read.get();
        QCOMPARE(count, 1);
        QCOMPARE(identifiers, QStringList{"good"});
    }

    // A file larger than a card file can be is passed over whole, even when it begins with
    // cards: two cards in a sparse file of 64 MB and a byte.
    void fileTooLarge() {
        QTemporaryDir folder;
        const QString path = folder.filePath("huge.vcf");
        QVERIFY(fixtures::WriteFile(path, card("UID:one\r\nN:Eins;Erik;;;\r\n") + card("UID:two\r\n")));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(::ftruncate(file.handle(), off_t(64) * 1024 * 1024 + 1), 0);
        }
        QVERIFY(AddressBook(folder.path()).Contacts().isEmpty());
        QVERIFY(testsupport::StartRegister(QDateTime(QDate(2025, 3, 1), QTime(9, 0))));
        QCOMPARE(sync(folder.path()), 0);
        QCOMPARE(testsupport::RowCount(QStringLiteral("Contacts")), 0);
    }

    // A card with a family name is a person, whatever else it names; one without a family
    // name but with a company is the company, though it names a given name.
    void personOrCompany() {
        QVERIFY(testsupport::StartRegister(QDateTime(QDate(2025, 3, 1), QTime(9, 0))));
        QTemporaryDir folder;
        QVERIFY(fixtures::WriteFile(folder.filePath("cards.vcf"),
                                    card("UID:given\r\nN:;Gina;;;\r\nORG:Glas AG;Einkauf\r\n") +
                                        card("UID:family\r\nN:Fink;;;;\r\nORG:Fink & Co\r\n")));
        QCOMPARE(sync(folder.path()), 2);
        const auto stored = [](const char* identifier) {
            return testsupport::Text(
                QStringLiteral("SELECT NaturalPerson || '|' || Shortname || '|' || Vorname || '|' || "
                               "Nachname || '|' || Firma FROM Contacts WHERE CustomerNumber = ?"),
                {QString::fromLatin1(identifier)});
        };
        QCOMPARE(stored("given"), QStringLiteral("0|Glas AG|Gina||Glas AG"));
        QCOMPARE(stored("family"), QStringLiteral("1|Fink||Fink|Fink & Co"));
    }

    // Two cards of one name without UID, in two files. The key is lent to the second one's
    // contact; the first file is renamed so that it is read last, then the second card is
    // deleted: each contact keeps its own person's e-mail address and phone, and the key
    // stays with the same one.
    void namesakesKeepTheirContacts() {
        QVERIFY(testsupport::StartRegister(QDateTime(QDate(2025, 3, 1), QTime(9, 0))));
        QTemporaryDir folder;
        const auto john = [](const QByteArray& mail, const QByteArray& mobile) {
            return card("FN:John Smith\r\nN:Smith;John;;;\r\nEMAIL:" + mail + "\r\nTEL;TYPE=CELL:" + mobile +
                        "\r\n");
        };
        QVERIFY(fixtures::WriteFile(folder.filePath("a.vcf"), john("john@north.example", "+1 111")));
        QVERIFY(fixtures::WriteFile(folder.filePath("b.vcf"), john("john@south.example", "+1 222")));
        QCOMPARE(sync(folder.path()), 2);
        const qint64 north = testsupport::Number(
            QStringLiteral("SELECT Identifier FROM Contacts WHERE Email = 'john@north.example'"));
        const qint64 south = testsupport::Number(
            QStringLiteral("SELECT Identifier FROM Contacts WHERE Email = 'john@south.example'"));
        QVERIFY(north > 0 && south > 0);
        OBJECT_Contact holder;
        QCOMPARE(records::ContactByIdentifier(qint32(south), holder), records::Lookup::Found);
        const KeyPtr key = testsupport::AddKey("K-1", "Garage");
        const LeasePtr lease =
            testsupport::AddLease(key, std::make_shared<OBJECT_Contact>(holder), records::LeaseStatus::Open,
                                  QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
        QVERIFY(key && lease);

        const auto leaseHolder = [&lease] {
            return reachOf(testsupport::Number(
                QStringLiteral("SELECT ContactID FROM Leases WHERE Identifier = ?"), {lease->Identifier}));
        };
        // The card a contact opens is its own card.
        const auto fileOf = [&folder](qint64 contact) {
            const QString card = records::FileOfCard(
                AddressBook(folder.path()),
                testsupport::Text(QStringLiteral("SELECT CustomerNumber FROM Contacts WHERE Identifier = ?"),
                                  {contact}));
            return QFileInfo(card).fileName();
        };
        QVERIFY(QFile::rename(folder.filePath("a.vcf"), folder.filePath("z.vcf")));
        QCOMPARE(sync(folder.path()), 2);
        QCOMPARE(leaseHolder(), QStringLiteral("john@south.example +1 222"));
        QCOMPARE(reachOf(north), QStringLiteral("john@north.example +1 111"));
        QCOMPARE(fileOf(south), QStringLiteral("b.vcf"));
        QCOMPARE(fileOf(north), QStringLiteral("z.vcf"));

        QVERIFY(QFile::remove(folder.filePath("b.vcf")));
        QCOMPARE(sync(folder.path()), 1);
        QCOMPARE(leaseHolder(), QStringLiteral("john@south.example +1 222"));
        QCOMPARE(reachOf(north), QStringLiteral("john@north.example +1 111"));
        QCOMPARE(fileOf(south), QString());
        QCOMPARE(fileOf(north), QStringLiteral("z.vcf"));
        QCOMPARE(testsupport::RowCount(QStringLiteral("Contacts")), 2);
    }

    // A card's file is handed to another program only when it lies inside the folder: a
    // link to a file elsewhere is read with the others but never opened.
    void fileOfCardStaysInside() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("book") && QDir(root.path()).mkpath("book2"));
        QVERIFY(fixtures::WriteFile(root.filePath("book2/outside.vcf"), card("UID:outside\r\n")));
        QVERIFY(fixtures::WriteFile(root.filePath("book/inside.vcf"), card("UID:inside\r\n")));
        QVERIFY(QFile::link(root.filePath("book2/outside.vcf"), root.filePath("book/link-out.vcf")));
        QVERIFY(QFile::link(root.filePath("book/inside.vcf"), root.filePath("book/link-in.vcf")));
        QVERIFY(QFile::link(root.filePath("book"), root.filePath("linked-book")));

        const AddressBook book(root.filePath("book"));
        QCOMPARE(identifiersOf(book.Contacts()), (QStringList{"inside", "inside#2", "outside"}));
        QCOMPARE(book.FileOfCard("outside"), QString());
        QCOMPARE(book.FileOfCard("inside"), root.filePath("book/inside.vcf"));
        QCOMPARE(book.FileOfCard("inside#2"), root.filePath("book/link-in.vcf"));
        // The folder itself may be reached by a link.
        QCOMPARE(AddressBook(root.filePath("linked-book")).FileOfCard("inside"),
                 root.filePath("linked-book/inside.vcf"));
        QCOMPARE(AddressBook(root.filePath("linked-book")).FileOfCard("outside"), QString());
    }
};

QTEST_GUILESS_MAIN(TestAddressBook)
#include "test_addressbook.moc"
