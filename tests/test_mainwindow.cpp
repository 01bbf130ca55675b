// The main window as a frame, driven offscreen: the welcome sheet of the first run, the
// close question, the toolbar and its states, the menu bar and its actions, the layout
// and its resizing, the texts, the window's icon buttons and its pictures for the display's
// scale.

#include "TestSupport.h"

#include "addressbook/WINDOW_Sync.h"
#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "core/TheCore.h"
#include "editors/WINDOW_Contact.h"
#include "editors/WINDOW_Key.h"
#include "lending/WINDOW_NewLease.h"
#include "mainwindow/TOOLBAR_Main.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "mainwindow/WINDOW_Welcome.h"
#include "platform/AddressBook.h"
#include "platform/IconButton.h"
#include "platform/MessageBox.h"
#include "platform/PictureCanvas.h"
#include "platform/RegisterCopy.h"
#include "platform/SearchField.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "report/WINDOW_Print.h"
#include "widgets/MainMenuBar.h"
#include "widgets/UnreadRegister.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using records::KeyStatus;
using records::LeaseStatus;

using testsupport::DismissSheet;
using testsupport::ModalCatcher;
using testsupport::StartHolder;
using testsupport::TellHolder;

WINDOW_MAIN::View viewNamed(const QString& name) {
    if (name == QLatin1String("Contacts"))
        return WINDOW_MAIN::View::Contacts;
    if (name == QLatin1String("Keys"))
        return WINDOW_MAIN::View::Keys;
    return WINDOW_MAIN::View::Overview;
}

// Collects the addresses that the program hands to the desktop's URL opener.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    UrlCatcher() {
        for (const char* scheme : {"http", "https", "addressbook"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "addressbook"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;

  public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

void clickButton(QWidget* box, const QString& text) {
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

ContactPtr addContact(const QString& first, const QString& last, const QString& customerNumber = QString()) {
    return testsupport::AddContact(first, last,
                                   [&](OBJECT_Contact& contact) { contact.CustomerNumber = customerNumber; });
}

KeyPtr addKey(const QString& number, KeyStatus status) {
    return testsupport::AddKey(number, QStringLiteral("Door ") + number, {}, status);
}

QImage asComparable(const QImage& image) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copy.setDevicePixelRatio(1.0);
    return copy;
}

const QStringList kControlNames = {"TOOLBAR_Main1",
                                   "ThePanel",
                                   "Rectangle2",
                                   "Rectangle1",
                                   "BottomSeperatorKeys",
                                   "BottomSeperatorContacts",
                                   "INPUT_ContactSearch",
                                   "LISTBOX_Contacts",
                                   "PIC_ContactInfo_Picture",
                                   "TEXT_ContactInfo_1stLine",
                                   "TEXT_ContactInfo_2ndLine",
                                   "BUTTON_ContactEdit",
                                   "BUTTON_ContactDelete",
                                   "BUTTON_ContactAdd",
                                   "TEXT_ContactInfo_Email",
                                   "TEXT_ContactInfo_Telefon",
                                   "TEXT_ContactInfo_Telefax",
                                   "LISTBOX_ContactKeyList",
                                   "BUTTON_ContactUpdate",
                                   "BUTTON_ContactLease",
                                   "BUTTON_CancelContactSearch",
                                   "LISTBOX_Keys",
                                   "TEXT_KeyInfo_1stLine",
                                   "TEXT_KeyInfo_2ndLine",
                                   "TEXT_KeyDescription",
                                   "LISTBOX_KeyContactList",
                                   "BUTTON_KeyLease",
                                   "BUTTON_KeyReturn",
                                   "BUTTON_KeyAdd",
                                   "BUTTON_KeyDelete",
                                   "BUTTON_KeyEdit",
                                   "INPUT_KeySearch",
                                   "BUTTON_CancelKeySearch",
                                   "LISTBOX_Overdued",
                                   "LISTBOX_Pending",
                                   "LISTBOX_Free",
                                   "TEXT_HeaderOverdue",
                                   "BUTTON_EditInAdressbook",
                                   "TEXT_HeaderPending",
                                   "TEXT_HeaderFree",
                                   "TEXT_PendingKeys",
                                   "PIC_KeyInfo_Picture",
                                   "TEXT_KeyHistory",
                                   "SearchTimer",
                                   "LeaseTimer"};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void cleanup();

    // Runs first: the pictures must not have been loaded yet.
    void missingPicturesDrawNothing();

    void firstRunShowsWelcomeLaterRunsDoNot();
    void unusableDataFileIsSaidOnceInsteadOfWelcome_data();
    void unusableDataFileIsSaidOnceInsteadOfWelcome();
    void damagedDataFileIsSaidOnce_data();
    void damagedDataFileIsSaidOnce();
    void dataFileGoneIsSaidAtEachLossAndNeverMadeAgain();
    void readsThatFailAtAStatementKeepWhatIsShown_data();
    void readsThatFailAtAStatementKeepWhatIsShown();
    void readOnlyRegisterKeepsWhatItShowsWhenItCannotBeRead();
    void readsThatFailKeepWhatIsShownAndSayWhy_data();
    void readsThatFailKeepWhatIsShownAndSayWhy();
    void readFailureIsSaidAsItsCause_data();
    void readFailureIsSaidAsItsCause();
    void aFileThatCanOnlyBeReadNowIsSaidSo_data();
    void aFileThatCanOnlyBeReadNowIsSaidSo();
    void openersSayWhyTheFileCannotBeRead_data();
    void openersSayWhyTheFileCannotBeRead();
    void refreshShowsOneSavedState();
    void aHeldFileIsWaitedForOnce();
    void listsAStartCouldNotReadAreReadWhenShown_data();
    void listsAStartCouldNotReadAreReadWhenShown();
    void heldAtStartSaysOneThingAfterTheOther_data();
    void heldAtStartSaysOneThingAfterTheOther();
    void aFileHeldInBurstsWhileABoxIsUpIsSaidOnce();
    void keysTypedDuringAWaitReachTheirField();
    void noFolderForTheCopyIsSaidOnceAtStart();
    void stepThatReadsNothingIsNoReadThatSucceeded();
    void welcomePictureFollowsLanguageAndScale_data();
    void welcomePictureFollowsLanguageAndScale();
    void closeQuestion();
    void quitAsksNothing_data();
    void quitAsksNothing();

    void windowAndControls();
    void toolbarItems();
    void viewSwitching_data();
    void viewSwitching();
    void enabledStatesFollowCounters_data();
    void enabledStatesFollowCounters();
    void followFileSetsTheToolbarFromTheFile();

    void menuBarStructure();
    void menuActions();
    void editMenuActsOnFocusedField();

    void textsAfterOpening();
    void germanTexts();

    void windowResizing();
    void tabOrderAndFocus();

    void iconButtonsActOnPress();
    void doubleResolutionIcons();

  private:
    // A fresh data file; the first-run flag as the test wants it.
    void freshData(bool firstRun = false);
    WINDOW_MAIN* openWindow();
    void closeWindow();
    QToolButton* toolButton(WINDOW_MAIN* window, QAction* item);
    // Permissions bind only another user than root: a test run by root goes on as that user
    // in a child of its own, in user folders of that user's. True when this is that child, or
    // no root; otherwise the child has run the test function (its verdict is this one's).
    bool asOrdinaryUser(const QString& testFunction);

    QTemporaryDir myEmptyFolder;
};

void TestMainWindow::initTestCase() {
    QApplication::setOrganizationName(QStringLiteral("Ostrelin"));
    QApplication::setApplicationName(QStringLiteral("Fendrel"));
    // The tests close windows; the test run itself must go on.
    QApplication::setQuitOnLastWindowClosed(false);
    Fendrel::InstallTranslation();
    QVERIFY(myEmptyFolder.isValid());
}

void TestMainWindow::cleanup() {
    closeWindow();
    // What a test said is not what the next one has said: it starts as a run that has read,
    // and whose reads wait in full.
    widgets::RegisterRead();
    platform::ForgetReadsHeldOff();
    platform::MessageBox::clearNextAnswer();
    Pictures::SetFolder(QStringLiteral(":/pictures"));
}

void TestMainWindow::freshData(bool firstRun) {
    testsupport::ResetDataFolder();
    App()->Event_Open();
    QCOMPARE(App()->ShowWelcomeWindow, true);
    App()->ShowWelcomeWindow = firstRun;
}

WINDOW_MAIN* TestMainWindow::openWindow() {
    WINDOW_MAIN* window = WINDOW_MAIN::Instance();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("main window did not become active");
    return window;
}

void TestMainWindow::closeWindow() {
    delete WINDOW_MAIN::ExistingInstance();
    QCOMPARE(WINDOW_MAIN::ExistingInstance(), nullptr);
}

QToolButton* TestMainWindow::toolButton(WINDOW_MAIN* window, QAction* item) {
    return qobject_cast<QToolButton*>(window->TOOLBAR_Main1->widgetForAction(item));
}

// ---------------------------------------------------------------------------------------

void TestMainWindow::missingPicturesDrawNothing() {
    // Without any picture file every canvas, button, toolbar item and the welcome sheet
    // simply draw nothing.
    Pictures::SetFolder(myEmptyFolder.path());
    QVERIFY(!key32());
    freshData();
    addContact(QStringLiteral("Anna"), QStringLiteral("Berger"));
    addKey(QStringLiteral("7"), KeyStatus::Available);
    WINDOW_MAIN* window = openWindow();
    for (int page = 0; page < window->ThePanel->count(); ++page) {
        window->ThePanel->setCurrentIndex(page);
        // Every canvas of the page paints, the card's too.
        for (QWidget* control :
             window->ThePanel->widget(page)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            control->show();
        QVERIFY(!window->grab().isNull());
    }
    window->ResetToolbar();
    QVERIFY(window->TOOLBAR_Main1->tbKeys->icon().isNull());

    WINDOW_Welcome welcome(window);
    welcome.show();
    QVERIFY(!welcome.grab().isNull());
    QVERIFY(!welcome.WelcomeImage);
}

void TestMainWindow::firstRunShowsWelcomeLaterRunsDoNot() {
    freshData(true);
    struct Seen {
        bool welcome = false;
        bool mainWindowReady = false;
        bool escapeKeptIt = false;
        QString title;
        QString button;
        bool closeButton = true;
    } seen;
    ModalCatcher<> catcher([&seen](QWidget* modal) {
        auto* welcome = qobject_cast<WINDOW_Welcome*>(modal);
        if (!welcome)
            return;
        seen.welcome = true;
        WINDOW_MAIN* window = WINDOW_MAIN::ExistingInstance();
        // The sheet comes last: the window is shown, its page chosen and its toolbar set.
        seen.mainWindowReady = window && window->isVisible() && window->ThePanel->currentIndex() == 0 &&
                               window->TOOLBAR_Main1->tbOverview->isChecked();
        seen.title = welcome->windowTitle();
        seen.button = welcome->BUTTON_ok->text();
        seen.closeButton = welcome->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        QTest::keyClick(welcome, Qt::Key_Escape);
        seen.escapeKeptIt = welcome->isVisible();
        QTest::mouseClick(welcome->BUTTON_ok, Qt::LeftButton);
    });
    WINDOW_MAIN* window = WINDOW_MAIN::Instance();
    QVERIFY(seen.welcome);
    QVERIFY(seen.mainWindowReady);
    QVERIFY(seen.escapeKeptIt);
    QVERIFY(!seen.closeButton);
    QCOMPARE(seen.title, QStringLiteral("Welcome"));
    QCOMPARE(seen.button, QStringLiteral("Ok"));
    QVERIFY(window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(App()->ShowWelcomeWindow, true); // read, never reset

    // The next run finds the data file and greets nobody.
    closeWindow();
    App()->ShowWelcomeWindow = false;
    App()->Event_Open();
    QCOMPARE(App()->ShowWelcomeWindow, false);
    bool modalSeen = false;
    ModalCatcher<> watcher([&modalSeen](QWidget* modal) {
        modalSeen = true;
        DismissSheet(modal);
    });
    WINDOW_MAIN* later = openWindow();
    QTest::qWait(100);
    QVERIFY(!modalSeen);
    QVERIFY(!later->findChild<WINDOW_Welcome*>());
}

void TestMainWindow::unusableDataFileIsSaidOnceInsteadOfWelcome_data() {
    using Problem = TheCore::StartupProblem;
    QTest::addColumn<bool>("folderBlocked");
    QTest::addColumn<bool>("folderAsFile");
    QTest::addColumn<int>("problem");
    QTest::newRow("file that does not open") << false << false << int(Problem::FileDoesNotOpen);
    QTest::newRow("folder cannot be created") << true << false << int(Problem::FolderCannotBeCreated);
    // Opening finds no file there: the window's reads meet the same cause as the start.
    QTest::newRow("folder in the file's place") << false << true << int(Problem::FileCannotBeRead);
}

void TestMainWindow::unusableDataFileIsSaidOnceInsteadOfWelcome() {
    QFETCH(bool, folderBlocked);
    QFETCH(bool, folderAsFile);
    QFETCH(int, problem);
    testsupport::ResetDataFolder();
    const QString folder = TheCore::DataFolderPath();
    const QString place = folderBlocked ? folder : TheCore::DataFilePath();
    if (!folderBlocked)
        QVERIFY(QDir().mkpath(folder));
    const QByteArray bytes(4096, 'x');
    if (folderAsFile) {
        QVERIFY(QDir().mkdir(place));
    } else {
        QFile file(place);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The next test starts from a data folder that can be made, whatever this one found.
    const auto restore = qScopeGuard([&place, folderAsFile] {
        if (folderAsFile)
            QDir().rmdir(place);
        else
            QFile::remove(place);
        App()->StartupProblem.clear();
        App()->StartupKind = TheCore::StartupProblem::None;
    });
    App()->Event_Open();
    QCOMPARE(int(App()->StartupKind), problem);

    struct Seen {
        int boxes = 0;
        bool welcome = false;
        QString message;
        QString explanation;
        int buttons = 0;
    } seen;
    const int before = platform::MessageBox::questionCount();
    ModalCatcher<> catcher([&seen](QWidget* modal) {
        seen.welcome = qobject_cast<WINDOW_Welcome*>(modal) != nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.message = box->text();
            seen.explanation = box->informativeText();
            seen.buttons = box->buttons().size();
            clickButton(box, Fendrel::BUTTON_Ok());
        } else {
            DismissSheet(modal);
        }
    });
    WINDOW_MAIN* window = openWindow();
    QVERIFY(!seen.welcome);
    QCOMPARE(seen.message, Fendrel::TEXT_DataFileProblem());
    QVERIFY2(seen.explanation.contains(place), qPrintable(seen.explanation));
    QCOMPARE(seen.buttons, 1);

    // Working in the window says nothing more, and the file stays as it was.
    for (const char* item : {"tbKeys", "tbContacts", "tbOverview"})
        window->findChild<QAction*>(QLatin1String(item))->trigger();
    QTest::qWait(100);
    QCOMPARE(platform::MessageBox::questionCount(), before + 1);
    QVERIFY(!QFileInfo::exists(TheCore::DataFilePath() + QStringLiteral("-wal")));
    if (folderAsFile) {
        QVERIFY(QDir(place).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    } else {
        QFile file(place);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // A cause that changes is said: the file replaced by another since the start.
    if (!folderBlocked && !folderAsFile) {
        const QString other = place + QStringLiteral(".other");
        {
            QFile replacement(other);
            QVERIFY(replacement.open(QIODevice::WriteOnly));
            replacement.write(QByteArray(4096, 'y'));
        }
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(place).constData()) == 0);
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        window->findChild<QAction*>(QStringLiteral("tbKeys"))->trigger();
        QTRY_COMPARE(platform::MessageBox::questionCount(), before + 2);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_RegisterCannotBeRead());
        QVERIFY(platform::MessageBox::lastExplanation().startsWith(
            Fendrel::TEXT_DataFileReplaced().arg(QDir::toNativeSeparators(place))));
    }

    closeWindow();
}

void TestMainWindow::damagedDataFileIsSaidOnce_data() {
    QTest::addColumn<bool>("firstPage");
    QTest::newRow("pages of rows") << false;
    // Found when the file is opened: said as damage, not also as a file that does not open.
    QTest::newRow("first page too") << true;
}

void TestMainWindow::damagedDataFileIsSaidOnce() {
    QFETCH(bool, firstPage);
    // A folder of its own: the damage is remembered for the rest of this test program.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME",
            myEmptyFolder.filePath(QStringLiteral("damaged-%1").arg(QTest::currentDataTag())).toLocal8Bit());
    const auto restore = qScopeGuard([&dataHome] {
        qputenv("XDG_DATA_HOME", dataHome);
        testsupport::ResetDataFolder();
        App()->Event_Open();
        App()->ShowWelcomeWindow = false;
    });
    App()->Event_Open();
    QVERIFY(testsupport::FillAndDamageRegister(2000));
    App()->ShowWelcomeWindow = false;
    App()->Event_Open(); // a later start finds nothing wrong: it reads no row
    QCOMPARE(App()->StartupProblem, QString());
    if (firstPage) {
        // After the start: the window's first connection finds the damage as it opens the file.
        QFile file(TheCore::DataFilePath());
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(300));
        QCOMPARE(file.write(QByteArray(200, '\x5a')), qint64(200));
    }

    QStringList said;
    ModalCatcher<QMessageBox> catcher([&said](QMessageBox* box) {
        said << box->text() << box->informativeText();
        clickButton(box, Fendrel::BUTTON_Ok());
    });
    const int before = platform::MessageBox::questionCount();
    WINDOW_MAIN* window = openWindow();
    QTRY_COMPARE(said.size(), 2);
    QCOMPARE(said.at(0), Fendrel::TEXT_DataFileDamaged().arg(TheCore::DataFilePath()));
    QCOMPARE(said.at(1), Fendrel::TEXT_DataFileDamagedExplanation());

    // Working in the window finds the damage again and says nothing more.
    for (const char* item : {"tbKeys", "tbContacts", "tbOverview"})
        window->findChild<QAction*>(QLatin1String(item))->trigger();
    window->RefreshLeaseLists();
    QTest::qWait(200);
    QCOMPARE(platform::MessageBox::questionCount(), before + 1);
    closeWindow();
}

