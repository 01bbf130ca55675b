// The template language: meta tags, sections, placeholders and field functions, and the
// lookups by identifier that some field functions use.

#include "report/ReportEngine.h"

#include "core/TheCore.h"
#include "platform/Database.h"
#include "records/ReportLookups.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QTime>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

// One placeholder as ParseField reads it: which formatting or lookup applies, the name or number
// it was given, and where that name sits among the section's columns. FillSection builds one Field
// for each piece of the row, a default Field for a piece without a placeholder, and FieldText
// evaluates it against the current row.
struct ReportEngine::Field {
    // Several template function names share a kind: the contact functions give the same supplier
    // lookups as the supplier ones. Text also covers a function name ParseField does not know, so
    // "Foo(Price)" prints the column Price as plain escaped text.
    enum Kind {
        Text, // a column, or a function whose name is not known
        SupplierAddressWithoutName,
        SupplierAddress,
        AddressById,
        SupplierName,
        SupplierPhone,
        SupplierFax,
        GroupName,
        StatusName,
        ProjectName,
        Date,
        LongDate,
        Time,
        Timestamp,
        Number,
        NoSpace,
        WithBR,
    };
    Kind kind = Text;
    // ParseField stores the argument as written, spaces included; for a placeholder without
    // parentheses it is the whole spec.
    QString column; // for AddressById, the number written in the template
    // Set by FillSection through ColumnIndex, once per section. It is -1 when no column matches,
    // and then FieldText gives empty text for every kind except AddressById.
    int index = -1; // of the column in the section's rows
};

// Made fresh by each FillSection call and passed to every FieldText of that section, so the date
// caches last for one section's rows only.
struct ReportEngine::Formats {
    QLocale locale;
    QLocale grouped; // the locale with thousands separators, whatever its default
    // A report lists many rows of the same few days; formatting a date is the slow part.
    QHash<QDate, QString> shortDates;
    // Keyed by day alone; the cached texts are already escaped, because Cached stores
    // Escaped(format()).
    QHash<QDate, QString> longDates;
};

namespace {

// One piece of a section's row: text, then the placeholder that follows it, if any.
struct Piece {
    QString text;
    bool hasField = false;
    QString fieldSpec;
};

// Splits a row at every "#]": the text before a segment's "[#" stays, the text behind it
// is the placeholder (up to a second "[#"); a "#]" without "[#" only drops itself.
QVector<Piece> SplitRow(const QString& row) {
    // Split keeps empty parts, so a row with n "#]" yields n+1 segments. For "A[#x#]B[#y#]C" the
    // segments are "A[#x", "B[#y" and "C", which give the pieces A with x, B with y, and C alone.
    const QStringList segments = row.split(QStringLiteral("#]"));
    QVector<Piece> pieces;
    pieces.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& segment = segments.at(i);
        Piece piece;
        const qsizetype open = segment.indexOf(QLatin1String("[#"));
        // The last segment has no "#]" after it, so any "[#" it holds stays literal text.
        if (i + 1 == segments.size() || open < 0) {
            piece.text = segment;
        } else {
            piece.text = segment.left(open);
            piece.hasField = true;
            piece.fieldSpec = segment.mid(open + 2);
            // With "[#a[#b#]" the placeholder is "a", and the "[#b" behind it is dropped rather
            // than kept as text.
            const qsizetype second = piece.fieldSpec.indexOf(QLatin1String("[#"));
            if (second >= 0)
                piece.fieldSpec.truncate(second);
        }
        pieces.append(piece);
    }
    return pieces;
}

using Finder = std::unique_ptr<platform::RecordSet> (*)(qint32);

// Gives the fallback when identifier is 0, when the finder returns no record set, or when the
// column's value is empty. Only a value that was found is escaped; the fallbacks are fixed texts
// and go out as they are.
QString SimpleLookup(Finder find, const QString& column, qint32 identifier, const QString& fallback) {
    if (identifier == 0)
        return fallback;
    const std::unique_ptr<platform::RecordSet> rows = find(identifier);
    if (!rows)
        return fallback;
    const QString value = rows->StringValue(column);
    return value.isEmpty() ? fallback : ReportEngine::EscapeHTML(value);
}

