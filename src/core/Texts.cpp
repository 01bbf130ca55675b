// The localized text constants of the application object and the installation of the
// translation for the system language.

#include "core/Fendrel.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTranslator>

#include <iterator>

namespace {

struct BuiltIn {
    const char* name;
    const char* text;
};

constexpr BuiltIn kBuiltIns[] = {
#define FENDREL_TEXT(name, text) {#name, text},
#include "core/TextConstants.def"
#undef FENDREL_TEXT
};

// qtTrId gives the id itself back when no installed translator knows it. A translator that
// knows the id but gives an empty text is a deliberate empty translation (a Quit item
// without shortcut) and must not be confused with a missing one, so only the id itself
// selects the built-in text.
QString Lookup(const char* key, const char* builtIn) {
    const QString translated = qtTrId(key);
    if (translated == QLatin1String(key))
        return QString::fromUtf8(builtIn);
    return translated;
}

// The installed translator belongs to the application object and goes with it; a second
// call while it is installed installs nothing more.
QPointer<QTranslator> g_translator;

// The first of the user's interface languages that the program carries decides: German
// installs the German translation, English keeps the built-in texts. A language the program
// does not carry is passed over, so "fr:de" still gives German rather than English.
bool WantsGerman() {
    const QStringList languages = QLocale::system().uiLanguages();
    for (const QString& tag : languages) {
        const QLocale::Language language = QLocale(tag).language();
        if (language == QLocale::German)
            return true;
        if (language == QLocale::English)
            return false;
    }
    return QLocale::system().language() == QLocale::German;
}

} // namespace

#define FENDREL_TEXT(name, text)                                                                             \
    QString Fendrel::name(const QString&) {                                                                  \
        return Lookup("Fendrel." #name, text);                                                               \
    }
#include "core/TextConstants.def"
#undef FENDREL_TEXT

QString Fendrel::InstallTranslation() {
    if (QCoreApplication::instance() && !g_translator && WantsGerman()) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QStringLiteral(":/translations/fendrel_de.qm")) &&
            QCoreApplication::installTranslator(translator)) {
            g_translator = translator;
            // Qt's own dialogs (the print dialog, the standard buttons) follow in German.
            auto* toolkit = new QTranslator(QCoreApplication::instance());
            if (toolkit->load(QStringLiteral("qtbase_de"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                QCoreApplication::installTranslator(toolkit);
            else
                delete toolkit;
        } else {
            // Without its translation the program still runs, in the built-in texts.
            delete translator;
        }
    }
    return CurrentLanguage();
}

QString Fendrel::BuiltInText(const QString& name) {
    for (const BuiltIn& entry : kBuiltIns) {
        if (name == QLatin1String(entry.name))
            return QString::fromUtf8(entry.text);
    }
    return QString();
}

QStringList Fendrel::ConstantNames() {
    QStringList names;
    names.reserve(std::size(kBuiltIns));
    for (const BuiltIn& entry : kBuiltIns)
        names.append(QString::fromLatin1(entry.name));
    return names;
}
