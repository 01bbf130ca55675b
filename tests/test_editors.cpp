// The contact and key editors, opened from every opener of the main window and driven as
// a user would: what each shows, what a save stores and what the lists show afterwards,
// a failed save followed by Cancel, every way of closing, the key-number check, hostile
// text and pictures that are large or broken.

#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "core/TheCore.h"
#include "editors/WINDOW_Contact.h"
#include "editors/WINDOW_Key.h"
#include "mainwindow/TOOLBAR_Main.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/PictureCanvas.h"
#include "platform/SearchField.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"
#include "widgets/ListModels.h"
#include "widgets/MainMenuBar.h"
#include "widgets/Sheets.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

namespace {

using records::KeyStatus;
using records::LeaseStatus;

using testsupport::AddContact;
using testsupport::AddKey;
using testsupport::Number;
using testsupport::OnSheet;
using testsupport::RowOf;
using testsupport::RowTexts;
using testsupport::Run;

// Reads the contact afresh from the database by its identifier, with an empty second argument to
// GetObject, and gives nullptr when GetObject reports false. Later checks therefore compare
// against what a save really stored, not against the objects the window is holding.
ContactPtr storedContact(qint32 identifier) {
    auto contact = std::make_shared<OBJECT_Contact>();
    return contact->GetObject(identifier, QString()) ? contact : nullptr;
}

// Reads the key afresh from the database in the same way, giving nullptr when GetObject reports
// false.
KeyPtr storedKey(qint32 identifier) {
    auto key = std::make_shared<OBJECT_Key>();
    return key->GetObject(identifier) ? key : nullptr;
}

// Builds a square picture of four solid quarters. For an odd size the right column and the bottom
// row take the extra pixel: size 5 gives half 2, so the left and top quarters are 2 wide and the
// others 3. Any crop, shift or flip moves a colour across a quarter line, which the pixel checks
// then catch.
QImage quadrants(int size) {
    QImage image(size, size, QImage::Format_RGB32);
    const int half = size / 2;
    QPainter p(&image);
    p.fillRect(0, 0, half, half, Qt::red);
    p.fillRect(half, 0, size - half, half, Qt::green);
    p.fillRect(0, half, half, size - half, Qt::blue);
    p.fillRect(half, half, size - half, size - half, Qt::yellow);
    return image;
}

bool samePicture(const QImage& a, const QImage& b) {
    // Both pictures are converted to one format first, so a stored RGB32 picture and one decoded
    // with an alpha channel compare by their pixels alone.
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

void click(QPushButton* button) {
    // With no position given, QTest presses and releases at the centre of the button.
    QTest::mouseClick(button, Qt::LeftButton);
}

// A click on the box itself (the widget reaches far beyond its caption).
void tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

} // namespace

// The tests share the single main-window instance. Each test row starts from the state that init
// restores, so rows do not depend on one another.
class TestEditors : public QObject {
    Q_OBJECT

    WINDOW_MAIN* w = nullptr;

    void clickRow(QListView* view, int row, bool twice = false) {
        // QVERIFY in a void helper returns from this helper only. A row of -1, from RowOf not
        // finding the text, fails the test here instead of clicking outside the list. The
        // double-click openers pass true for twice.
        QVERIFY(row >= 0);
        testsupport::ClickRow(view, row, twice);
    }

    void trigger(const char* menuItem) {
        // The menu item is looked up by name through the window's menu bar. A missing name fails
        // at QVERIFY before the pointer is used.
        QAction* item = w->Menus()->Item(QString::fromLatin1(menuItem));
        QVERIFY(item);
        item->trigger();
    }

    // Shows a stored contact on the card (CurrentContact), as a click in the list does.
    void showContact(const ContactPtr& contact) {
        // Switches to the Contacts view and refills the list, with the search field as init left
        // it, before the rows are scanned.
        w->ResetView(WINDOW_MAIN::View::Contacts);
        w->SearchContacts();
        auto* rows = qobject_cast<RecordListModel*>(w->LISTBOX_Contacts->model());
        // Rows are matched by identifier, not by their text, so two contacts with equal names
        // cannot be confused. The first match is clicked and the helper returns; QFAIL is reached
        // only when no row matches.
        for (int row = 0; row < rows->RowCount(); ++row)
            if (rows->ContactAt(row)->Identifier == contact->Identifier)
                return clickRow(w->LISTBOX_Contacts, row);
        QFAIL("contact not listed");
    }

    void showKey(const KeyPtr& key) {
        // Same as showContact, for the Keys view and list.
        w->ResetView(WINDOW_MAIN::View::Keys);
        w->SearchKeys();
        auto* rows = qobject_cast<RecordListModel*>(w->LISTBOX_Keys->model());
        for (int row = 0; row < rows->RowCount(); ++row)
            if (rows->KeyAt(row)->Identifier == key->Identifier)
                return clickRow(w->LISTBOX_Keys, row);
        QFAIL("key not listed");
    }

