#pragma once
// A small cell grid inside the core, made without the core's start-up, for the display-mode
// tests: the cell array, the selection lookup table and the line store of a grid of the chosen
// size, a canvas rectangle, and a floating selection lifted the way the core lifts it. The
// previous grid size and arrays come back when the fixture goes.

#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Settings.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace dt {

class TestGrid {
public:
    explicit TestGrid(int width = 128, int height = 128) : app(ZonelApp::instance()) {
        mSavedWidth = ZonelApp::ZONEL_WIDTH;
        mSavedHeight = ZonelApp::ZONEL_HEIGHT;
        mSavedZonels = app.mZonels;
        mSavedSLUT = app.mSLUT;
        mSavedLineColors = app.mLineColors;
        mSavedLineWidths = app.mLineWidths;
        mSavedData = app.mData;

        ZonelApp::ZONEL_WIDTH = width;
        ZonelApp::ZONEL_HEIGHT = height;
        const std::size_t cells = static_cast<std::size_t>(width) * height;
        mCells.resize(cells);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) mCells[col + row * width].setIndex(col, row, col + row * width);
        mSLUT.assign(cells, -1);
        const std::size_t slotCount = (static_cast<std::size_t>(width) * 30 + 30) * (height + 1);
        mLineColors.assign(slotCount, 0);
        mLineWidths.assign(slotCount, 0);

        app.mZonels = mCells.data();
        app.mSLUT = mSLUT.data();
        app.mLineColors = mLineColors.data();
        app.mLineWidths = mLineWidths.data();
        app.mData = DocData();
        app.mSelection.clear();
        setCanvas(0, 0, 48, 48);
    }

    ~TestGrid() {
        app.mSelection.clear();
        app.mZonels = mSavedZonels;
        app.mSLUT = mSavedSLUT;
        app.mLineColors = mSavedLineColors;
        app.mLineWidths = mSavedLineWidths;
        app.mData = mSavedData;
        ZonelApp::ZONEL_WIDTH = mSavedWidth;
        ZonelApp::ZONEL_HEIGHT = mSavedHeight;
    }

    TestGrid(const TestGrid&) = delete;
    TestGrid& operator=(const TestGrid&) = delete;

    void setCanvas(int x0, int y0, int x1, int y1) {
        DocData& d = app.docData();
        d.cropX0 = x0;
        d.cropY0 = y0;
        d.cropX1 = x1;
        d.cropY1 = y1;
    }

    int width() const { return ZonelApp::ZONEL_WIDTH; }
    int index(int col, int row) const { return col + row * ZonelApp::ZONEL_WIDTH; }
    Zonel& cell(int col, int row) { return mCells[static_cast<std::size_t>(index(col, row))]; }

    void paint(int col, int row, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
        Zonel& z = cell(col, row);
        z.color[0] = r;
        z.color[1] = g;
        z.color[2] = b;
        z.color[3] = a;
    }

    // Lifts a grid cell into the floating selection: a copy marked selected, the grid cell
    // emptied, the lookup table pointing at the copy.
    void select(int col, int row) {
        Zonel& z = cell(col, row);
        Zonel copy = z;
        copy.selected = true;
        app.mSelection.push_back(copy);
        z.color[0] = z.color[1] = z.color[2] = z.color[3] = 0;
        z.texID = 0;
        mSLUT[static_cast<std::size_t>(index(col, row))] = static_cast<std::int64_t>(app.mSelection.size()) - 1;
        app.mHasSelection = true;
    }

    void selectCanvas() {
        const DocData& d = app.docData();
        for (int col = d.cropX0; col < d.cropX1; ++col)
            for (int row = d.cropY0; row < d.cropY1; ++row) select(col, row);
    }

    // Rebuilds the lookup table from where the copies stand now.
    void updateSLUT() {
        std::fill(mSLUT.begin(), mSLUT.end(), -1);
        const std::int64_t cells = static_cast<std::int64_t>(mSLUT.size());
        for (std::size_t i = 0; i < app.mSelection.size(); ++i) {
            const std::int64_t idx = app.mSelection[i].index;
            if (idx >= 0 && idx < cells) mSLUT[static_cast<std::size_t>(idx)] = static_cast<std::int64_t>(i);
        }
    }

    void setLine(int col, int row, int k, std::uint32_t rgba, signed char width) {
        const std::size_t slot = static_cast<std::size_t>(index(col, row)) * 30 + k;
        mLineColors[slot] = rgba;
        mLineWidths[slot] = width;
    }

    ZonelApp& app;

private:
    std::vector<Zonel> mCells;
    std::vector<std::int64_t> mSLUT;
    std::vector<std::uint32_t> mLineColors;
    std::vector<signed char> mLineWidths;
    int mSavedWidth = 0;
    int mSavedHeight = 0;
    Zonel* mSavedZonels = nullptr;
    std::int64_t* mSavedSLUT = nullptr;
    std::uint32_t* mSavedLineColors = nullptr;
    signed char* mSavedLineWidths = nullptr;
    DocData mSavedData;
};

// The local (tool-space) centre of a Standard cell.
inline QMath::Vec3 localCentre(int col, int row) {
    return {static_cast<float>(col) + ((row % 2) != 0 ? 0.5f : 0.0f), static_cast<float>(row), 0.0f};
}

// A mode's state blob as bytes.
inline std::vector<unsigned char> stateBytes(ZonelDrawer& mode) {
    char* data = nullptr;
    int length = 0;
    mode.saveState(data, length);
    std::vector<unsigned char> out(data, data + length);
    delete[] data;
    return out;
}

// Writes a float big-endian at a blob offset.
inline void putFloat(std::vector<unsigned char>& blob, std::size_t at, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
}

// Hands a blob to the mode; the read position comes back through `position`.
inline bool loadState(ZonelDrawer& mode, std::vector<unsigned char> blob, int* position = nullptr) {
    int pos = -1;
    const bool ok = mode.loadData(reinterpret_cast<char*>(blob.data()), pos, static_cast<int>(blob.size()));
    if (position) *position = pos;
    return ok;
}

// The settings as if the settings file held exactly this text.
inline void useSettingsText(std::string_view text) {
    Settings& settings = Settings::instance();
    settings.values.clear();
    settings.parse(text);
    settings.loadAttempted = true;
}

// The settings as a run without a settings file has them (read, and empty), so that modes built
// by a test take their built-in values. For a file-scope initialiser.
inline bool settingsWithoutFile() {
    useSettingsText("");
    return true;
}

}  // namespace dt
