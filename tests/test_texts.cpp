// The localized text constants: built-in texts, keys, the German translation and the
// fallbacks of a translation that lacks a text or gives an empty one.

#include "core/Fendrel.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

using Constant = QString (*)(const QString&);

// Pairs a constant's name as written in the definitions file with the function that gives its
// text, so a test can reach every constant by its name.
struct Entry {
    const char* name;
    Constant function;
};

// Each FENDREL_TEXT line of the definitions file expands to one Entry: the identifier turned into
// a string, and the Fendrel member of that name. The macro is undefined straight after, so it does
// not reach past this table.
const Entry kConstants[] = {
#define FENDREL_TEXT(name, text) {#name, &Fendrel::name},
#include "core/TextConstants.def"
#undef FENDREL_TEXT
};

// Finds a constant by a linear walk over kConstants and calls it with a null QString. A name
// missing from the table ends the run through qFatal instead of returning a text a comparison
// could take for a result.
QString Call(const QString& name) {
    for (const Entry& entry : kConstants) {
        if (name == QLatin1String(entry.name))
            return entry.function(QString());
    }
    // qFatal does not return; the return below only satisfies the compiler.
    qFatal("no constant %s", qPrintable(name));
    return QString();
}

// A translator answering from a fixed table; ids outside the table give a null string,
// which is what QTranslator does for a message it does not have.
class TableTranslator : public QTranslator {
  public:
    explicit TableTranslator(QHash<QString, QString> table) : m_table(std::move(table)) {}

    // A QTranslator with nothing loaded reports itself empty, and installTranslator then returns
    // false, which ScopedTranslator treats as fatal; this one answers from its table, so it claims
    // not to be empty.
    bool isEmpty() const override { return false; }

    // Looks up by source text alone; context, disambiguation and plural count play no part in the
    // answer.
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(context);
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        const QString id = QString::fromUtf8(sourceText);
        // Every request is recorded, hit or miss, so a test can see which key a constant asked for
        // and how often.
        m_asked.append(id);
        return m_table.value(id); // null when absent
    }

    // Public so tests can clear and read it; mutable because translate is const.
    mutable QStringList m_asked;

  private:
    QHash<QString, QString> m_table;
};

// Installs a translator for the length of one test and removes it again, also when a
// comparison fails half way.
class ScopedTranslator {
  public:
    // The translator is only borrowed: it must outlive this object and is never deleted here.
    explicit ScopedTranslator(QTranslator* translator) : m_translator(translator) {
        if (!QCoreApplication::installTranslator(m_translator))
            qFatal("translator not installed");
    }
    ~ScopedTranslator() { QCoreApplication::removeTranslator(m_translator); }

  private:
    QTranslator* m_translator;
};

// Carries the expected language to the child; when it is unset or empty, localeChild skips.
const char* const kChildVariable = "FENDREL_TEXTS_CHILD_EXPECT";

} // namespace

class TestTexts : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void builtInTexts_data();
    void builtInTexts();
    void reportTemplateComesBackWhole();
    void everyConstantLooksUpItsOwnKey();
    void constantNamesInDeclarationOrder();
    void germanTranslationIsComplete();
    void missingTranslationFallsBack();
    void emptyTranslationStaysEmpty();
    void nonGermanLocaleInstallsNothing();
    void installFollowsSystemLanguage_data();
    void installFollowsSystemLanguage();
    // A test slot of its own, so a plain run executes it and skips; installFollowsSystemLanguage
    // runs it alone in a child by naming it on the command line.
    void localeChild();
};

void TestTexts::builtInTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    const QList<QPair<const char*, const char*>> rows = {
        {"kFileQuitShortcut", "Cmd+Q"},
        {"kFileQuit", "&Quit"},
        {"kEditClear", "&Delete"},
        {"BUTTON_Ok", "Ok"},
        {"BUTTON_Save", "Save"},
        {"TEXT_Warning", "Warning!"},
        {"TEXT_QuitExplanation", "By choosing Yes all unsaved date will be lost."},
        {"HELP_Return", "Recieve a key back"},
        {"HELP_Sync", "Sychronize Contacts with your Addressbook"},
        {"HELP_EditInAdressbook", "Edit this Contact in your Mac OS X Addressbook"},
        {"TEXT_SelectContact", "This Contact..."},
        {"TEXT_SelectKey", "...get this key"},
        {"TEXT_Remarks", "Remarks"},
        {"TEXT_Description", "Remarks"},
        {"TEXT_Free", "Available"},
        {"TEXT_No", "No."},
        {"TEXT_SyncInfo", "synced items between Addressbook and Fendrel"},
        {"TEXT_PrinterSetupInfo",
         "Adjust printer and all page settings here. Measurements are in milimeters (mm)."},
        {"TEXT_OSTRELINWebsite", "Fendrel Website"},
        {"TEXT_OSTRELINFacebook", "OSTRELIN Facebook Page"},
        {"TEXT_SelectAll", "Select all"},
        {"CurrentLanguage", "EN"},
    };
    // The constant's name serves as the row's data tag.
    for (const auto& [name, text] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text);
}

