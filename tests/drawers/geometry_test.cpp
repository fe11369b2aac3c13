// Standard-mode geometry: placement, hit testing, rectangles, neighbours, brushes, export
// extents, wrap copies, drawable areas and flips.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "drawers/ZonelDrawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <utility>

namespace {

using dt::localCentre;
using dt::TestGrid;
using QMath::Vec3;

class Geometry : public testing::Test {
protected:
    TestGrid grid{128, 128};
    ZonelDrawer mode;
};

TEST_F(Geometry, CellCentres) {
    const Vec3 a = mode.getPosForZonel(3, 1);
    EXPECT_NEAR(a.x, 4.0415f, 1e-3);
    EXPECT_FLOAT_EQ(a.y, -1.0f);
    EXPECT_FLOAT_EQ(a.z, 0.0f);
    const Vec3 b = mode.getPosForZonel(3, 2);
    EXPECT_NEAR(b.x, 3.4641f, 1e-3);
    EXPECT_FLOAT_EQ(b.y, -2.0f);
    // A negative odd row shifts the other way.
    EXPECT_NEAR(mode.getPosForZonel(3, -1).x, 2.5f * 1.1547005f, 1e-4);
    // The cell record and the mode agree on every centre.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col) {
            const Vec3 p = mode.getPosForZonel(col, row);
            EXPECT_FLOAT_EQ(p.x, grid.cell(col, row).posX);
            EXPECT_FLOAT_EQ(p.y, grid.cell(col, row).posY);
        }
}

// Every local centre of the canvas maps back to its own cell; the end column and end row do not.
TEST_F(Geometry, EveryCentreRoundTrips) {
    for (auto [x0, y0, x1, y1] : {std::tuple{0, 0, 64, 64}, std::tuple{0, 0, 2, 2}, std::tuple{5, 7, 7, 9}}) {
        SCOPED_TRACE(testing::Message() << "canvas " << x0 << "," << y0 << " .. " << x1 << "," << y1);
        grid.setCanvas(x0, y0, x1, y1);
        for (int row = y0; row < y1; ++row)
            for (int col = x0; col < x1; ++col) ASSERT_EQ(mode.getZonelIndex(localCentre(col, row)), grid.index(col, row));
        for (int row = y0; row < y1; ++row) EXPECT_EQ(mode.getZonelIndex(localCentre(x1, row)), -1);
        for (int col = x0; col < x1; ++col) EXPECT_EQ(mode.getZonelIndex(localCentre(col, y1)), -1);
        for (int row = y0; row < y1; ++row)
            for (int col = x0; col < x1; ++col) {
                EXPECT_TRUE(mode.pointIntersectsZonel(localCentre(col, row), col, row));
                EXPECT_FALSE(mode.pointIntersectsZonel(localCentre(col, row), x1, row));
                EXPECT_FALSE(mode.pointIntersectsZonel(localCentre(col, row), col, y1));
            }
    }
}

// Points near cell corners land in the cell whose outline holds them.
TEST_F(Geometry, IndexAgreesWithOutlineTest) {
    grid.setCanvas(0, 0, 20, 20);
    int checked = 0;
    for (float y = 2.05f; y < 15.0f; y += 0.1f)
        for (float x = 2.05f; x < 15.0f; x += 0.1f) {
            const int index = mode.getZonelIndex(Vec3(x, y, 0.0f));
            ASSERT_NE(index, -1);
            const int col = index % grid.width();
            const int row = index / grid.width();
            // Skip points within a hair of an edge, where either answer is right.
            bool nearEdge = false;
            for (auto [dx, dy] : {std::pair{0.01f, 0.0f}, {-0.01f, 0.0f}, {0.0f, 0.01f}, {0.0f, -0.01f}})
                if (!mode.pointIntersectsZonel(Vec3(x + dx, y + dy, 0.0f), col, row)) nearEdge = true;
            if (nearEdge) continue;
            ++checked;
            EXPECT_TRUE(mode.pointIntersectsZonel(Vec3(x, y, 0.0f), col, row)) << x << "," << y;
        }
    EXPECT_GT(checked, 15000);
}

