/*
 * Converts hex text to RGBA floats, and reads or replaces a colour's hue. isColorText is the
 * strict check, while colorFromHex itself turns away only text that is too short.
 */
#include "foundation/UtilColor.h"

#include "foundation/Loggin.h"
#include "foundation/Settings.h"

#include <algorithm>
#include <cctype>

namespace Util {

float getHue(QMath::Vec3 rgb) { return QMath::Vec4::RGBToHSV(QMath::Vec4(rgb.x, rgb.y, rgb.z, 1.0f)).r; }

QMath::Vec4 setHue(QMath::Vec4 color, float hue) {
    // Adds one turn only: -30 becomes 330, but -400 reaches setHue as -40.
    if (hue < 0.0f) hue += 360.0f;
    color.setHue(hue);
    return color;
}

namespace {

// A digit past the end counts as 15, so rrggbb gets alpha 16 * 15 + 15 = 255, which is 1.0.
// Lower-case letters give -1, hence the toUpper in colorFromHex.
int hexDigit(const std::string& text, size_t pos) {
    if (pos >= text.size()) return 15;
    const char c = text[pos];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

QMath::Vec4 colorFromHex(std::string text) {
    if (text.size() <= 5) {
        Loggin::instance()(LogLevel::Warn, "Can't convert string %s to a color\n", text.c_str());
        return {1.0f, 1.0f, 1.0f, 1.0f};
    }
    toUpper(text);
    float component[4];
    for (size_t k = 0; k < 4; ++k)
        component[k] = static_cast<float>(16 * hexDigit(text, 2 * k) + hexDigit(text, 2 * k + 1)) / 255.0f;
    return {component[0], component[1], component[2], component[3]};
}

bool isColorText(const std::string& text) {
    if (text.size() != 6 && text.size() != 8) return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

}  // namespace Util
