// The record editors on the seeded register: the key-number check that runs when the
// typing pauses (a count over 10,000 keys), and a contact with a 1 MB picture opened in
// the contact editor and saved. Each is measured against its floor: the same statements on
// one plain SQLite connection to an unencrypted copy, every column read, the picture's
// stored bytes written back as they are.

#include "BenchSupport.h"
#include "SeedData.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "editors/WINDOW_Contact.h"
#include "editors/WINDOW_Key.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "records/OBJECT_Contact.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <cstdio>

namespace {

QByteArray plainFile;
sqlite3* plain = nullptr;
QByteArray picturePng;      // the contact's picture as stored
const qint32 kContact = 17; // a seeded contact, given the picture
const QStringList kNumbers = {QStringLiteral("1"), QStringLiteral("250"), QStringLiteral("9999"),
                              QStringLiteral("no such number")};

const QString kCount =
    QStringLiteral("SELECT Count(Identifier) FROM Keys WHERE KeyNumber = ? AND Identifier <> ?");
const QString kLoad = QStringLiteral("SELECT * FROM Contacts WHERE Identifier=?");
// What a save of an edited contact writes, the picture included.
const QString kSave = QStringLiteral(
    "UPDATE Contacts SET CustomerNumber=?, TaxID=?, Description=?, Website=?, NaturalPerson=?, Titel=?, "
    "Vorname=?, Nachname=?, Position=?, Shortname=?, Firma=?, Firma2ndLine=?, Adresse=?, PLZ=?, Ort=?, "
    "Telefon=?, Telefon2=?, Mobile=?, Telefax=?, Email=?, Birthday=?, Image=?, LastModified=? "
    "WHERE Identifier=?");

bool Bind(sqlite3_stmt* query, const QVariantList& parameters) {
    int index = 1;
    for (const QVariant& value : parameters) {
        int rc;
        if (value.isNull()) {
            rc = sqlite3_bind_null(query, index);
        } else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray blob = value.toByteArray();
            rc = sqlite3_bind_blob(query, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            rc = sqlite3_bind_int64(query, index, value.toLongLong());
        } else {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(query, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return false;
        ++index;
    }
    return true;
}

// Runs one statement on the plain connection, stepping every row and reading every column.
bool Floor(const QString& statement, const QVariantList& parameters = {}) {
    const QByteArray sql = statement.toUtf8();
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(plain, sql.constData(), int(sql.size()), &query, nullptr) != SQLITE_OK)
        return false;
    if (!Bind(query, parameters)) {
        sqlite3_finalize(query);
        return false;
    }
    const int columns = sqlite3_column_count(query);
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            benchmark::DoNotOptimize(sqlite3_column_blob(query, column));
            benchmark::DoNotOptimize(sqlite3_column_bytes(query, column));
        }
    }
    sqlite3_finalize(query);
    return rc == SQLITE_DONE;
}

class PlainConnection {
  public:
    PlainConnection() { sqlite3_open_v2(plainFile.constData(), &plain, SQLITE_OPEN_READWRITE, nullptr); }
    ~PlainConnection() {
        sqlite3_close_v2(plain);
        plain = nullptr;
    }
};

// ---- 1. The key-number check: the count the sheet runs when the typing pauses.

void KeyNumberCheck_Sheet(benchmark::State& state) {
    WINDOW_Key sheet;
    auto key = std::make_shared<OBJECT_Key>();
    key->Identifier = 42; // a stored key: its own row is left out
    sheet.AssignObject(key);
    qsizetype next = 0;
    std::optional<qint32> result;
    for (auto _ : state) {
        sheet.INPUT_KeyNumber->setText(kNumbers[next++ % kNumbers.size()]);
        result = sheet.CheckUniqueness();
        if (!result) {
            state.SkipWithError("the count failed");
            return;
        }
    }
    state.counters["others"] = result.value_or(-1);
}

void KeyNumberCheck_Floor(benchmark::State& state) {
    qsizetype next = 0;
    for (auto _ : state) {
        PlainConnection connection;
        Floor(kCount, {kNumbers[next++ % kNumbers.size()], 42});
    }
}

