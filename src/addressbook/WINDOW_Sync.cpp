#include "addressbook/WINDOW_Sync.h"

#include "addressbook/SyncWorker.h"
#include "core/Fendrel.h"
#include "platform/AddressBook.h"
#include "platform/AnchorLayout.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

const QSize kSize(532, 202);
// The longest the window waits for the worker to stop.
constexpr int kLongestWaitMilliseconds = 100;

QFont Helvetica(int pixels) {
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(pixels);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int pixels, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(Helvetica(pixels));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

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
    setWindowFlags(Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    setFixedSize(kSize);
    setWindowTitle(QStringLiteral("Key"));
}

void WINDOW_Sync::CreateControls() {
    auto* layout = new platform::AnchorLayout(kSize, this);
    const platform::Locks topLeft = platform::LockLeft | platform::LockTop;

    BUTTON_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    BUTTON_Cancel->setObjectName(QStringLiteral("BUTTON_Cancel"));
    BUTTON_Cancel->setFont(Helvetica(12));
    BUTTON_Cancel->setDefault(false);
    BUTTON_Cancel->setAutoDefault(false);
    layout->AddWidget(BUTTON_Cancel, QRect(422, 162, 90, 20), topLeft);
    connect(BUTTON_Cancel, &QPushButton::clicked, this, &WINDOW_Sync::BUTTON_Cancel_Action);

    // The header is the same in every language.
    TEXT_Header = MakeLabel(this, "TEXT_Header", QStringLiteral("Syncing..."), 25, QColor(0x21, 0x6B, 0xAA));
    layout->AddWidget(TEXT_Header, QRect(20, 14, 492, 32), topLeft);

    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 0);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    layout->AddWidget(Progress, QRect(20, 87, 492, 20), topLeft);

    SyncTimer = new QTimer(this);
    SyncTimer->setObjectName(QStringLiteral("SyncTimer"));
    SyncTimer->setInterval(100);
    connect(SyncTimer, &QTimer::timeout, this, &WINDOW_Sync::SyncTimer_Action);
    SyncTimer->start();

    TEXT_Info = MakeLabel(this, "TEXT_Info", QString(), 12, Qt::black);
    layout->AddWidget(TEXT_Info, QRect(20, 119, 492, 20), topLeft);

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
