#pragma once
// Small helpers of the mode panels: a setting shown on a slider (held to the slider's range
// before it becomes a whole number, so that no value overflows an int), a setting shown in a
// number box the user may be typing into, and a colour as the shared colour dialog holds it.

#include "foundation/QMath.h"
#include "foundation/UtilWidgets.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QString>

#include <algorithm>
#include <cmath>

namespace PanelValues {

inline double limited(const QSlider* slider, double v) {
    if (!std::isfinite(v)) return v > 0 ? slider->maximum() : slider->minimum();
    return std::clamp(v, static_cast<double>(slider->minimum()), static_cast<double>(slider->maximum()));
}

// The slider position nearest to v.
inline int roundedPosition(const QSlider* slider, double v) { return static_cast<int>(std::lround(limited(slider, v))); }

// The slider position of v with its fraction dropped.
inline int truncatedPosition(const QSlider* slider, double v) { return static_cast<int>(std::trunc(limited(slider, v))); }

// The slider position of a value already counted in slider steps: moved 1e-3 of a step away
// from zero before it is truncated, so that a value set from position v shows v again (0.29 is
// stored as 0.28999999); 0 for a value that is not finite.
inline int nudgedPosition(double steps) {
    if (!std::isfinite(steps)) return 0;
    steps += steps >= 0.0 ? 1e-3 : -1e-3;
    return static_cast<int>(std::trunc(std::clamp(steps, -1.0e6, 1.0e6)));
}

// Whether the user is typing into the box: its text was edited since the box last showed a
// value (Return takes the text and ends that), and the box has the keyboard or is `from`, the
// sender of the change the panel is handling (a box typed into by the keys sent to it).
inline bool isBeingTyped(const QAbstractSpinBox* box, const QObject* from) {
    const QLineEdit* edit = Util::spinBoxEdit(box);
    return edit && edit->isModified() && (from == box || box->hasFocus());
}

// What a number box shows (and reports as its value) once it is set to v.
inline double boxShows(const QDoubleSpinBox* box, double v) {
    const double rounded = QString::number(v, 'f', box->decimals()).toDouble();
    return std::clamp(rounded, box->minimum(), box->maximum());
}

// Shows v in a number box unless the user is typing into it: the text under the cursor stays as
// typed until the user confirms it ("0" on its way to "0.6" must not turn into "0.00").
// A box that already holds what v would show keeps its text as well.
inline void showValue(QDoubleSpinBox* box, double v, const QObject* from) {
    if (isBeingTyped(box, from)) return;
    if (!std::isfinite(v) || box->value() != boxShows(box, v)) box->setValue(v);
}

inline void showValue(QSpinBox* box, int v, const QObject* from) {
    if (!isBeingTyped(box, from)) box->setValue(v);
}

// A colour in the dialog's 8 bits per channel (each channel x 255, truncated), opaque.
inline QColor dialogColor(const QMath::Vec4& c) {
    auto byte = [](float v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f) : 0; };
    return QColor(byte(c.r), byte(c.g), byte(c.b), 255);
}

}  // namespace PanelValues
