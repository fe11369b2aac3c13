#pragma once
// Keeps a top-level window's minimum size within the screen it is on. The window's form asks for
// a minimum; where the screen's free area, less the frame the window manager puts around the
// window, is smaller, the minimum shrinks to it, so that no part of the window (the bottom scroll
// bar, say) has to lie beyond the screen's edge. It follows the window to another screen and a
// screen's change of size, and learns the frame once the window manager has framed the window.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSize>

class QScreen;
class QWidget;

class ScreenFit : public QObject {
public:
    // Watches `window` (a child of it, going with it); the minimum it asks for now is the one
    // kept whenever the screen has room.
    explicit ScreenFit(QWidget* window);

    // The minimum for a window whose form asks for `wanted`, on a screen whose free area is
    // `available`, in a frame that adds `frame`.
    static QSize fitted(QSize wanted, QSize available, QSize frame);

    // Sets the window's minimum for its screen now.
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followScreen();

    QWidget* mWindow;
    QSize mWanted;
    QPointer<QScreen> mScreen;
    QMetaObject::Connection mScreenChanged;
    QMetaObject::Connection mAreaChanged;
};
