#include "foundation/KeyReplay.h"

#include "foundation/UtilWidgets.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace Util {

QWidget* widgetAt(const QWindow* window, const QPointF& at) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) {
            QWidget* under = top->childAt(at.toPoint());
            return under ? under : top;
        }
    return nullptr;
}

namespace {

double valueOf(const QAbstractSpinBox* box) {
    if (const auto* real = qobject_cast<const QDoubleSpinBox*>(box)) return real->value();
    if (const auto* whole = qobject_cast<const QSpinBox*>(box)) return whole->value();
    return 0.0;
}

void setValueOf(QAbstractSpinBox* box, double v) {
    if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
        real->setValue(v);
    else if (auto* whole = qobject_cast<QSpinBox*>(box))
        whole->setValue(int(v));
}

// Whether a press on the widget gives the keyboard to a control that takes typed text.
bool takesText(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w)) return true;
    return false;
}

bool isPartOf(const QWidget* widget, const QWidget* whole) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == whole) return true;
    return false;
}

}  // namespace

bool KeyReplay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched->isWindowType()) {
            if (!mHeld.empty()) typeHeldKeys();
        } else if (auto* box = qobject_cast<QAbstractSpinBox*>(watched)) {
            note(box, *static_cast<const QKeyEvent*>(event));
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TabletPress:
        // The window hears of a press before the control under it, which takes the keyboard.
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            const auto* press = static_cast<const QSinglePointEvent*>(event);
            pressed(window, widgetAt(window, press->position()), std::uint32_t(press->timestamp()));
        }
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TabletRelease:
        if (!mHeld.empty() && watched->isWindowType()) typeHeldKeys();
        break;
    default: break;
    }
    return false;
}

void KeyReplay::note(QAbstractSpinBox* box, const QKeyEvent& key) {
    const QLineEdit* edit = Util::spinBoxEdit(box);
    if (key.timestamp() == 0 || box->isReadOnly() || !edit) {
        mNoted.clear();
        return;
    }
    const auto time = std::uint32_t(key.timestamp());
    if (mNotedFor != box) mNoted.clear();
    mNotedFor = box;
    // Only the keys of the last kMostHeldBackMs can follow a press still to come.
    std::size_t old = 0;
    while (old < mNoted.size() && std::int32_t(time - mNoted[old].time) >= kMostHeldBackMs) ++old;
    mNoted.erase(mNoted.begin(), mNoted.begin() + std::ptrdiff_t(old));
    mNoted.push_back({time, key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                      key.nativeModifiers(), key.text(), key.isAutoRepeat(), valueOf(box), edit->text(),
                      edit->cursorPosition(), edit->selectionStart(), int(edit->selectedText().size()),
                      edit->isModified()});
}

void KeyReplay::pressed(QWindow* window, const QWidget* on, std::uint32_t time) {
    const std::vector<NotedKey> noted = std::move(mNoted);
    mNoted.clear();
    QAbstractSpinBox* box = mNotedFor;
    if (!box || noted.empty() || time == 0 || !box->isVisible() || isPartOf(on, box) || !takesText(on)) return;
    std::size_t first = 0;
    while (first < noted.size()) {
        const auto after = std::int32_t(noted[first].time - time);
        if (after > 0 && after < kMostHeldBackMs) break;
        ++first;
    }
    if (first == noted.size()) return;
    QLineEdit* edit = Util::spinBoxEdit(box);
    if (!edit) return;
    // The box as it was before the first key typed after the press: a value a key gave it (a
    // Return, a Tab, a step) goes back with a change signal, as any new value does.
    const NotedKey& before = noted[first];
    if (valueOf(box) != before.valueBefore) setValueOf(box, before.valueBefore);
    edit->setText(before.textBefore);
    edit->setCursorPosition(before.cursorBefore);
    if (before.selectionLengthBefore > 0) edit->setSelection(before.selectionStartBefore, before.selectionLengthBefore);
    edit->setModified(before.modifiedBefore);
    if (!box->hasFocus()) box->setFocus(Qt::OtherFocusReason);  // a Tab had moved the keyboard on
    mHeld.assign(noted.begin() + std::ptrdiff_t(first), noted.end());
    mHeldFor = window;
    QTimer::singleShot(0, this, [this] { typeHeldKeys(); });
}

void KeyReplay::typeHeldKeys() {
    const std::vector<NotedKey> held = std::move(mHeld);
    mHeld.clear();
    for (const NotedKey& k : held)
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            if (!mHeldFor) return;
            QKeyEvent again(type, k.key, k.modifiers, k.scanCode, k.virtualKey, k.nativeModifiers, k.text, k.autoRepeat);
            again.setTimestamp(k.time);
            QCoreApplication::sendEvent(mHeldFor, &again);
        }
}

}  // namespace Util
