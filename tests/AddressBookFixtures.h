/*
 * Builds vCard test data in memory: three builders each return one exporter's file as bytes, with
 * pictures drawn fresh and base64-encoded on each call. ExpectedContacts gives, card by card in
 * the order the files and their cards stand, what a reader should make of them, and
 * WriteExporterFolder writes the three files side by side for a test to read or sync.
 */
#pragma once
// A small address book as common exporters write it: a 2.1 card with quoted-printable
// values in two charsets and an inline picture in unindented lines; two 3.0 cards with
// grouped, custom-labelled numbers, escapes, a folded line and no UID on the second; two
// 4.0 cards with tel: and data: values, a remote picture and a first name only. Used by the
// reader's tests and by the sync's.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

namespace fixtures {

// A square PNG picture of the given side, as base64.
inline QByteArray PngBase64(int side, const QColor& colour) {
    // One colour fills the whole square; Expected keeps only its side, so a test can check the
    // picture's size without knowing the encoded bytes.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    // The buffer writes straight into png, which then holds the whole PNG file.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

// Splits base64 into lines, each starting with the given prefix.
inline QByteArray Wrapped(const QByteArray& data, int width, const QByteArray& prefix) {
    // Cuts data into chunks of width bytes, each on its own CRLF-ended line after the prefix: 130
    // bytes at width 60 give lines of 60, 60 and 10. Empty data gives no lines.
    QByteArray lines;
    for (int at = 0; at < data.size(); at += width)
        lines += prefix + data.mid(at, width) + "\r\n";
    return lines;
}

// The picture's lines carry no leading space and an empty line ends them; the ORG value runs on to
// the next line after a trailing '=' soft break.
inline QByteArray Card21() {
    return QByteArray("BEGIN:VCARD\r\n"
                      "VERSION:2.1\r\n"
                      "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=F6rg;;;\r\n"
                      "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=F6rg M=FCller\r\n"
                      "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gro=C3=9Fe B=C3=A4=\r\n"
                      "ckerei;Verkauf\r\n"
                      "TEL;CELL;PREF:+49 170 1111111\r\n"
                      "TEL;WORK;VOICE:+49 30 2222222\r\n"
                      "TEL;WORK;FAX:+49 30 2222229\r\n"
                      "TEL;HOME;FAX:+49 30 3333339\r\n"
                      "TEL;PAGER:+49 30 4444444\r\n"
                      "TEL;HOME;VOICE:+49 30 5555555\r\n"
                      "EMAIL;PREF;INTERNET:joerg@baeckerei.example\r\n"
                      "EMAIL;INTERNET:privat@example.org\r\n"
                      "PHOTO;ENCODING=BASE64;TYPE=PNG:\r\n") +
           Wrapped(PngBase64(8, Qt::red), 60, "") +
           "\r\n"
           "UID:21-joerg\r\n"
           "END:VCARD\r\n";
}

// Wrapped gives every line a leading space, and mid(1) drops the first: the first 74 bytes stay on
// the PHOTO line and the rest follow as folded continuation lines. The second card carries no UID,
// so its identifier in Expected does not come from the file.
inline QByteArray Cards30() {
    return QByteArray("BEGIN:VCARD\r\n"
                      "VERSION:3.0\r\n"
                      "PRODID:-//Exporter//EN\r\n"
                      "N:Berger;Anna;Maria;Dr.;\r\n"
                      "FN:Dr. Anna Maria Ber\r\n"
                      " ger\r\n"
                      "ORG:Berger\\, Kuhn & Partner;Recht\r\n"
                      "item1.EMAIL;type=INTERNET;type=pref:anna@berger.example\r\n"
                      "item1.X-ABLabel:_$!<Other>!$_\r\n"
                      "EMAIL;type=INTERNET;type=WORK:a.berger@kanzlei.example\r\n"
                      "item2.TEL;type=pref:+49 89 100\r\n"
                      "item2.X-ABLabel:_$!<Main>!$_\r\n"
                      "item3.TEL:+49 89 101\r\n"
                      "item3.X-ABLabel:main\r\n"
                      "item4.TEL;type=CELL:+49 171 999\r\n"
                      "item4.X-ABLabel:Dienst-Handy\r\n"
                      "TEL;type=IPHONE;type=CELL;type=VOICE:+49 171 200\r\n"
                      "TEL;type=WORK;type=VOICE:+49 89 300\r\n"
                      "TEL;type=WORK;type=FAX:+49 89 301\r\n"
                      "PHOTO;ENCODING=b;TYPE=JPEG:") +
           Wrapped(PngBase64(9, Qt::green), 74, " ").mid(1) +
           "UID:5A1F0C44-7B7E-4C4B-9A40-3C1E2E1F0001\r\n"
           "END:VCARD\r\n"
           "BEGIN:VCARD\r\n"
           "VERSION:3.0\r\n"
           "N:;;;;\r\n"
           "FN:Acme Schlüsseldienst\r\n"
           "ORG:Acme Schlüsseldienst;\r\n"
           "TEL;type=MAIN:+49 40 777\r\n"
           "X-ABShowAs:COMPANY\r\n"
           "END:VCARD\r\n";
}

// Lines here end in a bare LF. The first picture sits unwrapped in a data: URI on one line; the
// second card's picture is only a remote address, so Expected gives it side 0.
inline QByteArray Cards40() {
    return QByteArray("BEGIN:VCARD\n"
                      "VERSION:4.0\n"
                      "UID:urn:uuid:0b6a2f5e-1111-4c5e-8d2a-4a0e6f1d0002\n"
                      "FN:Jonas Keller\n"
                      "N:Keller;Jonas;;;\n"
                      "EMAIL;TYPE=work:jonas@keller.example\n"
                      "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+49-160-5550100\n"
                      "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+49-30-5550101\n"
                      "TEL;VALUE=uri;TYPE=\"work,fax\":tel:+49-30-5550102\n"
                      "TEL;VALUE=uri;TYPE=home:tel:+49-30-5550103\n"
                      "PHOTO:data:image/png;base64,") +
           PngBase64(10, Qt::blue) +
           "\n"
           "END:VCARD\n"
           "BEGIN:VCARD\n"
           "VERSION:4.0\n"
           "UID:urn:uuid:0b6a2f5e-1111-4c5e-8d2a-4a0e6f1d0003\n"
           "FN:Lena\n"
           "N:;Lena;;;\n"
           "PHOTO;MEDIATYPE=image/jpeg:https://photos.example/lena.jpg\n"
           "END:VCARD\n";
}

// One contact as a reader should build it from a card; empty strings stand for fields the card
// leaves unset.
struct Expected {
    QString identifier;
    bool naturalPerson;
    QString vorname, nachname, firma, email, mobile, telefon, telefon2, telefax;
    int pictureSide; // 0: no picture
};

// What each card of the folder gives a contact.
inline QList<Expected> ExpectedContacts() {
    // Order follows WriteExporterFolder's files and the cards within each, one Expected per card,
    // five in all.
    return {
        {"21-joerg", true, "Jörg", "Müller", "Große Bäckerei", "joerg@baeckerei.example", "+49 170 1111111",
         "", "+49 30 2222222", "+49 30 2222229", 8},
        {"5A1F0C44-7B7E-4C4B-9A40-3C1E2E1F0001", true, "Anna", "Berger", "Berger, Kuhn & Partner",
         "anna@berger.example", "+49 171 200", "+49 89 101", "+49 89 300", "+49 89 301", 9},
        {"name-ff380792f7441d71510312b5d9778bf3", false, "", "", "Acme Schlüsseldienst", "", "", "+49 40 777",
         "", "", 0},
        {"urn:uuid:0b6a2f5e-1111-4c5e-8d2a-4a0e6f1d0002", true, "Jonas", "Keller", "", "jonas@keller.example",
         "+49-160-5550100", "", "+49-30-5550101", "+49-30-5550102", 10},
        {"urn:uuid:0b6a2f5e-1111-4c5e-8d2a-4a0e6f1d0003", true, "Lena", "", "", "", "", "", "", "", 0},
    };
}

// True only when every byte reached the file; an existing file is truncated by WriteOnly.
inline bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Writes the three exporters' files into the folder, which is made when missing.
inline bool WriteExporterFolder(const QString& folder) {
    // Stops at the first failure, leaving the files after it unwritten.
    return QDir().mkpath(folder) && WriteFile(folder + "/21-phone.vcf", Card21()) &&
           WriteFile(folder + "/30-apple.vcf", Cards30()) && WriteFile(folder + "/40-modern.vcf", Cards40());
}

} // namespace fixtures
