#include "records/AddressBookSync.h"

#include "core/TheCore.h"
#include "platform/Database.h"
#include "records/Finders.h"
#include "records/OBJECT_Contact.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <exception>
#include <optional>

namespace records {

namespace {

Q_LOGGING_CATEGORY(lcSync, "fendrel.sync")

// How long one batch of saves may hold the data file's write lock: another writer (the
// main window saving a lease) waits at most this long, plus the commit.
constexpr qint64 kBatchMilliseconds = 25;

// The saves of the sync, many to a transaction: a transaction is committed once it has
// been open for a batch's time, and at the end. Each person's save has a savepoint of its
// own, so one that fails takes nothing else with it.
class Batches {
  public:
    explicit Batches(platform::SQLiteDatabase& connection, std::atomic<qint32>& committed)
        : myConnection(connection), myCommitted(committed) {}
    ~Batches() { Commit(); }

    // Runs one person's save inside the open batch (opening one when none is). False when
    // the save failed, or no batch could be opened.
    bool Save(const std::function<bool()>& save) {
        if (!myBatch) {
            myBatch.emplace(myConnection);
            myAge.start();
            if (!myBatch->IsActive()) {
                myBatch.reset();
                qCWarning(lcSync) << "a card was passed over: the data file could not be written";
                return false;
            }
        }
        if (!myConnection.SQLExecute(QStringLiteral("SAVEPOINT card")))
            return false;
        if (save() && myConnection.SQLExecute(QStringLiteral("RELEASE card"))) {
            ++myPending;
            return true;
        }
        if (!myConnection.SQLExecute(QStringLiteral("ROLLBACK TO card")) ||
            !myConnection.SQLExecute(QStringLiteral("RELEASE card"))) {
            // The failure ended the transaction itself: what it held is gone.
            qCWarning(lcSync) << myPending << "saved cards were lost with a failed one";
            myBatch.reset();
            myPending = 0;
        }
        return false;
    }

    // Commits the open batch once it has held the lock for a batch's time.
    void CommitWhenDue() {
        if (myBatch && myAge.hasExpired(kBatchMilliseconds))
            Commit();
    }

    void Commit() {
        if (!myBatch)
            return;
        if (myBatch->Commit())
            myCommitted += myPending;
        else
            qCWarning(lcSync) << myPending << "saved cards were lost: their transaction did not commit";
        myBatch.reset();
        myPending = 0;
    }

  private:
    platform::SQLiteDatabase& myConnection;
    std::atomic<qint32>& myCommitted;
    std::optional<platform::Transaction> myBatch;
    QElapsedTimer myAge;
    qint32 myPending = 0; // saves in the open batch
};

// True when the person's contact was stored.
bool SyncPerson(const platform::AddressBookPerson& person, platform::SQLiteDatabase& connection) {
    OBJECT_Contact stored;
    switch (ContactByCustomerNumber(person.Identifier, stored, &connection)) {
    case Lookup::Found:
        TakeOverPerson(person, stored);
        return stored.Save(&connection);
    case Lookup::NotFound: {
        OBJECT_Contact added;
        TakeOverPerson(person, added);
        return added.Save(&connection);
    }
    case Lookup::Failed:
        // Storing it anew would duplicate a contact that may well be there.
        qCWarning(lcSync) << "a card was passed over: its contact could not be looked up";
        return false;
    }
    return false;
}

} // namespace

void TakeOverPerson(const platform::AddressBookPerson& person, OBJECT_Contact& contact) {
    // Without both a family name and a company there is nothing to name a company by.
    contact.NaturalPerson = !person.LastName.isEmpty() || person.CompanyName.isEmpty();
    contact.Shortname = contact.NaturalPerson || person.CompanyName.isEmpty()
                            ? person.FirstName + QLatin1Char(' ') + person.LastName
                            : person.CompanyName;
    contact.Firma = person.CompanyName;
    contact.Vorname = person.FirstName;
    contact.Nachname = person.LastName;
    contact.Email = person.EmailAddresses.value(0);

    contact.Mobile.clear();
    contact.Telefon.clear();
    contact.Telefon2.clear();
    contact.Telefax.clear();
    for (const platform::AddressBookPhone& phone : person.PhoneNumbers) {
        if (phone.Label == QLatin1String("Mobile"))
            contact.Mobile = phone.Value;
        if (phone.Label == QLatin1String("Main"))
            contact.Telefon = phone.Value;
        if (phone.Label == QLatin1String("Work"))
            contact.Telefon2 = phone.Value;
        if (phone.Label == QLatin1String("Work Fax"))
            contact.Telefax = phone.Value;
    }

    contact.CustomerNumber = person.Identifier;
    contact.Image = person.Image();
}

void SyncAddressBook(const QString& folder, SyncCounts& counts, const std::function<bool()>& stop) {
    try {
        counts.CurrentItem = 0;
        const platform::AddressBook book(folder);
        counts.MaxItems = book.CountCards(stop);
        if (stop())
            return;
        const std::unique_ptr<platform::SQLiteDatabase> connection = TheCore().Connection();
        if (!connection) {
            qCWarning(lcSync) << "nothing was synced: the data file did not open";
            return;
        }
        Batches batches(*connection, counts.SavedItems);
        // Cards are read, converted and saved one at a time: what a sync holds is one card.
        book.ForEachPerson(
            [&](platform::AddressBookPerson&& person) {
                ++counts.CurrentItem;
                batches.Save([&] {
                    try {
                        return SyncPerson(person, *connection);
                    } catch (const std::exception& error) {
                        qCWarning(lcSync) << "a card was passed over:" << error.what();
                        return false;
                    }
                });
                batches.CommitWhenDue();
                return !stop();
            },
            [&] {
                batches.CommitWhenDue();
                return stop();
            });
    } catch (const std::exception& error) {
        qCWarning(lcSync) << "the sync ended early:" << error.what();
    } catch (...) {
        qCWarning(lcSync) << "the sync ended early on an unknown failure";
    }
}

} // namespace records