void TestMainWindow::dataFileGoneIsSaidAtEachLossAndNeverMadeAgain() {
    freshData();
    const ContactPtr anna = addContact(QStringLiteral("Anna"), QStringLiteral("Berger"));
    const KeyPtr key = addKey(QStringLiteral("7"), KeyStatus::Available);
    QVERIFY(anna && key);
    const QString path = TheCore::DataFilePath();
    const QString away = path + QStringLiteral(".moved");
    const auto moveAway = [&] { return QFile::rename(path, away); };
    const auto putBack = [&] { return QFile::rename(away, path); };
    WINDOW_MAIN* window = openWindow();
    const int before = platform::MessageBox::questionCount();

    // A view change: said once in the window, and no file takes the old one's place.
    QVERIFY(moveAway());
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    window->TOOLBAR_Main1->tbKeys->trigger();
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 1);
    QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_DataFileGone().arg(path));
    QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_DataFileGoneExplanation());
    window->TOOLBAR_Main1->tbOverview->trigger();
    QVERIFY(!QFileInfo::exists(path));

    // A sync meanwhile stores nothing and says why, once, however many ticks of its timer
    // follow; the window has said it already.
    QVERIFY(QDir().mkpath(platform::AddressBook::Folder()));
    QFile card(platform::AddressBook::Folder() + QStringLiteral("/card.vcf"));
    const auto noCards = qScopeGuard([] { QDir(platform::AddressBook::Folder()).removeRecursively(); });
    QVERIFY(card.open(QIODevice::WriteOnly));
    QVERIFY(card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-1\r\nN:Weber;Carla;;;\r\nEND:VCARD\r\n") > 0);
    card.close();
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    testsupport::OnSheet<WINDOW_Sync> sync([&](WINDOW_Sync* sheet) {
        // Each tick finds an answer ready: a box said again is counted, not shown.
        int ticks = 0;
        const QMetaObject::Connection answering = connect(sheet->SyncTimer, &QTimer::timeout, [&ticks] {
            ++ticks;
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        });
        const auto stopAnswering = qScopeGuard([answering] { disconnect(answering); });
        // The worker's end is seen at a tick of the sheet's timer; the bound only tells a hang.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->BUTTON_Cancel->text(), Fendrel::BUTTON_Ok(), 60000);
        QCOMPARE(platform::MessageBox::questionCount(), before + 2);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_SaveFailed());
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedFileGone());
        QCOMPARE(sheet->TEXT_Info->text(), QStringLiteral("0 ") + Fendrel::TEXT_SyncInfo());
        const int ended = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= ended + 3, 60000);
        QCOMPARE(platform::MessageBox::questionCount(), before + 2);
        QTest::mouseClick(sheet->BUTTON_Cancel, Qt::LeftButton);
        platform::MessageBox::clearNextAnswer();
    });
    window->Menus()->Item(QStringLiteral("SyncMenu"))->trigger();
    QVERIFY(sync.seen && !sync.leftOpen);
    QVERIFY(!QFileInfo::exists(path));

    // A lend and an edit, each begun while the file was there: the save says why it stored
    // nothing, and the window says once more that the file has gone, once for each loss.
    const auto saveSaysGone = [&](QPushButton* save) {
        QVERIFY(moveAway());
        const int asked = platform::MessageBox::questionCount();
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(platform::MessageBox::questionCount(), asked + 1);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_SaveFailed());
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedFileGone());
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTRY_COMPARE(platform::MessageBox::questionCount(), asked + 2);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_DataFileGone().arg(path));
        QVERIFY(!QFileInfo::exists(path));
    };
    QVERIFY(putBack());
    window->FollowFile();
    testsupport::OnSheet<WINDOW_NewLease> lend([&](WINDOW_NewLease* sheet) {
        testsupport::ClickRow(sheet->LISTBOX_Contacts,
                              testsupport::RowOf(sheet->LISTBOX_Contacts, anna->ListName()));
        testsupport::ClickRow(sheet->LISTBOX_Keys, 0);
        QVERIFY(sheet->BUTTON_Ok->isEnabled());
        saveSaysGone(sheet->BUTTON_Ok);
    });
    window->TOOLBAR_Main1->tbNewLease->trigger();
    QVERIFY(lend.seen && lend.leftOpen);

    QVERIFY(putBack());
    testsupport::OnSheet<WINDOW_Key> edit([&](WINDOW_Key* sheet) {
        // OK comes on at the sheet's first timer tick.
        QVERIFY(QTest::qWaitFor([sheet] { return sheet->BUTTON_Ok->isEnabled(); }, 5000));
        sheet->INPUT_Shortname->setText(QStringLiteral("Garage"));
        saveSaysGone(sheet->BUTTON_Ok);
    });
    window->Action_EditKey(key);
    QVERIFY(edit.seen && edit.leftOpen);
    QTest::qWait(100);
    QCOMPARE(platform::MessageBox::questionCount(), before + 6);

    // Put back, the register is as it was.
    QVERIFY(putBack());
    QCOMPARE(testsupport::RowCount(QStringLiteral("Leases")), qint64(0));
    QCOMPARE(testsupport::RowCount(QStringLiteral("Contacts")), qint64(1));
    QCOMPARE(testsupport::Text(QStringLiteral("SELECT Shortname FROM Keys")), QStringLiteral("Door 7"));

    // Deleted, it is said as deleted: nothing more is saved in this run, and a copy put in its
    // place is another file, used from the next start.
    const QString backup = path + QStringLiteral(".backup");
    QVERIFY(QFile::copy(path, backup));
    testsupport::OnSheet<WINDOW_Key> afterDelete([&](WINDOW_Key* sheet) {
        QVERIFY(QTest::qWaitFor([sheet] { return sheet->BUTTON_Ok->isEnabled(); }, 5000));
        sheet->INPUT_Shortname->setText(QStringLiteral("Garage"));
        QVERIFY(QFile::remove(path));
        const int asked = platform::MessageBox::questionCount();
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(platform::MessageBox::questionCount(), asked + 1);
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedFileDeleted());
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTRY_COMPARE(platform::MessageBox::questionCount(), asked + 2);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_DataFileDeleted().arg(path));
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_DataFileDeletedExplanation());
        // The backup put in its place takes no save in this run.
        QVERIFY(QFile::rename(backup, path));
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
        QCOMPARE(platform::MessageBox::lastExplanation(), Fendrel::TEXT_SaveFailedFileReplaced());
    });
    window->Action_EditKey(key);
    QVERIFY(afterDelete.seen && afterDelete.leftOpen);
    closeWindow();
    QCOMPARE(testsupport::Text(QStringLiteral("SELECT Shortname FROM Keys")), QStringLiteral("<none>"));
    App()->Event_Open();
    QCOMPARE(App()->StartupProblem, QString());
    QCOMPARE(testsupport::Text(QStringLiteral("SELECT Shortname FROM Keys")), QStringLiteral("Door 7"));
}

void TestMainWindow::readsThatFailAtAStatementKeepWhatIsShown_data() {
    // The table that another connection renames: the step's connection opens, and its
    // statement on that table fails.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("table");
    QTest::newRow("refresh") << "refresh"
                             << "Leases";
    QTest::newRow("key click") << "key click"
                               << "Leases";
    QTest::newRow("click on a key's history") << "history click"
                                              << "Contacts";
    QTest::newRow("lending sheet's key search") << "sheet keys"
                                                << "Keys";
    QTest::newRow("lending sheet's contact search") << "sheet contacts"
                                                    << "Contacts";
}

void TestMainWindow::readsThatFailAtAStatementKeepWhatIsShown() {
    QFETCH(QString, step);
    QFETCH(QString, table);
    freshData();
    const QDateTime now = QDateTime::currentDateTime();
    const ContactPtr anna = addContact(QStringLiteral("Anna"), QStringLiteral("Berger"));
    const ContactPtr bert = addContact(QStringLiteral("Bert"), QStringLiteral("Keller"));
    const KeyPtr overdue = addKey(QStringLiteral("7"), KeyStatus::Out);
    const KeyPtr pending = addKey(QStringLiteral("8"), KeyStatus::Out);
    QVERIFY(anna && bert && overdue && pending && addKey(QStringLiteral("9"), KeyStatus::Available));
    QVERIFY(testsupport::AddLease(overdue, anna, LeaseStatus::Open, now.addDays(-10), now.addDays(-1)));
    QVERIFY(testsupport::AddLease(pending, bert, LeaseStatus::Open, now.addDays(-2), now.addDays(10)));
    WINDOW_MAIN* window = openWindow();
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Overdued).size(), 1);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Pending).size(), 1);

    const QString away = table + QStringLiteral("Away");
    const auto rename = [](const QString& from, const QString& to) {
        return testsupport::Run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to));
    };
    bool renamed = false;
    const auto putBack = qScopeGuard([&] {
        if (renamed)
            rename(away, table);
    });
    const QString cause =
        Fendrel::TEXT_NotADataFile().arg(QDir::toNativeSeparators(TheCore::DataFilePath())) +
        QLatin1Char(' ') + Fendrel::TEXT_ListsAsReadBefore();
    // Every notice that the steps so far asked for has come.
    const auto settled = [] {
        bool over = false;
        QMetaObject::invokeMethod(
            qApp, [&over] { over = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(over);
    };
    // The step fails and keeps what is shown, and why is said once; failing again says nothing
    // more; after a read that succeeded, the same failure is said again.
    const auto failsKeepingWhatIsShown = [&](const std::function<void()>& act,
                                             const std::function<QStringList()>& shown) {
        const int before = platform::MessageBox::questionCount();
        QVERIFY(renamed = rename(table, away));
        for (int time = 1; time <= 2; ++time) {
            const QStringList seen = shown();
            platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
            act();
            settled();
            QCOMPARE(shown(), seen);
            QCOMPARE(platform::MessageBox::questionCount(), before + 1);
            QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_RegisterCannotBeRead());
            QCOMPARE(platform::MessageBox::lastExplanation(), cause);
        }
        platform::MessageBox::clearNextAnswer();
        QVERIFY(rename(away, table));
        renamed = false;
        act();
        settled();
        QCOMPARE(platform::MessageBox::questionCount(), before + 1);
        QVERIFY(renamed = rename(table, away));
        const QStringList seen = shown();
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        act();
        settled();
        QCOMPARE(shown(), seen);
        QCOMPARE(platform::MessageBox::questionCount(), before + 2);
        QVERIFY(rename(away, table));
        renamed = false;
    };

    // A key card on one key, and a click on another or on the first.
    const auto showKeys = [window] {
        window->ResetView(WINDOW_MAIN::View::Keys);
        window->SearchKeys();
    };
    const auto clickKey = [window](const QString& number) {
        testsupport::ClickRow(
            window->LISTBOX_Keys,
            testsupport::RowOf(window->LISTBOX_Keys, QStringLiteral("No.%1 Door %1").arg(number)));
    };
    const auto keyCard = [window] {
        return QStringList{window->TEXT_KeyInfo_1stLine->text(),
                           QString::number(window->CurrentKey ? window->CurrentKey->Identifier : 0)} +
               testsupport::RowTexts(window->LISTBOX_KeyContactList);
    };
    if (step == QLatin1String("refresh")) {
        failsKeepingWhatIsShown([window] { window->RefreshLeaseLists(); },
                                [window] {
                                    return testsupport::RowTexts(window->LISTBOX_Overdued) +
                                           testsupport::RowTexts(window->LISTBOX_Pending) +
                                           testsupport::RowTexts(window->LISTBOX_Free);
                                });
    } else if (step == QLatin1String("key click")) {
        showKeys();
        clickKey(QStringLiteral("7"));
        QCOMPARE(window->TEXT_KeyInfo_1stLine->text(), QStringLiteral("Door 7"));
        failsKeepingWhatIsShown(
            [&] {
                const bool onSeven =
                    window->CurrentKey && window->CurrentKey->Identifier == overdue->Identifier;
                clickKey(onSeven ? QStringLiteral("8") : QStringLiteral("7"));
            },
            keyCard);
    } else if (step == QLatin1String("history click")) {
        showKeys();
        clickKey(QStringLiteral("7"));
        QCOMPARE(testsupport::RowTexts(window->LISTBOX_KeyContactList).size(), 1);
        int editors = 0;
        failsKeepingWhatIsShown(
            [&] {
                testsupport::OnSheet<WINDOW_Contact> editor([&editors](WINDOW_Contact*) { ++editors; });
                testsupport::ClickRow(window->LISTBOX_KeyContactList, 0);
            },
            [&] {
                return keyCard() +
                       QStringList{window->TEXT_ContactInfo_1stLine->text(), QString::number(editors)};
            });
        QCOMPARE(editors, 1); // the click that read
    } else {
        const bool keys = step == QLatin1String("sheet keys");
        testsupport::OnSheet<WINDOW_NewLease> lending([&](WINDOW_NewLease* sheet) {
            platform::SearchField* field = keys ? sheet->INPUT_KeySearch : sheet->INPUT_ContactSearch;
            QListView* list = keys ? sheet->LISTBOX_Keys : sheet->LISTBOX_Contacts;
            QVERIFY(!testsupport::RowTexts(list).isEmpty());
            failsKeepingWhatIsShown(
                [&] {
                    field->setText(field->text().isEmpty()
                                       ? (keys ? QStringLiteral("9") : QStringLiteral("Keller"))
                                       : QString());
                    if (!keys)
                        sheet->SearchContacts();
                },
                [list] { return testsupport::RowTexts(list); });
        });
        window->TOOLBAR_Main1->tbNewLease->trigger();
        QVERIFY(lending.seen);
    }
}

