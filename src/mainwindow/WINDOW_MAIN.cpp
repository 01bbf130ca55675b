#include "mainwindow/WINDOW_MAIN.h"

WINDOW_MAIN* WINDOW_MAIN::Instance()
{
    static WINDOW_MAIN* window = nullptr;
    if (!window) {
        window = new WINDOW_MAIN;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    return window;
}

WINDOW_MAIN::WINDOW_MAIN()
{
    setWindowTitle("Fendrel");
    resize(706, 400);
}
