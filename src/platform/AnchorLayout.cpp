/*
 * Places each child of a container from its figures at the design size and its locks, recomputed
 * each time the layout is given a rectangle. Entries own their layout items: AddWidget wraps a
 * widget, addItem keeps an item at its current geometry locked left and top, and setGeometry runs
 * every entry through Place and shifts it by the rectangle's corner.
 */
#include "platform/AnchorLayout.h"

#include <QWidget>

namespace platform {

AnchorLayout::AnchorLayout(const QSize& designSize, QWidget* parent) : QLayout(parent), myDesign(designSize) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// Deletes the items still held; an item taken out through takeAt belongs to its caller instead.
AnchorLayout::~AnchorLayout() {
    for (const Entry& entry : myEntries)
        delete entry.item;
}

void AnchorLayout::AddWidget(QWidget* widget, const QRect& figures, Locks locks) {
    addChildWidget(widget);
    myEntries.append({new QWidgetItem(widget), figures, locks});
    // Puts the widget at its figures right away, before the first layout pass.
    widget->setGeometry(figures);
    invalidate();
}

// Design 400x300 in a 500x350 container gives dx=100, dy=50: figures (10,20,80,30) locked left and
// right widen to 180; locked right only, they move to left 110.
QRect AnchorLayout::Place(const QRect& figures, Locks locks, const QSize& design, const QSize& container) {
    const int dx = container.width() - design.width();
    const int dy = container.height() - design.height();
    QRect placed = figures;
    if ((locks & LockRight) && (locks & LockLeft))
        placed.setWidth(figures.width() + dx);
    else if (locks & LockRight)
        placed.moveLeft(figures.left() + dx);
    if ((locks & LockBottom) && (locks & LockTop))
        placed.setHeight(figures.height() + dy);
    else if (locks & LockBottom)
        placed.moveTop(figures.top() + dy);
    // A container narrower than the design can make a stretched width negative, say 80-100; it
    // becomes 0.
    if (placed.width() < 0)
        placed.setWidth(0);
    if (placed.height() < 0)
        placed.setHeight(0);
    return placed;
}

void AnchorLayout::addItem(QLayoutItem* item) {
    // Items added without figures stay where the design puts them: at their current geometry.
    myEntries.append({item, item->geometry(), LockLeft | LockTop});
    invalidate();
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
    return index >= 0 && index < myEntries.size() ? myEntries.at(index).item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index) {
    if (index < 0 || index >= myEntries.size())
        return nullptr;
    QLayoutItem* item = myEntries.takeAt(index).item;
    invalidate();
    return item;
}

int AnchorLayout::count() const {
    return myEntries.size();
}

QSize AnchorLayout::sizeHint() const {
    return myDesign;
}

// Zero lets the container shrink below the design size; Place clamps what that would make
// negative.
QSize AnchorLayout::minimumSize() const {
    return QSize(0, 0);
}

void AnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (const Entry& entry : myEntries) {
        const QRect placed =
            Place(entry.figures, entry.locks, myDesign, rect.size()).translated(rect.topLeft());
        // Hidden widgets are placed too, so that they appear in the right spot when shown.
        if (QWidget* widget = entry.item->widget())
            widget->setGeometry(placed);
        else
            entry.item->setGeometry(placed);
    }
}

} // namespace platform