    // Opens the contact editor by one of the ways a stored contact is edited.
    void openContact(const QString& opener, const ContactPtr& contact) {
        // For "double-click", the row is found by its list text "Nachname, Vorname" with outer
        // blanks trimmed. Lund and Ida give "Lund, Ida". An empty first name gives "Lund, "
        // trimmed to "Lund,".
        if (opener == QLatin1String("double-click")) {
            showContact(contact);
            const int row = RowOf(w->LISTBOX_Contacts,
                                  (contact->Nachname + QStringLiteral(", ") + contact->Vorname).trimmed());
            clickRow(w->LISTBOX_Contacts, row, true);
        } else if (opener == QLatin1String("edit button")) {
            showContact(contact);
            // The edit button gets a press only, with no release.
            QTest::mousePress(w->BUTTON_ContactEdit, Qt::LeftButton);
        } else {
            // A lease of a key names the contact in the key's history.
            const KeyPtr gate = AddKey(QStringLiteral("H1"), QStringLiteral("History"));
            OBJECT_Lease lease;
            lease.KeyID = gate->Identifier;
            lease.ContactID = contact->Identifier;
            lease.ContactShortname = contact->DerivedShortname();
            lease.Status = LeaseStatus::Open;
            lease.StartDate = QDateTime::currentDateTime();
            QVERIFY(lease.Save());
            showKey(gate);
            clickRow(w->LISTBOX_KeyContactList, 0);
        }
    }

  private Q_SLOTS:
    void initTestCase() {
        // Starts from a fresh data folder and a newly created database provider. The welcome
        // window is turned off before the main window is fetched, so only that window and its
        // sheets appear.
        testsupport::ResetDataFolder();
        QVERIFY(TheCore().CreateDatabaseProvider());
        App()->ShowWelcomeWindow = false;
        w = WINDOW_MAIN::Instance();
        QVERIFY(w);
    }

    void init() {
        // Runs before every test row. It empties the register, forgets the records shown on the
        // cards, clears both search fields, refills both lists, the free-lease count and the
        // toolbar, and drops any queued message-box answer, so no row inherits another row's
        // state.
        QVERIFY(testsupport::EmptyRegister());
        Run(QStringLiteral("DROP TRIGGER IF EXISTS refuse_update"));
        w->CurrentContact.reset();
        w->CurrentKey.reset();
        w->INPUT_ContactSearch->clear();
        w->INPUT_KeySearch->clear();
        w->SearchContacts();
        w->SearchKeys();
        w->GetLeasesFree();
        w->ResetToolbar();
        platform::MessageBox::clearNextAnswer();
    }

    // ---- Contact editor ----

    void newContact_data() {
        QTest::addColumn<QString>("opener");
        QTest::newRow("Contacts menu") << QStringLiteral("menu");
        QTest::newRow("Add button") << QStringLiteral("add");
    }

    // A key exists but no contact, so New Lease starts disabled. After the save it must be
    // enabled, which shows the new contact is counted.
    void newContact() {
        QFETCH(QString, opener);
        QVERIFY(AddKey(QStringLiteral("1"), QStringLiteral("Gate"))); // one key to lend
        QVERIFY(!w->TOOLBAR_Main1->tbNewLease->isEnabled());

        // The sheet's state is gathered into a flag and asserted only after the opener returns. A
        // failing QVERIFY inside the handler would return from the handler alone.
        bool shown = false;
        OnSheet<WINDOW_Contact> act([&](WINDOW_Contact* sheet) {
            // Expected of a new contact: both the window title and the header read "New Contact",
            // the person box is ticked, the name fields are enabled, focus is on Title, company
            // and remarks are empty, the default male picture is shown and the sheet is
            // window-modal.
            shown = sheet->windowTitle() == QLatin1String("New Contact") &&
                    sheet->TEXT_Header->text() == QLatin1String("New Contact") &&
                    sheet->INPUT_NaturalPerson->isChecked() && sheet->INPUT_Title->isEnabled() &&
                    sheet->INPUT_Vorname->isEnabled() && sheet->INPUT_Nachname->isEnabled() &&
                    sheet->focusWidget() == sheet->INPUT_Title && sheet->INPUT_Firma->text().isEmpty() &&
                    sheet->INPUT_Description->toPlainText().isEmpty() && sheet->Picture() == user_male128() &&
                    sheet->windowModality() == Qt::WindowModal;
            // keyClicks types character by character, as a user would, so the editor sees each
            // edit.
            QTest::keyClicks(sheet->INPUT_Vorname, QStringLiteral("Ida"));
            QTest::keyClicks(sheet->INPUT_Nachname, QStringLiteral("Lund"));
            QTest::keyClicks(sheet->INPUT_Email, QStringLiteral("ida@example.org"));
            QTest::keyClicks(sheet->INPUT_Description, QStringLiteral("Night shift"));
            click(sheet->BUTTON_Ok);
        });
        // The menu item and the Add button are the two openers that the data rows choose between.
        if (opener == QLatin1String("menu"))
            trigger("NewContactMenu");
        else
            QTest::mousePress(w->BUTTON_ContactAdd, Qt::LeftButton);
        QVERIFY(act.seen);
        QVERIFY(!act.leftOpen);
        QVERIFY(shown);

        // init emptied the register, so the only row in Contacts is the new contact.
        const qint64 id = Number(QStringLiteral("SELECT Identifier FROM Contacts"));
        const ContactPtr stored = storedContact(static_cast<qint32>(id));
        QVERIFY(stored);
        // The short name is derived as "Vorname Nachname": Ida and Lund give "Ida Lund".
        QCOMPARE(stored->Shortname, QStringLiteral("Ida Lund"));
        QCOMPARE(stored->Email, QStringLiteral("ida@example.org"));
        QCOMPARE(stored->Description, QStringLiteral("Night shift"));
        QVERIFY(stored->NaturalPerson);
        // The sheet showed user_male128, yet the stored picture is the double-resolution
        // user_male128x2.
        QVERIFY(stored->Image && samePicture(*stored->Image, *user_male128x2()));
        // Listed, counted and ready to be lent a key.
        QCOMPARE(RowTexts(w->LISTBOX_Contacts), QStringList{QStringLiteral("Lund, Ida")});
        QCOMPARE(w->NumberOfContacts, 1);
        QVERIFY(w->TOOLBAR_Main1->tbNewLease->isEnabled());
    }

