#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>

namespace testsupport {

void ResetDataFolder() {
    QDir(TheCore::DataFolderPath()).removeRecursively();
    App()->ShowWelcomeWindow = false;
    App()->StartupProblem.clear();
    App()->StartupHeadline.clear();
    App()->DatabaseEngine = "SQLlite";
}

bool StartRegister(const QDateTime& now) {
    ResetDataFolder();
    platform::Clock::SetNow(now);
    // Only a start makes the data file.
    const bool created = TheCore::Start().created;
    App()->ShowWelcomeWindow = false; // a new file would greet with the welcome sheet
    return created;
}

bool EmptyRegister() {
    for (const char* table : {"Leases", "Keys", "Contacts"})
        if (!Run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))))
            return false;
    return true;
}

bool Run(const QString& statement, const platform::SQLParameters& parameters) {
    return TheCore().RunSQL(statement, parameters);
}

qint64 Number(const QString& statement, const platform::SQLParameters& parameters) {
    const auto rows = TheCore().SQL(statement, parameters);
    return rows && !rows->EOF_() ? rows->IntegerAt(0) : -1;
}

QString Text(const QString& statement, const platform::SQLParameters& parameters) {
    const auto rows = TheCore().SQL(statement, parameters);
    return rows && !rows->EOF_() ? rows->StringAt(0) : QStringLiteral("<none>");
}

qint64 RowCount(const QString& table) {
    return Number(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
}

ContactPtr AddContact(const QString& vorname, const QString& nachname,
                      const std::function<void(OBJECT_Contact&)>& more) {
    auto contact = std::make_shared<OBJECT_Contact>();
    contact->Vorname = vorname;
    contact->Nachname = nachname;
    if (more)
        more(*contact);
    contact->Shortname = contact->DerivedShortname();
    return contact->Save() ? contact : nullptr;
}

KeyPtr AddKey(const QString& number, const QString& shortname, const QString& serial,
              records::KeyStatus status) {
    auto key = std::make_shared<OBJECT_Key>();
    key->KeyNumber = number;
    key->Shortname = shortname;
    key->Serial = serial;
    key->Status = status;
    return key->Save() ? key : nullptr;
}

LeasePtr AddLease(const KeyPtr& key, const ContactPtr& contact, records::LeaseStatus status,
                  const platform::OptionalDate& start, const platform::OptionalDate& estEnd,
                  const platform::OptionalDate& end) {
    auto lease = std::make_shared<OBJECT_Lease>();
    if (key) {
        lease->KeyID = key->Identifier;
        lease->KeyNumber = key->KeyNumber;
        lease->KeySerial = key->Serial;
        lease->Shortname = key->Shortname;
    }
    if (contact) {
        lease->ContactID = contact->Identifier;
        lease->ContactShortname = contact->DerivedShortname();
    }
    lease->Status = status;
    lease->StartDate = start;
    lease->EstEndDate = estEnd;
    lease->EndDate = end;
    return lease->Save() ? lease : nullptr;
}

bool AddLeaseRow(records::LeaseStatus status, const QString& keyNumber, const QString& keyName,
                 const QString& contact, const QVariant& start, const QVariant& estEnd) {
    return Run(
        QStringLiteral("INSERT INTO Leases (Status, KeyNumber, Shortname, ContactShortname, StartDate, "
                       "EstEndDate) VALUES (?, ?, ?, ?, ?, ?)"),
        {records::Stored(status), keyNumber, keyName, contact, start, estEnd});
}

bool FillAndDamageRegister(int leases) {
    const QString fill =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO %2 SELECT %3 FROM n");
    TheCore core;
    if (!core.RunSQL(fill.arg(leases).arg(QStringLiteral("Keys (Identifier, KeyNumber, Shortname, Status)"),
                                          QStringLiteral("i, 'K-' || i, 'Door ' || i, 1"))) ||
        !core.RunSQL(fill.arg(leases).arg(
            QStringLiteral("Leases (KeyID, Status, KeyNumber, Shortname, ContactShortname, StartDate, "
                           "EstEndDate)"),
            QStringLiteral("i, 1, 'K-' || i, 'Door ' || i, 'Holder ' || i, '2020-01-01 09:00:00', "
                           "'2020-02-01 09:00:00'"))))
        return false;
    // Every connection is closed by now: the log has gone into the file.
    QFile file(TheCore::DataFilePath());
    if (!file.open(QIODevice::ReadWrite))
        return false;
    constexpr qint64 kPage = 1024;
    const qint64 pages = file.size() / kPage;
    if (pages < 40)
        return false;
    for (int part = 1; part <= 4; ++part) {
        if (!file.seek((pages * part / 5) * kPage + 300) || file.write(QByteArray(200, '\x5a')) != 200)
            return false;
    }
    return true;
}

} // namespace testsupport
