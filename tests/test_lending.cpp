// Handing keys out and taking them back, driven offscreen through the real sheets and
// from every place of the main window that opens them, with the stored rows checked
// afterwards: the new-lease sheet (lists, searches, picks, the end date, saving), the
// return sheet (its cases of lease and key), saves that fail and leave everything as it
// was, and a child process lending and returning in a loop that is killed at random
// moments without ever leaving the file damaged or a key's status out of step with its
// leases.

#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "lending/WINDOW_NewLease.h"
#include "lending/WINDOW_Return.h"
#include "mainwindow/TOOLBAR_Main.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/Clock.h"
#include "platform/DateControl.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/SearchField.h"
#include "records/Finders.h"
#include "records/Lending.h"
#include "widgets/ListModels.h"
#include "widgets/MainMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace {

using records::KeyStatus;
using records::LeaseStatus;

using testsupport::ClickRow;
using testsupport::Number;
using testsupport::RowOf;
using testsupport::RowTexts;
using testsupport::Run;

const QDateTime kNow(QDate(2024, 3, 1), QTime(10, 0, 0));

ContactPtr person(const QString& vorname, const QString& nachname) {
    return testsupport::AddContact(vorname, nachname);
}

KeyPtr key(const QString& number, const QString& shortname, KeyStatus status = KeyStatus::Available) {
    return testsupport::AddKey(number, shortname, QStringLiteral("S-") + number, status);
}

// An open lease of the key, stored with the key marked out, as lending leaves them.
LeasePtr lent(const KeyPtr& key, const ContactPtr& contact,
              const platform::OptionalDate& estEnd = std::nullopt) {
    const LeasePtr lease = testsupport::AddLease(key, contact, LeaseStatus::Open, kNow.addDays(-3), estEnd);
    key->Status = KeyStatus::Out;
    return lease && key->Save() ? lease : nullptr;
}

qint64 keyStatus(qint32 key) {
    return Number(QStringLiteral("SELECT Status FROM Keys WHERE Identifier = ?"), {key});
}

qint64 leaseStatus(qint32 lease) {
    return Number(QStringLiteral("SELECT Status FROM Leases WHERE Identifier = ?"), {lease});
}

qint64 leaseCount() {
    return testsupport::RowCount(QStringLiteral("Leases"));
}

QString storedEndDate(qint32 lease) {
    const auto rows =
        TheCore().SQL(QStringLiteral("SELECT EndDate FROM Leases WHERE Identifier = ?"), {lease});
    return rows && !rows->EOF_() ? rows->StringAt(0) : QStringLiteral("<none>");
}

// Runs act on the sheet that comes up next (shown with exec(), which would block the
// test), once it is the active modal window; gives up after a few seconds.
void onNextSheet(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (!modal)
            return;
        act(modal);
        // A check that failed inside act leaves the sheet up; it must not block the test.
        if (modal->isVisible())
            modal->close();
    });
    timer->start(10);
}

// ---- The child process of the kill test ----

const char* const kLoopOption = "--lend-and-return-loop";
// A child is killed after a step of its work picked at random: after one of its first so
// many file changes, or its first so many commits (some twenty lendings and returns).
constexpr int kLoopChanges = 800;
constexpr int kLoopCommits = 25;

// Lends and returns keys at random (from seed) on the data file under dataHome until it
// kills itself after step killAfter of that work, counting the steps of the kind given.
// Seeds a few contacts and keys first when the file is new, then says "ready", and "lent"
// after each lending it stored.
int LendAndReturnLoop(const QByteArray& dataHome, testsupport::FileStep kind, int killAfter, quint32 seed,
                      int argc, char** argv) {
    qputenv("XDG_DATA_HOME", dataHome);
    QCoreApplication application(argc, argv);
    App()->DatabaseEngine = QStringLiteral("SQLlite");
    const bool fresh = !QFile::exists(TheCore::DataFilePath());
    if (!TheCore().CreateDatabaseProvider())
        return 2;
    if (fresh) {
        for (int i = 0; i < 8; ++i)
            if (!person(QStringLiteral("Given%1").arg(i), QStringLiteral("Family%1").arg(i)))
                return 3;
        for (int i = 0; i < 12; ++i)
            if (!key(QString::number(100 + i), QStringLiteral("Door %1").arg(i)))
                return 3;
    }
    const auto contacts = records::ContactsMatching(QString(), records::ContactOrder::ByFamilyThenGivenName);
    const auto keys = records::KeysMatching(QString());
    if (!contacts || !keys || contacts->records.empty() || keys->records.empty())
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    testsupport::KillAfterFileStep(kind, killAfter);

    QRandomGenerator random(seed);
    for (;;) {
        OBJECT_Key key;
        if (!key.GetObject(keys->records[random.bounded(int(keys->records.size()))]->Identifier))
            continue;
        if (key.Status == KeyStatus::Available) {
            const auto& contact = contacts->records[random.bounded(int(contacts->records.size()))];
            OBJECT_Lease lease;
            lease.KeyID = key.Identifier;
            lease.ContactID = contact->Identifier;
            lease.ContactShortname = contact->Shortname;
            lease.Status = LeaseStatus::Open;
            lease.StartDate = platform::Clock::Now();
            if (records::LendKey(lease, key)) {
                std::printf("lent\n");
                std::fflush(stdout);
            }
        } else if (random.bounded(2) == 0) {
            records::ReturnKey(nullptr, &key);
        } else {
            auto open = records::OpenLeasesOfKey(key.Identifier);
            if (open && !open->records.empty())
                records::ReturnKey(open->records.front().get(), &key);
        }
    }
}

} // namespace

class TestLending : public QObject {
    Q_OBJECT

    WINDOW_MAIN* w = nullptr;
    ContactPtr anna;
    ContactPtr bert;

    void emptyTables() {
        QVERIFY(testsupport::EmptyRegister());
        Run(QStringLiteral("DROP TRIGGER IF EXISTS refuse_key_update"));
        Run(QStringLiteral("DROP TRIGGER IF EXISTS refuse_lease_update"));
    }

