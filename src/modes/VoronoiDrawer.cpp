// The "Voronoi" display mode: sites and their jitter, the animation and presets, rebuilding the
// cell outlines chunk by chunk, the life cycle, the state blob and the XML element.

#include "modes/VoronoiDrawer.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilXML.h"
#include "modes/VoronoiDiagramGenerator.h"
#include "modes/VoronoiDrawerWidget.h"

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

using DrawerCore::kHexWidth;
using DrawerCore::truncToInt;

// Floor division for a positive divisor.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One named set of lattice values. goToPreset hands the three floats to the targets of width,
// diagonalOffset and rowOffset; seed and jitter stay as they are.
struct Preset {
    const char* name;
    float width;
    float diagonalOffset;
    float rowOffset;
};

// goToPreset compares names exactly, case and brackets included. The values lie within the ranges
// of clampValues, so a preset that is saved and loaded again comes back unclamped.
constexpr Preset kPresets[] = {
    {"Zonel", 1.1547005f, 0.0f, 0.5f},         {"Diamond", 2.0f, 0.0f, 0.5f},
    {"Diamond (Warped)", 2.0f, 0.333f, 0.5f},  {"Zonel (Rotated)", 0.8660254f, 0.5f, 0.0f},
    {"Pixel", 1.0f, 0.0f, 0.0f},               {"Wedgel", 0.57735026f, 0.3333f, 1.0f},
};

// Total size of the blob saveState writes, start part included. It has to change together with the
// fields written there.
constexpr int kBlobLength = 26;

}  // namespace

// ---- Animated values ----------------------------------------------------------------------------

bool VoronoiDrawer::AnimatedValue::animate(float dt) {
    // The direction comes from the distance alone; the sign of speed is ignored. From 0 towards 1
    // at speed 2, a dt of 0.1 adds 0.2, and a step that would reach or pass the target lands
    // exactly on it.
    const float distance = target - value;
    // Without a usable speed, or when practically there, the value snaps and the call reports no
    // movement. The step that lands on the target still returns true, so the call after it is the
    // first to return false.
    if (std::fabs(speed) < 0.00001f || std::fabs(distance) < 0.0001f) {
        value = target;
        return false;
    }
    const float step = speed * dt;
    if (std::fabs(step) >= std::fabs(distance))
        value = target;
    else
        value += distance > 0.0f ? std::fabs(step) : -std::fabs(step);
    return true;
}

// ---- Construction -------------------------------------------------------------------------------

VoronoiDrawer::VoronoiDrawer() : VoronoiDrawer(canMakePanelWidget() ? new VoronoiDrawerWidget() : nullptr) {}

VoronoiDrawer::VoronoiDrawer(DrawerUIBase* panel) : ZonelDrawer(panel) {
    // update measures its time steps with this clock and ignores its own parameter, so replacing
    // the function controls the animation completely.
    clock = [] { return quickprof::Profiler::processSeconds(); };
    seed = 5;
    width = {1.1547005f, 1.1547005f, 1.0f};
    jitter = 0.2f;
    diagonalOffset = {0.0f, 0.0f, 1.0f};
    rowOffset = {0.5f, 0.5f, 1.0f};
    // The base told the panel its mode while this was not yet a VoronoiDrawer; tell it again.
    ui->setDrawer(this);
    ui->updateUI();
    pointsDirty = true;
    calcJitter();
    // Only the sites are placed here. The outlines are left to the first bringCellsUpToDate, which
    // every draw passes through.
    generatePoints(true);
}

std::string VoronoiDrawer::getName() { return "Voronoi"; }