// No translator is installed here, so the function and the lookup by name must both give the same
// built-in text.
void TestTexts::builtInTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(Call(name), text);
    QCOMPARE(Fendrel::BuiltInText(name), text);
}

void TestTexts::reportTemplateComesBackWhole() {
    struct Line {
        int tabs;
        const char* text;
    };
    // Each line is rebuilt as that many leading tabs followed by its text, so indentation is
    // checked tab for tab.
    const Line expected[] = {
        {0, "<html>"},
        {0, ""},
        {1, "<head>"},
        {2, "<title>Fendrel</title>"},
        {2, R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />)"},
        {0, ""},
        {2, R"(<meta name="report" content="Testreport">)"},
        {2, R"(<meta name="SQLcontent" content="SELECT Leases.* FROM Leases WHERE Status = 1">)"},
        {0, ""},
        {1, "</head>"},
        {0, ""},
        {1, "<body>"},
        {1, ""},
        {1, R"(<div id="theShadow"><div id="thePage">)"},
        {1, ""},
        {1, R"(<div id="preface">)"},
        {2, "<h1>\u00DCbersicht \u00FCber verliehene Schl\u00FCssel</h1>"},
        {1, "</div>"},
        {0, ""},
        {1, ""},
        {1, R"(<table id="out">)"},
        {1, "[#Start Content#]"},
        {2, "<tr>"},
        {3, R"(<td valign="top">)"},
        {3, "[#KeyNumber#]"},
        {3, "</td>"},
        {3, R"(<td valign="top">)"},
        {4, "[#Shortname#]"},
        {3, "</td>"},
        {3, R"(<td valign="top">)"},
        {4, "[#ContactShortname#]"},
        {3, "</td>"},
        {3, R"(<td valign="top">)"},
        {4, "[#Date(StartDate)#]"},
        {3, "</td>"},
        {3, R"(<td valign="top">)"},
        {4, "[#Date(EstEndDate)#]"},
        {3, "</td>"},
        {2, "</tr>"},
        {1, "[#End Content#]"},
        {1, "</table>"},
        {2, ""},
        {1, "</body>"},
        {0, "</html>"},
    };

    const QString report = Fendrel::REPORT_Overview();
    // The template uses bare line feeds, ends with one, and holds the Ü and ü as real characters.
    QVERIFY(!report.contains(QLatin1Char('\r')));
    QVERIFY(report.endsWith(QLatin1Char('\n')));
    QVERIFY(report.contains(QChar(0x00DC)));
    QVERIFY(report.contains(QChar(0x00FC)));

    QStringList lines = report.split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString()); // after the final line feed
    QCOMPARE(lines.size(), int(std::size(expected)));
    for (int i = 0; i < lines.size(); ++i) {
        const QString want =
            QString(expected[i].tabs, QLatin1Char('\t')) + QString::fromUtf8(expected[i].text);
        // Names the first line that differs, counted from one, instead of printing the whole
        // template.
        if (lines.at(i) != want)
            QFAIL(
                qPrintable(QStringLiteral("line %1: got [%2], want [%3]").arg(i + 1).arg(lines.at(i), want)));
    }
    // The lookup by name returns the same string as the function.
    QCOMPARE(Fendrel::BuiltInText(QStringLiteral("REPORT_Overview")), report);
}

void TestTexts::everyConstantLooksUpItsOwnKey() {
    // Each constant must ask for "Fendrel." + its own name, and give back what the
    // translation has for it.
    QHash<QString, QString> table;
    for (const Entry& entry : kConstants) {
        const QString key = QStringLiteral("Fendrel.") + QLatin1String(entry.name);
        table.insert(key, QStringLiteral("translated ") + key);
    }
    // Every key maps to "translated " plus itself, so TEXT_Warning must give "translated
    // Fendrel.TEXT_Warning"; a constant asking for another constant's key would return that other
    // text and fail.
    TableTranslator translator(table);
    ScopedTranslator scope(&translator);

    for (const Entry& entry : kConstants) {
        const QString key = QStringLiteral("Fendrel.") + QLatin1String(entry.name);
        // Cleared before each call, so the list holds only the keys asked for by this one
        // constant, and exactly one is expected.
        translator.m_asked.clear();
        QCOMPARE(entry.function(QString()), QStringLiteral("translated ") + key);
        QCOMPARE(translator.m_asked, QStringList{key});
    }
}

