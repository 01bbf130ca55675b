// The template language: meta tags, sections, placeholders and field functions, and the
// lookups by identifier that some field functions use.

#include "report/ReportEngine.h"

#include "core/TheCore.h"
#include "platform/Database.h"

#include <QHash>
#include <QVector>

#include <cmath>
#include <memory>

struct ReportEngine::Field {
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
    QString column; // for AddressById, the number written in the template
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
    const QStringList segments = row.split(QStringLiteral("#]"));
    QVector<Piece> pieces;
    pieces.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& segment = segments.at(i);
        Piece piece;
        const qsizetype open = segment.indexOf(QLatin1String("[#"));
        if (i + 1 == segments.size() || open < 0) {
            piece.text = segment;
        } else {
            piece.text = segment.left(open);
            piece.hasField = true;
            piece.fieldSpec = segment.mid(open + 2);
            const qsizetype second = piece.fieldSpec.indexOf(QLatin1String("[#"));
            if (second >= 0)
                piece.fieldSpec.truncate(second);
        }
        pieces.append(piece);
    }
    return pieces;
}

// Runs a lookup query; nullptr when it gives no record set.
std::unique_ptr<platform::RecordSet> Lookup(const QString& statement, qint32 identifier) {
    return TheCore().SQL(statement, {identifier});
}

QString SimpleLookup(const QString& statement, const QString& column, qint32 identifier,
                     const QString& fallback) {
    if (identifier == 0)
        return fallback;
    const std::unique_ptr<platform::RecordSet> rows = Lookup(statement, identifier);
    if (!rows)
        return fallback;
    const QString value = rows->StringValue(column);
    return value.isEmpty() ? fallback : ReportEngine::EscapeHTML(value);
}

// A column of an address row; false when the row has no such column, which ends the
// block with what it holds so far.
bool Read(const platform::RecordSet& rows, const QString& column, QString* value) {
    if (!rows.HasField(column))
        return false;
    *value = rows.StringValue(column);
    return true;
}

QString Escaped(const QString& text) {
    return ReportEngine::EscapeHTML(text);
}

const QString kBreak = QStringLiteral("<br>");

} // namespace

QString ReportEngine::EscapeHTML(const QString& text) {
    QString result;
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
    const QString needle = QStringLiteral("<meta name=\"") + name.toLower() + QStringLiteral("\" content=\"");
    const qsizetype start = text.indexOf(needle, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype closing = text.indexOf(QLatin1String("\">"), start);
    if (closing < 0)
        return {};
    const qsizetype valueStart = start + needle.size();
    const QString value = closing >= valueStart ? text.mid(valueStart, closing - valueStart) : QString();
    if (remove)
        ReportFileContent = text.left(start) + text.mid(closing + 2);
    return value;
}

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

    const QVector<Piece> pieces = SplitRow(source.mid(rowStart, end - rowStart).trimmed());
    QVector<Field> fields;
    fields.reserve(pieces.size());
    for (const Piece& piece : pieces)
        fields.append(piece.hasField ? ParseField(piece.fieldSpec) : Field{});

    const QLocale locale;
    QString output = source.left(start);
    while (!rows->EOF_()) {
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            output += pieces.at(i).text;
            if (pieces.at(i).hasField)
                output += FieldText(fields.at(i), *rows, locale);
        }
        if (!rows->MoveNext())
            break;
    }
    output += source.mid(end + endMarker.size());
    if (!output.isEmpty())
        ReportHTML = output;
}

// ---------------------------------------------------------------------------------------
// Placeholders

ReportEngine::Field ReportEngine::ParseField(const QString& fieldSpec) {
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
    const qsizetype open = fieldSpec.indexOf(QLatin1Char('('));
    if (open < 0)
        return Field{Field::Text, fieldSpec};
    QString argument = fieldSpec.mid(open + 1);
    const qsizetype second = argument.indexOf(QLatin1Char('('));
    if (second >= 0)
        argument.truncate(second);
    argument.remove(QLatin1Char(')'));
    return Field{functions.value(fieldSpec.left(open).toLower(), Field::Text), argument};
}

