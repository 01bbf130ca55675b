// The record editors on the seeded register: the key-number check that runs when the
// typing pauses (a count over 10,000 keys), and a contact with a 1 MB picture opened in
// the contact editor and saved. Each is measured against its floor: the same statements on
// one plain SQLite connection to an unencrypted copy, every column read, the picture's
// stored bytes written back as they are. The contact is also held against the same
// statements on the encrypted file itself, the cost no encrypted register can avoid.

#include "BenchSupport.h"
#include "Floor.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "editors/WINDOW_Contact.h"
#include "editors/WINDOW_Key.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "records/OBJECT_Contact.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRandomGenerator>

#include <cstdio>

namespace {

QByteArray plainFile;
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
        const benchsupport::PlainConnection plain(plainFile);
        plain.Step(kCount, {kNumbers[next++ % kNumbers.size()], 42}, benchsupport::Columns::AsBytes);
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

// The values the floors' save writes.
QVariantList SaveValues() {
    return {QString(),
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
            platform::DateToSQL(platform::Clock::Now()),
            kContact};
}

void ContactOpenSave_Floor(benchmark::State& state) {
    const QVariantList values = SaveValues();
    for (auto _ : state) {
        const benchsupport::PlainConnection plain(plainFile);
        plain.Step(kLoad, {kContact}, benchsupport::Columns::AsBytes);
        plain.Step(kSave, values, benchsupport::Columns::AsBytes);
    }
}

// The same two statements on the encrypted data file, one connection (with the key derived
// once, as the program opens it), every column read as stored.
void ContactOpenSave_EncryptedFloor(benchmark::State& state) {
    const QVariantList values = SaveValues();
    for (auto _ : state) {
        platform::SQLiteDatabase database;
        database.DatabaseFile = TheCore::DataFilePath();
        database.EncryptionKey = TheCore::DatabaseKey();
        database.MultiUser = true;
        if (!database.Connect()) {
            state.SkipWithError("the encrypted file did not open");
            return;
        }
        {
            const auto row = database.SQLSelect(kLoad, {kContact});
            if (!row) {
                state.SkipWithError("the load failed");
                return;
            }
            for (int column = 0; column < row->ColumnCount(); ++column)
                benchmark::DoNotOptimize(row->BlobAt(column));
        }
        if (!database.SQLExecute(kSave, values)) {
            state.SkipWithError("the save failed");
            return;
        }
    }
}

BENCHMARK(KeyNumberCheck_Sheet)->Name("KeyNumberCheck/sheet")->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyNumberCheck_Floor)->Name("KeyNumberCheck/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(ContactOpenSave_Editor)->Name("ContactOpenSave/editor")->Unit(benchmark::kMillisecond);
BENCHMARK(ContactOpenSave_Floor)->Name("ContactOpenSave/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(ContactOpenSave_EncryptedFloor)
    ->Name("ContactOpenSave/encrypted floor")
    ->Unit(benchmark::kMillisecond);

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
    database.MultiUser = true;
    return database.Connect() &&
           database.SQLExecute(QStringLiteral("UPDATE Contacts SET Image=?, NaturalPerson=1, Vorname='Vera', "
                                              "Nachname='Bild' WHERE Identifier=?"),
                               {picturePng, kContact});
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::Environment environment;
    if (!environment.Initialize(&argc, argv))
        return 1;
    QApplication application(argc, argv);

    picturePng = MakePicture();
    const QString plainPath = benchsupport::SeedRegister(environment);
    if (plainPath.isEmpty())
        return 1;
    if (!GivePicture(TheCore::DataFilePath(), TheCore::DatabaseKey()) || !GivePicture(plainPath, QString())) {
        std::fprintf(stderr, "bench_editors: the picture could not be stored\n");
        return 1;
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
    reporter.PrintRatio("contact open and save editor/encrypted floor", "ContactOpenSave/editor",
                        "ContactOpenSave/encrypted floor", 2);
    benchmark::Shutdown();
    return benchsupport::ExitStatus();
}
