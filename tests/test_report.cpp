// The report engine without a window: meta tags, sections and placeholders with their
// functions (escaping, locale), the lookups, the overview report on a data file with open
// and returned leases, the style block, the report file (name, folder, permissions) and
// the pipeline's other entries (a template file, Start, ReRun, Export).

#include "TestSupport.h"

#include "core/Fendrel.h"
#include "core/TheCore.h"
#include "platform/Clock.h"
#include "platform/TerminationSignals.h"
#include "report/ReportEngine.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

namespace {

using records::KeyStatus;
using records::LeaseStatus;

using testsupport::AddLeaseRow;
using testsupport::Run;

const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                          : QStringLiteral("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// ---- The child process that writes a report and ends ----

const char* const kReportOption = "--write-one-report";

// Writes a report through the engine and says where its folder is; false when it could not.
bool WriteReportAndSayWhere(ReportEngine& engine) {
    engine.ReportHTML = QStringLiteral("<style>x");
    engine.ReportFileContent = engine.ReportHTML;
    if (!engine.Run())
        return false;
    std::printf("%s\n", qPrintable(ReportEngine::ReportFolder()));
    std::fflush(stdout);
    return true;
}

// Writes a report, says where its folder is, and ends as the program does.
int WriteOneReport(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ReportEngine engine;
    return WriteReportAndSayWhere(engine) ? 0 : 1;
}

const char* const kWaitOption = "--write-report-and-wait";

// Writes a report, says where its folder is, and runs until a signal ends it.
int WriteReportAndWait(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    platform::EndOnTerminationSignals();
    ReportEngine engine;
    return WriteReportAndSayWhere(engine) ? application.exec() : 1;
}

// ---- Runs of their own: this program's children and the program itself

// A loaded machine may take long to start a process; this only tells a hang from an answer.
constexpr int kProcessWait = 120000;

// Where XDG_RUNTIME_DIR of a run points: at its runtime folder, nowhere (unset), or at a
// folder that is not there.
enum class Runtime { Folder, None, Missing };

// The user folders of one run, inside home; without a runtime folder the report folder
// goes into the temporary folder.
QProcessEnvironment RunEnvironment(const QString& home, Runtime runtime = Runtime::Folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"data", "config", "tmp", "runtime"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(folder));
    ::chmod(QFile::encodeName(home + QStringLiteral("/runtime")).constData(), 0700);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    if (runtime == Runtime::Folder)
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    else if (runtime == Runtime::Missing)
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/no-runtime"));
    else
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return environment;
}

// Starts program with the environment; the three signals reach it with their default
// action, whatever this process was started with (nohup, a shell's background job), except
// the one it is to start ignoring, as nohup starts it.
void StartRun(QProcess& child, const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment, int ignored = 0) {
    child.setProcessEnvironment(environment);
    child.setChildProcessModifier([ignored] {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
            ::signal(number, number == ignored ? SIG_IGN : SIG_DFL);
            sigaddset(&signals, number);
        }
        ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    });
    child.start(program, arguments);
}

// A child of this program that holds a report folder; its folder, "" when it said none. Its
// signal handlers are set by the time it says it.
QString StartReportHolder(QProcess& child, const QProcessEnvironment& environment, int ignored = 0) {
    StartRun(child, QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWaitOption)}, environment,
             ignored);
    QDeadlineTimer deadline(kProcessWait);
    while (!child.canReadLine() && child.state() != QProcess::NotRunning && !deadline.hasExpired())
        child.waitForReadyRead(1000);
    return QString::fromLocal8Bit(child.readLine()).trimmed();
}

// The program itself, started in the folders of environment; true once it is past its
// start: the data file it makes on its first run is there.
bool StartProgram(QProcess& program, const QProcessEnvironment& environment) {
    StartRun(program, QStringLiteral(FENDREL_PROGRAM), {}, environment);
    const QString dataFile =
        environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Ostrelin/FENDREL.DATA");
    QDeadlineTimer deadline(kProcessWait);
    while (!QFileInfo::exists(dataFile) && program.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    return QFileInfo::exists(dataFile) && program.state() == QProcess::Running;
}

// Ends a run with a signal; true when it ended on its own, with its normal ending.
bool EndsNormally(QProcess& child, int number) {
    if (::kill(pid_t(child.processId()), number) != 0 || !child.waitForFinished(kProcessWait))
        return false;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Whether the signal is in one of the masks that the kernel shows for the process: "SigIgn"
// (ignored), "SigCgt" (caught by a handler).
bool InSignalMask(qint64 process, const QByteArray& mask, int number) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(mask + ':'))
            continue;
        bool read = false;
        const qulonglong bits = line.mid(mask.size() + 1).trimmed().toULongLong(&read, 16);
        return read && ((bits >> (number - 1)) & 1) != 0;
    }
    return false;
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

// While it lives, no file of this process grows beyond so many bytes: a write past them fails
// (EFBIG) as a write to a full disk does, part-way where it crosses them.
class FileRoom {
  public:
    explicit FileRoom(rlim_t bytes) {
        myHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &myLimit);
        rlimit room = myLimit;
        room.rlim_cur = bytes;
        myApplied = ::setrlimit(RLIMIT_FSIZE, &room) == 0;
    }
    ~FileRoom() {
        ::setrlimit(RLIMIT_FSIZE, &myLimit);
        std::signal(SIGXFSZ, myHandler);
    }
    FileRoom(const FileRoom&) = delete;
    FileRoom& operator=(const FileRoom&) = delete;
    bool Applied() const { return myApplied; }

  private:
    rlimit myLimit{};
    void (*myHandler)(int) = nullptr;
    bool myApplied = false;
};

// The template as the print command hands it over: as template and as starting HTML.
QString fill(ReportEngine& engine, const QString& text) {
    engine.ReportFileContent = text;
    engine.ReportHTML = text;
    engine.Run();
    return engine.ReportHTML;
}

QString fill(const QString& text) {
    ReportEngine engine;
    return fill(engine, text);
}

// The texts of a filled overview report's table cells, in order.
QStringList overviewCells(const QString& report) {
    static const QRegularExpression cell(QStringLiteral("<td valign=\"top\">\\s*(.*?)\\s*</td>"));
    QStringList cells;
    for (const QRegularExpressionMatch& match : cell.globalMatch(report))
        cells << match.captured(1);
    return cells;
}

