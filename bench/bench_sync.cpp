// The address-book sync on a generated folder of 5,000 cards, one per file, a tenth of them
// with a picture: the first run (every card inserted) and a second run (every card
// updated), each through the real sheet and its worker. Each is measured against its
// floor: the same per-contact look-up and save on a plain SQLite file with the same table,
// one connection per contact, from cards read beforehand. While the sheet's sync runs, a
// 5 ms timer on the main thread records the longest gap between its ticks: the longest
// the window's event loop was kept from its work.

#include "BenchSupport.h"
#include "Floor.h"

#include "addressbook/SyncWorker.h"
#include "addressbook/WINDOW_Sync.h"
#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/AddressBook.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCards = 5000;

QString cardFolder;
QVector<platform::AddressBookPerson> persons; // the folder, read once for the floors
QByteArray plainFile;
// The longest gap between the ticks of a 5 ms timer on the main thread, and how many gaps
// were over 50 ms, over how long.
struct Stalls {
    double longestMs = 0;
    int over50Ms = 0;
    qint64 measuredMs = 0;
};
Stalls whileSyncing;
Stalls idle;

class Probe {
  public:
    explicit Probe(Stalls& stalls) : stalls_(stalls) {
        timer_.setInterval(5);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double gap = sinceTick_.nsecsElapsed() / 1e6;
            stalls_.longestMs = std::max(stalls_.longestMs, gap);
            stalls_.over50Ms += gap > 50 ? 1 : 0;
            sinceTick_.restart();
        });
    }
    ~Probe() { Stop(); }
    void Start() {
        sinceTick_.start();
        running_.start();
        timer_.start();
    }
    void Stop() {
        if (!timer_.isActive())
            return;
        timer_.stop();
        stalls_.measuredMs += running_.elapsed();
    }

  private:
    Stalls& stalls_;
    QTimer timer_;
    QElapsedTimer sinceTick_;
    QElapsedTimer running_;
};

QByteArray Photo(int n) {
    QImage image(128, 128, QImage::Format_RGB32);
    QPainter g(&image);
    g.fillRect(image.rect(), QColor::fromHsv(n % 360, 120, 220));
    g.setPen(Qt::black);
    g.drawEllipse(24, 16, 80, 96);
    g.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    g.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 85))
        image.save(&buffer, "PNG");
    return bytes;
}

bool WriteCards(const QString& folder) {
    if (!QDir().mkpath(folder))
        return false;
    for (int n = 0; n < kCards; ++n) {
        const QByteArray number = QByteArray::number(n);
        QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-" + number + "\r\nFN:Vorname" + number +
                          " Nachname" + number + "\r\nN:Nachname" + number + ";Vorname" + number +
                          ";;;\r\nORG:Firma " + number + ";Abteilung\r\nEMAIL;TYPE=INTERNET:person" + number +
                          "@example.org\r\nTEL;TYPE=CELL:+49 170 " + number + "\r\nTEL;TYPE=WORK:+49 30 " +
                          number + "\r\nTEL;TYPE=WORK,FAX:+49 30 " + number + "9\r\nTEL;TYPE=HOME:+49 40 " +
                          number + "\r\n";
        if (n % 10 == 0) {
            const QByteArray photo = Photo(n).toBase64();
            card += "PHOTO;ENCODING=b;TYPE=JPEG:";
            for (int at = 0; at < photo.size(); at += 74)
                card += (at ? " " : "") + photo.mid(at, 74) + "\r\n";
        }
        card += "END:VCARD\r\n";
        QFile file(folder + QStringLiteral("/bench-%1.vcf").arg(n));
        if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size())
            return false;
    }
    return true;
}

// ---- the program: the sheet and its worker, on the encrypted data file

void RemoveDataFile() {
    QDir(TheCore::DataFolderPath()).removeRecursively();
    TheCore().CreateLocalFile();
    App()->ShowWelcomeWindow = false;
}

qint64 StoredContacts() {
    auto row = TheCore().SQL(QStringLiteral("SELECT COUNT(*) AS n FROM Contacts"));
    return row ? row->IntegerValue(QStringLiteral("n")) : -1;
}

