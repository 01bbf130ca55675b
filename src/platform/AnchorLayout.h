#pragma once
// Places child widgets from fixed figures (left, top, width, height at a design size of the
// container) and the edges each one is locked to. On resize a widget keeps its distance to
// every locked edge; locked on opposite edges it stretches, locked on neither it stays put.

#include <QLayout>
#include <QList>
#include <QRect>

namespace platform {

enum Lock { LockNone = 0, LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };
using Locks = int;

class AnchorLayout : public QLayout {
    Q_OBJECT
  public:
    // designSize: the container's size that the figures were given for.
    explicit AnchorLayout(const QSize& designSize, QWidget* parent = nullptr);
    ~AnchorLayout() override;

    void AddWidget(QWidget* widget, const QRect& figures, Locks locks);
    // Where a widget with these figures and locks goes in a container of the given size.
    static QRect Place(const QRect& figures, Locks locks, const QSize& design, const QSize& container);

    QSize DesignSize() const { return myDesign; }

    // QLayout
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    struct Entry {
        QLayoutItem* item;
        QRect figures;
        Locks locks;
    };
    QList<Entry> myEntries;
    QSize myDesign;
};

} // namespace platform
