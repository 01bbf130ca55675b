// The helpers of TestSupport.h that need the windows.

#include "TestSupport.h"

#include "mainwindow/WINDOW_MAIN.h"
#include "platform/MessageBox.h"
#include "platform/SearchField.h"
#include "widgets/ListModels.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QListView>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace testsupport {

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

void ForgetMainWindowState(WINDOW_MAIN* window) {
    platform::MessageBox::clearNextAnswer();
    window->SearchTimer->stop();
    window->CurrentContact.reset();
    window->CurrentKey.reset();
    window->INPUT_ContactSearch->clear();
    window->INPUT_KeySearch->clear();
    window->ClearContactData();
    window->ClearKeyData();
}

void StartAtDoubleScale(QProcess& child, const QString& testFunction) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {testFunction});
}

} // namespace testsupport
