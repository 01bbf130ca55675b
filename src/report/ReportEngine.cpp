// The report pipeline: run, write, export. The template language and the lookups live in
// ReportTemplate.cpp, the style block in ReportStyle.cpp.

#include "report/ReportEngine.h"

#include "core/Fendrel.h"
#include "platform/Clock.h"
#include "platform/RunFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

namespace {

const QString kSaveFailed = QStringLiteral("Unbekannter Fehler beim Speichern von Daten");
const QString kExportSaveFailed = QStringLiteral("Fehler: Unbekannter Fehler beim Speichern von Daten");
const QString kExportBadProgram =
    QStringLiteral("Fehler: Der Pfad zu Deiner Tabellenkalkulation scheint nicht zu stimmen.");
const QString kExportFailed = QStringLiteral("Fehler: Unbekannter Fehler");
const QString kStartFailed = QStringLiteral("Fehler beim Erstellen der Reportdatei!");

} // namespace

// ---------------------------------------------------------------------------------------
// Files

QString ReportEngine::ReportFileName(const QDateTime& moment) {
    return QStringLiteral("report-") + moment.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
           QStringLiteral(".html");
}

QString ReportEngine::ReportFolder() {
    return platform::RunFolder::OfThisRun();
}

void ReportEngine::RemoveLeftoverFolders() {
    platform::RunFolder::RemoveLeftoversOfRuns();
}

void ReportEngine::RemoveReportFiles() {
    for (const QString& path : std::as_const(myWritten))
        QFile::remove(path);
    myWritten.clear();
}

QString ReportEngine::WriteReportFile(const QList<QStringView>& parts, bool* folderMissing) {
    *folderMissing = false;
    const QString folder = ReportFolder();
    if (folder.isEmpty()) {
        *folderMissing = true;
        return {};
    }
    // Written whole under a name of its own, then renamed into place: a reader never
    // sees half a report, and a link at the report's name is replaced, never followed.
    const QString path = folder + QLatin1Char('/') + ReportFileName(platform::Clock::Now());
    QTemporaryFile file(folder + QStringLiteral("/.report-XXXXXX"));
    if (!file.open())
        return {};
    bool written = true;
    for (const QStringView part : parts) {
        const QByteArray bytes = part.toUtf8();
        written = written && file.write(bytes) == bytes.size();
    }
    written = written && file.flush();
    // A disk that is full (or a quota used up) may say so only at the close.
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    const QByteArray from = QFile::encodeName(file.fileName());
    if (!written || ::rename(from.constData(), QFile::encodeName(path).constData()) != 0)
        return {}; // the temporary file, whole or cut short, removes itself
    file.setAutoRemove(false);
    return path;
}

QList<QStringView> ReportEngine::StyledParts(const QString& html) const {
    // A page that brings its own style keeps it; "<style" anywhere counts, in any case.
    for (qsizetype at = html.indexOf(QLatin1Char('<')); at >= 0;
         at = html.indexOf(QLatin1Char('<'), at + 1)) {
        if (QStringView(html).mid(at + 1, 5).compare(QLatin1String("style"), Qt::CaseInsensitive) == 0)
            return {html};
    }
    // The block goes in front of the first closing head tag, or in front of everything.
    const qsizetype position =
        qMax<qsizetype>(0, html.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive));
    return {QStringView(html).left(position), ReportCSS, QStringView(html).mid(position)};
}

bool ReportEngine::WriteReport() {
    if (ReportHTML.isEmpty())
        return false;
    bool folderMissing = false;
    const QString path = WriteReportFile(StyledParts(ReportHTML), &folderMissing);
    if (path.isEmpty()) {
        // No folder, or no room in it for the report: either way there is no report to show.
        Q_EMIT Message(kSaveFailed);
        return false;
    }
    myWritten << path;
    PathToFile = path;
    Q_EMIT ReportWritten(path);
    return true;
}

bool ReportEngine::WritePrintCopy() {
    bool folderMissing = false;
    const QString path = WriteReportFile(StyledParts(ReportHTML), &folderMissing);
    if (path.isEmpty())
        return false;
    myWritten << path;
    return true;
}

QString ReportEngine::PasteCSSinHTML(const QString& text) const {
    if (text.isEmpty())
        return text;
    QString result;
    for (const QStringView part : StyledParts(text))
        result += part;
    return result;
}

// ---------------------------------------------------------------------------------------
// Pipeline

bool ReportEngine::Run(const QString& templateFile) {
    if (!templateFile.isEmpty()) {
        QFile file(templateFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        ReportFileContent = QString::fromUtf8(file.readAll());
    }
    if (ReportFileContent.isEmpty())
        return false;

    Reportname = GetMetaTag(QStringLiteral("report"), ReportFileContent, false);
    SQLHeader = GetMetaTag(QStringLiteral("sqlheader"), ReportFileContent, true);
    SQLContent = GetMetaTag(QStringLiteral("sqlcontent"), ReportFileContent, true);
    SQLFooter = GetMetaTag(QStringLiteral("sqlfooter"), ReportFileContent, true);
    GetHeader();
    GetContent();
    GetFooter();
    ReportCSS = StyleBlock(Zoom);
    return WriteReport();
}

bool ReportEngine::ReRun(const QString& unused) {
    Q_UNUSED(unused);
    WriteReport();
    return Run();
}

void ReportEngine::Start() {
    Q_EMIT BusyChanged(true);
    const QString folder = ReportFolder();
    const bool done =
        !folder.isEmpty() && Run(folder + QLatin1Char('/') + ReportFileName(platform::Clock::Now()));
    if (!done)
        Q_EMIT Message(kStartFailed);
    Q_EMIT BusyChanged(false);
}

void ReportEngine::Export(const QString& program) {
    if (ReportHTML.isEmpty())
        return;
    bool folderMissing = false;
    const QString path = WriteReportFile({ReportHTML}, &folderMissing);
    if (path.isEmpty()) {
        Q_EMIT Message(folderMissing ? kExportSaveFailed : kExportFailed);
        return;
    }
    // The program gets the file as its one argument; nothing of either is ever read by a
    // shell.
    const QString calc = program.isEmpty() ? App()->CALCPATH : program;
    if (calc.isEmpty() || !QProcess::startDetached(calc, {path}, QStringLiteral("/")))
        Q_EMIT Message(kExportBadProgram);
}

void ReportEngine::Event_Open() {
    Reportname = ReportFileName(platform::Clock::Now());
}
