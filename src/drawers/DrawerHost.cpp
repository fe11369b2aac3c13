#include "drawers/DrawerHost.h"

#include <QColorDialog>
#include <QPointer>

#include <utility>

namespace {
QPointer<QColorDialog> gColorDialog;
QPointer<QObject> gColorTarget;
std::function<void()> gShowColorPicker;
std::function<void()> gFocusOnZonels;
std::function<void(int, bool)> gKeyboard;
}  // namespace

namespace DrawerHost {

QColorDialog* colorDialog() { return gColorDialog.data(); }
void setColorDialog(QColorDialog* dialog) { gColorDialog = dialog; }

QObject* colorTarget() { return gColorTarget.data(); }
void setColorTarget(QObject* target) { gColorTarget = target; }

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

void setShowColorPickerHandler(std::function<void()> handler) { gShowColorPicker = std::move(handler); }
void setFocusOnZonelsHandler(std::function<void()> handler) { gFocusOnZonels = std::move(handler); }
void setKeyboardHandler(std::function<void(int, bool)> handler) { gKeyboard = std::move(handler); }

}  // namespace DrawerHost
