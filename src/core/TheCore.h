#pragma once
// The core object: the one way to the data file. It keeps no state; every query runs on
// a connection of its own.

#include "platform/Database.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class TheCore {
  public:
    // 1. Database access.
    // Runs one statement with bound parameters on a new connection; the record set owns
    // that connection. nullptr for an empty statement or on any failure.
    std::unique_ptr<platform::RecordSet> SQL(const QString& statement,
                                             const platform::SQLParameters& parameters = {});
    // Runs a statement whose rows nobody needs. True when it ran without an error.
    bool RunSQL(const QString& statement, const platform::SQLParameters& parameters = {});
    // A new, unconnected database object for the data file, creating the file when it is
    // missing; nullptr when the engine is not "SQLlite" or the data folder cannot be had.
    std::unique_ptr<platform::SQLiteDatabase> CreateDatabaseProvider();
    void CreateLocalFile();
    QString ReadConfiguration(const QString& item);
    void WriteConfiguration(const QString& item, const QString& value);
    void ReadAllConfig();

    // 2. Utilities.
    void SendMail(const QString& address);
    void OpenSupport();
    void CheckForUpdates(bool flag, const QImage* picture);
    QString Weekdayname(int day);
    QString Monthname(int month);
    QString GermanDateFormat(const platform::OptionalDate& date);
    QString GermanTimeFormat(const platform::OptionalDate& date);
    QString WebSafeString(const QString& text);
    QString Digit(int number, int width);
    QString DBEncodedString(const QString& text);
    QVariant ReadRegistry(const QString& keyPath, const QString& valueName);
    bool WriteRegistry(const QString& keyPath, const QString& valueName, const QVariant& value,
                       int valueType);
    void OpenAddressBook(const QString& identifier);

    // The URL that OpenAddressBook opens: "addressbook://" for no identifier, else
    // "addressbook:///" + the identifier (percent-encoded where needed), which keeps its
    // case and its colons; AddressBookIdentifier gives the identifier back, exactly.
    static QUrl AddressBookUrl(const QString& identifier);
    static QString AddressBookIdentifier(const QUrl& url);

    // The place of the data file: <data folder>/Ostrelin/FENDREL.DATA.
    static QString DataFolderPath();
    static QString DataFilePath();
    // The file's key: the setting Database/Key, "wimbrue" unless set.
    static QString DatabaseKey();
    // The statements that make a new data file's content, in their order.
    static const QStringList& CreationStatements();
    // Indexes that only speed up the lists; every file is given them when first opened.
    static const QStringList& LookupIndexStatements();
};