QString ReportEngine::FieldText(const Field& field, const platform::RecordSet& rows,
                                const QLocale& locale) const {
    if (field.kind == Field::AddressById) {
        // The argument is a number written in the template, not a column.
        const double number = field.column.trimmed().toDouble();
        return number >= 1 ? MapIDToAddress(static_cast<qint32>(qMin(number, 2147483647.0))) : QString();
    }
    if (!rows.HasValue(field.column))
        return {};
    const auto identifier = [&] { return static_cast<qint32>(rows.IntegerValue(field.column)); };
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
    case Field::LongDate:
    case Field::Time:
    case Field::Timestamp: {
        const platform::OptionalDate date = rows.DateValue(field.column);
        if (!date)
            return {};
        if (field.kind == Field::Date)
            return Escaped(locale.toString(date->date(), QLocale::ShortFormat));
        if (field.kind == Field::LongDate)
            return Escaped(locale.toString(date->date(), QLocale::LongFormat));
        if (field.kind == Field::Time)
            return Escaped(locale.toString(date->time(), QLocale::ShortFormat));
        return platform::DateToSQL(*date);
    }
    case Field::Number: {
        double number = rows.Field(field.column).value_or(QVariant()).toDouble();
        // No minus sign in front of a value that rounds to zero.
        if (std::fabs(number) < 0.005)
            number = 0.0;
        QLocale grouped = locale;
        grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
        return Escaped(grouped.toString(number, 'f', 2));
    }
    case Field::NoSpace:
        return Escaped(rows.StringValue(field.column).remove(QLatin1Char(' ')));
    case Field::WithBR: {
        const QString text = rows.StringValue(field.column);
        return text.isEmpty() ? QString() : Escaped(text) + kBreak;
    }
    case Field::Text:
    case Field::AddressById:
        break;
    }
    return Escaped(rows.StringValue(field.column));
}

// ---------------------------------------------------------------------------------------
// Lookups by identifier. The tables they read belong to a larger register than this one;
// against our file their queries fail and each lookup gives its default.

QString ReportEngine::MapSupplierIDToName(qint32 identifier) const {
    return SimpleLookup(QStringLiteral("SELECT Shortname FROM Suppliers WHERE Identifier=? LIMIT 1"),
                        QStringLiteral("Shortname"), identifier, QString());
}

QString ReportEngine::MapStatusIDToName(qint32 identifier) const {
    return SimpleLookup(QStringLiteral("SELECT * FROM Stati WHERE Identifier=? LIMIT 1"),
                        QStringLiteral("Shortname"), identifier, QString());
}

QString ReportEngine::MapProjectIDToName(qint32 identifier) const {
    return SimpleLookup(QStringLiteral("SELECT * FROM Projects WHERE Identifier=? LIMIT 1"),
                        QStringLiteral("Shortname"), identifier, QString());
}

QString ReportEngine::MapGroupIDToName(qint32 identifier) const {
    return SimpleLookup(QStringLiteral("SELECT * FROM Groups WHERE Identifier=? LIMIT 1"),
                        QStringLiteral("Shortname"), identifier, QStringLiteral("ohne Status"));
}

QString ReportEngine::MapSupplierIDToPhone(qint32 identifier) const {
    return SimpleLookup(QStringLiteral("SELECT Telefon FROM Suppliers WHERE Identifier=? LIMIT 1"),
                        QStringLiteral("Telefon"), identifier, QString());
}

QString ReportEngine::MapSupplierIDToFax(qint32 identifier) const {
    return SimpleLookup(QStringLiteral("SELECT Telefax FROM Suppliers WHERE Identifier=? LIMIT 1"),
                        QStringLiteral("Telefax"), identifier, QString());
}

QString ReportEngine::MapSupplierIDToAddress(qint32 identifier, bool withoutShortname) const {
    QString result;
    if (identifier == 0)
        return result;
    const std::unique_ptr<platform::RecordSet> supplier =
        Lookup(QStringLiteral("SELECT Suppliers.* FROM Suppliers WHERE Identifier=? LIMIT 1"), identifier);
    if (!supplier)
        return result;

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
            const QString line =
                title.trimmed() + QLatin1Char(' ') + first.trimmed() + QLatin1Char(' ') + last.trimmed();
            result += Escaped(line.trimmed()) + kBreak;
        }
    }

    if (!supplier->HasField(QStringLiteral("BillingAddressID")))
        return result;
    const auto billing = static_cast<qint32>(supplier->IntegerValue(QStringLiteral("BillingAddressID")));
    if (billing == 0)
        return result;
    const std::unique_ptr<platform::RecordSet> address =
        Lookup(QStringLiteral("SELECT SupplierAddresses.* FROM SupplierAddresses WHERE Identifier=? LIMIT 1"),
               billing);
    const platform::RecordSet& source = address && !address->EOF_() ? *address : *supplier;
    QString street, postcode, town;
    if (!Read(source, QStringLiteral("Adresse"), &street))
        return result;
    result += Escaped(street.trimmed()) + kBreak;
    if (!Read(source, QStringLiteral("PLZ"), &postcode) || !Read(source, QStringLiteral("Ort"), &town))
        return result;
    result += Escaped((postcode + QLatin1Char(' ') + town.trimmed()).trimmed()) + kBreak;
    return result;
}

QString ReportEngine::MapIDToAddress(qint32 identifier) const {
    QString result;
    if (identifier == 0)
        return result;
    const std::unique_ptr<platform::RecordSet> address =
        Lookup(QStringLiteral("SELECT SupplierAddresses.* FROM SupplierAddresses WHERE Identifier=? LIMIT 1"),
               identifier);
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
    result += Escaped(postcode.trimmed()) + QLatin1Char(' ') + Escaped(town.trimmed()) + kBreak;
    return result;
}
