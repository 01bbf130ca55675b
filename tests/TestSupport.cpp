#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "mainwindow/ListModels.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace testsupport {

void ResetDataFolder() {
    QDir(TheCore::DataFolderPath()).removeRecursively();
    App()->ShowWelcomeWindow = false;
    App()->StartupProblem.clear();
    App()->DatabaseEngine = "SQLlite";
}

ModalWatch::ModalWatch(std::function<bool(QObject*)> take, std::function<void(QObject*)> act,
                       int waitMilliseconds)
    : myTimer(new QTimer) {
    const QDeadlineTimer deadline(waitMilliseconds);
    QTimer* timer = myTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, take, act, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool taken = modal && take(modal);
        if (!taken && !deadline.hasExpired())
            return;
        timer->stop();
        if (taken)
            act(modal);
    });
    timer->start(10);
}

ModalWatch::~ModalWatch() {
    delete myTimer;
}

bool FillAndDamageRegister(int leases) {
    const QString fill =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO %2 SELECT %3 FROM n");
    TheCore core;
    if (!core.RunSQL(fill.arg(leases).arg(QStringLiteral("Keys (Identifier, KeyNumber, Shortname, Status)"),
                                          QStringLiteral("i, 'K-' || i, 'Door ' || i, 1"))) ||
        !core.RunSQL(fill.arg(leases).arg(
            QStringLiteral("Leases (KeyID, Status, KeyNumber, Shortname, ContactShortname, StartDate, "
                           "EstEndDate)"),
            QStringLiteral("i, 1, 'K-' || i, 'Door ' || i, 'Holder ' || i, '2020-01-01 09:00:00', "
                           "'2020-02-01 09:00:00'"))))
        return false;
    // Every connection is closed by now: the log has gone into the file.
    QFile file(TheCore::DataFilePath());
    if (!file.open(QIODevice::ReadWrite))
        return false;
    constexpr qint64 kPage = 1024;
    const qint64 pages = file.size() / kPage;
    if (pages < 40)
        return false;
    for (int part = 1; part <= 4; ++part) {
        if (!file.seek((pages * part / 5) * kPage + 300) || file.write(QByteArray(200, '\x5a')) != 200)
            return false;
    }
    return true;
}

void DismissSheet(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

QStringList RowTexts(const RecordListModel& rows) {
    QStringList texts;
    for (int row = 0; row < rows.RowCount(); ++row)
        texts << rows.Text(row);
    return texts;
}

QStringList RowTexts(const QListView* list) {
    const auto* rows = qobject_cast<const RecordListModel*>(list->model());
    return rows ? RowTexts(*rows) : QStringList();
}

int RowOf(const RecordListModel& rows, const QString& text) {
    return static_cast<int>(RowTexts(rows).indexOf(text));
}

int RowOf(const QListView* list, const QString& text) {
    return static_cast<int>(RowTexts(list).indexOf(text));
}

void ClickRow(QListView* list, int row, bool twice) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void StartAtDoubleScale(QProcess& child, const QString& testFunction) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {testFunction});
}

} // namespace testsupport
