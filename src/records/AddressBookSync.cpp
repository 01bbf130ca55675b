#include "records/AddressBookSync.h"

#include "core/TheCore.h"
#include "platform/Database.h"
#include "records/Finders.h"
#include "records/OBJECT_Contact.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace records {

namespace {

Q_LOGGING_CATEGORY(lcSync, "fendrel.sync")

// How long one batch of saves may hold the data file's write lock: another writer (the
// main window saving a lease) waits at most this long, plus the commit.
constexpr qint64 kBatchMilliseconds = 25;

// The saves of the sync, many to a transaction: a transaction is committed once it has
// been open for a batch's time, and at the end. A person's save writes one statement, and
// SQLite undoes a failed statement whole, so one that fails takes nothing else with it; a
// savepoint of each save's own would cost every page it touches a journal copy.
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
                NoteNoRoom();
                qCWarning(lcSync) << "a card was passed over: the data file could not be written";
                return false;
            }
        }
        if (save()) {
            ++myPending;
            return true;
        }
        NoteNoRoom();
        if (!myConnection.InTransaction()) {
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
        if (myBatch->Commit()) {
            myCommitted += myPending;
        } else {
            NoteNoRoom();
            qCWarning(lcSync) << myPending << "saved cards were lost: their transaction did not commit";
        }
        myBatch.reset();
        myPending = 0;
    }

    // The disk of the data file had no room for a save or a commit: no later card would
    // find any either.
    bool NoRoom() const { return myNoRoom; }

  private:
    void NoteNoRoom() {
        if (FailureOf(myConnection) == SaveFailure::NoRoom)
            myNoRoom = true;
    }

    platform::SQLiteDatabase& myConnection;
    std::atomic<qint32>& myCommitted;
    std::optional<platform::Transaction> myBatch;
    QElapsedTimer myAge;
    qint32 myPending = 0; // saves in the open batch
    bool myNoRoom = false;
};

// What tells two cards of the same name apart: the values other than the names that a card
// gives its contact (the e-mail address and the four phone numbers), compared without
// regard to case and spacing.
using Traits = std::array<QString, 5>;

