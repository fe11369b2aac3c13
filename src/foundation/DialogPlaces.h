#pragma once
// Where the program's dialogs open.
//
// A dialog opens where a dialog of its kind was when it last closed in this run: where it was
// centred at its first opening, or where the user dragged it. Its frame comes back to the same
// place under every window manager, and the user sees no jump.
//
// Rules:
// - The first opening of a kind is the toolkit's (centred over the parent window).
// - The place kept is that of the dialog's inside (the client window), which the window manager
//   takes as it is (the dialogs have static window gravity) and frames the same way each time,
//   so the frame lands where it was. The place of the frame would not do: the toolkit turns it
//   into the inside's place through the frame's size as the toolkit last knew it, which it
//   forgets when the dialog hides, and the window manager would put the inside where the frame
//   was, a title bar lower at every opening.
// - The place is asked for at every opening, even when the toolkit believes the window is there
//   already: a window manager that lets a dialog go leaves the inside where the frame was.
// - A place on no screen any more (a screen unplugged) is left to the toolkit.
// - Dialogs that are made anew at each opening share their kind's place.

class QString;
class QWidget;

namespace DialogPlaces {

// Keeps the dialog's place from now on. kind names the dialogs that share one place; empty, it
// is the dialog's class name (a class with a meta-object of its own: a plain QDialog needs a
// kind). The keeper belongs to the dialog and goes with it.
void keep(QWidget* dialog, const QString& kind);
void keep(QWidget* dialog);

}  // namespace DialogPlaces