// A content section over one query, between a fixed prefix and suffix.
QString content(const QString& query, const QString& row) {
    return QStringLiteral("<head><meta name=\"sqlcontent\" content=\"%1\"></head>A[#start content#]%2[#end "
                          "content#]Z")
        .arg(query, row);
}

// The part between "A" and "Z" of a filled content() report.
QString rows(const QString& filled) {
    const qsizetype from = filled.indexOf(QLatin1String("</head>A")) + 8;
    return filled.mid(from, filled.lastIndexOf(QLatin1Char('Z')) - from);
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { platform::Clock::SetNow(kNow); }

    void init() {
        testsupport::ResetDataFolder();
        QDir(ReportEngine::ReportFolder()).removeRecursively();
        QLocale::setDefault(QLocale::c());
        App()->CALCPATH.clear();
        QVERIFY(TheCore().SQL(QStringLiteral("SELECT 1")) != nullptr); // the data file exists
    }

    // ---- Meta tags

    void metaTag_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("afterCut");

        QTest::newRow("name in any case, value keeps its case, only the tag is cut")
            << "sqlcontent"
            << "\t\t<meta name=\"SQLcontent\" content=\"SELECT Leases.* FROM Leases\">\n<x>"
            << "SELECT Leases.* FROM Leases"
            << "\t\t\n<x>";
        QTest::newRow("opening in capitals") << "report"
                                             << "<META NAME=\"REPORT\" CONTENT=\"Name\">"
                                             << "Name"
                                             << "";
        QTest::newRow("value ends at the first quote before >")
            << "sqlheader"
            << "<meta name=\"sqlheader\" content=\"a\">b\">"
            << "a"
            << "b\">";
        QTest::newRow("value over several lines") << "sqlfooter"
                                                  << "<meta name=\"sqlfooter\" content=\"SELECT\n *\">"
                                                  << "SELECT\n *"
                                                  << "";
        QTest::newRow("only the first tag counts")
            << "sqlcontent"
            << "<meta name=\"sqlcontent\" content=\"1\"><meta name=\"sqlcontent\" content=\"2\">"
            << "1"
            << "<meta name=\"sqlcontent\" content=\"2\">";
        QTest::newRow("empty value") << "report"
                                     << "x<meta name=\"report\" content=\"\">y"
                                     << ""
                                     << "xy";
        QTest::newRow("another attribute in between is no tag")
            << "report"
            << "<meta name=\"report\" lang=\"de\" content=\"x\">"
            << ""
            << "<meta name=\"report\" lang=\"de\" content=\"x\">";
        QTest::newRow("no closing") << "report"
                                    << "<meta name=\"report\" content=\"x"
                                    << ""
                                    << "<meta name=\"report\" content=\"x";
    }

    void metaTag() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, value);
        QFETCH(QString, afterCut);
        ReportEngine engine;
        engine.ReportFileContent = text;
        QCOMPARE(engine.GetMetaTag(name, engine.ReportFileContent, false), value);
        QCOMPARE(engine.ReportFileContent, text);
        QCOMPARE(engine.GetMetaTag(name, engine.ReportFileContent, true), value);
        QCOMPARE(engine.ReportFileContent, afterCut);
    }

    // ---- Sections

    void sections_data() {
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QString>("expected"); // "=" for the template unchanged

        const QString two = QStringLiteral("SELECT 'a' AS V UNION ALL SELECT 'b'");
        const QString none = QStringLiteral("SELECT 'a' AS V WHERE 0");
        QTest::newRow("one row per result row, white space around the row trimmed")
            << content(two, QStringLiteral("\n\t<i>[#V#]</i>\n")) << "<i>a</i><i>b</i>";
        QTest::newRow("markers in any case")
            << QStringLiteral(
                   "<meta name=\"sqlcontent\" content=\"%1\">[#Start CONTENT#][#V#][#END Content#]")
                   .arg(two)
            << "ab";
        QTest::newRow("no placeholder: the text once per row") << content(two, QStringLiteral("-")) << "--";
        QTest::newRow("no rows: the section and its markers vanish")
            << content(none, QStringLiteral("[#V#]")) << "";
        QTest::newRow("no end marker: unchanged")
            << QStringLiteral("<meta name=\"sqlcontent\" content=\"%1\">[#start content#][#V#]").arg(two)
            << "=";
        QTest::newRow("end marker before the start marker: unchanged")
            << QStringLiteral(
                   "<meta name=\"sqlcontent\" content=\"%1\">[#end content#][#V#][#start content#]")
                   .arg(two)
            << "=";
        QTest::newRow("markers but no query: unchanged")
            << QStringLiteral("[#start content#][#V#][#end content#]") << "=";
        QTest::newRow("a failing query: unchanged, placeholders shown as text")
            << content(QStringLiteral("SELECT * FROM NoSuchTable"), QStringLiteral("[#V#]")) << "=";
        QTest::newRow("a stray #] is dropped, the text before it stays")
            << content(two, QStringLiteral("x#]y[#V#]")) << "xya" + QStringLiteral("xyb");
        QTest::newRow("a second [# in a placeholder drops the rest of it")
            << content(two, QStringLiteral("<[#V[#junk#]>")) << "<a><b>";
        QTest::newRow("[# behind the last #] stays as text")
            << content(two, QStringLiteral("[#V#] [#")) << "a [#b [#";
        QTest::newRow("a column the query lacks gives nothing")
            << content(two, QStringLiteral("[#W#][#Date(W)#]|")) << "||";
    }

    void sections() {
        QFETCH(QString, templateText);
        QFETCH(QString, expected);
        ReportEngine engine;
        const QString filled = fill(engine, templateText);
        if (expected == QLatin1String("="))
            QCOMPARE(filled, templateText);
        else if (templateText.startsWith(QLatin1String("<head>")))
            QCOMPARE(rows(filled), expected);
        else
            QVERIFY2(filled.endsWith(expected), qPrintable(filled));
    }

    void emptyResultKeepsReportHTML() {
        // A section that leaves nothing at all behind does not empty the report.
        ReportEngine engine;
        engine.ReportFileContent =
            QStringLiteral("<meta name=\"sqlcontent\" content=\"SELECT 1 AS V WHERE 0\">");
        engine.ReportHTML = QStringLiteral("[#start content#][#V#][#end content#]");
        engine.Run();
        QCOMPARE(engine.ReportHTML, QStringLiteral("[#start content#][#V#][#end content#]"));
    }

    void headerAndFooter() {
        // A filled header takes the template (without its SQL tags) as its source, whatever
        // ReportHTML held; content and footer then work on that result.
        const QString text = QStringLiteral(
            "<meta name=\"report\" content=\"R\"><meta name=\"sqlheader\" content=\"SELECT 'H' AS T\">"
            "<meta name=\"sqlfooter\" content=\"SELECT 'F' AS T\">"
            "[#start header#][#T#][#end header#]|[#start footer#][#T#][#end footer#]");
        ReportEngine engine;
        engine.ReportFileContent = text;
        engine.ReportHTML = QStringLiteral("something else");
        engine.Run();
        QCOMPARE(engine.ReportHTML, QStringLiteral("<meta name=\"report\" content=\"R\">H|F"));
        QCOMPARE(engine.Reportname, QStringLiteral("R"));
        QCOMPARE(engine.SQLHeader, QStringLiteral("SELECT 'H' AS T"));
        QCOMPARE(engine.SQLContent, QString());

        // The SQL tags are gone from the template, so a second run fills nothing.
        engine.ReportHTML = text;
        engine.Run();
        QCOMPARE(engine.ReportHTML, text);
        QCOMPARE(engine.SQLHeader, QString());
    }

    // ---- Placeholders and their functions

    void functions_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        const QString de = QStringLiteral("de_DE");
        const QString en = QStringLiteral("en_US");
        QTest::newRow("column") << en << "[#S#]"
                                << "1 2\t3";
        QTest::newRow("date de") << de << "[#Date(D)#]"
                                 << "05.03.24";
        QTest::newRow("date en") << en << "[#date(D)#]"
                                 << "3/5/24";
        QTest::newRow("DATE in capitals") << de << "[#DATE(D)#]"
                                          << "05.03.24";
        QTest::newRow("a blank before ( is another name: the column") << de << "[#Date (D)#]"
                                                                      << "2024-03-05 14:07:09";
        QTest::newRow("date of NULL") << de << "[#Date(Nothing)#]"
                                      << "";
        QTest::newRow("longdate de") << de << "[#LongDate(D)#]"
                                     << "Dienstag, 5. März 2024";
        QTest::newRow("longdate en") << en << "[#longdate(D)#]"
                                     << "Tuesday, March 5, 2024";
        QTest::newRow("time de") << de << "[#Time(D)#]"
                                 << "14:07";
        QTest::newRow("timestamp") << de << "[#timestamp(D)#]"
                                   << "2024-03-05 14:07:09";
        QTest::newRow("number en") << en << "[#Number(N)#]"
                                   << "-1,234.57";
        QTest::newRow("number de") << de << "[#number(N)#]"
                                   << "-1.234,57";
        QTest::newRow("number half") << en << "[#number(P)#]"
                                     << "1,234.50";
        QTest::newRow("number zero") << en << "[#number(Z)#]"
                                     << "0.00";
        QTest::newRow("number nearly zero has no sign") << en << "[#number(T)#]"
                                                        << "0.00";
        QTest::newRow("number millions") << de << "[#number(M)#]"
                                         << "12.345.678,00";
        QTest::newRow("nospace keeps tabs") << en << "[#nospace(S)#]"
                                            << "12\t3";
        QTest::newRow("withBR") << en << "[#withBR(S)#]"
                                << "1 2\t3<br>";
        QTest::newRow("withBR of nothing") << en << "[#withbr(E)#]"
                                           << "";
        QTest::newRow("an unknown function gives the column") << en << "[#Whatever(S)#]"
                                                              << "1 2\t3";
        QTest::newRow("argument up to a second (, ) removed") << en << "[#nospace(S)(x)#]"
                                                              << "12\t3";
        QTest::newRow("column escaped") << en << "[#H#]"
                                        << "&lt;b&gt;&amp;&quot;&#39;";
        QTest::newRow("unknown function escaped") << en << "[#x(H)#]"
                                                  << "&lt;b&gt;&amp;&quot;&#39;";
        QTest::newRow("nospace escaped") << en << "[#nospace(H)#]"
                                         << "&lt;b&gt;&amp;&quot;&#39;";
        QTest::newRow("withBR escapes, then breaks") << en << "[#withBR(H)#]"
                                                     << "&lt;b&gt;&amp;&quot;&#39;<br>";
        QTest::newRow("group lookup default") << en << "[#getgroupbyid(I)#]"
                                              << "ohne Status";
        QTest::newRow("group lookup of 0") << en << "[#getgroupbyid(Z)#]"
                                           << "ohne Status";
        QTest::newRow("status lookup default") << en << "[#getstatusbyid(I)#]"
                                               << "";
        QTest::newRow("supplier lookups default") << en
                                                  << "[#getsupplierbyid(I)#][#getcontactbyid(I)#][#"
                                                     "getphonebysupplierid(I)#][#getfaxbycontactid(I)#]"
                                                  << "";
        QTest::newRow("address blocks default")
            << en << "[#getaddressbyid(I)#][#getaddressbyidwithoutshortname(I)#][#getaddressbyaddressid(7)#]"
            << "";
        QTest::newRow("address by a number that is none") << en << "[#getaddressbyaddressid(abc)#]"
                                                          << "";
    }

    void functions() {
        QFETCH(QString, locale);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QLocale::setDefault(QLocale(locale));
        const QString query = QStringLiteral(
            "SELECT '2024-03-05 14:07:09' AS D, NULL AS Nothing, -1234.567 AS N, 1234.5 AS P, 0 AS Z, "
            "-0.001 AS T, 12345678 AS M, '2024-03-05' AS DayOnly, '2024-02-30 10:00:00' AS Feb30, "
            " '1 2\t3' AS S, '' AS E, '<b>&\"''' AS H, 5 AS I");
        QCOMPARE(rows(fill(content(query, field))), expected);
    }

    void lookupsEscapeTheirValues() {
        // Our file has none of these tables; a file that has them shows what the lookups
        // build, with every value escaped and only their own mark-up left as mark-up.
        QVERIFY(Run(
            QStringLiteral("CREATE TABLE Suppliers (Identifier integer, Shortname text, Telefon text, "
                           "Telefax text, Firma text, Firma2ndLine text, Titel text, Vorname text, "
                           "Nachname text, Adresse text, PLZ text, Ort text, BillingAddressID integer)")));
        QVERIFY(
            Run(QStringLiteral("CREATE TABLE SupplierAddresses (Identifier integer, Firma text, Firma2ndLine "
                               "text, Adresse text, PLZ text, Ort text)")));
        for (const char* table : {"Groups", "Stati", "Projects"})
            QVERIFY(Run(QStringLiteral("CREATE TABLE %1 (Identifier integer, Shortname text)")
                            .arg(QLatin1String(table))));
        QVERIFY(
            Run(QStringLiteral("INSERT INTO Suppliers VALUES (1, '<s>', ' 0 ', '', ' <i>Firm ', '', 'Dr', "
                               "'', 'Ney', ' Street 1 ', ' 123', ' Town ', 99)")));
        QVERIFY(
            Run(QStringLiteral("INSERT INTO Suppliers VALUES (2, '', '', '', '', '', '', '', '', 'a', 'b', "
                               "'c', 3)")));
        QVERIFY(Run(QStringLiteral("INSERT INTO SupplierAddresses VALUES (3, '', 'x&y', '', '', '')")));
        QVERIFY(Run(QStringLiteral("INSERT INTO Groups VALUES (1, ''), (2, '<g>')")));
        // In suppliers 4 and 5, address 6, status 1 and project 1 every value a look-up shows
        // holds mark-up and an ampersand with its own letter. Supplier 4 has no billing
        // address row, so its own address shows; supplier 5's is row 6.
        QVERIFY(Run(QStringLiteral("INSERT INTO Suppliers VALUES (4, '<n&', '<t&', '<f&', '<a&', '<b&', "
                                   "'<c&', '<d&', '<e&', '<g&', '<h&', '<i&', 99), "
                                   "(5, '', '', '', '', '', '', '', '', '', '', '', 6)")));
        QVERIFY(Run(QStringLiteral("INSERT INTO SupplierAddresses VALUES (6, '<j&', '<k&', '<l&', '<m&', "
                                   "'<o&')")));
        QVERIFY(Run(QStringLiteral("INSERT INTO Stati VALUES (1, '<s&')")));
        QVERIFY(Run(QStringLiteral("INSERT INTO Projects VALUES (1, '<p&')")));

        const QString query = QStringLiteral("SELECT 1 AS A, 2 AS B, 3 AS C, 4 AS D, 5 AS E");
        const struct {
            const char* field;
            const char* expected;
        } cases[] = {
            {"[#getsupplierbyid(A)#]", "&lt;s&gt;"},
            {"[#getphonebysupplierid(A)#]", " 0 "},
            {"[#getgroupbyid(A)#]", "ohne Status"},
            {"[#getgroupbyid(B)#]", "&lt;g&gt;"},
            // The billing address row is missing: the supplier's own address fills in.
            {"[#getaddressbyid(A)#]",
             "<strong>&lt;i&gt;Firm<br></strong>Dr  Ney<br>Street 1<br>123 Town<br>"},
            {"[#getaddressbyidwithoutshortname(A)#]", "Street 1<br>123 Town<br>"},
            // The firm lines come from the supplier, the address lines from its billing address.
            {"[#getaddressbyid(B)#]", "<strong></strong><br><br>"},
            {"[#getaddressbyaddressid(3)#]", "<strong>x&amp;y<br></strong><br> <br>"},
            {"[#getsupplierbyid(D)#]", "&lt;n&amp;"},
            {"[#getphonebysupplierid(D)#]", "&lt;t&amp;"},
            {"[#getfaxbysupplierid(D)#]", "&lt;f&amp;"},
            {"[#getstatusbyid(A)#]", "&lt;s&amp;"},
            {"[#getprojectbyid(A)#]", "&lt;p&amp;"},
            {"[#getaddressbyid(D)#]", "<strong>&lt;a&amp;<br>&lt;b&amp;<br></strong>&lt;c&amp; &lt;d&amp; "
                                      "&lt;e&amp;<br>&lt;g&amp;<br>&lt;h&amp; &lt;i&amp;<br>"},
            {"[#getaddressbyidwithoutshortname(E)#]", "&lt;l&amp;<br>&lt;m&amp; &lt;o&amp;<br>"},
            {"[#getaddressbyaddressid(6)#]",
             "<strong>&lt;j&amp;<br>&lt;k&amp;<br></strong>&lt;l&amp;<br>&lt;m&amp; &lt;o&amp;<br>"},
        };
        for (const auto& c : cases)
            QCOMPARE(rows(fill(content(query, QString::fromLatin1(c.field)))), QString::fromUtf8(c.expected));
    }

    // ---- The overview report

    void overviewReport() {
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-1"), QStringLiteral("Front door"),
                            QStringLiteral("Anna Berg"), QStringLiteral("2024-02-01 09:00:00"),
                            QStringLiteral("2024-04-01 09:00:00")));
        QVERIFY(AddLeaseRow(LeaseStatus::Returned, QStringLiteral("K-2"), QStringLiteral("Returned"),
                            QStringLiteral("Gone Away"), QStringLiteral("2024-01-01 09:00:00"), QVariant()));
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-3"),
                            QStringLiteral("<script>alert(1)</script>"), QStringLiteral("<table"),
                            QStringLiteral("2024-02-03 09:00:00"), QVariant()));
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K&4"), QStringLiteral("Gate"),
                            QStringLiteral("Zoë"), QStringLiteral("2024-02-04 09:00:00"),
                            QStringLiteral("2024-02-20 09:00:00")));
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));

        ReportEngine engine;
        const QString report = fill(engine, Fendrel::REPORT_Overview());
        QCOMPARE(engine.Reportname, QStringLiteral("Testreport"));
        QVERIFY(!report.contains(QLatin1String("[#")) && !report.contains(QLatin1String("#]")));
        QVERIFY(report.contains(QStringLiteral("<h1>Übersicht über verliehene Schlüssel</h1>")));
        // The report keeps its meta tags; the template has lost its SQL tag.
        QVERIFY(report.contains(QLatin1String("<meta name=\"SQLcontent\"")));
        QVERIFY(!engine.ReportFileContent.contains(QLatin1String("SQLcontent")));

        QCOMPARE(overviewCells(report),
                 QStringList({"K-1", "Front door", "Anna Berg", "01.02.24", "01.04.24",                    //
                              "K-3", "&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;table", "03.02.24", "", //
                              "K&amp;4", "Gate", "Zoë", "04.02.24", "20.02.24"}));
        QCOMPARE(report.count(QLatin1String("<tr>")), 3);
    }

    void overviewShowsTheLocalDayOfZonedTimes() {
        // Times that another program stored with a zone: in Berlin a late evening in UTC is
        // already the next day, and just after midnight in Athens still the day before.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray zoneBefore = qgetenv("TZ");
        const auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", zoneBefore);
            else
                qunsetenv("TZ");
            tzset();
        });
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-1"), QStringLiteral("Front door"),
                            QStringLiteral("Anna Berg"), QStringLiteral("2024-02-01T23:30:00Z"),
                            QStringLiteral("2024-04-01 23:30:00+00:00")));
        QVERIFY(AddLeaseRow(LeaseStatus::Open, QStringLiteral("K-2"), QStringLiteral("Gate"),
                            QStringLiteral("Zoë"), QStringLiteral("2024-02-05 00:30:00+02:00"),
                            QStringLiteral("2024-02-20T09:00:00.000+01:00")));
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(overviewCells(fill(Fendrel::REPORT_Overview())),
                 QStringList({"K-1", "Front door", "Anna Berg", "02.02.24", "02.04.24", //
                              "K-2", "Gate", "Zoë", "04.02.24", "20.02.24"}));
    }

    void overviewWithoutOpenLeases() {
        QVERIFY(AddLeaseRow(LeaseStatus::Returned, QStringLiteral("K-2"), QStringLiteral("Returned"),
                            QStringLiteral("Gone"), QStringLiteral("2024-01-01 09:00:00"), QVariant()));
        const QString report = fill(Fendrel::REPORT_Overview());
        QVERIFY(report.contains(QStringLiteral("<table id=\"out\">\n\t\n\t</table>")));
        QVERIFY(!report.contains(QLatin1String("<tr>")));
    }

    // ---- The style block and the report file

    void styleBlock() {
        const QString block = ReportEngine::StyleBlock(75);
        QCOMPARE(block.size(), 6177);
        const qsizetype print = block.indexOf(QLatin1String("<style type=\"text/css\" media=\"print\">"));
        QCOMPARE(print, 3304);
        QVERIFY(block.startsWith(QLatin1String("<style type=\"text/css\" media=\"screen\">\n")));
        QVERIFY(block.contains(
            QLatin1String("zoom:75%;background-color:rgb(66,66,66);text-align:center} TABLE")));
        QVERIFY(block.mid(print).contains(QLatin1String("zoom:100%} ")));
        QVERIFY(block.endsWith(QLatin1String("</style>\n")));
        QCOMPARE(block.count(QLatin1Char('\n')), 4);
        QString zoomed = ReportEngine::StyleBlock(100);
        QCOMPARE(zoomed.replace(QLatin1String("zoom:100%;"), QLatin1String("zoom:75%;")), block);
        QVERIFY(ReportEngine::StyleBlock(-5).contains(QLatin1String("zoom:-5%;")));
    }

    void reportFile_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("styled");

        QTest::newRow("block in front of the closing head tag, which keeps its capitals")
            << "<html><head><title>Ü</title></HEAD><body>x</body></html>" << true;
        QTest::newRow("<style anywhere keeps the block out")
            << "<html><head><!-- <STYLE> --></head><body>x</body></html>" << false;
    }

    void reportFile() {
        QFETCH(QString, html);
        QFETCH(bool, styled);
        ReportEngine engine;
        engine.ReportFileContent = html;
        engine.ReportHTML = html;
        QVERIFY(engine.Run());

        const QString folder = ReportEngine::ReportFolder();
        const QString path = folder + QStringLiteral("/report-2024-03-05-140709.html");
        QCOMPARE(engine.PathToFile, path);
        QCOMPARE(QFileInfo(folder).path(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        QVERIFY(QFileInfo(folder).fileName().startsWith(QLatin1String("fendrel-")));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(path), mode_t(0600));
        const QString written = readFile(path);
        if (styled) {
            QCOMPARE(written, html.left(html.indexOf(QLatin1String("</HEAD>"))) + engine.ReportCSS +
                                  html.mid(html.indexOf(QLatin1String("</HEAD>"))));
            QCOMPARE(engine.ReportCSS, ReportEngine::StyleBlock(75));
        } else {
            QCOMPARE(written, html);
        }
        QCOMPARE(engine.ReportHTML, html); // the block goes into the file only
    }

    void reportFileReplacedWithinTheSecond() {
        ReportEngine engine;
        engine.ReportFileContent = QStringLiteral("<style>first");
        engine.ReportHTML = engine.ReportFileContent;
        QVERIFY(engine.Run());
        const QString path = engine.PathToFile;
        engine.ReportFileContent = QStringLiteral("<style>second");
        engine.ReportHTML = engine.ReportFileContent;
        QVERIFY(engine.Run());
        QCOMPARE(engine.PathToFile, path);
        QCOMPARE(readFile(path), QStringLiteral("<style>second"));
    }

    void nothingToWrite() {
        // A template without a filled header and an empty ReportHTML: nothing is written.
        ReportEngine engine;
        engine.ReportFileContent = QStringLiteral("<html></html>");
        QVERIFY(!engine.Run());
        QVERIFY(engine.PathToFile.isEmpty());
        QVERIFY(QDir(ReportEngine::ReportFolder()).isEmpty());
    }

    // A report that cannot be written whole is said with the engine's message and not shown:
    // no file of it is left, not even a part, and a report written before stays as it was.
    // Once there is room, the same run writes it. room: the bytes a file may grow to (-1:
    // any); nameTaken: a folder stands at the report's name.
    void reportWithoutRoom_data() {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("reportBefore");
        QTest::addColumn<bool>("nameTaken");
        QTest::newRow("no room for any of it") << 0 << 100 << false << false;
        QTest::newRow("room for a part of it") << 4096 << 100000 << false << false;
        QTest::newRow("room gone after a report") << 4096 << 100000 << true << false;
        QTest::newRow("a folder at the report's name") << -1 << 100 << false << true;
    }

    void reportWithoutRoom() {
        QFETCH(int, room);
        QFETCH(int, size);
        QFETCH(bool, reportBefore);
        QFETCH(bool, nameTaken);
        const QString folder = ReportEngine::ReportFolder();
        const QString path = folder + QStringLiteral("/report-2024-03-05-140709.html");
        ReportEngine engine;
        const QSignalSpy said(&engine, &ReportEngine::Message);
        QStringList kept = {QStringLiteral(".fendrel-run")};
        if (reportBefore) {
            engine.ReportHTML = engine.ReportFileContent = QStringLiteral("<style>before");
            QVERIFY(engine.Run());
            kept << QFileInfo(path).fileName();
        }
        if (nameTaken) {
            QVERIFY(QDir().mkdir(path));
            kept << QFileInfo(path).fileName();
        }
        kept.sort();
        const QString pathBefore = engine.PathToFile;
        const QString html = QStringLiteral("<style>") + QString(size - 7, QLatin1Char('x'));
        engine.ReportHTML = engine.ReportFileContent = html;
        {
            std::optional<FileRoom> limited;
            if (room >= 0) {
                limited.emplace(rlim_t(room));
                QVERIFY(limited->Applied());
            }
            QVERIFY(!engine.Run());
        }
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.at(0).at(0).toString(), QStringLiteral("Unbekannter Fehler beim Speichern von Daten"));
        QCOMPARE(engine.PathToFile, pathBefore);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name),
                 kept);
        if (reportBefore)
            QCOMPARE(readFile(path), QStringLiteral("<style>before"));

        if (nameTaken)
            QVERIFY(QDir().rmdir(path));
        engine.ReportHTML = engine.ReportFileContent = html;
        QVERIFY(engine.Run());
        QCOMPARE(said.size(), 1);
        QCOMPARE(engine.PathToFile, path);
        QCOMPARE(readFile(path), html);
    }

    void plantedFilesAreNotFollowed() {
        // A link at the report's own name is replaced, never written through.
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        writeFile(victim, "keep");
        const QString path = ReportEngine::ReportFolder() + QStringLiteral("/report-2024-03-05-140709.html");
        QVERIFY(QFile::link(victim, path));
        ReportEngine engine;
        engine.ReportHTML = QStringLiteral("<style>report");
        engine.ReportFileContent = engine.ReportHTML;
        QVERIFY(engine.Run());
        QCOMPARE(readFile(victim), QStringLiteral("keep"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readFile(path), QStringLiteral("<style>report"));
    }

    void folderNobodyCanTakeFirst_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link") << "link";
        QTest::newRow("open to others") << "open";
        QTest::newRow("a file") << "file";
    }

    void folderNobodyCanTakeFirst() {
        // What another local user could have put at the folder's name of earlier versions,
        // in both places the folder may go, stops nothing and is never written through.
        QFETCH(QString, kind);
        QTemporaryDir elsewhere;
        QStringList planted;
        for (const QString& base : {QDir::tempPath(), qEnvironmentVariable("XDG_RUNTIME_DIR")}) {
            const QString folder = base + QStringLiteral("/fendrel-") + QString::number(::geteuid());
            planted << folder;
            if (kind == QLatin1String("link"))
                QVERIFY(QFile::link(elsewhere.path(), folder));
            else if (kind == QLatin1String("file"))
                writeFile(folder, "x");
            else
                QVERIFY(QDir().mkdir(folder) && ::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        }
        QVERIFY(QDir(ReportEngine::ReportFolder()).removeRecursively()); // made anew below

        ReportEngine engine;
        engine.ReportHTML = QStringLiteral("<style>x");
        engine.ReportFileContent = engine.ReportHTML;
        const QSignalSpy said(&engine, &ReportEngine::Message);
        QVERIFY(engine.Run());
        QCOMPARE(said.size(), 0);
        QVERIFY(!planted.contains(QFileInfo(engine.PathToFile).path()));
        QCOMPARE(modeOf(ReportEngine::ReportFolder()), mode_t(0700));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        for (const QString& folder : planted) {
            QFile::remove(folder);
            QDir(folder).removeRecursively();
        }
    }

    void filesGoWithTheViewAndTheFolderWithTheProgram() {
        ReportEngine engine;
        engine.ReportHTML = QStringLiteral("<style>x");
        engine.ReportFileContent = engine.ReportHTML;
        QVERIFY(engine.Run());
        platform::Clock::SetNow(kNow.addSecs(1));
        QVERIFY(engine.Run());
        platform::Clock::SetNow(kNow);
        QCOMPARE(QDir(ReportEngine::ReportFolder()).entryList(QDir::Files).size(), 2);
        engine.RemoveReportFiles();
        QVERIFY(QDir(ReportEngine::ReportFolder()).isEmpty());

        // A program that ends takes its folder along.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kReportOption)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QString folder = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        QVERIFY2(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/fendrel-")),
                 qPrintable(folder));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void signalEndsTheRunAndTakesItsFolder_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalEndsTheRunAndTakesItsFolder() {
        // A logout, a kill or Ctrl+C ends a run as its end does, and the report folder,
        // which names the people who hold keys, goes with it.
        QFETCH(int, signal);
        QTemporaryDir home;
        QProcess holder;
        const QString folder = StartReportHolder(holder, RunEnvironment(home.path()));
        QVERIFY2(folder.startsWith(home.path() + QStringLiteral("/runtime/fendrel-")), qPrintable(folder));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        QVERIFY(EndsNormally(holder, signal));
        QVERIFY(!QFileInfo::exists(folder));

        // The program itself, on its first run: its window (and the welcome, once it shows)
        // goes without a question.
        QProcess program;
        QVERIFY(StartProgram(program, RunEnvironment(home.path())));
        QVERIFY(EndsNormally(program, signal));
        const QByteArray said = program.readAllStandardError();
        QVERIFY2(!said.contains("unsetUrlHandler"), said.constData()); // Qt's warning of a handler left set
    }

    void quitInThePrintWindowEndsTheProgram() {
        // File → Quit in the print window ends the program as it does in the main window:
        // without the close question, with status 0, and the report folder that the print
        // window filled goes with it. The program is driven from inside by the driver plugin.
        QTemporaryDir home;
        QProcessEnvironment environment = RunEnvironment(home.path());
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(FENDREL_PLUGINS));
        QProcess program;
        StartRun(program, QStringLiteral(FENDREL_PROGRAM),
                 {QStringLiteral("-plugin"),
                  QStringLiteral(
                      "fendreldriver:WINDOW_Welcome/BUTTON_ok,WINDOW_MAIN/PrintMenu,WINDOW_Print/FileQuit")},
                 environment);
        QVERIFY(program.waitForFinished(kProcessWait));
        const QByteArray said = program.readAllStandardError();
        QVERIFY2(said.contains("driver: chose WINDOW_Print/FileQuit"), said.constData());
        QVERIFY2(!said.contains("driver: asked"), said.constData());
        QVERIFY2(!said.contains("unsetUrlHandler"), said.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        for (const char* base : {"runtime", "tmp"}) {
            const QStringList left =
                QDir(home.filePath(QLatin1String(base)))
                    .entryList({QStringLiteral("fendrel-*")}, QDir::AllEntries | QDir::System);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        }
    }

    void ignoredSignalLeavesTheRunAlone() {
        // Started with SIGHUP ignored (nohup), the run keeps it ignored: a SIGHUP is dropped
        // as it is sent, and the run goes on with its folder until SIGTERM ends it.
        QTemporaryDir home;
        QProcess holder;
        const QString folder = StartReportHolder(holder, RunEnvironment(home.path()), SIGHUP);
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        const qint64 process = holder.processId();
        QVERIFY(InSignalMask(process, "SigCgt", SIGTERM)); // its handlers are set
        QVERIFY(InSignalMask(process, "SigIgn", SIGHUP));
        QVERIFY(!InSignalMask(process, "SigCgt", SIGHUP));
        QCOMPARE(::kill(pid_t(process), SIGHUP), 0);
        QCOMPARE(holder.state(), QProcess::Running);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        QVERIFY(EndsNormally(holder, SIGTERM));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void leftoverFoldersGoAtTheNextStart() {
        // Runs killed outright left their report folders, in the runtime folder and in the
        // temporary folder (where a runtime folder that is named but not there sends them
        // too). The next start knows them by their mark and removes them, and only them: a
        // live run's folder, runs' folders that the user kept as copies or renamed, and
        // whatever is not a run folder of this user stays as it is, whatever its name.
        QTemporaryDir home;
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QStringList dead;
        for (const Runtime where : {Runtime::Folder, Runtime::None, Runtime::Missing}) {
            QProcess killed;
            dead << StartReportHolder(killed, RunEnvironment(home.path(), where));
            QVERIFY2(QFileInfo(dead.last()).isDir(), qPrintable(dead.last()));
            killed.kill();
            QVERIFY(killed.waitForFinished(kProcessWait));
            QCOMPARE(QDir(dead.last()).entryList(QDir::Files).size(), 1); // left behind
        }
        for (const QString& folder : {dead.at(1), dead.at(2)})
            QVERIFY2(folder.startsWith(home.filePath(QStringLiteral("tmp/fendrel-"))), qPrintable(folder));
        QVERIFY(QDir(dead.first()).mkdir(QStringLiteral("inner"))); // goes with what it holds
        writeFile(dead.first() + QStringLiteral("/inner/report.html"), "x");
        QProcess live;
        const QString alive = StartReportHolder(live, RunEnvironment(home.path()));
        QVERIFY(QFileInfo(alive).isDir());

        // Reports the user kept by copying a run's folder beside it, mark and all.
        QStringList keptFiles;
        QStringList copies;
        for (const QString& run : {dead.first(), alive}) {
            copies << runtime + QStringLiteral("/fendrel-kept-report") + QString::number(copies.size());
            QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), run, copies.last()}), 0);
        }

        // Reports kept by other means: a killed run's folder renamed in place, which keeps
        // its device and inode, and a copy whose mark names the copy's own device and inode,
        // as a copy carries that got the inode a start had just freed.
        QProcess renamedRun;
        const QString renamedFrom = StartReportHolder(renamedRun, RunEnvironment(home.path()));
        renamedRun.kill();
        QVERIFY(renamedRun.waitForFinished(kProcessWait));
        const QString renamed = runtime + QStringLiteral("/fendrel-keep-report");
        QVERIFY(QDir().rename(renamedFrom, renamed));
        const QString reused = runtime + QStringLiteral("/fendrel-kept-inode");
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), dead.at(1), reused}), 0);
        const auto where = [](const QString& folder) {
            struct stat info {};
            return ::stat(QFile::encodeName(folder).constData(), &info) == 0
                       ? QString::number(info.st_dev) + QLatin1Char(' ') + QString::number(info.st_ino)
                       : QString();
        };
        const QString reusedMark = reused + QStringLiteral("/.fendrel-run");
        QString mark = readFile(reusedMark);
        QVERIFY2(mark.contains(where(dead.at(1))), qPrintable(mark));
        writeFile(reusedMark, mark.replace(where(dead.at(1)), where(reused)).toUtf8());
        for (const QString& folder : {renamed, reused}) {
            const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(files.size(), 2); // the report and the mark
            for (const QString& name : files)
                keptFiles << folder + QLatin1Char('/') + name;
        }

        // A run whose folder was moved away before it ended, with an empty folder made at
        // its name: the run ends and leaves both, the moved one with its report, and so
        // does the start below.
        QProcess moving;
        const QString left = StartReportHolder(moving, RunEnvironment(home.path()));
        const QString moved = runtime + QStringLiteral("/fendrel-moved");
        QVERIFY(QDir().rename(left, moved));
        QVERIFY(QDir().mkdir(left) && ::chmod(QFile::encodeName(left).constData(), 0700) == 0);
        QVERIFY(EndsNormally(moving, SIGTERM));
        QVERIFY(QFileInfo(left).isDir());
        const QStringList report = QDir(moved).entryList(QDir::Files);
        QCOMPARE(report.size(), 1);
        keptFiles << moved + QLatin1Char('/') + report.first();

        // The user's own folders of that name, each holding a file.
        QByteArray made = QFile::encodeName(home.filePath(QStringLiteral("tmp/fendrel-XXXXXX"))); // mktemp -d
        QVERIFY(::mkdtemp(made.data()));
        for (const QString& folder :
             {runtime + QStringLiteral("/fendrel-backup"), runtime + QStringLiteral("/fendrel-Backup2024"),
              QFile::decodeName(made)}) {
            QVERIFY(QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
            writeFile(folder + QStringLiteral("/kept"), "x");
            keptFiles << folder + QStringLiteral("/kept");
        }

        QTemporaryDir elsewhere;
        writeFile(elsewhere.filePath(QStringLiteral("kept")), "x");
        keptFiles << elsewhere.filePath(QStringLiteral("kept"));
        const QString link = runtime + QStringLiteral("/fendrel-Link01");
        QVERIFY(QFile::link(elsewhere.path(), link));
        const QString open = runtime + QStringLiteral("/fendrel-Open01");
        QVERIFY(QDir().mkdir(open) && ::chmod(QFile::encodeName(open).constData(), 0755) == 0);
        const QString file = runtime + QStringLiteral("/fendrel-File01");
        writeFile(file, "x");
        const QString otherName = runtime + QStringLiteral("/fendrel-test-0123456789"); // a test run's root
        QVERIFY(QDir().mkdir(otherName) && ::chmod(QFile::encodeName(otherName).constData(), 0700) == 0);
        QStringList kept = {alive, link, open, file, otherName, left, renamed, reused};
        for (const QString& copy : std::as_const(copies)) {
            const QStringList files = QDir(copy).entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(files.size(), 2); // the report and the mark
            for (const QString& name : files)
                keptFiles << copy + QLatin1Char('/') + name;
        }
        keptFiles << copies.first() + QStringLiteral("/inner/report.html");
        if (::geteuid() == 0) { // another user's folder
            const QString foreign = runtime + QStringLiteral("/fendrel-Other1");
            QVERIFY(QDir().mkdir(foreign) && ::chmod(QFile::encodeName(foreign).constData(), 0700) == 0);
            QVERIFY(::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0);
            kept << foreign;
        }

        QProcess program;
        QVERIFY(StartProgram(program, RunEnvironment(home.path())));
        for (const QString& folder : std::as_const(dead))
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        for (const QString& entry : std::as_const(kept))
            QVERIFY2(modeOf(entry) != mode_t(-1), qPrintable(entry));
        for (const QString& entry : std::as_const(keptFiles))
            QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir(alive).entryList(QDir::Files).size(), 1);

        QVERIFY(EndsNormally(program, SIGTERM));
        QVERIFY(EndsNormally(live, SIGTERM));
        QVERIFY(!QFileInfo::exists(alive));
    }

    // ---- The other entries: a template file, Start, ReRun, Export

    void runFromFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.html"));
        writeFile(path,
                  "<meta name=\"sqlheader\" content=\"SELECT 'ä' AS V\">[#start header#][#V#][#end header#]");
        ReportEngine engine;
        QVERIFY(engine.Run(path));
        QCOMPARE(engine.ReportHTML, QStringLiteral("ä"));

        // A missing file changes nothing; an empty one empties the template and stops.
        engine.ReportFileContent = QStringLiteral("kept");
        QVERIFY(!engine.Run(dir.filePath(QStringLiteral("missing"))));
        QCOMPARE(engine.ReportFileContent, QStringLiteral("kept"));
        writeFile(path, "");
        QVERIFY(!engine.Run(path));
        QCOMPARE(engine.ReportFileContent, QString());
        QCOMPARE(engine.ReportHTML, QStringLiteral("ä"));
    }

    void startAndReRun() {
        ReportEngine engine;
        const QSignalSpy said(&engine, &ReportEngine::Message);
        engine.Start(); // no report file of this second yet
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.at(0).at(0).toString(), QStringLiteral("Fehler beim Erstellen der Reportdatei!"));

        // ReRun writes the current HTML; Start then runs that very file as its template.
        engine.ReportHTML = QStringLiteral("<meta name=\"sqlheader\" content=\"SELECT 7 AS V\"><style>"
                                           "[#start header#][#V#][#end header#]");
        QVERIFY(!engine.ReRun()); // no template set
        QVERIFY(QFileInfo::exists(engine.PathToFile));
        engine.Start();
        QCOMPARE(said.size(), 1);
        QCOMPARE(engine.ReportHTML, QStringLiteral("<style>7"));
    }

    void exportHandsTheFileToTheProgram() {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("argument"));
        const QString program = dir.filePath(QStringLiteral("calc"));
        writeFile(program,
                  QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1'\n").arg(out).toUtf8());
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        ReportEngine engine;
        engine.ReportHTML = QStringLiteral("<html><head></head>Ü</html>");
        App()->CALCPATH = program;
        engine.Export(QString());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 0, kProcessWait);
        const QStringList got = readFile(out).split(QLatin1Char('|'));
        QCOMPARE(got.at(0), QStringLiteral("1"));
        QCOMPARE(readFile(got.at(1)), engine.ReportHTML); // no style block
        QVERIFY(got.at(1).startsWith(ReportEngine::ReportFolder() + QLatin1Char('/')));
    }

    void exportRunsNoShell_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("none set") << "";
        QTest::newRow("a command line") << "true; touch %1";
        QTest::newRow("a missing program") << "/nonexistent/calc";
    }

    void exportRunsNoShell() {
        QFETCH(QString, program);
        QTemporaryDir dir;
        const QString planted = dir.filePath(QStringLiteral("planted"));
        ReportEngine engine;
        engine.ReportHTML = QStringLiteral("x");
        const QSignalSpy said(&engine, &ReportEngine::Message);
        engine.Export(program.contains(QLatin1String("%1")) ? program.arg(planted) : program);
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.at(0).at(0).toString(),
                 QStringLiteral("Fehler: Der Pfad zu Deiner Tabellenkalkulation scheint nicht zu stimmen."));
        QTest::qWait(100);
        QVERIFY(!QFileInfo::exists(planted));

        // Nothing to export: nothing is written and nothing said.
        QVERIFY(QDir(ReportEngine::ReportFolder()).removeRecursively());
        engine.ReportHTML.clear();
        engine.Export(QStringLiteral("/bin/true"));
        QCOMPARE(said.size(), 1);
        QVERIFY(QDir(ReportEngine::ReportFolder()).isEmpty());
    }
};

int main(int argc, char* argv[]) {
    if (argc >= 2 && std::strcmp(argv[1], kReportOption) == 0)
        return WriteOneReport(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], kWaitOption) == 0)
        return WriteReportAndWait(argc, argv);
    QCoreApplication application(argc, argv);
    TestReport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_report.moc"
