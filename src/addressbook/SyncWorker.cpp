#include "addressbook/SyncWorker.h"

#include "core/TheCore.h"
#include "records/Finders.h"
#include "records/OBJECT_Contact.h"

#include <QLoggingCategory>

#include <exception>

namespace {
Q_LOGGING_CATEGORY(lcSync, "fendrel.sync")
}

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

SyncWorker::SyncWorker(const QString& folder, QObject* parent) : QThread(parent), myFolder(folder) {}

SyncWorker::~SyncWorker() {
    Stop();
}

void SyncWorker::Stop() {
    requestInterruption();
    wait();
}

void SyncWorker::run() {
    try {
        CurrentItem = 0;
        const platform::AddressBook book(myFolder);
        const QVector<platform::AddressBookPerson> persons =
            book.Contacts([this] { return isInterruptionRequested(); });
        MaxItems = qint32(persons.size());
        for (const platform::AddressBookPerson& person : persons) {
            if (isInterruptionRequested())
                break;
            ++CurrentItem;
            try {
                if (SyncPerson(person))
                    ++SavedItems;
            } catch (const std::exception& error) {
                qCWarning(lcSync) << "a card was passed over:" << error.what();
            }
            yieldCurrentThread();
        }
    } catch (const std::exception& error) {
        qCWarning(lcSync) << "the sync ended early:" << error.what();
    } catch (...) {
        qCWarning(lcSync) << "the sync ended early on an unknown failure";
    }
}

bool SyncWorker::SyncPerson(const platform::AddressBookPerson& person) {
    // One person is one operation: its look-up and its save share a connection.
    const std::unique_ptr<platform::SQLiteDatabase> connection = TheCore().Connection();
    if (!connection) {
        qCWarning(lcSync) << "a card was passed over: the data file did not open";
        return false;
    }
    OBJECT_Contact stored;
    switch (records::ContactByCustomerNumber(person.Identifier, stored, connection.get())) {
    case records::Lookup::Found:
        TakeOverPerson(person, stored);
        return stored.Save(connection.get());
    case records::Lookup::NotFound: {
        OBJECT_Contact added;
        TakeOverPerson(person, added);
        return added.Save(connection.get());
    }
    case records::Lookup::Failed:
        // Storing it anew would duplicate a contact that may well be there.
        qCWarning(lcSync) << "a card was passed over: its contact could not be looked up";
        return false;
    }
    return false;
}
