#pragma once
// Tells of every double-click in a list's viewport, on a row or below the last one: a
// list's own doubleClicked signal only fires on a row.

#include <QObject>

class QAbstractScrollArea;

namespace platform {

class DoubleClickWatcher : public QObject {
    Q_OBJECT
  public:
    // Watches the viewport of the view; the watcher belongs to the view.
    explicit DoubleClickWatcher(QAbstractScrollArea* view);

  Q_SIGNALS:
    void doubleClicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace platform