// Makes the cell array fit the allocated grid and costs only a comparison when it already does. A
// change of size discards all sites, outlines and neighbours, and invalidates pointers handed out
// by cellAt.
bool VoronoiDrawer::ensureCells() {
    const int W = DrawerCore::gridWidth();
    const int H = DrawerCore::gridHeight();
    if (W <= 0 || H <= 0) return false;
    if (W == mGridWidth && H == mGridHeight) return true;
    // The old array is released before the new one is allocated, so two large grids are not held
    // at once.
    cells.clear();
    cells.shrink_to_fit();
    // Row-major order: the cell of (c, r) sits at c + r * W, and all lookups in this class rely on
    // it.
    cells.resize(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    mGridWidth = W;
    mGridHeight = H;
    numCells = W * H;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            VoronoiCell& cell = cells[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * W];
            cell.col = c;
            cell.row = r;
            // Stretches the hash from 0..1 to -1..1, so 0.75 becomes 0.5. Axis 0 gives x and axis
            // 1 gives y.
            cell.jitterX = static_cast<float>(2.0 * APHash(seed, c, r, 0) - 1.0);
            cell.jitterY = static_cast<float>(2.0 * APHash(seed, c, r, 1) - 1.0);
        }
    mJitterSeed = seed;
    pointsDirty = true;
    std::fill(std::begin(lastCrop), std::end(lastCrop), -1);
    // The recorded range belongs to the old array; resetToNew would use it to index the new,
    // possibly smaller one.
    std::fill(std::begin(mBuilt), std::end(mBuilt), 0);
    return true;
}

VoronoiDrawer::VoronoiCell* VoronoiDrawer::cellAt(int col, int row) {
    // ensureCells comes first because the bounds tested after it are the ones it may just have
    // changed.
    if (!ensureCells() || col < 0 || row < 0 || col >= mGridWidth || row >= mGridHeight) return nullptr;
    return &cells[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mGridWidth];
}

void VoronoiDrawer::clampValues() {
    auto hold = [](float& v, float lo, float hi, float fallback) {
        // std::clamp lets a NaN through, as its comparisons are all false, so non-finite values
        // are replaced by the fallback instead.
        v = std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    };
    hold(width.value, kMinWidth, kMaxWidth, 1.1547005f);
    hold(width.target, kMinWidth, kMaxWidth, 1.1547005f);
    hold(rowOffset.value, kMinRowOffset, kMaxRowOffset, 0.5f);
    hold(rowOffset.target, kMinRowOffset, kMaxRowOffset, 0.5f);
    hold(diagonalOffset.value, kMinDiagonalOffset, kMaxDiagonalOffset, 0.0f);
    hold(diagonalOffset.target, kMinDiagonalOffset, kMaxDiagonalOffset, 0.0f);
    hold(jitter, kMinJitter, kMaxJitter, 0.2f);
    for (AnimatedValue* v : {&width, &rowOffset, &diagonalOffset})
        if (!std::isfinite(v->speed)) v->speed = 1.0f;
}

// ---- Jitter and sites ---------------------------------------------------------------------------

float VoronoiDrawer::APHash(uint32_t seed, int32_t col, int32_t row, int32_t axis) {
    // The block c, r, seed, axis, each 32 bits little-endian, assembled byte by byte.
    const uint32_t words[4] = {static_cast<uint32_t>(col), static_cast<uint32_t>(row), seed,
                               static_cast<uint32_t>(axis)};
    // Start value of the hash. Bytes at even and odd positions are mixed by two different
    // formulas, and the unsigned wraparound is part of the result. Documents store the seed and
    // not the jitter, so any change here would move the sites of saved documents.
    uint32_t h = 0xAAAAAAAAu;
    for (int i = 0; i < 16; ++i) {
        const uint32_t b = (words[i / 4] >> (8 * (i % 4))) & 0xFFu;
        if (i % 2 == 0)
            h ^= (h << 7) ^ (b * (h >> 3));
        else
            h ^= ~((h << 11) + (b ^ (h >> 5)));
    }
    // Dividing by 2^31 - 1 and halving maps the full 32-bit range to about 0..1: zero gives 0 and
    // 0xFFFFFFFF gives 1 after rounding to float.
    return static_cast<float>(h / 2147483647.0 * 0.5);
}