void TestMainWindow::welcomePictureFollowsLanguageAndScale_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("factor");
    QTest::addColumn<PicturePtr>("expected");
    QTest::newRow("English") << "EN" << 1.0 << Welcome_EN();
    QTest::newRow("English double") << "EN" << 2.0 << Welcome_ENx2();
    QTest::newRow("English just above 1") << "EN" << 1.25 << Welcome_ENx2();
    QTest::newRow("German") << "DE" << 1.0 << Welcome_DE();
    QTest::newRow("German double") << "DE" << 2.0 << Welcome_DEx2();
    QTest::newRow("empty language") << "" << 1.0 << Welcome_DE();
    QTest::newRow("lower-case en") << "en" << 1.0 << Welcome_DE();
}

void TestMainWindow::welcomePictureFollowsLanguageAndScale() {
    QFETCH(QString, language);
    QFETCH(double, factor);
    QFETCH(PicturePtr, expected);
    QVERIFY(expected);
    QCOMPARE(WINDOW_Welcome::PictureFor(language, factor), expected);
}

void TestMainWindow::closeQuestion() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    window->ResetView(WINDOW_MAIN::View::Keys);

    // No, the default button, keeps the window as it was.
    struct {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title, message, explanation, defaultButton;
        Qt::WindowModality modality = Qt::NonModal;
    } asked;
    auto no = std::make_unique<ModalCatcher<>>([&asked](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        asked.icon = box->icon();
        asked.title = box->windowTitle();
        asked.message = box->text();
        asked.explanation = box->informativeText();
        asked.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        asked.modality = box->windowModality();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(!window->close());
    no.reset();
    QCOMPARE(asked.icon, QMessageBox::Warning);
    QCOMPARE(asked.title, QStringLiteral("Warning!"));
    QCOMPARE(asked.message, QStringLiteral("Do you really want to quit?"));
    QCOMPARE(asked.explanation, QStringLiteral("By choosing Yes all unsaved date will be lost."));
    QCOMPARE(asked.defaultButton, QStringLiteral("No"));
    QCOMPARE(asked.modality, Qt::WindowModal);
    QVERIFY(window->isVisible());
    QCOMPARE(window->CurrentView, WINDOW_MAIN::View::Keys);

    // Escape is No as well.
    {
        ModalCatcher<> escape([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
    }

    // Yes lets it close.
    ModalCatcher<> yes([](QWidget* modal) { clickButton(modal, QStringLiteral("Yes")); });
    QVERIFY(window->close());
    QTRY_VERIFY(!WINDOW_MAIN::ExistingInstance());
}

void TestMainWindow::quitAsksNothing_data() {
    QTest::addColumn<bool>("inPrintWindow");
    QTest::newRow("main window") << false;
    QTest::newRow("print window") << true;
}

void TestMainWindow::quitAsksNothing() {
    // File → Quit closes the main window without its question, also when it is chosen in
    // the print window over it.
    QFETCH(bool, inPrintWindow);
    freshData();
    WINDOW_MAIN* window = openWindow();
    QPointer<WINDOW_MAIN> guard(window);
    const int asked = platform::MessageBox::questionCount();
    platform::MessageBox::setNextAnswer(platform::MessageBox::No);
    if (inPrintWindow) {
        ModalCatcher<WINDOW_Print> quit([](WINDOW_Print* print) { print->Menus->FileQuit->trigger(); });
        window->Menus()->PrintMenu->trigger();
    } else {
        window->Menus()->FileQuit->trigger();
    }
    QTRY_VERIFY(!guard);
    QCOMPARE(platform::MessageBox::questionCount(), asked);
}

void TestMainWindow::windowAndControls() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Fendrel"));
    QCOMPARE(window->menuBar(), MainMenuBar::Instance());
    QCOMPARE(WINDOW_MAIN::Instance(), window);

    for (const QString& name : kControlNames)
        QVERIFY2(window->findChild<QObject*>(name), qPrintable(name));
    QCOMPARE(window->findChild<QListView*>(QStringLiteral("LISTBOX_Overdued")), window->LISTBOX_Overdued);

    // The content keeps the design size at least; the chrome comes on top.
    QCOMPARE(window->centralWidget()->minimumSize(), QSize(706, 400));
    window->resize(100, 100);
    QTest::qWait(20);
    QVERIFY(window->centralWidget()->width() >= 706);
    QVERIFY(window->centralWidget()->height() >= 400);

    // After opening: the Overview, no card, the search delay off, the lease refresh on.
    QCOMPARE(window->CurrentView, WINDOW_MAIN::View::Overview);
    QCOMPARE(window->ThePanel->currentIndex(), 0);
    QVERIFY(!window->CurrentContact);
    QVERIFY(!window->CurrentKey);
    QVERIFY(!window->SearchTimer->isActive());
    QCOMPARE(window->SearchTimer->interval(), 100);
    QVERIFY(window->LeaseTimer->isActive());
    QCOMPARE(window->LeaseTimer->interval(), 100000);
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             window->TEXT_ContactInfo_1stLine, window->PIC_ContactInfo_Picture, window->BUTTON_ContactEdit,
             window->BUTTON_EditInAdressbook, window->TEXT_KeyHistory, window->BUTTON_KeyReturn,
             window->BUTTON_CancelKeySearch})
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    for (QWidget* shown : std::initializer_list<QWidget*>{
             window->BUTTON_ContactAdd, window->BUTTON_ContactUpdate, window->BUTTON_KeyAdd,
             window->BottomSeperatorContacts, window->INPUT_KeySearch})
        QVERIFY2(!shown->isHidden(), qPrintable(shown->objectName()));

    // Colours and sizes of the Overview.
    QCOMPARE(window->Rectangle1->palette().color(QPalette::Window), QColor(0x21, 0x6B, 0xAA));
    QCOMPARE(window->Rectangle2->palette().color(QPalette::Window), QColor(0xD3, 0xE1, 0xF8));
    QCOMPARE(window->TEXT_HeaderOverdue->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(window->TEXT_HeaderPending->palette().color(QPalette::WindowText), QColor(0x21, 0x6B, 0xAA));
    QCOMPARE(window->TEXT_HeaderFree->font().pixelSize(), 25);
    QCOMPARE(window->TEXT_ContactInfo_1stLine->font().pixelSize(), 20);
    QCOMPARE(window->LISTBOX_Contacts->font().pixelSize(), 12);
}

void TestMainWindow::toolbarItems() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    TOOLBAR_Main* toolbar = window->TOOLBAR_Main1;
    const QStringList names = {"tbNewLease", "tbReturn", "ToolItem1", "tbOverview",
                               "tbContacts", "tbKeys",   "ToolItem3", "tbHelp"};
    const QList<TOOLBAR_Main::Style> styles = {TOOLBAR_Main::PushButton,    TOOLBAR_Main::PushButton,
                                               TOOLBAR_Main::FlexibleSpace, TOOLBAR_Main::ToggleButton,
                                               TOOLBAR_Main::ToggleButton,  TOOLBAR_Main::ToggleButton,
                                               TOOLBAR_Main::FlexibleSpace, TOOLBAR_Main::PushButton};
    const QStringList captions = {"New Lease", "Return", "Untitled", "Overview",
                                  "Contacts",  "Keys",   "Untitled", "Help"};
    QCOMPARE(toolbar->Count(), 8);
    QVERIFY(!toolbar->Item(8));
    for (int index = 0; index < 8; ++index) {
        QAction* item = toolbar->Item(index);
        QCOMPARE(item->objectName(), names.at(index));
        QCOMPARE(TOOLBAR_Main::ItemStyle(item), styles.at(index));
        QCOMPARE(item->text(), captions.at(index));
        QCOMPARE(item->isCheckable(), styles.at(index) == TOOLBAR_Main::ToggleButton);
        QCOMPARE(item->icon().isNull(), styles.at(index) == TOOLBAR_Main::FlexibleSpace);
    }
    QCOMPARE(toolbar->tbReturn->toolTip(), QStringLiteral("Recieve a key back"));
    QCOMPARE(toolbar->tbHelp->toolTip(), QStringLiteral("Open our Support Website"));

    // Once the window is open the Contacts button shows the group picture.
    const QImage shown = toolbar->tbContacts->icon().pixmap(QSize(32, 32)).toImage();
    QCOMPARE(asComparable(shown), asComparable(*group32()));

    // Refreshes keep the icons the items have: Qt keeps a pixmap cache key for every icon a
    // button has drawn, so a new icon at each refresh would grow the run without end.
    const auto icons = [toolbar] {
        QList<qint64> keys;
        for (int index = 0; index < toolbar->Count(); ++index)
            keys.append(toolbar->Item(index)->icon().cacheKey());
        return keys;
    };
    const QList<qint64> before = icons();
    for (QAction* view : {toolbar->tbKeys, toolbar->tbContacts, toolbar->tbOverview})
        view->trigger();
    window->FollowFile(WINDOW_MAIN::Follow::Everything);
    window->ResetToolbar();
    QCOMPARE(icons(), before);

    // Help opens the support page and still resets the view.
    UrlCatcher catcher;
    window->ResetView(WINDOW_MAIN::View::Keys);
    QTest::mouseClick(toolButton(window, toolbar->tbHelp), Qt::LeftButton);
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().path(), QStringLiteral("/kontakt/support/"));
    QCOMPARE(window->ThePanel->currentIndex(), 2);
    QVERIFY(toolbar->tbKeys->isChecked());
}

void TestMainWindow::viewSwitching_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("page");
    QTest::newRow("toolbar Contacts") << "tbContacts"
                                      << "Contacts" << 1;
    QTest::newRow("toolbar Keys") << "tbKeys"
                                  << "Keys" << 2;
    QTest::newRow("toolbar Overview") << "tbOverview"
                                      << "Overview" << 0;
    QTest::newRow("menu Contacts") << "ContactView"
                                   << "Contacts" << 1;
    QTest::newRow("menu Keys") << "ViewKeys"
                               << "Keys" << 2;
    QTest::newRow("menu Overview") << "ViewOverviewMenu"
                                   << "Overview" << 0;
    QTest::newRow("Ctrl+2") << "Ctrl+2"
                            << "Contacts" << 1;
    QTest::newRow("Ctrl+3") << "Ctrl+3"
                            << "Keys" << 2;
    QTest::newRow("Ctrl+1") << "Ctrl+1"
                            << "Overview" << 0;
}

void TestMainWindow::viewSwitching() {
    QFETCH(QString, how);
    QFETCH(QString, view);
    QFETCH(int, page);
    freshData();
    WINDOW_MAIN* window = openWindow();
    TOOLBAR_Main* toolbar = window->TOOLBAR_Main1;
    // Start from another page than the target, and once from the target itself: the
    // button of the page already shown stays pushed.
    for (const QString& start : {view == "Keys" ? QString("Contacts") : QString("Keys"), view}) {
        window->ResetView(viewNamed(start));
        if (how.startsWith(QLatin1String("tb"))) {
            QTest::mouseClick(toolButton(window, toolbar->findChild<QAction*>(how)), Qt::LeftButton);
        } else if (how.startsWith(QLatin1String("Ctrl"))) {
            QTest::keySequence(window, QKeySequence(how));
        } else {
            window->Menus()->Item(how)->trigger();
        }
        QCOMPARE(window->CurrentView, viewNamed(view));
        QCOMPARE(window->ThePanel->currentIndex(), page);
        const QList<QAction*> pushed = {toolbar->tbOverview, toolbar->tbContacts, toolbar->tbKeys};
        int pushedCount = 0;
        for (QAction* item : pushed)
            pushedCount += item->isChecked() ? 1 : 0;
        QCOMPARE(pushedCount, 1);
        QVERIFY(pushed.at(page)->isChecked());
    }
}

void TestMainWindow::enabledStatesFollowCounters_data() {
    QTest::addColumn<int>("contacts");
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("out");
    QTest::addColumn<bool>("newLease");
    QTest::addColumn<bool>("giveBack");
    QTest::newRow("empty register") << 0 << 0 << 0 << false << false;
    QTest::newRow("contacts but no key") << 2 << 0 << 0 << false << false;
    // Return counts the available keys, as New Lease does, not the keys that are out.
    QTest::newRow("keys but no contact") << 0 << 2 << 0 << false << true;
    QTest::newRow("contact and available key, none out") << 1 << 1 << 0 << true << true;
    QTest::newRow("every key out") << 1 << 0 << 2 << false << false;
    QTest::newRow("some out, some available") << 1 << 1 << 1 << true << true;
    QTest::newRow("key out, no contact left") << 0 << 0 << 1 << false << false;
}

void TestMainWindow::enabledStatesFollowCounters() {
    QFETCH(int, contacts);
    QFETCH(int, available);
    QFETCH(int, out);
    QFETCH(bool, newLease);
    QFETCH(bool, giveBack);
    freshData();
    for (int i = 0; i < contacts; ++i)
        QVERIFY(addContact(QStringLiteral("First"), QString::number(i)));
    for (int i = 0; i < available; ++i)
        QVERIFY(addKey(QStringLiteral("A") + QString::number(i), KeyStatus::Available));
    for (int i = 0; i < out; ++i)
        QVERIFY(addKey(QStringLiteral("B") + QString::number(i), KeyStatus::Out));

    WINDOW_MAIN* window = openWindow();
    QCOMPARE(window->NumberOfContacts, contacts);
    QCOMPARE(window->NumberOfAvailableKeys, available);
    QCOMPARE(window->TOOLBAR_Main1->tbNewLease->isEnabled(), newLease);
    QCOMPARE(window->TOOLBAR_Main1->tbReturn->isEnabled(), giveBack);
    QVERIFY(window->TOOLBAR_Main1->tbHelp->isEnabled());

    // The states follow a change of the register at the next reset.
    addKey(QStringLiteral("C"), KeyStatus::Available);
    addContact(QStringLiteral("New"), QStringLiteral("Contact"));
    window->ResetView();
    QVERIFY(window->TOOLBAR_Main1->tbNewLease->isEnabled());
    QVERIFY(window->TOOLBAR_Main1->tbReturn->isEnabled());
}