TEST_F(Geometry, PointsFarOffTheCanvas) {
    grid.setCanvas(0, 0, 64, 64);
    for (Vec3 p : {Vec3(-3, 5, 0), Vec3(70, 5, 0), Vec3(5, -3, 0), Vec3(5, 70, 0), Vec3(1e30f, 1e30f, 0),
                   Vec3(-1e30f, 3, 0), Vec3(NAN, 3, 0), Vec3(3, INFINITY, 0)})
        EXPECT_EQ(mode.getZonelIndex(p), -1) << p.x << "," << p.y;
}

TEST_F(Geometry, ExportExtents) {
    struct Case {
        int cols, rows;
        bool borders;
        float w, h, left, top;
    };
    for (const Case& c : {Case{64, 64, true, 744.78f, 643.33f, -0.57735f, 0.66666f},
                          Case{64, 64, false, 733.23f, 630.0f, 0.0f, 0.0f}, Case{1, 1, false, 5.77f, 0.0f, 0.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " borders " << c.borders);
        grid.setCanvas(0, 0, c.cols, c.rows);
        grid.app.docData().exportBorders = c.borders;
        const Vec3 size = mode.getExportSizeForResolution(10.0f);
        EXPECT_NEAR(size.x, c.w, 0.01);
        EXPECT_NEAR(size.y, c.h, 0.01);
        const Vec3 tl = mode.getExportTopLeft();
        EXPECT_NEAR(tl.x, c.left, 1e-5);
        EXPECT_NEAR(tl.y, c.top, 1e-5);
    }
}

TEST_F(Geometry, SnapToHexAngle) {
    const Vec3 origin(5.0f, 5.0f, 0.0f);
    const Vec3 right = mode.snapPointToHexAngle(Vec3(8.0f, 5.0f, 0.0f), origin);
    EXPECT_NEAR(right.x, 8.0f, 1e-4);
    EXPECT_NEAR(right.y, 5.0f, 1e-4);
    // Nearly straight right still snaps onto the row.
    EXPECT_NEAR(mode.snapPointToHexAngle(Vec3(8.0f, 5.3f, 0.0f), origin).y, 5.0f, 1e-4);
    // A point 2 units away at 60 degrees (column units taken as 0.866) keeps its distance.
    const Vec3 p(origin.x + 0.866025404f * std::cos(1.0471976f) * 2.0f, origin.y + std::sin(1.0471976f) * 2.0f, 0.0f);
    const Vec3 snapped = mode.snapPointToHexAngle(p, origin);
    const float distance = std::hypot(snapped.x - origin.x, snapped.y - origin.y);
    EXPECT_NEAR(distance, 2.0f, 2e-3);
    EXPECT_EQ(mode.snapPointToHexAngle(origin, origin), origin);
}

TEST_F(Geometry, RectanglesClampToTheCanvas) {
    grid.setCanvas(0, 0, 10, 8);
    auto column = [&](int col, int r0, int r1) {
        std::vector<int> out;
        for (int row = r0; row <= r1; ++row) out.push_back(grid.index(col, row));
        return out;
    };
    EXPECT_EQ(mode.getZonelsInRect(Vec3(15, 2, 0), Vec3(20, 5, 0)), column(9, 2, 5));
    EXPECT_EQ(mode.getZonelsInRect(Vec3(-1, 5, 0), Vec3(-5, 2, 0)), column(0, 2, 5));
    // Corners in any order give the same cells, columns outer and rows inner.
    EXPECT_EQ(mode.getZonelsInRect(Vec3(3, 4, 0), Vec3(2, 3, 0)),
              (std::vector<int>{grid.index(2, 3), grid.index(2, 4), grid.index(3, 3), grid.index(3, 4)}));
    EXPECT_EQ(mode.getZonelsInRect(Vec3(-1e30f, -1e30f, 0), Vec3(1e30f, 1e30f, 0)).size(), 80u);
}

TEST_F(Geometry, Neighbours) {
    grid.setCanvas(0, 0, 10, 10);
    auto at = [&](int col, int row) { return &grid.cell(col, row); };
    EXPECT_EQ(mode.getNeighborsForZonel(at(5, 5)),
              (std::vector<Zonel*>{at(6, 4), at(5, 4), at(4, 5), at(5, 6), at(6, 6), at(6, 5)}));
    EXPECT_EQ(mode.getNeighborsForZonel(at(4, 4)),
              (std::vector<Zonel*>{at(4, 3), at(3, 3), at(3, 4), at(3, 5), at(4, 5), at(5, 4)}));
    EXPECT_EQ(mode.getNeighborsForZonel(at(0, 0)), (std::vector<Zonel*>{at(0, 1), at(1, 0)}));
    EXPECT_TRUE(mode.getNeighborsForZonel(nullptr).empty());
}

TEST_F(Geometry, BrushFootprint) {
    grid.setCanvas(0, 0, 20, 20);
    auto list = std::make_unique<ZonelList>();
    for (auto [radius, expected] : {std::pair{1, 1u}, {2, 7u}, {3, 19u}, {4, 37u}}) {
        list->clear();
        list->uniqueAdd(&grid.cell(10, 10));
        mode.getZonelgon(&grid.cell(10, 10), radius, list.get());
        EXPECT_EQ(list->size(), expected) << "radius " << radius;
    }
    // At the canvas corner the footprint stays on the canvas.
    list->clear();
    list->uniqueAdd(&grid.cell(0, 0));
    mode.getZonelgon(&grid.cell(0, 0), 3, list.get());
    for (Zonel* z : list->zonels) EXPECT_TRUE(z->idx < 20 && z->idy < 20);
    list->clear();
}

TEST_F(Geometry, DrawableAreaStaysOnTheCanvas) {
    grid.setCanvas(0, 0, 64, 64);
    RenderData frame;
    frame.width = 800;
    frame.height = 600;
    frame.zoom = 20.0f;
    frame.panX = -30.0f;
    frame.panY = 30.0f;
    const QMath::Vec4 a = mode.getDrawableArea(frame, false);
    EXPECT_GE(a.r, 0.0f);
    EXPECT_GE(a.g, 0.0f);
    EXPECT_LE(a.b, 64.0f);
    EXPECT_LE(a.a, 64.0f);
    EXPECT_LT(a.r, 26.0f * 0.866f);  // the view's left edge, less the margin
    EXPECT_GT(a.b, 34.0f * 0.866f);
    // The glow margin widens it by the glow radius.
    frame.zoom = 100.0f;
    const QMath::Vec4 plain = mode.getDrawableArea(frame, false);
    const QMath::Vec4 glow = mode.getDrawableArea(frame, true);
    EXPECT_EQ(plain.r - glow.r, 6.0f);
    EXPECT_EQ(glow.b - plain.b, 6.0f);
    // Degenerate frames never name cells off the canvas.
    for (float zoom : {0.0f, -5.0f, NAN, 1e-30f, INFINITY}) {
        frame.zoom = zoom;
        const QMath::Vec4 d = mode.getDrawableArea(frame, true);
        EXPECT_TRUE(d.r >= 0 && d.g >= 0 && d.b <= 64 && d.a <= 64) << zoom;
    }
}

TEST_F(Geometry, TileListsHoldWhatEachPlaceHoldsOnceTheSelectionIsDropped) {
    grid.setCanvas(0, 0, 10, 10);
    grid.paint(1, 1, 255, 0, 0, 255);
    grid.paint(2, 3, 0, 255, 0, 10);
    grid.paint(4, 4, 0, 0, 255, 0);  // transparent: not drawn
    grid.paint(0, 5, 9, 9, 9, 255);
    grid.select(0, 5);
    const Zonel* copy = &grid.app.mSelection[0];
    RenderData frame;
    frame.width = 400;
    frame.height = 400;
    frame.zoom = 40.0f;
    frame.panX = -5.0f;
    frame.panY = 5.0f;
    auto refsOf = [&](const ZonelDrawer::TileDrawList& list) {
        std::vector<ZonelDrawer::TileDrawRef> refs;
        for (uint32_t i = 0; i < list.count; ++i)
            if (list.items[i].zonel == copy) refs.push_back(list.items[i]);
        return refs;
    };

    // The copy stands at its place among the canvas cells, flagged as a copy.
    mode.updateDrawableZonels(frame, false);
    EXPECT_EQ(mode.tileLists[0].count, 3u);
    EXPECT_EQ(mode.tileLists[1].count, 0u);
    std::vector<ZonelDrawer::TileDrawRef> refs = refsOf(mode.tileLists[0]);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_TRUE(refs[0].inSelection);
    EXPECT_EQ(refs[0].col, 0);
    EXPECT_EQ(refs[0].row, 5);

    // Wrapped: the copies across the edges join the canvas list; the one of the copy's place (in
    // the first column, so across the right edge) shows the copy.
    grid.app.docData().wrapped = true;
    mode.updateDrawableZonels(frame, false);
    EXPECT_EQ(mode.getWrappedZonels(false).size(), 2u * 10 + 2u * 10 + 4);
    EXPECT_EQ(mode.tileLists[0].count, 3u + 44u);
    EXPECT_EQ(mode.tileLists[1].count, 0u);
    EXPECT_LE(mode.tileLists[0].count, mode.tileLists[0].capacity);
    refs = refsOf(mode.tileLists[0]);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_GT(refs[1].offset.x, 0.0f);
    EXPECT_TRUE(refs[1].inSelection);

    // Moved off the canvas, it floats on the screen only: dropped, it is gone.
    grid.app.mSelection[0].setIndex(-1, 5, -1);
    grid.updateSLUT();
    mode.updateDrawableZonels(frame, false);
    EXPECT_EQ(mode.tileLists[0].count, 2u + 44u);
    ASSERT_EQ(mode.tileLists[1].count, 1u);
    EXPECT_EQ(mode.tileLists[1].items[0].zonel, copy);
    mode.renderData.exporting = true;
    mode.updateDrawableZonels(frame, false);
    EXPECT_EQ(mode.tileLists[1].count, 0u);
    mode.renderData.exporting = false;
}

// ---- Wrapping ------------------------------------------------------------------------------

TEST_F(Geometry, WrapPeriodsAndCopyCounts) {
    grid.setCanvas(0, 0, 64, 64);
    grid.app.docData().wrapped = true;
    EXPECT_NEAR(mode.getXWrapShift(), 73.90f, 0.01);
    EXPECT_FLOAT_EQ(mode.getYWrapShift(), 64.0f);
    EXPECT_EQ(mode.getWrappedZonels(false).size(), 260u);
    grid.app.docData().glowRadius = 6.0f;
    EXPECT_EQ(mode.getWrappedZonels(true).size(), 1988u);
    EXPECT_EQ(mode.getExportSizeForResolution(10.0f).x, mode.getXWrapShift() * 10.0f);
    grid.app.docData().wrapped = false;
    EXPECT_TRUE(mode.getWrappedZonels(true).empty());
}

// Every copy names a canvas cell and stands where the canvas, repeated, puts that cell: one
// ring of copies around the canvas, each place once, however narrow the canvas.
TEST_F(Geometry, WrapCopiesOfTinyCanvasesStayOnTheCanvas) {
    for (auto [x0, y0, w, h, radius] : {std::tuple{0, 0, 2, 2, 6.0f}, std::tuple{3, 4, 3, 5, 6.0f},
                                        std::tuple{0, 0, 1, 1, 2.5f}, std::tuple{10, 0, 64, 64, 6.0f}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " at " << x0 << "," << y0);
        grid.setCanvas(x0, y0, x0 + w, y0 + h);
        grid.app.docData().wrapped = true;
        grid.app.docData().glowRadius = radius;
        const int m = static_cast<int>(radius + 1.0f);
        const std::vector<ZonelDrawer::TileDrawRef> copies = mode.getWrappedZonels(true);
        ASSERT_EQ(copies.size(), static_cast<std::size_t>(2 * m * (w + h) + 4 * m * m));
        std::set<std::pair<int, int>> places;
        const float xs = mode.getXWrapShift();
        const float ys = mode.getYWrapShift();
        for (const ZonelDrawer::TileDrawRef& ref : copies) {
            ASSERT_TRUE(ref.col >= x0 && ref.col < x0 + w && ref.row >= y0 && ref.row < y0 + h)
                << ref.col << "," << ref.row;
            ASSERT_EQ(ref.zonel, &grid.cell(ref.col, ref.row));
            const int px = static_cast<int>(std::lround(ref.offset.x / xs));
            const int py = static_cast<int>(std::lround(-ref.offset.y / ys));
            const int standCol = ref.col + px * w;
            const int standRow = ref.row + py * h;
            EXPECT_FALSE(standCol >= x0 && standCol < x0 + w && standRow >= y0 && standRow < y0 + h);
            EXPECT_TRUE(standCol >= x0 - m && standCol < x0 + w + m && standRow >= y0 - m && standRow < y0 + h + m);
            EXPECT_TRUE(places.insert({standCol, standRow}).second) << "twice at " << standCol << "," << standRow;
        }
    }
}

// Whatever radius is in memory, the copies reach at most one canvas beyond each edge, or 100
// cells (what a radius of 99.99 needs) where the canvas is smaller: never more than eight times
// the cells of the canvas widened to 100 x 100 (unbounded, radius 1000 would make millions).
TEST_F(Geometry, WrapCopiesStayBoundedWhateverTheRadius) {
    struct Case {
        int w, h;
        float radius;
        std::size_t copies;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{64, 64, 1.0e6f, 2u * 100 * 128 + 4u * 100 * 100},
                          Case{64, 64, 99.99f, 2u * 100 * 128 + 4u * 100 * 100},
                          Case{64, 64, 98.5f, 2u * 99 * 128 + 4u * 99 * 99},
                          Case{120, 110, 4096.0f, 8u * 120 * 110},
                          Case{120, 2, 1000.0f, 2u * 120 * 2 + 2u * 100 * 120 + 4u * 120 * 100},
                          Case{120, 110, inf, 2u * (120 + 110) + 4}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
        grid.setCanvas(0, 0, c.w, c.h);
        grid.app.docData().wrapped = true;
        grid.app.docData().glowRadius = c.radius;
        const std::size_t copies = mode.getWrappedZonels(true).size();
        EXPECT_EQ(copies, c.copies);
        EXPECT_LE(copies, 8u * std::max(c.w, 100) * std::max(c.h, 100));
    }
}

// ---- Flips ---------------------------------------------------------------------------------

TEST_F(Geometry, OneCellFlips) {
    struct Case {
        int col, row;
        bool horizontal, vertical;
        int newCol, newRow;
    };
    for (const Case& c : {Case{5, 4, true, false, 6, 4}, Case{5, 5, true, false, 5, 5}, Case{5, 4, false, true, 5, 5},
                          Case{5, 5, false, true, 6, 4}}) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row << " h " << c.horizontal << " v " << c.vertical);
        grid.app.mSelection.clear();
        grid.setCanvas(0, 0, 20, 20);
        grid.select(c.col, c.row);
        mode.flipSelection(c.horizontal, c.vertical);
        const Zonel& z = grid.app.mSelection[0];
        EXPECT_EQ(z.idx, c.newCol);
        EXPECT_EQ(z.idy, c.newRow);
        EXPECT_EQ(z.index, grid.index(c.newCol, c.newRow));
        grid.updateSLUT();
    }
    grid.app.mSelection.clear();
    mode.flipSelection(true, true);  // nothing selected: nothing happens
}

