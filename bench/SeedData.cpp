/*
 * Builds a new data file, encrypted or plain depending on the key, filled with a reproducible
 * register of contacts, keys and leases. Every value is drawn from one Dice seeded from the
 * options, in a fixed order, so equal options and an equal "now" give equal rows. Any change to
 * the number or order of draws changes every row after it. All inserts run in one transaction
 * after the program's creation statements. Any failure after the file exists closes the database,
 * rolling back, and removes the file and its side files.
 */
#include "SeedData.h"

#include "core/TheCore.h"
#include "platform/Clock.h"
#include "platform/Database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace seed {

namespace {

// std::mt19937 gives the same sequence everywhere; the distributions of <random> do not,
// so numbers are drawn by hand.
class Dice {
  public:
    // Below(n) takes one engine output modulo n, giving 0 to n-1, and gives 0 for n of 1 or less;
    // for example, an output of 20 gives Below(6) = 2.
    explicit Dice(quint32 seed) : engine_(seed) {}
    int Below(int n) { return n <= 1 ? 0 : int(engine_() % quint32(n)); }
    // Percent(30) is true when a draw below 100 is under 30.
    bool Percent(int p) { return Below(100) < p; }
    template <typename T, std::size_t N> const T& Pick(const std::array<T, N>& items) {
        return items[std::size_t(Below(int(N)))];
    }
    // Each digit costs one Below(16) draw and is an uppercase hex digit.
    QString Hex(int digits) {
        QString text;
        for (int i = 0; i < digits; ++i)
            text += QLatin1Char("0123456789ABCDEF"[Below(16)]);
        return text;
    }

  private:
    std::mt19937 engine_;
};

// The fixed word lists the dice pick from; picked entries are read with QString::fromUtf8.
const std::array<const char*, 32> kFirstNames = {
    "Anna",   "Ben",   "Clara", "David", "Emma",  "Felix", "Greta", "Hannes", "Ida",       "Jonas", "Klara",
    "Lukas",  "Marie", "Noah",  "Olga",  "Paul",  "Rosa",  "Simon", "Tilda",  "Uwe",       "Vera",  "Walter",
    "Yvonne", "Zoe",   "Jörg",  "Sören", "Mäggi", "Björn", "Renée", "Özlem",  "Agnieszka", "Tomás"};
const std::array<const char*, 40> kLastNames = {
    "Müller",   "Schmidt",  "Schneider", "Fischer",    "Weber",  "Meyer",   "Wagner",  "Becker",
    "Schulz",   "Hoffmann", "Schäfer",   "Koch",       "Bauer",  "Richter", "Klein",   "Wolf",
    "Schröder", "Neumann",  "Schwarz",   "Zimmermann", "Braun",  "Krüger",  "Hofmann", "Hartmann",
    "Lange",    "Schmitt",  "Werner",    "Schmitz",    "Krause", "Meier",   "Lehmann", "Schmid",
    "Schulze",  "Maier",    "Köhler",    "Herrmann",   "König",  "Walter",  "O'Neill", "Mayer"};
const std::array<const char*, 16> kCompanies = {
    "Reinigungsdienst Blitz", "Hausmeister Kern",   "Elektro Funke",      "Sanitär Fluss",
    "Sicherheit Nord",        "Gartenbau Grün",     "Malerbetrieb Farbe", "Aufzug Technik",
    "Heizung & Lüftung",      "Schlüsseldienst 24", "IT-Service Netz",    "Kantine Gut",
    "Umzüge Schnell",         "Druckerei Satz",     "Brandschutz Wache",  "Post & Kurier"};
const std::array<const char*, 5> kLegalForms = {"GmbH", "KG", "GmbH & Co. KG", "e.K.", "AG"};
const std::array<const char*, 8> kStreets = {"Hauptstraße", "Bahnhofstraße", "Gartenweg",  "Schillerstraße",
                                             "Lindenallee", "Am Markt",      "Kirchgasse", "Industriering"};
struct Place {
    const char* plz;
    const char* ort;
};
const std::array<Place, 8> kPlaces = {{{"10115", "Berlin"},
                                       {"20095", "Hamburg"},
                                       {"50667", "Köln"},
                                       {"60311", "Frankfurt am Main"},
                                       {"70173", "Stuttgart"},
                                       {"80331", "München"},
                                       {"01067", "Dresden"},
                                       {"04109", "Leipzig"}}};
const std::array<const char*, 10> kRooms = {"Büro",   "Lager",       "Werkstatt",  "Technikraum",
                                            "Archiv", "Besprechung", "Serverraum", "Küche",
                                            "Garage", "Keller"};
const std::array<const char*, 6> kBuildings = {"Haus A",  "Haus B",  "Haus C",
                                               "Halle 1", "Halle 2", "Verwaltung"};
const std::array<const char*, 6> kKeyKinds = {"Einzelschlüssel",  "Gruppenschlüssel", "Hauptschlüssel",
                                              "Zentralschlüssel", "Briefkasten",      "Schrankschlüssel"};

// The fields of a key that each of its lease rows copies.
struct KeyRow {
    QString shortname;
    QString number;
    QString serial;
};

// keyIndex is the key's 0-based position; contact is the 1-based insert position of a contact.
// Only closed leases get an end.
struct LeaseRow {
    int keyIndex;
    int contact;
    bool open;
    QDateTime start;
    std::optional<QDateTime> end;
    std::optional<QDateTime> estimatedEnd;
};

// An absent date binds as an empty QVariant, which gives NULL in the table.
QVariant DateOrNull(const std::optional<QDateTime>& date) {
    return date ? QVariant(platform::DateToSQL(*date)) : QVariant();
}

} // namespace