QString Comparable(const QString& value) {
    QString text = value.toCaseFolded();
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

Traits TraitsOf(const OBJECT_Contact& contact) {
    return {Comparable(contact.Email), Comparable(contact.Mobile), Comparable(contact.Telefon),
            Comparable(contact.Telefon2), Comparable(contact.Telefax)};
}

// The kinds of value that the traits hold, one bit each: an empty value tells nothing, and
// two empty ones are nothing the two cards share.
unsigned GivenKinds(const Traits& traits) {
    unsigned kinds = 0;
    for (std::size_t i = 0; i < traits.size(); ++i)
        if (!traits[i].isEmpty())
            kinds |= 1u << i;
    return kinds;
}

// Some values of a card or a contact, by their kinds: those that share them share at
// least so many values.
struct SharedValues {
    unsigned kinds = 0;
    Traits values; // empty outside the kinds

    SharedValues(const Traits& traits, unsigned of) : kinds(of) {
        for (std::size_t i = 0; i < traits.size(); ++i)
            if (of & (1u << i))
                values[i] = traits[i];
    }
    bool operator==(const SharedValues& other) const = default;
};

size_t qHash(const SharedValues& shared, size_t seed = 0) {
    return qHashMulti(seed, shared.kinds, shared.values[0], shared.values[1], shared.values[2],
                      shared.values[3], shared.values[4]);
}

// Every choice of `count` kinds among the given ones.
std::vector<unsigned> KindsChosen(unsigned given, int count) {
    std::vector<unsigned> chosen;
    for (unsigned kinds = 1; kinds < 1u << std::tuple_size_v<Traits>; ++kinds)
        if ((kinds & ~given) == 0 && std::popcount(kinds) == count)
            chosen.push_back(kinds);
    return chosen;
}

// The identifier of the card that is the count-th of the same name identity: the identity
// itself for the first, then "<identity>#2" and on, as the reader numbers them.
QString Numbered(const QString& identity, int count) {
    return count == 1 ? identity : identity + QLatin1Char('#') + QString::number(count);
}

// The count of a stored card identifier of the name identity: 1 for the identity itself, n
// for "<identity>#n"; 0 when it is no card identifier of that identity.
int CountOf(const QString& identifier, const QString& identity) {
    if (identifier == identity)
        return 1;
    if (!identifier.startsWith(identity + QLatin1Char('#')))
        return 0;
    bool number = false;
    const int count = identifier.mid(identity.size() + 1).toInt(&number);
    return number && count >= 2 ? count : 0;
}

// Which contact each card without UID is to update when several cards, or several stored
// contacts, have its name. The reader numbers such cards in reading order, so a renamed
// file, cards put in another order, or one of them deleted would hand a contact another
// person's card. Each card is matched to the stored contact of its name whose values are
// closest, however many there are; among equally close ones, a card or a contact that only
// one other is that close to goes to it first, and the rest go in the order the contacts were
// numbered and the cards are read. A card that no stored contact is left for gets a number
// that none has. A name that one card and at most one contact have keeps the reader's
// identifier, unless that contact is stored under another number of the name: the card
// then stays with it.
class Namesakes {
  public:
    // Reads the folder once more, without pictures, and the stored contacts of cards without
    // UID. False when it was stopped. When the contacts cannot be read, every card keeps the
    // reader's identifier (its look-up will most likely fail as well).
    bool Prepare(const platform::AddressBook& book, platform::SQLiteDatabase& connection,
                 const std::function<bool()>& stop) {
        QHash<QString, std::vector<Traits>> cards;
        book.ForEachPerson(
            [&](platform::AddressBookPerson&& person) {
                if (!person.NameIdentity.isEmpty()) {
                    OBJECT_Contact contact;
                    TakeOverPerson(person, contact);
                    cards[person.NameIdentity].push_back(TraitsOf(contact));
                }
                return !stop();
            },
            stop, platform::Pictures::Skipped);
        if (stop())
            return false;

        myPrepared = true;
        // Every card identifier made from a name begins so; '.' sorts right after '-'.
        const std::unique_ptr<platform::RecordSet> rows = connection.SQLSelect(
            QStringLiteral("SELECT CustomerNumber, Email, Mobile, Telefon, Telefon2, Telefax FROM Contacts "
                           "WHERE CustomerNumber >= ? AND CustomerNumber < ? ORDER BY Identifier"),
            {QStringLiteral("name-"), QStringLiteral("name.")});
        if (!rows) {
            qCWarning(lcSync) << "cards of the same name were synced in reading order: the stored "
                                 "contacts could not be read";
            return true;
        }
        QHash<QString, std::map<int, Traits>> stored;
        for (bool more = !rows->EOF_(); more; more = rows->MoveNext() && !rows->EOF_()) {
            const QString identifier = rows->StringValue(QStringLiteral("CustomerNumber"));
            const QString identity = identifier.section(QLatin1Char('#'), 0, 0);
            const int count = CountOf(identifier, identity);
            if (count == 0 || !cards.contains(identity))
                continue;
            OBJECT_Contact contact;
            contact.Email = rows->StringValue(QStringLiteral("Email"));
            contact.Mobile = rows->StringValue(QStringLiteral("Mobile"));
            contact.Telefon = rows->StringValue(QStringLiteral("Telefon"));
            contact.Telefon2 = rows->StringValue(QStringLiteral("Telefon2"));
            contact.Telefax = rows->StringValue(QStringLiteral("Telefax"));
            // A card imported more than once has several: the oldest is the one it updates.
            stored[identity].emplace(count, TraitsOf(contact));
        }

        for (auto card = cards.cbegin(); card != cards.cend(); ++card) {
            const std::map<int, Traits>& contacts = stored[card.key()];
            // A lone contact of the name that is not the first of it (the first was deleted
            // here) is still the one its card updates, not a reason for a new contact.
            if (card->size() > 1 || contacts.size() > 1 ||
                (contacts.size() == 1 && contacts.begin()->first != 1))
                Match(card.key(), *card, contacts);
        }
        return true;
    }

    bool IsPrepared() const { return myPrepared; }

    // The identifier under which the person's contact is stored: the next card of its name
    // in reading order.
    QString IdentifierOf(const platform::AddressBookPerson& person) {
        if (person.NameIdentity.isEmpty())
            return person.Identifier;
        const auto group = myGroups.find(person.NameIdentity);
        if (group == myGroups.end())
            return person.Identifier;
        const std::size_t index = group->seen++;
        if (index < group->identifiers.size())
            return group->identifiers[index];
        // A card the folder did not have when it was read first.
        return Numbered(person.NameIdentity, group->NextFree());
    }

    // The reader's identifier, as the folder is read now, of the card that is stored under
    // this identifier of the name identity: empty when the folder has cards of the name but
    // none of them is this contact's.
    QString ReaderIdentifierOf(const QString& identity, const QString& identifier) const {
        const auto group = myGroups.find(identity);
        if (group == myGroups.end())
            return identifier;
        const auto card = std::find(group->identifiers.begin(), group->identifiers.end(), identifier);
        if (card == group->identifiers.end())
            return {};
        return Numbered(identity, int(card - group->identifiers.begin()) + 1);
    }

  private:
    struct Group {
        std::vector<QString> identifiers; // for its cards, in reading order
        QSet<int> used;                   // the counts stored or given
        std::size_t seen = 0;             // cards of the name synced so far
        int next = 1;                     // no count below it is free
        int NextFree() {
            while (used.contains(next))
                ++next;
            used.insert(next);
            return next;
        }
    };

    // The closest pairs first: those that share all the values of some kinds, most kinds
    // first. Among pairs that are equally close, a contact or a card that shares them with
    // one other only is paired before anyone else chooses: a contact never takes the one card
    // that another contact alone is that close to. The others go in the order the contacts
    // were numbered, each to the first card read. Cards and contacts that share the same
    // values meet in a pool behind a hash of them, so each card and contact costs a few
    // look-ups however many of the name there are.
    void Match(const QString& identity, const std::vector<Traits>& cards,
               const std::map<int, Traits>& contacts) {
        Group& group = myGroups[identity];
        group.identifiers.resize(cards.size());
        std::vector<std::pair<int, const Traits*>> left; // contacts in the order they were numbered
        for (const auto& [count, traits] : contacts) {
            group.used.insert(count);
            left.emplace_back(count, &traits);
        }
        std::vector<bool> paired(cards.size(), false);
        for (int shared = int(std::tuple_size_v<Traits>); shared >= 1 && !left.empty(); --shared)
            MatchSharing(shared, identity, group, cards, paired, left);
        // What is left shares no value: the contacts go to the cards in reading order.
        auto contact = left.cbegin();
        for (std::size_t card = 0; card < cards.size(); ++card)
            if (!paired[card])
                group.identifiers[card] =
                    Numbered(identity, contact != left.cend() ? (contact++)->first : group.NextFree());
    }

    // Pairs the contacts left with the cards not yet paired that share `shared` values with
    // them (those that share more were paired before); the contacts not paired stay left.
    static void MatchSharing(int shared, const QString& identity, Group& group,
                             const std::vector<Traits>& cards, std::vector<bool>& paired,
                             std::vector<std::pair<int, const Traits*>>& left) {
        struct Pool {
            std::vector<std::size_t> cards;    // in reading order
            std::vector<std::size_t> contacts; // in the order they were numbered
            std::size_t front = 0;             // no card before it is left
            std::size_t openCards = 0;         // not yet paired
            std::size_t openContacts = 0;
            std::size_t cardSum = 0; // of the open ones: the one left when one is
            std::size_t contactSum = 0;
        };
        std::vector<Pool> pools;
        QHash<SharedValues, std::size_t> poolOf;
        std::vector<std::vector<std::size_t>> poolsOfCard(cards.size());
        for (std::size_t card = 0; card < cards.size(); ++card) {
            if (paired[card])
                continue;
            for (const unsigned kinds : KindsChosen(GivenKinds(cards[card]), shared)) {
                const SharedValues values(cards[card], kinds);
                auto at = poolOf.find(values);
                if (at == poolOf.end()) {
                    at = poolOf.insert(values, pools.size());
                    pools.emplace_back();
                }
                Pool& pool = pools[*at];
                pool.cards.push_back(card);
                ++pool.openCards;
                pool.cardSum += card;
                poolsOfCard[card].push_back(*at);
            }
        }
        if (pools.empty())
            return;
        std::vector<std::vector<std::size_t>> poolsOfContact(left.size());
        for (std::size_t contact = 0; contact < left.size(); ++contact)
            for (const unsigned kinds : KindsChosen(GivenKinds(*left[contact].second), shared)) {
                const auto at = poolOf.constFind(SharedValues(*left[contact].second, kinds));
                if (at == poolOf.cend())
                    continue;
                Pool& pool = pools[*at];
                pool.contacts.push_back(contact);
                ++pool.openContacts;
                pool.contactSum += contact;
                poolsOfContact[contact].push_back(*at);
            }

        std::vector<bool> taken(left.size(), false);
        // Whom a contact or a card may still be paired with: the only one, or none when
        // there are none or several. open and sum count the other side's members of a pool.
        const auto onlyOne = [&pools](const std::vector<std::size_t>& poolsOfOne, std::size_t Pool::*open,
                                      std::size_t Pool::*sum) -> std::optional<std::size_t> {
            std::optional<std::size_t> only;
            for (const std::size_t at : poolsOfOne) {
                const Pool& pool = pools[at];
                if (pool.*open > 1 || (pool.*open == 1 && only && *only != pool.*sum))
                    return std::nullopt;
                if (pool.*open == 1)
                    only = pool.*sum;
            }
            return only;
        };
        const auto onlyCard = [&](std::size_t contact) {
            return onlyOne(poolsOfContact[contact], &Pool::openCards, &Pool::cardSum);
        };
        const auto onlyContact = [&](std::size_t card) {
            return onlyOne(poolsOfCard[card], &Pool::openContacts, &Pool::contactSum);
        };
        // Those whose choice may have narrowed to one, contacts before cards at the start.
        std::deque<std::pair<bool, std::size_t>> narrowed; // (a card?, which)
        for (std::size_t contact = 0; contact < left.size(); ++contact)
            narrowed.emplace_back(false, contact);
        for (std::size_t card = 0; card < cards.size(); ++card)
            if (!poolsOfCard[card].empty())
                narrowed.emplace_back(true, card);
        const auto pair = [&](std::size_t card, std::size_t contact) {
            paired[card] = true;
            taken[contact] = true;
            group.identifiers[card] = Numbered(identity, left[contact].first);
            // A pool left with one card or none narrows the choice of its contacts; each
            // pool comes to that twice at most.
            for (const std::size_t at : poolsOfCard[card]) {
                Pool& pool = pools[at];
                --pool.openCards;
                pool.cardSum -= card;
                if (pool.openCards <= 1)
                    for (const std::size_t other : pool.contacts)
                        if (!taken[other])
                            narrowed.emplace_back(false, other);
            }
            for (const std::size_t at : poolsOfContact[contact]) {
                Pool& pool = pools[at];
                --pool.openContacts;
                pool.contactSum -= contact;
                if (pool.openContacts <= 1)
                    for (const std::size_t other : pool.cards)
                        if (!paired[other])
                            narrowed.emplace_back(true, other);
            }
        };
        const auto pairNarrowed = [&] {
            while (!narrowed.empty()) {
                const auto [isCard, which] = narrowed.front();
                narrowed.pop_front();
                if (isCard && !paired[which]) {
                    if (const auto contact = onlyContact(which))
                        pair(which, *contact);
                } else if (!isCard && !taken[which]) {
                    if (const auto card = onlyCard(which))
                        pair(*card, which);
                }
            }
        };

        for (std::size_t contact = 0; contact < left.size(); ++contact) {
            pairNarrowed();
            if (taken[contact])
                continue;
            std::optional<std::size_t> first;
            for (const std::size_t at : poolsOfContact[contact]) {
                Pool& pool = pools[at];
                while (pool.front < pool.cards.size() && paired[pool.cards[pool.front]])
                    ++pool.front;
                if (pool.front < pool.cards.size() && (!first || pool.cards[pool.front] < *first))
                    first = pool.cards[pool.front];
            }
            if (first)
                pair(*first, contact);
        }
        std::vector<std::pair<int, const Traits*>> unmatched;
        for (std::size_t contact = 0; contact < left.size(); ++contact)
            if (!taken[contact])
                unmatched.push_back(left[contact]);
        left.swap(unmatched);
    }

    QHash<QString, Group> myGroups;
    bool myPrepared = false;
};

// True when the person's contact was stored, under the card identifier given.
bool SyncPerson(const platform::AddressBookPerson& person, const QString& identifier,
                platform::SQLiteDatabase& connection) {
    OBJECT_Contact contact;
    switch (ContactByCustomerNumber(identifier, contact, &connection)) {
    case Lookup::Found:
    case Lookup::NotFound:
        // Found: the stored contact takes the card's fields over and keeps its others.
        TakeOverPerson(person, contact);
        contact.CustomerNumber = identifier;
        return contact.Save(&connection);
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

QString FileOfCard(const platform::AddressBook& book, const QString& identifier) {
    QString read = identifier;
    const QString identity = identifier.section(QLatin1Char('#'), 0, 0);
    if (identity.startsWith(QLatin1String("name-")) && CountOf(identifier, identity) > 0) {
        const std::unique_ptr<platform::SQLiteDatabase> connection = TheCore().Connection();
        Namesakes namesakes;
        if (connection && namesakes.Prepare(book, *connection, [] { return false; }))
            read = namesakes.ReaderIdentifierOf(identity, identifier);
    }
    return read.isEmpty() ? QString() : book.FileOfCard(read);
}

void SyncAddressBook(const QString& folder, SyncCounts& counts, const std::function<bool()>& stop) {
    try {
        counts.CurrentItem = 0;
        const platform::AddressBook book(folder);
        counts.MaxItems = book.CountCards(stop);
        if (stop())
            return;
        TheCore core;
        SaveFailure failure = SaveFailure::None;
        const std::unique_ptr<platform::SQLiteDatabase> connection = ConnectionForSaving(core, failure);
        if (!connection) {
            counts.Failure = failure;
            qCWarning(lcSync) << "nothing was synced: the data file did not open";
            return;
        }
        Batches batches(*connection, counts.SavedItems);
        Namesakes namesakes;
        // Cards are read, converted and saved one at a time: what a sync holds is one card,
        // and for the cards without UID what tells those of one name apart.
        book.ForEachPerson(
            [&](platform::AddressBookPerson&& person) {
                if (!person.NameIdentity.isEmpty() && !namesakes.IsPrepared()) {
                    // Another read of the folder: no batch holds the data file meanwhile,
                    // and none follows a commit that found no room.
                    batches.Commit();
                    if (batches.NoRoom() || !namesakes.Prepare(book, *connection, stop))
                        return false;
                }
                ++counts.CurrentItem;
                batches.Save([&] {
                    try {
                        return SyncPerson(person, namesakes.IdentifierOf(person), *connection);
                    } catch (const std::exception& error) {
                        qCWarning(lcSync) << "a card was passed over:" << error.what();
                        return false;
                    }
                });
                batches.CommitWhenDue();
                return !stop() && !batches.NoRoom();
            },
            [&] {
                batches.CommitWhenDue();
                return stop() || batches.NoRoom();
            });
        batches.Commit();
        if (batches.NoRoom()) {
            counts.Failure = SaveFailure::NoRoom;
            qCWarning(lcSync) << "the sync ended early: the data file's disk has no room";
        }
    } catch (const std::exception& error) {
        qCWarning(lcSync) << "the sync ended early:" << error.what();
    } catch (...) {
        qCWarning(lcSync) << "the sync ended early on an unknown failure";
    }
}

} // namespace records
