#pragma once
// The report engine: fills an HTML template from SQL, adds the style block for screen and
// print, and writes the result into the user's private report folder. It holds no window
// and shows nothing: it tells its owner what it wrote and what went wrong. HTMLReporter
// holds one under a web view and shows and prints what it writes.
//
// Templates carry their queries in meta tags ("sqlheader", "sqlcontent", "sqlfooter"),
// name themselves with the meta tag "report", and mark up to three sections between
// "[#start header#]" / "[#end header#]" (and the same for content and footer) that are
// written once per row of their query. Inside a section "[#Column#]" stands for a column
// of the row and "[#Function(Column)#]" for a field function applied to it. Every value
// from the database is HTML-escaped before it enters the page.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

class QDateTime;

namespace platform {
class RecordSet;
}

class ReportEngine : public QObject {
    Q_OBJECT
  public:
    ReportEngine() = default;

    // The report HTML: set by the caller to the template, filled by the sections, written
    // by WriteReport and Export.
    QString ReportHTML;
    // The template: set by the caller or read by Run from a file. Run cuts the three SQL
    // meta tags out of it; it is the header section's source.
    QString ReportFileContent;
    // The file name of the moment the view opened, then the meta tag "report" after Run.
    QString Reportname;
    // Zoom of the screen style, in percent.
    qint32 Zoom = 75;
    // The report file that WriteReport wrote last.
    QString PathToFile;

    // Taken from the meta tags by Run, and the style block Run builds.
    QString SQLHeader;
    QString SQLContent;
    QString SQLFooter;
    QString ReportCSS;

    // The value of the first meta tag of that name in text (the name and the tag's opening
    // in any case), or "" when there is none. With remove, the tag is cut out of
    // ReportFileContent, which text must be.
    QString GetMetaTag(const QString& name, const QString& text, bool remove);

    // Runs the pipeline: template from templateFile when one is given (else
    // ReportFileContent as set), meta tags, header, content and footer, style block, and
    // WriteReport. True when the report file was written.
    bool Run(const QString& templateFile = QString());
    // Writes the current HTML and runs the pipeline again on the template as it stands.
    bool ReRun(const QString& unused = QString());
    // Runs the report file of the current second as the template, under the wait cursor;
    // says so when that fails.
    void Start();
    // Writes ReportHTML as it is (no style block) and opens it with the spreadsheet
    // program (CALCPATH when program is empty) as its one argument; no shell is involved.
    void Export(const QString& program);
    // The handler of the view's opening: the report is named after the current moment.
    void Event_Open();

    // text with the style block in front of its first closing head tag, unless it holds
    // "<style" anywhere.
    QString PasteCSSinHTML(const QString& text) const;

    // "report-yyyy-MM-dd-HHmmss.html" for the moment given.
    static QString ReportFileName(const QDateTime& moment);
    // The folder the report files go into: one per run, "fendrel-" and a random part, made
    // 0700 in $XDG_RUNTIME_DIR where there is one, else in the temporary folder, and
    // removed with its files when the program ends. "" when it cannot be made.
    static QString ReportFolder();
    // Removes the report folders of this user that runs no longer alive left behind; for
    // the start of the program.
    static void RemoveLeftoverFolders();
    // Removes the report files this engine wrote for showing and printing (an exported
    // file stays for the program it was handed to).
    void RemoveReportFiles();
    // The screen and print style block for a zoom in percent.
    static QString StyleBlock(qint32 zoom);
    // &, <, >, " and ' as entities, so a value is always text on the page.
    static QString EscapeHTML(const QString& text);

    // Writes the copy that printing starts from: ReportHTML with the style block unless it
    // brings its own. False when it could not be written.
    bool WritePrintCopy();

  Q_SIGNALS:
    // WriteReport wrote the report file at path: the file to show.
    void ReportWritten(const QString& path);
    // What went wrong, for the owner to say (one button); the fixed texts of the engine.
    void Message(const QString& message);
    // While Start runs.
    void BusyChanged(bool busy);

  private:
    QStringList myWritten;

    bool WriteReport();
    // Writes the parts one after the other as UTF-8 into the report folder under the name
    // of the current second; the path, or "" on failure. folderMissing tells the two
    // failures apart.
    static QString WriteReportFile(const QList<QStringView>& parts, bool* folderMissing);
    // The HTML as it is written: in parts around the style block, without copying it.
    QList<QStringView> StyledParts(const QString& html) const;

    void GetHeader();
    void GetContent();
    void GetFooter();
    // Fills one section of source from query; the result replaces ReportHTML when it is
    // not empty.
    void FillSection(const QString& startMarker, const QString& endMarker, const QString& query,
                     const QString& source);
    // A placeholder, parsed once per section and evaluated once per row, and what a
    // section keeps between its rows (the locale, dates already formatted).
    struct Field;
    struct Formats;
    static Field ParseField(const QString& fieldSpec);
    QString FieldText(const Field& field, const platform::RecordSet& rows, Formats& formats) const;

    // Lookups by identifier; each gives its default when the identifier is 0 or the
    // table is missing. Values are escaped, their own mark-up is not.
    QString MapSupplierIDToName(qint32 identifier) const;
    QString MapStatusIDToName(qint32 identifier) const;
    QString MapProjectIDToName(qint32 identifier) const;
    QString MapGroupIDToName(qint32 identifier) const;
    QString MapSupplierIDToPhone(qint32 identifier) const;
    QString MapSupplierIDToFax(qint32 identifier) const;
    QString MapSupplierIDToAddress(qint32 identifier, bool withoutShortname) const;
    QString MapIDToAddress(qint32 identifier) const;
};
