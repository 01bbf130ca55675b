#include "platform/AddressBook.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcAddressBook, "fendrel.addressbook")

// A card file larger than this is no address-book card but something else put there.
constexpr qint64 kLargestFile = 64 * 1024 * 1024;
// An inline picture whose text is larger than this is no contact's picture: it is dropped
// unread rather than decoded.
constexpr qsizetype kLargestPictureText = 16 * 1024 * 1024;
// A contact's picture is never shown larger; a larger one is scaled down as it is decoded.
constexpr int kLargestPictureSide = 1024;
// How much of a file is read at a time.
constexpr qsizetype kChunk = 64 * 1024;

struct Property {
    QByteArray group; // upper case, "" when the property has none
    QByteArray name;  // upper case
    QSet<QByteArray> types;
    QByteArray encoding; // upper case
    QByteArray charset;
    QByteArray valueType; // upper case
    QByteArray value;     // as it stands in the file
};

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
    data.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// Only data the card carries inline: a picture at a remote address is never fetched.
QByteArray PhotoBytes(const Property& property) {
    if (property.value.size() > kLargestPictureText) {
        qCWarning(lcAddressBook) << "a card's picture was left out: far too large for a contact's picture";
        return {};
    }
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

// The picture of the bytes, scaled down to a contact picture's largest size; null when the
// bytes are no image.
QImage DecodePicture(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kLargestPictureSide || size.height() > kLargestPictureSide))
        reader.setScaledSize(size.scaled(kLargestPictureSide, kLargestPictureSide, Qt::KeepAspectRatio));
    return reader.read();
}

// A name part as it identifies a person: the same letters in any case, composed or not,
// with any spacing.
QString Normalised(const QString& text) {
    return text.normalized(QString::NormalizationForm_C).simplified().toCaseFolded();
}

// The parts of a structured value, normalised, without the empty parts at its end that
// some exporters write and others leave out.
QString NormalisedParts(const QStringList& parts) {
    QStringList normalised;
    for (const QString& part : parts)
        normalised.append(Normalised(part));
    while (!normalised.isEmpty() && normalised.last().isEmpty())
        normalised.removeLast();
    return normalised.join(QLatin1Char(';'));
}

// The identifier of a card without UID: a digest of what names the person, so that it stays
// the same wherever the card stands and changes only with the name.
QString NameIdentifier(const QString& formattedName, const QStringList& name,
                       const QStringList& organisation) {
    const QString text = Normalised(formattedName) + QChar(0x1F) + NormalisedParts(name) + QChar(0x1F) +
                         NormalisedParts(organisation);
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("name-") + QString::fromLatin1(digest.left(16).toHex());
}

// A person read from a card, with the text its identifier is made from.
struct CardPerson {
    AddressBookPerson person;
    QString identity; // the UID, else the name identifier
    // Nothing to know the person by or to store: a card broken past use.
    bool empty = false;
};

CardPerson PersonOf(const QList<Property>& properties, Pictures pictures) {
    QHash<QByteArray, QString> groupLabels;
    for (const Property& property : properties)
        if (!property.group.isEmpty() && property.name == "X-ABLABEL")
            groupLabels.insert(property.group, Text(property));

    AddressBookPerson person;
    std::optional<QStringList> name;
    std::optional<QStringList> organisation;
    QString formattedName;
    QString uid;
    bool hasPicture = false;
    for (const Property& property : properties) {
        const QByteArray& kind = property.name;
        if (kind == "N" && !name) {
            name = Components(property);
            person.LastName = name->value(0);
            person.FirstName = name->value(1);
        } else if (kind == "ORG" && !organisation) {
            organisation = Components(property);
            person.CompanyName = organisation->value(0);
        } else if (kind == "FN" && formattedName.isEmpty()) {
            formattedName = Text(property);
        } else if (kind == "UID" && uid.isEmpty()) {
            uid = Text(property);
        } else if (kind == "EMAIL") {
            if (const QString address = Text(property); !address.isEmpty())
                person.EmailAddresses.append(address);
        } else if (kind == "TEL") {
            QString number = Text(property);
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            std::optional<QString> ownLabel;
            if (!property.group.isEmpty() && groupLabels.contains(property.group))
                ownLabel = groupLabels.value(property.group);
            if (!number.isEmpty())
                person.PhoneNumbers.append({PhoneLabel(property.types, ownLabel), number});
        } else if (kind == "PHOTO" && !hasPicture && pictures == Pictures::Read) {
            // Only the first picture counts, whether it decodes or not.
            const QByteArray bytes = PhotoBytes(property);
            hasPicture = !bytes.isEmpty();
            person.Picture = DecodePicture(bytes);
        }
    }
    // A card that names nobody in N or ORG (N may be left out since 4.0) still has the
    // name it is shown under.
    if (person.FirstName.isEmpty() && person.LastName.isEmpty() && person.CompanyName.isEmpty())
        person.FirstName = formattedName;
    const bool empty = uid.isEmpty() && person.FirstName.isEmpty() && person.LastName.isEmpty() &&
                       person.CompanyName.isEmpty() && person.EmailAddresses.isEmpty() &&
                       person.PhoneNumbers.isEmpty() && person.Picture.isNull();
    QString identity = uid.isEmpty() ? NameIdentifier(formattedName, name.value_or(QStringList()),
                                                      organisation.value_or(QStringList()))
                                     : uid;
    if (uid.isEmpty())
        person.NameIdentity = identity;
    return {std::move(person), std::move(identity), empty};
}

