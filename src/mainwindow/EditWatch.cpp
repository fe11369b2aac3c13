/*
 * Notes user input in an application-wide event filter and leaves the settings comparison to
 * settle(), which acts once the event loop has unwound to the level noted.
 */
#include "mainwindow/EditWatch.h"

#include "core/ZonelApp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>

namespace {

int loopLevel() { return QThread::currentThread()->loopLevel(); }

bool isUserAction(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::Close:
    case QEvent::FocusOut:
        return true;
    default:
        return false;
    }
}

}  // namespace

EditWatch::EditWatch(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

EditWatch::~EditWatch() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool EditWatch::eventFilter(QObject*, QEvent* event) {
    if (isUserAction(event->type())) {
        const int level = loopLevel();
        // A click at level 1 opens a dialog running at level 2: clicks inside it keep 1, so
        // settle() waits until the dialog's loop ends.
        mLevel = mPending ? std::min(mLevel, level) : level;
        mPending = true;
    }
    // The event goes on to its receiver; the watch just observes.
    return false;
}

void EditWatch::settle() {
    if (!mPending || loopLevel() > mLevel) return;
    // Cleared before the call, so that an action noted during the comparison gets its own.
    mPending = false;
    ZonelApp::instance().noticeSettingsEdits();
}
