/*
 * Keeps the links between the panels and the main window in file-level variables, so that panels
 * need no pointer to the window. Setters install a dialog, a target or a handler, and the calls
 * forward to whatever is installed at that moment. The state is shared by the whole process and
 * has no locking.
 */
#include "drawers/DrawerHost.h"

#include <QColorDialog>
#include <QPointer>

#include <utility>

namespace {
// QPointer resets itself to null when its object is destroyed, so neither the dialog nor the
// target can dangle; neither is owned here.
QPointer<QColorDialog> gColorDialog;
QPointer<QObject> gColorTarget;
std::function<void()> gShowColorPicker;
std::function<void()> gFocusOnZonels;
std::function<void(int, bool)> gKeyboard;
std::function<void(void*, std::size_t, const std::function<void()>&)> gShowUnconfirmed;
}  // namespace

namespace DrawerHost {

QColorDialog* colorDialog() { return gColorDialog.data(); }
void setColorDialog(QColorDialog* dialog) { gColorDialog = dialog; }

QObject* colorTarget() { return gColorTarget.data(); }
void setColorTarget(QObject* target) { gColorTarget = target; }

// An installed handler replaces the default completely, so it has to show the dialog itself.
void showColorPicker() {
    if (gShowColorPicker) {
        gShowColorPicker();
        return;
    }
    if (gColorDialog) gColorDialog->show();
}

void focusOnZonels() {
    if (gFocusOnZonels) gFocusOnZonels();
}

void keyboard(int key, bool down) {
    if (gKeyboard) gKeyboard(key, down);
}

// The change is made inside show, so a handler must call it for the new value to appear.
void showUnconfirmed(void* field, std::size_t size, const std::function<void()>& show) {
    if (gShowUnconfirmed)
        gShowUnconfirmed(field, size, show);
    else
        show();
}

void setShowColorPickerHandler(std::function<void()> handler) { gShowColorPicker = std::move(handler); }
void setFocusOnZonelsHandler(std::function<void()> handler) { gFocusOnZonels = std::move(handler); }
void setKeyboardHandler(std::function<void(int, bool)> handler) { gKeyboard = std::move(handler); }
void setShowUnconfirmedHandler(std::function<void(void*, std::size_t, const std::function<void()>&)> handler) {
    gShowUnconfirmed = std::move(handler);
}

}  // namespace DrawerHost