// A column of an address row; false when the row has no such column, which ends the
// block with what it holds so far.
bool Read(const platform::RecordSet& rows, const QString& column, QString* value) {
    // value is written only when the column exists; on false it keeps whatever it held before.
    if (!rows.HasField(column))
        return false;
    *value = rows.StringValue(column);
    return true;
}

QString Escaped(const QString& text) {
    return ReportEngine::EscapeHTML(text);
}

// The column's position in the rows: by its exact name, else by the name in any case.
int ColumnIndex(const platform::RecordSet& rows, const QString& name) {
    // An exact name wins over a case-blind one. With columns "name" and "Name", looking up "Name"
    // gives 1, and "NAME" gives 0, the first case-blind match in column order.
    const int count = rows.ColumnCount();
    for (int column = 0; column < count; ++column)
        if (rows.ColumnName(column) == name)
            return column;
    for (int column = 0; column < count; ++column)
        if (rows.ColumnName(column).compare(name, Qt::CaseInsensitive) == 0)
            return column;
    return -1;
}

// The day of a stored date. Dates are stored as "yyyy-MM-dd HH:mm:ss", which is read
// here without building a date and time in the local zone; anything else takes the
// database layer's full way.
std::optional<QDate> DayAt(const platform::RecordSet& rows, int column) {
    // Only the day is returned; the time part is checked for validity and then dropped.
    const QString text = rows.StringAt(column);
    // Reads count characters from position from as a decimal number, so the digits '0' and '7'
    // give 7. A character outside 0 to 9 gives -1, which no month, day, hour, minute or second
    // accepts.
    const auto digits = [&text](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const int digit = text.at(i).unicode() - '0';
            if (digit < 0 || digit > 9)
                return -1;
            value = value * 10 + digit;
        }
        return value;
    };
    // The length and every separator position must match the stored layout exactly. A value with
    // fractional seconds or with another separator fails this test and goes to DateAt.
    if (text.size() == 19 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-') &&
        text.at(10) == QLatin1Char(' ') && text.at(13) == QLatin1Char(':') &&
        text.at(16) == QLatin1Char(':')) {
        const QDate day(digits(0, 4), digits(5, 2), digits(8, 2));
        if (day.isValid() && QTime::isValid(digits(11, 2), digits(14, 2), digits(17, 2)))
            return day;
    }
    // Empty when DateAt gives no value, which FieldText turns into an empty field.
    const platform::OptionalDate date = rows.DateAt(column);
    return date ? std::optional<QDate>(date->date()) : std::nullopt;
}

// format runs only on a miss, so each distinct day is formatted at most once per cache. The
// returned reference points into the hash, which a later insert can move, so callers copy it at
// once; FieldText does this by returning a QString.
const QString& Cached(QHash<QDate, QString>& cache, const QDate& date,
                      const std::function<QString()>& format) {
    auto it = cache.find(date);
    if (it == cache.end())
        it = cache.insert(date, Escaped(format()));
    return it.value();
}

// Ends each address line and each non-empty WithBR value.
const QString kBreak = QStringLiteral("<br>");

} // namespace

