// Colour text and hue helpers, the point-in-polygon test, swatch backgrounds and key names.

#include "foundation/Loggin.h"
#include "foundation/Util.h"
#include "support/Application.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using QMath::Vec3;
using QMath::Vec4;

namespace {

// The log and preferences go to a temporary folder, set before anything logs.
const bool gIsolated = zt::isolateProcessFolders();

QApplication& app() { return zt::offscreenApplication("colorutil_test"); }

// Returns what was logged after start, a session log size taken earlier. The log must not have
// shrunk since, because substr throws when start lies past the end.
std::string logSince(size_t start) { return Loggin::instance().sessionLog.substr(start); }

// Digits are taken in pairs, 16 * high + low, over 255. Six digits leave alpha at 1, and upper and
// lower case read alike.
TEST(ColorFromHex, Table) {
    struct Case {
        const char* text;
        Vec4 color;
    };
    // A character that is no hex digit counts as -1 and is not rejected, so "zz" gives 16 * -1 - 1
    // = -17. A leading "#" shifts the pairs to "#f", "f0", "00" and a lone "0", whose missing
    // partner reads F, giving alpha 15 / 255.
    const Case cases[] = {
        {"ff0000", {1, 0, 0, 1}},
        {"FF0000", {1, 0, 0, 1}},
        {"00FF0080", {0, 1, 0, 128.0f / 255.0f}},
        {"00ff0080", {0, 1, 0, 128.0f / 255.0f}},
        {"0000ff1", {0, 0, 1, 31.0f / 255.0f}},         // a missing last digit reads F
        {"1020304050", {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f}},  // past eight ignored
        {"zz0000", {-17.0f / 255.0f, 0, 0, 1}},          // not hex: each digit -1
        {"#ff0000", {(16 * -1 + 15) / 255.0f, (16 * 15 + 0) / 255.0f, 0, 15 / 255.0f}},  // "#" is no digit
    };
    for (const Case& c : cases) {
        const Vec4 got = Util::colorFromHex(c.text);
        // The tolerance absorbs float rounding, yet it is far below 1 / 255, about 0.0039, the
        // step between neighbouring channel values.
        EXPECT_NEAR(got.r, c.color.r, 1e-6f) << c.text;
        EXPECT_NEAR(got.g, c.color.g, 1e-6f) << c.text;
        EXPECT_NEAR(got.b, c.color.b, 1e-6f) << c.text;
        EXPECT_NEAR(got.a, c.color.a, 1e-6f) << c.text;
    }
}

// Fewer than six characters gives opaque white and a warning. The three-digit form "fff" is not
// expanded; it is white as the fallback, like "12345".
TEST(ColorFromHex, ShortTextIsWhiteWithAWarning) {
    for (const char* text : {"12345", "", "fff"}) {
        // Marked anew for each text, so a warning from the previous one can't satisfy the checks.
        const size_t start = Loggin::instance().sessionLog.size();
        EXPECT_EQ(Util::colorFromHex(text), Vec4(1, 1, 1, 1)) << text;
        const std::string logged = logSince(start);
        EXPECT_NE(logged.find("WARN"), std::string::npos) << logged;
        EXPECT_NE(logged.find(std::string("Can't convert string ") + text + " to a color\n"), std::string::npos)
            << logged;
    }
}

TEST(ColorFromHex, ReadsBackWhatToHexWrites) {
    // Steps through 52 values from 0 to 255, and the multipliers 7 and 13 spread blue and alpha
    // apart: i = 5 gives channels 5, 250, 35 and 65.
    for (int i = 0; i < 256; i += 5) {
        const Vec4 c(i / 255.0f, (255 - i) / 255.0f, (i * 7 % 256) / 255.0f, (i * 13 % 256) / 255.0f);
        const std::string hex = c.toHex();
        // Compares texts, not floats: the fraction parsed from a pair of digits must lead toHex
        // back to the same pair, with no drift by one.
        EXPECT_EQ(Util::colorFromHex(hex).toHex(), hex);
    }
}

TEST(HueHelpers, GetAndSetHue) {
    EXPECT_FLOAT_EQ(Util::getHue({0, 0, 1}), 240);
    EXPECT_FLOAT_EQ(Util::getHue({1, 0, 1}), 300);
    // Grey has no hue, since its largest and smallest channels are equal; the answer is defined as
    // 0.
    EXPECT_FLOAT_EQ(Util::getHue({0.3f, 0.3f, 0.3f}), 0);

    struct Case {
        float hue;
        float expected;
    };
    // Hues outside 0 to 360 wrap by whole turns: -90 becomes 270, 450 becomes 90 and -360 becomes
    // 0.
    for (const Case& c : {Case{-90, 270}, Case{90, 90}, Case{0, 0}, Case{-360, 0}, Case{450, 90}}) {
        const Vec4 in(1, 0.5f, 0.5f, 0.3f);  // saturation 0.5, value 1
        const Vec4 out = Util::setHue(in, c.hue);
        // Converts back to check what setHue must leave alone. The result carries hue in degrees
        // in r, saturation in g and value in b.
        const Vec4 hsv = Vec4::RGBToHSV(out);
        EXPECT_NEAR(hsv.r, c.expected, 1e-3f) << c.hue;
        EXPECT_NEAR(hsv.g, 0.5f, 1e-6f) << c.hue;
        EXPECT_NEAR(hsv.b, 1.0f, 1e-6f) << c.hue;
        // An exact comparison, because alpha must pass through without any arithmetic.
        EXPECT_EQ(out.a, 0.3f) << c.hue;
    }
}

// The outlines give the same answers in either winding, so callers need not order their vertices
// one way.
TEST(PointInsidePolygon, BothWindingsAndConcaveShapes) {
    const Vec3 square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Vec3 squareCW[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    // An L made of a 2 x 2 square without its upper right quarter. Its lower left quarter is the
    // unit square above, so a point in the square is also in the L.
    const Vec3 ell[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    // The repeated corner makes an edge of zero length, which must not change the answer.
    const Vec3 withRepeat[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

    struct Case {
        Vec3 point;
        bool inSquare;
        bool inEll;
    };
    // The points keep clear of the outlines; nothing here fixes the answer for a point exactly on
    // an edge.
    const Case cases[] = {
        {{0.5f, 0.5f, 0}, true, true},
        {{0.5f, 0.5f, 7}, true, true},  // z plays no part
        {{1.5f, 0.5f, 0}, false, true},
        {{1.5f, 1.5f, 0}, false, false},  // the L's notch
        {{0.5f, 1.5f, 0}, false, true},
        {{-0.5f, 0.5f, 0}, false, false},
        {{0.5f, -0.01f, 0}, false, false},
        {{2.5f, 0.5f, 0}, false, false},
        {{0.99f, 0.01f, 0}, true, true},
    };
    for (const Case& c : cases) {
        const std::string at = "(" + std::to_string(c.point.x) + ", " + std::to_string(c.point.y) + ")";
        EXPECT_EQ(Util::pointInsidePolygon(c.point, square, 4), c.inSquare) << at;
        EXPECT_EQ(Util::pointInsidePolygon(c.point, squareCW, 4), c.inSquare) << at;
        EXPECT_EQ(Util::pointInsidePolygon(c.point, withRepeat, 5), c.inSquare) << at;
        EXPECT_EQ(Util::pointInsidePolygon(c.point, ell, 6), c.inEll) << at;
        // Reversing the vertices gives the same L with the opposite winding.
        std::vector<Vec3> ellCW(std::rbegin(ell), std::rend(ell));
        EXPECT_EQ(Util::pointInsidePolygon(c.point, ellCW.data(), 6), c.inEll) << at;
    }
}

TEST(PointInsidePolygon, TooFewVerticesOrNoPolygon) {
    // Three vertices, although the first calls pass smaller counts. The point (0.5, 0.25) lies
    // inside the full triangle, so those calls return false because of the count and not because
    // of the place.
    const Vec3 segment[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}};
    EXPECT_FALSE(Util::pointInsidePolygon({0.5f, 0.25f, 0}, segment, 2));
    EXPECT_FALSE(Util::pointInsidePolygon({0.5f, 0.25f, 0}, segment, 0));
    EXPECT_FALSE(Util::pointInsidePolygon({0.5f, 0.25f, 0}, segment, -4));
    EXPECT_FALSE(Util::pointInsidePolygon({0.5f, 0.25f, 0}, nullptr, 3));
    EXPECT_TRUE(Util::pointInsidePolygon({0.75f, 0.25f, 0}, segment, 3));
}

TEST(PointInsidePolygon, SmallHexagonCell) {
    // A cell outline of the size the display modes test against.
    std::vector<Vec3> hex;
    // Corners lie at 30, 90, 150 degrees and so on, at radius 0.5. That puts points at the top and
    // bottom and flat sides at x = 0.5 * cos 30, about 0.433, so 0.4 is inside and 0.45 outside,
    // while on the y axis the shape reaches 0.5.
    for (int k = 0; k < 6; ++k) {
        const double angle = M_PI / 3.0 * k + M_PI / 6.0;
        hex.emplace_back(float(0.5 * std::cos(angle)), float(0.5 * std::sin(angle)), 0.0f);
    }
    EXPECT_TRUE(Util::pointInsidePolygon({0, 0, 0}, hex.data(), 6));
    EXPECT_TRUE(Util::pointInsidePolygon({0.4f, 0.0f, 0}, hex.data(), 6));
    EXPECT_TRUE(Util::pointInsidePolygon({0.0f, -0.45f, 0}, hex.data(), 6));
    EXPECT_FALSE(Util::pointInsidePolygon({0.45f, 0.0f, 0}, hex.data(), 6));
    EXPECT_FALSE(Util::pointInsidePolygon({0.0f, 0.51f, 0}, hex.data(), 6));
}

TEST(SetWidgetBG, StyleSheets) {
    // Widgets can't be created before the application object exists.
    app();
    struct Case {
        Vec4 color;
        const char* sheet;
    };
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127. The text turns
    // black on lighter backgrounds and white on darker ones, with the switch for greys between 0.5
    // and 0.6. The second colour has alpha 0 yet is written as a solid rgb.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 1}, "background-color: rgb(127, 127, 127);\n color:  rgb(255, 255, 255)"},
        {{0.6f, 0.6f, 0.6f, 0}, "background-color: rgb(153, 153, 153);\n color:  rgb(0, 0, 0)"},
        {{1, 1, 0, 1}, "background-color: rgb(255, 255, 0);\n color:  rgb(0, 0, 0)"},
        {{1, 0, 1, 1}, "background-color: rgb(255, 0, 255);\n color:  rgb(255, 255, 255)"},
        // Out of range: held to what a style sheet can show.
        {{2, -1, 0.5f, 1}, "background-color: rgb(255, 0, 127);\n color:  rgb(255, 255, 255)"},
    };
    // One button serves all cases, so a call must replace the previous sheet and not append to it.
    QPushButton button;
    for (const Case& c : cases) {
        Util::setWidgetBG(&button, c.color);
        EXPECT_EQ(button.styleSheet().toStdString(), c.sheet);
    }
    Util::setWidgetBG(nullptr, Vec4(1, 1, 1, 1));  // ignored
}

TEST(SetWidgetBG, LabelShowsACopyOfTheBuffer) {
    app();
    QLabel label;
    std::vector<unsigned char> rgba = {255, 0, 0, 255, 0, 0, 255, 128};  // red, half-transparent blue
    Util::setWidgetBG(&label, rgba.data(), 2, 1);
    rgba.assign(rgba.size(), 0);  // the label keeps its own copy
    // Converts to a fixed byte order with plain alpha, because a pixmap's own storage format
    // depends on the platform.
    QImage shown = label.pixmap().toImage().convertToFormat(QImage::Format_RGBA8888);
    // Stops here on a wrong size, since the pixel reads below need both pixels to exist.
    ASSERT_EQ(shown.size(), QSize(2, 1));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0, 255));
    EXPECT_EQ(shown.pixelColor(1, 0), QColor(0, 0, 255, 128));
    // A null buffer clears the label; the picture from the previous call must not remain.
    Util::setWidgetBG(&label, nullptr, 2, 1);
    EXPECT_TRUE(label.pixmap().isNull());
}

