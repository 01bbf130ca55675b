// The address-book sync on hostile and broken folders: links to endless devices and to a
// FIFO, a card continued over 200,000 lines, a card with a 50 MB picture, twenty large
// files. Each folder is synced by a child process (this program again, run for one row)
// under a memory limit and a time bound, so a reader that runs away takes down only the
// child. The child syncs the folder to its end, then starts again and cancels.

#include "AddressBookFixtures.h"
#include "TestSupport.h"

#include "addressbook/SyncWorker.h"
#include "addressbook/WINDOW_Sync.h"
#include "core/TheCore.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const char* const kFolderVariable = "FENDREL_HOSTILE_FOLDER";
// The child's address space: a reader that keeps a folder's worth of data, or reads a
// device without end, runs out of it long before the machine does.
constexpr rlim_t kChildMemory = rlim_t(1) << 30;
// The child's time: only a reader that runs away takes so long. The largest folder takes some
// seconds on an idle machine and over forty on a saturated one.
constexpr int kChildSeconds = 300;

// The cards around the hostile entry, before and after it in name order.
constexpr int kGoodCards = 3;

QByteArray goodCard(int n) {
    const QByteArray number = QByteArray::number(n);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:good-" + number + "\r\nN:Gut" + number +
           ";Greta;;;\r\nEMAIL:g" + number + "@example.org\r\nEND:VCARD\r\n";
}

// Base64 of bytes that are no picture: what the reader has to wade through.
QByteArray noise(qsizetype bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator generator(17);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return data.toBase64();
}

qint64 contactCount() {
    auto row = TheCore().SQL(QStringLiteral("SELECT COUNT(*) AS n FROM Contacts"));
    return row ? row->IntegerValue(QStringLiteral("n")) : -1;
}

QString integrity() {
    auto check = TheCore().SQL(QStringLiteral("PRAGMA integrity_check"));
    return check && check->HasRow() ? check->StringAt(0) : QStringLiteral("<no answer>");
}

} // namespace

class TestSyncHostile : public QObject {
    Q_OBJECT

  private:
    // Runs in the child, under the memory limit: the sync to its end, then a sync cancelled
    // while it runs.
    void syncInChild(const QString& folder, int expected) {
        const rlimit limit{kChildMemory, kChildMemory};
        QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);
        testsupport::ResetDataFolder();

        {
            WINDOW_Sync sheet(nullptr, folder);
            sheet.show();
            QVERIFY(QTest::qWaitFor([&] { return sheet.BUTTON_Cancel->text() == QLatin1String("Ok"); },
                                    (kChildSeconds - 20) * 1000));
            QCOMPARE(sheet.TEXT_Info->text().section(' ', 0, 0).toInt(), expected);
            QTest::mouseClick(sheet.BUTTON_Cancel, Qt::LeftButton);
        }
        QCOMPARE(contactCount(), qint64(expected));
        QCOMPARE(integrity(), QStringLiteral("ok"));

