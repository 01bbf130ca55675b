#pragma once
// The address-book sync's data side: how a card's person becomes a contact, which stored
// contact each card updates, and the batches its saves are committed in. It touches no
// window; the sync sheet runs it on its worker thread and polls its counts.

#include "platform/AddressBook.h"
#include "records/SaveResult.h"

#include <QString>

#include <atomic>
#include <functional>

class OBJECT_Contact;

namespace records {

// Sets the twelve fields a card gives a contact: the names, the display name, whether it is
// a person, the card's identifier, the first e-mail address, the four phone numbers and the
// picture (none when the card has none, which leaves a stored picture alone). A card with
// neither a family name nor a company names a person.
void TakeOverPerson(const platform::AddressBookPerson& person, OBJECT_Contact& contact);

// The file of the card whose contact the sync stores under this card identifier, as the
// folder stands now; empty when no card has it, or its file lies outside the folder. Cards
// of one name are told apart as the sync tells them apart, not by where they stand.
QString FileOfCard(const platform::AddressBook& book, const QString& identifier);

// How far a sync has come. Written by the sync, read by a window's timer at any moment.
struct SyncCounts {
    std::atomic<qint32> MaxItems{0};    // cards in the address book, once they are counted
    std::atomic<qint32> CurrentItem{0}; // persons begun
    std::atomic<qint32> SavedItems{0};  // contacts stored and committed
    // Why nothing was stored at all: the data file could not be had (gone, busy, refused);
    // or why the sync stored no more than SavedItems: its disk had no room.
    std::atomic<SaveFailure> Failure{SaveFailure::None};
};

// Stores each person of the address book in the folder as a contact, updating the contact
// taken from the same card before; nothing is ever deleted. Asks stop between the lines of
// a card file and after each person, and when it answers true commits what it has saved
// and returns. Failures are said in the log; a card that cannot be stored is passed over. When
// the data file cannot be had, nothing is stored and counts.Failure says why; when its disk
// has no room for a save, the sync ends there with what was committed before, and says so.
void SyncAddressBook(const QString& folder, SyncCounts& counts, const std::function<bool()>& stop);

} // namespace records