// A selection as wide and tall as the grid: copies pushed past the grid's edge get index -1,
// every other copy the index of where it stands, and no index is used twice.
TEST_F(Geometry, GridWideFlipsNeverAliasCells) {
    for (auto [horizontal, vertical] : {std::pair{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(testing::Message() << "h " << horizontal << " v " << vertical);
        grid.app.mSelection.clear();
        grid.setCanvas(0, 0, grid.width(), ZonelApp::ZONEL_HEIGHT);
        grid.selectCanvas();
        mode.flipSelection(horizontal, vertical);
        std::set<int> used;
        int offGrid = 0;
        for (const Zonel& z : grid.app.mSelection) {
            if (z.index == -1) {
                ++offGrid;
                continue;
            }
            ASSERT_GE(z.index, 0);
            ASSERT_LT(z.index, grid.width() * ZonelApp::ZONEL_HEIGHT);
            EXPECT_EQ(z.index, z.idx + z.idy * grid.width());
            EXPECT_TRUE(used.insert(z.index).second) << "index " << z.index << " twice";
        }
        EXPECT_GT(offGrid, 0);
        grid.updateSLUT();
        mode.calcSelectionOutline();
        for (int slot : mode.getSelectedLineIndices()) EXPECT_GE(slot, 0);
    }
    grid.app.mSelection.clear();
}

}  // namespace