        // The worker is held at its first step on the data file, the folder read, until the
        // sheet has closed: Cancel lands while it runs, however fast the folder is read, and
        // the window must not wait for a worker that cannot stop at once (a FIFO used to hold
        // it for ever). The flags outlive this function, should the worker outlive it.
        const auto held = std::make_shared<std::atomic<bool>>(false);
        const auto letGo = std::make_shared<std::atomic<bool>>(false);
        testsupport::OnFileStep(testsupport::FileStep::Change, 1, [held, letGo] {
            *held = true;
            while (!*letGo)
                QThread::msleep(1);
        });
        const auto release = qScopeGuard([letGo] { *letGo = true; });
        QPointer<SyncWorker> worker;
        {
            WINDOW_Sync sheet(nullptr, folder);
            sheet.show();
            QVERIFY(QTest::qWaitFor([&] { return held->load(); }, (kChildSeconds - 20) * 1000));
            worker = sheet.SyncThread.data();
            QTest::mouseClick(sheet.BUTTON_Cancel, Qt::LeftButton);
            QVERIFY(!sheet.isVisible());
            QVERIFY(worker && !worker->isFinished());
        }
        // Let go, it ends on its own and goes, keeping what the first sync stored.
        *letGo = true;
        QVERIFY(QTest::qWaitFor([&] { return worker.isNull(); }, (kChildSeconds - 20) * 1000));
        testsupport::OnFileStep(testsupport::FileStep::Change, 0, {});
        QCOMPARE(contactCount(), qint64(expected));
        QCOMPARE(integrity(), QStringLiteral("ok"));
    }

  private Q_SLOTS:
    void initTestCase() {
        QApplication::setOrganizationName(QStringLiteral("Ostrelin"));
        QApplication::setApplicationName(QStringLiteral("Fendrel"));
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void hostileFolder_data() {
        QTest::addColumn<int>("expected"); // the contacts the folder gives
        QTest::newRow("link to /dev/zero") << kGoodCards;
        QTest::newRow("link to /dev/urandom") << kGoodCards;
        QTest::newRow("link to a FIFO") << kGoodCards;
        QTest::newRow("200,000 continued lines") << kGoodCards;
        QTest::newRow("50 MB picture") << kGoodCards + 1;
        QTest::newRow("twenty large files") << kGoodCards + 20 * 4;
    }

    void hostileFolder() {
        QFETCH(int, expected);
        if (qEnvironmentVariableIsSet(kFolderVariable)) {
            syncInChild(qEnvironmentVariable(kFolderVariable), expected);
            return;
        }

        QTemporaryDir root;
        const QString folder = root.filePath("cards");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(fixtures::WriteFile(folder + "/0-good.vcf", goodCard(1)));
        QVERIFY(fixtures::WriteFile(folder + "/zz-good.vcf", goodCard(2) + goodCard(3)));
        const QString hostile = folder + "/5-hostile.vcf";
        const QByteArray row = QTest::currentDataTag();
        if (row == "link to /dev/zero") {
            QVERIFY(QFile::link("/dev/zero", hostile));
        } else if (row == "link to /dev/urandom") {
            QVERIFY(QFile::link("/dev/urandom", hostile));
        } else if (row == "link to a FIFO") {
            QVERIFY(mkfifo(QFile::encodeName(root.filePath("fifo")).constData(), 0600) == 0);
            QVERIFY(QFile::link(root.filePath("fifo"), hostile));
        } else if (row == "200,000 continued lines") {
            // A line without a colon, continued by lines that end as quoted-printable ones
            // do: a malformed card that names nobody.
            QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nX-NO-COLON";
            for (int n = 0; n < 200000; ++n)
                card += "\r\n folded part " + QByteArray::number(n) + '=';
            QVERIFY(fixtures::WriteFile(hostile, card + "\r\nEND:VCARD\r\n"));
        } else if (row == "50 MB picture") {
            QVERIFY(fixtures::WriteFile(hostile,
                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Bild;Gross;;;\r\nPHOTO;ENCODING=b:" +
                                            noise(38 * 1000 * 1000) + "\r\nEND:VCARD\r\n"));
        } else if (row == "twenty large files") {
            // Four cards of 14 MB each, below the largest picture the reader decodes: kept
            // until the sync's end, their pictures would fill the child's memory.
            const QByteArray picture = noise(10 * 1000 * 1000);
            QByteArray cards;
            for (int n = 0; n < 4; ++n)
                cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gross;Karte" + QByteArray::number(n) +
                         ";;;\r\nPHOTO;ENCODING=b:" + picture + "\r\nEND:VCARD\r\n";
            QVERIFY(fixtures::WriteFile(hostile, cards));
            for (int n = 1; n < 20; ++n)
                QVERIFY(QFile::link(hostile, folder + QStringLiteral("/5-hostile-%1.vcf").arg(n)));
        }

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kFolderVariable), folder);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath("data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath("config"));
        // Without an arena of its own for every thread, the child's address space is close
        // to what it uses, and the limit tells.
        environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("hostileFolder:") + QString::fromLatin1(row)});
        QVERIFY(child.waitForStarted());
        if (!child.waitForFinished(kChildSeconds * 1000)) {
            child.kill();
            child.waitForFinished();
            QFAIL("the child did not end in time");
        }
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

QTEST_MAIN(TestSyncHostile)
#include "test_sync_hostile.moc"
