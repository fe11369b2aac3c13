#pragma once
#include "foundation/QMath.h"

#include <string>

namespace Util {

// The hue in degrees of (r, g, b) as an opaque colour.
float getHue(QMath::Vec3 rgb);
// The colour with its hue set to hue degrees (a negative hue wraps); saturation, value and alpha
// stay.
QMath::Vec4 setHue(QMath::Vec4 color, float hue);
// A colour from hex text rrggbb[aa] of either case (alpha 1 when absent). Text of 5 characters
// or fewer logs a warning and gives opaque white; a non-hex character can make a component
// negative.
QMath::Vec4 colorFromHex(std::string text);
// Whether text is a colour colorFromHex reads exactly: six or eight hex digits.
bool isColorText(const std::string& text);

}  // namespace Util