// Replaces the five characters in a single pass and does not check for text that is already
// escaped. So "a<b" becomes "a&lt;b", and "&amp;" becomes "&amp;amp;".
QString ReportEngine::EscapeHTML(const QString& text) {
    const auto special = [](QChar c) {
        return c == QLatin1Char('&') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
               c == QLatin1Char('"') || c == QLatin1Char('\'');
    };
    if (std::none_of(text.cbegin(), text.cend(), special))
        return text; // shared, not copied
    QString result;
    // The reserve is only a lower bound; each entity makes the result longer than text.
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            result += QLatin1String("&amp;");
            break;
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            result += QLatin1String("&gt;");
            break;
        case '"':
            result += QLatin1String("&quot;");
            break;
        case '\'':
            result += QLatin1String("&#39;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Meta tags and sections

QString ReportEngine::GetMetaTag(const QString& name, const QString& text, bool remove) {
    // The needle is lowercased and the search ignores case as well, so the case of name never
    // matters. The quotes and spacing must match exactly, with one space before content. For <meta
    // name="report" content="Sales"> the value is Sales.
    const QString needle = QStringLiteral("<meta name=\"") + name.toLower() + QStringLiteral("\" content=\"");
    const qsizetype start = text.indexOf(needle, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    // The value ends at the first quote followed by an angle bracket after the tag's start,
    // wherever that is, so a value holding that pair is cut short there.
    const qsizetype closing = text.indexOf(QLatin1String("\">"), start);
    if (closing < 0)
        return {};
    const qsizetype valueStart = start + needle.size();
    // closing lies before valueStart only when the pair begins inside the matched needle, as with
    // content="> where the needle's last quote is followed by the bracket; the value is then
    // empty.
    const QString value = closing >= valueStart ? text.mid(valueStart, closing - valueStart) : QString();
    if (remove)
        ReportFileContent = text.left(start) + text.mid(closing + 2);
    return value;
}

// Only the header reads ReportFileContent. Content and footer then read ReportHTML, which this
// step has just replaced with the filled template, so Run must call the three in this order. When
// the header query is empty or fails, ReportHTML stays as the caller set it, and the next two
// sections work on that.
void ReportEngine::GetHeader() {
    FillSection(QStringLiteral("[#start header#]"), QStringLiteral("[#end header#]"), SQLHeader,
                ReportFileContent);
}

void ReportEngine::GetContent() {
    FillSection(QStringLiteral("[#start content#]"), QStringLiteral("[#end content#]"), SQLContent,
                ReportHTML);
}

void ReportEngine::GetFooter() {
    FillSection(QStringLiteral("[#start footer#]"), QStringLiteral("[#end footer#]"), SQLFooter, ReportHTML);
}

// Returns and leaves ReportHTML as it was when the query is empty, the query fails, a marker is
// missing, or the end marker comes before the start marker ends. Only the first occurrence of each
// marker counts, and markers match in any case.
void ReportEngine::FillSection(const QString& startMarker, const QString& endMarker, const QString& query,
                               const QString& source) {
    if (query.isEmpty())
        return;
    const std::unique_ptr<platform::RecordSet> rows = TheCore().SQL(query);
    if (!rows)
        return;
    const qsizetype start = source.indexOf(startMarker, 0, Qt::CaseInsensitive);
    const qsizetype end = source.indexOf(endMarker, 0, Qt::CaseInsensitive);
    const qsizetype rowStart = start + startMarker.size();
    if (start < 0 || end < 0 || end < rowStart)
        return;

    // The row between the markers is trimmed and split once for all rows. With the rows "A" and
    // "B", "<p>[#start content#] <b>[#Name#]</b> [#end content#]</p>" becomes
    // "<p><b>A</b><b>B</b></p>".
    const QVector<Piece> pieces = SplitRow(source.mid(rowStart, end - rowStart).trimmed());
    QVector<Field> fields;
    fields.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        fields.append(piece.hasField ? ParseField(piece.fieldSpec) : Field{});
        // Text pieces get an index too, looked up from their empty column name, but FieldText
        // never uses it for them.
        fields.last().index = ColumnIndex(*rows, fields.last().column);
    }

    Formats formats;
    formats.grouped.setNumberOptions(formats.locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    // The parts are joined once at the end: a report can run to megabytes, and growing
    // one string row by row copies it again and again.
    QStringList parts{source.left(start)};
    // EOF is tested before the first row, so a query with no rows removes the markers and the row
    // but keeps the text around them.
    while (!rows->EOF_()) {
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            parts.append(pieces.at(i).text);
            if (pieces.at(i).hasField)
                parts.append(FieldText(fields.at(i), *rows, formats));
        }
        // A failed move ends the loop just as EOF would.
        if (!rows->MoveNext())
            break;
    }
    parts.append(source.mid(end + endMarker.size()));
    QString output = parts.join(QString());
    // The output is empty only when the template outside the section and every row came out empty;
    // ReportHTML then keeps its old value.
    if (!output.isEmpty())
        ReportHTML = output;
}

// ---------------------------------------------------------------------------------------
// Placeholders

ReportEngine::Field ReportEngine::ParseField(const QString& fieldSpec) {
    // The keys are lowercase because the name is lowercased before the lookup; the table is built
    // once, on the first call.
    static const QHash<QString, Field::Kind> functions = {
        {QStringLiteral("getaddressbyidwithoutshortname"), Field::SupplierAddressWithoutName},
        {QStringLiteral("getaddressbyid"), Field::SupplierAddress},
        {QStringLiteral("getaddressbyaddressid"), Field::AddressById},
        {QStringLiteral("getsupplierbyid"), Field::SupplierName},
        {QStringLiteral("getcontactbyid"), Field::SupplierName},
        {QStringLiteral("getphonebysupplierid"), Field::SupplierPhone},
        {QStringLiteral("getphonebycontactid"), Field::SupplierPhone},
        {QStringLiteral("getfaxbysupplierid"), Field::SupplierFax},
        {QStringLiteral("getfaxbycontactid"), Field::SupplierFax},
        {QStringLiteral("getgroupbyid"), Field::GroupName},
        {QStringLiteral("getstatusbyid"), Field::StatusName},
        {QStringLiteral("getprojectbyid"), Field::ProjectName},
        {QStringLiteral("date"), Field::Date},
        {QStringLiteral("longdate"), Field::LongDate},
        {QStringLiteral("time"), Field::Time},
        {QStringLiteral("timestamp"), Field::Timestamp},
        {QStringLiteral("number"), Field::Number},
        {QStringLiteral("nospace"), Field::NoSpace},
        {QStringLiteral("withbr"), Field::WithBR},
    };
    // Without a '(' the whole spec is the column name, with its case and spaces as written.
    const qsizetype open = fieldSpec.indexOf(QLatin1Char('('));
    if (open < 0)
        return Field{Field::Text, fieldSpec};
    // "Number(Price)" gives Number with Price. Every ')' is removed wherever it stands, and text
    // from a second '(' on is dropped, so "Date(Created)(x)" gives Date with Created. The name is
    // not trimmed, so " date(x)" counts as an unknown name and prints column x as plain text.
    QString argument = fieldSpec.mid(open + 1);
    const qsizetype second = argument.indexOf(QLatin1Char('('));
    if (second >= 0)
        argument.truncate(second);
    argument.remove(QLatin1Char(')'));
    return Field{functions.value(fieldSpec.left(open).toLower(), Field::Text), argument};
}

QString ReportEngine::FieldText(const Field& field, const platform::RecordSet& rows, Formats& formats) const {
    // Comes before the index check because no column is ever found for this argument.
    if (field.kind == Field::AddressById) {
        // The argument is a number written in the template, not a column.
        const double number = field.column.trimmed().toDouble();
        // "3.7" gives 3, and "1e12" is held to 2147483647 before the cast. Text that is not a
        // number reads as 0 and gives empty text, as does any value below 1.
        return number >= 1 ? MapIDToAddress(static_cast<qint32>(qMin(number, 2147483647.0))) : QString();
    }
    if (field.index < 0)
        return {};
    // Evaluated only by the lookup cases; static_cast narrows the value to qint32.
    const auto identifier = [&] { return static_cast<qint32>(rows.IntegerAt(field.index)); };
    switch (field.kind) {
    case Field::SupplierAddressWithoutName:
        return MapSupplierIDToAddress(identifier(), true);
    case Field::SupplierAddress:
        return MapSupplierIDToAddress(identifier(), false);
    case Field::SupplierName:
        return MapSupplierIDToName(identifier());
    case Field::SupplierPhone:
        return MapSupplierIDToPhone(identifier());
    case Field::SupplierFax:
        return MapSupplierIDToFax(identifier());
    case Field::GroupName:
        return MapGroupIDToName(identifier());
    case Field::StatusName:
        return MapStatusIDToName(identifier());
    case Field::ProjectName:
        return MapProjectIDToName(identifier());
    case Field::Date:
    case Field::LongDate: {
        const std::optional<QDate> day = DayAt(rows, field.index);
        if (!day)
            return {};
        // Each distinct day is formatted once per section for each of the two formats.
        if (field.kind == Field::Date)
            return Cached(formats.shortDates, *day,
                          [&] { return formats.locale.toString(*day, QLocale::ShortFormat); });
        return Cached(formats.longDates, *day,
                      [&] { return formats.locale.toString(*day, QLocale::LongFormat); });
    }
    case Field::Time:
    case Field::Timestamp: {
        // Time and Timestamp take the database layer's date value directly, not DayAt's fast path,
        // and nothing is cached for them.
        const platform::OptionalDate date = rows.DateAt(field.index);
        if (!date)
            return {};
        if (field.kind == Field::Time)
            return Escaped(formats.locale.toString(date->time(), QLocale::ShortFormat));
        return platform::DateToSQL(*date);
    }
    case Field::Number: {
        // Reads the column by name through Field, not by index; a missing value becomes an empty
        // QVariant, which converts to 0.
        double number = rows.Field(field.column).value_or(QVariant()).toDouble();
        // No minus sign in front of a value that rounds to zero.
        if (std::fabs(number) < 0.005)
            number = 0.0;
        // With a locale that uses ',' between thousands, 1234.5 prints "1,234.50". The threshold
        // check above makes -0.004 print "0.00".
        return Escaped(formats.grouped.toString(number, 'f', 2));
    }
    case Field::NoSpace:
        // Only U+0020 spaces are removed; tabs and no-break spaces stay.
        return Escaped(rows.StringAt(field.index).remove(QLatin1Char(' ')));
    case Field::WithBR: {
        const QString text = rows.StringAt(field.index);
        // An empty value adds no line break.
        return text.isEmpty() ? QString() : Escaped(text) + kBreak;
    }
    case Field::Text:
    case Field::AddressById:
        break;
    }
    // Plain columns and unknown function names end up here.
    return Escaped(rows.StringAt(field.index));
}

// ---------------------------------------------------------------------------------------
// Lookups by identifier. The tables they read belong to a larger register than this one;
// against our file their queries fail and each lookup gives its default.

QString ReportEngine::MapSupplierIDToName(qint32 identifier) const {
    // The supplier lookups all use records::SupplierByIdentifier and differ only in the column
    // read: Shortname here, Telefon for phone and Telefax for fax.
    return SimpleLookup(records::SupplierByIdentifier, QStringLiteral("Shortname"), identifier, QString());
}

QString ReportEngine::MapStatusIDToName(qint32 identifier) const {
    return SimpleLookup(records::StatusByIdentifier, QStringLiteral("Shortname"), identifier, QString());
}

QString ReportEngine::MapProjectIDToName(qint32 identifier) const {
    return SimpleLookup(records::ProjectByIdentifier, QStringLiteral("Shortname"), identifier, QString());
}

QString ReportEngine::MapGroupIDToName(qint32 identifier) const {
    // The only lookup whose default is a fixed text rather than empty; that text is returned
    // unescaped.
    return SimpleLookup(records::GroupByIdentifier, QStringLiteral("Shortname"), identifier,
                        QStringLiteral("ohne Status"));
}

QString ReportEngine::MapSupplierIDToPhone(qint32 identifier) const {
    return SimpleLookup(records::SupplierByIdentifier, QStringLiteral("Telefon"), identifier, QString());
}

QString ReportEngine::MapSupplierIDToFax(qint32 identifier) const {
    return SimpleLookup(records::SupplierByIdentifier, QStringLiteral("Telefax"), identifier, QString());
}

QString ReportEngine::MapSupplierIDToAddress(qint32 identifier, bool withoutShortname) const {
    QString result;
    if (identifier == 0)
        return result;
    const std::unique_ptr<platform::RecordSet> supplier = records::SupplierByIdentifier(identifier);
    if (!supplier)
        return result;

    // With withoutShortname the firm lines and the personal name line are skipped, and the block
    // starts at the address.
    if (!withoutShortname) {
        QString firm, firm2, title, first, last;
        result += QLatin1String("<strong>");
        if (!Read(*supplier, QStringLiteral("Firma"), &firm))
            return result;
        if (!firm.isEmpty())
            result += Escaped(firm.trimmed()) + kBreak;
        if (!Read(*supplier, QStringLiteral("Firma2ndLine"), &firm2))
            return result;
        if (!firm2.isEmpty())
            result += Escaped(firm2.trimmed()) + kBreak;
        result += QLatin1String("</strong>");
        if (!Read(*supplier, QStringLiteral("Titel"), &title) ||
            !Read(*supplier, QStringLiteral("Vorname"), &first) ||
            !Read(*supplier, QStringLiteral("Nachname"), &last))
            return result;
        if (!title.isEmpty() || !first.isEmpty() || !last.isEmpty()) {
            // Title, first name and last name are joined with single spaces and the line is
            // trimmed, so an empty title with first name X and last name Y gives "X Y".
            const QString line =
                title.trimmed() + QLatin1Char(' ') + first.trimmed() + QLatin1Char(' ') + last.trimmed();
            result += Escaped(line.trimmed()) + kBreak;
        }
    }

    // Without a BillingAddressID column, or with 0 in it, the block ends after the name lines and
    // has no street.
    if (!supplier->HasField(QStringLiteral("BillingAddressID")))
        return result;
    const auto billing = static_cast<qint32>(supplier->IntegerValue(QStringLiteral("BillingAddressID")));
    if (billing == 0)
        return result;
    const std::unique_ptr<platform::RecordSet> address = records::SupplierAddressByIdentifier(billing);
    // A billing address that is not found, or has no row, falls back to the supplier record's own
    // Adresse, PLZ and Ort columns.
    const platform::RecordSet& source = address && !address->EOF_() ? *address : *supplier;
    QString street, postcode, town;
    if (!Read(source, QStringLiteral("Adresse"), &street))
        return result;
    // The street line is written even when the street is empty, which gives a lone line break.
    result += Escaped(street.trimmed()) + kBreak;
    if (!Read(source, QStringLiteral("PLZ"), &postcode) || !Read(source, QStringLiteral("Ort"), &town))
        return result;
    // Postcode and town are joined first and then trimmed as one line, so an empty postcode leaves
    // just the town.
    result += Escaped((postcode + QLatin1Char(' ') + town.trimmed()).trimmed()) + kBreak;
    return result;
}

// Reads an address record directly by its identifier: the firm lines in bold, then the street,
// then postcode and town. Unlike the supplier block it has no personal name line and no fallback
// record.
QString ReportEngine::MapIDToAddress(qint32 identifier) const {
    QString result;
    if (identifier == 0)
        return result;
    const std::unique_ptr<platform::RecordSet> address = records::SupplierAddressByIdentifier(identifier);
    if (!address || address->EOF_())
        return result;

    QString firm, firm2, street, postcode, town;
    result += QLatin1String("<strong>");
    if (!Read(*address, QStringLiteral("Firma"), &firm))
        return result;
    if (!firm.isEmpty())
        result += Escaped(firm.trimmed()) + kBreak;
    if (!Read(*address, QStringLiteral("Firma2ndLine"), &firm2))
        return result;
    if (!firm2.isEmpty())
        result += Escaped(firm2.trimmed()) + kBreak;
    result += QLatin1String("</strong>");
    if (!Read(*address, QStringLiteral("Adresse"), &street))
        return result;
    result += Escaped(street.trimmed()) + kBreak;
    if (!Read(*address, QStringLiteral("PLZ"), &postcode) || !Read(*address, QStringLiteral("Ort"), &town))
        return result;
    // Postcode and town are escaped separately and joined by a space that is never trimmed, so an
    // empty postcode leaves a leading space, unlike in MapSupplierIDToAddress.
    result += Escaped(postcode.trimmed()) + QLatin1Char(' ') + Escaped(town.trimmed()) + kBreak;
    return result;
}
