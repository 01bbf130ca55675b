#pragma once
// One contact: a row of Contacts. A person or a company, typed in or taken from the
// address book (CustomerNumber then holds the card's identifier).

#include "core/TheCore.h"
#include "platform/Database.h"
#include "records/SaveResult.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace records {
template <class Record> struct Table;
}

class OBJECT_Contact {
  public:
    bool GetObject(qint32 identifier, const QString& customerNumber);
    bool CreateFromRecordset(platform::RecordSet* recordSet);
    void Clear();
    platform::DatabaseRecord ToDatabaseRecord() const;
    // Saves on its own connection, or on the given one (inside the caller's transaction).
    bool Save(platform::SQLiteDatabase* connection = nullptr);
    // An editor's save of this record, edited from asRead as read from the file: only the
    // columns the editor shows are written, and only while the file still holds asRead's
    // values in them (see records::SaveEditedRecord).
    records::SaveResult SaveEdits(const OBJECT_Contact& asRead,
                                  platform::SQLiteDatabase* connection = nullptr);
    // Deletes the contact's row (0: this contact's own); its leases stay, open ones included
    // (see records::DeleteRecordRow).
    records::SaveResult Delete(qint32 identifier);
    // The record's columns, which loading, Clear, insert and update follow.
    static const records::Table<OBJECT_Contact>& Columns();

    // The short name a save stores: "Vorname Nachname" for a person, "Firma Firma2ndLine"
    // for a company, trimmed.
    QString DerivedShortname() const;
    // How the lists name the contact: "Nachname, Vorname" for a person, the company for a
    // company, "Vorname Nachname" for a company without one; trimmed, a company as stored.
    QString ListName() const;

    qint32 Identifier = 0;
    QString Shortname;
    platform::OptionalDate LoadedAt;
    bool IgnoreSavingConflicts = true;
    QString Vorname;
    QString Nachname;
    platform::OptionalDate LastModified;
    QString Description;
    QString Titel;
    QString Firma;
    QString Position;
    QString PLZ;
    QString Ort;
    QString Adresse;
    QString Telefon;
    QString Telefax;
    QString Email;
    QString Mobile;
    QString Website;
    platform::OptionalDate Birthday;
    platform::OptionalDate CreatedAt;
    QString Firma2ndLine;
    QString Telefon2;
    QString TaxID;
    QString CustomerNumber;
    bool NaturalPerson = true;
    QString Departmentname;
    std::optional<QImage> Image;

  private:
    // The stored bytes of the loaded picture and the cache key of the image made from them:
    // while Image is still that picture a save stores those bytes (encoding a large one
    // again costs far more than storing it).
    QByteArray myLoadedPicture;
    qint64 myLoadedPictureKey = 0;
    TheCore myCore; // the record's own way to the data file; it keeps no state
};

using ContactPtr = std::shared_ptr<OBJECT_Contact>;