    void editContact_data() {
        QTest::addColumn<QString>("opener");
        QTest::newRow("double-click in the list") << QStringLiteral("double-click");
        QTest::newRow("card's edit button") << QStringLiteral("edit button");
        QTest::newRow("key history row") << QStringLiteral("history");
    }

    // The stored contact has a title, both names, remarks and a customer number. The handler
    // records what the sheet shows, with the person box and "focus on Title" written as "1" or
    // "0", and then changes only the last name.
    void editContact() {
        QFETCH(QString, opener);
        auto original = std::make_shared<OBJECT_Contact>();
        original->Titel = QStringLiteral("Dr.");
        original->Vorname = QStringLiteral("Ida");
        original->Nachname = QStringLiteral("Lund");
        original->Description = QStringLiteral("Keeps the spare");
        original->CustomerNumber = QStringLiteral("card-7");
        QVERIFY(original->Save());

        QStringList shown;
        OnSheet<WINDOW_Contact> act([&](WINDOW_Contact* sheet) {
            shown << sheet->windowTitle() << sheet->TEXT_Header->text() << sheet->INPUT_Title->text()
                  << sheet->INPUT_Vorname->text() << sheet->INPUT_Description->toPlainText()
                  << QString::number(sheet->INPUT_NaturalPerson->isChecked())
                  << QString::number(sheet->focusWidget() == sheet->INPUT_Title);
            sheet->INPUT_Nachname->setText(QStringLiteral("Lund-Berg"));
            click(sheet->BUTTON_Ok);
        });
        openContact(opener, original);
        QVERIFY(act.seen);
        QVERIFY(!act.leftOpen);
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("Edit Contact"), QStringLiteral("Edit Contact"),
                              QStringLiteral("Dr."), QStringLiteral("Ida"), QStringLiteral("Keeps the spare"),
                              QStringLiteral("1"), QStringLiteral("1")}));

        const ContactPtr stored = storedContact(original->Identifier);
        QCOMPARE(stored->Nachname, QStringLiteral("Lund-Berg"));
        // The title "Dr." stays out of the derived short name: Ida and Lund-Berg give "Ida
        // Lund-Berg".
        QCOMPARE(stored->Shortname, QStringLiteral("Ida Lund-Berg"));
        // The address-book link and the remarks go through the edit untouched.
        QCOMPARE(stored->CustomerNumber, QStringLiteral("card-7"));
        QCOMPARE(stored->Description, QStringLiteral("Keeps the spare"));
        // One row only: the edit updated the stored contact and did not insert a second one. The
        // history opener adds a key and a lease, but no contact.
        QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Contacts")), 1);
        // The contact on the card is refreshed with the saved value.
        QCOMPARE(w->CurrentContact->Nachname, QStringLiteral("Lund-Berg"));
        QVERIFY(RowTexts(w->LISTBOX_Contacts).contains(QStringLiteral("Lund-Berg, Ida")));
    }

    void companyOpensAsCompany() {
        auto firm = std::make_shared<OBJECT_Contact>();
        firm->NaturalPerson = false;
        firm->Firma = QStringLiteral("Acme");
        firm->Firma2ndLine = QStringLiteral("Works");
        QVERIFY(firm->Save());
        // Personal names left over from an import: a company shows none of them.
        QVERIFY(Run(QStringLiteral("UPDATE Contacts SET Vorname = 'Old', Titel = 'Prof.'")));

        OnSheet<WINDOW_Contact> act([&](WINDOW_Contact* sheet) {
            QVERIFY(!sheet->INPUT_NaturalPerson->isChecked());
            QCOMPARE(sheet->Picture(), factory128());
            // For a company all three name fields open empty and disabled, and focus goes to the
            // company field instead of Title.
            for (QLineEdit* field : {sheet->INPUT_Title, sheet->INPUT_Vorname, sheet->INPUT_Nachname}) {
                QVERIFY(field->text().isEmpty());
                QVERIFY(!field->isEnabled());
            }
            QCOMPARE(sheet->focusWidget(), sheet->INPUT_Firma);
            QCOMPARE(sheet->INPUT_Firma2ndLine->text(), QStringLiteral("Works"));

            // Ticking makes a person: the names come back enabled, still empty.
            tick(sheet->INPUT_NaturalPerson);
            QCOMPARE(sheet->Picture(), user_male128());
            QVERIFY(sheet->INPUT_Vorname->isEnabled() && sheet->INPUT_Vorname->text().isEmpty());
            QTest::keyClicks(sheet->INPUT_Vorname, QStringLiteral("Ann"));
            // Unticking again empties them and shows the company.
            tick(sheet->INPUT_NaturalPerson);
            QVERIFY(sheet->INPUT_Vorname->text().isEmpty() && !sheet->INPUT_Vorname->isEnabled());
            QCOMPARE(sheet->Picture(), factory128());
            click(sheet->BUTTON_Ok);
        });
        showContact(firm);
        QTest::mousePress(w->BUTTON_ContactEdit, Qt::LeftButton);
        QVERIFY(act.seen && !act.leftOpen);

        // Saved without a picture of its own: the double-resolution person picture, as for
        // every contact saved without one.
        const ContactPtr stored = storedContact(firm->Identifier);
        QVERIFY(!stored->NaturalPerson);
        // The empty name fields of the sheet overwrote the imported "Old" and "Prof." on save.
        QVERIFY(stored->Vorname.isEmpty() && stored->Titel.isEmpty());
        QVERIFY(stored->Image && samePicture(*stored->Image, *user_male128x2()));
    }

    // The contact's own picture must survive an unchanged edit byte for byte. Unticking the person
    // box replaces it with the company picture.
    void ownPictureKeptOrReplacedByKind() {
        auto contact = std::make_shared<OBJECT_Contact>();
        contact->Vorname = QStringLiteral("Pia");
        contact->Image = quadrants(256);
        QVERIFY(contact->Save());
        // Stored as written by another program: any valid encoding of the picture.
        QByteArray storedBytes;
        {
            QBuffer buffer(&storedBytes);
            buffer.open(QIODevice::WriteOnly);
            // PNG at quality 0 in Qt is the strongest compression. These bytes are then written
            // over the row directly, so they are not ones the record's own save produced.
            QVERIFY(quadrants(256).save(&buffer, "PNG", 0));
        }
        // The bytes are passed as a bound parameter, not spliced into the statement.
        QVERIFY(Run(QStringLiteral("UPDATE Contacts SET Image = ?"), {storedBytes}));

        // Kept through an edit, and scaled whole onto the canvas.
        OnSheet<WINDOW_Contact> keep([&](WINDOW_Contact* sheet) {
            QVERIFY(samePicture(*sheet->Picture(), quadrants(256)));
            // The canvas has the size of the picture widget, starts transparent and is painted
            // through PIC_Paint. The sampled points are the centres of the four quarters of a
            // 128-pixel square: 32 and 96 on each axis.
            QImage canvas(sheet->PIC->size(), QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
            {
                QPainter g(&canvas);
                sheet->PIC_Paint(g);
            }
            // Each quarter of the picture lands in the same quarter of the canvas.
            QCOMPARE(canvas.pixelColor(32, 32), QColor(Qt::red));
            QCOMPARE(canvas.pixelColor(96, 32), QColor(Qt::green));
            QCOMPARE(canvas.pixelColor(32, 96), QColor(Qt::blue));
            QCOMPARE(canvas.pixelColor(96, 96), QColor(Qt::yellow));
            click(sheet->BUTTON_Ok);
        });
        showContact(contact);
        QTest::mousePress(w->BUTTON_ContactEdit, Qt::LeftButton);
        QVERIFY(keep.seen && !keep.leftOpen);
        // An unchanged picture goes back as the very bytes it was stored as.
        const auto blob = [] {
            const auto row = TheCore().SQL(QStringLiteral("SELECT Image FROM Contacts"));
            return row && !row->EOF_() ? row->BlobAt(0) : QByteArray();
        };
        QCOMPARE(blob(), storedBytes);

        // Unticking puts up the company picture in place of the contact's own.
        OnSheet<WINDOW_Contact> replace([&](WINDOW_Contact* sheet) {
            tick(sheet->INPUT_NaturalPerson);
            click(sheet->BUTTON_Ok);
        });
        QTest::mousePress(w->BUTTON_ContactEdit, Qt::LeftButton);
        QVERIFY(replace.seen && !replace.leftOpen);
        const ContactPtr stored = storedContact(contact->Identifier);
        QVERIFY(!stored->NaturalPerson);
        // The stored picture is the company picture at the size shown, not a double-resolution
        // version.
        QVERIFY(samePicture(*stored->Image, *factory128()));
    }

    void largeAndBrokenPictures() {
        // About 5 MB of PNG: noise does not compress.
        QImage noise(1400, 1300, QImage::Format_RGB32);
        // A fixed seed draws the same pixels on every run. The OR with 0xFF000000 keeps each pixel
        // fully opaque.
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = random.generate() | 0xFF000000u;
        }
        auto big = std::make_shared<OBJECT_Contact>();
        big->Vorname = QStringLiteral("Big");
        big->Image = noise;
        QVERIFY(big->Save());
        QVERIFY(Number(QStringLiteral("SELECT length(Image) FROM Contacts")) > 5'000'000);

        OnSheet<WINDOW_Contact> large([&](WINDOW_Contact* sheet) {
            // The sheet holds the picture at full size, not scaled down on loading. grab() forces
            // the widget to paint it once.
            QCOMPARE(sheet->Picture()->size(), noise.size());
            sheet->PIC->grab(); // paints
            click(sheet->BUTTON_Ok);
        });
        showContact(big);
        QTest::mousePress(w->BUTTON_ContactEdit, Qt::LeftButton);
        QVERIFY(large.seen && !large.leftOpen);
        // After OK the stored picture still matches the noise pixel for pixel.
        QVERIFY(samePicture(*storedContact(big->Identifier)->Image, noise));

        // A picture that does not decode opens as none and is replaced by the default.
        QVERIFY(Run(QStringLiteral("UPDATE Contacts SET Image = ?"), {QByteArray("\x89PNG broken", 11)}));
        OnSheet<WINDOW_Contact> broken([&](WINDOW_Contact* sheet) {
            // The sheet still opens with the contact's data even though the picture cannot be
            // read.
            QCOMPARE(sheet->INPUT_Vorname->text(), QStringLiteral("Big"));
            sheet->PIC->grab();
            click(sheet->BUTTON_Ok);
        });
        showContact(big);
        QTest::mousePress(w->BUTTON_ContactEdit, Qt::LeftButton);
        QVERIFY(broken.seen && !broken.leftOpen);
        const ContactPtr stored = storedContact(big->Identifier);
        QVERIFY(stored);
        QCOMPARE(stored->Vorname, QStringLiteral("Big"));
        QVERIFY(samePicture(*stored->Image, *user_male128x2()));
    }

    // ---- Both editors ----

    void failedSaveThenCancelChangesNothing() {
        // The two triggers abort every UPDATE on Contacts and Keys, so saving an edit fails while
        // reading and inserting still work.
        const ContactPtr ida = AddContact(QStringLiteral("Ida"), QStringLiteral("Lund"));
        const KeyPtr gate = AddKey(QStringLiteral("7"), QStringLiteral("Gate"));
        for (const char* table : {"Contacts", "Keys"})
            QVERIFY(Run(QStringLiteral("CREATE TRIGGER refuse_update_%1 BEFORE UPDATE ON %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                            .arg(QLatin1String(table))));
        // Questions asked so far, so that the count after both failures can be compared with it.
        const int questions = platform::MessageBox::questionCount();

        bool contactStayedOpen = false;
        OnSheet<WINDOW_Contact> contactSheet([&](WINDOW_Contact* sheet) {
            sheet->INPUT_Vorname->setText(QStringLiteral("Typed"));
            sheet->INPUT_Description->setPlainText(QStringLiteral("Typed too"));
            // A Yes is queued for the next message-box question, so the failure notice returns
            // without waiting for a user.
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            click(sheet->BUTTON_Ok);
            // Read right after OK: the sheet is still open and still holds what was typed.
            contactStayedOpen = sheet->isVisible() && sheet->INPUT_Vorname->text() == QLatin1String("Typed");
            click(sheet->BUTTON_Cancel);
        });
        showContact(ida);
        // The object on the card is kept. After Cancel it must still hold the old first name and
        // empty remarks, so the editor did not write the typed values into the shared record.
        const ContactPtr shown = w->CurrentContact;
        QTest::mousePress(w->BUTTON_ContactEdit, Qt::LeftButton);
        QVERIFY(contactSheet.seen && !contactSheet.leftOpen);
        QVERIFY(contactStayedOpen);
        QCOMPARE(shown->Vorname, QStringLiteral("Ida"));
        QVERIFY(shown->Description.isEmpty());
        QCOMPARE(storedContact(ida->Identifier)->Vorname, QStringLiteral("Ida"));

        bool keyStayedOpen = false;
        OnSheet<WINDOW_Key> keySheet([&](WINDOW_Key* sheet) {
            sheet->INPUT_Shortname->setText(QStringLiteral("Typed"));
            // The key sheet enables OK only after its number check has run on a later tick, so OK
            // has to be awaited before it is clicked.
            QTRY_VERIFY(sheet->BUTTON_Ok->isEnabled());
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            click(sheet->BUTTON_Ok);
            keyStayedOpen = sheet->isVisible();
            click(sheet->BUTTON_Cancel);
        });
        showKey(gate);
        const KeyPtr shownKey = w->CurrentKey;
        QTest::mousePress(w->BUTTON_KeyEdit, Qt::LeftButton);
        QVERIFY(keySheet.seen && !keySheet.leftOpen);
        QVERIFY(keyStayedOpen);
        QCOMPARE(shownKey->Shortname, QStringLiteral("Gate"));
        QCOMPARE(storedKey(gate->Identifier)->Shortname, QStringLiteral("Gate"));
        // Each failure said why, once.
        QCOMPARE(platform::MessageBox::questionCount(), questions + 2);
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedNotWritten());

        // Both triggers are dropped so later tests can update the two tables again.
        for (const char* table : {"Contacts", "Keys"})
            QVERIFY(Run(QStringLiteral("DROP TRIGGER refuse_update_%1").arg(QLatin1String(table))));
    }

    void everyCloseRefreshesTheLists_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << QStringLiteral("cancel");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("title bar") << QStringLiteral("close");
    }

    void everyCloseRefreshesTheLists() {
        QFETCH(QString, how);
        // how is captured by value, so each close method is chosen per data row. Title bar is
        // simulated by QDialog::close.
        const auto close = [how](QDialog* sheet, QPushButton* cancel) {
            if (how == QLatin1String("cancel"))
                click(cancel);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(sheet, Qt::Key_Escape);
            else
                sheet->close();
        };
        // Rows added behind the window's back show once a sheet has closed.
        OnSheet<WINDOW_Contact> contactSheet([&](WINDOW_Contact* sheet) {
            // A contact is added directly while the sheet is open. After the sheet closes, the
            // list shows it, and the unsaved "Not saved" contact was never stored.
            QVERIFY(AddContact(QStringLiteral("Behind"), QStringLiteral("Back")));
            sheet->INPUT_Vorname->setText(QStringLiteral("Not saved"));
            close(sheet, sheet->BUTTON_Cancel);
        });
        trigger("NewContactMenu");
        QVERIFY(contactSheet.seen && !contactSheet.leftOpen);
        QCOMPARE(RowTexts(w->LISTBOX_Contacts), QStringList{QStringLiteral("Back, Behind")});

        OnSheet<WINDOW_Key> keySheet([&](WINDOW_Key* sheet) {
            QVERIFY(AddKey(QStringLiteral("9"), QStringLiteral("Behind")));
            sheet->INPUT_KeyNumber->setText(QStringLiteral("10"));
            close(sheet, sheet->BUTTON_Cancel);
        });
        trigger("NewKeyMenu");
        QVERIFY(keySheet.seen && !keySheet.leftOpen);
        // Key rows read "No." followed by the number, a blank and the short name. Key 9 named
        // Behind shows as "No.9 Behind".
        QCOMPARE(RowTexts(w->LISTBOX_Keys), QStringList{QStringLiteral("No.9 Behind")});
        // A single row in each table: closing without OK stored neither sheet's typing.
        QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Contacts")), 1);
        QCOMPARE(Number(QStringLiteral("SELECT COUNT(*) FROM Keys")), 1);
    }

    // Each row goes into every text field of both editors and must come back unchanged. The rows
    // cover quotes, LIKE wildcards and backslashes, markup, emoji with surrounding and no-break
    // blanks, 100000 characters, and the empty string.
    void hostileTextRoundTrips_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"the\" `key`");
        QTest::newRow("wildcards") << QStringLiteral("50% _off_ \\ back\\slash");
        QTest::newRow("html") << QStringLiteral("<b>bold</b> &amp; <script>x()</script>");
        QTest::newRow("emoji and blanks") << QStringLiteral("  \U0001F511 Schl\u00FCssel\u00A0 ");
        QTest::newRow("long") << QString(100000, QLatin1Char('x'));
        QTest::newRow("empty") << QString();
    }

    void hostileTextRoundTrips() {
        QFETCH(QString, text);
        const ContactPtr contact = AddContact(QStringLiteral("Ida"), QStringLiteral("Lund"));
        // The customer number is set through the record, since the sheet's field list below has no
        // field for it. It must also survive the edit unchanged.
        contact->CustomerNumber = text;
        QVERIFY(contact->Save());
        const KeyPtr stored = AddKey(QStringLiteral("1"), QStringLiteral("Gate"));

        const auto contactFields = [](WINDOW_Contact* sheet) {
            return QList<QLineEdit*>{sheet->INPUT_Title, sheet->INPUT_Vorname,      sheet->INPUT_Nachname,
                                     sheet->INPUT_Firma, sheet->INPUT_Firma2ndLine, sheet->INPUT_Website,
                                     sheet->INPUT_Email, sheet->INPUT_Telefon,      sheet->INPUT_Telefax,
                                     sheet->INPUT_Mobile};
        };
        OnSheet<WINDOW_Contact> write([&](WINDOW_Contact* sheet) {
            for (QLineEdit* field : contactFields(sheet))
                field->setText(text);
            sheet->INPUT_Description->setPlainText(text);
            click(sheet->BUTTON_Ok);
        });
        showContact(contact);
        QTest::mousePress(w->BUTTON_ContactEdit, Qt::LeftButton);
        QVERIFY(write.seen && !write.leftOpen);
        const ContactPtr back = storedContact(contact->Identifier);
        // Every text field of the stored contact, the remarks and the customer number included,
        // must equal the input exactly, with outer blanks and markup untouched.
        for (const QString* field :
             {&back->Titel, &back->Vorname, &back->Nachname, &back->Firma, &back->Firma2ndLine,
              &back->Website, &back->Email, &back->Telefon, &back->Telefax, &back->Mobile, &back->Description,
              &back->CustomerNumber})
            QCOMPARE(*field, text);

        // Reopened, the sheet shows each text as stored.
        bool same = false;
        OnSheet<WINDOW_Contact> reread([&](WINDOW_Contact* sheet) {
            // The remarks are read through widgets::RemarksText, the single-line fields through
            // text(). same stays false if the handler never runs, so the check after it also
            // covers seen.
            same = widgets::RemarksText(sheet->INPUT_Description) == text;
            for (QLineEdit* field : contactFields(sheet))
                same = same && field->text() == text;
            click(sheet->BUTTON_Cancel);
        });
        // The reread record is put on the card directly, so the sheet opens from the values just
        // stored.
        w->CurrentContact = back;
        QTest::mousePress(w->BUTTON_ContactEdit, Qt::LeftButton);
        QVERIFY(reread.seen && same);

        // The key: the number is checked with the text in it, and everything saved as typed.
        OnSheet<WINDOW_Key> keyWrite([&](WINDOW_Key* sheet) {
            for (QLineEdit* field :
                 {sheet->INPUT_KeyNumber, sheet->INPUT_Shortname, sheet->INPUT_Serial, sheet->INPUT_Ort})
                field->setText(text);
            sheet->INPUT_Description->setPlainText(text);
            // The empty row cannot be saved without a number. The OK click is a no-op and the
            // sheet stays open until "1" is put in.
            if (text.isEmpty()) {
                click(sheet->BUTTON_Ok); // OK stays disabled without a number
                QVERIFY(sheet->isVisible());
                sheet->INPUT_KeyNumber->setText(QStringLiteral("1"));
            }
            QTRY_VERIFY(sheet->BUTTON_Ok->isEnabled());
            click(sheet->BUTTON_Ok);
        });
        showKey(stored);
        QTest::mousePress(w->BUTTON_KeyEdit, Qt::LeftButton);
        QVERIFY(keyWrite.seen && !keyWrite.leftOpen);
        const KeyPtr keyBack = storedKey(stored->Identifier);
        // The key number matches the input, except in the empty row, where "1" was put in to allow
        // the save.
        QCOMPARE(keyBack->KeyNumber, text.isEmpty() ? QStringLiteral("1") : text);
        for (const QString* field :
             {&keyBack->Shortname, &keyBack->Serial, &keyBack->Ort, &keyBack->Description})
            QCOMPARE(*field, text);
    }

    // ---- Key editor ----

    void newKey_data() {
        QTest::addColumn<QString>("opener");
        QTest::newRow("Keys menu") << QStringLiteral("menu");
        QTest::newRow("Add button") << QStringLiteral("add");
    }

    // A contact exists and two keys are set to status 1, after which the free count and the
    // toolbar are refreshed. New Lease is then off, so its turning on after the save shows that
    // the new key counts as available.
    void newKey() {
        QFETCH(QString, opener);
        QVERIFY(AddContact(QStringLiteral("Ida"), QStringLiteral("Lund"))); // someone to lend to
        QVERIFY(AddKey(QStringLiteral("12"), QStringLiteral("Gate")));
        QVERIFY(AddKey(QStringLiteral("O'Brien"), QStringLiteral("Quoted")));
        Run(QStringLiteral("UPDATE Keys SET Status = 1"));
        w->GetLeasesFree();
        w->ResetToolbar();
        QVERIFY(!w->TOOLBAR_Main1->tbNewLease->isEnabled());

        QString title;
        OnSheet<WINDOW_Key> act([&](WINDOW_Key* sheet) {
            QCheckBox* unique = sheet->INPUT_isUnique;
            QPushButton* ok = sheet->BUTTON_Ok;
            title = sheet->windowTitle() + QLatin1Char('|') + sheet->TEXT_Header->text();
            QCOMPARE(sheet->focusWidget(), sheet->INPUT_KeyNumber);
            // On opening, OK is disabled and the unique box is unticked until a number is checked.
            QVERIFY(!ok->isEnabled() && !unique->isChecked());

            QTest::keyClicks(sheet->INPUT_KeyNumber, QStringLiteral("12"));
            QTRY_VERIFY(ok->isEnabled());      // at the next tick
            // QTRY_VERIFY waits until the count has run. Another key already bears "12", so the
            // box stays unticked.
            QTRY_VERIFY(!unique->isChecked()); // once counted: another key bears "12"
            sheet->INPUT_KeyNumber->setText(QStringLiteral("13"));
            QTRY_VERIFY(unique->isChecked());
            // The number is bound, not spliced into the statement.
            sheet->INPUT_KeyNumber->setText(QStringLiteral("O'Brien"));
            QTRY_VERIFY(!unique->isChecked());
            // Emptied: OK goes, the box keeps the last outcome.
            sheet->INPUT_KeyNumber->clear();
            QTRY_VERIFY(!ok->isEnabled());
            QVERIFY(!unique->isChecked());
            sheet->INPUT_KeyNumber->setText(QStringLiteral("13"));
            QTRY_VERIFY(unique->isChecked());
            // Counted trimmed, saved as typed.
            sheet->INPUT_KeyNumber->setText(QStringLiteral(" 12 "));
            QTRY_VERIFY(!unique->isChecked());
            QTest::keyClicks(sheet->INPUT_Shortname, QStringLiteral("Side door"));
            click(ok);
        });
        if (opener == QLatin1String("menu"))
            trigger("NewKeyMenu");
        else
            QTest::mousePress(w->BUTTON_KeyAdd, Qt::LeftButton);
        QVERIFY(act.seen && !act.leftOpen);
        QCOMPARE(title, QStringLiteral("New Key|New Key"));

        // The new key is found by its short name. Two other keys exist, so the single-row query
        // used for contacts would not pick it out.
        const qint64 id = Number(QStringLiteral("SELECT Identifier FROM Keys WHERE Shortname = 'Side door'"));
        const KeyPtr stored = storedKey(static_cast<qint32>(id));
        QVERIFY(stored);
        QCOMPARE(stored->KeyNumber, QStringLiteral(" 12 "));
        QCOMPARE(stored->Status, KeyStatus::Available);
        // Listed, available, and ready to be lent.
        QVERIFY(RowTexts(w->LISTBOX_Keys).contains(QStringLiteral("No. 12  Side door")));
        // The other two keys have status 1, so the new key is the only available one.
        QCOMPARE(w->NumberOfAvailableKeys, 1);
        QVERIFY(w->TOOLBAR_Main1->tbNewLease->isEnabled());
    }

    void editKey_data() {
        QTest::addColumn<QString>("opener");
        QTest::newRow("double-click in the list") << QStringLiteral("double-click");
        QTest::newRow("card's edit button") << QStringLiteral("edit button");
    }

    // The key is stored with every field filled and the status Out, and a second key holds the
    // number "8".
    void editKey() {
        QFETCH(QString, opener);
        auto gate = std::make_shared<OBJECT_Key>();
        gate->KeyNumber = QStringLiteral("7");
        gate->Shortname = QStringLiteral("Gate");
        gate->Serial = QStringLiteral("S-1");
        gate->Ort = QStringLiteral("Hall");
        gate->Description = QStringLiteral("Sticks");
        gate->Status = KeyStatus::Out;
        QVERIFY(gate->Save());
        QVERIFY(AddKey(QStringLiteral("8"), QStringLiteral("Other")));

        QStringList seen;
        OnSheet<WINDOW_Key> act([&](WINDOW_Key* sheet) {
            seen << sheet->windowTitle() << sheet->INPUT_KeyNumber->text() << sheet->INPUT_Shortname->text()
                 << sheet->INPUT_Serial->text() << sheet->INPUT_Ort->text()
                 << sheet->INPUT_Description->toPlainText();
            QCOMPARE(sheet->focusWidget(), sheet->INPUT_KeyNumber);
            // Loading the stored number starts the same check as typing, so OK enables without any
            // edit.
            QTRY_VERIFY(sheet->BUTTON_Ok->isEnabled()); // setting the number starts the check
            // Its own stored row does not make the number taken; another key's does.
            sheet->INPUT_KeyNumber->setText(QStringLiteral("8"));
            QTRY_VERIFY(!sheet->INPUT_isUnique->isChecked());
            // Back to "7": the key's own row is left out of the count, so the box ticks.
            sheet->INPUT_KeyNumber->setText(QStringLiteral("7"));
            QTRY_VERIFY(sheet->INPUT_isUnique->isChecked());
            // A second key with "7" is added while the sheet is open. " 7 " trimmed to "7" now
            // matches it, so the box unticks.
            QVERIFY(AddKey(QStringLiteral("7"), QStringLiteral("Twin")));
            sheet->INPUT_KeyNumber->setText(QStringLiteral("7 "));
            QTRY_VERIFY(!sheet->INPUT_isUnique->isChecked());
            sheet->INPUT_Ort->setText(QStringLiteral("Cellar"));
            click(sheet->BUTTON_Ok); // a duplicate number is saved all the same
        });
        showKey(gate);
        if (opener == QLatin1String("double-click"))
            clickRow(w->LISTBOX_Keys, RowOf(w->LISTBOX_Keys, QStringLiteral("No.7 Gate")), true);
        else
            QTest::mousePress(w->BUTTON_KeyEdit, Qt::LeftButton);
        QVERIFY(act.seen && !act.leftOpen);
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("Edit Key"), QStringLiteral("7"), QStringLiteral("Gate"),
                              QStringLiteral("S-1"), QStringLiteral("Hall"), QStringLiteral("Sticks")}));
        const KeyPtr stored = storedKey(gate->Identifier);
        QCOMPARE(stored->Ort, QStringLiteral("Cellar"));
        // The trailing blank typed into the number is stored as typed.
        QCOMPARE(stored->KeyNumber, QStringLiteral("7 "));
        QCOMPARE(stored->Status, KeyStatus::Out); // the editor leaves the status alone
        // The key on the card carries the saved location.
        QCOMPARE(w->CurrentKey->Ort, QStringLiteral("Cellar"));
    }

    // The key is stored without a number and opened through Action_EditKey directly, bypassing the
    // lists.
    void keyCheckEdges() {
        auto blank = std::make_shared<OBJECT_Key>();
        blank->Shortname = QStringLiteral("No number");
        QVERIFY(blank->Save());

        OnSheet<WINDOW_Key> act([&](WINDOW_Key* sheet) {
            // A stored key without a number: nothing to check, nothing to save.
            QTest::qWait(150);
            QVERIFY(!sheet->BUTTON_Ok->isEnabled());
            // Blanks only: no count, OK enabled.
            sheet->INPUT_KeyNumber->setText(QStringLiteral("   "));
            QTRY_VERIFY(sheet->BUTTON_Ok->isEnabled() && sheet->INPUT_isUnique->isChecked());
            // A count that fails claims nothing.
            QVERIFY(Run(QStringLiteral("ALTER TABLE Keys RENAME TO KeysAway")));
            sheet->INPUT_KeyNumber->setText(QStringLiteral("5"));
            QTRY_VERIFY(!sheet->INPUT_isUnique->isChecked());
            QVERIFY(sheet->BUTTON_Ok->isEnabled());
            QVERIFY(Run(QStringLiteral("ALTER TABLE KeysAway RENAME TO Keys")));
            // The number changes from "5" back to blanks, so the check runs again against the
            // restored table before saving.
            sheet->INPUT_KeyNumber->setText(QStringLiteral("   "));
            QTRY_VERIFY(sheet->BUTTON_Ok->isEnabled());
            click(sheet->BUTTON_Ok);
        });
        w->Action_EditKey(blank);
        QVERIFY(act.seen && !act.leftOpen);
        // Three blanks are stored as they were typed, not trimmed.
        QCOMPARE(storedKey(blank->Identifier)->KeyNumber, QStringLiteral("   "));
    }

    void keySheetResizes() {
        OnSheet<WINDOW_Key> act([&](WINDOW_Key* sheet) {
            // A sheet of 476 × 364 is grown by 100 pixels each way. The remarks grow by exactly
            // that amount and OK moves by it, while the number field keeps its rectangle and the
            // short-name field keeps its width of 340.
            QCOMPARE(sheet->minimumSize(), QSize(476, 364));
            const QRect remarks = sheet->INPUT_Description->geometry();
            const QRect ok = sheet->BUTTON_Ok->geometry();
            sheet->resize(576, 464);
            // QTRY_COMPARE waits for the layout to follow the resize before the geometry is read.
            QTRY_COMPARE(sheet->INPUT_Description->geometry().size(), remarks.size() + QSize(100, 100));
            QCOMPARE(sheet->BUTTON_Ok->geometry(), ok.translated(100, 100));
            QCOMPARE(sheet->INPUT_KeyNumber->geometry(), QRect(20, 80, 75, 22));
            QCOMPARE(sheet->INPUT_Shortname->width(), 340);
            click(sheet->BUTTON_Cancel);
        });
        trigger("NewKeyMenu");
        QVERIFY(act.seen && !act.leftOpen);
    }
};

// QTEST_MAIN creates the application object and runs each private slot, with its data rows. The
// moc include supplies the Q_OBJECT code for the class, which is declared in this source file.
QTEST_MAIN(TestEditors)
#include "test_editors.moc"
