#pragma once
// The interface's one typeface and its colours, for every window.

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace widgets {

// The blue of headings and the Overview's dark band; the light blue of its pending band.
inline const QColor kDarkBlue{0x21, 0x6B, 0xAA};
inline const QColor kLightBlue{0xD3, 0xE1, 0xF8};

// The interface's typeface at a size in pixels.
QFont InterfaceFont(int pixels);

// A white background that the widget fills itself.
void MakeWhite(QWidget* widget);

// Gives the control one colour of its palette.
void SetColor(QWidget* control, QPalette::ColorRole role, const QColor& color);

} // namespace widgets
