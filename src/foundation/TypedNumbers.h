#pragma once
// How every number box of the program (QSpinBox, QDoubleSpinBox) takes a typed number.
//
// The number a box shows is the number the program gets once the user leaves the box, by any way
// but Escape, and never key by key ("512" typed over 6 must not apply 5 and 51 on the way):
//
// - Confirmed: Return or Enter; Tab or Backtab (also where no other control takes the keyboard);
//   a press of the mouse or of a tablet's pen anywhere in the program outside the box (any
//   control, one that takes no keyboard as well, a page's tab, the canvas, the menu bar, in any
//   of the program's windows), taken before the press acts, so a click on the canvas paints with
//   the number; a shortcut (Ctrl+S saves the number shown), taken before its command runs. A
//   confirmed number past the range becomes the nearest end of the range.
// - A text that is no number (an emptied box) is never taken, whatever the box's correction
//   mode: the box shows its value again and nothing changes, confirmed or left; a step (arrow
//   key, wheel, spin button) starts from the value.
// - Left: the keyboard goes elsewhere without a confirmation (the pointer leaves the panel, which
//   gives the keyboard to the canvas; another program takes the front; a menu or another popup
//   opens; the page holding the box is switched while its window stays). A number in the range is
//   taken; a number below the minimum, or a text that is no number yet, shows the value again:
//   a "1" on its way to "12" where 3 is the least never becomes 3.
// - Escape shows the value again and changes nothing, then goes on (a dialog still closes). A box
//   hidden with its window (a dialog closing by its close box or Cancel) shows its value again.
// - A press on the box's own slider (a slider whose dynamic property "numberBox" names the box,
//   set in the forms) drops the typed text: the slider's value arrives, not the typed one first.
// - The box's own context menu keeps the typed text waiting; its editing keys (Ctrl+A, C, V, X,
//   Z) stay the box's and are no shortcut.
// - A number past the maximum, typed or pasted, shows as the maximum at once (still to be taken
//   as above); so does, in a box whose range goes below zero, a number past the minimum ("-200"
//   where -180 is the least shows -180 at the last key). Any other text the box refuses stays
//   refused (a minus sign where the range has no negative number).
// - Arrow keys, the wheel, the spin buttons and sliders act at once, a step starting from a typed
//   number. The box's value never holds a half-typed number.
// - Keys typed after a click on another box or text field go where the click puts the keyboard,
//   also when the window system hands them over before the click (KeyReplay.h).
class QCoreApplication;

namespace Util {

// The dynamic property of a slider that names the number box it moves (set in the forms).
inline constexpr char kNumberBoxProperty[] = "numberBox";

// Makes every number box of the application, those made later included, follow the rules
// above, with the key replay of KeyReplay.h. Installed once, where the application object is
// made; a second call does nothing.
void installTypedNumberLimiter(QCoreApplication& application);

}  // namespace Util