void VoronoiDrawer::resetToNew() {
    // The outlines built for the document before cover its canvas, however large: a new document
    // starts from cells as a new process has them (their sites and jitter kept) and builds its own.
    for (int r = mBuilt[2]; r < mBuilt[3]; ++r)
        for (int c = mBuilt[0]; c < mBuilt[1]; ++c) {
            VoronoiCell& cell = cells[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * mGridWidth];
            // numPoints has to go to 0 together with the vectors, because calculate resizes them
            // only when the count differs. With a stale count it would write into empty vectors.
            cell.numPoints = 0;
            cell.area = -1.0f;
            cell.calcCount = 0;
            // Swapping with an empty temporary gives the memory back; clear would keep the
            // capacity.
            std::vector<int32_t>().swap(cell.neighbors);
            std::vector<QMath::Vec3>().swap(cell.points);
            std::vector<QMath::Vec3>().swap(cell.miters);
            std::vector<VoronoiResult>().swap(cell.results);
        }
    std::fill(std::begin(mBuilt), std::end(mBuilt), 0);
    pointsDirty = true;
}

void VoronoiDrawer::calcJitter() {
    pointsDirty = true;
    // Without a grid there is nothing to fill, and mJitterSeed stays untouched. ensureCells hashes
    // with the seed current at the time the cells are finally made.
    if (!ensureCells()) return;
    // The jitter depends on the seed and the cell only: a document of the same grid and seed
    // keeps it.
    if (seed == mJitterSeed) return;
    mJitterSeed = seed;
    for (VoronoiCell& cell : cells) {
        cell.jitterX = static_cast<float>(2.0 * APHash(seed, cell.col, cell.row, 0) - 1.0);
        cell.jitterY = static_cast<float>(2.0 * APHash(seed, cell.col, cell.row, 1) - 1.0);
    }
}

float VoronoiDrawer::getColumnWidth() { return static_cast<float>(static_cast<double>(width.value) * kHexWidth); }

float VoronoiDrawer::getRowOffset() { return rowOffset.value; }

void VoronoiDrawer::generatePoints(bool deferCells) {
    if (ensureCells()) {
        const DrawerCore::CanvasRect cv = DrawerCore::canvas();
        const double w = getColumnWidth();
        // Sites are placed from column and row 0 up to ten past the canvas end, capped by the
        // grid, so cells left of or above the canvas get one too.
        const int endCol = std::min(cv.x1 + 10, mGridWidth);
        const int endRow = std::min(cv.y1 + 10, mGridHeight);
        for (int r = 0; r < endRow; ++r) {
            for (int c = 0; c < endCol; ++c) {
                VoronoiCell& cell = cells[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * mGridWidth];
                // Odd rows are shifted sideways by rowOffset, counted in columns. With the default
                // 0.5, column 3 of row 1 has lattice position 3.5.
                const float lattice = static_cast<float>(r % 2) * rowOffset.value + static_cast<float>(c);
                // w already contains kHexWidth, so the division cancels it and x is the lattice
                // position times width: 3.5 * 1.1547 is about 4.04.
                const float x = static_cast<float>(static_cast<double>(lattice) / kHexWidth * w);
                // World y falls by one per row, and diagonalOffset raises the even columns.
                const float y = static_cast<float>(-r) + diagonalOffset.value * static_cast<float>((c + 1) % 2);
                // The stored jitter is a unit value scaled only here, so changing the jitter
                // strength needs new sites but no new hashes.
                cell.site = QMath::Vec3(x + jitter * cell.jitterX, y + jitter * cell.jitterY, 0.0f);
            }
        }
    }
    pointsDirty = false;
    // Moved sites make every outline stale. With deferCells the flag remains set and the next
    // bringCellsUpToDate does the rebuild.
    cellsDirty = true;
    if (!deferCells) calculateCells();
}

void VoronoiDrawer::bringCellsUpToDate() {
    // A changed canvas rectangle needs its sites placed again; noticed by every user of the
    // cells (draws and export queries alike), so that no export rectangle is a stale one.
    const DocData& d = DrawerCore::doc();
    // Same order as lastCrop: both x values, then both y values.
    const int32_t crop[4] = {d.cropX0, d.cropX1, d.cropY0, d.cropY1};
    if (!std::equal(std::begin(crop), std::end(crop), std::begin(lastCrop))) {
        std::copy(std::begin(crop), std::end(crop), std::begin(lastCrop));
        pointsDirty = true;
    }
    // generatePoints(false) rebuilds the outlines itself, so the second branch serves only sites
    // that were placed with the rebuild deferred.
    if (pointsDirty)
        generatePoints(false);
    else if (cellsDirty)
        calculateCells();
}