bool IsCardBoundary(const Property& property, const char* which) {
    return property.name == which && property.value.trimmed().toUpper() == "VCARD";
}

// Gives every card of one read an identifier of its own: its identity text the first time
// it comes, that text and a counter after ("x#2", "x#3"), so one card's identifier depends
// only on the cards before it with the same text.
class Identifiers {
  public:
    QString Next(const QString& identity) {
        int& count = counts_[identity];
        QString identifier = ++count == 1 ? identity : Numbered(identity, count);
        // A UID may happen to read like a numbered one.
        while (given_.contains(identifier))
            identifier = Numbered(identity, ++count);
        given_.insert(identifier);
        return identifier;
    }

  private:
    static QString Numbered(const QString& identity, int count) {
        return identity + QLatin1Char('#') + QString::number(count);
    }
    QHash<QString, int> counts_;
    QSet<QString> given_;
};

// Turns physical lines into content lines, and content lines into cards. A line that begins
// with a blank or a tab continues the one before it (minus that one character), a
// quoted-printable value whose line ends in "=" goes on in the next line, and an inline
// picture may go on in lines that carry nothing but its data, as older exporters write it.
// Every physical line is looked at once, so a card takes time in proportion to its length.
class CardReader {
  public:
    CardReader(Identifiers& identifiers, const TakePerson& take, Pictures pictures = Pictures::Read)
        : identifiers_(identifiers), take_(take), pictures_(pictures) {}

    // One physical line, without its line end. False once the taker wants no more.
    bool Line(QByteArray line) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (hasPending_ && Continues(line))
            return going_;
        if (hasPending_)
            ContentLine(pending_);
        pending_ = std::move(line);
        hasPending_ = true;
        headEnd_ = -1;
        searchedTo_ = 0;
        FindHead();
        return going_;
    }

    // The end of the file: its last content line is complete.
    bool Finish() {
        if (hasPending_)
            ContentLine(pending_);
        hasPending_ = false;
        pending_.clear();
        return going_;
    }

  private:
    bool Continues(const QByteArray& line) {
        if (quotedPrintable_ && pending_.endsWith('=')) {
            pending_.chop(1);
            pending_ += line;
        } else if (line.startsWith(' ') || line.startsWith('\t')) {
            pending_.append(line.constData() + 1, line.size() - 1);
        } else if (base64_ && !line.contains(':') && !line.trimmed().isEmpty()) {
            pending_ += line.trimmed();
            return true; // the head is known already
        } else {
            return false;
        }
        FindHead();
        return true;
    }

    // Looks for the end of the content line's head (its first colon) in what came since the
    // last look; once found, what the head says about the value's encoding is known.
    void FindHead() {
        if (headEnd_ >= 0)
            return;
        const qsizetype colon = pending_.indexOf(':', searchedTo_);
        searchedTo_ = pending_.size();
        if (colon < 0) {
            quotedPrintable_ = base64_ = false;
            return;
        }
        headEnd_ = colon;
        const QByteArray head = pending_.left(colon).toUpper();
        quotedPrintable_ = head.contains("QUOTED-PRINTABLE");
        base64_ = head.contains("BASE64") || head.contains("ENCODING=B");
    }

    void ContentLine(const QByteArray& line) {
        if (!going_)
            return;
        std::optional<Property> property = ParseLine(line);
        if (!property)
            return;
        if (IsCardBoundary(*property, "BEGIN")) {
            const bool agent = depth_ > 0 && !card_.isEmpty() && card_.last().name == "AGENT";
            if (agent) {
                ++depth_;
                return;
            }
            // A card that begins before the one before it has ended: that one is broken.
            card_.clear();
            depth_ = 1;
            return;
        }
        if (depth_ == 0)
            return;
        if (IsCardBoundary(*property, "END")) {
            if (--depth_ > 0)
                return;
            CardPerson read = PersonOf(card_, pictures_);
            card_.clear();
            if (read.empty) {
                qCWarning(lcAddressBook) << "a card was passed over: it gives no person";
                return;
            }
            read.person.Identifier = identifiers_.Next(read.identity);
            going_ = take_(std::move(read.person));
            return;
        }
        if (depth_ == 1)
            card_.append(std::move(*property));
    }

    Identifiers& identifiers_;
    const TakePerson& take_;
    const Pictures pictures_;
    bool going_ = true;
    QByteArray pending_; // the content line under way
    bool hasPending_ = false;
    qsizetype headEnd_ = -1;   // its first colon, -1 while none has come
    qsizetype searchedTo_ = 0; // how far it was searched for one
    bool quotedPrintable_ = false;
    bool base64_ = false;
    QList<Property> card_; // the card under way
    int depth_ = 0;        // above 1 inside a card given as another card's AGENT
};

