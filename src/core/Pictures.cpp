#include "core/Pictures.h"

#include <QDir>

namespace {

QString& folderSetting() {
    static QString folder = QStringLiteral(":/pictures");
    return folder;
}

int loadCount = 0;

// Only an image that actually loaded is kept: a missing or unreadable file leaves the entry
// empty, so the next call tries again instead of remembering the failure for the whole run.
PicturePtr loadInto(PicturePtr& entry, const char* file) {
    ++loadCount;
    QImage image(QDir(folderSetting()).filePath(QLatin1String(file)));
    if (!image.isNull())
        entry = std::make_shared<QImage>(std::move(image));
    return entry;
}

} // namespace

// Paint handlers ask for the same picture several times per repaint, so once an entry holds
// its picture the accessor is one test and a copy of the shared pointer. The entries are
// never released or replaced: every caller may hold on to the picture it was given.
#define FENDREL_PICTURE(name, file)                                                                          \
    PicturePtr name() {                                                                                      \
        static PicturePtr entry;                                                                             \
        return entry ? entry : loadInto(entry, file);                                                        \
    }
#include "core/Pictures.def"
#undef FENDREL_PICTURE

namespace Pictures {

QString Folder() {
    return folderSetting();
}

void SetFolder(const QString& folder) {
    folderSetting() = folder;
}

int LoadCount() {
    return loadCount;
}

} // namespace Pictures
