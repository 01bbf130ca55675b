// The register views of the main window, driven offscreen on a prepared data file: which
// leases the Overview lists show around "now" and in which order, the texts of the rows,
// the contact and key searches (the delay of the contact search, hostile search text),
// the two record cards, the deletes with their confirmation, and what a click on a row
// opens.

#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "core/TheCore.h"
#include "editors/WINDOW_Contact.h"
#include "lending/WINDOW_NewLease.h"
#include "lending/WINDOW_Return.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/Clock.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/PictureCanvas.h"
#include "platform/SearchField.h"
#include "records/Lending.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"
#include "widgets/ListModels.h"

#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

namespace {

using records::KeyStatus;
using records::LeaseStatus;

using testsupport::AddKey;
using testsupport::AddLease;
using testsupport::RowCount;
using testsupport::RowOf;
using testsupport::RowTexts;
using testsupport::Run;

// Every test pins the clock to this moment in init, and each lease date below is an offset from
// it, so which list a lease falls into does not depend on when the tests run.
const QDateTime kNow(QDate(2024, 3, 1), QTime(10, 0, 0));

// Adds a contact through testsupport::AddContact with the given first and family name; the
// callback only sets the company field, so the natural-person flag keeps whatever AddContact gives
// a new contact.
ContactPtr person(const QString& vorname, const QString& nachname, const QString& firma = {}) {
    return testsupport::AddContact(vorname, nachname,
                                   [&](OBJECT_Contact& contact) { contact.Firma = firma; });
}

// Adds a contact with NaturalPerson cleared, a company name and a second company line. First and
// family name stay optional, so a company without a company name can also be built.
ContactPtr company(const QString& firma, const QString& secondLine = {}, const QString& vorname = {},
                   const QString& nachname = {}) {
    return testsupport::AddContact(vorname, nachname, [&](OBJECT_Contact& contact) {
        contact.NaturalPerson = false;
        contact.Firma = firma;
        contact.Firma2ndLine = secondLine;
    });
}

// Formats only the date part in the system locale's short format, so the expected row texts follow
// whatever locale the tests run under.
QString shortDate(const QDateTime& date) {
    return QLocale::system().toString(date.date(), QLocale::ShortFormat);
}

// Counts the pixels whose alpha is above zero. On an image first filled with transparency this is
// the number of pixels anything was painted on.
int inkOf(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 0;
    return ink;
}

// The cast is not checked: every list passed here must have a RecordListModel as its model.
RecordListModel* rowsOf(QListView* list) {
    return static_cast<RecordListModel*>(list->model());
}

// The class of the sheet that opens while the action runs, "" when none does; the sheet
// is closed again at once.
QString sheetOpenedBy(const std::function<void()>& action) {
    // A 10 ms timer polls for the active modal widget while the action runs. A sheet shown modally
    // runs its own event loop inside the action, the timer keeps firing there, and closing the
    // sheet ends that loop so the action can return.
    QString opened;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        QWidget* sheet = QApplication::activeModalWidget();
        // Only the first sheet is recorded and closed; once a class name is stored, later ticks
        // return at once.
        if (!sheet || !opened.isEmpty())
            return;
        opened = QString::fromLatin1(sheet->metaObject()->className());
        sheet->close();
    });
    poll.start();
    action();
    // After the action returns, the poll gets about three more 10 ms ticks to catch a sheet that
    // appears only afterwards.
    QTest::qWait(30);
    // Stays empty when no modal widget was seen during the action or the wait.
    return opened;
}

// The point is 10 px from the left and 5 px above the bottom of the viewport. It lies below the
// last row only while the rows do not fill the viewport, which holds for the few rows these tests
// create.
void doubleClickBelowRows(QListView* list) {
    const QPoint below(10, list->viewport()->height() - 5);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
}

// Sends a separate press and release at (5, 5) inside the button, so the widget receives a whole
// click at a point it contains.
void press(QWidget* button) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
}

// The tick counter the contact search delay reads, moved on by the tests by hand.
qint64 fakeTicks = 1000;
// The counter accumulates over the whole run, so tests rely only on differences between ticks,
// never on the absolute value.
void advanceTicks(qint64 ticks) {
    fakeTicks += ticks;
    platform::Clock::SetTicks(fakeTicks);
}

} // namespace

// Each private slot is one test that Qt Test runs in declaration order, and each _data slot
// supplies rows to the slot of the same name. w is the single main window shared by all tests.
// init empties the tables, pins the clock and resets the window state before each slot.
class TestViews : public QObject {
    Q_OBJECT

    WINDOW_MAIN* w = nullptr;

    // Empties the three record tables, so each test starts from its own rows. The triggers of a
    // test that stopped half-way go first: they would refuse the emptying.
    void emptyTables() {
        // The trigger names match those created by contactDeleteAsksFirst and keyDeleteAsksFirst.
        // IF EXISTS makes both drops no-ops after a test that finished normally.
        Run(QStringLiteral("DROP TRIGGER IF EXISTS refuse_delete_contact"));
        Run(QStringLiteral("DROP TRIGGER IF EXISTS refuse_delete_key"));
        QVERIFY(testsupport::EmptyRegister());
    }

    // Rereads the Overview lists using the clock's current moment; tests call it after writing
    // rows or moving the clock and before reading the lists.
    void refreshOverview() { w->RefreshLeaseLists(); }

    // A negative row, for example from a lookup that found no row, fails the test before any click
    // is sent.
    void clickRow(QListView* view, int row) {
        QVERIFY(row >= 0);
        testsupport::ClickRow(view, row);
    }

    // Renders the contact picture canvas into a 48x48 image cleared to transparent. contactCard
    // reads the corners (0, 0) and (47, 47) of this image, and inkOf tells whether anything was
    // painted at all.
    QImage paintContactPicture() {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w->PIC_ContactInfo_Picture->render(&image);
        return image;
    }

    // keyClicks sends one key event per character, so the field sees each character as its own
    // edit, unlike setText, which changes the text once.
    void typeInto(platform::SearchField* field, const QString& text) { QTest::keyClicks(field, text); }

    // Presses a delete button and answers its question Yes; a notice that follows is answered
    // in advance.
    void deleteAnsweringYes(QWidget* button) {
        // Records that the question really came; without it a button that asks nothing would pass.
        bool asked = false;
        // The catcher must exist before the press, because the question is modal and press only
        // returns after it is answered.
        testsupport::ModalCatcher<QMessageBox> question([&](QMessageBox* box) {
            asked = true;
            // The Yes answer is preset before the click, so any message box raised after the
            // question is answered without blocking.
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            // The Yes button is found by its role, not its label, so translated button texts do
            // not matter.
            for (QAbstractButton* choice : box->buttons())
                if (box->buttonRole(choice) == QMessageBox::YesRole)
                    choice->click();
        });
        press(button);
        QVERIFY(asked);
        // Clears the preset answer, so it cannot answer a later question in this test or in the
        // next one.
        platform::MessageBox::clearNextAnswer();
    }

    // Clicks the Overview row and saves the return sheet that opens on its lease, after check
    // has looked at the sheet.
    void returnThroughOverview(QListView* list, const QString& row,
                               const std::function<void(WINDOW_Return*)>& check = {}) {
        // The Overview must be the visible view, or the row click below would not reach the list.
        w->ResetView(WINDOW_MAIN::View::Overview);
        // The sheet watcher runs the optional check and then clicks Ok. seen shows the return
        // sheet opened; leftOpen being false shows that Ok closed it.
        testsupport::OnSheet<WINDOW_Return> giveBack([&](WINDOW_Return* sheet) {
            if (check)
                check(sheet);
            QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
        });
        // The row is found by its text, since its position depends on the list's order.
        clickRow(list, RowOf(list, row));
        QVERIFY(giveBack.seen);
        QVERIFY(!giveBack.leftOpen);
    }