// Runs the sheet until its worker has ended; gives the number of contacts stored.
int RunSheet() {
    WINDOW_Sync sheet(nullptr, cardFolder);
    QEventLoop loop;
    QObject::connect(sheet.SyncThread, &QThread::finished, &loop, &QEventLoop::quit);

    Probe probe(whileSyncing);
    // The probe starts once the worker has begun: showing a window is not the sync's doing.
    QObject::connect(sheet.SyncThread, &QThread::started, &loop, [&probe] { probe.Start(); });
    sheet.show();
    loop.exec();
    probe.Stop();
    return sheet.SyncThread->SavedItems;
}

void FirstSync_Program(benchmark::State& state) {
    int saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveDataFile();
        state.ResumeTiming();
        saved = RunSheet();
    }
    state.counters["saved"] = saved;
    if (StoredContacts() != kCards)
        state.SkipWithError("not every card was stored");
}

void SecondSync_Program(benchmark::State& state) {
    if (StoredContacts() != kCards) {
        RemoveDataFile();
        RunSheet();
    }
    int saved = 0;
    for (auto _ : state)
        saved = RunSheet();
    state.counters["saved"] = saved;
    if (StoredContacts() != kCards)
        state.SkipWithError("the second run added contacts");
}

// ---- the floor: the same look-up and save per contact on a plain copy

const char* const kLookUp = "SELECT * FROM Contacts WHERE CustomerNumber = ? ORDER BY Identifier LIMIT 1";
const char* const kInsert =
    "INSERT INTO Contacts (CustomerNumber, TaxID, Description, Titel, Vorname, Nachname, Position, Firma, "
    "Firma2ndLine, Adresse, PLZ, Ort, Mobile, Telefon, Telefon2, Telefax, Email, Website, NaturalPerson, "
    "Shortname, Image) VALUES (?, '', '', '', ?, ?, '', ?, '', '', '', '', ?, ?, ?, ?, ?, '', 1, ?, ?)";
const char* const kUpdate =
    "UPDATE Contacts SET CustomerNumber = ?, TaxID = '', Description = '', Website = '', NaturalPerson = 1, "
    "Titel = '', Vorname = ?, Nachname = ?, Position = '', Shortname = ?, Firma = ?, Firma2ndLine = '', "
    "Adresse = '', PLZ = '', Ort = '', Telefon = ?, Telefon2 = ?, Mobile = ?, Telefax = ?, Email = ?, "
    "Birthday = NULL, LastModified = datetime('now') WHERE Identifier = ?";

QString PhoneOf(const platform::AddressBookPerson& person, const char* label) {
    QString value;
    for (const platform::AddressBookPhone& phone : person.PhoneNumbers)
        if (phone.Label == QLatin1String(label))
            value = phone.Value;
    return value;
}

bool FloorSync() {
    for (const platform::AddressBookPerson& person : persons) {
        const benchsupport::PlainConnection plain(plainFile, SQLITE_OPEN_READWRITE, 5000);
        if (!plain.IsOpen())
            return false;
        sqlite3* db = plain.Handle();
        sqlite3_stmt* lookUp = nullptr;
        sqlite3_prepare_v2(db, kLookUp, -1, &lookUp, nullptr);
        benchsupport::BindText(lookUp, 1, person.Identifier);
        const bool found = sqlite3_step(lookUp) == SQLITE_ROW;
        const qint64 identifier = found ? sqlite3_column_int64(lookUp, 0) : 0;
        for (int column = 0; found && column < sqlite3_column_count(lookUp); ++column)
            benchmark::DoNotOptimize(sqlite3_column_text(lookUp, column));
        sqlite3_finalize(lookUp);

        const QString shortname = person.FirstName + QLatin1Char(' ') + person.LastName;
        const QStringList phones = {PhoneOf(person, "Main"), PhoneOf(person, "Work"),
                                    PhoneOf(person, "Mobile"), PhoneOf(person, "Work Fax")};
        sqlite3_stmt* save = nullptr;
        sqlite3_prepare_v2(db, found ? kUpdate : kInsert, -1, &save, nullptr);
        if (found) {
            const QStringList values = {person.Identifier,  person.FirstName,
                                        person.LastName,    shortname,
                                        person.CompanyName, phones[0],
                                        phones[1],          phones[2],
                                        phones[3],          person.EmailAddresses.value(0)};
            for (int i = 0; i < values.size(); ++i)
                benchsupport::BindText(save, i + 1, values[i]);
            sqlite3_bind_int64(save, 11, identifier);
        } else {
            const QStringList values = {person.Identifier,  person.FirstName, person.LastName,
                                        person.CompanyName, phones[2],        phones[0],
                                        phones[1],          phones[3],        person.EmailAddresses.value(0),
                                        shortname};
            for (int i = 0; i < values.size(); ++i)
                benchsupport::BindText(save, i + 1, values[i]);
            if (person.PhotoData.isEmpty())
                sqlite3_bind_null(save, 11);
            else
                sqlite3_bind_blob(save, 11, person.PhotoData.constData(), int(person.PhotoData.size()),
                                  SQLITE_TRANSIENT);
        }
        const bool saved = sqlite3_step(save) == SQLITE_DONE;
        sqlite3_finalize(save);
        if (!saved)
            return false;
    }
    return true;
}

