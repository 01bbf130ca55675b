#pragma once
// The interface pictures. Each accessor loads its PNG on first use and keeps it for the
// rest of the run; a picture that cannot be loaded gives nullptr and is tried again on
// the next call.

#include <QImage>
#include <QString>

#include <memory>

using PicturePtr = std::shared_ptr<QImage>;

#define FENDREL_PICTURE(name, file) PicturePtr name();
#include "core/Pictures.def"
#undef FENDREL_PICTURE

namespace Pictures {
// The folder the pictures are read from; ":/pictures" (embedded) unless a test sets another.
QString Folder();
void SetFolder(const QString& folder);
// For tests: how often a picture file was opened.
int LoadCount();
} // namespace Pictures