// Key events need the application: it owns the keyboard device they name.
QKeyEvent press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    app();
    return QKeyEvent(QEvent::KeyPress, key, mods);
}

// Named keys are matched before characters. Other keys fall back to the low byte of their code as
// a Latin-1 character, so Qt::Key_Adiaeresis, 0xC4, becomes the two UTF-8 bytes C3 84; a low byte
// of 0 prints the whole code in decimal.
TEST(KeyNames, NamedKeysAndCharacters) {
    struct Case {
        int key;
        const char* name;
    };
    const Case cases[] = {
        {Qt::Key_Space, "(space)"},       {Qt::Key_Escape, "Esc"},           {Qt::Key_Tab, "Tab"},
        {Qt::Key_Backspace, "Backspace"}, {Qt::Key_Return, "Return"},        {Qt::Key_Enter, "Enter"},
        {Qt::Key_Delete, "Delete"},       {Qt::Key_Left, "Left Arrow"},      {Qt::Key_Up, "Up Arrow"},
        {Qt::Key_Right, "Right Arrow"},   {Qt::Key_Down, "Down Arrow"},      {Qt::Key_Shift, "Shift"},
        {Qt::Key_Control, "Ctrl"},        {Qt::Key_Meta, "Meta"},            {Qt::Key_Alt, "Alt"},
        {Qt::Key_A, "A"},                 {Qt::Key_BracketLeft, "["},        {Qt::Key_5, "5"},
        {Qt::Key_Adiaeresis, "\xC3\x84"},  // the Latin-1 character, as UTF-8
        {Qt::Key_F1, "0"},                 // low byte of 0x01000030
        {0x01000100, "(ASCII 16777472)"},  // low byte 0
    };
    for (const Case& c : cases) EXPECT_EQ(Util::QTKeyToString(press(c.key)), c.name) << c.key;
}