bool MakePlainFile() {
    QFile::remove(QString::fromLocal8Bit(plainFile));
    const benchsupport::PlainConnection plain(plainFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    bool ok = plain.IsOpen() && plain.Step(QByteArrayLiteral("PRAGMA journal_mode=WAL")) >= 0;
    for (const QString& statement : TheCore::CreationStatements())
        ok = ok && plain.Step(statement) >= 0;
    return ok;
}

void FirstSync_Floor(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        if (!MakePlainFile()) {
            state.SkipWithError("no plain file");
            return;
        }
        state.ResumeTiming();
        if (!FloorSync())
            state.SkipWithError("a floor save failed");
    }
}

qint64 PlainContacts() {
    const auto count = benchsupport::PlainConnection(plainFile).Identifiers("SELECT COUNT(*) FROM Contacts");
    return count.empty() ? -1 : count.front();
}

void SecondSync_Floor(benchmark::State& state) {
    if (PlainContacts() != kCards && !(MakePlainFile() && FloorSync())) {
        state.SkipWithError("no filled plain file");
        return;
    }
    for (auto _ : state)
        if (!FloorSync())
            state.SkipWithError("a floor save failed");
}

BENCHMARK(FirstSync_Program)->Name("FirstSync/program")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstSync_Floor)->Name("FirstSync/floor")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SecondSync_Program)->Name("SecondSync/program")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SecondSync_Floor)->Name("SecondSync/floor")->Iterations(1)->Unit(benchmark::kMillisecond);

// The same probe on an idle event loop, for comparison: what the machine does to the
// loop without any sync.
void MeasureIdle(qint64 milliseconds) {
    Probe probe(idle);
    QElapsedTimer running;
    running.start();
    probe.Start();
    while (running.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::Environment environment;
    if (!environment.Initialize(&argc, argv))
        return 1;
    QApplication application(argc, argv);
    cardFolder = environment.Path(QStringLiteral("cards"));
    QElapsedTimer writing;
    writing.start();
    if (!WriteCards(cardFolder)) {
        std::fprintf(stderr, "bench_sync: the cards could not be written\n");
        return 1;
    }
    persons = platform::AddressBook(cardFolder).Contacts();
    std::printf("wrote and read %lld cards in %lld ms\n", static_cast<long long>(persons.size()),
                static_cast<long long>(writing.elapsed()));
    plainFile = QFile::encodeName(environment.Path(QStringLiteral("plain.sqlite")));
    App()->DatabaseEngine = QStringLiteral("SQLlite");

    {
        // Fonts and styles load with the first window; that is not the sync's doing.
        WINDOW_Sync warm(nullptr, environment.Path(QStringLiteral("no-cards")));
        warm.show();
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    MeasureIdle(10000);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("first sync program/floor", "FirstSync/program/iterations:1",
                        "FirstSync/floor/iterations:1", 3);
    reporter.PrintRatio("second sync program/floor", "SecondSync/program/iterations:1",
                        "SecondSync/floor/iterations:1", 3);
    MeasureIdle(10000);
    for (const auto& [label, stalls] : {std::pair{"while syncing", whileSyncing}, std::pair{"idle", idle}})
        std::printf("event loop %s: longest stall %.1f ms (goal: at most 50), %d gaps over 50 ms in %.0f s\n",
                    label, stalls.longestMs, stalls.over50Ms, stalls.measuredMs / 1000.0);
    benchmark::Shutdown();
    return 0;
}