// ---- Animation ----------------------------------------------------------------------------------

bool VoronoiDrawer::update(float) {
    const float now = clock ? clock() : 0.0f;
    // The first call takes the current time as its previous time, giving a dt of 0. Otherwise the
    // animation would jump by the whole reading of the clock.
    if (!mHasLastTime) {
        mLastTime = now;
        mHasLastTime = true;
    }
    const float dt = now - mLastTime;
    mLastTime = now;
    // All three step every time.
    const bool a = width.animate(dt);
    const bool b = diagonalOffset.animate(dt);
    const bool c = rowOffset.animate(dt);
    const bool moved = a || b || c;
    if (moved) {
        // The saved values move: a document saved during the animation is behind again.
        settingsChanged();
        // Nothing is rebuilt here. The flag makes the draw that follows place the sites and
        // outlines for the new values, once per frame however many values moved.
        pointsDirty = true;
        ui->updateUI();
        ZonelApp& app = DrawerCore::app();
        app.postRedraw(true);
        app.setLightupGrid();
    }
    return moved;
}

void VoronoiDrawer::goToPreset(std::string name, bool) {
    Loggin::instance()(LogLevel::Echo, "Animating to %s\n", name.c_str());
    for (const Preset& p : kPresets) {
        if (name != p.name) continue;
        const float targets[3] = {p.width, p.diagonalOffset, p.rowOffset};
        AnimatedValue* values[3] = {&width, &diagonalOffset, &rowOffset};
        for (int i = 0; i < 3; ++i) {
            values[i]->target = targets[i];
            // Twice the distance per second brings all three values home together after half a
            // second, however far each has to go. Width from 1.1547 to 2.0 gets a speed of about
            // 1.69. A value already on target gets speed 0, which animate treats as arrived.
            values[i]->speed = 2.0f * std::fabs(targets[i] - values[i]->value);
        }
        return;
    }
}

// ---- Rebuilding the cells -----------------------------------------------------------------------

void VoronoiDrawer::calculateBounds() {
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    float minX = 9999.0f, maxX = -9999.0f, minY = 9999.0f, maxY = -9999.0f;
    // An empty canvas or a missing grid gives zero rectangles rather than the inverted start
    // values above.
    if (cv.empty() || !ensureCells()) {
        std::fill(std::begin(wrapRect), std::end(wrapRect), 0.0f);
        std::fill(std::begin(siteRect), std::end(siteRect), 0.0f);
        return;
    }
    for (int r = cv.y0; r < cv.y1; ++r)
        for (int c = cv.x0; c < cv.x1; ++c) {
            const QMath::Vec3& s = cells[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * mGridWidth].site;
            minX = std::min(minX, s.x);
            maxX = std::max(maxX, s.x);
            minY = std::min(minY, s.y);
            maxY = std::max(maxY, s.y);
        }
    const float sx = getXWrapShift();
    const float sy = getYWrapShift();
    // The wrap rectangle is exactly one wrap period in size and centred on the extent of the
    // sites. With sites from 0 to 10.5 and a period of 11, left is -0.25 and right is 10.75.
    wrapRect[0] = minX + ((maxX - minX) - sx) * 0.5f;
    wrapRect[3] = minY + ((maxY - minY) - sy) * 0.5f;
    wrapRect[2] = wrapRect[0] + sx;
    wrapRect[1] = wrapRect[3] + sy;
    const float cw = getColumnWidth();
    // The site rectangle is the extent of the sites widened by one column width at the sides and
    // one row at top and bottom.
    siteRect[0] = minX - cw;
    siteRect[1] = maxY + 1.0f;
    siteRect[2] = maxX + cw;
    siteRect[3] = minY - 1.0f;
}

