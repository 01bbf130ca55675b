// The address-book sync on a generated folder of 5,000 cards, one per file, a tenth of them
// with a picture, and on one of 2,000 cards without UID and without a name, as phones
// export them (one name for all, told apart by their numbers): the first run (every card
// inserted) and a second run (every card updated), each through the real sheet and its
// worker, five times (three with --small), its best run counting. Each is measured against
// its floor, run as often: the same cards read by the same reader, then the same look-up
// and save for each (the statements and values the program writes) in one transaction on
// an encrypted file with the same indexes. While the sheet's sync runs, a 5 ms timer on the
// main thread records the longest gap between its ticks: the longest the window's event
// loop was kept from its work, set beside the same probe on the idle loop.

#include "BenchSupport.h"
#include "Floor.h"

#include "addressbook/SyncWorker.h"
#include "addressbook/WINDOW_Sync.h"
#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/AddressBook.h"
#include "platform/Clock.h"
#include "records/AddressBookSync.h"
#include "records/Finders.h"
#include "records/OBJECT_Contact.h"
#include "records/RecordSupport.h"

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
#include <map>
#include <string>
#include <tuple>

namespace {

// A folder of generated cards.
struct Book {
    QString folder;
    int cards = 0;
};
Book people{QString(), 5000};
Book nameless{QString(), 2000};
qint64 idleMilliseconds = 10000; // how long the idle loop is probed, before and after
QByteArray floorFile;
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

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool WriteCards(const Book& book) {
    if (!QDir().mkpath(book.folder))
        return false;
    for (int n = 0; n < book.cards; ++n) {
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
        if (!WriteFile(book.folder + QStringLiteral("/bench-%1.vcf").arg(n), card))
            return false;
    }
    return true;
}

// Phone-only cards: a mobile and a work number each, no UID, no name.
bool WriteNamelessCards(const Book& book) {
    if (!QDir().mkpath(book.folder))
        return false;
    for (int n = 0; n < book.cards; ++n) {
        const QByteArray number = QByteArray::number(n);
        if (!WriteFile(book.folder + QStringLiteral("/phone-%1.vcf").arg(n),
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;TYPE=CELL:+49 171 " + number +
                           "\r\nTEL;TYPE=WORK:+49 89 " + number + "\r\nEND:VCARD\r\n"))
            return false;
    }
    return true;
}

// ---- the program: the sheet and its worker, on the encrypted data file

// A new data file, made by a start as a new run makes it (a file that went is never made
// again within a run), and its key derived here: the program derives it once per run and
// file, before any sync, and the floor does not derive one either. False when there is none.
bool NewDataFile() {
    QDir(TheCore::DataFolderPath()).removeRecursively();
    const bool made = TheCore::Start().created;
    App()->ShowWelcomeWindow = false;
    return made && TheCore().SQL(QStringLiteral("SELECT 1"));
}

qint64 StoredContacts() {
    auto row = TheCore().SQL(QStringLiteral("SELECT COUNT(*) AS n FROM Contacts"));
    return row ? row->IntegerValue(QStringLiteral("n")) : -1;
}

// Runs the sheet until its worker has ended; gives the number of contacts stored.
int RunSheet(const Book& book) {
    WINDOW_Sync sheet(nullptr, book.folder);
    benchsupport::OwnSheet(&sheet);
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

void FirstSync_Program(benchmark::State& state, const Book* book) {
    int saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool made = NewDataFile();
        state.ResumeTiming();
        if (!made) {
            state.SkipWithError("no new data file");
            return;
        }
        saved = RunSheet(*book);
    }
    state.counters["saved"] = saved;
    if (StoredContacts() != book->cards)
        state.SkipWithError("not every card was stored");
}

// Each stored contact with the values its card gives it.
QString StoredValues() {
    auto row = TheCore().SQL(QStringLiteral(
        "SELECT group_concat(Identifier || ':' || Email || ':' || Mobile || ':' || Telefon2, ' ') "
        "AS v FROM (SELECT * FROM Contacts ORDER BY Identifier)"));
    return row && row->HasRow() ? row->StringValue(QStringLiteral("v")) : QString();
}

void SecondSync_Program(benchmark::State& state, const Book* book) {
    if (!NewDataFile()) {
        state.SkipWithError("no new data file");
        return;
    }
    RunSheet(*book);
    const QString first = StoredValues();
    int saved = 0;
    for (auto _ : state)
        saved = RunSheet(*book);
    state.counters["saved"] = saved;
    if (StoredContacts() != book->cards)
        state.SkipWithError("the second run added contacts");
    else if (StoredValues() != first)
        state.SkipWithError("the second run gave contacts other cards' values");
}

// ---- the floor: the same cards read by the same reader, then the program's look-up and
// save for each (the same statements with the same values) in one transaction, on an
// encrypted file with the same indexes

// A raw key and salt: the floor pays for the cipher, not for deriving a key.
const QByteArray kFloorKey = "PRAGMA key = \"x'" + QByteArray(64, '7') + QByteArray(32, '5') + "'\"";

using benchsupport::FloorTimes;
FloorTimes firstFloor;
FloorTimes secondFloor;
FloorTimes namelessFirstFloor;
FloorTimes namelessSecondFloor;

// Prepared statements by their text, finalized when it goes.
class Statements {
  public:
    explicit Statements(sqlite3* db) : db_(db) {}
    ~Statements() {
        for (const auto& [text, statement] : prepared_)
            sqlite3_finalize(statement);
    }
    sqlite3_stmt* Get(const QString& text) {
        sqlite3_stmt*& statement = prepared_[text];
        if (!statement) {
            const QByteArray sql = text.toUtf8();
            sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &statement, nullptr);
        }
        return statement;
    }