// ---- 2. A contact with a 1 MB picture: loaded as the card does, shown in the editor and
// saved unchanged.

void ContactOpenSave_Editor(benchmark::State& state) {
    for (auto _ : state) {
        auto contact = std::make_shared<OBJECT_Contact>();
        if (!contact->GetObject(kContact, QString())) {
            state.SkipWithError("the contact did not load");
            return;
        }
        WINDOW_Contact editor;
        editor.AssignObject(contact);
        editor.Edit(true);
        editor.Save();
        if (editor.result() != QDialog::Accepted) {
            state.SkipWithError("the save failed");
            return;
        }
    }
}

void ContactOpenSave_Floor(benchmark::State& state) {
    const QString now = platform::DateToSQL(platform::Clock::Now());
    for (auto _ : state) {
        PlainConnection connection;
        Floor(kLoad, {kContact});
        Floor(kSave, {QString(),
                      QString(),
                      QString(),
                      QString(),
                      1,
                      QString(),
                      QStringLiteral("Vera"),
                      QStringLiteral("Bild"),
                      QString(),
                      QStringLiteral("Vera Bild"),
                      QString(),
                      QString(),
                      QString(),
                      QString(),
                      QString(),
                      QString(),
                      QString(),
                      QString(),
                      QString(),
                      QString(),
                      QVariant(),
                      picturePng,
                      now,
                      kContact});
    }
}

BENCHMARK(KeyNumberCheck_Sheet)->Name("KeyNumberCheck/sheet")->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyNumberCheck_Floor)->Name("KeyNumberCheck/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(ContactOpenSave_Editor)->Name("ContactOpenSave/editor")->Unit(benchmark::kMillisecond);
BENCHMARK(ContactOpenSave_Floor)->Name("ContactOpenSave/floor")->Unit(benchmark::kMillisecond);

// About 1 MB of PNG: a picture of noise, which does not compress.
QByteArray MakePicture() {
    QImage noise(580, 580, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    return png;
}

bool GivePicture(const QString& path, const QString& key) {
    platform::SQLiteDatabase database;
    database.DatabaseFile = path;
    database.EncryptionKey = key;
    database.MultiUser = true; // the program's journal mode, on the floor's copy as well
    if (!database.Connect())
        return false;
    // The indexes the program adds to every file it opens, on both files alike.
    for (const QString& statement : TheCore::LookupIndexStatements())
        if (!database.SQLExecute(statement))
            return false;
    return database.SQLExecute(QStringLiteral("UPDATE Contacts SET Image=?, NaturalPerson=1, Vorname='Vera', "
                                              "Nachname='Bild' WHERE Identifier=?"),
                               {picturePng, kContact});
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::Environment environment;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication application(argc, argv);
    if (!environment.IsValid()) {
        std::fprintf(stderr, "bench_editors: no temporary folder\n");
        return 1;
    }

    platform::Clock::SetNow(QDateTime(QDate::currentDate(), QTime(12, 0)));
    picturePng = MakePicture();
    const QString encryptedFile = TheCore::DataFilePath();
    const QString plainPath = environment.Path(QStringLiteral("plain.sqlite"));
    QDir().mkpath(QFileInfo(encryptedFile).path());
    for (const auto& [path, key] :
         {std::pair{encryptedFile, TheCore::DatabaseKey()}, std::pair{plainPath, QString()}}) {
        const seed::SeedResult result = seed::CreateSeededFile(path, key);
        if (!result.ok || !GivePicture(path, key)) {
            std::fprintf(stderr, "bench_editors: seeding %s failed: %s\n", qPrintable(path),
                         qPrintable(result.error));
            return 1;
        }
    }
    std::printf("seeded both files; the contact's picture is %lld bytes of PNG\n",
                static_cast<long long>(picturePng.size()));
    App()->DatabaseEngine = QStringLiteral("SQLlite");
    plainFile = QFile::encodeName(plainPath);

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("key-number check sheet/floor", "KeyNumberCheck/sheet", "KeyNumberCheck/floor", 3);
    reporter.PrintRatio("contact open and save editor/floor", "ContactOpenSave/editor",
                        "ContactOpenSave/floor", 3);
    benchmark::Shutdown();
    return 0;
}
