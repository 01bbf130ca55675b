#pragma once
// The address book: a folder of vCard files (.vcf, one or more cards per file, versions
// 2.1, 3.0 and 4.0), read only. Each card gives a person with the names, picture, e-mail
// addresses, labelled phone numbers and identifier the contacts are made from.
// Nothing here touches a window: the sync reads it on its worker thread.
//
// The folder is outside input that may be hostile: only regular files are read (a link to
// a device, a FIFO or a socket never is), never more than a card file's largest size,
// cards are read and handed on one at a time, and the caller is asked between lines
// whether to stop.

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
    // The card's UID. A card without one is known by what names the person (FN, N and ORG,
    // compared without regard to case and spacing), so neither its place in its file nor
    // the file's name matters; cards that give the same text are told apart by a counter
    // in reading order ("<text>#2"). Never empty, and unique within one read of the folder.
    QString Identifier;
    // For a card without UID, the text its identifier is made from (the identifier without
    // its counter); empty for a card with one.
    QString NameIdentity;
    QString FirstName;
    QString LastName;
    QString CompanyName; // the first part of ORG
    QStringList EmailAddresses;
    QVector<AddressBookPhone> PhoneNumbers;
    // The card's inline picture, at most 1024 pixels on a side (a larger one is scaled
    // down); null when the card has none, its data is no image, or it is far too large for
    // a contact's picture. A picture given by a remote address is never fetched.
    QImage Picture;
    QString FilePath; // the card's file as it stands in the folder

    // The picture, or nothing.
    std::optional<QImage> Image() const;
};

// Asked often while reading (between lines and between files); reading ends as soon as it
// answers true.
using StopReading = std::function<bool()>;
// Given each person as its card has been read; reading ends when it answers false.
using TakePerson = std::function<bool(AddressBookPerson&& person)>;
// Whether the cards' pictures are decoded: a read that only compares cards leaves them out.
enum class Pictures { Read, Skipped };

// Every complete card of one file's content, in order. A card without its END line, and
// anything outside a card, is left out.
QVector<AddressBookPerson> ReadVCards(const QByteArray& content);

class AddressBook {
  public:
    explicit AddressBook(const QString& folder = Folder());

    // The setting AddressBook/Folder, else <data folder>/contacts.
    static QString Folder();

    // Reads the .vcf files of the folder in name order and gives each card's person to take,
    // one at a time, as soon as it has been read. A missing or unreadable folder gives none;
    // a file that cannot be read, or is no regular file, is passed over.
    void ForEachPerson(const TakePerson& take, const StopReading& stop = {},
                       Pictures pictures = Pictures::Read) const;
    // All of them at once.
    QVector<AddressBookPerson> Contacts(const StopReading& stop = {}) const;
    // How many cards the folder holds, by a quick look at the files (a card given as
    // another's agent counts too): enough for a progress bar.
    int CountCards(const StopReading& stop = {}) const;

    // The file that holds the card with this identifier, found by reading the folder;
    // empty when no card has it, or when its file is no regular file inside the folder
    // (a link to a file elsewhere).
    QString FileOfCard(const QString& identifier) const;

  private:
    QString folder_;
};

} // namespace platform
