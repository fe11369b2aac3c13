#pragma once
// What the display-mode panels need of the main window and of the core's keyboard handling:
// the shared colour dialog, its current target, showing it, giving the focus back to the canvas
// and passing a key to the core. The main window registers its dialog here when it makes it
// and may install its own handlers; until then showColorPicker only shows the dialog, and
// focusOnZonels and keyboard do nothing.

#include <cstddef>
#include <functional>

class QColorDialog;
class QObject;

namespace DrawerHost {

// The shared colour dialog (null until registered, and again once it is destroyed).
QColorDialog* colorDialog();
void setColorDialog(QColorDialog* dialog);

// The one object that acts on the dialog's colours: the main window or one panel.
QObject* colorTarget();
void setColorTarget(QObject* target);

// Shows the shared colour dialog (callers make themselves the target first).
void showColorPicker();
// A change of a value of the document (`size` bytes at `field`) that `show` makes as the colour
// dialog's preview: until the user's OK the document keeps the value of before (what is saved,
// autosaved and asked about), and the dialog's Cancel brings it back. Without a handler, `show`
// alone runs.
void showUnconfirmed(void* field, std::size_t size, const std::function<void()>& show);
// Gives the keyboard focus back to the canvas.
void focusOnZonels();
// Passes a key press (down) or release to the core's keyboard handling.
void keyboard(int key, bool down);

// Handlers the main window and the core install; an empty function restores the default.
void setShowColorPickerHandler(std::function<void()> handler);
void setFocusOnZonelsHandler(std::function<void()> handler);
void setKeyboardHandler(std::function<void(int, bool)> handler);
void setShowUnconfirmedHandler(std::function<void(void*, std::size_t, const std::function<void()>&)> handler);

}  // namespace DrawerHost