    // As the tests use it, a lease Status of 1 means open and 0 means returned, and a key Status
    // of 1 means out and 0 means available. The table name is put in with arg because a table name
    // cannot be a bound parameter.
    static qint64 status(const QString& table, qint32 identifier) {
        return testsupport::Number(QStringLiteral("SELECT Status FROM %1 WHERE Identifier = ?").arg(table),
                                   {identifier});
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testsupport::StartRegister(kNow)); // no welcome sheet over the tests
        w = WINDOW_MAIN::Instance();
        QVERIFY(w);
        // Starts the tick counter at fakeTicks (1000); advanceTicks moves both the counter and the
        // clock on from there.
        platform::Clock::SetTicks(fakeTicks);
    }

    // Runs before every test slot, so each test starts with empty tables, the clock at kNow and
    // the window state reset, even when an earlier test moved the clock or left a record current.
    void init() {
        emptyTables();
        platform::Clock::SetNow(kNow);
        testsupport::ForgetMainWindowState(w);
    }

    // Passes a null QDateTime to SetNow, undoing the fixed moment set in init.
    void cleanupTestCase() { platform::Clock::SetNow(QDateTime()); }

    // ---- Overview ----

    void pendingAndOverdueShareOneMoment() {
        // A clock that moves on between reads: both lists still see the moment of the first
        // read, so a lease due a second later is pending and not also overdue.
        const KeyPtr k = AddKey(QStringLiteral("17"), QStringLiteral("Front door"));
        // Due one second after kNow, so the lease is pending at kNow and would be overdue at kNow
        // plus one second.
        const LeasePtr due = AddLease(k, person(QStringLiteral("Anna"), QStringLiteral("Miller")),
                                      LeaseStatus::Open, kNow.addDays(-1), kNow.addSecs(1));
        QVERIFY(due);
        // The second argument makes the clock move on between reads. A second read would see kNow
        // plus one second, at which the lease counts as due; the counts below show that both lists
        // used the first read.
        platform::Clock::SetNow(kNow, 1);
        refreshOverview();
        // The clock is pinned again, so nothing that reads it later moves it any further.
        platform::Clock::SetNow(kNow);
        QCOMPARE(rowsOf(w->LISTBOX_Pending)->RowCount(), 1);
        QCOMPARE(rowsOf(w->LISTBOX_Overdued)->RowCount(), 0);
    }

    void overviewSortsOpenLeasesAroundNow() {
        const ContactPtr miller = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const KeyPtr k = AddKey(QStringLiteral("17"), QStringLiteral("Front door"));
        // All leases here share one key and one contact and differ only in their dates. A lease
        // without a due date can never become overdue and stays pending.
        const LeasePtr noDate = AddLease(k, miller, LeaseStatus::Open, kNow.addDays(-9), std::nullopt);
        const LeasePtr dueLater = AddLease(k, miller, LeaseStatus::Open, kNow.addDays(-8), kNow.addDays(5));
        const LeasePtr dueSoon = AddLease(k, miller, LeaseStatus::Open, kNow.addDays(-7), kNow.addSecs(1));
        const LeasePtr dueNow = AddLease(k, miller, LeaseStatus::Open, kNow.addDays(-6), kNow);
        const LeasePtr longOverdue =
            AddLease(k, miller, LeaseStatus::Open, kNow.addDays(-5), kNow.addDays(-3));
        const LeasePtr justOverdue =
            AddLease(k, miller, LeaseStatus::Open, kNow.addDays(-4), kNow.addSecs(-1));
        // Returned leases appear in neither list, whatever their dates.
        const LeasePtr returned = AddLease(k, miller, LeaseStatus::Returned, kNow.addDays(-20),
                                           kNow.addDays(-15), kNow.addDays(-14));
        const LeasePtr unreadable = AddLease(k, miller, LeaseStatus::Open, kNow.addDays(-3), std::nullopt);
        QVERIFY(noDate && dueLater && dueSoon && dueNow && longOverdue && justOverdue && returned &&
                unreadable);
        // The due date is overwritten with text that is not a date. The counts of 3 and 3 below
        // show that this lease is in neither list.
        QVERIFY(Run(QStringLiteral("UPDATE Leases SET EstEndDate = 'soon' WHERE Identifier = ?"),
                    {unreadable->Identifier}));

        refreshOverview();
        // Pending: newest lease first, whatever its due date; due exactly now is overdue.
        QCOMPARE(rowsOf(w->LISTBOX_Pending)->RowCount(), 3);
        // Pending is ordered by start date, newest first: dueSoon started 7 days back, dueLater 8
        // days back and noDate 9 days back.
        QCOMPARE(rowsOf(w->LISTBOX_Pending)->LeaseAt(0)->Identifier, dueSoon->Identifier);
        QCOMPARE(rowsOf(w->LISTBOX_Pending)->LeaseAt(1)->Identifier, dueLater->Identifier);
        QCOMPARE(rowsOf(w->LISTBOX_Pending)->LeaseAt(2)->Identifier, noDate->Identifier);
        // Overdue: the most recently due first; due exactly now counts as due.
        QCOMPARE(rowsOf(w->LISTBOX_Overdued)->RowCount(), 3);
        // Overdue is ordered by due date, latest first: kNow, then one second before, then three
        // days before.
        QCOMPARE(rowsOf(w->LISTBOX_Overdued)->LeaseAt(0)->Identifier, dueNow->Identifier);
        QCOMPARE(rowsOf(w->LISTBOX_Overdued)->LeaseAt(1)->Identifier, justOverdue->Identifier);
        QCOMPARE(rowsOf(w->LISTBOX_Overdued)->LeaseAt(2)->Identifier, longOverdue->Identifier);

        // One second later the lease due soon is overdue too.
        platform::Clock::SetNow(kNow.addSecs(1));
        // At kNow plus one second, dueSoon is due exactly now and becomes overdue. Its due date is
        // the latest, so it comes first, and Pending drops from 3 rows to 2.
        refreshOverview();
        QCOMPARE(rowsOf(w->LISTBOX_Overdued)->LeaseAt(0)->Identifier, dueSoon->Identifier);
        QCOMPARE(rowsOf(w->LISTBOX_Pending)->RowCount(), 2);
    }

    void overviewRowTexts() {
        const ContactPtr miller = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        // The third argument is the serial number, which appears only in the available-keys row.
        const KeyPtr numbered =
            AddKey(QStringLiteral("17"), QStringLiteral("Front door"), QStringLiteral("B-12"));
        // A key with an empty key number, used to show the row text without a number.
        const KeyPtr plain = AddKey(QString(), QStringLiteral("Shed"));
        QVERIFY(AddLease(numbered, miller, LeaseStatus::Open, kNow.addDays(-2), kNow.addDays(3)));
        // A lease without a contact, due yesterday, so it lands in the overdue list.
        QVERIFY(AddLease(plain, nullptr, LeaseStatus::Open, kNow.addDays(-2), kNow.addDays(-1)));

        refreshOverview();
        // A lease row has two lines: "No." with the key number and short name, then the contact's
        // name.
        QCOMPARE(RowTexts(w->LISTBOX_Pending), QStringList{QStringLiteral("No. 17 Front door\nAnna Miller")});
        // No key number: the short name alone; no contact short name: the first line only.
        QCOMPARE(RowTexts(w->LISTBOX_Overdued), QStringList{QStringLiteral("Shed")});
        // Available keys, newest first; the lists are independent, so a key of status 0
        // with an open lease is listed as available as well.
        QCOMPARE(RowTexts(w->LISTBOX_Free),
                 (QStringList{QStringLiteral("Shed"), QStringLiteral("No. 17 Front door\nSerial No B-12")}));
        // The row holds the key record itself, not only its text; the numbered key was added
        // first, so it is the second row.
        QCOMPARE(rowsOf(w->LISTBOX_Free)->KeyAt(1)->Identifier, numbered->Identifier);
    }

    void availableKeysAndCounters() {
        // A key that is out counts neither as available nor in the available list.
        QVERIFY(AddKey(QStringLiteral("1"), QStringLiteral("Out"), {}, KeyStatus::Out));
        refreshOverview();
        QCOMPARE(w->NumberOfContacts, 0);
        QCOMPARE(w->NumberOfAvailableKeys, 0);
        QCOMPARE(rowsOf(w->LISTBOX_Free)->RowCount(), 0);

        QVERIFY(person(QStringLiteral("A"), QStringLiteral("B")));
        QVERIFY(company(QStringLiteral("C")));
        QVERIFY(AddKey(QStringLiteral("2"), QStringLiteral("In")));
        QVERIFY(AddKey(QStringLiteral("3"), QStringLiteral("In too")));
        refreshOverview();
        // Contacts of both kinds are counted: one person plus one company gives 2.
        QCOMPARE(w->NumberOfContacts, 2);
        QCOMPARE(w->NumberOfAvailableKeys, 2);
        QCOMPARE(rowsOf(w->LISTBOX_Free)->RowCount(), 2);
    }

    void refreshClearsTheSelection() {
        QVERIFY(AddKey(QStringLiteral("1"), QStringLiteral("A")));
        refreshOverview();
        // Selects the first available key, so the refresh below has a selection to clear.
        w->LISTBOX_Free->selectionModel()->select(rowsOf(w->LISTBOX_Free)->index(0),
                                                  QItemSelectionModel::Select);
        QVERIFY(w->LISTBOX_Free->selectionModel()->hasSelection());
        // Emitting the timer's timeout signal directly runs the timed refresh at once instead of
        // waiting for the interval.
        QMetaObject::invokeMethod(w->LeaseTimer, "timeout");
        QVERIFY(!w->LISTBOX_Free->selectionModel()->hasSelection());
        // The refresh timer runs every 100000 ms, which is 100 seconds.
        QCOMPARE(w->LeaseTimer->interval(), 100000);
    }

    void overviewRowsDrawInTheirListsColours() {
        const KeyPtr k = AddKey(QStringLiteral("5"), QStringLiteral("Gate"));
        // Both leases are on the same key and have no contact: the first is due yesterday
        // (overdue), the second tomorrow (pending).
        QVERIFY(AddLease(k, nullptr, LeaseStatus::Open, kNow.addDays(-2), kNow.addDays(-1)));
        QVERIFY(AddLease(k, nullptr, LeaseStatus::Open, kNow.addDays(-2), kNow.addDays(1)));
        refreshOverview();
        // The Overview must be visible for the window grab to show these lists.
        w->ResetView(WINDOW_MAIN::View::Overview);

        struct Case {
            QListView* view;
            RecordListModel* rows;
            QColor fill;
        };
        const Case cases[] = {
            {w->LISTBOX_Overdued, rowsOf(w->LISTBOX_Overdued), QColor(0x21, 0x6B, 0xAA)},
            {w->LISTBOX_Pending, rowsOf(w->LISTBOX_Pending), QColor(0xD3, 0xE1, 0xF8)},
        };
        for (const Case& c : cases) {
            QCOMPARE(c.rows->RowCount(), 1);
            const QRect row = c.view->visualRect(c.rows->index(0));
            // A row is 36 px high.
            QCOMPARE(row.height(), 36);
            // Right of the text, and below the last row, the band's colour.
            const QPoint inRow = c.view->viewport()->mapTo(w, QPoint(row.right() - 4, row.top() + 2));
            // 20 px below the bottom of the only row, in the empty part of the viewport.
            const QPoint belowRows = c.view->viewport()->mapTo(w, QPoint(row.right() - 4, row.bottom() + 20));
            QImage image = w->grab().toImage();
            QCOMPARE(QColor(image.pixel(inRow)), c.fill);
            QCOMPARE(QColor(image.pixel(belowRows)), c.fill);

            // Once the row is selected, the same point must be drawn in another colour, showing
            // that the selection is visible over the band.
            c.view->selectionModel()->select(c.rows->index(0), QItemSelectionModel::Select);
            image = w->grab().toImage();
            QVERIFY(QColor(image.pixel(inRow)) != c.fill);
            // The selection is cleared again so the window is left as it was found.
            c.view->clearSelection();
        }
        // Both picture functions must give a value that converts to true.
        QVERIFY(key25() && key25white());
    }

    void rowClicksOpenTheirSheets() {
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        // The key is marked out and carries two open leases, one overdue and one pending.
        const KeyPtr out = AddKey(QStringLiteral("1"), QStringLiteral("Out"), {}, KeyStatus::Out);
        const KeyPtr in = AddKey(QStringLiteral("2"), QStringLiteral("In"));
        const LeasePtr overdue = AddLease(out, anna, LeaseStatus::Open, kNow.addDays(-3), kNow.addDays(-1));
        const LeasePtr pending = AddLease(out, anna, LeaseStatus::Open, kNow.addDays(-2), kNow.addDays(1));
        QVERIFY(overdue && pending && in);
        refreshOverview();
        w->ResetView(WINDOW_MAIN::View::Overview);

        // Each row opens its sheet on its record as stored now: a fresh copy of the same row.
        struct Opened {
            QString sheet;
            qint32 record = 0;
        };
        // Works like sheetOpenedBy and also keeps the identifier of the record the sheet was
        // opened on, so each click can be matched to its record. Unlike sheetOpenedBy it does not
        // wait once the action has returned.
        const auto openedBy = [](const std::function<void()>& action) {
            Opened opened;
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, [&opened] {
                QWidget* sheet = QApplication::activeModalWidget();
                if (!sheet || !opened.sheet.isEmpty())
                    return;
                opened.sheet = QString::fromLatin1(sheet->metaObject()->className());
                // The field read depends on the sheet: the lease for the return sheet, the key for
                // the new-lease sheet and the contact for the contact editor.
                if (auto* giveBack = qobject_cast<WINDOW_Return*>(sheet))
                    opened.record = giveBack->ThisObject->Identifier;
                else if (auto* lend = qobject_cast<WINDOW_NewLease*>(sheet))
                    opened.record = lend->ThisKey->Identifier;
                else if (auto* editor = qobject_cast<WINDOW_Contact*>(sheet))
                    opened.record = editor->ThisObject->Identifier;
                sheet->close();
            });
            poll.start();
            action();
            return opened;
        };
        // An overdue row opens the return sheet on its own lease.
        Opened opened = openedBy([&] { clickRow(w->LISTBOX_Overdued, 0); });
        QCOMPARE(opened.sheet, QStringLiteral("WINDOW_Return"));
        QCOMPARE(opened.record, overdue->Identifier);
        opened = openedBy([&] { clickRow(w->LISTBOX_Pending, 0); });
        QCOMPARE(opened.sheet, QStringLiteral("WINDOW_Return"));
        QCOMPARE(opened.record, pending->Identifier);
        // An available key opens the new-lease sheet on that key.
        opened = openedBy([&] { clickRow(w->LISTBOX_Free, 0); });
        QCOMPARE(opened.sheet, QStringLiteral("WINDOW_NewLease"));
        QCOMPARE(opened.record, in->Identifier);

        w->ResetView(WINDOW_MAIN::View::Contacts);
        // Fills the contact card, whose list holds the contact's open leases, newest first. Row 1
        // is therefore the overdue lease, which started 3 days back against 2 for the pending one.
        w->GetInfoOfContact(anna);
        QCOMPARE(rowsOf(w->LISTBOX_ContactKeyList)->RowCount(), 2);
        QCOMPARE(rowsOf(w->LISTBOX_ContactKeyList)->LeaseAt(1)->Identifier, overdue->Identifier);
        opened = openedBy([&] { clickRow(w->LISTBOX_ContactKeyList, 1); });
        QCOMPARE(opened.sheet, QStringLiteral("WINDOW_Return"));
        QCOMPARE(opened.record, overdue->Identifier);

        w->ResetView(WINDOW_MAIN::View::Keys);
        // On the key card the open lease comes first, so row 0 is the lease's contact; clicking it
        // opens the contact editor and makes that contact current.
        w->GetInfoOfKey(out);
        opened = openedBy([&] { clickRow(w->LISTBOX_KeyContactList, 0); });
        QCOMPARE(opened.sheet, QStringLiteral("WINDOW_Contact"));
        QVERIFY(w->CurrentContact);
        QCOMPARE(w->CurrentContact->Identifier, anna->Identifier);

        // A row whose record has gone since the list was filled opens nothing: that is said
        // once, and the lists follow the file.
        for (QListView* list :
             {w->LISTBOX_Overdued, w->LISTBOX_Pending, w->LISTBOX_Free, w->LISTBOX_ContactKeyList}) {
            // Each pass rebuilds the rows, so every list is tested on fresh records that still
            // exist when the list is filled.
            emptyTables();
            const ContactPtr bob = person(QStringLiteral("Bob"), QStringLiteral("Stone"));
            const KeyPtr gone = AddKey(QStringLiteral("3"), QStringLiteral("Gone"), {}, KeyStatus::Out);
            QVERIFY(AddKey(QStringLiteral("4"), QStringLiteral("Free")));
            QVERIFY(AddLease(gone, bob, LeaseStatus::Open, kNow.addDays(-3), kNow.addDays(-1)));
            QVERIFY(AddLease(gone, bob, LeaseStatus::Open, kNow.addDays(-2), kNow.addDays(1)));
            w->ResetView(list == w->LISTBOX_ContactKeyList ? WINDOW_MAIN::View::Contacts
                                                           : WINDOW_MAIN::View::Overview);
            // The contact is made current and the card filled, so the contact's key list has rows
            // too. The view is chosen so that the list under test is visible.
            w->CurrentContact = bob;
            w->GetInfoOfContact(bob);
            QCOMPARE(list->model()->rowCount() > 0, true);
            // Leases and keys are removed directly in the file while the lists still show them.
            QVERIFY(Run(QStringLiteral("DELETE FROM Leases")));
            QVERIFY(Run(QStringLiteral("DELETE FROM Keys")));
            // The preset Yes answers the notice. The count rising by exactly one shows a single
            // message for the click.
            const int messages = platform::MessageBox::questionCount();
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            QCOMPARE(sheetOpenedBy([&] { clickRow(list, 0); }), QString());
            QCOMPARE(platform::MessageBox::questionCount(), messages + 1);
            QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedGone());
            // After the notice the list is refilled from the file, which now has no rows for it.
            QCOMPARE(list->model()->rowCount(), 0);
        }

        // A lease returned since the list was filled (here or by another program) opens no
        // return sheet either: nothing is left to take back.
        for (QListView* list : {w->LISTBOX_Overdued, w->LISTBOX_Pending, w->LISTBOX_ContactKeyList}) {
            // The available-keys list is left out of this loop because its rows are keys, not
            // leases.
            emptyTables();
            const ContactPtr bob = person(QStringLiteral("Bob"), QStringLiteral("Stone"));
            const KeyPtr late = AddKey(QStringLiteral("3"), QStringLiteral("Late"), {}, KeyStatus::Out);
            const KeyPtr due = AddKey(QStringLiteral("4"), QStringLiteral("Due"), {}, KeyStatus::Out);
            const LeasePtr lateLease =
                AddLease(late, bob, LeaseStatus::Open, kNow.addDays(-3), kNow.addDays(-1));
            const LeasePtr dueLease =
                AddLease(due, bob, LeaseStatus::Open, kNow.addDays(-2), kNow.addDays(1));
            QVERIFY(lateLease && dueLease);
            w->ResetView(list == w->LISTBOX_ContactKeyList ? WINDOW_MAIN::View::Contacts
                                                           : WINDOW_MAIN::View::Overview);
            w->CurrentContact = bob;
            w->GetInfoOfContact(bob);
            QVERIFY(list->model()->rowCount() > 0);
            // Both leases are returned through records::ReturnKey, so nothing open is left for any
            // of the three lists.
            QVERIFY(records::ReturnKey(lateLease.get(), nullptr));
            QVERIFY(records::ReturnKey(dueLease.get(), nullptr));
            const int messages = platform::MessageBox::questionCount();
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            QCOMPARE(sheetOpenedBy([&] { clickRow(list, 0); }), QString());
            QCOMPARE(platform::MessageBox::questionCount(), messages + 1);
            QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_ReturnedMeanwhile());
            // The list is refilled after the notice; with both leases returned, it has no rows.
            QCOMPARE(list->model()->rowCount(), 0);
        }
    }

    // ---- Contacts ----

    void contactSearch_data() {
        // Each row gives the search text and the exact row texts the list must show afterwards.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        // By family name, then first name: a company keeps its family name empty and comes first.
        const QStringList all{QStringLiteral("Acme"),         QStringLiteral("Miller,"),
                              QStringLiteral("Miller, Anna"), QStringLiteral("O'Brien, Pat"),
                              QStringLiteral("Sure, 100%"),   QStringLiteral("Jo Zed")};
        // The company has an empty family name and so sorts first; the person with no first name
        // reads "Miller," and sorts before the one with a first name.
        QTest::newRow("empty lists everyone, companies first") << QString() << all;
        // Text made of blanks only lists everyone, the same as an empty search.
        QTest::newRow("blanks only") << QStringLiteral("   ") << all;
        // Blanks around the text are ignored and case does not matter.
        QTest::newRow("part of a name, any case")
            << QStringLiteral(" mILL ")
            << QStringList{QStringLiteral("Miller,"), QStringLiteral("Miller, Anna")};
        // The quote is matched as a character in the name and does not break the query.
        QTest::newRow("a quote is a character")
            << QStringLiteral("O'Brien") << QStringList{QStringLiteral("O'Brien, Pat")};
        // Percent matches only a name that contains a percent sign.
        QTest::newRow("percent is a character")
            << QStringLiteral("%") << QStringList{QStringLiteral("Sure, 100%")};
        // As a wildcard the underscore would match the name with a quote; the empty result shows
        // it is taken literally.
        QTest::newRow("underscore is a character") << QStringLiteral("O_B") << QStringList{};
        // No name contains a backslash, so nothing may match.
        QTest::newRow("backslash is a character") << QStringLiteral("\\") << QStringList{};
        // A pattern that could take long to match as a wildcard finds nothing, because it is
        // matched as plain text.
        QTest::newRow("backtracking pattern") << QStringLiteral("%X%X%X%Y") << QStringList{};
        // Query text in the search finds nothing; contactSearch then checks that all six contacts
        // are still stored.
        QTest::newRow("statement text stays text")
            << QStringLiteral("x' OR 1=1; DELETE FROM Contacts; --") << QStringList{};
        // The search also looks at the company field of persons, so a person working at the
        // company matches along with the company itself.
        QTest::newRow("company name, also a person's")
            << QStringLiteral("acm") << QStringList{QStringLiteral("Acme"), QStringLiteral("Miller, Anna")};
    }

    void contactSearch() {
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        QVERIFY(person(QStringLiteral("Anna"), QStringLiteral("Miller"), QStringLiteral("Acme")));
        QVERIFY(person(QString(), QStringLiteral("Miller")));
        QVERIFY(person(QStringLiteral("Pat"), QStringLiteral("O'Brien")));
        QVERIFY(company(QStringLiteral("Acme")));
        QVERIFY(company(QString(), QString(), QStringLiteral("Jo"), QStringLiteral("Zed")));
        QVERIFY(person(QStringLiteral("100%"), QStringLiteral("Sure")));

        // Return searches at once, so the result does not depend on the typing delay.
        w->INPUT_ContactSearch->setText(search);
        QTest::keyClick(w->INPUT_ContactSearch, Qt::Key_Return);
        QCOMPARE(RowTexts(w->LISTBOX_Contacts), rows);
        // All six contacts are still in the file, so no search text changed the table.
        QCOMPARE(RowCount(QStringLiteral("Contacts")), 6);
    }

    void contactSearchWaitsForAPauseInTyping() {
        QVERIFY(person(QStringLiteral("Anna"), QStringLiteral("Miller")));
        QVERIFY(person(QStringLiteral("Bert"), QStringLiteral("Mitchell")));
        QVERIFY(person(QStringLiteral("Carl"), QStringLiteral("Norris")));
        w->SearchContacts();
        QCOMPARE(rowsOf(w->LISTBOX_Contacts)->RowCount(), 3);
        // Each search resets the model, so counting resets counts searches.
        QSignalSpy searches(rowsOf(w->LISTBOX_Contacts), &QAbstractItemModel::modelReset);

        typeInto(w->INPUT_ContactSearch, QStringLiteral("M"));
        // The cancel button appears as soon as the field has text, before any search has run.
        QVERIFY(!w->BUTTON_CancelContactSearch->isHidden());
        QVERIFY(w->SearchTimer->isActive());
        // Worked timing: "M" at tick T, "i" at T+20, the first timeout at T+50 and the second at
        // T+51. Nothing runs at T+50, although that is 50 ticks after the first key, so the delay
        // is counted from the last key and is longer than 30 ticks but no more than 31.
        advanceTicks(20);
        typeInto(w->INPUT_ContactSearch, QStringLiteral("i"));
        advanceTicks(30); // 30 ticks after the second key: not yet
        // The timer is fired by hand; the tick counter, not real time, decides whether the search
        // runs.
        QMetaObject::invokeMethod(w->SearchTimer, "timeout");
        QCOMPARE(searches.count(), 0);
        QCOMPARE(rowsOf(w->LISTBOX_Contacts)->RowCount(), 3);
        advanceTicks(1);
        QMetaObject::invokeMethod(w->SearchTimer, "timeout");
        QVERIFY(searches.count() > 0);
        QCOMPARE(RowTexts(w->LISTBOX_Contacts),
                 (QStringList{QStringLiteral("Miller, Anna"), QStringLiteral("Mitchell, Bert")}));
        // After the search the timer stops, so it does not fire again with nothing to do.
        QVERIFY(!w->SearchTimer->isActive());
        searches.clear();
        advanceTicks(100);
        // Another timeout 100 ticks later runs no second search.
        QMetaObject::invokeMethod(w->SearchTimer, "timeout");
        QCOMPARE(searches.count(), 0); // one search for two keystrokes

        // Return searches at once, and the pending search is dropped.
        typeInto(w->INPUT_ContactSearch, QStringLiteral("l"));
        // The search text is now "Mil", which only one family name contains.
        QTest::keyClick(w->INPUT_ContactSearch, Qt::Key_Return);
        QCOMPARE(RowTexts(w->LISTBOX_Contacts), QStringList{QStringLiteral("Miller, Anna")});
        QVERIFY(!w->SearchTimer->isActive());

        // Emptying the field searches nothing: the list keeps its rows, the cancel hides.
        w->INPUT_ContactSearch->clear();
        QVERIFY(w->BUTTON_CancelContactSearch->isHidden());
        QVERIFY(!w->SearchTimer->isActive());
        QCOMPARE(rowsOf(w->LISTBOX_Contacts)->RowCount(), 1);

        // A key search drops a contact search still waiting on the shared timer.
        typeInto(w->INPUT_ContactSearch, QStringLiteral("N"));
        // Typing into the contact field starts the shared timer again.
        QVERIFY(w->SearchTimer->isActive());
        // The key search runs at once and stops the shared timer, so the waiting contact search
        // never runs.
        typeInto(w->INPUT_KeySearch, QStringLiteral("x"));
        QVERIFY(!w->SearchTimer->isActive());
    }

    void cancelContactSearch() {
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        w->SearchContacts();
        // Clicking the row makes its contact current, so the cancel below has a current contact to
        // drop.
        clickRow(w->LISTBOX_Contacts, 0);
        QVERIFY(w->CurrentContact);
        typeInto(w->INPUT_ContactSearch, QStringLiteral("Mil"));

        press(w->BUTTON_CancelContactSearch);
        QVERIFY(w->INPUT_ContactSearch->text().isEmpty());
        QVERIFY(w->BUTTON_CancelContactSearch->isHidden());
        // Cancelling empties the contact list instead of listing everyone again; keys behave
        // differently, see cancelKeySearch.
        QCOMPARE(rowsOf(w->LISTBOX_Contacts)->RowCount(), 0);
        QVERIFY(w->TEXT_ContactInfo_1stLine->isHidden());
        QVERIFY(!w->CurrentContact);
        QVERIFY(!w->SearchTimer->isActive());
        doubleClickBelowRows(w->LISTBOX_Contacts); // nothing to open
    }

    void doubleClickBelowTheRowsEditsTheCurrentRecord() {
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const KeyPtr gate = AddKey(QStringLiteral("7"), QStringLiteral("Gate"));
        w->ResetView(WINDOW_MAIN::View::Contacts);
        w->SearchContacts();
        // Clicking a row makes its record current; a double-click on the empty area below the rows
        // then opens the editor on that record.
        clickRow(w->LISTBOX_Contacts, 0);
        QCOMPARE(sheetOpenedBy([&] { doubleClickBelowRows(w->LISTBOX_Contacts); }),
                 QStringLiteral("WINDOW_Contact"));

        w->ResetView(WINDOW_MAIN::View::Keys);
        w->SearchKeys();
        clickRow(w->LISTBOX_Keys, 0);
        QCOMPARE(sheetOpenedBy([&] { doubleClickBelowRows(w->LISTBOX_Keys); }), QStringLiteral("WINDOW_Key"));
        // With nothing current there is nothing to edit.
        press(w->BUTTON_CancelKeySearch);
        QCOMPARE(sheetOpenedBy([&] { doubleClickBelowRows(w->LISTBOX_Keys); }), QString());
        // The records are checked only here, after the views that rely on them.
        QVERIFY(anna && gate);
    }

    void staleContactRowIsNotCurrent() {
        QVERIFY(person(QStringLiteral("Anna"), QStringLiteral("Miller")));
        w->SearchContacts();
        // Another instance deletes the contact while this list still shows it.
        QVERIFY(Run(QStringLiteral("DELETE FROM Contacts")));
        // Clicking the stale row finds no stored contact: none becomes current and the card stays
        // hidden.
        clickRow(w->LISTBOX_Contacts, 0);
        QVERIFY(!w->CurrentContact);
        QVERIFY(w->TEXT_ContactInfo_1stLine->isHidden());
    }

    // ---- Contact card ----

    void cardLinesKeepDescenders() {
        // The lowest row of ink of a text drawn in ample room, and in the label's own box.
        const auto lowestInk = [](QWidget* widget) {
            // The background is taken from the top-right pixel. The scan runs up from the bottom
            // row and returns the first row holding any other colour, or -1 when nothing is drawn.
            const QImage image = widget->grab().toImage();
            const QRgb background = image.pixel(image.width() - 1, 0);
            for (int y = image.height() - 1; y >= 0; --y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != background)
                        return y;
            return -1;
        };
        for (QLabel* line : {w->TEXT_ContactInfo_1stLine, w->TEXT_ContactInfo_2ndLine,
                             w->TEXT_KeyInfo_1stLine, w->TEXT_HeaderPending}) {
            // The underscore and the letters g, j, p and q reach below the baseline, so the lowest
            // ink shows whether a label clips the bottom of its text.
            line->setText(QStringLiteral("_gjpq"));
            QLabel ample;
            ample.setFont(line->font());
            ample.setAlignment(line->alignment());
            ample.setText(line->text());
            // A label with the same font, alignment and width but three times the height cannot
            // clip; its lowest ink is where the text really ends.
            ample.resize(line->width(), line->height() * 3);
            const int needed = lowestInk(&ample);
            QVERIFY(needed > 0);
            // The object name in the failure message tells which label clipped.
            QVERIFY2(lowestInk(line) == needed, qPrintable(line->objectName()));
        }
        // Clears the card, whose two lines were overwritten above.
        w->ClearContactData();
    }

    void contactCard() {
        const ContactPtr anna =
            person(QStringLiteral("Anna"), QStringLiteral("Miller"), QStringLiteral("Acme"));
        // The extra fields are changed on the record and saved, so the card reads them back from
        // the file.
        anna->Email = QStringLiteral("anna@example.org");
        anna->Telefon = QStringLiteral("123");
        anna->CustomerNumber = QStringLiteral("card-1");
        QVERIFY(anna->Save());
        // The key number has blanks around it; the card shows it trimmed, as "Key 17".
        const KeyPtr k17 = AddKey(QStringLiteral(" 17 "), QStringLiteral("Front"));
        const KeyPtr k18 = AddKey(QStringLiteral("18"), QStringLiteral("Back"));
        const QDateTime start17 = kNow.addDays(-3), start18 = kNow.addDays(-1);
        QVERIFY(AddLease(k17, anna, LeaseStatus::Open, start17));
        QVERIFY(AddLease(k18, anna, LeaseStatus::Open, start18));
        // A returned lease does not appear in the contact's key list.
        QVERIFY(
            AddLease(k18, anna, LeaseStatus::Returned, kNow.addDays(-30), std::nullopt, kNow.addDays(-20)));
        // A lease without a start date shows empty brackets, "Key 18 ()", and comes first in the
        // list.
        QVERIFY(
            AddLease(k18, anna, LeaseStatus::Open, std::nullopt)); // written by other means: no start date

        w->ResetView(WINDOW_MAIN::View::Contacts);
        w->SearchContacts();
        clickRow(w->LISTBOX_Contacts, 0);
        // The current contact is the very record object the row holds, not a copy read again from
        // the file.
        QCOMPARE(w->CurrentContact.get(),
                 rowsOf(w->LISTBOX_Contacts)->ContactAt(0).get()); // the row's own record
        QCOMPARE(w->TEXT_ContactInfo_1stLine->text(), QStringLiteral("Anna Miller"));
        QCOMPARE(w->TEXT_ContactInfo_2ndLine->text(), QStringLiteral("Acme"));
        QCOMPARE(w->TEXT_ContactInfo_Email->text(), QStringLiteral("anna@example.org"));
        // The phone number is shown after a "Phone" prefix.
        QCOMPARE(w->TEXT_ContactInfo_Telefon->text(), QStringLiteral("Phone 123"));
        // The fax line stays visible even when it is empty.
        QCOMPARE(w->TEXT_ContactInfo_Telefax->text(), QString());
        QVERIFY(!w->TEXT_ContactInfo_Telefax->isHidden());
        QVERIFY(!w->BUTTON_EditInAdressbook->isHidden());
        QVERIFY(!w->BUTTON_ContactDelete->isHidden() && !w->BUTTON_ContactEdit->isHidden() &&
                !w->BUTTON_ContactLease->isHidden() && !w->PIC_ContactInfo_Picture->isHidden());
        // Held keys: open leases only, newest first; an unset start date reads empty.
        QCOMPARE(
            RowTexts(w->LISTBOX_ContactKeyList),
            (QStringList{QStringLiteral("Key 18 ()"), QStringLiteral("Key 18 (%1)").arg(shortDate(start18)),
                         QStringLiteral("Key 17 (%1)").arg(shortDate(start17))}));
        QVERIFY(!w->TEXT_PendingKeys->isHidden());
        QVERIFY(inkOf(paintContactPicture()) > 0); // no stored picture: the person picture

        // A stored picture fills the canvas, scaled.
        QImage red(128, 128, QImage::Format_RGB32);
        red.fill(Qt::red);
        anna->Image = red;
        QVERIFY(anna->Save());
        // The card is filled again so it reads the stored picture.
        w->GetInfoOfContact(anna);
        const QImage painted = paintContactPicture();
        // A 128x128 picture scaled onto the 48x48 canvas is drawn at both corners, so it covers
        // the whole canvas.
        QCOMPARE(painted.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(painted.pixel(47, 47), qRgb(255, 0, 0));

        // A company without a company name; no keys, no address-book card.
        const ContactPtr jo =
            company(QString(), QStringLiteral("Dept. 4"), QStringLiteral("Jo"), QStringLiteral("Zed"));
        // For a company without a company name, the first line is the first and family name and
        // the second line is the second company line.
        w->GetInfoOfContact(jo);
        QCOMPARE(w->TEXT_ContactInfo_1stLine->text(), QStringLiteral("Jo Zed"));
        QCOMPARE(w->TEXT_ContactInfo_2ndLine->text(), QStringLiteral("Dept. 4"));
        QVERIFY(w->BUTTON_EditInAdressbook->isHidden());
        QVERIFY(!w->LISTBOX_ContactKeyList->isHidden());
        // With no open leases the list stays visible while its caption hides.
        QVERIFY(w->TEXT_PendingKeys->isHidden());

        // A person without a first name: the family name after a blank.
        w->GetInfoOfContact(person(QString(), QStringLiteral("Solo")));
        // With no first name the line begins with the blank before the family name.
        QCOMPARE(w->TEXT_ContactInfo_1stLine->text(), QStringLiteral(" Solo"));

        // A contact deleted elsewhere, or never stored: the card stays empty and hidden.
        QVERIFY(Run(QStringLiteral("DELETE FROM Contacts WHERE Identifier = ?"), {jo->Identifier}));
        // A contact whose row is gone leaves the card hidden.
        w->GetInfoOfContact(jo);
        QVERIFY(w->TEXT_ContactInfo_1stLine->isHidden());
        // A contact that was never stored leaves the card hidden as well.
        w->GetInfoOfContact(std::make_shared<OBJECT_Contact>());
        QVERIFY(w->LISTBOX_ContactKeyList->isHidden());
    }

    // Another program renames a contact and lends her a key in one commit while her card is
    // read: whichever read of the card the commit lands after, the name and the keys she holds
    // are those of one saved state.
    void contactCardShowsOneSavedState() {
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const KeyPtr gate = AddKey(QStringLiteral("1"), QStringLiteral("Gate"));
        QVERIFY(anna && gate);
        // Tells renameAndLend which way to change the file next, so its calls alternate between
        // the two states.
        bool lent = false;
        const auto renameAndLend = [&] {
            // Rename and lease change go through one transaction and land together at Commit, so
            // no read can see only half of the change.
            const auto connection = TheCore().Connection();
            QVERIFY(connection);
            platform::Transaction change(*connection);
            // The first call renames the contact and lends the key; the next restores the name,
            // closes that lease and marks the key available again, and so on.
            QVERIFY(connection->SQLExecute(
                QStringLiteral("UPDATE Contacts SET Vorname = ? WHERE Identifier = ?"),
                {lent ? QStringLiteral("Anna") : QStringLiteral("Hanna"), anna->Identifier}));
            if (lent)
                QVERIFY(connection->SQLExecute(
                    QStringLiteral("UPDATE Leases SET Status = 0 WHERE Status = 1 AND KeyID = ?"),
                    {gate->Identifier}));
            else
                QVERIFY(connection->SQLExecute(
                    QStringLiteral("INSERT INTO Leases (KeyID, ContactID, Status, KeyNumber, Shortname) "
                                   "VALUES (?, ?, 1, ?, ?)"),
                    {gate->Identifier, anna->Identifier, gate->KeyNumber, gate->Shortname}));
            QVERIFY(connection->SQLExecute(QStringLiteral("UPDATE Keys SET Status = ? WHERE Identifier = ?"),
                                           {lent ? 0 : 1, gate->Identifier}));
            QVERIFY(change.Commit());
            lent = !lent;
        };
        // The card's state is compared as the first line followed by the texts of the key rows.
        const auto card = [this] {
            return QStringList{w->TEXT_ContactInfo_1stLine->text()} + RowTexts(w->LISTBOX_ContactKeyList);
        };
        const QStringList before{QStringLiteral("Anna Miller")};
        const QStringList after{QStringLiteral("Hanna Miller"), QStringLiteral("Key 1 ()")};

        // The scope guard removes the read hook when the test ends, even when a check returns
        // early.
        const auto unhook = qScopeGuard([] { testsupport::OnFileStep(testsupport::FileStep::Read, 0, {}); });
        // A hook without an action only counts reads, giving the number of reads one filling of
        // the card takes.
        testsupport::OnFileStep(testsupport::FileStep::Read, 0, {});
        w->GetInfoOfContact(anna);
        QCOMPARE(card(), before);
        const int reads = testsupport::FileSteps();
        // At least three reads are needed so that the commit can land between reads and not only
        // before or after all of them.
        QVERIFY(reads > 2);
        for (int read = 1; read <= reads; ++read) {
            // Each pass commits right after read number read. The state flips with every commit,
            // so either expected card may be current when a pass starts.
            testsupport::OnFileStep(testsupport::FileStep::Read, read, renameAndLend);
            w->GetInfoOfContact(anna);
            // The hooked read was reached, so the commit really happened during this filling of
            // the card.
            QVERIFY2(testsupport::FileSteps() >= read, qPrintable(QString::number(read)));
            const QStringList shown = card();
            QVERIFY2(shown == before || shown == after,
                     qPrintable(QStringLiteral("the commit after read %1 of %2: %3")
                                    .arg(read)
                                    .arg(reads)
                                    .arg(shown.join(QStringLiteral(" | ")))));
        }
    }

    void contactDeleteAsksFirst() {
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const ContactPtr bert = person(QStringLiteral("Bert"), QStringLiteral("Brown"));
        // Both keys are marked out and each is lent to a different contact.
        const KeyPtr gate = AddKey(QStringLiteral("1"), QStringLiteral("Gate"), {}, KeyStatus::Out);
        const KeyPtr door = AddKey(QStringLiteral("2"), QStringLiteral("Door"), {}, KeyStatus::Out);
        const LeasePtr gateLease = AddLease(gate, anna, LeaseStatus::Open, kNow.addDays(-2), kNow.addDays(2));
        const LeasePtr doorLease = AddLease(door, bert, LeaseStatus::Open, kNow.addDays(-1), kNow.addDays(2));
        QVERIFY(gateLease && doorLease);
        refreshOverview();
        w->SearchContacts();
        // The row is found by its text because the sort order decides its position.
        const int row = RowOf(w->LISTBOX_Contacts, QStringLiteral("Miller, Anna"));
        clickRow(w->LISTBOX_Contacts, row);
        QVERIFY(w->CurrentContact);
        // The count of questions so far; each question raised below must add exactly one.
        const int asked = platform::MessageBox::questionCount();

        // No: nothing changes.
        platform::MessageBox::setNextAnswer(platform::MessageBox::No);
        // With No preset, the question is asked and answered without showing a box.
        press(w->BUTTON_ContactDelete);
        QCOMPARE(platform::MessageBox::questionCount(), asked + 1);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_ContactDelete());
        QCOMPARE(RowCount(QStringLiteral("Contacts")), 2);
        QVERIFY(w->CurrentContact && !w->TEXT_ContactInfo_1stLine->isHidden());

        // Yes, but the statement fails: the contact stays in its list and on its card.
        QVERIFY(Run(QStringLiteral("CREATE TRIGGER refuse_delete_contact BEFORE DELETE ON Contacts "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // The trigger created just above aborts every delete on Contacts, so the delete statement
        // fails after the Yes.
        deleteAnsweringYes(w->BUTTON_ContactDelete);
        QCOMPARE(RowCount(QStringLiteral("Contacts")), 2);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_DeleteFailed());
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedNotWritten());
        QVERIFY(w->CurrentContact && !w->TEXT_ContactInfo_1stLine->isHidden());
        // Both contacts are still listed.
        QCOMPARE(rowsOf(w->LISTBOX_Contacts)->RowCount(), 2);
        // The trigger is dropped here; if the test stops earlier, emptyTables drops it before the
        // next test.
        QVERIFY(Run(QStringLiteral("DROP TRIGGER refuse_delete_contact")));

        // Yes while she holds the gate: gone from the file, the list and the card.
        deleteAnsweringYes(w->BUTTON_ContactDelete);
        // With the trigger gone, the same delete succeeds.
        QVERIFY(!w->CurrentContact);
        QVERIFY(w->TEXT_ContactInfo_1stLine->isHidden());
        QCOMPARE(RowTexts(w->LISTBOX_Contacts), QStringList{QStringLiteral("Brown, Bert")});
        // The contact counter follows the delete at once.
        QCOMPARE(w->NumberOfContacts, 1);
        // Her lease stays open under her name, and the gate stays out ...
        QCOMPARE(RowTexts(w->LISTBOX_Pending), (QStringList{QStringLiteral("No. 2 Door\nBert Brown"),
                                                            QStringLiteral("No. 1 Gate\nAnna Miller")}));
        // Neither the lease nor the key is touched by deleting the contact: both still have status
        // 1.
        QCOMPARE(status(QStringLiteral("Leases"), gateLease->Identifier), 1);
        QCOMPARE(status(QStringLiteral("Keys"), gate->Identifier), 1);

        // ... until it comes back through the return sheet on her lease.
        returnThroughOverview(w->LISTBOX_Pending, QStringLiteral("No. 1 Gate\nAnna Miller"),
                              [&](WINDOW_Return* sheet) {
                                  // The return sheet opens on the key of the lease although its
                                  // contact is gone.
                                  QVERIFY(sheet->ThisKey);
                                  QCOMPARE(sheet->ThisKey->Identifier, gate->Identifier);
                              });
        // Only the returned lease and its key go to 0; the other contact's lease stays open.
        QCOMPARE(status(QStringLiteral("Leases"), gateLease->Identifier), 0);
        QCOMPARE(status(QStringLiteral("Keys"), gate->Identifier), 0);
        QCOMPARE(status(QStringLiteral("Leases"), doorLease->Identifier), 1);
        QCOMPARE(RowTexts(w->LISTBOX_Pending), QStringList{QStringLiteral("No. 2 Door\nBert Brown")});
        // A key without a serial number shows a one-line row in the available list.
        QCOMPARE(RowTexts(w->LISTBOX_Free), QStringList{QStringLiteral("No. 1 Gate")});

        // Without a current contact nothing is asked.
        const int before = platform::MessageBox::questionCount();
        // With no current contact, pressing delete asks nothing.
        press(w->BUTTON_ContactDelete);
        QCOMPARE(platform::MessageBox::questionCount(), before);
    }

    // ---- Keys ----

    void keySearch_data() {
        // Each row gives the search text and the exact key rows expected, in order.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        // Key numbers compare as text: 9 before 100 before 10.
        const QStringList all{QStringLiteral("No.9 Cellar"), QStringLiteral("No.1_2 Lab\\"),
                              QStringLiteral("No.100"), QStringLiteral("No.10 Gate"),
                              QStringLiteral("Tom's shed")};
        // Worked order: comparing as text, "9" beats "1_2" on the first character, "1_2" beats
        // "100" because '_' sorts after '0', and "100" beats "10" because it is longer with the
        // same beginning. A key without a number comes last.
        QTest::newRow("empty: by number as text, descending, no number last") << QString() << all;
        QTest::newRow("blanks only") << QStringLiteral("  ") << all;
        // A part of a key number matches, here both numbers that begin with 10.
        QTest::newRow("part of a number")
            << QStringLiteral("10") << QStringList{QStringLiteral("No.100"), QStringLiteral("No.10 Gate")};
        QTest::newRow("a quote is a character")
            << QStringLiteral("Tom's") << QStringList{QStringLiteral("Tom's shed")};
        // As a wildcard, percent would match every key; the empty result shows it is taken
        // literally.
        QTest::newRow("percent is a character") << QStringLiteral("%") << QStringList{};
        // As a wildcard, the underscore would also match 10 and 100; only the key number that
        // contains an underscore matches.
        QTest::newRow("underscore is a character")
            << QStringLiteral("1_") << QStringList{QStringLiteral("No.1_2 Lab\\")};
        // The backslash matches only the short name ending in one.
        QTest::newRow("backslash is a character")
            << QStringLiteral("\\") << QStringList{QStringLiteral("No.1_2 Lab\\")};
        // Query text finds nothing; keySearch checks afterwards that all five keys are still
        // stored.
        QTest::newRow("statement text stays text")
            << QStringLiteral("'; DROP TABLE Keys; --") << QStringList{};
    }

    void keySearch() {
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        QVERIFY(AddKey(QStringLiteral("10"), QStringLiteral("Gate")));
        QVERIFY(AddKey(QStringLiteral("9"), QStringLiteral("Cellar")));
        QVERIFY(AddKey(QStringLiteral("100"), QString()));
        QVERIFY(AddKey(QString(), QStringLiteral("Tom's shed")));
        QVERIFY(AddKey(QStringLiteral("1_2"), QStringLiteral("Lab\\")));

        // Setting another text first makes the next setText a real change even for an empty
        // search, since the field only reacts to changes.
        w->INPUT_KeySearch->setText(QStringLiteral("zz"));
        w->INPUT_KeySearch->setText(search); // every change searches at once
        QCOMPARE(RowTexts(w->LISTBOX_Keys), rows);
        // The cancel button shows for any non-empty text, including text made only of blanks.
        QCOMPARE(!w->BUTTON_CancelKeySearch->isHidden(), !search.isEmpty());
        // The key search runs at once and does not use the delay timer.
        QVERIFY(!w->SearchTimer->isActive());
        QCOMPARE(RowCount(QStringLiteral("Keys")), 5);
        // Return repeats the search and gives the same rows.
        QTest::keyClick(w->INPUT_KeySearch, Qt::Key_Return);
        QCOMPARE(RowTexts(w->LISTBOX_Keys), rows);
    }

    void cancelKeySearch() {
        QVERIFY(AddKey(QStringLiteral("1"), QStringLiteral("A")));
        QVERIFY(AddKey(QStringLiteral("2"), QStringLiteral("B")));
        typeInto(w->INPUT_KeySearch, QStringLiteral("A"));
        // Only key "A" matches, so it is the one row.
        QCOMPARE(rowsOf(w->LISTBOX_Keys)->RowCount(), 1);
        clickRow(w->LISTBOX_Keys, 0);
        QVERIFY(w->CurrentKey && !w->TEXT_KeyInfo_1stLine->isHidden());

        press(w->BUTTON_CancelKeySearch);
        QVERIFY(w->INPUT_KeySearch->text().isEmpty());
        QVERIFY(w->BUTTON_CancelKeySearch->isHidden());
        // Unlike the contact search, cancelling lists every key again: both rows return.
        QCOMPARE(rowsOf(w->LISTBOX_Keys)->RowCount(), 2);
        QVERIFY(!w->CurrentKey);
        QVERIFY(w->TEXT_KeyInfo_1stLine->isHidden());
    }

    void aBigRefillIsOneReset() {
        // The recursive query inserts 10000 available keys, numbered 1 to 10000, in a single
        // statement.
        QVERIFY(Run(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
            "INSERT INTO Keys (Shortname, KeyNumber, Status) SELECT 'Key ' || i, i, 0 FROM n")));
        QSignalSpy resets(rowsOf(w->LISTBOX_Keys), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(rowsOf(w->LISTBOX_Keys), &QAbstractItemModel::rowsInserted);
        // The whole list is filled in one search.
        w->SearchKeys();
        QCOMPARE(rowsOf(w->LISTBOX_Keys)->RowCount(), 10000);
        // No rows are inserted one by one; the model is reset instead.
        QCOMPARE(inserts.count(), 0);
        QVERIFY(resets.count() <= 2); // emptied, then filled in one piece
    }

    // A long list builds a row when it is first asked for, once: the record a click hands on
    // is the row's own from then on, and the height of a row builds none.
    void rowsAreBuiltWhenFirstAskedFor() {
        // The argument is the row height, as the size hint of 30 below shows.
        RecordListModel rows(30);
        int built = 0;
        // SetRows takes the row count and a builder that runs only when a row is first needed;
        // built counts those runs.
        rows.SetRows(3, [&built](int row) {
            ++built;
            auto contact = std::make_shared<OBJECT_Contact>();
            contact->Identifier = row + 1;
            return ListRow{QString::number(row), contact, nullptr};
        });
        QCOMPARE(rows.RowCount(), 3);
        // Asking for a row's size needs no row to be built.
        QCOMPARE(rows.data(rows.index(2), Qt::SizeHintRole).toSize().height(), 30);
        QCOMPARE(built, 0);
        // Asking for the text of row 1 builds that row: its text is the row number, "1".
        QCOMPARE(rows.Text(1), QStringLiteral("1"));
        const ContactPtr first = rows.ContactAt(1);
        // The second request returns the same object, so the row was built once and kept; built
        // stays at 1.
        QCOMPARE(rows.ContactAt(1).get(), first.get());
        QCOMPARE(first->Identifier, 2);
        QCOMPARE(built, 1);
        // Row 3 is past the end, so no contact comes back.
        QVERIFY(!rows.ContactAt(3));
        // An appended row is already built and adds no builder call.
        rows.AddRow(ListRow{QStringLiteral("added"), std::monostate(), nullptr});
        QCOMPARE(rows.Text(3), QStringLiteral("added"));
        QCOMPARE(built, 1);
    }

    // ---- Key card ----

    void keyCard() {
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const ContactPtr bert = person(QStringLiteral("Bert"), QStringLiteral("Brown"));
        const KeyPtr gate = AddKey(QStringLiteral("7"), QStringLiteral("Gate"), QStringLiteral("S-1"));
        // The description is saved with a line break, which the card keeps.
        gate->Description = QStringLiteral("Rusty\nsecond line");
        QVERIFY(gate->Save());
        const QDateTime s1 = kNow.addDays(-40), e1 = kNow.addDays(-35), s2 = kNow.addDays(-20),
                        e2 = kNow.addDays(-18);
        // The leases differ in start date, end date and contact, so the history order can be seen.
        QVERIFY(AddLease(gate, bert, LeaseStatus::Returned, s1, std::nullopt, e1));
        QVERIFY(AddLease(gate, anna, LeaseStatus::Open, kNow.addDays(-2)));
        QVERIFY(AddLease(gate, bert, LeaseStatus::Returned, s2, std::nullopt, e2));
        // A returned lease without a contact and without an end date, shown with an empty name and
        // an open range.
        QVERIFY(AddLease(gate, nullptr, LeaseStatus::Returned, kNow.addDays(-10), std::nullopt,
                         std::nullopt)); // no end date, no contact

        w->SearchKeys();
        clickRow(w->LISTBOX_Keys, 0);
        // The current key is the row's own record object.
        QCOMPARE(w->CurrentKey.get(), rowsOf(w->LISTBOX_Keys)->KeyAt(0).get());
        QCOMPARE(w->TEXT_KeyInfo_1stLine->text(), QStringLiteral("Gate"));
        QCOMPARE(w->TEXT_KeyInfo_2ndLine->text(), QStringLiteral("S-1"));
        QCOMPARE(w->TEXT_KeyDescription->text(), QStringLiteral("Rusty\nsecond line"));
        for (QWidget* shown :
             std::initializer_list<QWidget*>{w->BUTTON_KeyDelete, w->BUTTON_KeyEdit, w->BUTTON_KeyLease,
                                             w->BUTTON_KeyReturn, w->TEXT_KeyHistory})
            QVERIFY(!shown->isHidden());
        // Open first, then the latest start first.
        QCOMPARE(RowTexts(w->LISTBOX_KeyContactList),
                 (QStringList{QStringLiteral("Anna Miller (Pending)"),
                              QStringLiteral(" (%1-)").arg(shortDate(kNow.addDays(-10))),
                              QStringLiteral("Bert Brown (%1-%2)").arg(shortDate(s2), shortDate(e2)),
                              QStringLiteral("Bert Brown (%1-%2)").arg(shortDate(s1), shortDate(e1))}));
        // Each history row holds the identifier of its contact, here the contact of the open
        // lease.
        QCOMPARE(rowsOf(w->LISTBOX_KeyContactList)->IdentifierAt(0), anna->Identifier);
        // Open leases and returned leases show different icons.
        QCOMPARE(rowsOf(w->LISTBOX_KeyContactList)->Icon(0), user_male16());
        QCOMPARE(rowsOf(w->LISTBOX_KeyContactList)->Icon(2), user_male16gray());

        // A key without leases: the history is shown empty, its caption hidden.
        w->GetInfoOfKey(AddKey(QStringLiteral("8"), QStringLiteral("Bare")));
        // A key without leases still shows its history list, with no rows.
        QVERIFY(!w->LISTBOX_KeyContactList->isHidden());
        QVERIFY(w->TEXT_KeyHistory->isHidden());
    }

    void historyRowOpensItsContact() {
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const ContactPtr gone = person(QStringLiteral("Gone"), QStringLiteral("Away"));
        const KeyPtr gate = AddKey(QStringLiteral("7"), QStringLiteral("Gate"));
        QVERIFY(AddLease(gate, anna, LeaseStatus::Open, kNow.addDays(-1)));
        QVERIFY(
            AddLease(gate, gone, LeaseStatus::Returned, kNow.addDays(-9), std::nullopt, kNow.addDays(-8)));
        QVERIFY(AddLease(gate, nullptr, LeaseStatus::Returned, kNow.addDays(-19), std::nullopt,
                         kNow.addDays(-18)));
        // The contact of the returned lease is deleted, so its history row points at a contact
        // that no longer exists.
        QVERIFY(Run(QStringLiteral("DELETE FROM Contacts WHERE Identifier = ?"), {gone->Identifier}));
        w->GetInfoOfKey(gate);
        // Row 0 is the open lease, row 1 the lease of the deleted contact and row 2 the lease
        // without a contact.
        QCOMPARE(rowsOf(w->LISTBOX_KeyContactList)->RowCount(), 3);

        // No contact (identifier 0) and a deleted contact: nothing happens.
        clickRow(w->LISTBOX_KeyContactList, 2);
        // Neither click makes a contact current or fills the card.
        clickRow(w->LISTBOX_KeyContactList, 1);
        QVERIFY(!w->CurrentContact);
        QVERIFY(w->TEXT_ContactInfo_1stLine->isHidden());

        // The row of the open lease opens the contact editor and makes that contact current.
        QCOMPARE(sheetOpenedBy([&] { clickRow(w->LISTBOX_KeyContactList, 0); }),
                 QStringLiteral("WINDOW_Contact"));
        QVERIFY(w->CurrentContact);
        QCOMPARE(w->CurrentContact->Identifier, anna->Identifier);
        QCOMPARE(w->TEXT_ContactInfo_1stLine->text(), QStringLiteral("Anna Miller"));
    }

    void keyDeleteAsksFirst() {
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const ContactPtr bert = person(QStringLiteral("Bert"), QStringLiteral("Brown"));
        // Gate and Shed are out and Door is available; Gate is overdue by one hour and Shed by
        // two.
        const KeyPtr gate = AddKey(QStringLiteral("7"), QStringLiteral("Gate"), {}, KeyStatus::Out);
        QVERIFY(AddKey(QStringLiteral("8"), QStringLiteral("Door")));
        const KeyPtr shed = AddKey(QStringLiteral("9"), QStringLiteral("Shed"), {}, KeyStatus::Out);
        const LeasePtr gateLease =
            AddLease(gate, anna, LeaseStatus::Open, kNow.addDays(-1), kNow.addSecs(-3600));
        const LeasePtr shedLease =
            AddLease(shed, bert, LeaseStatus::Open, kNow.addDays(-2), kNow.addSecs(-7200));
        QVERIFY(gateLease && shedLease);
        refreshOverview();
        // Only "Gate" contains an "a", so the key list has a single row.
        typeInto(w->INPUT_KeySearch, QStringLiteral("a")); // Gate only
        QCOMPARE(rowsOf(w->LISTBOX_Keys)->RowCount(), 1);
        clickRow(w->LISTBOX_Keys, 0);

        platform::MessageBox::setNextAnswer(platform::MessageBox::No);
        press(w->BUTTON_KeyDelete);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_KeyDelete());
        // All three keys are still stored after the No.
        QCOMPARE(RowCount(QStringLiteral("Keys")), 3);
        QVERIFY(w->CurrentKey);

        QVERIFY(Run(QStringLiteral("CREATE TRIGGER refuse_delete_key BEFORE DELETE ON Keys "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // The trigger created above makes the delete statement fail.
        deleteAnsweringYes(w->BUTTON_KeyDelete);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_DeleteFailed());
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedNotWritten());
        QVERIFY(w->CurrentKey && !w->TEXT_KeyInfo_1stLine->isHidden());
        // The key stays in the list and on the card.
        QCOMPARE(rowsOf(w->LISTBOX_Keys)->RowCount(), 1);
        QCOMPARE(RowCount(QStringLiteral("Keys")), 3);
        // Dropped again; emptyTables covers a test that stops before this line.
        QVERIFY(Run(QStringLiteral("DROP TRIGGER refuse_delete_key")));

        // Yes while the gate is out: gone from the file, the card and the key list.
        deleteAnsweringYes(w->BUTTON_KeyDelete);
        // With the trigger gone, the delete succeeds: no current key and a hidden card.
        QVERIFY(!w->CurrentKey);
        QVERIFY(w->TEXT_KeyInfo_1stLine->isHidden());
        // The key list is rerun with the same search text and now finds nothing.
        QCOMPARE(w->INPUT_KeySearch->text(), QStringLiteral("a")); // the search text stays
        QCOMPARE(rowsOf(w->LISTBOX_Keys)->RowCount(), 0);
        QCOMPARE(RowCount(QStringLiteral("Keys")), 2);
        // Only Door is available. In the overdue list that follows, the deleted key's lease keeps
        // its number and short name, which the Leases table stores with each lease, and is listed
        // first because it is due later.
        QCOMPARE(RowTexts(w->LISTBOX_Free), QStringList{QStringLiteral("No. 8 Door")});
        // Its lease stays open in the Overview, under the names it was lent with.
        QCOMPARE(RowTexts(w->LISTBOX_Overdued), (QStringList{QStringLiteral("No. 7 Gate\nAnna Miller"),
                                                             QStringLiteral("No. 9 Shed\nBert Brown")}));

        // Opened from there, the return sheet shows that key alone, and Save closes that lease
        // and no other.
        returnThroughOverview(
            w->LISTBOX_Overdued, QStringLiteral("No. 7 Gate\nAnna Miller"), [](WINDOW_Return* sheet) {
                // The sheet says that the key of this lease is gone and lists that key alone, with
                // its number in brackets.
                QCOMPARE(sheet->TEXT_SelectKeyForReturn->text(), Fendrel::TEXT_LeaseKeyGone());
                QCOMPARE(RowTexts(sheet->KeyRows()), QStringList{QStringLiteral("Gate(No. 7)")});
                // Ok is enabled, so the lease can be returned without its key record.
                QVERIFY(sheet->BUTTON_Ok->isEnabled());
            });
        // Only the gate's lease is closed; Shed's lease and Shed itself stay out.
        QCOMPARE(status(QStringLiteral("Leases"), gateLease->Identifier), 0);
        QCOMPARE(status(QStringLiteral("Leases"), shedLease->Identifier), 1);
        QCOMPARE(status(QStringLiteral("Keys"), shed->Identifier), 1);
        // The Overview follows the return: only Shed is overdue, and no key became available.
        QCOMPARE(RowTexts(w->LISTBOX_Overdued), QStringList{QStringLiteral("No. 9 Shed\nBert Brown")});
        QCOMPARE(RowTexts(w->LISTBOX_Free), QStringList{QStringLiteral("No. 8 Door")});
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every test slot. The moc
// include is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestViews)
#include "test_views.moc"
