#pragma once
// The display modes' view of the document core: the one place that knows how the drawers reach
// ZonelApp, plus the canvas rectangle clamped to the allocated grid, so that no loop of a mode
// can name a cell outside the cell array whatever the canvas says.

#include "core/ZonelApp.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace DrawerCore {

// The width of a hexagon across its flat sides, in row heights.
constexpr double kHexWidth = 0.866025404;

// A double truncated toward zero as an int, with values outside the int range (and NaN) held
// at a bound far beyond any grid, so that no conversion is undefined.
inline int truncToInt(double v) {
    constexpr double kLimit = 1.0e9;
    if (!(v == v)) return 0;
    if (v > kLimit) return static_cast<int>(kLimit);
    if (v < -kLimit) return static_cast<int>(-kLimit);
    return static_cast<int>(v);
}

inline ZonelApp& app() { return ZonelApp::instance(); }
inline DocData& doc() { return ZonelApp::instance().docData(); }
inline int gridWidth() { return ZonelApp::ZONEL_WIDTH; }
inline int gridHeight() { return ZonelApp::ZONEL_HEIGHT; }

inline bool onGrid(int col, int row) { return col >= 0 && row >= 0 && col < gridWidth() && row < gridHeight(); }

// The cell at (col, row) of the grid, or null off the grid or before the grid exists.
inline Zonel* zonelAt(int col, int row) {
    Zonel* cells = app().mZonels;
    if (!cells || !onGrid(col, row)) return nullptr;
    return &cells[static_cast<std::int64_t>(col) + static_cast<std::int64_t>(row) * gridWidth()];
}

// The canvas columns x0 .. x1 - 1 and rows y0 .. y1 - 1, clamped to the grid.
struct CanvasRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int width() const { return std::max(0, x1 - x0); }
    int height() const { return std::max(0, y1 - y0); }
    bool empty() const { return width() == 0 || height() == 0; }
    bool contains(int col, int row) const { return col >= x0 && col < x1 && row >= y0 && row < y1; }
};

inline CanvasRect canvas() {
    const DocData& d = doc();
    CanvasRect r;
    r.x0 = std::clamp(d.cropX0, 0, gridWidth());
    r.x1 = std::clamp(d.cropX1, r.x0, gridWidth());
    r.y0 = std::clamp(d.cropY0, 0, gridHeight());
    r.y1 = std::clamp(d.cropY1, r.y0, gridHeight());
    return r;
}

// The indices of the canvas cells in the block of columns and rows spanned by two corner cells
// (in any order), clamped to the canvas; column by column.
inline std::vector<int> cellsInBlock(int c0, int r0, int c1, int r1) {
    std::vector<int> out;
    const CanvasRect cv = canvas();
    if (cv.empty()) return out;
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    c0 = std::clamp(c0, cv.x0, cv.x1 - 1);
    c1 = std::clamp(c1, cv.x0, cv.x1 - 1);
    r0 = std::clamp(r0, cv.y0, cv.y1 - 1);
    r1 = std::clamp(r1, cv.y0, cv.y1 - 1);
    out.reserve(static_cast<std::size_t>(c1 - c0 + 1) * static_cast<std::size_t>(r1 - r0 + 1));
    for (int col = c0; col <= c1; ++col)
        for (int row = r0; row <= r1; ++row) out.push_back(col + row * gridWidth());
    return out;
}

// Whether a floating-selection copy stands at (col, row): false off the grid.
inline bool zonelIsSelected(int col, int row) {
    const std::int64_t* lut = app().mSLUT;
    if (!lut || !onGrid(col, row)) return false;
    return lut[static_cast<std::int64_t>(col) + static_cast<std::int64_t>(row) * gridWidth()] != -1;
}

}  // namespace DrawerCore