  private Q_SLOTS:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(testsupport::StartRegister(kNow));
        w = WINDOW_MAIN::Instance();
        QVERIFY(w);
    }

    void init() {
        emptyTables();
        platform::Clock::SetNow(kNow);
        anna = person(QStringLiteral("Anna"), QStringLiteral("Adler"));
        bert = person(QStringLiteral("Bert"), QStringLiteral("Berg"));
        QVERIFY(anna && bert);
        w->ResetView(WINDOW_MAIN::View::Overview);
    }

    void cleanupTestCase() { platform::Clock::SetNow(QDateTime()); }

    // ---- The new-lease sheet ----

    void newLeaseSheetOpensEmpty() {
        key(QStringLiteral("12"), QStringLiteral("Front door"));
        key(QStringLiteral("7"), QStringLiteral("Cellar"), KeyStatus::Out);
        WINDOW_NewLease sheet;
        QCOMPARE(sheet.size(), QSize(508, 412));
        QCOMPARE(sheet.minimumSize(), sheet.maximumSize());
        QCOMPARE(sheet.windowTitle(), QStringLiteral("New Lease"));
        QCOMPARE(sheet.BUTTON_Ok->text(), QStringLiteral("Save"));
        QCOMPARE(sheet.TEXT_SelectKey->text(), QStringLiteral("...get this key"));
        QCOMPARE(sheet.BUTTON_CancelKeySearch->toolTip(), QStringLiteral("Suchbegriff entfernen"));
        QCOMPARE(sheet.INPUT_EstEndDate->geometry(), QRect(355, 30, 125, 23));
        QVERIFY(!sheet.BUTTON_Ok->isEnabled());
        QVERIFY(sheet.BUTTON_CancelContactSearch->isHidden() && sheet.BUTTON_CancelKeySearch->isHidden());
        QVERIFY(!sheet.INPUT_EstEndDate->Checked());
        QCOMPARE(sheet.INPUT_EstEndDate->DateValue(), std::nullopt);
        QCOMPARE(sheet.ThisObject->Identifier, 0);
        QVERIFY(!sheet.ThisContact && !sheet.ThisKey);
        QCOMPARE(sheet.focusWidget(), sheet.INPUT_ContactSearch);
        QVERIFY(sheet.INPUT_Description->tabChangesFocus());

        // Contacts by family name descending; only available keys, "short name(No. number)".
        QCOMPARE(RowTexts(sheet.ContactRows()), (QStringList{"Berg, Bert", "Adler, Anna"}));
        QCOMPARE(RowTexts(sheet.KeyRows()), QStringList{"Front door(No. 12)"});

        // The tab chain as the sheet lists its controls (Save enabled by both picks).
        sheet.AssignContact(anna);
        sheet.AssignKey(std::make_shared<OBJECT_Key>());
        sheet.show();
        sheet.INPUT_ContactSearch->setFocus();
        QList<QWidget*> chain;
        for (int i = 0; i < 8; ++i) {
            QWidget* control = sheet.focusWidget();
            while (control && control->parentWidget() != &sheet)
                control = control->parentWidget();
            chain << control;
            QTest::keyClick(sheet.focusWidget(), Qt::Key_Tab);
        }
        const QList<QWidget*> order{
            sheet.INPUT_ContactSearch, sheet.LISTBOX_Contacts, sheet.INPUT_KeySearch, sheet.LISTBOX_Keys,
            sheet.INPUT_Description,   sheet.INPUT_EstEndDate, sheet.BUTTON_Ok,       sheet.BUTTON_Cancel};
        QCOMPARE(chain, order);
    }

    void newLeaseSheetInGerman() {
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/translations/fendrel_de.qm")));
        QVERIFY(QCoreApplication::installTranslator(&german));
        WINDOW_NewLease lend;
        WINDOW_Return giveBack;
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(lend.windowTitle(), QStringLiteral("Neue Ausleihe"));
        QCOMPARE(lend.TEXT_SelectContact->text(), QStringLiteral("Dieser Kontakt..."));
        QCOMPARE(lend.BUTTON_Ok->text(), QStringLiteral("Speichern"));
        QCOMPARE(giveBack.TEXT_SelectKeyForReturn->text(),
                 QStringLiteral("Der folgende Schlüssel wurde zurückgegeben..."));
        QCOMPARE(lend.BUTTON_CancelContactSearch->toolTip(), QStringLiteral("Suchbegriff entfernen"));
    }

    void searchesMatchTheTextLiterally_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("available"); // the new-lease sheet's list
        QTest::addColumn<QStringList>("out");       // the return sheet's list
        QTest::newRow("number, with blanks")
            << " 12 " << QStringList{"Gate(No. 512)", "Front door(No. 12)"} << QStringList{};
        QTest::newRow("blanks only") << "   "
                                     << QStringList{"Gate(No. 512)", "O'Neil's(No. 3)", "Front door(No. 12)",
                                                    "100% Rest(No. 1)"}
                                     << QStringList{"Tür(No. 5)"};
        QTest::newRow("percent is a character") << "%" << QStringList{"100% Rest(No. 1)"} << QStringList{};
        QTest::newRow("quote") << "o'neil" << QStringList{"O'Neil's(No. 3)"} << QStringList{};
        QTest::newRow("case of every letter") << "TÜR" << QStringList{} << QStringList{"Tür(No. 5)"};
    }

    void searchesMatchTheTextLiterally() {
        QFETCH(QString, typed);
        QFETCH(QStringList, available);
        QFETCH(QStringList, out);
        key(QStringLiteral("12"), QStringLiteral("Front door"));
        key(QStringLiteral("512"), QStringLiteral("Gate"));
        key(QStringLiteral("1"), QStringLiteral("100% Rest"));
        key(QStringLiteral("3"), QStringLiteral("O'Neil's"));
        key(QStringLiteral("5"), QStringLiteral("Tür"), KeyStatus::Out);
        WINDOW_NewLease lend;
        lend.INPUT_KeySearch->insert(typed); // as typed, which keyClicks cannot do for every letter
        QVERIFY(lend.BUTTON_CancelKeySearch->isVisibleTo(&lend));
        QCOMPARE(RowTexts(lend.KeyRows()), available);
        WINDOW_Return giveBack;
        giveBack.INPUT_KeySearch->insert(typed);
        QVERIFY(giveBack.BUTTON_CancelKeySearch->isVisibleTo(&giveBack));
        QCOMPARE(RowTexts(giveBack.KeyRows()), out);
    }

    void contactSearchWaitsAndReturnSearchesWithoutSaving() {
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        WINDOW_NewLease sheet;
        sheet.AssignKey(door);
        ClickRow(sheet.LISTBOX_Contacts, RowOf(sheet.ContactRows(), QStringLiteral("Adler, Anna")));
        QCOMPARE(sheet.ThisContact->Identifier, anna->Identifier);
        QVERIFY(sheet.BUTTON_Ok->isEnabled());

        // Typing narrows the contacts only once typing has paused; picks stay.
        QTest::keyClicks(sheet.INPUT_ContactSearch, QStringLiteral("ber"));
        QCOMPARE(sheet.ContactRows().RowCount(), 2);
        QVERIFY(sheet.SearchTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(RowTexts(sheet.ContactRows()), QStringList{"Berg, Bert"}, 3000);
        QVERIFY(!sheet.SearchTimer->isActive());
        QCOMPARE(sheet.ThisContact->Identifier, anna->Identifier);

        // Return runs the field's search at once and never presses Save.
        sheet.INPUT_ContactSearch->setText(QStringLiteral("adl"));
        sheet.show();
        sheet.INPUT_ContactSearch->setFocus();
        QTest::keyClick(sheet.INPUT_ContactSearch, Qt::Key_Return);
        QCOMPARE(RowTexts(sheet.ContactRows()), QStringList{"Adler, Anna"});
        sheet.INPUT_KeySearch->setFocus();
        QTest::keyClick(sheet.INPUT_KeySearch, Qt::Key_Enter);
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(leaseCount(), 0);

        // The contact's clear button empties the field and the pick; the rows and the
        // selection stay. The key's refills the list and drops the key.
        ClickRow(sheet.LISTBOX_Contacts, 0);
        QTest::mousePress(sheet.BUTTON_CancelContactSearch, Qt::LeftButton);
        QVERIFY(sheet.INPUT_ContactSearch->text().isEmpty() && sheet.BUTTON_CancelContactSearch->isHidden());
        QVERIFY(!sheet.ThisContact && !sheet.BUTTON_Ok->isEnabled());
        QCOMPARE(RowTexts(sheet.ContactRows()), QStringList{"Adler, Anna"});
        QVERIFY(sheet.LISTBOX_Contacts->selectionModel()->isRowSelected(0));
        ClickRow(sheet.LISTBOX_Contacts, 0); // the still selected row picks again
        QVERIFY(sheet.BUTTON_Ok->isEnabled());
        QTest::keyClicks(sheet.INPUT_KeySearch, QStringLiteral("zzz"));
        QCOMPARE(sheet.KeyRows().RowCount(), 0);
        QTest::mousePress(sheet.BUTTON_CancelKeySearch, Qt::LeftButton);
        QVERIFY(!sheet.ThisKey && !sheet.BUTTON_Ok->isEnabled());
        QCOMPARE(RowTexts(sheet.KeyRows()), QStringList{"Front door(No. 12)"});
        sheet.reject();
    }

    // Another connection commits a new contact and the gate lent to her, in one commit, while
    // the sheet fills its lists: whichever read of the fill the commit lands after, the sheet
    // shows the state before it (no Nora, the gate offered) or after it (Nora, the gate out).
    void newLeaseSheetFillsFromOneSavedState() {
        const KeyPtr gate = key(QStringLiteral("13"), QStringLiteral("Gate"));
        QVERIFY(gate && key(QStringLiteral("12"), QStringLiteral("Front door")));
        const auto lendToNewcomer = [&gate] {
            const auto connection = TheCore().Connection();
            QVERIFY(connection);
            platform::Transaction change(*connection);
            QVERIFY(connection->SQLExecute(
                QStringLiteral("INSERT INTO Contacts (Vorname, Nachname, Shortname, NaturalPerson) "
                               "VALUES ('Nora', 'Neu', 'Nora Neu', 1)")));
            QVERIFY(connection->SQLExecute(
                QStringLiteral("INSERT INTO Leases (KeyID, ContactID, Status, Shortname, ContactShortname) "
                               "VALUES (?, ?, 1, 'Gate', 'Nora Neu')"),
                {gate->Identifier, connection->LastInsertRowID()}));
            QVERIFY(connection->SQLExecute(QStringLiteral("UPDATE Keys SET Status = 1 WHERE Identifier = ?"),
                                           {gate->Identifier}));
            QVERIFY(change.Commit());
        };
        const auto unhook = qScopeGuard([] { testsupport::OnFileStep(testsupport::FileStep::Read, 0, {}); });
        testsupport::OnFileStep(testsupport::FileStep::Read, 0, {});
        { const WINDOW_NewLease counted; }
        const int reads = testsupport::FileSteps();
        QVERIFY(reads > 2);
        for (int read = 1; read <= reads; ++read) {
            QVERIFY(Run(QStringLiteral("DELETE FROM Leases")));
            QVERIFY(Run(QStringLiteral("DELETE FROM Contacts WHERE Nachname = 'Neu'")));
            QVERIFY(Run(QStringLiteral("UPDATE Keys SET Status = 0")));
            testsupport::OnFileStep(testsupport::FileStep::Read, read, lendToNewcomer);
            const WINDOW_NewLease sheet;
            const QString when = QStringLiteral("the commit after read %1 of %2").arg(read).arg(reads);
            QVERIFY2(testsupport::FileSteps() >= read, qPrintable(when));
            QCOMPARE(leaseCount(), 1);
            const bool newcomer = RowTexts(sheet.ContactRows()).contains(QStringLiteral("Neu, Nora"));
            const bool gateOffered = RowTexts(sheet.KeyRows()).contains(QStringLiteral("Gate(No. 13)"));
            QVERIFY2(newcomer != gateOffered,
                     qPrintable(when + QStringLiteral(": Nora %1, the gate %2")
                                           .arg(QLatin1String(newcomer ? "listed" : "not listed"),
                                                QLatin1String(gateOffered ? "offered" : "not offered"))));
        }
    }

    void lendingStoresTheLeaseAndMarksTheKeyOut_data() {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("estEnd");
        QTest::addColumn<QString>("list");
        QTest::newRow("no end date") << false << QDate(2024, 3, 9) << QString() << "pending";
        QTest::newRow("due today, not late yet") << true << kNow.date() << "2024-03-01 23:59:59"
                                                 << "pending";
        QTest::newRow("end date past") << true << QDate(2024, 2, 20) << "2024-02-20 23:59:59"
                                       << "overdue";
    }

    void lendingStoresTheLeaseAndMarksTheKeyOut() {
        QFETCH(bool, ticked);
        QFETCH(QDate, date);
        QFETCH(QString, estEnd);
        QFETCH(QString, list);
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        w->RefreshLeaseLists();
        QCOMPARE(w->NumberOfAvailableKeys, 1);

        onNextSheet([&](QWidget* modal) {
            auto* sheet = qobject_cast<WINDOW_NewLease*>(modal);
            QVERIFY(sheet);
            ClickRow(sheet->LISTBOX_Contacts, RowOf(sheet->ContactRows(), QStringLiteral("Berg, Bert")));
            QVERIFY(sheet->BUTTON_Ok->isEnabled()); // the key came from the row
            if (ticked)
                sheet->INPUT_EstEndDate->CheckBox->click();
            sheet->INPUT_EstEndDate->SetDateValue(date);
            sheet->INPUT_Description->setPlainText(QStringLiteral("  at the desk \n"));
            platform::Clock::SetNow(kNow.addSecs(90)); // saved later than opened
            QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
        });
        ClickRow(w->LISTBOX_Free, 0);

        const auto rows = TheCore().SQL(QStringLiteral("SELECT * FROM Leases"));
        QVERIFY(rows && !rows->EOF_());
        QCOMPARE(rows->IntegerValue(QStringLiteral("KeyID")), door->Identifier);
        QCOMPARE(rows->IntegerValue(QStringLiteral("ContactID")), bert->Identifier);
        QCOMPARE(rows->StringValue(QStringLiteral("ContactShortname")), QStringLiteral("Bert Berg"));
        QCOMPARE(rows->StringValue(QStringLiteral("KeyNumber")), QStringLiteral("12"));
        QCOMPARE(rows->StringValue(QStringLiteral("KeySerial")), QStringLiteral("S-12"));
        QCOMPARE(rows->StringValue(QStringLiteral("Shortname")), QStringLiteral("Front door"));
        QCOMPARE(rows->StringValue(QStringLiteral("Description")), QStringLiteral("at the desk"));
        QCOMPARE(rows->IntegerValue(QStringLiteral("Status")), 1);
        QCOMPARE(rows->StringValue(QStringLiteral("StartDate")), QStringLiteral("2024-03-01 10:01:30"));
        QCOMPARE(rows->StringValue(QStringLiteral("EstEndDate")), estEnd);
        QVERIFY(rows->IsNull(QStringLiteral("EndDate")));
        QVERIFY(!rows->MoveNext());
        QCOMPARE(keyStatus(door->Identifier), 1);

        // The Overview followed the save.
        QCOMPARE(w->NumberOfAvailableKeys, 0);
        QCOMPARE(w->LISTBOX_Pending->model()->rowCount(), list == QLatin1String("pending") ? 1 : 0);
        QCOMPARE(w->LISTBOX_Overdued->model()->rowCount(), list == QLatin1String("overdue") ? 1 : 0);
        // No key left to hand out: Return is greyed as well; the key comes back from the
        // Keys menu, its card or the Overview's lease lists.
        QVERIFY(!w->TOOLBAR_Main1->tbNewLease->isEnabled());
        QVERIFY(!w->TOOLBAR_Main1->tbReturn->isEnabled());
    }

    void lendingAKeyThatIsOutFailsAndChangesNothing() {
        // The key card shows a key as available that meanwhile went out.
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        auto first = lent(std::make_shared<OBJECT_Key>(*door), anna);
        QVERIFY(first);
        QCOMPARE(door->Status, KeyStatus::Available);

        WINDOW_NewLease sheet;
        sheet.AssignContact(bert);
        sheet.AssignKey(door);
        QVERIFY(sheet.BUTTON_Ok->isEnabled());
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Rejected)); // stays open, says why
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedKeyOut());
        QCOMPARE(leaseCount(), 1);
        QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Leases WHERE Status = 1")), 1);
        QCOMPARE(sheet.ThisObject->Identifier, 0);
        QCOMPARE(door->Status, KeyStatus::Available);

        // Once the key is back, the same sheet lends it with one new row.
        QVERIFY(records::ReturnKey(first.get(), nullptr));
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(leaseCount(), 2);
        QVERIFY(sheet.ThisObject->Identifier > first->Identifier);
        QCOMPARE(door->Status, KeyStatus::Out);
        QCOMPARE(keyStatus(door->Identifier), 1);
    }

    void aFailedLendingStoresNoLease() {
        // The key's update fails: no lease row stays either.
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        QVERIFY(Run(QStringLiteral("CREATE TRIGGER refuse_key_update BEFORE UPDATE ON Keys "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        OBJECT_Lease lease;
        lease.KeyID = door->Identifier;
        lease.ContactID = anna->Identifier;
        lease.Status = LeaseStatus::Open;
        QVERIFY(!records::LendKey(lease, *door));
        QCOMPARE(leaseCount(), 0);
        QCOMPARE(lease.Identifier, 0);
        QCOMPARE(door->Status, KeyStatus::Available);
        QVERIFY(Run(QStringLiteral("DROP TRIGGER refuse_key_update")));
        QVERIFY(records::LendKey(lease, *door));
        QCOMPARE(leaseCount(), 1);
        QCOMPARE(door->Status, KeyStatus::Out);
    }

    void aKeyWithTwoOpenLeasesStaysOutUntilTheLastIsReturned() {
        // Two open leases of one key, as an older register may hold: returning one leaves the
        // key out, returning the other brings it in.
        const KeyPtr door = key(QStringLiteral("12"), QStringLiteral("Front door"), KeyStatus::Out);
        const LeasePtr first = testsupport::AddLease(door, anna, LeaseStatus::Open, kNow.addDays(-3));
        const LeasePtr second = testsupport::AddLease(door, bert, LeaseStatus::Open, kNow.addDays(-2));
        QVERIFY(door && first && second);

        QVERIFY(records::ReturnKey(first.get(), door.get()));
        QCOMPARE(leaseStatus(first->Identifier), 0);
        QCOMPARE(leaseStatus(second->Identifier), 1);
        QCOMPARE(keyStatus(door->Identifier), 1);
        QCOMPARE(door->Status, KeyStatus::Out);

        QVERIFY(records::ReturnKey(second.get(), door.get()));
        QCOMPARE(leaseStatus(second->Identifier), 0);
        QCOMPARE(keyStatus(door->Identifier), 0);
        QCOMPARE(door->Status, KeyStatus::Available);
    }

    // ---- The return sheet ----

    void returnSheetLayout() {
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        lent(door, anna);
        key(QStringLiteral("13"), QStringLiteral("Back door"));
        WINDOW_Return sheet;
        QCOMPARE(sheet.size(), QSize(340, 306));
        QCOMPARE(sheet.minimumSize(), sheet.maximumSize());
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Return"));
        QCOMPARE(sheet.TEXT_Header->geometry(), QRect(28, 21, 452, 32)); // wider than the sheet
        QCOMPARE(sheet.BUTTON_Ok->geometry(), QRect(160, 266, 152, 20));
        QVERIFY(!sheet.BUTTON_Ok->isEnabled());
        QVERIFY(sheet.BUTTON_CancelKeySearch->isHidden());
        QCOMPARE(sheet.focusWidget(), sheet.INPUT_KeySearch);
        QCOMPARE(RowTexts(sheet.KeyRows()), QStringList{"Front door(No. 12)"});
        QCOMPARE(sheet.ThisObject->Identifier, 0);

        // Return in the search field searches again; it never presses Save.
        ClickRow(sheet.LISTBOX_Keys, 0);
        QVERIFY(sheet.BUTTON_Ok->isEnabled());
        sheet.show();
        sheet.INPUT_KeySearch->setFocus();
        QTest::keyClick(sheet.INPUT_KeySearch, Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        QCOMPARE(keyStatus(door->Identifier), 1);
        sheet.reject();
    }

    void returnCases_data() {
        QTest::addColumn<QString>("opening");
        QTest::newRow("fresh") << "fresh";
        QTest::newRow("lease row") << "lease";
        QTest::newRow("another key picked") << "other key";
        QTest::newRow("lease already closed") << "closed";
        QTest::newRow("lease of a deleted key") << "deleted key";
    }

    void returnCases() {
        QFETCH(QString, opening);
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        auto gate = key(QStringLiteral("13"), QStringLiteral("Gate"));
        // The door came back once before: that lease keeps the day it was returned.
        const QString earlierEnd = QStringLiteral("2024-02-20 10:00:00");
        auto earlier = testsupport::AddLease(door, bert, LeaseStatus::Returned, kNow.addDays(-20),
                                             std::nullopt, kNow.addDays(-10));
        auto doorLease = lent(door, anna, kNow.addDays(-1));
        auto gateLease = lent(gate, bert);
        // Out as well, and found by the door's name.
        QVERIFY(lent(key(QStringLiteral("14"), QStringLiteral("Front door cellar")), bert));
        QVERIFY(earlier && doorLease && gateLease);
        QCOMPARE(storedEndDate(earlier->Identifier), earlierEnd);
        const qint64 leasesBefore = leaseCount();
        platform::Clock::SetNow(kNow.addSecs(60));
        const QString now = QStringLiteral("2024-03-01 10:01:00");

        WINDOW_Return sheet;
        if (opening == QLatin1String("fresh")) {
            ClickRow(sheet.LISTBOX_Keys, RowOf(sheet.KeyRows(), QStringLiteral("Front door(No. 12)")));
        } else if (opening == QLatin1String("lease")) {
            sheet.AssignObject(doorLease);
            QCOMPARE(sheet.INPUT_KeySearch->text(), QStringLiteral("Front door"));
            QVERIFY(sheet.BUTTON_CancelKeySearch->isVisibleTo(&sheet));
            // Its key alone, picked: no other key stands beside a Save that closes this lease.
            QCOMPARE(RowTexts(sheet.KeyRows()), QStringList{QStringLiteral("Front door(No. 12)")});
            QCOMPARE(sheet.LISTBOX_Keys->currentIndex().row(), 0);
            // Changing the search text is choosing: the search lists what it finds.
            QTest::keyClick(sheet.INPUT_KeySearch, Qt::Key_Space);
            QCOMPARE(RowTexts(sheet.KeyRows()), (QStringList{QStringLiteral("Front door cellar(No. 14)"),
                                                             QStringLiteral("Front door(No. 12)")}));
            QCOMPARE(sheet.ThisKey->Identifier, door->Identifier);
        } else if (opening == QLatin1String("other key")) {
            sheet.AssignObject(doorLease);
            QTest::mousePress(sheet.BUTTON_CancelKeySearch, Qt::LeftButton);
            QVERIFY(!sheet.BUTTON_Ok->isEnabled());
            ClickRow(sheet.LISTBOX_Keys, RowOf(sheet.KeyRows(), QStringLiteral("Gate(No. 13)")));
        } else if (opening == QLatin1String("closed")) {
            sheet.AssignObject(doorLease);
            platform::Clock::SetNow(kNow.addSecs(30)); // closed elsewhere meanwhile
            QVERIFY(records::ReturnKey(nullptr, std::make_shared<OBJECT_Key>(*door).get()));
            platform::Clock::SetNow(kNow.addSecs(60));
        } else {
            // The key deleted while it was out. The sheet shows that key as the lease names it
            // and no other: nothing else can be searched for or picked.
            QVERIFY(door->Delete(0));
            sheet.AssignObject(doorLease);
            QVERIFY(!sheet.ThisKey);
            QVERIFY(sheet.INPUT_KeySearch->text().isEmpty());
            QVERIFY(!sheet.INPUT_KeySearch->isEnabled());
            QCOMPARE(sheet.TEXT_SelectKeyForReturn->text(), Fendrel::TEXT_LeaseKeyGone());
            QCOMPARE(RowTexts(sheet.KeyRows()), QStringList{QStringLiteral("Front door(No. 12)")});
            QCOMPARE(sheet.LISTBOX_Keys->currentIndex().row(), 0);
            ClickRow(sheet.LISTBOX_Keys, 0);
            QVERIFY(!sheet.ThisKey);
        }
        const QString endBefore = storedEndDate(doorLease->Identifier);
        QVERIFY(sheet.BUTTON_Ok->isEnabled());
        const int noticesBefore = platform::MessageBox::questionCount();
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        platform::MessageBox::clearNextAnswer();
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        // Only a lease closed elsewhere meanwhile is worth a word: the user learns that this
        // return is not the one the file holds.
        QCOMPARE(platform::MessageBox::questionCount(), noticesBefore + (opening == QLatin1String("closed")));
        if (opening == QLatin1String("closed"))
            QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_ReturnedMeanwhile());

        QCOMPARE(leaseCount(), leasesBefore); // a return never inserts
        QCOMPARE(leaseStatus(earlier->Identifier), 0);
        QCOMPARE(storedEndDate(earlier->Identifier), earlierEnd);
        if (opening == QLatin1String("other key")) {
            QCOMPARE(leaseStatus(gateLease->Identifier), 0);
            QCOMPARE(storedEndDate(gateLease->Identifier), now);
            QCOMPARE(keyStatus(gate->Identifier), 0);
            QCOMPARE(leaseStatus(doorLease->Identifier), 1); // the handed-in lease as it was
            QCOMPARE(doorLease->Status, LeaseStatus::Open);
            QCOMPARE(keyStatus(door->Identifier), 1);
            return;
        }
        QCOMPARE(leaseStatus(doorLease->Identifier), 0);
        if (opening == QLatin1String("closed"))
            QCOMPARE(storedEndDate(doorLease->Identifier), endBefore); // not closed again
        else
            QCOMPARE(storedEndDate(doorLease->Identifier), now);
        QCOMPARE(keyStatus(door->Identifier), opening == QLatin1String("deleted key") ? -1 : 0);
        QCOMPARE(leaseStatus(gateLease->Identifier), 1);
        QCOMPARE(keyStatus(gate->Identifier), 1);
        if (opening == QLatin1String("lease") || opening == QLatin1String("deleted key")) {
            QCOMPARE(doorLease->Status, LeaseStatus::Returned);
            QCOMPARE(doorLease->EndDate, kNow.addSecs(60));
        }
    }

    void aFailedReturnChangesNothing() {
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        auto doorLease = lent(door, anna);
        QVERIFY(Run(QStringLiteral("CREATE TRIGGER refuse_key_update BEFORE UPDATE ON Keys "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        WINDOW_Return sheet;
        sheet.AssignObject(doorLease);
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedNotWritten());
        QCOMPARE(leaseStatus(doorLease->Identifier), 1); // the closing was undone too
        QCOMPARE(doorLease->Status, LeaseStatus::Open);
        QVERIFY(!doorLease->EndDate);
        QCOMPARE(sheet.ThisKey->Status, KeyStatus::Out);
        QVERIFY(Run(QStringLiteral("DROP TRIGGER refuse_key_update")));
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(keyStatus(door->Identifier), 0);
    }

    // Another register put in the place of the data file while a sheet is open: it is not this
    // run's register, so nothing is written to it, whatever it holds; once the data file is
    // back, the same sheet saves into it.
    void aRegisterPutInPlaceTakesNoSave_data() {
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("rekeyed");
        QTest::newRow("renamed over the data file") << false << false;
        QTest::newRow("a link to it in the data file's place") << true << false;
        // It keeps the register's salt: it must not be taken for the register, damaged.
        QTest::newRow("a copy given another key, renamed over") << false << true;
    }

    void aRegisterPutInPlaceTakesNoSave() {
        QFETCH(bool, link);
        QFETCH(bool, rekeyed);
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        WINDOW_NewLease sheet;
        sheet.AssignContact(anna);
        sheet.AssignKey(door);
        QVERIFY(sheet.BUTTON_Ok->isEnabled());

        // A copy of the register, with the same key, contact and key rows: a save would succeed
        // in it.
        const QString file = TheCore::DataFilePath();
        const QString kept = file + QStringLiteral(".kept");
        const QString other = QDir(QFileInfo(file).path()).filePath(QStringLiteral("other.data"));
        QVERIFY(Run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        QVERIFY(QFile::copy(file, other));
        if (rekeyed) {
            platform::SQLiteDatabase copy;
            copy.DatabaseFile = other;
            copy.EncryptionKey = TheCore::DatabaseKey();
            QVERIFY(copy.Connect());
            QVERIFY(copy.SQLExecute(QStringLiteral("PRAGMA rekey = 'another key'")));
        }
        QVERIFY(QFile::rename(file, kept));
        auto putBack = qScopeGuard([&] {
            QFile::remove(file);
            QFile::rename(kept, file);
            QFile::remove(other);
        });
        QVERIFY(link ? QFile::link(other, file) : QFile::rename(other, file));
        const QString target = link ? other : file;
        const auto bytes = [&target] {
            QFile in(target);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        // What lies beside it: the log of the data file's name, or nothing beside the link's file.
        const auto sides = [&target] {
            QStringList sizes;
            for (const char* side : {"-wal", "-shm", "-journal"}) {
                const QFileInfo info(target + QLatin1String(side));
                sizes << (info.exists() ? QString::number(info.size()) : QStringLiteral("none"));
            }
            return sizes;
        };
        const QStringList besides = sides();

        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedFileReplaced());
        QCOMPARE(door->Delete(0).Failure(), records::SaveFailure::FileReplaced);
        QCOMPARE(bytes(), before);
        QCOMPARE(sides(), besides);
        QVERIFY(!platform::IsDamaged(file));

        // The data file back in its place: the sheet's save goes there.
        putBack.dismiss();
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(kept, file));
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(leaseCount(), 1);
        QCOMPARE(keyStatus(door->Identifier), 1);
        if (link) {
            QCOMPARE(bytes(), before);
            QVERIFY(QFile::remove(other));
        }
    }

    // Another program holds the file, long enough that a read gave up on it, so that the reads
    // after it wait only as long as an ordinary commit takes. A lending saved while the hold
    // lasts still waits it out in full, and is stored once the file is let go.
    void aLendingWaitsOutAHoldThatReadsGaveUpOn() {
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        WINDOW_NewLease sheet;
        sheet.AssignContact(anna);
        sheet.AssignKey(door);
        QProcess holder;
        QVERIFY(testsupport::StartHolder(holder, TheCore::DataFilePath()));
        const auto restore = qScopeGuard([&holder] {
            holder.closeWriteChannel();
            holder.waitForFinished(-1);
            testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
            testsupport::PausesTakeNoTime(false);
            platform::ForgetReadsHeldOff();
        });
        // A wait for the lock is over at once; its pauses are counted.
        testsupport::PausesTakeNoTime(true);
        QVERIFY(testsupport::TellHolder(holder, "lock"));
        const auto pausesOfAFailedRead = [] {
            testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
            const bool read = TheCore().SQL(QStringLiteral("SELECT count(*) FROM Keys")) != nullptr;
            return read ? -1 : testsupport::FileSteps();
        };
        const int fullWait = pausesOfAFailedRead();
        const int shortWait = pausesOfAFailedRead();
        QVERIFY2(shortWait > 0 && 3 * shortWait < fullWait,
                 qPrintable(QStringLiteral("%1 pauses, then %2").arg(fullWait).arg(shortWait)));

        const int letGoAfter = (shortWait + fullWait) / 2;
        bool letGo = false;
        testsupport::OnFileStep(testsupport::FileStep::Wait, letGoAfter,
                                [&] { letGo = testsupport::TellHolder(holder, "unlock"); });
        const int notices = platform::MessageBox::questionCount();
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        QVERIFY(letGo);
        QCOMPARE(platform::MessageBox::questionCount(), notices);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(Number(QStringLiteral("SELECT ContactID FROM Leases WHERE KeyID = ? AND Status = 1"),
                        {door->Identifier}),
                 anna->Identifier);
        QCOMPARE(keyStatus(door->Identifier), 1);
    }

    // The start met a link to nowhere in the data file's place and could not make the file; the
    // first save after the link went made it. That file is the run's, as one the start made
    // would be: a copy of it put in its place takes no lending, and once that is moved away the
    // file is said gone and not made again.
    void aFileMadeAfterTheStartIsTheRunsFile() {
        const QString file = TheCore::DataFilePath();
        const auto startAgain = qScopeGuard([] {
            platform::MessageBox::clearNextAnswer();
            testsupport::StartRegister(kNow);
        });
        testsupport::ResetDataFolder();
        QVERIFY(QDir().mkpath(TheCore::DataFolderPath()));
        QVERIFY(QFile::link(QStringLiteral("nowhere"), file));
        QCOMPARE(TheCore::Start().problem, TheCore::StartupProblem::FileCannotBeCreated);
        QVERIFY(QFile::remove(file));
        const ContactPtr nora = person(QStringLiteral("Nora"), QStringLiteral("Neu"));
        const KeyPtr gate = key(QStringLiteral("13"), QStringLiteral("Gate"));
        QVERIFY(nora && gate);
        QVERIFY(QFileInfo(file).isFile());
        WINDOW_NewLease sheet;
        sheet.AssignContact(nora);
        sheet.AssignKey(gate);

        // A copy of the same bytes renamed into its place; the log and its index stay as they are.
        QVERIFY(Run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        const QString copy = QDir(TheCore::DataFolderPath()).filePath(QStringLiteral("copy.data"));
        QVERIFY(QFile::copy(file, copy));
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(copy, file));
        const auto bytes = [&file] {
            QFile in(file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedFileReplaced());
        QCOMPARE(bytes(), before);

        // That one moved away: the save says the file is gone, and no file takes its place. The
        // run's own file, removed before the copy took its name, has no name left: deleted.
        QVERIFY(QFile::rename(file, file + QStringLiteral(".moved")));
        const int notices = platform::MessageBox::questionCount();
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet.BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedFileDeleted());
        QVERIFY(!QFileInfo::exists(file));
        // The window says so too.
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTRY_COMPARE(platform::MessageBox::questionCount(), notices + 2);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_DataFileDeleted().arg(file));
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_DataFileDeletedExplanation());
        QVERIFY(!QFileInfo::exists(file));
    }

    // A lending saved while the data file is gone says two things: the sheet's notice that
    // nothing was saved, and the window's that the file is gone. The second comes up once the
    // first has closed, never over it: the Return meant for one never closes the other.
    void aSaveWithTheFileGoneSaysOneThingAtATime() {
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        const QString file = TheCore::DataFilePath();
        const QString away = file + QStringLiteral(".moved");
        const auto boxSaying = [](const QString& message) {
            return [message](QObject* modal) {
                const auto* box = qobject_cast<QMessageBox*>(modal);
                return box && box->text() == message;
            };
        };
        // Each box as it came up, with the texts of any other box up beside it.
        QList<QStringList> seen;
        const auto closeWithReturn = [&seen](QObject* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            QCoreApplication::processEvents();
            QStringList up{box->text(), box->informativeText()};
            for (QWidget* window : QApplication::topLevelWidgets()) {
                const auto* other = qobject_cast<QMessageBox*>(window);
                if (other && other != box && other->isVisible())
                    up << other->text();
            }
            seen << up;
            QTest::keyClick(box, Qt::Key_Return);
        };
        const QString saveFailed = Fendrel::TEXT_SaveFailed();
        const QString gone = Fendrel::TEXT_DataFileGone().arg(file);
        testsupport::OnSheet<WINDOW_NewLease> lend([&](WINDOW_NewLease* sheet) {
            QVERIFY(sheet->BUTTON_Ok->isEnabled());
            QVERIFY(QFile::rename(file, away));
            {
                const testsupport::ModalWatch first(boxSaying(saveFailed), closeWithReturn, 60000);
                const testsupport::ModalWatch second(boxSaying(gone), closeWithReturn, 60000);
                QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
            }
            QVERIFY(QFile::rename(away, file));
        });
        const auto putBack = qScopeGuard([&] {
            if (!QFileInfo::exists(file))
                QFile::rename(away, file);
        });
        w->Action_NewLease(anna, door);
        QVERIFY(lend.seen && lend.leftOpen);
        QCOMPARE(seen, (QList<QStringList>{{saveFailed, Fendrel::TEXT_SaveFailedFileGone()},
                                           {gone, Fendrel::TEXT_DataFileGoneExplanation()}}));
        QCOMPARE(leaseCount(), 0);
    }

    // ---- Every place that opens a sheet ----

    void openers_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("presetContact"); // as the sheet shows it
        QTest::addColumn<QString>("presetKey");
        for (const char* name : {"toolbar", "menu"})
            QTest::newRow((QByteArray("new lease, ") + name).constData()) << name << ""
                                                                          << "";
        QTest::newRow("new lease, contact card") << "contact card"
                                                 << "Anna Adler"
                                                 << "";
        QTest::newRow("new lease, key card") << "key card"
                                             << ""
                                             << "Front door";
        QTest::newRow("new lease, available row") << "available row"
                                                  << ""
                                                  << "Front door";
        QTest::newRow("return, toolbar") << "return toolbar"
                                         << ""
                                         << "";
        QTest::newRow("return, menu") << "return menu"
                                      << ""
                                      << "";
        QTest::newRow("return, key card") << "return key card"
                                          << ""
                                          << "Gate";
        QTest::newRow("return, overdue row") << "overdue row"
                                             << ""
                                             << "Gate";
        QTest::newRow("return, pending row") << "pending row"
                                             << ""
                                             << "Cellar";
        QTest::newRow("return, contact card") << "held key"
                                              << ""
                                              << "Gate";
    }

    void openers() {
        QFETCH(QString, opener);
        QFETCH(QString, presetContact);
        QFETCH(QString, presetKey);
        auto door = key(QStringLiteral("12"), QStringLiteral("Front door"));
        auto gate = key(QStringLiteral("13"), QStringLiteral("Gate"));
        auto cellar = key(QStringLiteral("14"), QStringLiteral("Cellar"));
        auto gateLease = lent(gate, bert, kNow.addDays(-2)); // overdue
        auto cellarLease = lent(cellar, anna);               // pending
        QVERIFY(gateLease && cellarLease);
        w->RefreshLeaseLists();
        w->ResetToolbar();
        const bool lends =
            QStringList{"toolbar", "menu", "contact card", "key card", "available row"}.contains(opener);

        bool shown = false;
        onNextSheet([&](QWidget* modal) {
            shown = true;
            if (lends) {
                auto* sheet = qobject_cast<WINDOW_NewLease*>(modal);
                QVERIFY(sheet);
                QCOMPARE(sheet->INPUT_ContactSearch->text(), presetContact);
                QCOMPARE(sheet->INPUT_KeySearch->text(), presetKey);
                if (presetContact.isEmpty())
                    ClickRow(sheet->LISTBOX_Contacts,
                             RowOf(sheet->ContactRows(), QStringLiteral("Adler, Anna")));
                if (presetKey.isEmpty())
                    ClickRow(sheet->LISTBOX_Keys,
                             RowOf(sheet->KeyRows(), QStringLiteral("Front door(No. 12)")));
                QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
            } else {
                auto* sheet = qobject_cast<WINDOW_Return*>(modal);
                QVERIFY(sheet);
                QCOMPARE(sheet->INPUT_KeySearch->text(), presetKey);
                if (opener.endsWith(QLatin1String("row")) || opener == QLatin1String("held key"))
                    QCOMPARE(sheet->ThisObject->Identifier,
                             (opener == QLatin1String("pending row") ? cellarLease : gateLease)->Identifier);
                if (presetKey.isEmpty())
                    ClickRow(sheet->LISTBOX_Keys, RowOf(sheet->KeyRows(), QStringLiteral("Gate(No. 13)")));
                QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
            }
        });

        if (opener == QLatin1String("toolbar"))
            w->TOOLBAR_Main1->tbNewLease->trigger();
        else if (opener == QLatin1String("menu"))
            w->Menus()->NewLeaseMenu->trigger();
        else if (opener == QLatin1String("contact card")) {
            w->ResetView(WINDOW_MAIN::View::Contacts);
            w->GetInfoOfContact(anna);
            w->CurrentContact = anna;
            QTest::mousePress(w->BUTTON_ContactLease, Qt::LeftButton);
        } else if (opener == QLatin1String("key card")) {
            w->ResetView(WINDOW_MAIN::View::Keys);
            w->GetInfoOfKey(door);
            w->CurrentKey = door;
            QTest::mousePress(w->BUTTON_KeyLease, Qt::LeftButton);
        } else if (opener == QLatin1String("available row")) {
            ClickRow(w->LISTBOX_Free, 0);
        } else if (opener == QLatin1String("return toolbar"))
            w->TOOLBAR_Main1->tbReturn->trigger();
        else if (opener == QLatin1String("return menu"))
            w->Menus()->ReturnMenu->trigger();
        else if (opener == QLatin1String("return key card")) {
            w->ResetView(WINDOW_MAIN::View::Keys);
            w->GetInfoOfKey(gate);
            w->CurrentKey = gate;
            QTest::mousePress(w->BUTTON_KeyReturn, Qt::LeftButton);
        } else if (opener == QLatin1String("overdue row")) {
            ClickRow(w->LISTBOX_Overdued, 0);
        } else if (opener == QLatin1String("pending row")) {
            ClickRow(w->LISTBOX_Pending, 0);
        } else {
            w->ResetView(WINDOW_MAIN::View::Contacts);
            w->GetInfoOfContact(bert);
            QCOMPARE(w->LISTBOX_ContactKeyList->model()->rowCount(), 1);
            ClickRow(w->LISTBOX_ContactKeyList, 0);
        }
        QVERIFY(shown);
        QVERIFY(!QApplication::activeModalWidget());

        // What the sheet stored, and the Overview after it.
        if (lends) {
            QCOMPARE(keyStatus(door->Identifier), 1);
            QCOMPARE(Number(QStringLiteral("SELECT ContactID FROM Leases WHERE KeyID = ? AND Status = 1"),
                            {door->Identifier}),
                     anna->Identifier);
            QCOMPARE(w->NumberOfAvailableKeys, 0);
            QCOMPARE(w->LISTBOX_Pending->model()->rowCount(), 2);
        } else {
            const auto& returned = opener == QLatin1String("pending row") ? cellarLease : gateLease;
            QCOMPARE(leaseStatus(returned->Identifier), 0);
            QCOMPARE(keyStatus(returned->KeyID), 0);
            QCOMPARE(leaseCount(), 2);
            QCOMPARE(w->NumberOfAvailableKeys, 2);
            QCOMPARE(w->LISTBOX_Pending->model()->rowCount() + w->LISTBOX_Overdued->model()->rowCount(), 1);
        }
        if (opener == QLatin1String("key card"))
            QCOMPARE(w->CurrentKey->Status, KeyStatus::Out); // the window's current key follows the file
    }

    // ---- Killed at any moment ----

    void killedWhileLendingLeavesTheFileSound() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString file = home.filePath(QStringLiteral("Ostrelin/FENDREL.DATA"));
        QRandomGenerator random(20241212);
        qint64 leasesSeen = 0;
        qint64 lentInAll = 0;
        constexpr int kKills = 20;
        for (int kill = 0; kill < kKills; ++kill) {
            // Killed at a step of its lending and returning, counted rather than timed: inside
            // that work on any machine. Every other kill follows a commit at once.
            const bool afterCommit = kill % 2 == 0;
            const int killAfter = 1 + random.bounded(afterCommit ? kLoopCommits : kLoopChanges);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kLoopOption), home.path(),
                         QString::fromLatin1(afterCommit ? "sync" : "change"), QString::number(killAfter),
                         QString::number(kill)});
            QVERIFY(testsupport::Ends(child));
            const QByteArray said = child.readAllStandardOutput();
            QVERIFY2(said.startsWith("ready\n"), said.constData());
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            lentInAll += said.count("lent");

            platform::SQLiteDatabase database;
            database.DatabaseFile = file;
            database.EncryptionKey = TheCore::DatabaseKey();
            database.MultiUser = true;
            QVERIFY(database.Connect());
            const auto check = database.SQLSelect(QStringLiteral("PRAGMA integrity_check"));
            QVERIFY(check && !check->EOF_());
            QCOMPARE(check->StringAt(0), QStringLiteral("ok"));
            const auto wrong = database.SQLSelect(QStringLiteral(
                "SELECT COUNT(*) FROM Keys WHERE Status IS NOT (SELECT CASE COUNT(*) WHEN 0 THEN 0 WHEN 1 "
                "THEN 1 "
                "ELSE -1 END FROM Leases WHERE Leases.KeyID = Keys.Identifier AND Leases.Status = 1)"));
            QVERIFY(wrong && !wrong->EOF_());
            QCOMPARE(wrong->IntegerAt(0), 0);
            const auto leases = database.SQLSelect(QStringLiteral("SELECT COUNT(*) FROM Leases"));
            QVERIFY(leases && !leases->EOF_());
            leasesSeen = leases->IntegerAt(0);
        }
        // Every lending a child said it stored is in the file; one more each may have been
        // stored just before the kill, unsaid.
        QVERIFY2(leasesSeen >= lentInAll && leasesSeen <= lentInAll + kKills,
                 qPrintable(QStringLiteral("%1 leases, %2 said").arg(leasesSeen).arg(lentInAll)));
        qInfo("%d kills, %lld leases", kKills, leasesSeen);
        QVERIFY2(leasesSeen > 20, "the child lent too few keys to prove anything");
    }
};

int main(int argc, char* argv[]) {
    if (const std::optional<int> held = testsupport::HoldIfAsked(argc, argv))
        return *held;
    if (argc >= 6 && std::strcmp(argv[1], kLoopOption) == 0) {
        const auto kind =
            std::strcmp(argv[3], "sync") == 0 ? testsupport::FileStep::Sync : testsupport::FileStep::Change;
        return LendAndReturnLoop(QByteArray(argv[2]), kind, std::atoi(argv[4]), quint32(std::atoll(argv[5])),
                                 argc, argv);
    }
    QApplication application(argc, argv);
    TestLending test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_lending.moc"