SeedResult CreateSeededFile(const QString& path, const QString& key, const SeedOptions& options) {
    QElapsedTimer timer;
    timer.start();
    SeedResult result;
    // Returns the result with its error set. When a database is given, its own message is appended
    // and the partly written file is removed.
    const auto fail = [&](const QString& what, platform::SQLiteDatabase* database) {
        result.error = what;
        if (database) {
            result.error += QStringLiteral(": ") + database->ErrorMessage();
            database->Close(); // closing an open transaction rolls it back
            // The file did not exist before: what is there now is ours and incomplete.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path + QLatin1String(suffix));
        }
        return result;
    };
    // Refusing an existing file is what allows fail to delete whatever is at path.
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("the file exists already"), nullptr);
    // Open leases are capped by both the keys and the leases; for example, 100 open leases with 50
    // keys gives 50. Each open lease needs a key of its own and counts within the leases.
    const int openLeases = std::min({options.openLeases, options.keys, options.leases});
    // Checked before anything is created, so this failure leaves no file behind.
    if (options.contacts < 1 || options.keys < 1)
        return fail(QStringLiteral("there must be contacts and keys"), nullptr);

    QDateTime now = options.now;
    // An invalid "now" falls back to the clock's date at noon.
    if (!now.isValid())
        now = QDateTime(platform::Clock::Now().date(), QTime(12, 0));

    Dice dice(options.seed);
    platform::SQLiteDatabase database;
    database.DatabaseFile = path;
    database.EncryptionKey = key;
    database.MultiUser = true;
    if (!database.CreateDatabaseFile())
        return fail(QStringLiteral("cannot create the file"), &database);
    // One transaction holds every row; nothing reaches the file unless Commit below succeeds.
    platform::Transaction transaction(database);
    if (!transaction.IsActive())
        return fail(QStringLiteral("cannot begin"), &database);
    for (const QString& statement : TheCore::CreationStatements()) {
        if (!database.SQLExecute(statement))
            return fail(QStringLiteral("cannot create the tables"), &database);
    }

    // Contacts.
    std::vector<QString> contactNames(std::size_t(options.contacts) + 1);
    const QString insertContact = QStringLiteral(
        "INSERT INTO Contacts (Shortname, Titel, Vorname, Nachname, Position, Firma, Firma2ndLine, Adresse, "
        "Departmentname, Description, CustomerNumber, PLZ, Ort, NaturalPerson, Telefon, Mobile, Email, "
        "Website, "
        "CreatedAt, LastModified, Birthday) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // contactNames is indexed by the 1-based contact position and slot 0 stays empty, so a lease's
    // contact number indexes it directly.
    for (int i = 1; i <= options.contacts; ++i) {
        // About 85% of contacts are people and the rest are firms; the draws that follow depend on
        // the branch taken.
        const bool person = dice.Percent(85);
        const Place& place = dice.Pick(kPlaces);
        QString vorname, nachname, titel, position, firma, firma2, department, website, email;
        std::optional<QDateTime> birthday;
        if (person) {
            vorname = QString::fromUtf8(dice.Pick(kFirstNames));
            nachname = QString::fromUtf8(dice.Pick(kLastNames));
            if (dice.Percent(6))
                titel = QStringLiteral("Dr.");
            if (dice.Percent(30)) {
                firma = QString::fromUtf8(dice.Pick(kCompanies));
                position = dice.Percent(50) ? QStringLiteral("Technik") : QStringLiteral("Verwaltung");
            }
            email = QStringLiteral("%1.%2@example.org").arg(vorname.toLower(), nachname.toLower());
            // Birthdays fall in the years 1950 to 1999 on days 1 to 28, so every month has valid
            // dates.
            if (dice.Percent(40))
                birthday = QDateTime(QDate{1950 + dice.Below(50), 1 + dice.Below(12), 1 + dice.Below(28)},
                                     QTime(0, 0));
        } else {
            firma = QString::fromUtf8(dice.Pick(kCompanies));
            firma2 = QString::fromUtf8(dice.Pick(kLegalForms));
            department = dice.Percent(30) ? QStringLiteral("Kundendienst") : QString();
            website = QStringLiteral("https://www.example.com/%1").arg(i);
            email = QStringLiteral("info%1@example.com").arg(i);
        }
        const QString shortname = person ? (vorname + QLatin1Char(' ') + nachname).trimmed()
                                         : (firma + QLatin1Char(' ') + firma2).trimmed();
        contactNames[std::size_t(i)] = shortname;
        QString customerNumber;
        if (dice.Percent(30)) {
            // One after the other: the order of a call's arguments is not fixed.
            customerNumber = QStringLiteral("urn:uuid:") + dice.Hex(8);
            // Together with the first 8 digits this gives groups of 8, 4, 4, 4 and 12 hex digits
            // joined by dashes, 32 digits in all.
            for (int digits : {4, 4, 4, 12})
                customerNumber += QLatin1Char('-') + dice.Hex(digits);
        }
        // Creation is 30 to 3679 days before now, moved by up to 86399 seconds; modification
        // follows 0 to 29 days later.
        const QDateTime created = now.addDays(-30 - dice.Below(3650)).addSecs(dice.Below(86400));
        const QDateTime modified = created.addDays(dice.Below(30));
        // The values match the INSERT's columns one to one. The draws inside run in list order,
        // because a braced initializer list is evaluated left to right.
        const platform::SQLParameters values = {
            shortname,
            titel,
            vorname,
            nachname,
            position,
            firma,
            firma2,
            QStringLiteral("%1 %2").arg(QString::fromUtf8(dice.Pick(kStreets))).arg(1 + dice.Below(120)),
            department,
            dice.Percent(10) ? QStringLiteral("Nur werktags erreichbar") : QString(),
            customerNumber,
            QString::fromUtf8(place.plz),
            QString::fromUtf8(place.ort),
            person ? 1 : 0,
            QStringLiteral("+49 %1 %2").arg(30 + dice.Below(900)).arg(100000 + dice.Below(900000)),
            dice.Percent(50)
                ? QStringLiteral("+49 17%1 %2").arg(dice.Below(10)).arg(1000000 + dice.Below(9000000))
                : QString(),
            email,
            website,
            platform::DateToSQL(created),
            platform::DateToSQL(modified),
            DateOrNull(birthday),
        };
        if (!database.SQLExecute(insertContact, values))
            return fail(QStringLiteral("cannot insert a contact"), &database);
    }

    // Which keys are out: the first openLeases of a shuffled list.
    std::vector<int> keyOrder(std::size_t(options.keys));
    for (int i = 0; i < options.keys; ++i)
        keyOrder[std::size_t(i)] = i;
    // Fisher–Yates shuffle: each position i, from the end, swaps with a position from 0 to i.
    for (int i = options.keys - 1; i > 0; --i)
        std::swap(keyOrder[std::size_t(i)], keyOrder[std::size_t(dice.Below(i + 1))]);
    std::vector<bool> keyOut(std::size_t(options.keys), false);
    // The first openLeases keys of the shuffle are out, and these same keys get the open leases
    // below.
    for (int i = 0; i < openLeases; ++i)
        keyOut[std::size_t(keyOrder[std::size_t(i)])] = true;

    // Keys.
    std::vector<KeyRow> keys(std::size_t(options.keys));
    const QString insertKey =
        QStringLiteral("INSERT INTO Keys (Shortname, Description, KeyNumber, Status, Serial, "
                       "Ort, CreatedAt, LastModified) VALUES (?,?,?,?,?,?,?,?)");
    for (int i = 0; i < options.keys; ++i) {
        KeyRow& row = keys[std::size_t(i)];
        // Key numbers run S-00001, S-00002, … from the 1-based position, zero-padded to five
        // digits.
        row.number = QStringLiteral("S-%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        // Draws in order a room name, a number from 0 to 5 and a two-digit number from 01 to 40.
        row.shortname = QStringLiteral("%1 %2.%3")
                            .arg(QString::fromUtf8(dice.Pick(kRooms)))
                            .arg(dice.Below(6))
                            .arg(1 + dice.Below(40), 2, 10, QLatin1Char('0'));
        row.serial = QStringLiteral("SN-") + dice.Hex(8);
        // Keys are created 400 to 4049 days back and modified up to 299 days later.
        const QDateTime created = now.addDays(-400 - dice.Below(3650));
        // Status 1 marks a key that is out, matching its open lease.
        const platform::SQLParameters values = {
            row.shortname,
            QString::fromUtf8(dice.Pick(kKeyKinds)),
            row.number,
            keyOut[std::size_t(i)] ? 1 : 0,
            row.serial,
            QString::fromUtf8(dice.Pick(kBuildings)),
            platform::DateToSQL(created),
            platform::DateToSQL(created.addDays(dice.Below(300))),
        };
        if (!database.SQLExecute(insertKey, values))
            return fail(QStringLiteral("cannot insert a key"), &database);
    }

    // Leases: a long history of returned ones and, per key that is out, one open lease.
    std::vector<LeaseRow> leases;
    leases.reserve(std::size_t(options.leases));
    // Closed leases fill the rest of options.leases; each picks any key and contact, so one key
    // can have many closed leases.
    for (int i = 0; i < options.leases - openLeases; ++i) {
        LeaseRow row{dice.Below(options.keys), 1 + dice.Below(options.contacts), false, {}, {}, {}};
        // Starts 45 to 3694 days back, moved forward by 8 to 18 hours.
        row.start = now.addDays(-45 - dice.Below(3650)).addSecs(8 * 3600 + dice.Below(10 * 3600));
        QDateTime end = row.start.addDays(1 + dice.Below(60));
        // An end that would reach now is pulled back to the day before now. That keeps every
        // closed lease in the past and still after its start, which is at least 44 days back.
        if (end >= now)
            end = now.addDays(-1);
        row.end = end;
        // 60% of closed leases get an estimated end 1 to 45 days after their start.
        if (dice.Percent(60))
            row.estimatedEnd = row.start.addDays(1 + dice.Below(45));
        leases.push_back(row);
    }
    // Each open lease takes its key from the shuffled order, so no key has two open leases.
    for (int i = 0; i < openLeases; ++i) {
        LeaseRow row{keyOrder[std::size_t(i)], 1 + dice.Below(options.contacts), true, {}, {}, {}};
        // Open leases started 1 to 180 days back, up to 12 more hours earlier.
        row.start = now.addDays(-1 - dice.Below(180)).addSecs(-dice.Below(12 * 3600));
        // kind 0–3 (40%) gives an estimated end in the past, 4–8 (50%) one in the future, and 9
        // (10%) none.
        const int kind = dice.Below(10);
        if (kind < 4) // overdue
            row.estimatedEnd = now.addDays(-dice.Below(30)).addSecs(-3600 - dice.Below(20 * 3600));
        else if (kind < 9) // pending
            row.estimatedEnd = now.addDays(dice.Below(60)).addSecs(3600 + dice.Below(20 * 3600));
        leases.push_back(row);
    }
    // Rows are inserted in order of start. The stable sort keeps the draw order for equal starts,
    // so the result stays reproducible.
    std::stable_sort(leases.begin(), leases.end(),
                     [](const LeaseRow& a, const LeaseRow& b) { return a.start < b.start; });

    const QString insertLease = QStringLiteral(
        "INSERT INTO Leases (KeyID, ContactID, Status, KeyNumber, KeySerial, ContactShortname, Description, "
        "LastModified, StartDate, EndDate, Shortname, EstEndDate, CreatedAt, FinishedAt) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const LeaseRow& row : leases) {
        // KeyID and ContactID are taken as the 1-based insert positions of the key and the
        // contact.
        const KeyRow& keyRow = keys[std::size_t(row.keyIndex)];
        // Copies the key's number, serial and short name and the contact's short name into the
        // lease. LastModified is the end, or the start for an open lease; CreatedAt equals the
        // start.
        const platform::SQLParameters values = {
            row.keyIndex + 1,
            row.contact,
            row.open ? 1 : 0,
            keyRow.number,
            keyRow.serial,
            contactNames[std::size_t(row.contact)],
            dice.Percent(15) ? QStringLiteral("Übergabe gegen Unterschrift") : QString(),
            platform::DateToSQL(row.end.value_or(row.start)),
            platform::DateToSQL(row.start),
            DateOrNull(row.end),
            keyRow.shortname,
            DateOrNull(row.estimatedEnd),
            platform::DateToSQL(row.start),
            DateOrNull(row.end),
        };
        if (!database.SQLExecute(insertLease, values))
            return fail(QStringLiteral("cannot insert a lease"), &database);
    }

    // A failed commit also ends in fail, which removes the file.
    if (!transaction.Commit())
        return fail(QStringLiteral("cannot commit"), &database);
    database.Close();
    result.ok = true;
    // The time covers the file's creation, every insert and the commit.
    result.milliseconds = timer.elapsed();
    return result;
}

} // namespace seed
