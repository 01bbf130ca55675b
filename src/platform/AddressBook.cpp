#include "platform/AddressBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcAddressBook, "fendrel.addressbook")

// A card file larger than this is no address-book card but something else put there.
constexpr qint64 kLargestFile = 64 * 1024 * 1024;

struct Property {
    QByteArray group; // upper case, "" when the property has none
    QByteArray name;  // upper case
    QSet<QByteArray> types;
    QByteArray encoding; // upper case
    QByteArray charset;
    QByteArray valueType; // upper case
    QByteArray value;     // as it stands in the file
};

// The part before the first colon, where a line keeps its name and parameters.
QByteArray HeadOf(const QByteArray& line) {
    const int colon = line.indexOf(':');
    return colon < 0 ? line : line.left(colon);
}

bool IsQuotedPrintable(const QByteArray& line) {
    return HeadOf(line).toUpper().contains("QUOTED-PRINTABLE");
}

bool IsBase64(const QByteArray& line) {
    const QByteArray head = HeadOf(line).toUpper();
    return head.contains("BASE64") || head.contains("ENCODING=B");
}

// Joins the physical lines into content lines: a line that begins with a blank or a tab
// continues the one before it (minus that one character), a quoted-printable value whose
// line ends in "=" goes on in the next line, and an inline picture may go on in lines
// that carry nothing but its data, as older exporters write it.
QList<QByteArray> ContentLines(const QByteArray& content) {
    QList<QByteArray> lines;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!lines.isEmpty()) {
            QByteArray& last = lines.last();
            if (last.endsWith('=') && IsQuotedPrintable(last)) {
                last.chop(1);
                last += line;
                continue;
            }
            if (line.startsWith(' ') || line.startsWith('\t')) {
                last += line.mid(1);
                continue;
            }
            if (!line.trimmed().isEmpty() && !line.contains(':') && IsBase64(last)) {
                last += line.trimmed();
                continue;
            }
        }
        lines.append(line);
    }
    return lines;
}

// Splits at the separator wherever it is not inside double quotes.
QList<QByteArray> SplitOutsideQuotes(const QByteArray& text, char separator) {
    QList<QByteArray> parts;
    QByteArray part;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts.append(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.append(part);
    return parts;
}

QByteArray Unquoted(QByteArray text) {
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        return text.mid(1, text.size() - 2);
    return text;
}

std::optional<Property> ParseLine(const QByteArray& line) {
    int colon = -1;
    bool quoted = false;
    for (int i = 0; i < line.size() && colon < 0; ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            colon = i;
    }
    if (colon <= 0)
        return std::nullopt;

    Property property;
    property.value = line.mid(colon + 1);
    const QList<QByteArray> head = SplitOutsideQuotes(line.left(colon), ';');
    QByteArray name = head.first().trimmed().toUpper();
    if (const int dot = name.lastIndexOf('.'); dot >= 0) {
        property.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    property.name = name;

    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray& parameter = head[i];
        const int equals = parameter.indexOf('=');
        if (equals < 0) {
            // Older cards name a parameter by its value alone: "TEL;CELL;WORK:".
            const QByteArray bare = parameter.trimmed().toUpper();
            if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "B")
                property.encoding = bare;
            else if (!bare.isEmpty())
                property.types.insert(bare);
            continue;
        }
        const QByteArray key = parameter.left(equals).trimmed().toUpper();
        const QByteArray value = Unquoted(parameter.mid(equals + 1));
        if (key == "TYPE") {
            for (const QByteArray& type : value.split(','))
                if (const QByteArray each = Unquoted(type).toUpper(); !each.isEmpty())
                    property.types.insert(each);
        } else if (key == "ENCODING") {
            property.encoding = value.toUpper();
        } else if (key == "CHARSET") {
            property.charset = value;
        } else if (key == "VALUE") {
            property.valueType = value.toUpper();
        }
    }
    return property;
}

