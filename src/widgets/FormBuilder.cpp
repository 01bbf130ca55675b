/*
 * Creates controls on a form and registers each one with an AnchorLayout, giving it a name, a
 * design-size rectangle and a set of locks through Place. Build walks a list of rows; std::visit
 * picks the maker for the kind of member pointer in each row, stores the new widget through that
 * pointer, then applies the row's visibility. Makers that take a tab number record it in myTabs.
 * ChainTabs, called once every control exists, sorts those entries and links them into Qt's tab
 * order. The size-taking constructor creates a new layout for the form, so the builder can be used
 * as a temporary.
 */
#include "widgets/FormBuilder.h"

#include "core/Pictures.h"
#include "platform/IconButton.h"
#include "platform/PictureCanvas.h"
#include "platform/SearchField.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace widgets {
namespace {

// The clear button's help tag, the same in every language until the window sets its own.
const char* const kClearSearchTag = "Suchbegriff entfernen";

// Merges the lambdas into one callable whose operator() overloads are chosen by the variant's
// current alternative type.
template <class... Makers> struct Overloaded : Makers... { using Makers::operator()...; };

} // namespace

FormBuilder::FormBuilder(QWidget* form, platform::AnchorLayout* layout) : myForm(form), myLayout(layout) {}

FormBuilder::FormBuilder(QWidget* form, const QSize& designSize)
    : FormBuilder(form, new platform::AnchorLayout(designSize, form)) {}

void FormBuilder::Build(std::initializer_list<FormRow> rows) {
    for (const FormRow& row : rows) {
        // Each alternative points at the window's member pointer, so the maker's result is stored
        // there as well as returned. ClearButtonOf is its own type because a plain IconButton
        // pointer already selects the ordinary icon button maker.
        QWidget* control = std::visit(
            Overloaded{
                [&](QLabel** label) -> QWidget* { return *label = Label(row.spot, row.text, row.look); },
                [&](QListView** list) -> QWidget* {
                    // Lists built from rows always get no frame; direct callers of List choose the
                    // frame themselves.
                    return *list = List(row.spot, QFrame::NoFrame, row.tab);
                },
                [&](platform::IconButton** button) -> QWidget* {
                    return *button = IconButton(row.spot, row.tab);
                },
                [&](ClearButtonOf clear) -> QWidget* { return *clear.button = ClearButton(row.spot); },
                [&](platform::PictureCanvas** canvas) -> QWidget* { return *canvas = Canvas(row.spot); },
                [&](platform::SearchField** field) -> QWidget* {
                    return *field = SearchField(row.spot, row.tab);
                },
                [&](QFrame** band) -> QWidget* { return *band = Band(row.spot, row.look.color); },
            },
            row.member);
        // Runs after the maker, so the row's flag overrides the hidden state ClearButton sets.
        control->setVisible(row.visible);
    }
}

void FormBuilder::Place(QWidget* control, const Spot& spot) {
    // The name is read as a Latin-1 C string.
    control->setObjectName(QString::fromLatin1(spot.name));
    myLayout->AddWidget(control, spot.figures, spot.locks);
}

template <typename Control> Control* FormBuilder::Add(const Spot& spot) {
    // Each control is parented to the form, which owns it from then on.
    auto* control = new Control(myForm);
    Place(control, spot);
    return control;
}

void FormBuilder::Tab(QWidget* control, int tab) {
    // Controls given kNoTab stay out of the tab chain.
    if (tab != kNoTab)
        myTabs.emplace_back(tab, control);
}

void FormBuilder::ChainTabs() {
    // A stable sort keeps controls with equal tab numbers in creation order. For example, A=2,
    // B=1, C=2 gives the chain B→A→C. With fewer than two entries nothing is linked.
    std::stable_sort(myTabs.begin(), myTabs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < myTabs.size(); ++i)
        QWidget::setTabOrder(myTabs[i - 1].second, myTabs[i].second);
}

