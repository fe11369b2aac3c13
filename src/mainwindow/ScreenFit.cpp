#include "mainwindow/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

ScreenFit::ScreenFit(QWidget* window) : QObject(window), mWindow(window), mWanted(window->minimumSize()) {
    window->installEventFilter(this);
    fit();
}

QSize ScreenFit::fitted(QSize wanted, QSize available, QSize frame) {
    if (available.isEmpty()) return wanted;
    const int width = std::max(0, available.width() - std::max(0, frame.width()));
    const int height = std::max(0, available.height() - std::max(0, frame.height()));
    return QSize(std::min(wanted.width(), width), std::min(wanted.height(), height));
}

void ScreenFit::fit() {
    followScreen();
    QScreen* screen = mWindow->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame is known once the window manager has framed the window; until then the window
    // counts as frameless, and the next move or resize of the framed window fits it again.
    QMargins margins;
    if (const QWindow* handle = mWindow->windowHandle(); handle && mWindow->isVisible()) margins = handle->frameMargins();
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize minimum = fitted(mWanted, screen->availableGeometry().size(), frame);
    if (minimum != mWindow->minimumSize()) mWindow->setMinimumSize(minimum);
}

void ScreenFit::followScreen() {
    QWindow* handle = mWindow->windowHandle();
    if (handle && !mScreenChanged) mScreenChanged = connect(handle, &QWindow::screenChanged, this, [this] { fit(); });
    QScreen* screen = mWindow->screen();
    if (screen == mScreen) return;
    disconnect(mAreaChanged);
    mScreen = screen;
    if (screen) mAreaChanged = connect(screen, &QScreen::availableGeometryChanged, this, [this] { fit(); });
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mWindow) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            fit();
            break;
        default:
            break;
        }
    }
    return false;
}