QByteArray DecodeQuotedPrintable(const QByteArray& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int byte = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes += char(byte);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

QString ToText(const QByteArray& bytes, const QByteArray& charset) {
    const QByteArray name = charset.trimmed().toUpper();
    if (!name.isEmpty() && name != "UTF-8" && name != "UTF8") {
        if (std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(name))
            return QStringDecoder(*encoding).decode(bytes);
        // The Western single-byte sets are close enough to Latin-1 for names and numbers.
        return QString::fromLatin1(bytes);
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    // Cards written without a charset by older programs are often in a Western set.
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

QString RawText(const Property& property) {
    QByteArray bytes = property.value;
    if (property.encoding == "QUOTED-PRINTABLE")
        bytes = DecodeQuotedPrintable(bytes);
    return ToText(bytes, property.charset);
}

QString Unescape(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[++i];
            result +=
                (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
        } else {
            result += text[i];
        }
    }
    return result;
}

QString Text(const Property& property) {
    return Unescape(RawText(property)).trimmed();
}

// The parts of a structured value (N, ORG), split at the semicolons that are not escaped.
QStringList Components(const Property& property) {
    const QString text = RawText(property);
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            part += text[i];
            part += text[++i];
        } else if (text[i] == QLatin1Char(';')) {
            parts.append(Unescape(part).trimmed());
            part.clear();
        } else {
            part += text[i];
        }
    }
    parts.append(Unescape(part).trimmed());
    return parts;
}

QByteArray Base64(QByteArray data) {
    data.replace(' ', "").replace('\t', "").replace('\r', "").replace('\n', "");
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// Only data the card carries inline: a picture at a remote address is never fetched.
QByteArray PhotoBytes(const Property& property) {
    if (property.encoding == "B" || property.encoding == "BASE64")
        return Base64(property.value);
    const QByteArray value = property.value.trimmed();
    if (!value.toLower().startsWith("data:"))
        return {};
    const int comma = value.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArray meta = value.mid(5, comma - 5).toLower();
    const QByteArray payload = value.mid(comma + 1);
    return meta.endsWith(";base64") ? Base64(payload) : QByteArray::fromPercentEncoding(payload);
}

// The label of a phone number, from the label of its group ("item1.X-ABLabel") when the
// card gives one, else from its types.
QString PhoneLabel(const QSet<QByteArray>& types, const std::optional<QString>& ownLabel) {
    if (ownLabel) {
        const QString label = ownLabel->trimmed();
        // Standard labels may come as a label of their own, written "_$!<Mobile>!$_".
        static const QHash<QString, QString> standard = {
            {QStringLiteral("mobile"), QStringLiteral("Mobile")},
            {QStringLiteral("main"), QStringLiteral("Main")},
            {QStringLiteral("work"), QStringLiteral("Work")},
            {QStringLiteral("home"), QStringLiteral("Home")},
            {QStringLiteral("workfax"), QStringLiteral("Work Fax")},
            {QStringLiteral("homefax"), QStringLiteral("Home Fax")},
            {QStringLiteral("pager"), QStringLiteral("Pager")},
            {QStringLiteral("other"), QStringLiteral("Other")},
        };
        if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
            return standard.value(label.mid(4, label.size() - 8).toLower());
        return label.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Main")
                                                                              : QString();
    }
    if (types.contains("CELL"))
        return QStringLiteral("Mobile");
    if (types.contains("FAX"))
        return types.contains("WORK") ? QStringLiteral("Work Fax") : QStringLiteral("Home Fax");
    if (types.contains("PAGER"))
        return QStringLiteral("Pager");
    if (types.contains("MAIN"))
        return QStringLiteral("Main");
    if (types.contains("WORK"))
        return QStringLiteral("Work");
    if (types.contains("HOME"))
        return QStringLiteral("Home");
    if (types.contains("OTHER"))
        return QStringLiteral("Other");
    return {};
}

AddressBookPerson PersonOf(const QList<Property>& properties) {
    QHash<QByteArray, QString> groupLabels;
    for (const Property& property : properties)
        if (!property.group.isEmpty() && property.name == "X-ABLABEL")
            groupLabels.insert(property.group, Text(property));

    AddressBookPerson person;
    bool hasName = false;
    bool hasOrganisation = false;
    QString formattedName;
    for (const Property& property : properties) {
        const QByteArray& name = property.name;
        if (name == "N" && !hasName) {
            const QStringList parts = Components(property);
            person.LastName = parts.value(0);
            person.FirstName = parts.value(1);
            hasName = true;
        } else if (name == "ORG" && !hasOrganisation) {
            person.CompanyName = Components(property).value(0);
            hasOrganisation = true;
        } else if (name == "FN" && formattedName.isEmpty()) {
            formattedName = Text(property);
        } else if (name == "UID" && person.Identifier.isEmpty()) {
            person.Identifier = Text(property);
        } else if (name == "EMAIL") {
            if (const QString address = Text(property); !address.isEmpty())
                person.EmailAddresses.append(address);
        } else if (name == "TEL") {
            QString number = Text(property);
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            std::optional<QString> ownLabel;
            if (!property.group.isEmpty() && groupLabels.contains(property.group))
                ownLabel = groupLabels.value(property.group);
            if (!number.isEmpty())
                person.PhoneNumbers.append({PhoneLabel(property.types, ownLabel), number});
        } else if (name == "PHOTO" && person.PhotoData.isEmpty()) {
            person.PhotoData = PhotoBytes(property);
        }
    }
    // A card that names nobody in N or ORG (N may be left out since 4.0) still has the
    // name it is shown under.
    if (person.FirstName.isEmpty() && person.LastName.isEmpty() && person.CompanyName.isEmpty())
        person.FirstName = formattedName;
    return person;
}

bool IsCardBoundary(const Property& property, const char* which) {
    return property.name == which && property.value.trimmed().toUpper() == "VCARD";
}

} // namespace