void TestMainWindow::followFileSetsTheToolbarFromTheFile() {
    freshData();
    QVERIFY(addContact(QStringLiteral("Anna"), QStringLiteral("Miller")));
    QVERIFY(addKey(QStringLiteral("1"), KeyStatus::Available));
    WINDOW_MAIN* window = openWindow();
    window->FollowFile();
    QVERIFY(window->TOOLBAR_Main1->tbNewLease->isEnabled());
    // A key lent behind the window's back: the toolbar follows once the window follows the
    // file, and any number of passes give the same toolbar.
    QVERIFY(TheCore().RunSQL(QStringLiteral("UPDATE Keys SET Status = 1")));
    window->CurrentView = WINDOW_MAIN::View::Keys;
    for (int pass = 0; pass < 2; ++pass) {
        window->FollowFile(WINDOW_MAIN::Follow::Overview);
        QVERIFY(!window->TOOLBAR_Main1->tbNewLease->isEnabled());
        QVERIFY(!window->TOOLBAR_Main1->tbReturn->isEnabled());
        QVERIFY(window->TOOLBAR_Main1->tbKeys->isChecked());
        QVERIFY(!window->TOOLBAR_Main1->tbContacts->isChecked());
    }
}

void TestMainWindow::menuBarStructure() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    MainMenuBar* bar = window->Menus();
    QCOMPARE(MainMenuBar::Instance(), bar);

    QStringList titles;
    for (QAction* title : bar->actions())
        titles << title->objectName();
    QCOMPARE(titles,
             QStringList({"FileMenu", "EditMenu", "ContactsMenu", "KeysMenu", "ViewMenu", "HelpMenu"}));

    // Item names in order, with "-" for separators, and the shortcuts.
    const QList<std::pair<QString, QStringList>> menus = {
        {"FileMenu", {"PrintMenu", "LayoutMenu", "-", "FileQuit"}},
        {"EditMenu",
         {"EditUndo", "-", "EditCut", "EditCopy", "EditPaste", "EditClear", "-", "EditSelectAll"}},
        {"ContactsMenu", {"NewContactMenu", "-", "SyncMenu"}},
        {"KeysMenu", {"NewKeyMenu", "-", "NewLeaseMenu", "ReturnMenu"}},
        {"ViewMenu", {"ViewOverviewMenu", "ContactView", "ViewKeys"}},
        {"HelpMenu", {"WebMenu", "FacebookMenu", "-", "SupportMenu"}}};
    for (const auto& [menu, items] : menus) {
        QStringList found;
        for (QAction* item : bar->Menu(menu)->actions())
            found << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
        QCOMPARE(found, items);
    }
    const QList<std::pair<QString, QString>> shortcuts = {
        {"PrintMenu", "Ctrl+P"},    {"LayoutMenu", ""},       {"FileQuit", "Ctrl+Q"},
        {"EditUndo", "Ctrl+Z"},     {"EditCut", "Ctrl+X"},    {"EditCopy", "Ctrl+C"},
        {"EditPaste", "Ctrl+V"},    {"EditClear", ""},        {"EditSelectAll", "Ctrl+A"},
        {"NewContactMenu", ""},     {"SyncMenu", "Ctrl+R"},   {"NewKeyMenu", ""},
        {"NewLeaseMenu", "Ctrl+N"}, {"ReturnMenu", "Ctrl+B"}, {"ViewOverviewMenu", "Ctrl+1"},
        {"ContactView", "Ctrl+2"},  {"ViewKeys", "Ctrl+3"},   {"WebMenu", ""},
        {"FacebookMenu", ""},       {"SupportMenu", ""}};
    for (const auto& [name, shortcut] : shortcuts)
        QCOMPARE(bar->Item(name)->shortcut().toString(QKeySequence::PortableText), shortcut);

    QCOMPARE(bar->Item("FileQuit")->text(), QStringLiteral("&Quit"));
    QCOMPARE(bar->Item("EditUndo")->text(), QStringLiteral("&Undo"));
    QCOMPARE(bar->Item("EditClear")->text(), QStringLiteral("&Delete"));
    QCOMPARE(bar->Item("ContactView")->text(), bar->Item("ContactsMenu")->text());
    QCOMPARE(bar->Item("ViewKeys")->text(), bar->Item("KeysMenu")->text());
    QCOMPARE(MainMenuBar::Shortcut(QStringLiteral("Cmd+Q")), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void TestMainWindow::menuActions() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    MainMenuBar* bar = window->Menus();
    TOOLBAR_Main* toolbar = window->TOOLBAR_Main1;

    // The items that open a sheet make the window follow the file afterwards, however the
    // sheet closed: a contact and a key added behind the toolbar's back show once the item
    // has run. The sync alone is followed by nothing but its emptied contact list and card
    // (test_sync covers those).
    struct Opener {
        QString item;
        QString sheet;
    };
    const QList<Opener> openers = {{"ReturnMenu", "WINDOW_Return"},      {"NewLeaseMenu", "WINDOW_NewLease"},
                                   {"NewContactMenu", "WINDOW_Contact"}, {"NewKeyMenu", "WINDOW_Key"},
                                   {"PrintMenu", "WINDOW_Print"},        {"SyncMenu", "WINDOW_Sync"}};
    for (const auto& [name, sheet] : openers) {
        QVERIFY(TheCore().RunSQL(QStringLiteral("DELETE FROM Keys")));
        QVERIFY(TheCore().RunSQL(QStringLiteral("DELETE FROM Contacts")));
        window->FollowFile();
        QVERIFY(!toolbar->tbNewLease->isEnabled());
        QVERIFY(addContact(QStringLiteral("Anna"), QStringLiteral("Miller")));
        QVERIFY(addKey(QStringLiteral("1"), KeyStatus::Available));
        QString opened;
        ModalCatcher<> dismiss([&opened](QWidget* modal) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            DismissSheet(modal);
        });
        bar->Item(name)->trigger();
        QCOMPARE(opened, sheet);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY2(toolbar->tbNewLease->isEnabled() == (name != QLatin1String("SyncMenu")), qPrintable(name));
    }

    // Page Layout does nothing.
    window->ResetView(WINDOW_MAIN::View::Keys);
    bar->LayoutMenu->trigger();
    QCOMPARE(window->CurrentView, WINDOW_MAIN::View::Keys);

    // The web items open their fixed addresses.
    UrlCatcher catcher;
    bar->Item(QStringLiteral("WebMenu"))->trigger();
    bar->Item(QStringLiteral("FacebookMenu"))->trigger();
    bar->Item(QStringLiteral("SupportMenu"))->trigger();
    QCOMPARE(catcher.urls.size(), 3);
    QCOMPARE(catcher.urls.at(0).scheme(), QStringLiteral("http"));
    QCOMPARE(catcher.urls.at(0).path(), QStringLiteral("/"));
    QCOMPARE(catcher.urls.at(1).scheme(), QStringLiteral("https"));
    QVERIFY(catcher.urls.at(1).host().contains(QStringLiteral("facebook")));
    QCOMPARE(catcher.urls.at(2).path(), QStringLiteral("/kontakt/support/"));
}

void TestMainWindow::editMenuActsOnFocusedField() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    MainMenuBar* bar = window->Menus();
    window->ResetView(WINDOW_MAIN::View::Keys);
    platform::SearchField* field = window->INPUT_KeySearch;
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(field, QStringLiteral("door"));

    bar->Item(QStringLiteral("EditSelectAll"))->trigger();
    QCOMPARE(field->selectedText(), QStringLiteral("door"));
    bar->Item(QStringLiteral("EditCopy"))->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("door"));
    bar->Item(QStringLiteral("EditCut"))->trigger();
    QCOMPARE(field->text(), QString());
    bar->Item(QStringLiteral("EditPaste"))->trigger();
    bar->Item(QStringLiteral("EditPaste"))->trigger();
    QCOMPARE(field->text(), QStringLiteral("doordoor"));
    bar->Item(QStringLiteral("EditUndo"))->trigger();
    QCOMPARE(field->text(), QStringLiteral("door"));
    bar->Item(QStringLiteral("EditSelectAll"))->trigger();
    bar->Item(QStringLiteral("EditClear"))->trigger();
    QCOMPARE(field->text(), QString());

    // Without a text field in focus the items do nothing.
    window->LISTBOX_Keys->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->LISTBOX_Keys);
    bar->Item(QStringLiteral("EditPaste"))->trigger();
    QCOMPARE(field->text(), QString());
}

void TestMainWindow::textsAfterOpening() {
    freshData();
    // The layout's own texts come first and are replaced when the window opens.
    WINDOW_MAIN* window = openWindow();
    QCOMPARE(window->INPUT_ContactSearch->placeholderText(), QStringLiteral("Search your Contacts here"));
    QCOMPARE(window->INPUT_KeySearch->placeholderText(), QStringLiteral("Search your Keys here"));
    QCOMPARE(window->TEXT_HeaderOverdue->text(), QStringLiteral("Overdue"));
    QCOMPARE(window->TEXT_HeaderPending->text(), QStringLiteral("Pending"));
    QCOMPARE(window->TEXT_HeaderFree->text(), QStringLiteral("Available"));
    QCOMPARE(window->TEXT_KeyHistory->text(), QStringLiteral("History:"));
    QCOMPARE(window->TEXT_PendingKeys->text(), QStringLiteral("Keys Pending:"));
    QCOMPARE(window->BUTTON_CancelContactSearch->toolTip(), QStringLiteral("Cancel"));
    QCOMPARE(window->BUTTON_CancelKeySearch->toolTip(), QStringLiteral("Cancel"));
    QCOMPARE(window->BUTTON_ContactUpdate->toolTip(),
             QStringLiteral("Sychronize Contacts with your Addressbook"));
    QCOMPARE(window->BUTTON_KeyLease->toolTip(), QStringLiteral("Give out a key"));
    QCOMPARE(window->BUTTON_ContactLease->toolTip(), QStringLiteral("Give out a key"));
    QCOMPARE(window->BUTTON_KeyReturn->toolTip(), QStringLiteral("Recieve a key back"));
    QCOMPARE(window->BUTTON_KeyEdit->toolTip(), QString());
}

void TestMainWindow::germanTexts() {
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(":/translations/fendrel_de.qm")));
    QVERIFY(QCoreApplication::installTranslator(&german));
    freshData();
    WINDOW_MAIN* window = openWindow();
    QCoreApplication::removeTranslator(&german);

    // Built while German was installed, the window shows the German texts everywhere the
    // texts are looked up, and the title stays the product name.
    const auto isGerman = [](const QString& shown, const char* name) {
        return !shown.isEmpty() && shown != Fendrel::BuiltInText(QString::fromLatin1(name));
    };
    QVERIFY(isGerman(window->TEXT_HeaderOverdue->text(), "TEXT_Overdue"));
    QVERIFY(isGerman(window->INPUT_ContactSearch->placeholderText(), "TEXT_ContactSearchCueText"));
    QVERIFY(isGerman(window->TOOLBAR_Main1->tbNewLease->text(), "TEXT_NewLease"));
    QVERIFY(isGerman(window->TOOLBAR_Main1->tbReturn->toolTip(), "HELP_Return"));
    QVERIFY(isGerman(window->Menus()->Item(QStringLiteral("FileMenu"))->text(), "TEXT_File"));
    QVERIFY(isGerman(window->Menus()->Item(QStringLiteral("NewLeaseMenu"))->text(), "TEXT_NewLease"));
    QCOMPARE(window->Menus()->Item(QStringLiteral("EditUndo"))->text(), QStringLiteral("&Undo"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Fendrel"));
}

void TestMainWindow::windowResizing() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    const QSize before = window->centralWidget()->size();
    QCOMPARE(before, QSize(706, 400));
    window->resize(window->size() + QSize(300, 200));
    QTRY_COMPARE(window->centralWidget()->size(), QSize(1006, 600));

    window->ResetView(WINDOW_MAIN::View::Overview);
    QTest::qWait(10);
    QCOMPARE(window->LISTBOX_Overdued->geometry(), QRect(20, 62, 210, 520));
    QCOMPARE(window->LISTBOX_Pending->geometry(), QRect(250, 62, 525, 520));
    QCOMPARE(window->LISTBOX_Free->geometry(), QRect(794, 62, 212, 520));
    QCOMPARE(window->Rectangle1->geometry(), QRect(0, 0, 230, 602));
    QCOMPARE(window->Rectangle2->geometry(), QRect(230, 0, 545, 600));

    window->ResetView(WINDOW_MAIN::View::Contacts);
    QTest::qWait(10);
    QCOMPARE(window->LISTBOX_Contacts->geometry(), QRect(20, 62, 240, 477));
    QCOMPARE(window->INPUT_ContactSearch->geometry(), QRect(20, 16, 956, 24));
    QCOMPARE(window->BUTTON_ContactAdd->geometry(), QRect(20, 559, 25, 25));
    QCOMPARE(window->BUTTON_ContactEdit->geometry(), QRect(961, 559, 25, 25));
    QCOMPARE(window->BUTTON_CancelContactSearch->geometry(), QRect(978, 15, 25, 25));
    QCOMPARE(window->LISTBOX_ContactKeyList->geometry(), QRect(345, 237, 641, 302));
    QCOMPARE(window->BottomSeperatorContacts->geometry(), QRect(0, 539, 1002, 33));

    window->ResetView(WINDOW_MAIN::View::Keys);
    QTest::qWait(10);
    QCOMPARE(window->TEXT_KeyDescription->geometry(), QRect(345, 135, 641, 76));
    QCOMPARE(window->BUTTON_KeyAdd->geometry(), QRect(20, 559, 25, 25));
    QCOMPARE(window->PIC_KeyInfo_Picture->geometry(), QRect(285, 82, 48, 48));
}

void TestMainWindow::tabOrderAndFocus() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    for (QWidget* none :
         std::initializer_list<QWidget*>{window->BUTTON_CancelContactSearch, window->BUTTON_CancelKeySearch,
                                         window->PIC_ContactInfo_Picture, window->PIC_KeyInfo_Picture,
                                         window->BottomSeperatorContacts, window->TEXT_HeaderFree})
        QCOMPARE(none->focusPolicy(), Qt::NoFocus);
    QCOMPARE(window->BUTTON_KeyEdit->focusPolicy(), Qt::StrongFocus);

    // On the Contacts page with no card shown: field, list, then the two buttons that show.
    window->ResetView(WINDOW_MAIN::View::Contacts);
    window->INPUT_ContactSearch->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->INPUT_ContactSearch);
    const QList<QWidget*> order = {window->LISTBOX_Contacts, window->BUTTON_ContactAdd,
                                   window->BUTTON_ContactUpdate};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestMainWindow::iconButtonsActOnPress() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    for (platform::IconButton* canvas : window->findChildren<platform::IconButton*>())
        QCOMPARE(canvas->cursor().shape(), Qt::PointingHandCursor);

    // The address-book button opens the shown contact's card, only when it has one.
    UrlCatcher catcher;
    window->ResetView(WINDOW_MAIN::View::Contacts);
    window->BUTTON_EditInAdressbook->show();
    window->CurrentContact =
        addContact(QStringLiteral("Anna"), QStringLiteral("Berger"), QStringLiteral("urn:uuid:card-1"));
    QTest::mousePress(window->BUTTON_EditInAdressbook, Qt::LeftButton);
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().scheme(), QStringLiteral("addressbook"));
    QCOMPARE(TheCore::AddressBookIdentifier(catcher.urls.first()), QStringLiteral("urn:uuid:card-1"));
    window->CurrentContact = addContact(QStringLiteral("Jonas"), QStringLiteral("Keller"));
    QTest::mousePress(window->BUTTON_EditInAdressbook, Qt::LeftButton);
    window->CurrentContact = nullptr;
    QTest::mousePress(window->BUTTON_EditInAdressbook, Qt::LeftButton);
    QCOMPARE(catcher.urls.size(), 1);

    // The Add buttons act on the press: the window follows the file before release.
    QVERIFY(addKey(QStringLiteral("1"), KeyStatus::Available));
    QVERIFY(!window->TOOLBAR_Main1->tbNewLease->isEnabled());
    ModalCatcher<> dismiss(DismissSheet);
    QTest::mousePress(window->BUTTON_ContactAdd, Qt::LeftButton);
    QVERIFY(window->TOOLBAR_Main1->tbNewLease->isEnabled());
}

