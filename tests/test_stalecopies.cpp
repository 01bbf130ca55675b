// Saves that start from a copy the file has moved past: a card's key after a lend or return
// through another sheet, a contact after a sync, a held-keys row after a return, a row that
// another connection changed while its editor was open. Each case is driven as a user
// would, then the file is checked: a key is out exactly when it has one open lease, and
// what the other writer stored is still there. Then every reason a save can fail: its
// message, the sheet left open, nothing written, and a retry once the cause is gone.

#include "TestSupport.h"

#include "addressbook/SyncWorker.h"
#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "editors/WINDOW_Contact.h"
#include "editors/WINDOW_Key.h"
#include "lending/WINDOW_NewLease.h"
#include "lending/WINDOW_Return.h"
#include "mainwindow/TOOLBAR_Main.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/AddressBook.h"
#include "platform/Clock.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/SearchField.h"
#include "records/Lending.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"
#include "widgets/ListModels.h"
#include "widgets/MainMenuBar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

using records::KeyStatus;
using records::LeaseStatus;

using testsupport::ModalCatcher;
using testsupport::Number;
using testsupport::OnSheet;
using testsupport::RowOf;
using testsupport::Run;
using testsupport::Text;

const QDateTime kNow(QDate(2025, 5, 6), QTime(9, 0, 0));

ContactPtr person(const QString& vorname, const QString& nachname) {
    return testsupport::AddContact(vorname, nachname, [&](OBJECT_Contact& contact) {
        contact.Telefon = QStringLiteral("111");
        contact.Telefon2 = QStringLiteral("222");
        contact.CustomerNumber = QStringLiteral("card-") + nachname;
    });
}

KeyPtr key(const QString& number) {
    return testsupport::AddKey(number, QStringLiteral("Door ") + number);
}

// Every key is out exactly when it has an open lease, and none has two.
void checkKeysAgreeWithLeases() {
    QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Keys WHERE Status <> (SELECT COUNT(*) > 0 FROM "
                                   "Leases WHERE Leases.KeyID = Keys.Identifier AND Leases.Status = 1)")),
             qint64(0));
    QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM (SELECT KeyID FROM Leases WHERE Status = 1 "
                                   "GROUP BY KeyID HAVING COUNT(*) > 1)")),
             qint64(0));
}

// A connection of another program, which can hold the file.
std::unique_ptr<platform::SQLiteDatabase> otherProgram() {
    auto database = std::make_unique<platform::SQLiteDatabase>();
    database->DatabaseFile = TheCore::DataFilePath();
    database->EncryptionKey = TheCore::DatabaseKey();
    database->MultiUser = true;
    return database->Connect() ? std::move(database) : nullptr;
}

// The address book's card for the contact, with new phone numbers.
bool writeCard(const ContactPtr& contact, const QString& main, const QString& work) {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/card.vcf"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;%2;;;\r\nFN:%2 %1\r\n"
                                        "TEL;TYPE=MAIN:%3\r\nTEL;TYPE=WORK:%4\r\nUID:%5\r\nEND:VCARD\r\n")
                             .arg(contact->Nachname, contact->Vorname, main, work, contact->CustomerNumber);
    return file.write(card.toUtf8()) > 0;
}

void press(QWidget* button) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
}

void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// How the lending sheets list a key.
QString sheetRow(const KeyPtr& key) {
    return key->Shortname + QStringLiteral("(") + Fendrel::TEXT_No() + QLatin1Char(' ') + key->KeyNumber +
           QLatin1Char(')');
}

// Picks a row by its text in a sheet's list.
void pick(QListView* list, const QString& rowText) {
    const int row = RowOf(list, rowText);
    QVERIFY2(row >= 0, qPrintable(rowText));
    testsupport::ClickRow(list, row);
}

} // namespace

class TestStaleCopies : public QObject {
    Q_OBJECT

    WINDOW_MAIN* w = nullptr;

    void showKey(const KeyPtr& key) {
        w->ResetView(WINDOW_MAIN::View::Keys);
        w->SearchKeys();
        const auto* rows = qobject_cast<RecordListModel*>(w->LISTBOX_Keys->model());
        for (int row = 0; row < rows->RowCount(); ++row)
            if (rows->KeyAt(row)->Identifier == key->Identifier)
                return testsupport::ClickRow(w->LISTBOX_Keys, row);
        QFAIL("key not listed");
    }

