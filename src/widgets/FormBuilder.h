#pragma once
// The one builder of every window's controls: each control named (its objectName), placed
// by its figures in the form's anchor layout with the edges it keeps its distance to, in
// the interface's font, and chained into the keyboard order by its tab index. A fixed form
// can also be given as a table of rows, one per control, in stacking order.

#include "platform/AnchorLayout.h"
#include "widgets/Look.h"

#include <QColor>
#include <QFrame>
#include <QRect>
#include <QString>

#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace platform {
class IconButton;
class PictureCanvas;
class SearchField;
} // namespace platform

namespace widgets {

// A control's name, its figures in the form's design size and the edges it is locked to.
struct Spot {
    const char* name;
    QRect figures;
    platform::Locks locks = platform::LockLeft | platform::LockTop;
};

// How a label's text looks.
struct TextLook {
    int pixels = 12;
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = false;
};

// The captions of the record editors, centred in their line, and the blue heading of a sheet.
inline const TextLook kCaption{12, Qt::black, Qt::AlignLeft | Qt::AlignVCenter};
inline const TextLook kSheetHeader{25, kDarkBlue, Qt::AlignLeft | Qt::AlignVCenter};

// The clear button beside a search field (an icon button of its own kind).
struct ClearButtonOf {
    platform::IconButton** button;
};

// One control of a form's table: the member that receives it (its type says what is
// made), where it goes, whether it shows from the start and its place in the keyboard
// order. A label takes its text and look from the row, a band its fill from look.color.
struct FormRow {
    std::variant<QLabel**, QListView**, platform::IconButton**, ClearButtonOf, platform::PictureCanvas**,
                 platform::SearchField**, QFrame**>
        member;
    Spot spot;
    bool visible = true;
    int tab = -1;
    QString text = QString();
    TextLook look = TextLook();
};

class FormBuilder {
  public:
    // No place in the keyboard order.
    static constexpr int kNoTab = -1;

    FormBuilder(QWidget* form, platform::AnchorLayout* layout);
    // Gives the form an anchor layout of its design size.
    FormBuilder(QWidget* form, const QSize& designSize);

    platform::AnchorLayout* Layout() const { return myLayout; }

    // Makes the rows' controls in their order, which is also their stacking order.
    void Build(std::initializer_list<FormRow> rows);

    // From now on a label's line of text keeps its descenders and underscores: where its box
    // is lower than the font's line, it grows downwards.
    void KeepDescenders() { myKeepDescenders = true; }

    // Labels take no focus.
    QLabel* Label(const Spot& spot, const QString& text, const TextLook& look = TextLook());
    QPushButton* Button(const Spot& spot, const QString& text, int tab = kNoTab);
    // A text field without length limit: what is typed is kept whole.
    QLineEdit* Field(const Spot& spot, int tab);
    // Tab leaves the area, so the keyboard order goes on past it.
    QPlainTextEdit* Remarks(const Spot& spot, int tab, Qt::ScrollBarPolicy vertical);
    QCheckBox* CheckBox(const Spot& spot, const QString& text, int tab);
    platform::SearchField* SearchField(const Spot& spot, int tab = kNoTab);
    platform::IconButton* IconButton(const Spot& spot, int tab);
    // Hidden until its field holds text, no focus, the close picture and its help tag.
    platform::IconButton* ClearButton(const Spot& spot);
    // A one-column list of whole rows, without horizontal scrolling.
    QListView* List(const Spot& spot, QFrame::Shape frame, int tab = kNoTab);
    platform::PictureCanvas* Canvas(const Spot& spot);
    // A plain filled rectangle.
    QFrame* Band(const Spot& spot, const QColor& fill);
    // Names and places a control made elsewhere.
    void Place(QWidget* control, const Spot& spot);

    void Tab(QWidget* control, int tab);
    // Chains the controls given a tab index, in the order of their indices.
    void ChainTabs();

  private:
    template <typename Control> Control* Add(const Spot& spot);

    QWidget* myForm;
    platform::AnchorLayout* myLayout;
    std::vector<std::pair<int, QWidget*>> myTabs;
    bool myKeepDescenders = false;
};

} // namespace widgets