bool TestMainWindow::asOrdinaryUser(const QString& testFunction) {
    const QByteArray asUser = "FENDREL_TEST_AS_ORDINARY_USER";
    if (::geteuid() != 0 || qEnvironmentVariableIsSet(asUser))
        return testsupport::BecomeOrdinaryUser();
    testsupport::OrdinaryUserFolder home;
    if (!home.isValid()) {
        QTest::qFail(qPrintable(home.errorString()), __FILE__, __LINE__);
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString path = home.filePath(QLatin1String(folder));
        if (!QDir().mkdir(path) ||
            !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner) ||
            !testsupport::GiveToOrdinaryUser(path)) {
            QTest::qFail("no user folders for the ordinary user", __FILE__, __LINE__);
            return false;
        }
        environment.insert(QLatin1String(folder), path);
    }
    environment.insert(QString::fromLatin1(asUser), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {testFunction});
    if (!testsupport::Ends(child) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        QTest::qFail("the test failed as the ordinary user", __FILE__, __LINE__);
    return false;
}

void TestMainWindow::readOnlyRegisterKeepsWhatItShowsWhenItCannotBeRead() {
    if (!asOrdinaryUser(QStringLiteral("readOnlyRegisterKeepsWhatItShowsWhenItCannotBeRead")))
        return;

    freshData();
    QVERIFY(addContact(QStringLiteral("Anna"), QStringLiteral("Berger")));
    QVERIFY(addKey(QStringLiteral("7"), KeyStatus::Available));
    QVERIFY(addKey(QStringLiteral("8"), KeyStatus::Available));
    const QByteArray path = QFile::encodeName(TheCore::DataFilePath());
    QVERIFY(::chmod(path.constData(), 0444) == 0);
    const auto restore = qScopeGuard([&path] {
        ::chmod(path.constData(), 0600);
        App()->StartupProblem.clear();
        App()->StartupHeadline.clear();
    });
    App()->Event_Open(); // the next start, which may only read the file
    QCOMPARE(App()->StartupHeadline, Fendrel::TEXT_DataFileReadOnlyHeadline());
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    const int before = platform::MessageBox::questionCount();
    WINDOW_MAIN* window = openWindow();
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 1);
    const QStringList keys = testsupport::RowTexts(window->LISTBOX_Free);
    QCOMPARE(keys.size(), 2);
    QVERIFY(window->TOOLBAR_Main1->tbNewLease->isEnabled());

    // Refreshes that cannot read the register keep what the lists show, and say why once,
    // after the refresh: the box comes over the toolbar set for the view asked for, and over
    // the window's own pointer. It is left up until those are looked at.
    QVERIFY(::chmod(path.constData(), 0) == 0);
    const auto checkedViews = [window] {
        QStringList checked;
        for (QAction* item : {window->TOOLBAR_Main1->tbOverview, window->TOOLBAR_Main1->tbContacts,
                              window->TOOLBAR_Main1->tbKeys})
            if (item->isChecked())
                checked << item->objectName();
        return checked;
    };
    QCOMPARE(checkedViews(), QStringList{"tbOverview"});
    struct {
        bool up = false;
        QStringList checked;
        bool waitPointer = true;
    } box;
    {
        ModalCatcher<QMessageBox> look(
            [&](QMessageBox* shown) {
                box.up = true;
                box.checked = checkedViews();
                box.waitPointer =
                    QApplication::overrideCursor() ||
                    (window->testAttribute(Qt::WA_SetCursor) && window->cursor().shape() == Qt::WaitCursor);
                clickButton(shown, Fendrel::BUTTON_Ok());
            },
            60000);
        window->TOOLBAR_Main1->tbKeys->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(box.up, 60000);
    }
    QCOMPARE(box.checked, QStringList{"tbKeys"});
    QVERIFY(!box.waitPointer);
    for (QAction* item : {window->TOOLBAR_Main1->tbContacts, window->TOOLBAR_Main1->tbOverview}) {
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        item->trigger();
    }
    window->RefreshLeaseLists();
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 2);
    QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_RegisterCannotBeRead());
    QCOMPARE(platform::MessageBox::lastExplanation(),
             Fendrel::TEXT_DataFileCannotBeRead().arg(TheCore::DataFilePath()) + QLatin1Char(' ') +
                 Fendrel::TEXT_ListsAsReadBefore());
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Free), keys);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Contacts).size(), 1);
    QVERIFY(window->TOOLBAR_Main1->tbNewLease->isEnabled());
    platform::MessageBox::clearNextAnswer();

    // Read again, and then not: said again.
    QVERIFY(::chmod(path.constData(), 0444) == 0);
    window->RefreshLeaseLists();
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Free), keys);
    QVERIFY(::chmod(path.constData(), 0) == 0);
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    window->RefreshLeaseLists();
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 3);
    QVERIFY(::chmod(path.constData(), 0444) == 0);

    // A sync stores nothing and says why, once, with the save's own words: the run may only read
    // the file, which its start found so.
    const QString readOnly =
        Fendrel::TEXT_SaveFailedReadOnly().arg(QDir::toNativeSeparators(TheCore::DataFilePath()));
    QVERIFY(QDir().mkpath(platform::AddressBook::Folder()));
    const auto noCards = qScopeGuard([] { QDir(platform::AddressBook::Folder()).removeRecursively(); });
    for (const char* uid : {"card-1", "card-2"}) {
        QFile card(platform::AddressBook::Folder() + QStringLiteral("/%1.vcf").arg(QLatin1String(uid)));
        QVERIFY(card.open(QIODevice::WriteOnly));
        QVERIFY(card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + QByteArray(uid) +
                           "\r\nN:Weber;Carla;;;\r\nEND:VCARD\r\n") > 0);
    }
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    testsupport::OnSheet<WINDOW_Sync> sync([&](WINDOW_Sync* sheet) {
        // The worker's end is seen at a tick of the sheet's timer; the bound only tells a hang.
        QTRY_COMPARE_WITH_TIMEOUT(platform::MessageBox::questionCount(), before + 4, 60000);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_SaveFailed());
        QCOMPARE(platform::MessageBox::lastExplanation(), readOnly);
        QCOMPARE(sheet->TEXT_Info->text(), QStringLiteral("0 ") + Fendrel::TEXT_SyncInfo());
        QTest::mouseClick(sheet->BUTTON_Cancel, Qt::LeftButton);
    });
    window->Menus()->Item(QStringLiteral("SyncMenu"))->trigger();
    QVERIFY(sync.seen && !sync.leftOpen);
    QCOMPARE(platform::MessageBox::questionCount(), before + 4);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Free), keys);
    // So does a key's save, and the sheet stays open.
    testsupport::OnSheet<WINDOW_Key> editor([&](WINDOW_Key* sheet) {
        sheet->INPUT_KeyNumber->setText(QStringLiteral("9"));
        QVERIFY(QTest::qWaitFor([sheet] { return sheet->BUTTON_Ok->isEnabled(); }, 5000));
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
        QVERIFY(sheet->isVisible());
    });
    window->Action_EditKey(nullptr);
    QVERIFY(editor.seen && editor.leftOpen);
    QCOMPARE(platform::MessageBox::questionCount(), before + 5);
    QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_SaveFailed());
    QCOMPARE(platform::MessageBox::lastExplanation(), readOnly);
    QCOMPARE(testsupport::Number(QStringLiteral("SELECT COUNT(*) FROM Keys")), qint64(2));

    // The full refresh once the print window closes, while the register cannot be read: every
    // list keeps what it shows.
    window->TOOLBAR_Main1->tbKeys->trigger();
    window->FollowFile();
    const QStringList keyRows = testsupport::RowTexts(window->LISTBOX_Keys);
    const QStringList contactRows = testsupport::RowTexts(window->LISTBOX_Contacts);
    QCOMPARE(keyRows.size(), 2);
    QCOMPARE(contactRows.size(), 1);
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    testsupport::OnSheet<WINDOW_Print> print(
        [&path](WINDOW_Print*) { QVERIFY(::chmod(path.constData(), 0) == 0); });
    window->Menus()->PrintMenu->trigger();
    QVERIFY(print.seen);
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 6);
    QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_RegisterCannotBeRead());
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Keys), keyRows);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Contacts), contactRows);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Free), keys);
    QVERIFY(::chmod(path.constData(), 0444) == 0);
    window->RefreshLeaseLists();

    // The register gone: said once, as gone, and not as a register that could not be read.
    const QString away = TheCore::DataFilePath() + QStringLiteral(".moved");
    QVERIFY(QFile::rename(TheCore::DataFilePath(), away));
    auto putBack = qScopeGuard([&away] { QFile::rename(away, TheCore::DataFilePath()); });
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    {
        ModalCatcher<QMessageBox> another(
            [](QMessageBox* shown) { clickButton(shown, Fendrel::BUTTON_Ok()); });
        window->TOOLBAR_Main1->tbOverview->trigger();
        // Every box that the refresh asked for comes before this.
        bool over = false;
        QMetaObject::invokeMethod(
            qApp, [&over] { over = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(over, 60000);
    }
    QCOMPARE(platform::MessageBox::questionCount(), before + 7);
    QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_DataFileGone().arg(TheCore::DataFilePath()));
    putBack.dismiss();
    QVERIFY(QFile::rename(away, TheCore::DataFilePath()));
    closeWindow();
    QVERIFY(::chmod(path.constData(), 0600) == 0);
    QCOMPARE(testsupport::RowCount(QStringLiteral("Contacts")), 1);
}

void TestMainWindow::readsThatFailKeepWhatIsShownAndSayWhy_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("may write") << false;
    QTest::newRow("read only") << true;
}

