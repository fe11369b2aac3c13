#pragma once
// Keys typed after a click on another box, handed to the program before that click.
//
// A window manager that takes the clicks on a window first (to raise or focus it) holds each
// click back until it has looked at it, while keys typed meanwhile go straight to the window
// with the keyboard: "click box B, type 5, Return" can come as 5, Return, click, and the 5 and
// the Return would go into the box that had the keyboard before the click. The window system's
// times tell the order the user meant. Every key a number box gets is noted with what the box
// was before it (value, text, text cursor, selection, keyboard); a press of the mouse or of a
// tablet's pen on another box or text field, with a window system's time earlier than some of
// those keys (by less than kMostHeldBackMs), puts that box back as it was before the first of
// them, before the press acts, and types those keys again once the press has moved the keyboard:
// at the press's release, at the next key, or once the events waiting then have run. Keys or
// presses without a window system's time are left as they come.
//
// What a key did outside the box stays done: a Return that pressed a dialog's default button, an
// Escape that closed the dialog, a shortcut.
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

class QAbstractSpinBox;
class QKeyEvent;
class QPointF;
class QWidget;
class QWindow;

namespace Util {

// The widget of the program's window under a point of that window (the window itself where no
// control is); null for a window that is not one of the program's widgets.
QWidget* widgetAt(const QWindow* window, const QPointF& at);

// The replay of the keys above, for every event of the application: installed as an event filter
// of the application object after any filter that judges the press by the box's text, so it acts
// first.
class KeyReplay : public QObject {
public:
    using QObject::QObject;

    // The longest a window manager may hold a click back while keys typed after it go through.
    static constexpr std::int32_t kMostHeldBackMs = 5000;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A key typed into a box, and what the box was before it.
    struct NotedKey {
        std::uint32_t time;  // the window system's time of the key
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode, virtualKey, nativeModifiers;
        QString text;
        bool autoRepeat;
        double valueBefore;
        QString textBefore;
        int cursorBefore, selectionStartBefore, selectionLengthBefore;
        bool modifiedBefore;
    };

    void note(QAbstractSpinBox* box, const QKeyEvent& key);
    void pressed(QWindow* window, const QWidget* on, std::uint32_t time);
    void typeHeldKeys();

    QPointer<QAbstractSpinBox> mNotedFor;  // the box the keys of mNoted went into
    std::vector<NotedKey> mNoted;          // since the last press in a window
    std::vector<NotedKey> mHeld;           // keys to type again once the press has acted
    QPointer<QWindow> mHeldFor;            // the window of that press
};

}  // namespace Util
