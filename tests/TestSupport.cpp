#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"

#include <QDir>
#include <QFile>

namespace testsupport {

void ResetDataFolder() {
    QDir(TheCore::DataFolderPath()).removeRecursively();
    App()->ShowWelcomeWindow = false;
    App()->StartupProblem.clear();
    App()->DatabaseEngine = "SQLlite";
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