void VoronoiDrawer::calculateCells() {
    ScopedBlock block("calculateCells");
    const auto start = std::chrono::steady_clock::now();
    cellsDirty = false;
    calculateBounds();
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    lastChunks = 0;
    failedChunks = 0;
    // Chunks are cut at the canvas end, not padded: a canvas of 25 by 12 cells gives three by two,
    // with the last ones 5 wide and 2 high.
    for (int x0 = cv.x0; x0 < cv.x1; x0 += kChunk)
        for (int y0 = cv.y0; y0 < cv.y1; y0 += kChunk) {
            calculateSubsection(x0, std::min(x0 + kChunk, cv.x1), y0, std::min(y0 + kChunk, cv.y1), kMargin);
            ++lastChunks;
        }
    // This has to follow the loop, so that the selection outline is not taken from cells still
    // waiting for their chunk.
    calcSelectionOutline();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Loggin::instance()(LogLevel::Echo, "Total took %.2f ms for %i points in %i chunks\n", ms,
                       cv.width() * cv.height(), lastChunks);
}

// Rebuilds the outlines of columns x0..x1 and rows y0..y1, ends excluded. Sites within the margin
// take part in the diagram only to shape the chunk's border cells; they receive no outline here.
void VoronoiDrawer::calculateSubsection(int x0, int x1, int y0, int y1, int margin) {
    ScopedBlock block("Voronoi section");
    if (!ensureCells()) return;
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    if (cv.empty()) return;
    const int xe = std::min(x1, cv.x1);
    const int ye = std::min(y1, cv.y1);
    if (!(x0 <= xe && y0 <= ye)) return;

    int xLo, xHi, yLo, yHi;
    {
        ScopedBlock b0("Voronoi 0");
        // The margin may reach past the canvas, by three places at most, and those places are
        // filled with wrapped sites below. A chunk from 0 to 10 at the left edge with margin 2
        // starts at -2.
        xLo = std::max(x0 - margin, cv.x0 - 3);
        xHi = std::min(xe + margin, cv.x1 + 3);
        yLo = std::max(y0 - margin, cv.y0 - 3);
        yHi = std::min(ye + margin, cv.y1 + 3);
    }
    const int W = xHi - xLo;
    const int H = yHi - yLo;
    if (W <= 0 || H <= 0) return;
    const int n = W * H;

    std::vector<float> xValues;
    std::vector<float> yValues;
    bool ok = true;
    float boxX0 = 0.0f, boxX1 = 0.0f, boxY0 = 0.0f, boxY1 = 0.0f;
    {
        ScopedBlock b1("Voronoi 1");
        try {
            xValues.resize(static_cast<std::size_t>(n));
            yValues.resize(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (ok) {
            ScopedBlock find("Find Voronoi range");
            const int cw = cv.width();
            const int ch = cv.height();
            const float xs = getXWrapShift();
            const float ys = getYWrapShift();
            for (int k = 0; k < n; ++k) {
                // Sites are numbered row by row across the chunk with its margin. The generator
                // reports edges by this number, and the same W turns it back into column and row
                // further down.
                const int x = xLo + k % W;
                const int y = yLo + k / W;
                // A place outside the canvas takes the site of the cell as many canvas widths
                // (and heights) back inside, moved by as many wrap periods.
                const int px = floorDiv(x - cv.x0, cw);
                const int py = floorDiv(y - cv.y0, ch);
                const int col = x - px * cw;
                const int row = y - py * ch;
                const QMath::Vec3& s = cells[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mGridWidth].site;
                xValues[static_cast<std::size_t>(k)] = s.x + static_cast<float>(px) * xs;
                // Subtracted, unlike x, because world y decreases as rows increase.
                yValues[static_cast<std::size_t>(k)] = s.y - static_cast<float>(py) * ys;
            }
            ScopedBlock points("geVoronoiPoints");
            const auto [lx, hx] = std::minmax_element(xValues.begin(), xValues.end());
            const auto [ly, hy] = std::minmax_element(yValues.begin(), yValues.end());
            const float colWidth = getColumnWidth();
            // The box given to the generator exceeds the extent of the sites by one column width
            // or one row on each side.
            boxX0 = *lx - colWidth;
            boxX1 = *hx + colWidth;
            boxY0 = *ly - 1.0f;
            boxY1 = *hy + 1.0f;
        }
    }

    // mBuilt grows to the bounding rectangle of all chunks rebuilt so far. An empty range is
    // replaced, not merged, since its zeros would pull the rectangle to the origin.
    if (mBuilt[0] >= mBuilt[1] || mBuilt[2] >= mBuilt[3]) {
        mBuilt[0] = x0;
        mBuilt[1] = xe;
        mBuilt[2] = y0;
        mBuilt[3] = ye;
    } else {
        mBuilt[0] = std::min(mBuilt[0], x0);
        mBuilt[1] = std::max(mBuilt[1], xe);
        mBuilt[2] = std::min(mBuilt[2], y0);
        mBuilt[3] = std::max(mBuilt[3], ye);
    }
    for (int row = y0; row < ye; ++row)
        for (int col = x0; col < xe; ++col)
            cells[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mGridWidth].results.clear();

    if (ok) {
        ScopedBlock b2("Voronoi 2");
        VoronoiDiagramGenerator generator;
        {
            ScopedBlock algorithm("Voronoi Algorithm");
            ok = generator.generateVoronoi(xValues.data(), yValues.data(), n, boxX0, boxX1, boxY0, boxY1, 0.01f) &&
                 !generator.failed();
        }
        if (ok) {
            ScopedBlock sortResults("Sort Voronoi results");
            for (const auto* e = generator.firstEdge(); e; e = e->next) {
                const float dx = e->x2 - e->x1;
                const float dy = e->y2 - e->y1;
                // Edges shorter than 0.01 are dropped. They would put two outline corners almost
                // on the same spot and leave the miter there without a dependable direction.
                if (std::sqrt(dx * dx + dy * dy) < 0.01f) continue;
                if (e->site1 < 0 || e->site1 >= n || e->site2 < 0 || e->site2 >= n) continue;
                VoronoiResult result;
                result.col1 = xLo + e->site1 % W;
                result.row1 = yLo + e->site1 / W;
                result.col2 = xLo + e->site2 % W;
                result.row2 = yLo + e->site2 / W;
                result.p1 = QMath::Vec3(e->x1, e->y1, 0.0f);
                result.p2 = QMath::Vec3(e->x2, e->y2, 0.0f);
                auto inChunk = [&](int c, int r) { return c >= x0 && c < xe && r >= y0 && r < ye; };
                try {
                    // An edge inside the chunk is stored twice, once per cell, as separate copies:
                    // calculate turns each copy to suit its own site. Cells of the margin get
                    // nothing, as their own chunk handles them.
                    if (inChunk(result.col1, result.row1))
                        cells[static_cast<std::size_t>(result.col1) + static_cast<std::size_t>(result.row1) * mGridWidth]
                            .results.push_back(result);
                    if (inChunk(result.col2, result.row2))
                        cells[static_cast<std::size_t>(result.col2) + static_cast<std::size_t>(result.row2) * mGridWidth]
                            .results.push_back(result);
                } catch (const std::bad_alloc&) {
                    ok = false;
                    break;
                }
            }
        }
    }
    if (!ok) {
        // The chunk's cells stay without an outline rather than with part of one.
        ++failedChunks;
        Loggin::instance()(LogLevel::Warn, "The Voronoi cells of columns %i-%i, rows %i-%i could not be built\n", x0,
                           xe - 1, y0, ye - 1);
        // Edges may already have been handed out when memory ran out, so all results of the chunk
        // are dropped.
        for (int row = y0; row < ye; ++row)
            for (int col = x0; col < xe; ++col)
                cells[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mGridWidth].results.clear();
    }

    {
        ScopedBlock b3("Voronoi 3");
        ScopedBlock outlines("Gen Voronoi outlines");
        // This runs after a failure as well: the empty results bring numPoints to 0, which removes
        // an outline left from an earlier rebuild.
        for (int row = y0; row < ye; ++row)
            for (int col = x0; col < xe; ++col)
                cells[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mGridWidth].calculate();
    }
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "xValues", reinterpret_cast<unsigned long>(xValues.data()),
        "calculateSubsection");
    log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "yValues", reinterpret_cast<unsigned long>(yValues.data()),
        "calculateSubsection");
}

