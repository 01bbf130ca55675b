#pragma once
// The address book: a folder of vCard files (.vcf, one or more cards per file, versions
// 2.1, 3.0 and 4.0), read only. Each card gives a person with the names, picture, e-mail
// addresses, labelled phone numbers and identifier the contacts are made from.
// Nothing here touches a window: the sync reads it on its worker thread.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace platform {

struct AddressBookPhone {
    // "Mobile", "Main", "Work", "Home", "Work Fax", "Home Fax", "Pager", "Other", or "" for
    // a label of the user's own.
    QString Label;
    QString Value;
};

struct AddressBookPerson {
    // The card's UID; a card without one gets "<file name>#<place in the file>", so a later
    // read finds it again. Never empty, and unique within one read of the folder.
    QString Identifier;
    QString FirstName;
    QString LastName;
    QString CompanyName; // the first part of ORG
    QStringList EmailAddresses;
    QVector<AddressBookPhone> PhoneNumbers;
    // The picture's bytes as the card carries them inline; empty when it has none. A picture
    // given by a remote address is never fetched.
    QByteArray PhotoData;
    QString FilePath;
    int Place = 0; // the card's place in its file, from 0

    // The picture, or nothing when the card has none or its data is no image.
    std::optional<QImage> Image() const;
};

// Every complete card of one file's content, in order. fileName names the cards that lack
// a UID. A card without its END line, and anything outside a card, is left out.
QVector<AddressBookPerson> ReadVCards(const QByteArray& content, const QString& fileName);

class AddressBook {
  public:
    explicit AddressBook(const QString& folder = Folder());

    // The setting AddressBook/Folder, else <data folder>/contacts.
    static QString Folder();

    // The persons of every .vcf file in the folder, files in name order. A missing or
    // unreadable folder gives none; a file that cannot be read is passed over. Reading stops
    // early, with what it has, when stop answers true (asked between files).
    QVector<AddressBookPerson> Contacts(const std::function<bool()>& stop = {}) const;

    // The file that holds the card with this identifier, found by reading the folder;
    // empty when no card has it.
    QString FileOfCard(const QString& identifier) const;

  private:
    QString folder_;
};

} // namespace platform