void TestTexts::constantNamesInDeclarationOrder() {
    const QStringList names = Fendrel::ConstantNames();
    QCOMPARE(names.size(), 154);
    // Turning the list into a set proves all 154 names are distinct.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 154);
    QCOMPARE(names.first(), QStringLiteral("kFileQuitShortcut"));
    QCOMPARE(names.at(names.indexOf(QStringLiteral("TEXT_Print")) + 1), QStringLiteral("REPORT_Overview"));
    QCOMPARE(names.last(), QStringLiteral("TEXT_MakeItWritable"));

    // Tallies the names by prefix; each bool adds 0 or 1. The four families make 127 + 14 + 8 + 1
    // = 150, leaving four names without any of these prefixes, such as kFileQuit.
    int families[4] = {};
    for (const QString& name : names) {
        families[0] += name.startsWith(QLatin1String("TEXT_"));
        families[1] += name.startsWith(QLatin1String("HELP_"));
        families[2] += name.startsWith(QLatin1String("BUTTON_"));
        families[3] += name.startsWith(QLatin1String("REPORT_"));
        QVERIFY2(!Fendrel::BuiltInText(name).isEmpty(), qPrintable(name));
    }
    QCOMPARE(families[0], 127);
    QCOMPARE(families[1], 14);
    QCOMPARE(families[2], 8);
    QCOMPARE(families[3], 1);
    // An unknown name gives a null string, not just an empty one.
    QVERIFY(Fendrel::BuiltInText(QStringLiteral("TEXT_NoSuchConstant")).isNull());
}

void TestTexts::germanTranslationIsComplete() {
    QTranslator german;
    // The German translation is read from the program's resources.
    QVERIFY(german.load(QStringLiteral(":/translations/fendrel_de.qm")));
    ScopedTranslator scope(&german);

    // Words that German shares with English; everything else must read differently.
    const QSet<QString> same = {QStringLiteral("kFileQuitShortcut"), QStringLiteral("TEXT_Fax"),
                                QStringLiteral("TEXT_Website"), QStringLiteral("REPORT_Overview")};
    // Under German every constant must give some text. The four in same must equal the English
    // one, and every other constant must differ from it.
    for (const Entry& entry : kConstants) {
        const QString name = QLatin1String(entry.name);
        const QString text = entry.function(QString());
        QVERIFY2(!text.isEmpty(), qPrintable(name));
        if (same.contains(name))
            QCOMPARE(text, Fendrel::BuiltInText(name));
        else
            QVERIFY2(text != Fendrel::BuiltInText(name), qPrintable(name + " is not translated"));
    }

    // CurrentLanguage is itself a translated constant: English gives "EN", the German file "DE".
    QCOMPARE(Fendrel::CurrentLanguage(), QStringLiteral("DE"));
    QCOMPARE(Fendrel::TEXT_Warning(), QStringLiteral("Achtung!"));
    QCOMPARE(Fendrel::TEXT_Keys(), QStringLiteral("Schl\u00FCssel"));
    QCOMPARE(Fendrel::TEXT_Overview(), QStringLiteral("\u00DCbersicht"));
    QCOMPARE(Fendrel::kFileQuit(), QStringLiteral("&Beenden"));
    // The template survives the translation file whole, tabs and line feeds included.
    QCOMPARE(Fendrel::REPORT_Overview(), Fendrel::BuiltInText(QStringLiteral("REPORT_Overview")));
}

void TestTexts::missingTranslationFallsBack() {
    // Only TEXT_Warning is in the table. Every other key gets a null answer and falls back to its
    // built-in English, e.g. TEXT_Keys to "Keys" and CurrentLanguage to "EN".
    TableTranslator partial({{QStringLiteral("Fendrel.TEXT_Warning"), QStringLiteral("Achtung!")}});
    ScopedTranslator scope(&partial);

    QCOMPARE(Fendrel::TEXT_Warning(), QStringLiteral("Achtung!"));
    QCOMPARE(Fendrel::TEXT_Keys(), QStringLiteral("Keys"));
    QCOMPARE(Fendrel::CurrentLanguage(), QStringLiteral("EN"));
    QCOMPARE(Fendrel::HELP_Return(), QStringLiteral("Recieve a key back"));
    QCOMPARE(Fendrel::REPORT_Overview(), Fendrel::BuiltInText(QStringLiteral("REPORT_Overview")));
}