void TestMainWindow::readsThatFailKeepWhatIsShownAndSayWhy() {
    QFETCH(bool, readOnly);
    if (readOnly && !asOrdinaryUser(QStringLiteral("readsThatFailKeepWhatIsShownAndSayWhy:read only")))
        return;
    freshData();
    const ContactPtr anna = addContact(QStringLiteral("Anna"), QStringLiteral("Berger"));
    const ContactPtr bert = addContact(QStringLiteral("Bert"), QStringLiteral("Keller"));
    const KeyPtr door = addKey(QStringLiteral("7"), KeyStatus::Out);
    QVERIFY(anna && bert && door && addKey(QStringLiteral("8"), KeyStatus::Available));
    QVERIFY(testsupport::AddLease(door, anna, LeaseStatus::Open, QDateTime::currentDateTime()));
    const QString file = TheCore::DataFilePath();
    const QByteArray path = QFile::encodeName(file);
    // Another program, with the file open for writing before this run may only read it.
    QProcess holder;
    QVERIFY(StartHolder(holder, file));
    const auto restore = qScopeGuard([&] {
        holder.closeWriteChannel();
        holder.waitForFinished(-1);
        ::chmod(path.constData(), 0600);
        App()->StartupProblem.clear();
        App()->StartupHeadline.clear();
        testsupport::PausesTakeNoTime(false);
        testsupport::DiskFull(false);
    });
    // A wait for the lock is over at once, where SQLite waits (the run that may write).
    testsupport::PausesTakeNoTime(true);
    if (readOnly) {
        QVERIFY(::chmod(path.constData(), 0444) == 0);
        App()->Event_Open();
        QCOMPARE(App()->StartupHeadline, Fendrel::TEXT_DataFileReadOnlyHeadline());
    }
    // Each step answers the one notice it expects in advance: a second one fails the test.
    if (readOnly)
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    const int start = platform::MessageBox::questionCount();
    WINDOW_MAIN* window = openWindow();
    const int before = start + (readOnly ? 1 : 0);
    QTRY_COMPARE(platform::MessageBox::questionCount(), before);

    window->ResetView(WINDOW_MAIN::View::Contacts);
    window->SearchContacts();
    testsupport::ClickRow(window->LISTBOX_Contacts,
                          testsupport::RowOf(window->LISTBOX_Contacts, anna->ListName()));
    // What the window shows: the Overview's free keys, the key and contact lists, and the
    // contact card with the keys it holds.
    const auto shown = [window] {
        return QList<QStringList>{
            testsupport::RowTexts(window->LISTBOX_Free),
            testsupport::RowTexts(window->LISTBOX_Keys),
            testsupport::RowTexts(window->LISTBOX_Contacts),
            testsupport::RowTexts(window->LISTBOX_ContactKeyList),
            {window->TEXT_ContactInfo_1stLine->text(),
             QString::number(window->CurrentContact ? window->CurrentContact->Identifier : 0)}};
    };
    QList<QStringList> seen = shown();
    QCOMPARE(seen.at(1).size(), 2);
    QCOMPARE(seen.at(2).size(), 2);
    QCOMPARE(seen.at(3).size(), 1);
    QCOMPARE(seen.at(4).last(), QString::number(anna->Identifier));
    const auto saidOnce = [&](int count, const QString& message, const QString& explanation) {
        QTRY_COMPARE(platform::MessageBox::questionCount(), count);
        QCOMPARE(platform::MessageBox::lastMessage(), message);
        QCOMPARE(platform::MessageBox::lastExplanation(), explanation);
    };

    // Another program holds the file, in the middle of a change: a search finds nothing
    // different, a click on another contact leaves the card as it was, and why is said once.
    QVERIFY(TellHolder(holder, "lock"));
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    const struct timespec changed[2] = {{1000000000, 0}, {1000000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, path.constData(), changed, 0) == 0);
    window->INPUT_KeySearch->setText(QStringLiteral("8"));
    window->INPUT_ContactSearch->setText(QStringLiteral("Keller"));
    window->SearchContacts();
    const int bertRow = testsupport::RowOf(window->LISTBOX_Contacts, bert->ListName());
    testsupport::ClickRow(window->LISTBOX_Contacts, bertRow);
    QCOMPARE(shown(), seen);
    QVERIFY(!window->LISTBOX_Contacts->selectionModel()->isRowSelected(bertRow, {}));
    saidOnce(before + 1, Fendrel::TEXT_RegisterNotReadNow(), Fendrel::TEXT_RegisterNotReadNowExplanation());
    int said = before + 1;
    if (!readOnly) {
        // Edit on the card reads the stored contact: it says that another program holds the file.
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mousePress(window->BUTTON_ContactEdit, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(window->BUTTON_ContactEdit, Qt::LeftButton, {}, QPoint(5, 5));
        saidOnce(++said, Fendrel::TEXT_OpenFailed(), Fendrel::TEXT_SaveFailedBusy());
        QCOMPARE(shown(), seen);

        // Let go, but the disk is full: that is a cause of its own, said though no read has
        // succeeded since the one before, and so is Edit's.
        QVERIFY(TellHolder(holder, "unlock"));
        testsupport::DiskFull(true);
        const QString folder = QDir::toNativeSeparators(TheCore::DataFolderPath());
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        window->RefreshLeaseLists();
        saidOnce(++said, Fendrel::TEXT_RegisterNotReadNow(),
                 Fendrel::TEXT_NoRoomToRead().arg(folder) + QLatin1Char(' ') +
                     Fendrel::TEXT_ListsAsReadBefore());
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mousePress(window->BUTTON_ContactEdit, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(window->BUTTON_ContactEdit, Qt::LeftButton, {}, QPoint(5, 5));
        saidOnce(++said, Fendrel::TEXT_OpenFailed(),
                 Fendrel::TEXT_CopyPlaceFull().arg(folder) + QLatin1Char(' ') + Fendrel::TEXT_MakeRoom());
        QCOMPARE(shown(), seen);
        testsupport::DiskFull(false);
        QVERIFY(TellHolder(holder, "lock"));
    }

    // Let go: the searches run.
    QVERIFY(TellHolder(holder, "unlock"));
    window->SearchKeys();
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Keys), QStringList{QStringLiteral("No.8 Door 8")});

    // So does the search of a lending sheet.
    testsupport::OnSheet<WINDOW_NewLease> sheet([&](WINDOW_NewLease* lending) {
        const QStringList available = testsupport::RowTexts(lending->LISTBOX_Keys);
        QCOMPARE(available.size(), 1);
        QVERIFY(TellHolder(holder, "lock"));
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        const struct timespec later[2] = {{1100000000, 0}, {1100000000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), later, 0) == 0);
        lending->INPUT_KeySearch->setText(QStringLiteral("9"));
        QCOMPARE(testsupport::RowTexts(lending->LISTBOX_Keys), available);
        saidOnce(said + 1, Fendrel::TEXT_RegisterNotReadNow(), Fendrel::TEXT_RegisterNotReadNowExplanation());
        QVERIFY(TellHolder(holder, "unlock"));
    });
    window->TOOLBAR_Main1->tbNewLease->trigger();
    QVERIFY(sheet.seen);

    // Replaced by another register with another key, then by another program's file with the
    // same key: neither is read nor written, whatever it holds; said once, the lists kept.
    seen = shown();
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    for (const QString& key : {QStringLiteral("another key"), TheCore::DatabaseKey()}) {
        const QString other = file + QStringLiteral(".other");
        {
            platform::SQLiteDatabase replacement;
            replacement.DatabaseFile = other;
            replacement.EncryptionKey = key;
            QVERIFY(replacement.CreateDatabaseFile());
            QVERIFY(replacement.SQLExecute(QStringLiteral("CREATE TABLE Keys (Identifier INTEGER)")));
        }
        QVERIFY(::rename(QFile::encodeName(other).constData(), path.constData()) == 0);
        const auto bytes = [&file] {
            QFile in(file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        const QByteArray replacedBy = bytes();
        for (int refresh = 0; refresh < 2; ++refresh) {
            window->FollowFile(WINDOW_MAIN::Follow::Everything);
            saidOnce(said + 2, Fendrel::TEXT_RegisterCannotBeRead(),
                     Fendrel::TEXT_DataFileReplaced().arg(QDir::toNativeSeparators(file)) + QLatin1Char(' ') +
                         Fendrel::TEXT_ListsAsReadBeforeUntilBack());
            QCOMPARE(shown(), seen);
        }
        QCOMPARE(bytes(), replacedBy);
    }
    closeWindow();
}

// Another program lends and returns while the window refreshes: whichever read of the refresh
// its commit lands after, the three Overview lists show one state that was saved, every key
// in exactly one of them.
void TestMainWindow::refreshShowsOneSavedState() {
    freshData();
    const ContactPtr anna = addContact(QStringLiteral("Anna"), QStringLiteral("Berger"));
    const KeyPtr lent = addKey(QStringLiteral("1"), KeyStatus::Out);
    const KeyPtr moving = addKey(QStringLiteral("2"), KeyStatus::Available);
    QVERIFY(anna && lent && moving && addKey(QStringLiteral("3"), KeyStatus::Available));
    QVERIFY(testsupport::AddLease(lent, anna, LeaseStatus::Open, QDateTime::currentDateTime()));
    WINDOW_MAIN* window = openWindow();
    const auto keysShown = [window] {
        return testsupport::RowTexts(window->LISTBOX_Pending).size() +
               testsupport::RowTexts(window->LISTBOX_Overdued).size() +
               testsupport::RowTexts(window->LISTBOX_Free).size();
    };
    QCOMPARE(keysShown(), 3);

    // Key 2 goes out and comes back, each time as the lending sheets store it: the lease and the
    // key's status in one commit.
    bool out = false;
    const auto lendOrReturn = [&] {
        const auto connection = TheCore().Connection();
        QVERIFY(connection);
        platform::Transaction change(*connection);
        if (out)
            QVERIFY(connection->SQLExecute(QStringLiteral("UPDATE Leases SET Status = 0 WHERE KeyID = ?"),
                                           {moving->Identifier}));
        else
            QVERIFY(connection->SQLExecute(
                QStringLiteral(
                    "INSERT INTO Leases (KeyID, ContactID, Status, Shortname) VALUES (?, ?, 1, ?)"),
                {moving->Identifier, anna->Identifier, moving->Shortname}));
        QVERIFY(connection->SQLExecute(QStringLiteral("UPDATE Keys SET Status = ? WHERE Identifier = ?"),
                                       {out ? 0 : 1, moving->Identifier}));
        QVERIFY(change.Commit());
        out = !out;
    };
    const auto unhook = qScopeGuard([] { testsupport::OnFileStep(testsupport::FileStep::Read, 0, {}); });
    testsupport::OnFileStep(testsupport::FileStep::Read, 0, {});
    window->RefreshLeaseLists();
    const int reads = testsupport::FileSteps();
    QVERIFY(reads > 3);
    for (int read = 1; read <= reads; ++read) {
        testsupport::OnFileStep(testsupport::FileStep::Read, read, lendOrReturn);
        window->RefreshLeaseLists();
        QVERIFY2(testsupport::FileSteps() >= read, qPrintable(QString::number(read)));
        QVERIFY2(keysShown() == 3,
                 qPrintable(QStringLiteral("the commit after read %1 of %2").arg(read).arg(reads)));
    }
    closeWindow();
}

// Another program holds the file across a start, a word typed into the key search and three
// view clicks: the reads wait it out once in all, each read after that only as long as an
// ordinary commit takes, and once it lets go the next read gets through at once.
void TestMainWindow::aHeldFileIsWaitedForOnce() {
    freshData();
    QVERIFY(addKey(QStringLiteral("7"), KeyStatus::Available));
    const QString file = TheCore::DataFilePath();
    QProcess holder;
    QVERIFY(StartHolder(holder, file));
    const auto restore = qScopeGuard([&] {
        holder.closeWriteChannel();
        holder.waitForFinished(-1);
        testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
        testsupport::PausesTakeNoTime(false);
    });
    // A wait is over at once and counted as the time of its pauses; one wait is that of one
    // read, a short one that of a read that follows it while the hold lasts.
    testsupport::PausesTakeNoTime(true);
    QVERIFY(TellHolder(holder, "lock"));
    testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
    QVERIFY(!TheCore().SQL(QStringLiteral("SELECT count(*) FROM Keys")));
    const qint64 oneWait = testsupport::PausedMilliseconds();
    QVERIFY(!TheCore().SQL(QStringLiteral("SELECT count(*) FROM Keys")));
    const qint64 shortWait = testsupport::PausedMilliseconds() - oneWait;
    QVERIFY2(shortWait > 0 && shortWait * 50 <= oneWait,
             qPrintable(QStringLiteral("%1 ms against %2 ms").arg(shortWait).arg(oneWait)));
    QVERIFY(TellHolder(holder, "unlock"));
    QVERIFY(TheCore().SQL(QStringLiteral("SELECT count(*) FROM Keys")));
    QVERIFY(TellHolder(holder, "lock"));

    // The start waits it out; every step after it waits a short wait for each of its reads (none
    // is over without one: a wait of 0 gives up at another program's ordinary commit), and all of
    // them together less than the one wait.
    testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    const int before = platform::MessageBox::questionCount();
    App()->Event_Open();
    QVERIFY(App()->StartupHeadline.isEmpty());
    qint64 waited = oneWait; // the start's own read
    const auto shortWaitsOnly = [&](const char* step) {
        const qint64 now = testsupport::PausedMilliseconds();
        QVERIFY2(now - waited >= shortWait && (now - waited) % shortWait == 0,
                 qPrintable(QStringLiteral("%1: %2 ms").arg(QLatin1String(step)).arg(now - waited)));
        waited = now;
    };
    shortWaitsOnly("the start's other reads");
    WINDOW_MAIN* window = openWindow();
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 1);
    QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_RegisterNotReadNow());
    shortWaitsOnly("the window's first reads");
    window->TOOLBAR_Main1->tbKeys->trigger();
    shortWaitsOnly("Keys");
    QTest::keyClicks(window->INPUT_KeySearch, QStringLiteral("xyz"));
    window->SearchKeys();
    shortWaitsOnly("a word typed");
    window->TOOLBAR_Main1->tbContacts->trigger();
    shortWaitsOnly("Contacts");
    window->TOOLBAR_Main1->tbOverview->trigger();
    shortWaitsOnly("Overview");
    QVERIFY2(waited < 2 * oneWait, qPrintable(QStringLiteral("%1 ms in all").arg(waited)));
    QCOMPARE(window->INPUT_KeySearch->text(), QStringLiteral("xyz"));
    QCOMPARE(platform::MessageBox::questionCount(), before + 1);

    // Let go: the next read gets through without a wait.
    QVERIFY(TellHolder(holder, "unlock"));
    window->TOOLBAR_Main1->tbKeys->trigger();
    window->INPUT_KeySearch->setText(QStringLiteral("7"));
    window->SearchKeys();
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Keys), QStringList{QStringLiteral("No.7 Door 7")});
    QCOMPARE(testsupport::PausedMilliseconds(), waited);
    closeWindow();
}

void TestMainWindow::listsAStartCouldNotReadAreReadWhenShown_data() {
    QTest::addColumn<bool>("readFirst"); // the window opened on a register it could read
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("contactSearch"); // typed, and searched for, while nothing could be read
    QTest::addColumn<bool>("synced");           // a sync ran once the cause was gone
    QTest::newRow("held, toolbar") << false << false << false << QString() << false;
    QTest::newRow("held, View menu") << false << false << true << QString() << false;
    QTest::newRow("held, a name typed") << false << false << false << QStringLiteral("Keller") << false;
    QTest::newRow("disk full, toolbar") << false << true << false << QString() << false;
    // The searches that failed kept the lists as they were.
    QTest::newRow("held after a read, a name typed")
        << true << false << false << QStringLiteral("Keller") << false;
    // The sync empties the contact list: it stays empty when its page is shown, as after any
    // sync, until the next search; the key list is read when its page is shown.
    QTest::newRow("held, then a sync") << false << false << false << QString() << true;
}

// A run starts while the register cannot be read, and its lists stay empty (or a search meets a
// register that cannot be read, and its list stays as it was). Once the cause is gone, the
// Contacts and Keys pages read their lists when they are shown, with their search text; a list
// that was read, or that a sync emptied, is not read again by a view change.
void TestMainWindow::listsAStartCouldNotReadAreReadWhenShown() {
    QFETCH(bool, readFirst);
    QFETCH(bool, diskFull);
    QFETCH(bool, fromMenu);
    QFETCH(QString, contactSearch);
    QFETCH(bool, synced);
    freshData();
    const ContactPtr anna = addContact(QStringLiteral("Anna"), QStringLiteral("Berger"));
    const ContactPtr bert = addContact(QStringLiteral("Bert"), QStringLiteral("Keller"));
    QVERIFY(anna && bert && addKey(QStringLiteral("7"), KeyStatus::Available) &&
            addKey(QStringLiteral("8"), KeyStatus::Out));
    QProcess holder;
    QVERIFY(StartHolder(holder, TheCore::DataFilePath()));
    const auto restore = qScopeGuard([&] {
        holder.closeWriteChannel();
        holder.waitForFinished(-1);
        testsupport::DiskFull(false);
        testsupport::PausesTakeNoTime(false);
    });
    testsupport::PausesTakeNoTime(true);
    WINDOW_MAIN* window = readFirst ? openWindow() : nullptr;
    const QStringList shownBefore =
        readFirst ? testsupport::RowTexts(window->LISTBOX_Contacts) : QStringList();
    if (diskFull)
        testsupport::DiskFull(true);
    else
        QVERIFY(TellHolder(holder, "lock"));
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    const int before = platform::MessageBox::questionCount();
    if (readFirst) {
        window->SearchKeys();
    } else {
        window = openWindow();
        QTRY_COMPARE(platform::MessageBox::questionCount(), before + 1);
        QVERIFY(platform::MessageBox::lastExplanation().endsWith(Fendrel::TEXT_ListsEmptyUntilRead()));
    }
    if (!contactSearch.isEmpty()) {
        window->INPUT_ContactSearch->setText(contactSearch);
        window->SearchContacts();
    }
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 1);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Contacts), shownBefore);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Keys).size(), readFirst ? 2 : 0);

    if (diskFull)
        testsupport::DiskFull(false);
    else
        QVERIFY(TellHolder(holder, "unlock"));
    const auto show = [window, fromMenu](WINDOW_MAIN::View view) {
        const MainMenuBar& menus = *window->Menus();
        const TOOLBAR_Main& bar = *window->TOOLBAR_Main1;
        switch (view) {
        case WINDOW_MAIN::View::Overview:
            (fromMenu ? menus.ViewOverviewMenu : bar.tbOverview)->trigger();
            break;
        case WINDOW_MAIN::View::Contacts:
            (fromMenu ? menus.ContactView : bar.tbContacts)->trigger();
            break;
        case WINDOW_MAIN::View::Keys:
            (fromMenu ? menus.ViewKeys : bar.tbKeys)->trigger();
            break;
        }
        QCOMPARE(window->CurrentView, view);
    };
    if (synced) {
        // An empty address book: the sync stores nothing, and says nothing.
        testsupport::OnSheet<WINDOW_Sync> sync([](WINDOW_Sync* sheet) {
            // The worker's end is seen at a tick of the sheet's timer; the bound only tells a hang.
            QTRY_COMPARE_WITH_TIMEOUT(sheet->BUTTON_Cancel->text(), Fendrel::BUTTON_Ok(), 60000);
            QTest::mouseClick(sheet->BUTTON_Cancel, Qt::LeftButton);
        });
        window->Menus()->Item(QStringLiteral("SyncMenu"))->trigger();
        QVERIFY(sync.seen && !sync.leftOpen);
    }
    const QStringList contacts = synced                    ? QStringList()
                                 : contactSearch.isEmpty() ? QStringList{anna->ListName(), bert->ListName()}
                                                           : QStringList{bert->ListName()};
    const QStringList keys{QStringLiteral("No.8 Door 8"), QStringLiteral("No.7 Door 7")};
    show(WINDOW_MAIN::View::Contacts);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Contacts), contacts);
    show(WINDOW_MAIN::View::Keys);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Keys), keys);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Free), QStringList{QStringLiteral("No. 7 Door 7")});

    // Read: what another program adds shows at the next search, not at a view change.
    QVERIFY(addContact(QStringLiteral("Carl"), QStringLiteral("Keller")) &&
            addKey(QStringLiteral("9"), KeyStatus::Out));
    for (const WINDOW_MAIN::View view :
         {WINDOW_MAIN::View::Overview, WINDOW_MAIN::View::Contacts, WINDOW_MAIN::View::Keys})
        show(view);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Contacts), contacts);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Keys), keys);
    QCOMPARE(platform::MessageBox::questionCount(), before + 1);
}