void VoronoiDrawer::VoronoiCell::calculate() {
    const QMath::Vec3 s = site;
    const int n = static_cast<int>(results.size());
    for (VoronoiResult& r : results) {
        const QMath::Vec3 a = r.p1 - s;
        const QMath::Vec3 b = r.p2 - s;
        // A negative cross product means the edge runs clockwise around the site, so its ends are
        // swapped. From here on p1 is the corner where the edge starts, going counter-clockwise.
        if (a.x * b.y - a.y * b.x < 0.0f) std::swap(r.p1, r.p2);
        float angle = std::atan2(r.p1.y - s.y, r.p1.x - s.x);
        // Brings the angle into one positive turn for sorting. A start corner at (1, -1) from the
        // site has -0.785, which becomes 5.498 and sorts last.
        if (angle < 0.0f) angle += 6.28318f;
        r.angle = angle;
    }
    // Bubble sort by angle: equal angles keep their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int k = 0; k + 1 < n; ++k)
            if (results[k].angle > results[k + 1].angle) {
                std::swap(results[k], results[k + 1]);
                swapped = true;
            }
    }
    // The arrays are reallocated only when the number of edges changes; otherwise the loops below
    // overwrite every entry in place.
    if (numPoints != n) {
        points.assign(static_cast<std::size_t>(n), QMath::Vec3());
        miters.assign(static_cast<std::size_t>(n), QMath::Vec3());
        neighbors.assign(static_cast<std::size_t>(2 * n), 0);
        numPoints = n;
    }
    if (n == 0) {
        // An area of 0 marks a cell that was calculated without edges, while -1 marks one not
        // calculated since it was made or reset.
        area = 0.0f;
        ++calcCount;
        return;
    }
    for (int k = 0; k < n; ++k) {
        const VoronoiResult& r = results[k];
        // Corner k is the start of edge k, which ends at corner k + 1, wrapping to 0. Outline,
        // neighbours and miters share this index.
        points[k] = r.p1 - s;
        const bool mine = r.col1 == col && r.row1 == row;
        // Neighbours keep the chunk's coordinates, so across the canvas border they can be off the
        // canvas, such as column -1.
        neighbors[2 * k] = mine ? r.col2 : r.col1;
        neighbors[2 * k + 1] = mine ? r.row2 : r.row1;
    }
    float longest = 0.0f;
    for (int k = 0; k < n; ++k) {
        QMath::Vec3 a = points[(k + 1) % n] - points[k];
        // Adding n before the modulo keeps the index of the previous corner from going negative at
        // k = 0.
        QMath::Vec3 b = points[(k - 1 + n) % n] - points[k];
        longest = std::max(longest, a.length());
        if (a.length() != 0.0f) a = a / a.length();
        if (b.length() != 0.0f) b = b / b.length();
        QMath::Vec3 m = a * 0.5f + b * 0.5f;
        if (m.length() != 0.0f) m = m / m.length();
        // Sine of half the corner angle. Dividing the unit bisector by it makes an offset of d
        // along the miter move both adjoining edges by d: a right angle has 0.707 and a miter
        // length of 1.414. At 0.02 or less the division is skipped, which keeps miters shorter
        // than 50.
        const float sinHalf = std::fabs(a.x * m.y - a.y * m.x);
        if (sinHalf > 0.02f) m = m / sinHalf;
        miters[k] = m;
    }
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) {
        const QMath::Vec3& p = points[k];
        const QMath::Vec3& q = points[(k + 1) % n];
        // The area is a fan of triangles from the site, which is the origin of the points. A unit
        // square around its site adds four times 0.25.
        sum += 0.5f * std::fabs(p.x * q.y - p.y * q.x);
    }
    area = sum;
    ++calcCount;
    if (area > 8.0f || longest > 3.0f)
        std::printf("Area for %i, %i:  %.2f.  %i datapoints, calculated %i times\n", col, row, area, n, calcCount);
}

