#pragma once
// The address-book sync's worker: a thread that runs the sync of the address book's persons
// into contacts. It touches no window; the sheet polls its counts and asks it to stop.

#include "records/AddressBookSync.h"

#include <QDeadlineTimer>
#include <QString>
#include <QThread>

class SyncWorker : public QThread, public records::SyncCounts {
    Q_OBJECT
  public:
    explicit SyncWorker(const QString& folder, QObject* parent = nullptr);
    // Asks the thread to stop and waits for it: a person under way is finished first.
    ~SyncWorker() override;

    // Asks the thread to stop and waits for it until the deadline: it stops between two
    // lines of a card file or after the person under way, and commits what it has saved.
    // True when it has ended.
    bool Stop(QDeadlineTimer deadline = QDeadlineTimer::Forever);

  protected:
    void run() override;

  private:
    QString myFolder;
};
