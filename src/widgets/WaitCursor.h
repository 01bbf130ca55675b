#pragma once
// The wait pointer over a window while one step runs; the window's own pointer once the
// step is over, however it ended.

#include <QWidget>

namespace widgets {

class WaitCursor {
  public:
    explicit WaitCursor(QWidget* window) : myWindow(window) { myWindow->setCursor(Qt::WaitCursor); }
    ~WaitCursor() { myWindow->unsetCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    QWidget* myWindow;
};

} // namespace widgets