  private:
    sqlite3* db_;
    std::map<QString, sqlite3_stmt*> prepared_;
};

QString Quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Steps the statement with the parameters, reading every column of every row; the first
// column of the first row, 0 when there is none, -1 on a failure.
qint64 Run(sqlite3_stmt* statement, const QVariantList& parameters) {
    if (!statement || !benchsupport::Bind(statement, parameters))
        return -1;
    qint64 first = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (first == 0)
            first = sqlite3_column_int64(statement, 0);
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            benchmark::DoNotOptimize(sqlite3_column_blob(statement, column));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc == SQLITE_DONE ? first : -1;
}

bool SaveFloorCard(Statements& statements, const platform::AddressBookPerson& person) {
    OBJECT_Contact contact;
    records::TakeOverPerson(person, contact);
    const records::Query lookUp = records::ContactByCustomerNumberQuery(person.Identifier);
    const qint64 identifier = Run(statements.Get(lookUp.statement), lookUp.parameters);
    if (identifier < 0)
        return false;
    const auto& table = OBJECT_Contact::Columns();
    if (identifier > 0) {
        if (Run(statements.Get(QStringLiteral("SELECT LastModified FROM Contacts WHERE Identifier=?")),
                {identifier}) < 0)
            return false;
        platform::DatabaseRecord record = records::WrittenColumns(table, contact, records::WritePath::Update);
        record.DateColumn(QStringLiteral("LastModified"), platform::Clock::Now());
        QStringList assignments;
        for (const QString& name : record.Names())
            assignments << Quoted(name) + QStringLiteral("=?");
        QVariantList parameters = record.Values();
        parameters << identifier;
        return Run(statements.Get(QStringLiteral("UPDATE \"Contacts\" SET %1 WHERE \"Identifier\"=?")
                                      .arg(assignments.join(QLatin1Char(',')))),
                   parameters) >= 0;
    }
    const platform::DatabaseRecord record =
        records::WrittenColumns(table, contact, records::WritePath::Insert);
    QStringList columns;
    for (const QString& name : record.Names())
        columns << Quoted(name);
    return Run(statements.Get(
                   QStringLiteral("INSERT INTO \"Contacts\" (%1) VALUES (%2)")
                       .arg(columns.join(QLatin1Char(',')),
                            QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')))),
               record.Values()) >= 0;
}

bool FloorSync(FloorTimes& times, const Book& book) {
    QElapsedTimer clock;
    clock.start();
    const QVector<platform::AddressBookPerson> cards = platform::AddressBook(book.folder).Contacts();
    times.readingMs = clock.nsecsElapsed() / 1e6;
    if (cards.size() != book.cards)
        return false;
    clock.restart();
    const benchsupport::PlainConnection db(floorFile, SQLITE_OPEN_READWRITE, 5000);
    if (!db.IsOpen() || db.Step(kFloorKey) < 0 || db.Step(QByteArrayLiteral("BEGIN IMMEDIATE")) < 0)
        return false;
    {
        Statements statements(db.Handle());
        for (const platform::AddressBookPerson& person : cards)
            if (!SaveFloorCard(statements, person))
                return false;
    }
    const bool committed = db.Step(QByteArrayLiteral("COMMIT")) >= 0;
    times.writingMs = clock.nsecsElapsed() / 1e6;
    return committed;
}

bool MakeFloorFile() {
    for (const char* side : {"", "-wal", "-shm"})
        QFile::remove(QString::fromLocal8Bit(floorFile + side));
    const benchsupport::PlainConnection db(floorFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    bool ok =
        db.IsOpen() && db.Step(kFloorKey) >= 0 && db.Step(QByteArrayLiteral("PRAGMA journal_mode=WAL")) >= 0;
    for (const QString& statement : TheCore::CreationStatements() + TheCore::LookupIndexStatements())
        ok = ok && db.Step(statement) >= 0;
    return ok;
}

void FirstSync_Floor(benchmark::State& state, const Book* book, FloorTimes* times) {
    for (auto _ : state) {
        state.PauseTiming();
        if (!MakeFloorFile()) {
            state.SkipWithError("no floor file");
            return;
        }
        state.ResumeTiming();
        FloorTimes run;
        if (FloorSync(run, *book))
            times->KeepBest(run);
        else
            state.SkipWithError("a floor save failed");
    }
}

void SecondSync_Floor(benchmark::State& state, const Book* book, FloorTimes* times) {
    FloorTimes first;
    if (!MakeFloorFile() || !FloorSync(first, *book)) {
        state.SkipWithError("no filled floor file");
        return;
    }
    for (auto _ : state) {
        FloorTimes run;
        if (FloorSync(run, *book))
            times->KeepBest(run);
        else
            state.SkipWithError("a floor save failed");
    }
}

// Each side runs a few times and its best run is its figure: on a busy machine one run's
// noise made the same build's ratio anything from 1 to 5. The names the runs are reported
// under.
std::string RegisterSyncs(int runs) {
    for (const auto& [name, book, first, floor] :
         {std::tuple{"FirstSync", &people, true, &firstFloor},
          std::tuple{"SecondSync", &people, false, &secondFloor},
          std::tuple{"NamelessFirstSync", &nameless, true, &namelessFirstFloor},
          std::tuple{"NamelessSecondSync", &nameless, false, &namelessSecondFloor}}) {
        const std::string side(name);
        for (benchmark::internal::Benchmark* registered :
             {benchmark::RegisterBenchmark((side + "/program").c_str(),
                                           first ? &FirstSync_Program : &SecondSync_Program, book),
              benchmark::RegisterBenchmark((side + "/floor").c_str(),
                                           first ? &FirstSync_Floor : &SecondSync_Floor, book, floor)})
            benchsupport::BestOfRuns(registered->Iterations(1)->Unit(benchmark::kMillisecond), runs);
    }
    return "/iterations:1/repeats:" + std::to_string(runs);
}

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
    if (benchsupport::Small()) {
        people.cards = 200;
        nameless.cards = 100;
        idleMilliseconds = 250;
    }
    people.folder = environment.Path(QStringLiteral("cards"));
    nameless.folder = environment.Path(QStringLiteral("nameless"));
    QElapsedTimer writing;
    writing.start();
    if (!WriteCards(people) || !WriteNamelessCards(nameless)) {
        std::fprintf(stderr, "bench_sync: the cards could not be written\n");
        return 1;
    }
    std::printf("wrote %d cards and %d without a name in %lld ms\n", people.cards, nameless.cards,
                static_cast<long long>(writing.elapsed()));
    floorFile = QFile::encodeName(environment.Path(QStringLiteral("floor.sqlite")));
    App()->DatabaseEngine = QStringLiteral("SQLlite");

    {
        // Fonts and styles load with the first window; that is not the sync's doing. Its worker
        // finds no cards but opens the data file, at low priority: it ends before any run, or on
        // a busy machine it is still at the file when the first run makes the file anew.
        WINDOW_Sync warm(nullptr, environment.Path(QStringLiteral("no-cards")));
        benchsupport::OwnSheet(&warm);
        QEventLoop ended;
        QObject::connect(warm.SyncThread, &QThread::finished, &ended, &QEventLoop::quit);
        warm.show();
        ended.exec();
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    MeasureIdle(idleMilliseconds);
    const std::string runs = RegisterSyncs(benchsupport::Small() ? 3 : 5);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [label, name] :
         {std::pair{"first sync", "FirstSync"}, std::pair{"second sync", "SecondSync"},
          std::pair{"first sync without names", "NamelessFirstSync"},
          std::pair{"second sync without names", "NamelessSecondSync"}})
        reporter.PrintRatio(std::string(label) + " program/floor", name + std::string("/program") + runs,
                            name + std::string("/floor") + runs, 3);
    for (const auto& [label, times] : {std::pair{"first", firstFloor}, std::pair{"second", secondFloor},
                                       std::pair{"first without names", namelessFirstFloor},
                                       std::pair{"second without names", namelessSecondFloor}})
        std::printf("%s sync floor: reading %.0f ms, writing in one transaction %.0f ms\n", label,
                    times.readingMs, times.writingMs);
    MeasureIdle(idleMilliseconds);
    for (const auto& [label, stalls] : {std::pair{"while syncing", whileSyncing}, std::pair{"idle", idle}})
        std::printf("event loop %s: longest stall %.1f ms, %d gaps over 50 ms in %.0f s\n", label,
                    stalls.longestMs, stalls.over50Ms, stalls.measuredMs / 1000.0);
    std::printf("event loop: longest stall while syncing %.1f ms above the idle loop's (goal: at most 50)\n",
                whileSyncing.longestMs - idle.longestMs);
    benchmark::Shutdown();
    return benchsupport::ExitStatus();
}
