/*
 * Builds the main window's toolbar as a row of QActions in three groups, with an expanding spacer
 * widget between each group and the next. Each item stores its Style in a dynamic property. The
 * constructor appends the items from left to right, so Item(index) follows that order. ItemStyle
 * reads the property back, and IsToolButton uses it to tell buttons from spaces.
 */
#include "mainwindow/TOOLBAR_Main.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace {
// The dynamic property that holds each item's Style as an int.
const char* const kStyleProperty = "Style";
}

TOOLBAR_Main::TOOLBAR_Main(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The toolbar is part of the window's frame: the user cannot hide it from a context menu.
    toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::PreventContextMenu);

    tbNewLease = AppendButton(QStringLiteral("tbNewLease"), PushButton, Fendrel::TEXT_NewLease(),
                              Fendrel::HELP_NewLease(), external32().get());
    tbReturn = AppendButton(QStringLiteral("tbReturn"), PushButton, Fendrel::TEXT_Return(),
                            Fendrel::HELP_Return(), internal32().get());
    // Order matters: with this spacer at index 2, Item(2) is ToolItem1 and Item(3) is tbOverview.
    ToolItem1 = AppendSpace(QStringLiteral("ToolItem1"));
    tbOverview = AppendButton(QStringLiteral("tbOverview"), ToggleButton, Fendrel::TEXT_Overview(),
                              Fendrel::HELP_Overview(), today32().get());
    tbContacts = AppendButton(QStringLiteral("tbContacts"), ToggleButton, Fendrel::TEXT_Contacts(),
                              Fendrel::HELP_Contacts(), contacts32().get());
    tbKeys = AppendButton(QStringLiteral("tbKeys"), ToggleButton, Fendrel::TEXT_Keys(), Fendrel::HELP_Keys(),
                          key32().get());
    ToolItem3 = AppendSpace(QStringLiteral("ToolItem3"));
    tbHelp = AppendButton(QStringLiteral("tbHelp"), PushButton, Fendrel::TEXT_Help(), Fendrel::HELP_Help(),
                          help32().get());
}

int TOOLBAR_Main::Count() const {
    // The count includes the spacer items as well as the buttons.
    return actions().size();
}

QAction* TOOLBAR_Main::Item(int index) const {
    const QList<QAction*> items = actions();
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

TOOLBAR_Main::Style TOOLBAR_Main::ItemStyle(const QAction* item) {
    // A null item reads as FlexibleSpace, so IsToolButton returns false for it. An action without
    // the property reads as 0, which is PushButton.
    return item ? static_cast<Style>(item->property(kStyleProperty).toInt()) : FlexibleSpace;
}

bool TOOLBAR_Main::IsToolButton(const QAction* item) {
    return item && ItemStyle(item) != FlexibleSpace;
}

QAction* TOOLBAR_Main::AppendButton(const QString& name, Style style, const QString& caption,
                                    const QString& helpTag, const QImage* icon) {
    auto* item = new QAction(this);
    item->setObjectName(name);
    item->setProperty(kStyleProperty, static_cast<int>(style));
    item->setEnabled(true);
    // Only toggle buttons keep a checked state; the main window sets that state to match the
    // current view.
    item->setCheckable(style == ToggleButton);
    item->setText(caption);
    item->setToolTip(helpTag);
    // A missing or null picture leaves the button with its text only.
    if (icon && !icon->isNull())
        item->setIcon(QIcon(QPixmap::fromImage(*icon)));
    addAction(item);
    return item;
}

QAction* TOOLBAR_Main::AppendSpace(const QString& name) {
    auto* space = new QWidget(this);
    // Expanding horizontally, the spacer takes up the free width, which pushes the later items
    // toward the right edge.
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QAction* item = addWidget(space);
    item->setObjectName(name);
    item->setProperty(kStyleProperty, static_cast<int>(FlexibleSpace));
    item->setText(QStringLiteral("Untitled"));
    item->setToolTip(QString());
    return item;
}