    void showContact(const ContactPtr& contact) {
        w->ResetView(WINDOW_MAIN::View::Contacts);
        w->SearchContacts();
        const auto* rows = qobject_cast<RecordListModel*>(w->LISTBOX_Contacts->model());
        for (int row = 0; row < rows->RowCount(); ++row)
            if (rows->ContactAt(row)->Identifier == contact->Identifier)
                return testsupport::ClickRow(w->LISTBOX_Contacts, row);
        QFAIL("contact not listed");
    }

    // Toolbar New Lease: the contact and the key picked in the sheet's lists, then Save.
    void lendThroughToolbar(const ContactPtr& contact, const KeyPtr& key) {
        OnSheet<WINDOW_NewLease> sheet([&](WINDOW_NewLease* s) {
            pick(s->LISTBOX_Contacts, contact->ListName());
            pick(s->LISTBOX_Keys, sheetRow(key));
            click(s->BUTTON_Ok);
        });
        w->TOOLBAR_Main1->tbNewLease->trigger();
        QVERIFY(sheet.seen);
        QVERIFY(!sheet.leftOpen);
    }

    // The Keys menu's Return: the toolbar's is greyed while no key is available.
    void returnThroughMenu(const KeyPtr& key) {
        OnSheet<WINDOW_Return> sheet([&](WINDOW_Return* s) {
            pick(s->LISTBOX_Keys, sheetRow(key));
            click(s->BUTTON_Ok);
        });
        w->Menus()->ReturnMenu->trigger();
        QVERIFY(sheet.seen);
        QVERIFY(!sheet.leftOpen);
    }

