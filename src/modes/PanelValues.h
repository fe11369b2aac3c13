#pragma once
// Small helpers of the mode panels: a setting shown on a slider (held to the slider's range
// before it becomes a whole number, so that no value overflows an int), and a colour as the
// shared colour dialog holds it.

#include "foundation/QMath.h"

#include <QColor>
#include <QSlider>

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

// A colour in the dialog's 8 bits per channel (each channel x 255, truncated), opaque.
inline QColor dialogColor(const QMath::Vec4& c) {
    auto byte = [](float v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f) : 0; };
    return QColor(byte(c.r), byte(c.g), byte(c.b), 255);
}

}  // namespace PanelValues