void TestTexts::emptyTranslationStaysEmpty() {
    // An empty shortcut is how a translation leaves the Quit item without one.
    TableTranslator translator({{QStringLiteral("Fendrel.kFileQuitShortcut"), QLatin1String("")}});
    ScopedTranslator scope(&translator);

    // The translation is empty but not null, unlike a missing entry. It is returned as it stands,
    // with no fallback to "Cmd+Q".
    const QString shortcut = Fendrel::kFileQuitShortcut();
    QVERIFY(shortcut.isEmpty());
    QCOMPARE(Fendrel::kFileQuit(), QStringLiteral("&Quit"));
    // Asked twice, answered twice: nothing is kept between calls.
    QVERIFY(Fendrel::kFileQuitShortcut().isEmpty());
    // Two calls that each reach the translator show that each call asks afresh.
    QCOMPARE(translator.m_asked.count(QStringLiteral("Fendrel.kFileQuitShortcut")), 2);
}

void TestTexts::nonGermanLocaleInstallsNothing() {
    // The tests run in the C locale.
    QCOMPARE(Fendrel::InstallTranslation(), QStringLiteral("EN"));
    // The English warning shows that no German translator went in.
    QCOMPARE(Fendrel::TEXT_Warning(), QStringLiteral("Warning!"));
}

void TestTexts::installFollowsSystemLanguage_data() {
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    // Columns: the value for LC_ALL and LANG, the LANGUAGE priority list, and the expected
    // outcome. "French, then German" gives DE through the list despite a French locale. "English
    // before German" gives EN despite a German locale, because English comes first in the list.
    QTest::newRow("German") << QStringLiteral("de_DE.UTF-8") << QStringLiteral("") << QStringLiteral("DE");
    QTest::newRow("Austrian German") << QStringLiteral("de_AT.UTF-8") << QStringLiteral("")
                                     << QStringLiteral("DE");
    QTest::newRow("English") << QStringLiteral("en_GB.UTF-8") << QStringLiteral("") << QStringLiteral("EN");
    QTest::newRow("French only") << QStringLiteral("fr_FR.UTF-8") << QStringLiteral("")
                                 << QStringLiteral("EN");
    QTest::newRow("French, then German")
        << QStringLiteral("fr_FR.UTF-8") << QStringLiteral("fr:de") << QStringLiteral("DE");
    QTest::newRow("English before German")
        << QStringLiteral("de_DE.UTF-8") << QStringLiteral("en:de") << QStringLiteral("EN");
}

void TestTexts::installFollowsSystemLanguage() {
    QFETCH(QString, lcAll);
    QFETCH(QString, language);
    QFETCH(QString, expected);

    // The system locale is read once per process, so each language runs in a child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), lcAll);
    environment.insert(QStringLiteral("LANG"), lcAll);
    environment.insert(QStringLiteral("LANGUAGE"), language);
    environment.insert(QString::fromLatin1(kChildVariable), expected);

    QProcess child;
    child.setProcessEnvironment(environment);
    // The child runs only the localeChild slot, with the environment built above.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("localeChild")});
    // Gives the child at most sixty seconds.
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // A skipped localeChild would also exit with 0, so the PASS line is what shows the child
    // actually checked the language.
    QVERIFY2(output.contains(QLatin1String("PASS   : TestTexts::localeChild()")), qPrintable(output));
}

void TestTexts::localeChild() {
    const QString expected = qEnvironmentVariable(kChildVariable);
    if (expected.isEmpty())
        QSKIP("runs only as the child of installFollowsSystemLanguage");

    QCOMPARE(Fendrel::InstallTranslation(), expected);
    // A second call must not stack a second translator or change the outcome.
    QCOMPARE(Fendrel::InstallTranslation(), expected);
    QCOMPARE(Fendrel::TEXT_Warning(),
             expected == QLatin1String("DE") ? QStringLiteral("Achtung!") : QStringLiteral("Warning!"));
}

// The tests need no widgets, so the program runs on a QCoreApplication.
QTEST_GUILESS_MAIN(TestTexts)
#include "test_texts.moc"