void TestMainWindow::heldAtStartSaysOneThingAfterTheOther_data() {
    QTest::addColumn<bool>("readOnly");
    // The start's notice comes up first, and the one of the window's reads once it has closed.
    QTest::newRow("read-only start") << true;
    // The start made the file: the welcome sheet counts as a box, the read's notice waits for it.
    QTest::newRow("first start") << false;
}

// A run starts while another program holds the file: one window comes up at a time, never
// one over the other, and Return closes the one that is up.
void TestMainWindow::heldAtStartSaysOneThingAfterTheOther() {
    QFETCH(bool, readOnly);
    if (readOnly && !asOrdinaryUser(QStringLiteral("heldAtStartSaysOneThingAfterTheOther:read-only start")))
        return;
    freshData(!readOnly);
    QVERIFY(addKey(QStringLiteral("7"), KeyStatus::Available));
    const QString file = TheCore::DataFilePath();
    const QByteArray path = QFile::encodeName(file);
    QProcess holder;
    QVERIFY(StartHolder(holder, file));
    const auto restore = qScopeGuard([&] {
        holder.closeWriteChannel();
        holder.waitForFinished(-1);
        ::chmod(path.constData(), 0600);
        App()->StartupProblem.clear();
        App()->StartupHeadline.clear();
        App()->ShowWelcomeWindow = false;
        testsupport::PausesTakeNoTime(false);
    });
    testsupport::PausesTakeNoTime(true);
    if (readOnly)
        QVERIFY(::chmod(path.constData(), 0444) == 0);
    QVERIFY(TellHolder(holder, "lock"));
    if (readOnly) {
        App()->Event_Open();
        QCOMPARE(App()->StartupHeadline, Fendrel::TEXT_DataFileReadOnlyHeadline());
    }
    const QString first = readOnly ? App()->StartupHeadline : Fendrel::TEXT_Welcome();

    struct Seen {
        QString message; // a sheet's title
        QString explanation;
        int windowsUp = 0;
        int loopLevel = 0; // a window shown inside another's modal loop is over it
        bool closed = false;
    };
    QList<Seen> seen;
    // Each window is looked at once every notice asked for so far has come, and closed with
    // Return.
    const auto look = [&seen](QObject* modal) {
        auto* window = static_cast<QWidget*>(modal);
        bool over = false;
        QMetaObject::invokeMethod(
            qApp, [&over] { over = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(over);
        int up = 0;
        for (QWidget* other : QApplication::topLevelWidgets()) {
            const bool boxOrSheet = qobject_cast<QMessageBox*>(other) || qobject_cast<WINDOW_Welcome*>(other);
            up += boxOrSheet && other->isVisible() ? 1 : 0;
        }
        const int level = QThread::currentThread()->loopLevel();
        QTest::keyClick(window, Qt::Key_Return);
        const auto* box = qobject_cast<QMessageBox*>(window);
        seen.append({box ? box->text() : window->windowTitle(), box ? box->informativeText() : QString(), up,
                     level, !window->isVisible()});
    };
    const auto saying = [](const QString& message) {
        return [message](QObject* modal) {
            const auto* box = qobject_cast<QMessageBox*>(modal);
            return box && box->text() == message;
        };
    };
    const auto welcome = [](QObject* modal) { return qobject_cast<WINDOW_Welcome*>(modal) != nullptr; };
    const int before = platform::MessageBox::questionCount();
    testsupport::ModalWatch start(readOnly ? std::function<bool(QObject*)>(saying(first)) : welcome, look,
                                  60000);
    testsupport::ModalWatch read(saying(Fendrel::TEXT_RegisterNotReadNow()), look, 60000);
    openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 60000);
    QCOMPARE(seen.at(0).message, first);
    QCOMPARE(seen.at(0).explanation, readOnly ? App()->StartupProblem : QString());
    QCOMPARE(seen.at(1).message, Fendrel::TEXT_RegisterNotReadNow());
    QCOMPARE(seen.at(1).explanation,
             Fendrel::TEXT_AnotherProgramMayWrite() + QLatin1Char(' ') + Fendrel::TEXT_ListsEmptyUntilRead());
    for (const Seen& window : seen) {
        QCOMPARE(window.windowsUp, 1);
        QCOMPARE(window.loopLevel, seen.at(0).loopLevel);
        QVERIFY(window.closed);
    }
    QCOMPARE(platform::MessageBox::questionCount(), before + (readOnly ? 2 : 1));
}

// Another program holds the file in bursts while a box is left up, and a refresh meets each:
// once the box has closed, one notice says so, not one for each burst.
void TestMainWindow::aFileHeldInBurstsWhileABoxIsUpIsSaidOnce() {
    freshData();
    WINDOW_MAIN* window = openWindow();
    QProcess holder;
    QVERIFY(StartHolder(holder, TheCore::DataFilePath()));
    const auto restore = qScopeGuard([&] {
        holder.closeWriteChannel();
        holder.waitForFinished(-1);
        testsupport::PausesTakeNoTime(false);
    });
    testsupport::PausesTakeNoTime(true);
    const auto bursts = [&](QObject* modal) {
        for (int burst = 0; burst < 4; ++burst) {
            QVERIFY(TellHolder(holder, "lock"));
            window->RefreshLeaseLists();
            QCoreApplication::processEvents(); // its notice is asked for once the step is over
            QVERIFY(TellHolder(holder, "unlock"));
            window->RefreshLeaseLists();
        }
        QTest::keyClick(static_cast<QWidget*>(modal), Qt::Key_Escape);
    };
    QStringList said;
    const auto closeWithReturn = [&said](QObject* modal) {
        auto* box = static_cast<QMessageBox*>(modal);
        said << box->text();
        QTest::keyClick(box, Qt::Key_Return);
    };
    const auto saying = [](const QString& message) {
        return [message](QObject* modal) {
            const auto* box = qobject_cast<QMessageBox*>(modal);
            return box && box->text() == message;
        };
    };
    const testsupport::ModalWatch question(saying(Fendrel::TEXT_QuitQuestion()), bursts, 60000);
    const testsupport::ModalWatch notice(saying(Fendrel::TEXT_RegisterNotReadNow()), closeWithReturn, 60000);
    QVERIFY(!window->close());
    QCOMPARE(said, QStringList{Fendrel::TEXT_RegisterNotReadNow()});
}

// Keys typed into a search field while its read waits for a held file reach the field: the
// notice that the read failed comes up after them, so that no key meant for the field is lost
// to the box or closes it unseen.
void TestMainWindow::keysTypedDuringAWaitReachTheirField() {
    freshData();
    QVERIFY(addKey(QStringLiteral("7"), KeyStatus::Available));
    WINDOW_MAIN* window = openWindow();
    window->ResetView(WINDOW_MAIN::View::Keys);
    platform::SearchField* field = window->INPUT_KeySearch;
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QProcess holder;
    QVERIFY(StartHolder(holder, TheCore::DataFilePath()));
    const auto restore = qScopeGuard([&] {
        holder.closeWriteChannel();
        holder.waitForFinished(-1);
        testsupport::OnFileStep(testsupport::FileStep::Wait, 0, {});
        testsupport::PausesTakeNoTime(false);
    });
    testsupport::PausesTakeNoTime(true);
    QVERIFY(TellHolder(holder, "lock"));
    // Typed while the search waits: queued as the window system queues them, to be delivered
    // once the program gets back to its events.
    QWindow* typedInto = window->windowHandle();
    testsupport::OnFileStep(testsupport::FileStep::Wait, 1, [typedInto] {
        for (const char letter : {'x', 'y', 'z'}) {
            const int key = Qt::Key_A + (letter - 'a');
            const QString text(QLatin1Char{letter});
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    typedInto, type, key, Qt::NoModifier, text);
        }
    });
    QString said;
    ModalCatcher<QMessageBox> notice(
        [&said](QMessageBox* box) {
            said = box->text();
            clickButton(box, Fendrel::BUTTON_Ok());
        },
        60000);
    window->SearchKeys();
    QVERIFY(testsupport::FileSteps() >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(said, Fendrel::TEXT_RegisterNotReadNow(), 60000);
    QCOMPARE(field->text(), QStringLiteral("xyz"));
}

void TestMainWindow::readFailureIsSaidAsItsCause_data() {
    using Failure = platform::SQLiteDatabase::Failure;
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("notARegister");
    QTest::addColumn<bool>("readOnlyNow");
    QTest::addColumn<bool>("readBefore");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("explanation");
    const QString file = QStringLiteral("/data/FENDREL.DATA");
    const QString lists = QLatin1Char(' ') + Fendrel::TEXT_ListsAsReadBefore();
    // Nothing read since the window opened: nothing is shown as read before.
    const QString empty = QLatin1Char(' ') + Fendrel::TEXT_ListsEmptyUntilRead();
    QTest::newRow("busy") << int(Failure::Busy) << false << false << true
                          << Fendrel::TEXT_RegisterNotReadNow()
                          << Fendrel::TEXT_RegisterNotReadNowExplanation();
    QTest::newRow("busy, nothing read")
        << int(Failure::Busy) << false << false << false << Fendrel::TEXT_RegisterNotReadNow()
        << Fendrel::TEXT_AnotherProgramMayWrite() + empty;
    QTest::newRow("does not open") << int(Failure::DoesNotOpen) << false << false << true
                                   << Fendrel::TEXT_RegisterCannotBeRead()
                                   << Fendrel::TEXT_DataFileDoesNotOpen().arg(file) + lists;
    QTest::newRow("does not open, nothing read")
        << int(Failure::DoesNotOpen) << false << false << false << Fendrel::TEXT_RegisterCannotBeRead()
        << Fendrel::TEXT_DataFileDoesNotOpen().arg(file) + empty;
    QTest::newRow("not a register") << int(Failure::Statement) << true << false << true
                                    << Fendrel::TEXT_RegisterCannotBeRead()
                                    << Fendrel::TEXT_NotADataFile().arg(file) + lists;
    QTest::newRow("cannot read") << int(Failure::CannotRead) << false << false << true
                                 << Fendrel::TEXT_RegisterCannotBeRead()
                                 << Fendrel::TEXT_DataFileCannotBeRead().arg(file) + lists;
    // A full disk passes: the folder is named with what it has no room for and what to do, and
    // the lists are read again.
    QTest::newRow("no room") << int(Failure::NoRoom) << false << false << true
                             << Fendrel::TEXT_RegisterNotReadNow()
                             << Fendrel::TEXT_NoRoomToRead().arg(QStringLiteral("/data")) + lists;
    // A file this run could write, found only readable now (its disk remounted read-only, say):
    // a new start reads it.
    QTest::newRow("can only be read now")
        << int(Failure::CannotRead) << false << true << true << Fendrel::TEXT_DataFileReadOnlyHeadline()
        << Fendrel::TEXT_DataFileNowReadOnly().arg(file) + QLatin1Char(' ') +
               Fendrel::TEXT_ListsAsReadBeforeUntilStart();
    QTest::newRow("can only be read now, nothing read")
        << int(Failure::DoesNotOpen) << false << true << false << Fendrel::TEXT_DataFileReadOnlyHeadline()
        << Fendrel::TEXT_DataFileNowReadOnly().arg(file) + QLatin1Char(' ') +
               Fendrel::TEXT_ListsEmptyUntilStart();
    // Nothing is read from a file put in the data file's place, at no refresh.
    QTest::newRow("replaced, nothing read")
        << int(Failure::Replaced) << false << false << false << Fendrel::TEXT_RegisterCannotBeRead()
        << Fendrel::TEXT_DataFileReplaced().arg(file) + QLatin1Char(' ') +
               Fendrel::TEXT_ListsEmptyUntilBack();
    // Each folder tried, with its own cause, in one notice.
    const QString folders =
        Fendrel::TEXT_CopyNotTaken() + QLatin1Char('\n') +
        Fendrel::TEXT_CopyPlaceFull().arg(QStringLiteral("/run/user")) + QLatin1Char('\n') +
        Fendrel::TEXT_CopyPlaceMissing().arg(QStringLiteral("/tmp/a")) + QLatin1Char('\n') +
        Fendrel::TEXT_CopyPlaceNotWritable().arg(QStringLiteral("/tmp/b")) + QStringLiteral("\n\n");
    QTest::newRow("no folder takes the copy")
        << int(Failure::CopyFolderFull) << false << false << true << Fendrel::TEXT_RegisterNotReadNow()
        << folders + Fendrel::TEXT_ListsAsReadBefore();
    QTest::newRow("no folder takes the copy, nothing read")
        << int(Failure::CopyFolderNotWritable) << false << false << false
        << Fendrel::TEXT_RegisterNotReadNow() << folders + Fendrel::TEXT_ListsEmptyUntilRead();
    // The gone file has its own notice.
    QTest::newRow("gone") << int(Failure::Missing) << false << false << true << QString() << QString();
}

void TestMainWindow::readFailureIsSaidAsItsCause() {
    QFETCH(int, kind);
    QFETCH(bool, notARegister);
    QFETCH(bool, readOnlyNow);
    QFETCH(bool, readBefore);
    QFETCH(QString, message);
    QFETCH(QString, explanation);
    using Failure = platform::SQLiteDatabase::Failure;
    const auto failure = Failure(kind);
    const bool aboutFolder = failure == Failure::CopyFolderFull || failure == Failure::CopyFolderNotWritable;
    QList<platform::CopyFolderFailure> folders;
    if (aboutFolder)
        folders = {{QStringLiteral("/run/user"), ENOSPC},
                   {QStringLiteral("/tmp/a"), ENOTDIR},
                   {QStringLiteral("/tmp/b"), EACCES}};
    const widgets::ReadFailure read{failure, QStringLiteral("/data/FENDREL.DATA"), notARegister, folders,
                                    readOnlyNow};
    QWidget window;
    widgets::WindowOpensOnTheStart({});
    if (readBefore)
        widgets::RegisterRead();
    const int before = platform::MessageBox::questionCount();
    if (!message.isEmpty())
        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    // Said after the step that met it, once however often it is met, until a read succeeds.
    widgets::SayNotRead(&window, read);
    QCOMPARE(platform::MessageBox::questionCount(), before);
    widgets::SayNotRead(&window, read);
    QCoreApplication::processEvents();
    QCOMPARE(platform::MessageBox::questionCount(), before + (message.isEmpty() ? 0 : 1));
    if (message.isEmpty())
        return;
    QCOMPARE(platform::MessageBox::lastMessage(), message);
    QCOMPARE(platform::MessageBox::lastExplanation(), explanation);
    widgets::RegisterRead();
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    widgets::SayNotRead(&window, read);
    QCoreApplication::processEvents();
    QCOMPARE(platform::MessageBox::questionCount(), before + 2);
    widgets::RegisterRead();
}

void TestMainWindow::aFileThatCanOnlyBeReadNowIsSaidSo_data() {
    QTest::addColumn<bool>("linked");
    QTest::newRow("the data folder") << false;
    // The data file a link to a file elsewhere: the folder written, where its side files are, is
    // the target's, and the target is named.
    QTest::newRow("a linked file's target folder") << true;
}

// The folder of a register this run could write is no longer writable, and the side files
// are gone (as when its disk is remounted read-only): a refresh and a save say that the file
// can now only be read, not that it cannot be read or written; once it can be written again,
// both go on as before.
void TestMainWindow::aFileThatCanOnlyBeReadNowIsSaidSo() {
    QFETCH(bool, linked);
    if (!asOrdinaryUser(QStringLiteral("aFileThatCanOnlyBeReadNowIsSaidSo:") + QTest::currentDataTag()))
        return;
    freshData();
    QVERIFY(addKey(QStringLiteral("7"), KeyStatus::Available));
    const QString file = TheCore::DataFilePath();
    if (linked) {
        // Moved while no connection is open; its side files are made anew beside it.
        const QString elsewhere = TheCore::DataFolderPath() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::rename(file, elsewhere + QStringLiteral("/FENDREL.DATA")));
        for (const char* side : {"-wal", "-shm"})
            QFile::remove(file + QLatin1String(side));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/FENDREL.DATA"), file));
    }
    const QString written = linked ? QFileInfo(file).canonicalFilePath() : file;
    const QByteArray folder = QFile::encodeName(QFileInfo(written).path());
    const auto writable = [&folder](bool may) { return ::chmod(folder.constData(), may ? 0700 : 0500) == 0; };
    const auto restore = qScopeGuard([&] { writable(true); });
    WINDOW_MAIN* window = openWindow();
    const QStringList keys = testsupport::RowTexts(window->LISTBOX_Free);
    QCOMPARE(keys.size(), 1);
    const int before = platform::MessageBox::questionCount();

    testsupport::OnSheet<WINDOW_Key> editor([&](WINDOW_Key* sheet) {
        sheet->INPUT_KeyNumber->setText(QStringLiteral("8"));
        QVERIFY(QTest::qWaitFor([sheet] { return sheet->BUTTON_Ok->isEnabled(); }, 5000));
        for (const char* side : {"-wal", "-shm"})
            QVERIFY(QFile::remove(written + QLatin1String(side)));
        QVERIFY(writable(false));

        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        window->RefreshLeaseLists();
        QTRY_COMPARE(platform::MessageBox::questionCount(), before + 1);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_DataFileReadOnlyHeadline());
        QCOMPARE(platform::MessageBox::lastExplanation(),
                 Fendrel::TEXT_DataFileNowReadOnly().arg(QDir::toNativeSeparators(written)) +
                     QLatin1Char(' ') + Fendrel::TEXT_ListsAsReadBeforeUntilStart());
        QCOMPARE(testsupport::RowTexts(window->LISTBOX_Free), keys);

        platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
        QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
        QVERIFY(sheet->isVisible());
        QCOMPARE(platform::MessageBox::questionCount(), before + 2);
        QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_SaveFailed());
        QCOMPARE(platform::MessageBox::lastExplanation(),
                 Fendrel::TEXT_SaveFailedReadOnlyNow().arg(QDir::toNativeSeparators(written)));

        // Writable again: the same save stores, once.
        QVERIFY(writable(true));
        QTest::mouseClick(sheet->BUTTON_Ok, Qt::LeftButton);
    });
    window->Action_EditKey(nullptr);
    QVERIFY(editor.seen && !editor.leftOpen);
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Free).size(), 2);
    QCOMPARE(testsupport::Number(QStringLiteral("SELECT COUNT(*) FROM Keys WHERE KeyNumber = '8'")),
             qint64(1));
    QCOMPARE(platform::MessageBox::questionCount(), before + 2);
}