std::optional<QImage> AddressBookPerson::Image() const {
    if (PhotoData.isEmpty())
        return std::nullopt;
    QImage image = QImage::fromData(PhotoData);
    if (image.isNull())
        return std::nullopt;
    return image;
}

QVector<AddressBookPerson> ReadVCards(const QByteArray& content, const QString& fileName) {
    QByteArray text = content;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);

    QVector<AddressBookPerson> persons;
    QSet<QString> identifiers;
    QList<Property> card;
    int depth = 0; // above 1 inside a card given as another card's AGENT
    int place = -1;
    for (const QByteArray& line : ContentLines(text)) {
        std::optional<Property> property = ParseLine(line);
        if (!property)
            continue;
        if (IsCardBoundary(*property, "BEGIN")) {
            const bool agent = depth > 0 && !card.isEmpty() && card.last().name == "AGENT";
            if (agent) {
                ++depth;
                continue;
            }
            // A card that begins before the one before it has ended: that one is broken.
            card.clear();
            depth = 1;
            ++place;
            continue;
        }
        if (depth == 0)
            continue;
        if (IsCardBoundary(*property, "END")) {
            if (--depth > 0)
                continue;
            AddressBookPerson person = PersonOf(card);
            card.clear();
            person.Place = place;
            if (person.Identifier.isEmpty() || identifiers.contains(person.Identifier))
                person.Identifier = fileName + QLatin1Char('#') + QString::number(place);
            identifiers.insert(person.Identifier);
            persons.append(std::move(person));
            continue;
        }
        if (depth == 1)
            card.append(std::move(*property));
    }
    return persons;
}

AddressBook::AddressBook(const QString& folder) : folder_(folder) {}

QString AddressBook::Folder() {
    const QSettings settings(QStringLiteral("Ostrelin"), QStringLiteral("Fendrel"));
    const QString folder = settings.value(QStringLiteral("AddressBook/Folder")).toString();
    if (!folder.isEmpty())
        return folder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/contacts");
}

QVector<AddressBookPerson> AddressBook::Contacts(const std::function<bool()>& stop) const {
    QVector<AddressBookPerson> persons;
    if (folder_.isEmpty())
        return persons;
    const QDir folder(folder_);
    if (!folder.exists()) {
        qCInfo(lcAddressBook) << "no address book folder at" << folder_;
        return persons;
    }

    QSet<QString> identifiers;
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        if (info.suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) != 0)
            continue;
        if (stop && stop())
            break;
        if (info.size() > kLargestFile) {
            qCWarning(lcAddressBook) << "passed over, too large for a card file:" << info.fileName();
            continue;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcAddressBook) << "cannot read" << info.fileName() << file.errorString();
            continue;
        }
        for (AddressBookPerson& person : ReadVCards(file.readAll(), info.fileName())) {
            // The same card kept twice (a copied file) must not make both land on one contact.
            QString identifier = person.Identifier;
            for (int n = 2; identifiers.contains(identifier); ++n)
                identifier = info.fileName() + QLatin1Char('#') + QString::number(person.Place) +
                             (n > 2 ? QLatin1Char('#') + QString::number(n) : QString());
            person.Identifier = identifier;
            person.FilePath = info.filePath();
            identifiers.insert(identifier);
            persons.append(std::move(person));
        }
    }
    return persons;
}

QString AddressBook::FileOfCard(const QString& identifier) const {
    if (identifier.isEmpty())
        return {};
    for (const AddressBookPerson& person : Contacts())
        if (person.Identifier == identifier)
            return person.FilePath;
    return {};
}

} // namespace platform
