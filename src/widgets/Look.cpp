/*
 * Gives every window the interface's Helvetica font at a pixel size and sets single palette
 * colours, such as a self-filled white background.
 */
#include "widgets/Look.h"

#include <QWidget>

namespace widgets {

QFont InterfaceFont(int pixels) {
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(pixels);
    return font;
}

void MakeWhite(QWidget* widget) {
    widget->setAutoFillBackground(true);
    SetColor(widget, QPalette::Window, Qt::white);
}

void SetColor(QWidget* control, QPalette::ColorRole role, const QColor& color) {
    // Changes one role on a copy of the control's palette and sets it back, so the other roles
    // stay as they were.
    QPalette palette = control->palette();
    palette.setColor(role, color);
    control->setPalette(palette);
}

} // namespace widgets
