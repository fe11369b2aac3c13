#pragma once
// When to look for edits of the document's settings: after every user action, whatever window
// or control it went to, so that no control needs code of its own to mark the document.
//
// The watch sees every event of the application before its receiver does, and notes the ones a
// user acts with: a button pressed or released, a key, a shortcut, the wheel, a drop, a window
// closed, the keyboard focus leaving a box (which commits a value typed into it). Pointer moves
// are not among them. The window's next tick then has the core compare what the file stores
// with the record it kept (ZonelApp::noticeSettingsEdits). That comparison waits while the
// event loop runs deeper than where the action began: a dialog the action opened has closed,
// and what the action did once it closed is done, before the document is looked at.

#include <QObject>

class EditWatch : public QObject {
public:
    // Watches the whole application from now on, until destroyed.
    explicit EditWatch(QObject* parent);
    ~EditWatch() override;

    // Called by every tick: compares when an action came since the last comparison and the event
    // loop is back where it began.
    void settle();
    // Whether an action waits for its comparison.
    bool pending() const { return mPending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mPending = false;
    // The shallowest event-loop level of the actions since the last comparison.
    int mLevel = 0;
};
