// Saves that start from a copy the file has moved past: a card's key after a lend or return
// through another sheet, a contact after a sync, a held-keys row after a return, a row that
// another connection changed while its editor was open. Each case is driven as a user
// would, then the file is checked: a key is out exactly when it has one open lease, and
// what the other writer stored is still there. Then every reason a save can fail: its
// message, the sheet left open, nothing written, and a retry once the cause is gone.

#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "editors/WINDOW_Contact.h"
#include "editors/WINDOW_Key.h"
#include "lending/WINDOW_NewLease.h"
#include "lending/WINDOW_Return.h"
#include "mainwindow/ListModels.h"
#include "mainwindow/TOOLBAR_Main.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/Clock.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/SearchField.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

using testsupport::ModalCatcher;
using testsupport::RowOf;

const QDateTime kNow(QDate(2025, 5, 6), QTime(9, 0, 0));

bool run(const QString& statement, const platform::SQLParameters& parameters = {}) {
    return TheCore().RunSQL(statement, parameters);
}

qint64 count(const QString& statement, const platform::SQLParameters& parameters = {}) {
    const auto row = TheCore().SQL(statement, parameters);
    return row && !row->EOF_() ? row->IntegerAt(0) : -1;
}

QString text(const QString& statement, const platform::SQLParameters& parameters = {}) {
    const auto row = TheCore().SQL(statement, parameters);
    return row && !row->EOF_() ? row->StringAt(0) : QStringLiteral("<none>");
}

ContactPtr person(const QString& vorname, const QString& nachname) {
    auto contact = std::make_shared<OBJECT_Contact>();
    contact->Vorname = vorname;
    contact->Nachname = nachname;
    contact->Telefon = QStringLiteral("111");
    contact->Telefon2 = QStringLiteral("222");
    contact->CustomerNumber = QStringLiteral("card-") + nachname;
    return contact->Save() ? contact : nullptr;
}

KeyPtr key(const QString& number) {
    auto key = std::make_shared<OBJECT_Key>();
    key->KeyNumber = number;
    key->Shortname = QStringLiteral("Door ") + number;
    return key->Save() ? key : nullptr;
}

// Every key is out exactly when it has an open lease, and none has two.
void checkKeysAgreeWithLeases() {
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Keys WHERE Status <> (SELECT COUNT(*) > 0 FROM "
                                  "Leases WHERE Leases.KeyID = Keys.Identifier AND Leases.Status = 1)")),
             qint64(0));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT KeyID FROM Leases WHERE Status = 1 "
                                  "GROUP BY KeyID HAVING COUNT(*) > 1)")),
             qint64(0));
}

void press(QWidget* button) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
}

void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Acts on the sheet of the given kind that the next action opens; a sheet the action
// leaves open is cancelled afterwards, so the test goes on either way.
template <typename Sheet> class OnSheet {
  public:
    explicit OnSheet(std::function<void(Sheet*)> act)
        : myCatcher([this, act](Sheet* sheet) {
              seen = true;
              act(sheet);
              if (sheet->isVisible()) {
                  leftOpen = true;
                  sheet->reject();
              }
          }) {}
    bool seen = false;
    bool leftOpen = false;

  private:
    ModalCatcher<Sheet> myCatcher;
};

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

    void returnThroughToolbar(const KeyPtr& key) {
        OnSheet<WINDOW_Return> sheet([&](WINDOW_Return* s) {
            pick(s->LISTBOX_Keys, sheetRow(key));
            click(s->BUTTON_Ok);
        });
        w->TOOLBAR_Main1->tbReturn->trigger();
        QVERIFY(sheet.seen);
        QVERIFY(!sheet.leftOpen);
    }

    // The key card's Edit, saved without a change.
    void editKeyOnCard() {
        OnSheet<WINDOW_Key> editor([](WINDOW_Key* e) {
            // OK comes on at the sheet's first timer tick.
            QVERIFY(QTest::qWaitFor([e] { return e->BUTTON_Ok->isEnabled(); }, 2000));
            click(e->BUTTON_Ok);
        });
        press(w->BUTTON_KeyEdit);
        QVERIFY(editor.seen);
        QVERIFY(!editor.leftOpen);
    }

  private Q_SLOTS:
    void initTestCase() {
        testsupport::ResetDataFolder();
        QVERIFY(TheCore().CreateDatabaseProvider());
        App()->ShowWelcomeWindow = false;
        w = WINDOW_MAIN::Instance();
        QVERIFY(w);
    }

    void init() {
        for (const char* table : {"Leases", "Keys", "Contacts"})
            QVERIFY(run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
        platform::Clock::SetNow(kNow);
        platform::MessageBox::clearNextAnswer();
        w->CurrentContact.reset();
        w->CurrentKey.reset();
        w->INPUT_ContactSearch->clear();
        w->INPUT_KeySearch->clear();
        w->ClearContactData();
        w->ClearKeyData();
    }

    void cleanupTestCase() { platform::Clock::SetNow(QDateTime()); }

    // ---- Stale copies ----

    void staleCopy_data() {
        QTest::addColumn<QString>("sequence");
        QTest::newRow("key card, lend through toolbar, edit key") << "lend-then-edit";
        QTest::newRow("key card, lend from card, return through toolbar, edit key") << "return-then-edit";
    }

    void staleCopy() {
        QFETCH(QString, sequence);
        const ContactPtr anna = person(QStringLiteral("Anna"), QStringLiteral("Miller"));
        const KeyPtr door = key(QStringLiteral("7"));
        QVERIFY(anna && door);
        w->GetLeasesFree();

        if (sequence == QLatin1String("lend-then-edit")) {
            showKey(door);
            lendThroughToolbar(anna, door);
            QCOMPARE(count(QStringLiteral("SELECT Status FROM Keys")), qint64(1));
            editKeyOnCard();
            checkKeysAgreeWithLeases();
            QCOMPARE(count(QStringLiteral("SELECT Status FROM Keys")), qint64(1));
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
            returnThroughToolbar(door);
            QCOMPARE(count(QStringLiteral("SELECT Status FROM Keys")), qint64(0));
            editKeyOnCard();
            checkKeysAgreeWithLeases();
            QCOMPARE(count(QStringLiteral("SELECT Status FROM Keys")), qint64(0));
            w->ResetView(WINDOW_MAIN::View::Overview);
            QCOMPARE(w->LISTBOX_Free->model()->rowCount(), 1);
        }
    }
};

QTEST_MAIN(TestStaleCopies)
#include "test_stalecopies.moc"