// ---- Life cycle ---------------------------------------------------------------------------------

void VoronoiDrawer::selected() {
    // The base builds the selection outline from the cells, so they have to be current before it
    // is called.
    bringCellsUpToDate();
    // The base logs, rebuilds the selection outline and asks the panel to repaint.
    ZonelDrawer::selected();
}

void VoronoiDrawer::drawBodiesBegin(bool exporting) {
    bringCellsUpToDate();
    ZonelDrawer::drawBodiesBegin(exporting);
}

void VoronoiDrawer::drawBodies() {
    ScopedBlock block("drawBodies");
    ZonelDrawer::drawBodies();
}

void VoronoiDrawer::drawLines(bool quadLines, bool jitterLines) {
    ScopedBlock block("drawLines");
    ZonelDrawer::drawLines(quadLines, jitterLines);
}

// ---- State blob and XML -------------------------------------------------------------------------

void VoronoiDrawer::saveState(char*& data, int& length) {
    int pos = startStateBlob(data, kBlobLength, 2);
    // The blob takes the values as they stand at this moment, even halfway through an animation,
    // whereas toXML writes the targets.
    write(width.value, data, pos);
    write(diagonalOffset.value, data, pos);
    write(rowOffset.value, data, pos);
    write(jitter, data, pos);
    // The seed goes out highest byte first, so 5 is stored as 0, 0, 0, 5.
    for (int shift = 24; shift >= 0; shift -= 8) data[pos++] = static_cast<char>((seed >> shift) & 0xFFu);
    write(static_cast<unsigned char>(0), data, pos);
    length = kBlobLength;
}

