// The main window's address-book operations: the sync sheet, the one-pass import and the
// handler that opens a card's file.

#include "addressbook/WINDOW_Sync.h"
#include "core/Pictures.h"
#include "core/TheCore.h"
#include "mainwindow/WINDOW_MAIN.h"
#include "platform/AddressBook.h"
#include "platform/SearchField.h"
#include "records/AddressBookSync.h"
#include "widgets/ListModels.h"

#include <QDesktopServices>
#include <QUrl>

void WINDOW_MAIN::SyncContacts() {
    WINDOW_Sync sheet(this);
    sheet.exec();
    // The contacts have changed under the list: it is emptied, not refilled, a view change
    // included.
    INPUT_ContactSearch->setText(QString());
    myContactRows->Clear();
    myContactsUnread = false;
    ClearContactData();
}

void WINDOW_MAIN::ImportContacts() {
    platform::AddressBook().ForEachPerson([](platform::AddressBookPerson&& person) {
        OBJECT_Contact contact;
        records::TakeOverPerson(person, contact);
        if (!contact.Image) {
            const PicturePtr stock = contact.NaturalPerson ? user_male128() : factory128();
            if (stock)
                contact.Image = *stock;
        }
        // Every run adds every person again; a failed save leaves the next one to try.
        contact.Save();
        return true;
    });
}

void WINDOW_MAIN::OpenAddressBookCard(const QUrl& url) {
    // The identifier only ever selects among the cards read from the folder; it is never
    // made into a path.
    const QString file = records::FileOfCard(platform::AddressBook(), TheCore::AddressBookIdentifier(url));
    if (!file.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}