    // The key card's Edit, saved without a change.
    void editKeyOnCard() {
        OnSheet<WINDOW_Key> editor([](WINDOW_Key* e) {
            // OK comes on at the sheet's first timer tick.
            QVERIFY(QTest::qWaitFor([e] { return e->BUTTON_Ok->isEnabled(); }, 10000));
            click(e->BUTTON_Ok);
        });
        press(w->BUTTON_KeyEdit);
        QVERIFY(editor.seen);
        QVERIFY(!editor.leftOpen);
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testsupport::StartRegister(kNow));
        w = WINDOW_MAIN::Instance();
        QVERIFY(w);
    }

    void init() {
        QVERIFY(testsupport::EmptyRegister());
        platform::Clock::SetNow(kNow);
        testsupport::ForgetMainWindowState(w);
    }

    void cleanupTestCase() { platform::Clock::SetNow(QDateTime()); }

    // ---- Stale copies ----

    void staleCopy_data() {
        QTest::addColumn<QString>("sequence");
        QTest::newRow("key card, lend through toolbar, edit key") << "lend-then-edit";
        QTest::newRow("key card, lend from card, return through the Keys menu, edit key")
            << "return-then-edit";
        QTest::newRow("contact card, sync changes the contact, edit contact") << "sync-then-edit";
        QTest::newRow("contact card, return from held keys") << "return-from-card";
        QTest::newRow("new lease sheet, another program renames the key and the contact")
            << "rename-then-lend";
    }

    void staleCopy() {
        QFETCH(QString, sequence);
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const KeyPtr door = key(QStringLiteral("7"));
        QVERIFY(anna && door);
        w->FollowFile();

        if (sequence == QLatin1String("lend-then-edit")) {
            showKey(door);
            lendThroughToolbar(anna, door);
            QCOMPARE(Number(QStringLiteral("SELECT Status FROM Keys")), qint64(1));
            editKeyOnCard();
            checkKeysAgreeWithLeases();
            QCOMPARE(Number(QStringLiteral("SELECT Status FROM Keys")), qint64(1));
            // Lending the key again from the Overview's available keys finds nothing to lend.
            w->ResetView(WINDOW_MAIN::View::Overview);
            QCOMPARE(w->LISTBOX_Free->model()->rowCount(), 0);
        } else if (sequence == QLatin1String("return-then-edit")) {
            showKey(door);
            OnSheet<WINDOW_NewLease> lend([&](WINDOW_NewLease* s) {
                pick(s->LISTBOX_Contacts, anna->ListName());
                click(s->BUTTON_Ok);
            });
            press(w->BUTTON_KeyLease);
            QVERIFY(lend.seen && !lend.leftOpen);
            returnThroughMenu(door);
            QCOMPARE(Number(QStringLiteral("SELECT Status FROM Keys")), qint64(0));
            editKeyOnCard();
            checkKeysAgreeWithLeases();
            QCOMPARE(Number(QStringLiteral("SELECT Status FROM Keys")), qint64(0));
            w->ResetView(WINDOW_MAIN::View::Overview);
            QCOMPARE(w->LISTBOX_Free->model()->rowCount(), 1);
        } else if (sequence == QLatin1String("sync-then-edit")) {
            showContact(anna);
            QVERIFY(writeCard(anna, QStringLiteral("555-100"), QStringLiteral("555-200")));
            ModalCatcher<> finish([](QWidget* modal) {
                auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("BUTTON_Cancel"));
                // The sync's end; the bound only tells a hung worker.
                QVERIFY(QTest::qWaitFor([cancel] { return cancel->text() == QLatin1String("Ok"); }, 60000));
                click(cancel);
            });
            press(w->BUTTON_ContactUpdate);
            QCOMPARE(Text(QStringLiteral("SELECT Telefon2 FROM Contacts")), QStringLiteral("555-200"));
            // The list is empty now; a double-click edits the current contact.
            QCOMPARE(w->LISTBOX_Contacts->model()->rowCount(), 0);
            OnSheet<WINDOW_Contact> editor([](WINDOW_Contact* e) {
                QCOMPARE(e->INPUT_Telefon->text(), QStringLiteral("555-100"));
                e->INPUT_Email->setText(QStringLiteral("anna@example.org"));
                click(e->BUTTON_Ok);
            });
            const QPoint inside(10, 10);
            QTest::mouseDClick(w->LISTBOX_Contacts->viewport(), Qt::LeftButton, {}, inside);
            QVERIFY(editor.seen && !editor.leftOpen);
            QCOMPARE(Text(QStringLiteral("SELECT Telefon FROM Contacts")), QStringLiteral("555-100"));
            QCOMPARE(Text(QStringLiteral("SELECT Telefon2 FROM Contacts")), QStringLiteral("555-200"));
            QCOMPARE(Text(QStringLiteral("SELECT Email FROM Contacts")), QStringLiteral("anna@example.org"));
        } else if (sequence == QLatin1String("rename-then-lend")) {
            // The lease keeps the names as stored when the key went out, not as the sheet read them.
            const auto other = otherProgram();
            QVERIFY(other);
            OnSheet<WINDOW_NewLease> lend([&](WINDOW_NewLease* s) {
                pick(s->LISTBOX_Contacts, anna->ListName());
                pick(s->LISTBOX_Keys, sheetRow(door));
                OBJECT_Key renamedKey = *door;
                renamedKey.KeyNumber = QStringLiteral("8");
                renamedKey.Serial = QStringLiteral("S-2");
                renamedKey.Shortname = QStringLiteral("Back door");
                OBJECT_Contact renamedContact = *anna;
                renamedContact.Nachname = QStringLiteral("Smith");
                QVERIFY(renamedKey.Save(other.get()) && renamedContact.Save(other.get()));
                click(s->BUTTON_Ok);
                QCOMPARE(s->ThisObject->KeyNumber + '/' + s->ThisObject->KeySerial + '/' +
                             s->ThisObject->Shortname + '/' + s->ThisObject->ContactShortname,
                         QStringLiteral("8/S-2/Back door/Anna Smith"));
            });
            w->TOOLBAR_Main1->tbNewLease->trigger();
            QVERIFY(lend.seen && !lend.leftOpen);
            QCOMPARE(Text(QStringLiteral("SELECT KeyNumber || '/' || KeySerial || '/' || Shortname || '/' || "
                                         "ContactShortname FROM Leases")),
                     QStringLiteral("8/S-2/Back door/Anna Smith"));
        } else {
            OBJECT_Lease lease;
            lease.KeyID = door->Identifier;
            lease.ContactID = anna->Identifier;
            lease.Status = LeaseStatus::Open;
            lease.StartDate = kNow;
            QVERIFY(records::LendKey(lease, *door));
            showContact(anna);
            QCOMPARE(w->LISTBOX_ContactKeyList->model()->rowCount(), 1);
            OnSheet<WINDOW_Return> giveBack([](WINDOW_Return* s) { click(s->BUTTON_Ok); });
            testsupport::ClickRow(w->LISTBOX_ContactKeyList, 0);
            QVERIFY(giveBack.seen && !giveBack.leftOpen);
            QCOMPARE(w->LISTBOX_ContactKeyList->model()->rowCount(), 0);
            QVERIFY(w->LISTBOX_Pending->model()->rowCount() == 0);
            QVERIFY(w->TOOLBAR_Main1->tbNewLease->isEnabled());
            QVERIFY(w->TOOLBAR_Main1->tbReturn->isEnabled());
        }
        checkKeysAgreeWithLeases();
    }

    // ---- A write in the same second ----

    // Everything happens in one second, so LastModified cannot tell the writes apart: another
    // program saves the record, the editor opens on it, the other program (or the sync)
    // saves it again, then the editor saves. The save is refused as changed elsewhere, the
    // sheet stays open, and the other writer's values stay stored.
    void writeInTheSameSecond_data() {
        QTest::addColumn<QString>("editor");
        QTest::newRow("contact editor, another program saves") << "contact";
        QTest::newRow("key editor, another program saves") << "key";
        QTest::newRow("contact editor, the sync saves") << "sync";
    }

    void writeInTheSameSecond() {
        QFETCH(QString, editor);
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const KeyPtr door = key(QStringLiteral("7"));
        const auto other = otherProgram();
        QVERIFY(anna && door && other);
        anna->Telefon = QStringLiteral("123");
        door->Ort = QStringLiteral("Hall");
        QVERIFY(anna->Save(other.get()) && door->Save(other.get()));
        w->FollowFile();
        const int messages = platform::MessageBox::questionCount();
        const auto saveIsRefused = [&](QDialog* sheet, QPushButton* ok, QPushButton* cancel) {
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            click(ok);
            QVERIFY(sheet->isVisible());
            QCOMPARE(platform::MessageBox::questionCount(), messages + 1);
            QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedChanged());
            click(cancel);
        };

        if (editor == QLatin1String("key")) {
            OnSheet<WINDOW_Key> sheet([&](WINDOW_Key* e) {
                QVERIFY(QTest::qWaitFor([e] { return e->BUTTON_Ok->isEnabled(); }, 2000));
                door->Shortname = QStringLiteral("Back door");
                door->Serial = QStringLiteral("S-1");
                QVERIFY(door->Save(other.get()));
                e->INPUT_Ort->setText(QStringLiteral("Cellar"));
                saveIsRefused(e, e->BUTTON_Ok, e->BUTTON_Cancel);
            });
            showKey(door);
            press(w->BUTTON_KeyEdit);
            QVERIFY(sheet.seen && !sheet.leftOpen);
            QCOMPARE(Text(QStringLiteral("SELECT Shortname || '/' || Serial || '/' || Ort FROM Keys")),
                     QStringLiteral("Back door/S-1/Hall"));
            QCOMPARE(Text(QStringLiteral("SELECT LastModified FROM Keys")), platform::DateToSQL(kNow));
            return;
        }
        OnSheet<WINDOW_Contact> sheet([&](WINDOW_Contact* e) {
            if (editor == QLatin1String("sync")) {
                QVERIFY(writeCard(anna, QStringLiteral("555-100"), QStringLiteral("555-200")));
                SyncWorker sync(platform::AddressBook::Folder());
                sync.start();
                QVERIFY(sync.wait(QDeadlineTimer(60000)));
                QCOMPARE(sync.SavedItems.load(), 1);
            } else {
                anna->Vorname = QStringLiteral("Anne");
                anna->Telefon = QStringLiteral("999");
                QVERIFY(anna->Save(other.get()));
            }
            e->INPUT_Email->setText(QStringLiteral("anna@example.org"));
            saveIsRefused(e, e->BUTTON_Ok, e->BUTTON_Cancel);
        });
        showContact(anna);
        press(w->BUTTON_ContactEdit);
        QVERIFY(sheet.seen && !sheet.leftOpen);
        QCOMPARE(Text(QStringLiteral("SELECT Vorname || '/' || Telefon || '/' || Telefon2 || '/' || Email "
                                     "FROM Contacts")),
                 editor == QLatin1String("sync") ? QStringLiteral("Anna/555-100/555-200/")
                                                 : QStringLiteral("Anne/999/222/"));
        QCOMPARE(Text(QStringLiteral("SELECT LastModified FROM Contacts")), platform::DateToSQL(kNow));
    }

    // ---- Failed saves ----

    // Each reason a save can fail: the sheet says it once and stays open, nothing is
    // written, and a retry once the cause is gone stores it.
    void failedSave_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file held by another program") << "busy" << Fendrel::TEXT_SaveFailedBusy();
        QTest::newRow("key lent out meanwhile") << "key out" << Fendrel::TEXT_SaveFailedKeyOut();
        QTest::newRow("key returned and lent to another meanwhile")
            << "lent again" << Fendrel::TEXT_SaveFailedKeyOut();
        QTest::newRow("contact deleted meanwhile") << "gone" << Fendrel::TEXT_SaveFailedGone();
        QTest::newRow("contact changed elsewhere") << "changed" << Fendrel::TEXT_SaveFailedChanged();
        QTest::newRow("file refuses the write") << "not written" << Fendrel::TEXT_SaveFailedNotWritten();
        const QString noRoom =
            Fendrel::TEXT_CopyPlaceFull().arg(QDir::toNativeSeparators(TheCore::DataFolderPath())) +
            QLatin1Char(' ') + Fendrel::TEXT_MakeRoom();
        QTest::newRow("disk full") << "no room" << noRoom;
        QTest::newRow("quota used up") << "quota" << noRoom;
        // The save's connection cuts the log index to nothing and has it grow anew.
        QTest::newRow("log index cannot grow") << "index" << noRoom;
        // A file system that cannot allocate ahead (ext3): the growth written meets the full disk.
        QTest::newRow("log index cannot grow, nothing allocated ahead") << "written index" << noRoom;
        // Another program's growth left holes in the index, which are written before the save's
        // first frame: the disk has no room for them.
        QTest::newRow("holes in the log index, nothing allocated ahead") << "holes" << noRoom;
        // A file system that tells no holes by SEEK_HOLE (ext2's own driver): its extents do.
        QTest::newRow("holes in the log index found through its extents alone") << "holes, extents" << noRoom;
        // Nothing stops the holes' write before it is made: the write itself finds no room.
        QTest::newRow("holes in the log index whose write finds no room") << "holes, write" << noRoom;
        QTest::newRow("no free files for the side files") << "no files" << noRoom;
        // The data file a link to a file elsewhere: the folder named is the one written, the
        // target's, where the side files are too.
        QTest::newRow("disk full, the data file a link") << "no room, linked" << QString();
    }

    void failedSave() {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const ContactPtr bert = person(QStringLiteral("Bert"), QStringLiteral("Berger"));
        const KeyPtr door = key(QStringLiteral("7"));
        QVERIFY(anna && bert && door);
        w->FollowFile();
        const int messages = platform::MessageBox::questionCount();
        // Presses Save with the cause in place: one message, the sheet open, nothing stored.
        const auto failOnce = [&](QDialog* sheet, QPushButton* ok) {
            const qint64 leases = Number(QStringLiteral("SELECT COUNT(*) FROM Leases"));
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            click(ok);
            QVERIFY(sheet->isVisible());
            QCOMPARE(platform::MessageBox::questionCount(), messages + 1);
            QCOMPARE(platform::MessageBox::lastExplanation(), reason);
            QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Leases")), leases);
        };

        const auto full = [&cause](bool on) {
            if (cause.startsWith(QLatin1String("no room")) || cause == QLatin1String("quota"))
                testsupport::DiskFull(on, cause == QLatin1String("quota") ? EDQUOT : ENOSPC);
            else if (cause == QLatin1String("holes, write")) {
                testsupport::NoAllocationAhead(on);
                testsupport::IndexWritesFail(on);
            } else if (cause.endsWith(QLatin1String("index")) || cause.startsWith(QLatin1String("holes"))) {
                testsupport::NoAllocationAhead(on && (cause.startsWith(QLatin1String("holes")) ||
                                                      cause.startsWith(QLatin1String("written"))));
                testsupport::IndexCannotGrow(on);
            } else if (cause == QLatin1String("no files"))
                testsupport::NoFreeFiles(on);
        };
        const auto room = qScopeGuard([&full] {
            full(false);
            testsupport::ReportHoles(testsupport::HoleReport::AsTheyAre);
        });
        const QString file = TheCore::DataFilePath();
        const QString elsewhere = TheCore::DataFolderPath() + QStringLiteral("/elsewhere");
        const auto backInPlace = qScopeGuard([&] {
            if (QFileInfo(file).isSymLink())
                QFile::rename(elsewhere + QStringLiteral("/FENDREL.DATA"), file);
        });
        if (cause == QLatin1String("no room, linked")) {
            // Moved while no connection is open; its side files are made anew beside it.
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::rename(file, elsewhere + QStringLiteral("/FENDREL.DATA")));
            for (const char* side : {"-wal", "-shm"})
                QFile::remove(file + QLatin1String(side));
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/FENDREL.DATA"), file));
            reason =
                Fendrel::TEXT_CopyPlaceFull().arg(QDir::toNativeSeparators(QDir(elsewhere).canonicalPath())) +
                QLatin1Char(' ') + Fendrel::TEXT_MakeRoom();
        }
        if (cause == QLatin1String("busy") || cause.startsWith(QLatin1String("no room")) ||
            cause == QLatin1String("quota") || cause.endsWith(QLatin1String("index")) ||
            cause == QLatin1String("no files") || cause.startsWith(QLatin1String("holes"))) {
            OnSheet<WINDOW_Key> editor([&](WINDOW_Key* e) {
                QVERIFY(QTest::qWaitFor([e] { return e->BUTTON_Ok->isEnabled(); }, 10000));
                e->INPUT_Shortname->setText(QStringLiteral("Back door"));
                // Gone after the other program, which keeps the index from being made anew.
                std::optional<testsupport::SparseIndex> sparse;
                std::unique_ptr<platform::SQLiteDatabase> other;
                if (cause != QLatin1String("busy")) {
                    // No connection is open: the side files, gone, are made anew by the save.
                    if (cause == QLatin1String("no files")) {
                        for (const char* side : {"-wal", "-shm"})
                            QVERIFY(QFile::remove(TheCore::DataFilePath() + QLatin1String(side)));
                    }
                    if (cause.startsWith(QLatin1String("holes"))) {
                        other = otherProgram();
                        QVERIFY(other && other->SQLSelect(QStringLiteral("SELECT COUNT(*) FROM Keys")));
                        sparse.emplace(TheCore::DataFilePath());
                        QVERIFY(sparse->HasHoles());
                        if (cause == QLatin1String("holes, extents"))
                            testsupport::ReportHoles(testsupport::HoleReport::ExtentsOnly);
                    }
                    full(true);
                    failOnce(e, e->BUTTON_Ok);
                    full(false);
                } else {
                    const auto holder = otherProgram();
                    QVERIFY(holder && holder->SQLExecute(QStringLiteral("BEGIN EXCLUSIVE")));
                    failOnce(e, e->BUTTON_Ok);
                    QCOMPARE(Text(QStringLiteral("SELECT Shortname FROM Keys")), QStringLiteral("Door 7"));
                    QVERIFY(holder->SQLExecute(QStringLiteral("ROLLBACK")));
                }
                QCOMPARE(Text(QStringLiteral("SELECT Shortname FROM Keys")), QStringLiteral("Door 7"));
                click(e->BUTTON_Ok);
                QVERIFY(!sparse || !sparse->HasHoles());
            });
            showKey(door);
            press(w->BUTTON_KeyEdit);
            QVERIFY(editor.seen && !editor.leftOpen);
            QCOMPARE(Text(QStringLiteral("SELECT Shortname FROM Keys")), QStringLiteral("Back door"));
        } else if (cause == QLatin1String("key out") || cause == QLatin1String("gone")) {
            OBJECT_Lease other;
            OnSheet<WINDOW_NewLease> sheet([&](WINDOW_NewLease* s) {
                pick(s->LISTBOX_Contacts, anna->ListName());
                pick(s->LISTBOX_Keys, sheetRow(door));
                if (cause == QLatin1String("key out")) {
                    other.KeyID = door->Identifier;
                    other.ContactID = bert->Identifier;
                    other.Status = LeaseStatus::Open;
                    OBJECT_Key meanwhile = *door;
                    QVERIFY(records::LendKey(other, meanwhile));
                    failOnce(s, s->BUTTON_Ok);
                    QVERIFY(records::ReturnKey(&other, nullptr));
                } else {
                    QVERIFY(
                        Run(QStringLiteral("DELETE FROM Contacts WHERE Identifier = ?"), {anna->Identifier}));
                    failOnce(s, s->BUTTON_Ok);
                    pick(s->LISTBOX_Contacts, bert->ListName());
                }
                click(s->BUTTON_Ok);
            });
            w->TOOLBAR_Main1->tbNewLease->trigger();
            QVERIFY(sheet.seen && !sheet.leftOpen);
            QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Leases WHERE Status = 1")), qint64(1));
        } else if (cause == QLatin1String("lent again")) {
            // The toolbar's return with the key picked while Anna had it; another program then
            // takes it back from her and lends it to Bert. Bert's lease is not closed unseen.
            OBJECT_Lease annas;
            annas.KeyID = door->Identifier;
            annas.ContactID = anna->Identifier;
            annas.Status = LeaseStatus::Open;
            QVERIFY(records::LendKey(annas, *door));
            w->FollowFile();
            OnSheet<WINDOW_Return> sheet([&](WINDOW_Return* s) {
                pick(s->LISTBOX_Keys, sheetRow(door));
                OBJECT_Lease berts = annas;
                berts.Identifier = 0;
                berts.ContactID = bert->Identifier;
                OBJECT_Key meanwhile = *door;
                QVERIFY(records::ReturnKey(&annas, nullptr));
                QVERIFY(records::LendKey(berts, meanwhile));
                failOnce(s, s->BUTTON_Ok);
                QCOMPARE(Number(QStringLiteral("SELECT ContactID FROM Leases WHERE Status = 1")),
                         qint64(bert->Identifier));
                // Picked again, the key is taken back from whoever has it now.
                pick(s->LISTBOX_Keys, sheetRow(door));
                click(s->BUTTON_Ok);
            });
            w->Menus()->ReturnMenu->trigger();
            QVERIFY(sheet.seen && !sheet.leftOpen);
            QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Leases WHERE Status = 1")), qint64(0));
        } else if (cause == QLatin1String("changed")) {
            OnSheet<WINDOW_Contact> editor([&](WINDOW_Contact* e) {
                e->INPUT_Vorname->setText(QStringLiteral("Annabel"));
                // Another program stores a new number for her a minute later.
                platform::Clock::SetNow(kNow.addSecs(60));
                OBJECT_Contact elsewhere;
                QVERIFY(elsewhere.GetObject(anna->Identifier, QString()));
                elsewhere.Telefon = QStringLiteral("999");
                QVERIFY(elsewhere.Save());
                failOnce(e, e->BUTTON_Ok);
                QCOMPARE(Text(QStringLiteral("SELECT Vorname FROM Contacts WHERE Identifier = ?"),
                              {anna->Identifier}),
                         QStringLiteral("Anna"));
                click(e->BUTTON_Cancel);
            });
            showContact(anna);
            press(w->BUTTON_ContactEdit);
            QVERIFY(editor.seen && !editor.leftOpen);
            // Opened again, the editor shows the newer row and saves on top of it.
            OnSheet<WINDOW_Contact> again([](WINDOW_Contact* e) {
                QCOMPARE(e->INPUT_Telefon->text(), QStringLiteral("999"));
                e->INPUT_Vorname->setText(QStringLiteral("Annabel"));
                click(e->BUTTON_Ok);
            });
            press(w->BUTTON_ContactEdit);
            QVERIFY(again.seen && !again.leftOpen);
            QCOMPARE(
                Text(QStringLiteral("SELECT Vorname || ' ' || Telefon FROM Contacts WHERE Identifier = ?"),
                     {anna->Identifier}),
                QStringLiteral("Annabel 999"));
        } else {
            OBJECT_Lease lease;
            lease.KeyID = door->Identifier;
            lease.ContactID = anna->Identifier;
            lease.Status = LeaseStatus::Open;
            QVERIFY(records::LendKey(lease, *door));
            QVERIFY(Run(QStringLiteral("CREATE TRIGGER refuse_key_update BEFORE UPDATE ON Keys "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
            OnSheet<WINDOW_Return> sheet([&](WINDOW_Return* s) {
                platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
                click(s->BUTTON_Ok);
                QVERIFY(s->isVisible());
                QCOMPARE(platform::MessageBox::lastExplanation(), reason);
                QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Leases WHERE Status = 1")), qint64(1));
                QVERIFY(Run(QStringLiteral("DROP TRIGGER refuse_key_update")));
                click(s->BUTTON_Ok);
            });
            showKey(door);
            press(w->BUTTON_KeyReturn);
            QVERIFY(sheet.seen && !sheet.leftOpen);
            QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Leases WHERE Status = 1")), qint64(0));
        }
        checkKeysAgreeWithLeases();
    }
};

QTEST_MAIN(TestStaleCopies)
#include "test_stalecopies.moc"