void TestMainWindow::openersSayWhyTheFileCannotBeRead_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("opener");
    for (const char* cause : {"moved", "deleted", "replaced", "disk full"})
        for (const char* opener : {"edit contact", "lend key", "return key"})
            QTest::addRow("%s, %s", cause, opener)
                << QString::fromLatin1(cause) << QString::fromLatin1(opener);
}

// Edit on a card, and the card's lend and return, read the stored record first: when that
// cannot be read, the sheet does not open and the notice says why, as the refresh right after
// does. Once the cause is gone (where it can go), the sheet opens.
void TestMainWindow::openersSayWhyTheFileCannotBeRead() {
    QFETCH(QString, cause);
    QFETCH(QString, opener);
    freshData();
    const ContactPtr anna = addContact(QStringLiteral("Anna"), QStringLiteral("Berger"));
    const KeyPtr key = addKey(QStringLiteral("7"), KeyStatus::Available);
    QVERIFY(anna && key);
    WINDOW_MAIN* window = openWindow();
    const QString file = TheCore::DataFilePath();
    const QString place = QDir::toNativeSeparators(file);
    const QString away = file + QStringLiteral(".away");
    const auto open = [&] {
        if (opener == QLatin1String("edit contact"))
            window->Action_EditContact(anna);
        else if (opener == QLatin1String("lend key"))
            window->Action_NewLease(nullptr, key);
        else
            window->Action_Return(key);
    };
    const auto room = qScopeGuard([] { testsupport::DiskFull(false); });

    QString opening; // what the opener says
    QString message; // and what the refresh after it says
    QString explanation;
    if (cause == QLatin1String("moved")) {
        QVERIFY(QFile::rename(file, away));
        opening = Fendrel::TEXT_SaveFailedFileGone();
        message = Fendrel::TEXT_DataFileGone().arg(place);
        explanation = Fendrel::TEXT_DataFileGoneExplanation();
    } else if (cause == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(file));
        opening = Fendrel::TEXT_SaveFailedFileDeleted();
        message = Fendrel::TEXT_DataFileDeleted().arg(place);
        explanation = Fendrel::TEXT_DataFileDeletedExplanation();
    } else if (cause == QLatin1String("replaced")) {
        QVERIFY(QFile::rename(file, away));
        {
            platform::SQLiteDatabase other;
            other.DatabaseFile = file;
            other.EncryptionKey = TheCore::DatabaseKey();
            QVERIFY(other.CreateDatabaseFile());
        }
        opening = Fendrel::TEXT_SaveFailedFileReplaced();
        message = Fendrel::TEXT_RegisterCannotBeRead();
        explanation = Fendrel::TEXT_DataFileReplaced().arg(place) + QLatin1Char(' ') +
                      Fendrel::TEXT_ListsAsReadBeforeUntilBack();
    } else {
        testsupport::DiskFull(true);
        opening = Fendrel::TEXT_CopyPlaceFull().arg(QDir::toNativeSeparators(TheCore::DataFolderPath())) +
                  QLatin1Char(' ') + Fendrel::TEXT_MakeRoom();
        message = Fendrel::TEXT_RegisterNotReadNow();
        explanation = Fendrel::TEXT_NoRoomToRead().arg(QDir::toNativeSeparators(TheCore::DataFolderPath())) +
                      QLatin1Char(' ') + Fendrel::TEXT_ListsAsReadBefore();
    }
    const int before = platform::MessageBox::questionCount();
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    open();
    QCOMPARE(platform::MessageBox::questionCount(), before + 1);
    QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_OpenFailed());
    QCOMPARE(platform::MessageBox::lastExplanation(), opening);
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 2);
    QCOMPARE(platform::MessageBox::lastMessage(), message);
    QCOMPARE(platform::MessageBox::lastExplanation(), explanation);
    platform::MessageBox::clearNextAnswer();

    // A deleted file does not come back in this run.
    if (cause == QLatin1String("deleted"))
        return;
    if (cause == QLatin1String("disk full"))
        testsupport::DiskFull(false);
    else
        QVERIFY(::rename(QFile::encodeName(away).constData(), QFile::encodeName(file).constData()) == 0);
    bool opened = false;
    const testsupport::ModalWatch sheet(
        [](QObject* modal) { return qobject_cast<QDialog*>(modal) && !qobject_cast<QMessageBox*>(modal); },
        [&opened](QObject* shown) {
            opened = true;
            DismissSheet(static_cast<QWidget*>(shown));
        },
        5000);
    open();
    QVERIFY(opened);
}

void TestMainWindow::noFolderForTheCopyIsSaidOnceAtStart() {
    if (!asOrdinaryUser(QStringLiteral("noFolderForTheCopyIsSaidOnceAtStart")))
        return;
    freshData();
    QVERIFY(addKey(QStringLiteral("7"), KeyStatus::Available));
    const QByteArray path = QFile::encodeName(TheCore::DataFilePath());
    QVERIFY(::chmod(path.constData(), 0444) == 0);
    const auto restore = qScopeGuard([&path] {
        platform::SetCopyWriteFault({});
        ::chmod(path.constData(), 0600);
        testsupport::ResetDataFolder();
    });
    const auto full = [](bool noRoom) {
        platform::SetCopyWriteFault([noRoom](const QByteArray&) { return noRoom ? ENOSPC : 0; });
    };
    // Neither place has room for the copy when the run starts.
    full(true);
    App()->Event_Open();
    const QString folders = TheCore::CopyNotTaken(
        {{QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")), ENOSPC}, {QDir::tempPath(), ENOSPC}});
    QCOMPARE(App()->StartupHeadline, Fendrel::TEXT_DataFileReadOnlyHeadline());
    QVERIFY2(App()->StartupProblem.contains(folders + QStringLiteral("\n\n") +
                                            Fendrel::TEXT_ListsEmptyUntilRead()),
             qPrintable(App()->StartupProblem));

    // Said once, by the start, and nothing shown said as read before.
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    const int before = platform::MessageBox::questionCount();
    WINDOW_MAIN* window = openWindow();
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 1);
    window->RefreshLeaseLists();
    bool over = false;
    QMetaObject::invokeMethod(
        qApp, [&over] { over = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(over);
    QCOMPARE(platform::MessageBox::questionCount(), before + 1);
    QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_DataFileReadOnlyHeadline());
    QVERIFY(!platform::MessageBox::lastExplanation().contains(Fendrel::TEXT_ListsAsReadBefore()));
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Free), QStringList());

    // Room made: read. Then none again, for a changed file: said, as read before.
    full(false);
    window->RefreshLeaseLists();
    const QStringList keys = testsupport::RowTexts(window->LISTBOX_Free);
    QCOMPARE(keys.size(), 1);
    full(true);
    const struct timespec changed[2] = {{1000000000, 0}, {1000000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, path.constData(), changed, 0) == 0);
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    window->RefreshLeaseLists();
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 2);
    QCOMPARE(platform::MessageBox::lastMessage(), Fendrel::TEXT_RegisterNotReadNow());
    QCOMPARE(platform::MessageBox::lastExplanation(),
             folders + QStringLiteral("\n\n") + Fendrel::TEXT_ListsAsReadBefore());
    QCOMPARE(testsupport::RowTexts(window->LISTBOX_Free), keys);
    closeWindow();
}

void TestMainWindow::stepThatReadsNothingIsNoReadThatSucceeded() {
    freshData();
    QVERIFY(addContact(QStringLiteral("Anna"), QStringLiteral("Berger"), QStringLiteral("urn:uuid:anna")));
    WINDOW_MAIN* window = openWindow();
    window->ResetView(WINDOW_MAIN::View::Contacts);
    window->SearchContacts();
    testsupport::ClickRow(window->LISTBOX_Contacts, 0);
    QVERIFY(!window->BUTTON_EditInAdressbook->isHidden());
    const widgets::ReadFailure busy{
        platform::SQLiteDatabase::Failure::Busy, TheCore::DataFilePath(), false, {}};
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    const int before = platform::MessageBox::questionCount();
    widgets::SayNotRead(window, busy);
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 1);

    // Showing the card in the address book reads nothing of the register: the same cause is
    // not said again.
    UrlCatcher catcher;
    QTest::mouseClick(window->BUTTON_EditInAdressbook, Qt::LeftButton);
    QCOMPARE(catcher.urls.size(), 1);
    widgets::SayNotRead(window, busy);
    QCoreApplication::processEvents();
    QCOMPARE(platform::MessageBox::questionCount(), before + 1);

    // A read that succeeds: said again.
    window->RefreshLeaseLists();
    platform::MessageBox::setNextAnswer(platform::MessageBox::Yes);
    widgets::SayNotRead(window, busy);
    QTRY_COMPARE(platform::MessageBox::questionCount(), before + 2);
}

void TestMainWindow::doubleResolutionIcons() {
    // The scale factor is fixed when the application starts, so the double-resolution case
    // runs in a child process of this test program with QT_SCALE_FACTOR=2.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") != QLatin1String("2")) {
        freshData();
        WINDOW_MAIN* window = openWindow();
        QCOMPARE(window->ScalingFactor(), 1.0);
        QCOMPARE(window->TOOLBAR_Main1->tbKeys->icon().availableSizes(), QList<QSize>{QSize(32, 32)});
        closeWindow();

        QProcess child;
        testsupport::StartAtDoubleScale(child, QStringLiteral("doubleResolutionIcons"));
        QVERIFY(testsupport::Ends(child));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        return;
    }

    freshData(true);
    PicturePtr welcomePicture;
    ModalCatcher<> catcher([&welcomePicture](QWidget* modal) {
        if (auto* welcome = qobject_cast<WINDOW_Welcome*>(modal)) {
            welcomePicture = welcome->WelcomeImage;
            welcome->BUTTON_ok->click();
        }
    });
    WINDOW_MAIN* window = WINDOW_MAIN::Instance();
    QCOMPARE(window->ScalingFactor(), 2.0);
    QCOMPARE(welcomePicture, Welcome_ENx2());
    const QList<std::pair<QAction*, PicturePtr>> expected = {
        {window->TOOLBAR_Main1->tbNewLease, external32x2()},
        {window->TOOLBAR_Main1->tbReturn, internal32x2()},
        {window->TOOLBAR_Main1->tbOverview, today32x2()},
        {window->TOOLBAR_Main1->tbContacts, group32x2()},
        {window->TOOLBAR_Main1->tbKeys, key32x2()},
        {window->TOOLBAR_Main1->tbHelp, help32x2()}};
    for (const auto& [item, picture] : expected) {
        QCOMPARE(item->icon().availableSizes(), QList<QSize>{picture->size()});
        const QImage shown = item->icon().pixmap(QSize(32, 32), 2.0).toImage();
        QCOMPARE(asComparable(shown), asComparable(*picture));
    }

    // The icon buttons draw their twin at full resolution.
    window->ResetView(WINDOW_MAIN::View::Keys);
    const QPixmap button = window->BUTTON_KeyAdd->grab();
    QCOMPARE(button.size(), QSize(50, 50));
    QCOMPARE(button.devicePixelRatio(), 2.0);
}

int main(int argc, char* argv[]) {
    if (const std::optional<int> held = testsupport::HoldIfAsked(argc, argv))
        return *held;
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_mainwindow.moc"
