#pragma once
// Placeholder main window until the frame is built.

#include <QMainWindow>

class WINDOW_MAIN : public QMainWindow {
    Q_OBJECT
public:
    static WINDOW_MAIN* Instance();

private:
    WINDOW_MAIN();
};
