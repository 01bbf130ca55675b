// The helpers of TestSupport.h that need the windows.

#include "TestSupport.h"

#include "mainwindow/WINDOW_MAIN.h"
#include "platform/MessageBox.h"
#include "platform/SearchField.h"
#include "widgets/ListModels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

QList<testsupport::ModalWatch*> watches;

// How long an unexpected sheet stays up before it is looked at: long enough for a watch of a
// test's own that polls for modal windows (every 10 ms or so) to take it first.
constexpr int kSheetLookMilliseconds = 1000;

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Watches every modal window that comes up in a window test for those that nobody takes.
// Fails the current test, naming the box's text, and answers the box as Escape would, once
// the step that showed it is over.
void FailAndEscape(QMessageBox* box, const char* why) {
    QTest::qFail(
        qPrintable(QStringLiteral("%1: %2 %3")
                       .arg(QLatin1String(why), Quoted(box->text()), Quoted(box->informativeText()))),
        __FILE__, __LINE__);
    QMetaObject::invokeMethod(
        box,
        [box] {
            if (QAbstractButton* escape = box->escapeButton())
                escape->click();
            else
                box->reject();
        },
        Qt::QueuedConnection);
}

class UnexpectedModals : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Show || !object->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(object);
        if (!window->isWindow() || !window->isModal() || testsupport::ModalWatch::Awaits(window))
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(window))
            Unexpected(box);
        else if (auto* sheet = qobject_cast<QDialog*>(window))
            Watch(sheet);
        return false;
    }

  private:
    // A message box that nobody answered in advance and no watch takes would wait forever.
    static void Unexpected(QMessageBox* box) { FailAndEscape(box, "a message box that nobody expected"); }

    // A sheet in its own exec() runs an event loop deeper than the one it was shown from; a
    // sheet that the test showed itself is seen at that level, and is left alone.
    static void Watch(QDialog* sheet) {
        const int shownAt = QThread::currentThread()->loopLevel();
        auto* look = new QTimer(sheet);
        QObject::connect(look, &QTimer::timeout, sheet, [sheet, look, shownAt] {
            if (!sheet->isVisible() || QThread::currentThread()->loopLevel() <= shownAt) {
                look->deleteLater();
                return;
            }
            if (QApplication::activeModalWidget() != sheet)
                return; // a window over it first
            look->deleteLater();
            QTest::qFail(qPrintable(QStringLiteral("a sheet that nobody expected: %1 %2")
                                        .arg(QString::fromLatin1(sheet->metaObject()->className()),
                                             Quoted(sheet->windowTitle()))),
                         __FILE__, __LINE__);
            sheet->reject();
        });
        look->start(kSheetLookMilliseconds);
    }
};

void WatchForUnexpectedModals() {
    qApp->installEventFilter(new UnexpectedModals(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForUnexpectedModals)

namespace testsupport {

ModalWatch::ModalWatch(std::function<bool(QObject*)> take, std::function<void(QObject*)> act,
                       int waitMilliseconds)
    : myTimer(new QTimer), myTake(take) {
    watches.append(this);
    const QDeadlineTimer deadline(waitMilliseconds);
    QTimer* timer = myTimer;
    QObject::connect(timer, &QTimer::timeout, [this, timer, take, act, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool taken = modal && Free(modal) && take(modal);
        if (!taken && !deadline.hasExpired())
            return;
        timer->stop();
        if (!taken)
            return;
        const QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(modal);
        act(modal);
        // Nothing answers a box later: one that the watch left up would wait forever.
        if (box && box->isVisible())
            FailAndEscape(box, "a message box that a watch took and left open");
    });
    timer->start(10);
}

ModalWatch::~ModalWatch() {
    watches.removeOne(this);
    delete myTimer;
}

bool ModalWatch::Awaits(QObject* modal) {
    return std::any_of(watches.cbegin(), watches.cend(), [modal](ModalWatch* watch) {
        if (!watch->myTimer->isActive() || !watch->Free(modal) || !watch->myTake(modal))
            return false;
        watch->myPromised = modal;
        return true;
    });
}

bool ModalWatch::Free(QObject* modal) const {
    // A watch acts once: a second window that comes up over the one it answers for would
    // otherwise be taken in its place, and the first would wait for nobody.
    if (myPromised.isNull() || myPromised == modal)
        return true;
    const auto* promised = qobject_cast<const QWidget*>(myPromised.data());
    return promised && !promised->isVisible();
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