// Hands each physical line of the bytes to take (the last one too when it has no line end),
// keeping the part of a line that goes on in the next bytes in partial. False when take said
// to stop.
bool SplitLines(const char* data, qsizetype size, QByteArray& partial,
                const std::function<bool(QByteArray&&)>& take) {
    const char* const end = data + size;
    while (data < end) {
        const char* const newline = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
        if (!newline) {
            partial.append(data, end - data);
            break;
        }
        partial.append(data, newline - data);
        if (!take(std::exchange(partial, QByteArray())))
            return false;
        data = newline + 1;
    }
    return true;
}

// A card file open for reading, closed when it goes.
class CardFile {
  public:
    // Opens only a regular file, links followed: a device, a FIFO or a socket is never
    // opened, and the open never waits for a writer. Not open when the file is none, too
    // large, or cannot be read (said in the log).
    explicit CardFile(const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        struct stat status {};
        if (::stat(native.constData(), &status) != 0) {
            qCWarning(lcAddressBook) << "cannot read" << QFileInfo(path).fileName() << std::strerror(errno);
            return;
        }
        if (!IsCardFile(status, path))
            return;
        fd_ = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            qCWarning(lcAddressBook) << "cannot read" << QFileInfo(path).fileName() << std::strerror(errno);
            return;
        }
        // The name may have been pointed elsewhere since it was looked at.
        if (::fstat(fd_, &status) != 0 || !IsCardFile(status, path)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CardFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CardFile(const CardFile&) = delete;
    CardFile& operator=(const CardFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // Reads the file's lines into take, asking stop between lines. False when reading
    // stopped before the end: stop or take said so, or the file failed or outgrew a card
    // file's size as it was read (then its last card is left out as cut off).
    bool ReadLines(const std::function<bool(QByteArray&&)>& take, const StopReading& stop) {
        const std::unique_ptr<char[]> chunk(new char[kChunk]);
        QByteArray partial;
        qint64 total = 0;
        const auto takeAsked = [&](QByteArray&& line) { return !(stop && stop()) && take(std::move(line)); };
        for (;;) {
            if (stop && stop())
                return false;
            const ssize_t got = ::read(fd_, chunk.get(), size_t(kChunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                qCWarning(lcAddressBook)
                    << "a card file could not be read to its end:" << std::strerror(errno);
                return false;
            }
            if (got == 0)
                break;
            total += got;
            if (total > kLargestFile) {
                qCWarning(lcAddressBook) << "a card file was read only in part: it grew too large for one";
                return false;
            }
            if (!SplitLines(chunk.get(), got, partial, takeAsked))
                return false;
        }
        return partial.isEmpty() || takeAsked(std::move(partial));
    }

  private:
    static bool IsCardFile(const struct stat& status, const QString& path) {
        if (!S_ISREG(status.st_mode)) {
            qCWarning(lcAddressBook) << "passed over, not a regular file:" << QFileInfo(path).fileName();
            return false;
        }
        if (status.st_size > kLargestFile) {
            qCWarning(lcAddressBook) << "passed over, too large for a card file:"
                                     << QFileInfo(path).fileName();
            return false;
        }
        return true;
    }

    int fd_ = -1;
};

} // namespace

std::optional<QImage> AddressBookPerson::Image() const {
    if (Picture.isNull())
        return std::nullopt;
    return Picture;
}

QVector<AddressBookPerson> ReadVCards(const QByteArray& content) {
    QVector<AddressBookPerson> persons;
    Identifiers identifiers;
    const TakePerson take = [&persons](AddressBookPerson&& person) {
        persons.append(std::move(person));
        return true;
    };
    CardReader reader(identifiers, take);
    const qsizetype bom = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QByteArray partial;
    SplitLines(content.constData() + bom, content.size() - bom, partial,
               [&reader](QByteArray&& line) { return reader.Line(std::move(line)); });
    if (!partial.isEmpty())
        reader.Line(std::move(partial));
    reader.Finish();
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

namespace {

// The .vcf files of the folder, in name order.
QStringList CardFiles(const QString& path) {
    if (path.isEmpty())
        return {};
    const QDir folder(path);
    if (!folder.exists()) {
        qCInfo(lcAddressBook) << "no address book folder at" << path;
        return {};
    }
    QStringList files;
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::System, QDir::Name))
        if (info.suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0)
            files.append(info.filePath());
    return files;
}

} // namespace

void AddressBook::ForEachPerson(const TakePerson& take, const StopReading& stop, Pictures pictures) const {
    Identifiers identifiers;
    for (const QString& path : CardFiles(folder_)) {
        if (stop && stop())
            return;
        CardFile file(path);
        if (!file.IsOpen())
            continue;
        bool going = true;
        const TakePerson withPath = [&](AddressBookPerson&& person) {
            person.FilePath = path;
            going = take(std::move(person));
            return going;
        };
        CardReader reader(identifiers, withPath, pictures);
        bool first = true;
        const bool whole = file.ReadLines(
            [&](QByteArray&& line) {
                if (first && line.startsWith("\xEF\xBB\xBF"))
                    line.remove(0, 3);
                first = false;
                return reader.Line(std::move(line));
            },
            stop);
        if (whole)
            reader.Finish();
        if (!going)
            return;
    }
}

QVector<AddressBookPerson> AddressBook::Contacts(const StopReading& stop) const {
    QVector<AddressBookPerson> persons;
    ForEachPerson(
        [&persons](AddressBookPerson&& person) {
            persons.append(std::move(person));
            return true;
        },
        stop);
    return persons;
}

int AddressBook::CountCards(const StopReading& stop) const {
    int cards = 0;
    for (const QString& path : CardFiles(folder_)) {
        if (stop && stop())
            break;
        CardFile file(path);
        if (file.IsOpen())
            file.ReadLines(
                [&cards](QByteArray&& line) {
                    if (line.size() < 32 && line.trimmed().toUpper().endsWith("BEGIN:VCARD"))
                        ++cards;
                    return true;
                },
                stop);
    }
    return cards;
}

QString AddressBook::FileOfCard(const QString& identifier) const {
    if (identifier.isEmpty())
        return {};
    QString file;
    ForEachPerson([&](AddressBookPerson&& person) {
        if (person.Identifier != identifier)
            return true;
        file = person.FilePath;
        return false;
    });
    if (file.isEmpty())
        return {};
    // Only a file of the folder itself is handed to another program, never one elsewhere
    // that a link in the folder points to.
    const QString inside = QFileInfo(folder_).canonicalFilePath();
    const QFileInfo resolved(QFileInfo(file).canonicalFilePath());
    if (inside.isEmpty() || !resolved.isFile() ||
        !resolved.filePath().startsWith(inside + QLatin1Char('/'))) {
        qCWarning(lcAddressBook) << "not opened, the card's file lies outside the address book:"
                                 << QFileInfo(file).fileName();
        return {};
    }
    return file;
}

} // namespace platform
