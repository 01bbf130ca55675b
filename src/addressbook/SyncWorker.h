#pragma once
// The address-book sync's worker: a thread that walks the persons of the address book and
// stores each as a contact, updating the contact taken from the same card before. It
// touches no window; the sheet polls its counters and asks it to stop.

#include "platform/AddressBook.h"

#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <atomic>

class OBJECT_Contact;
namespace platform {
class SQLiteDatabase;
}

// Sets the twelve fields a card gives a contact: the names, the display name, whether it is
// a person, the card's identifier, the first e-mail address, the four phone numbers and the
// picture (none when the card has none, which leaves a stored picture alone). A card with
// neither a family name nor a company names a person.
void TakeOverPerson(const platform::AddressBookPerson& person, OBJECT_Contact& contact);

class SyncWorker : public QThread {
    Q_OBJECT
  public:
    explicit SyncWorker(const QString& folder, QObject* parent = nullptr);
    // Asks the thread to stop and waits for it: a person under way is finished first.
    ~SyncWorker() override;

    // Written by the worker, read by the sheet's timer at any moment.
    std::atomic<qint32> MaxItems{0};    // cards in the address book, once they are counted
    std::atomic<qint32> CurrentItem{0}; // persons begun
    std::atomic<qint32> SavedItems{0};  // contacts stored and committed

    // Asks the thread to stop and waits for it until the deadline: it stops between two
    // lines of a card file or after the person under way, and commits what it has saved.
    // True when it has ended.
    bool Stop(QDeadlineTimer deadline = QDeadlineTimer::Forever);

  protected:
    void run() override;

  private:
    // True when the person's contact was stored.
    bool SyncPerson(const platform::AddressBookPerson& person, platform::SQLiteDatabase& connection);

    QString myFolder;
};
