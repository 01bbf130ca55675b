// The picture accessors: every picture ships embedded under its historical file name, twins are
// drawn at double resolution, and a picture is loaded once and kept, while a failed load is
// forgotten so that the next call tries again.
//
// The cache lives for the whole process, so the tests that read from a temporary folder run
// first and use only factory25, user_male25, key25 and key25x2; they copy the embedded files,
// so those entries hold the same pictures as if they had been loaded from the resources.

#include "core/Pictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Accessor {
    QString name;
    PicturePtr (*load)();
    QString file;
};

const QList<Accessor>& allAccessors() {
    static const QList<Accessor> list = {
#define FENDREL_PICTURE(name, file) {QStringLiteral(#name), &name, QStringLiteral(file)},
#include "core/Pictures.def"
#undef FENDREL_PICTURE
    };
    return list;
}

QImage embedded(const QString& file) {
    return QImage(QStringLiteral(":/pictures/") + file);
}

bool copyEmbedded(const QString& file, const QString& folder) {
    return QFile::copy(QStringLiteral(":/pictures/") + file, folder + u'/' + file);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void cleanup() { Pictures::SetFolder(QStringLiteral(":/pictures")); }

    void failedLoadIsRetriedAndALaterFileIsKept() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Pictures::SetFolder(dir.path());

        // Missing: nothing is remembered, each call looks again.
        int opens = Pictures::LoadCount();
        QVERIFY(!factory25());
        QVERIFY(!factory25());
        QCOMPARE(Pictures::LoadCount(), opens + 2);

        // Present but not a picture: same as missing.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("user_male3-25.png")), "not a picture"));
        QVERIFY(!user_male25());
        QVERIFY(!user_male25());

        // The file turns up (or is repaired): the next call loads it and the entry keeps it.
        QVERIFY(copyEmbedded(QStringLiteral("factory-25.png"), dir.path()));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("user_male3-25.png"))));
        QVERIFY(copyEmbedded(QStringLiteral("user_male3-25.png"), dir.path()));
        opens = Pictures::LoadCount();
        const PicturePtr factory = factory25();
        const PicturePtr user = user_male25();
        QVERIFY(factory && !factory->isNull());
        QVERIFY(user && !user->isNull());
        QCOMPARE(Pictures::LoadCount(), opens + 2);
        QCOMPARE(*factory, embedded(QStringLiteral("factory-25.png")));

        // Changing or deleting the file afterwards changes nothing: no reload, same object.
        const QImage firstLoad = *factory;
        QImage other(7, 7, QImage::Format_ARGB32);
        other.fill(Qt::red);
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("factory-25.png"))));
        QVERIFY(other.save(dir.filePath(QStringLiteral("factory-25.png"))));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("user_male3-25.png"))));
        opens = Pictures::LoadCount();
        QCOMPARE(factory25().get(), factory.get());
        QCOMPARE(*factory25(), firstLoad);
        QCOMPARE(user_male25().get(), user.get());
        QCOMPARE(Pictures::LoadCount(), opens);
    }

    void normalAndTwinAreLoadedIndependently() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Pictures::SetFolder(dir.path());

        // Only the normal picture exists: the twin is not replaced by it.
        QVERIFY(copyEmbedded(QStringLiteral("key-25.png"), dir.path()));
        const PicturePtr normal = key25();
        QVERIFY(normal);
        QVERIFY(!key25x2());

        // Adding the twin loads it without touching the normal entry.
        QVERIFY(copyEmbedded(QStringLiteral("key-25@2x.png"), dir.path()));
        const int opens = Pictures::LoadCount();
        const PicturePtr twin = key25x2();
        QVERIFY(twin);
        QCOMPARE(Pictures::LoadCount(), opens + 1);
        QCOMPARE(*twin, embedded(QStringLiteral("key-25@2x.png")));
        QCOMPARE(key25().get(), normal.get());
        QCOMPARE(Pictures::LoadCount(), opens + 1);
    }

    void everyPictureLoadsFromTheEmbeddedResources() {
        QCOMPARE(Pictures::Folder(), QStringLiteral(":/pictures"));
        QCOMPARE(allAccessors().size(), 58);
        const QStringList preloaded = {QStringLiteral("factory25"), QStringLiteral("user_male25"),
                                       QStringLiteral("key25"), QStringLiteral("key25x2")};
        for (const Accessor& accessor : allAccessors()) {
            const int opens = Pictures::LoadCount();
            const PicturePtr first = accessor.load();
            QVERIFY2(first && !first->isNull(), qPrintable(accessor.name));
            const PicturePtr second = accessor.load();
            QVERIFY2(second.get() == first.get(), qPrintable(accessor.name));
            const bool loadedByFolderTests = preloaded.contains(accessor.name);
            QVERIFY2(Pictures::LoadCount() - opens == (loadedByFolderTests ? 0 : 1),
                     qPrintable(accessor.name));
            QVERIFY2(*first == embedded(accessor.file), qPrintable(accessor.name));
        }
    }

    void fileNamesKeepTheirExceptions_data() {
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QString>("file");
        QTest::newRow("user_male normal") << "user_male128"
                                          << "user_male3-128.png";
        QTest::newRow("user_male twin says 123") << "user_male128x2"
                                                 << "user_male3-123@2x.png";
        QTest::newRow("user_male variant twin") << "user_male16whitex2"
                                                << "user_male3-16white@2x.png";
        QTest::newRow("welcome DE") << "Welcome_DE"
                                    << "Welcome_DE.png";
        QTest::newRow("welcome EN") << "Welcome_EN"
                                    << "Welcome_EN.png";
        QTest::newRow("welcome DE twin") << "Welcome_DEx2"
                                         << "WelcomeDE@2x.png";
        QTest::newRow("welcome EN twin") << "Welcome_ENx2"
                                         << "WelcomeEN@2x.png";
        QTest::newRow("bottom bar") << "bottom_seperatur"
                                    << "bottom_seperatur.png";
        QTest::newRow("regular variant twin") << "key25whitex2"
                                              << "key-25white@2x.png";
        QTest::newRow("regular 128 twin") << "factory128x2"
                                          << "factory-128@2x.png";
    }

    void fileNamesKeepTheirExceptions() {
        QFETCH(QString, accessor);
        QFETCH(QString, file);
        const auto found = std::find_if(allAccessors().begin(), allAccessors().end(),
                                        [&](const Accessor& a) { return a.name == accessor; });
        QVERIFY(found != allAccessors().end());
        const QImage expected = embedded(file);
        QVERIFY(!expected.isNull());
        const PicturePtr picture = found->load();
        QVERIFY(picture);
        QCOMPARE(*picture, expected);
    }

    void twinsAreDoubleTheirNormalPicture() {
        QHash<QString, PicturePtr> byName;
        for (const Accessor& accessor : allAccessors())
            byName.insert(accessor.name, accessor.load());

        int twins = 0;
        for (const Accessor& accessor : allAccessors()) {
            if (!accessor.name.endsWith(QLatin1String("x2")))
                continue;
            ++twins;
            const QString normalName = accessor.name.chopped(2);
            QVERIFY2(byName.contains(normalName), qPrintable(accessor.name));
            const PicturePtr normal = byName.value(normalName);
            const PicturePtr twin = byName.value(accessor.name);
            QVERIFY2(normal && twin, qPrintable(accessor.name));
            QVERIFY2(twin->size() == normal->size() * 2, qPrintable(accessor.name));
        }
        QCOMPARE(twins, 27);
        for (const char* single : {"bottom_seperatur", "factory25", "contacts32", "user_male25"})
            QVERIFY2(!byName.contains(QLatin1String(single) + QLatin1String("x2")), single);

        // The welcome sheet draws the normal picture unscaled into its 706 by 340 canvas.
        QCOMPARE(Welcome_EN()->size(), QSize(706, 340));
        QCOMPARE(Welcome_DE()->size(), QSize(706, 340));
    }
};

QTEST_GUILESS_MAIN(TestPictures)
#include "test_pictures.moc"
