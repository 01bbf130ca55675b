#include "platform/SearchField.h"

namespace platform {

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
    SetRoundedBezel();
}

void SearchField::SetRoundedBezel() {
    // Radius of half the height of the 24-pixel field gives the capsule of a search field.
    setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #B4B4B4; border-radius: 11px; padding: 0px 9px;"
                       " background: #FFFFFF; color: #000000; }"
                       "QLineEdit:focus { border: 2px solid #7AA7DA; padding: 0px 8px; }"));
}

} // namespace platform
