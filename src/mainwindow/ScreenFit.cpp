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

QRect ScreenFit::placed(QRect client, QMargins frame, QRect available, QSize minimum) {
    if (available.isEmpty() || client.isEmpty()) return client;
    const QSize room(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
    client.setSize(client.size().boundedTo(room).expandedTo(minimum));
    // Up and left until the frame's far edges are on the free area, then down and right until
    // its near edges are: a window larger than the area keeps its title bar on it.
    const QRect outer = client.marginsAdded(frame);
    const int dx = std::max(available.left() - outer.left(), std::min(0, available.right() - outer.right()));
    const int dy = std::max(available.top() - outer.top(), std::min(0, available.bottom() - outer.bottom()));
    return client.translated(dx, dy);
}

QScreen* ScreenFit::screen() const {
    QScreen* screen = mWindow->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

QMargins ScreenFit::frame() const {
    const QWindow* handle = mWindow->windowHandle();
    const QMargins margins = handle && mWindow->isVisible() ? handle->frameMargins() : QMargins();
    return margins.isNull() ? kUnframed : margins;
}

void ScreenFit::fit() {
    followScreen();
    const QScreen* screen = this->screen();
    if (!screen) return;
    // The minimum leaves room for kUnframed at least: before the window manager has framed the
    // window its frame is not known, and a maximised window's frame is often slimmer than the
    // one it is restored into, which a window manager refuses to do where the minimum does not
    // fit. A larger frame counts once known, at the next move or resize of the framed window.
    // (Without a window manager the room is kept, which costs nothing on a screen with room for
    // the form.)
    const QMargins known = frame();
    const QMargins margins(std::max(known.left(), kUnframed.left()), std::max(known.top(), kUnframed.top()),
                           std::max(known.right(), kUnframed.right()), std::max(known.bottom(), kUnframed.bottom()));
    const QSize frameSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize minimum = fitted(mWanted, screen->availableGeometry().size(), frameSize);
    if (minimum != mWindow->minimumSize()) mWindow->setMinimumSize(minimum);
}

void ScreenFit::keepOnScreen() {
    const QScreen* screen = this->screen();
    if (!screen || (mWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QRect place = placed(mWindow->geometry(), frame(), screen->availableGeometry(), mWindow->minimumSize());
    if (place != mWindow->geometry()) mWindow->setGeometry(place);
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