QLabel* FormBuilder::Label(const Spot& spot, const QString& text, const TextLook& look) {
    const QFont font = InterfaceFont(look.pixels);
    Spot grown = spot;
    // Only grows the height, never shrinks it. A 14-pixel spot with a 16-pixel font line becomes
    // 18 pixels tall.
    if (myKeepDescenders)
        grown.figures.setHeight(std::max(spot.figures.height(), QFontMetrics(font).height() + 2));
    auto* label = Add<QLabel>(grown);
    label->setFocusPolicy(Qt::NoFocus);
    label->setFont(font);
    SetColor(label, QPalette::WindowText, look.color);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(look.wrap);
    label->setAlignment(look.alignment);
    return label;
}

QPushButton* FormBuilder::Button(const Spot& spot, const QString& text, int tab) {
    auto* button = Add<QPushButton>(spot);
    button->setFont(InterfaceFont(12));
    button->setText(text);
    // Keeps the button from becoming the dialog's default, and so answering Enter, just because it
    // has focus.
    button->setAutoDefault(false);
    Tab(button, tab);
    return button;
}

QLineEdit* FormBuilder::Field(const Spot& spot, int tab) {
    auto* field = Add<QLineEdit>(spot);
    field->setFont(InterfaceFont(12));
    // Lifts QLineEdit's default limit of 32767 characters.
    field->setMaxLength(std::numeric_limits<int>::max());
    Tab(field, tab);
    return field;
}

QPlainTextEdit* FormBuilder::Remarks(const Spot& spot, int tab, Qt::ScrollBarPolicy vertical) {
    auto* area = Add<QPlainTextEdit>(spot);
    area->setFont(InterfaceFont(12));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(vertical);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves focus instead of inserting a tab character, so the area takes part in the tab
    // chain.
    area->setTabChangesFocus(true);
    Tab(area, tab);
    return area;
}

QCheckBox* FormBuilder::CheckBox(const Spot& spot, const QString& text, int tab) {
    auto* box = Add<QCheckBox>(spot);
    box->setFont(InterfaceFont(12));
    box->setText(text);
    Tab(box, tab);
    return box;
}

platform::SearchField* FormBuilder::SearchField(const Spot& spot, int tab) {
    auto* field = Add<platform::SearchField>(spot);
    field->setFont(InterfaceFont(12));
    field->setFocusPolicy(Qt::StrongFocus);
    Tab(field, tab);
    return field;
}

platform::IconButton* FormBuilder::IconButton(const Spot& spot, int tab) {
    auto* button = Add<platform::IconButton>(spot);
    button->setFocusPolicy(Qt::StrongFocus);
    Tab(button, tab);
    return button;
}

platform::IconButton* FormBuilder::ClearButton(const Spot& spot) {
    auto* button = Add<platform::IconButton>(spot);
    // Takes no focus and no tab number, so it is skipped by both the mouse-free path and the tab
    // chain.
    button->setFocusPolicy(Qt::NoFocus);
    button->SetPictures(close25(), close25x2());
    button->setToolTip(QString::fromUtf8(kClearSearchTag));
    button->setVisible(false);
    return button;
}

QListView* FormBuilder::List(const Spot& spot, QFrame::Shape frame, int tab) {
    auto* list = Add<QListView>(spot);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setFont(InterfaceFont(12));
    list->setFrameShape(frame);
    // Turns off the macOS focus ring drawn around the list.
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setDragEnabled(false);
    Tab(list, tab);
    return list;
}

platform::PictureCanvas* FormBuilder::Canvas(const Spot& spot) {
    auto* canvas = Add<platform::PictureCanvas>(spot);
    canvas->setFocusPolicy(Qt::NoFocus);
    return canvas;
}

QFrame* FormBuilder::Band(const Spot& spot, const QColor& fill) {
    auto* band = Add<QFrame>(spot);
    band->setFocusPolicy(Qt::NoFocus);
    band->setFrameShape(QFrame::NoFrame);
    // Without auto-fill, the palette colour set next would not be painted as the frame's
    // background.
    band->setAutoFillBackground(true);
    SetColor(band, QPalette::Window, fill);
    return band;
}

} // namespace widgets
