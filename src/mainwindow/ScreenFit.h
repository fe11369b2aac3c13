#pragma once
// Keeps a top-level window within the screen it is on. The window's form asks for a minimum;
// where the screen's free area, less the frame the window manager puts around the window, is
// smaller, the minimum shrinks to it, so that no part of the window (the bottom scroll bar, say)
// has to lie beyond the screen's edge. It follows the window to another screen and a screen's
// change of size, and learns the frame once the window manager has framed the window. Before the
// window is shown, its place can be kept on the free area too: the window manager restores a
// window from maximised to the place it had when it was first shown.

#include <QMargins>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

class ScreenFit : public QObject {
public:
    // Watches `window` (a child of it, going with it); the minimum it asks for now is the one
    // kept whenever the screen has room.
    explicit ScreenFit(QWidget* window);

    // The frame counted for a window the window manager has not framed yet, and the least room
    // its minimum leaves for a frame: the usual title bars and borders. A window manager refuses
    // to maximise a window, or to restore it, where its minimum with the frame is larger than
    // the screen, and the frame is known only once the window is framed.
    static constexpr QMargins kUnframed{8, 40, 8, 8};

    // The minimum for a window whose form asks for `wanted`, on a screen whose free area is
    // `available`, in a frame that adds `frame`.
    static QSize fitted(QSize wanted, QSize available, QSize frame);

    // The place of a window's inside, `client`, moved and if need be shrunk (to no less than
    // `minimum`) so that it lies with its `frame` within the free area `available`; unchanged
    // where it already does.
    static QRect placed(QRect client, QMargins frame, QRect available, QSize minimum);

    // Sets the window's minimum for its screen now.
    void fit();

    // Moves and shrinks the window, when it is neither maximised nor full screen, so that it lies
    // with its frame (kUnframed before it is framed) within the free area of its screen.
    void keepOnScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followScreen();
    QScreen* screen() const;
    // The window's frame: the window manager's once it has framed the window, else kUnframed.
    QMargins frame() const;

    QWidget* mWindow;
    QSize mWanted;
    QPointer<QScreen> mScreen;
    QMetaObject::Connection mScreenChanged;
    QMetaObject::Connection mAreaChanged;
};