// The prefix order is fixed, keypad, Meta, alt, ctrl, shift, however the flags are combined. Text
// that is compared with these names must use the same order.
TEST(KeyNames, ModifierPrefixes) {
    struct Case {
        Qt::KeyboardModifiers mods;
        const char* name;
    };
    const Case cases[] = {
        {Qt::ShiftModifier, "shift+A"},
        {Qt::ControlModifier, "ctrl+A"},
        {Qt::ControlModifier | Qt::ShiftModifier, "ctrl+shift+A"},
        {Qt::AltModifier | Qt::MetaModifier, "Meta+alt+A"},
        {Qt::KeypadModifier, "keypad+A"},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier,
         "keypad+Meta+alt+ctrl+shift+A"},
    };
    for (const Case& c : cases) EXPECT_EQ(Util::QTKeyToString(press(Qt::Key_A, c.mods)), c.name);
    // Named keys carry no prefixes.
    EXPECT_EQ(Util::QTKeyToString(press(Qt::Key_Escape, Qt::ShiftModifier)), "Esc");
}

TEST(KeyNames, LogEventWritesNothing) {
    app();
    // Taken after the application is up, so anything logged during its start doesn't count.
    const size_t start = Loggin::instance().sessionLog.size();
    QKeyEvent down = press(Qt::Key_A, Qt::ShiftModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    // An event that is not a key event must be accepted as well, and so must null.
    QEvent other(QEvent::FocusIn);
    Util::logEvent(&down);
    Util::logEvent(&up);
    Util::logEvent(&other);
    Util::logEvent(nullptr);
    EXPECT_EQ(logSince(start), "");
}

}  // namespace
