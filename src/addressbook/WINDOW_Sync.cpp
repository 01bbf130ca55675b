#include "addressbook/WINDOW_Sync.h"

#include "addressbook/SyncWorker.h"
#include "core/Fendrel.h"
#include "platform/AddressBook.h"
#include "platform/MessageBox.h"
#include "records/SaveResult.h"
#include "widgets/FormBuilder.h"
#include "widgets/Sheets.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

const QSize kSize(532, 202);
// The longest the window waits for the worker to stop.
constexpr int kLongestWaitMilliseconds = 100;

} // namespace

WINDOW_Sync::WINDOW_Sync(QWidget* parent, const QString& folder) : QDialog(parent) {
    Layout();
    CreateControls();
    SyncThread = new SyncWorker(folder.isEmpty() ? platform::AddressBook::Folder() : folder, this);
    SyncThread->setObjectName(QStringLiteral("SyncThread"));
    // However the sheet closes, the worker has ended before exec() returns.
    connect(this, &QDialog::finished, this, &WINDOW_Sync::StopSync);
}

WINDOW_Sync::~WINDOW_Sync() {
    StopSync();
}

void WINDOW_Sync::Layout() {
    widgets::MakeSheet(this, QStringLiteral("Key"));
    setFixedSize(kSize);
}

void WINDOW_Sync::CreateControls() {
    widgets::FormBuilder b(this, kSize);

    BUTTON_Cancel = b.Button({"BUTTON_Cancel", QRect(422, 162, 90, 20)}, QStringLiteral("Cancel"));
    BUTTON_Cancel->setDefault(false);
    connect(BUTTON_Cancel, &QPushButton::clicked, this, &WINDOW_Sync::BUTTON_Cancel_Action);

    // The header is the same in every language.
    TEXT_Header =
        b.Label({"TEXT_Header", QRect(20, 14, 492, 32)}, QStringLiteral("Syncing..."), widgets::kSheetHeader);

    Progress = new QProgressBar(this);
    Progress->setRange(0, 0);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    b.Place(Progress, {"Progress", QRect(20, 87, 492, 20)});

    SyncTimer = new QTimer(this);
    SyncTimer->setObjectName(QStringLiteral("SyncTimer"));
    SyncTimer->setInterval(100);
    connect(SyncTimer, &QTimer::timeout, this, &WINDOW_Sync::SyncTimer_Action);
    SyncTimer->start();

    TEXT_Info = b.Label({"TEXT_Info", QRect(20, 119, 492, 20)}, QString(), widgets::kCaption);

    setTabOrder(BUTTON_Cancel, Progress);
}

void WINDOW_Sync::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!myStarted)
        Event_Open();
}

void WINDOW_Sync::Event_Open() {
    SetLanguage();
    if (!myStarted && !SyncThread->isRunning()) {
        myStarted = true;
        SyncThread->start(QThread::LowPriority);
    }
}

void WINDOW_Sync::SetLanguage() {
    BUTTON_Cancel->setText(Fendrel::BUTTON_Cancel());
    TEXT_Info->setText(QString());
}

void WINDOW_Sync::SyncTimer_Action() {
    if (!SyncThread)
        return;
    if (myStarted && SyncThread->isFinished()) {
        // An empty address book shows a finished bar, not a busy one.
        if (Progress->maximum() == 0)
            Progress->setRange(0, 1);
        Progress->setValue(Progress->maximum());
        TEXT_Info->setText(QString::number(SyncThread->SavedItems) + QLatin1Char(' ') +
                           Fendrel::TEXT_SyncInfo());
        BUTTON_Cancel->setText(Fendrel::BUTTON_Ok());
        // A sync that could not reach the data file says why it stored nothing, and one that
        // found no room on its disk why it stored no more than the count; once.
        if (const records::SaveFailure failure = SyncThread->Failure;
            failure != records::SaveFailure::None && !mySaidWhy) {
            mySaidWhy = true;
            if (SyncThread->SavedItems == 0)
                widgets::SayWhyNotSaved(this, failure);
            else
                platform::MessageBox::Warn(this, Fendrel::TEXT_Warning(), Fendrel::TEXT_SyncRestNotSaved(),
                                           records::FailureText(failure), Fendrel::BUTTON_Ok());
        }
        return;
    }
    // The two counters are read one after the other: the value may be a step ahead.
    const int maximum = SyncThread->MaxItems;
    Progress->setMaximum(maximum);
    Progress->setValue(std::min<int>(SyncThread->CurrentItem, maximum));
}

void WINDOW_Sync::BUTTON_Cancel_Action() {
    reject();
}

void WINDOW_Sync::reject() {
    if (SyncThread)
        SyncThread->requestInterruption();
    QDialog::reject();
}

void WINDOW_Sync::StopSync() {
    SyncTimer->stop();
    // Nothing to wait for when it has gone, or was left to end on its own already.
    if (!SyncThread || SyncThread->parent() != this ||
        SyncThread->Stop(QDeadlineTimer(kLongestWaitMilliseconds)))
        return;
    // The worker is in a step it cannot leave at once (a lock that another program holds on
    // the data file, a slow disk): the window does not wait for it. It ends on its own,
    // committing what it saved, and goes then; the application waits for it at its end.
    SyncWorker* worker = SyncThread;
    worker->setParent(QCoreApplication::instance());
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (worker->isFinished())
        worker->deleteLater();
}
