/*
 * Runs the address-book sync on this thread, handing it this object as its counts and an
 * interruption check as its stop test.
 */
#include "addressbook/SyncWorker.h"

SyncWorker::SyncWorker(const QString& folder, QObject* parent) : QThread(parent), myFolder(folder) {}

SyncWorker::~SyncWorker() {
    requestInterruption();
    // Waits with no deadline, so destruction blocks until run() returns.
    wait();
}

bool SyncWorker::Stop(QDeadlineTimer deadline) {
    requestInterruption();
    return wait(deadline);
}

void SyncWorker::run() {
    records::SyncAddressBook(myFolder, *this, [this] { return isInterruptionRequested(); });
}