bool VoronoiDrawer::loadData(char* data, int& position, int size) {
    Loggin::instance()(LogLevel::Info, "loading %i bytes to the %s drawer\n", size, getName().c_str());
    BlobReader in;
    unsigned char version = 0;
    if (!openStateBlob(data, size, in, version)) return false;
    // Everything is read into locals that start from the current settings. A refused blob
    // therefore changes nothing, and a version 0 blob, which has none of these fields, keeps what
    // is set.
    float w = width.target, diag = diagonalOffset.target, row = rowOffset.target, jit = jitter;
    unsigned int newSeed = seed;
    if (version >= 1) {
        read(w, in);
        read(diag, in);
        read(row, in);
        read(jit, in);
        read(newSeed, in);
    }
    // Version 2 added one byte that is read past and not used.
    if (version >= 2) {
        unsigned char reserved = 0;
        read(reserved, in);
    }
    if (!in.ok()) return false;
    for (float v : {w, diag, row, jit})
        if (!std::isfinite(v)) return false;

    width.target = w;
    diagonalOffset.target = diag;
    rowOffset.target = row;
    jitter = jit;
    seed = newSeed;
    // The stored state shows at once, without animation.
    for (AnimatedValue* v : {&width, &diagonalOffset, &rowOffset}) {
        v->value = v->target;
        v->speed = 1.0f;
    }
    // Runs after the copy to value, so value and target are both held to their ranges.
    clampValues();
    closeStateBlob(data, in, position);
    pointsDirty = true;
    ui->updateUI();
    ui->drawGL();
    if (!isHidden()) Util::redrawMainViewport(true, false);
    // Hashes the jitter again if the loaded seed differs from the one in use; the sites are due
    // for placing either way.
    calcJitter();
    return true;
}

TiXmlElement* VoronoiDrawer::toXML() {
    TiXmlElement* element = new TiXmlElement("Voronoi");
    element->SetAttribute("version", "1");
    // LinkEndChild passes ownership of each child to the element, which deletes them along with
    // itself.
    element->LinkEndChild(Util::makeElementWithNameAndValue("width", width.target));
    element->LinkEndChild(Util::makeElementWithNameAndValue("diagonalOffset", diagonalOffset.target));
    element->LinkEndChild(Util::makeElementWithNameAndValue("rowOffset", rowOffset.target));
    element->LinkEndChild(Util::makeElementWithNameAndValue("jitter", jitter));
    // The exact unsigned seed: a float would round a large one.
    element->LinkEndChild(Util::makeElementWithNameAndValue("seed", std::to_string(seed)));
    return element;
}
