// The cell outline, line slotList, offset tables, the selection's border and outline, and the
// bounded line buffer.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "drawers/ZonelDrawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using dt::localCentre;
using dt::TestGrid;
using QMath::Vec3;

class Lines : public testing::Test {
protected:
    void SetUp() override { grid.setCanvas(0, 0, 20, 20); }
    TestGrid grid{128, 128};
    ZonelDrawer mode;
};

TEST_F(Lines, SlotUnderThePointer) {
    for (auto [col, row] : {std::pair{3, 2}, {3, 3}, {0, 0}, {19, 19}}) {
        SCOPED_TRACE(testing::Message() << col << "," << row);
        const Vec3 c = localCentre(col, row);
        const int cell = grid.index(col, row);
        // Just inside the right edge (the edge's middle lies half a column right of the centre).
        EXPECT_EQ(mode.lineIndexAtPos(Vec3(c.x + 0.45f, c.y, 0)), cell * 30 + 5);
        // Halfway from the centre to the middle of the upper-right edge.
        const Vec3 mid = (Zonel::hexPoints[0] + Zonel::hexPoints[1]) * 0.5f;
        EXPECT_EQ(mode.lineIndexAtPos(Vec3(c.x + mid.x * 0.5f * 0.866025404f, c.y - mid.y * 0.5f, 0)), cell * 30 + 0);
        // Toward the lower-left edge.
        EXPECT_EQ(mode.lineIndexAtPos(Vec3(c.x - 0.2f, c.y + 0.3f, 0)), cell * 30 + 3);
    }
    EXPECT_EQ(mode.lineIndexAtPos(localCentre(20, 3)), -1);
    EXPECT_EQ(mode.lineIndexAtPos(Vec3(-50, -50, 0)), -1);
}

TEST_F(Lines, OffsetTablesOfTheHexagon) {
    for (int i = 0; i < 6; ++i) {
        const Vec3 d = mode.lineOffsetDirs[i];
        EXPECT_NEAR(d.length(), 1.1547f, 1e-3) << i;
        const Vec3 toCentre = Zonel::hexPoints[i] * -1.7320508f;
        EXPECT_NEAR(d.x, toCentre.x, 1e-4) << i;
        EXPECT_NEAR(d.y, toCentre.y, 1e-4) << i;
        EXPECT_NEAR(mode.lineOffsetLimits[i], 0.57735f, 1e-3) << i;
    }
}

TEST_F(Lines, EdgeLinesAndTheirEnds) {
    Vec3 p0, p1, d0, d1;
    mode.getZonelLine(2, 2, 5, p0, p1, d0, d1);
    EXPECT_EQ(p0, Zonel::hexPoints[5]);
    EXPECT_EQ(p1, Zonel::hexPoints[0]);
    EXPECT_EQ(d1, mode.lineOffsetDirs[0]);
    mode.getZonelLineByIndex(grid.index(3, 1) * 30 + 0, p0, p1, d0, d1);
    const Vec3 c = mode.getPosForZonel(3, 1);
    EXPECT_NEAR(p0.x, c.x + 0.57735f, 1e-4);
    EXPECT_NEAR(p1.y, c.y + 0.66667f, 1e-4);
    EXPECT_EQ(mode.getNeighborForLine(0, 0, 5), 5);
    EXPECT_EQ(mode.getNeighborForLine(0, 0, 6), -1);
}

TEST_F(Lines, EdgesTouching) {
    const int cell = grid.index(5, 5);
    EXPECT_EQ(mode.edgesAreTouching(cell * 30 + 0, cell * 30 + 1), 1);
    EXPECT_EQ(mode.edgesAreTouching(cell * 30 + 1, cell * 30 + 0), 2);
    EXPECT_EQ(mode.edgesAreTouching(cell * 30 + 2, cell * 30 + 2), 3);
    EXPECT_EQ(mode.edgesAreTouching(cell * 30 + 0, cell * 30 + 3), 0);
    EXPECT_EQ(mode.edgesAreTouching(cell * 30 + 0, grid.index(8, 5) * 30 + 0), 0);
    // The right edge of (5,5) is the left edge of (6,5), running the other way: the first's end
    // is the second's start.
    EXPECT_EQ(mode.edgesAreTouching(cell * 30 + 5, grid.index(6, 5) * 30 + 2), 1);
    // The upper-right edge of (5,5) and the upper-left edge of (6,4) end at the same corner.
    EXPECT_EQ(mode.edgesAreTouching(cell * 30 + 0, grid.index(6, 4) * 30 + 2), 4);
}

TEST_F(Lines, OneCellSelection) {
    grid.select(4, 4);
    const std::vector<int> slotList = mode.getSelectedLineIndices();
    const int cell = grid.index(4, 4);
    EXPECT_EQ(slotList, (std::vector<int>{cell * 30, cell * 30 + 1, cell * 30 + 2, cell * 30 + 3, cell * 30 + 4, cell * 30 + 5}));
    mode.calcSelectionOutline();
    ASSERT_EQ(mode.selectionOutline.size(), 12u);
    const Vec3 c = mode.getPosForZonel(4, 4);
    EXPECT_NEAR(mode.selectionOutline[0].x, c.x + 0.57735f, 1e-4);
    EXPECT_NEAR(mode.selectionOutline[1].y, c.y + 0.66667f, 1e-4);
}

TEST_F(Lines, NeighboursShareNoBorder) {
    grid.select(4, 4);
    grid.select(5, 4);  // across edge 5 of (4,4)
    const std::vector<int> slotList = mode.getSelectedLineIndices();
    EXPECT_EQ(slotList.size(), 10u);
    const std::set<int> s(slotList.begin(), slotList.end());
    EXPECT_EQ(s.count(grid.index(4, 4) * 30 + 5), 0u);
    EXPECT_EQ(s.count(grid.index(5, 4) * 30 + 2), 0u);
    mode.calcSelectionOutline();
    EXPECT_EQ(mode.selectionOutline.size(), 20u);
}

// A copy moved off the grid has index -1 and owns no line slotList: no negative slot may come out
// (the grid tools would write before the line arrays).
TEST_F(Lines, OffGridCopyHasNoSlots) {
    grid.select(0, 0);
    grid.select(1, 0);
    Zonel& off = grid.app.mSelection[0];
    off.setIndex(-1, 0, -1);
    grid.updateSLUT();
    const std::vector<int> slotList = mode.getSelectedLineIndices();
    EXPECT_EQ(slotList.size(), 6u);
    for (int slot : slotList) EXPECT_GE(slot, 0);
    mode.calcSelectionOutline();
    EXPECT_EQ(mode.selectionOutline.size(), 12u);
}

TEST_F(Lines, OutlineIsCutBackToTheExportArea) {
    grid.setCanvas(0, 0, 6, 6);
    grid.select(0, 0);
    grid.select(5, 5);
    mode.calcSelectionOutline();
    ASSERT_FALSE(mode.selectionOutline.empty());
    const Vec3 size = mode.getExportSizeForResolution(100.0f);
    const Vec3 tl = mode.getExportTopLeft();
    bool touchedEdge = false;
    for (const Vec3& p : mode.selectionOutline) {
        EXPECT_GE(p.x, tl.x);
        EXPECT_LE(p.x, tl.x + size.x / 100.0f + 1e-5f);
        EXPECT_LE(p.y, tl.y);
        EXPECT_GE(p.y, tl.y - size.y / 100.0f - 1e-5f);
        if (p.x == tl.x || p.y == tl.y) touchedEdge = true;
    }
    EXPECT_TRUE(touchedEdge);
}

TEST_F(Lines, LineBufferIsBounded) {
    mode.lineBufferReset();
    const QMath::Vec4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
    EXPECT_TRUE(mode.lineBufferAppend(Vec3(1, 2, 3), red));
    EXPECT_TRUE(mode.lineBufferAppend(Vec3(4, 5, 6), red));
    EXPECT_TRUE(mode.lineBufferAppend(Vec3(7, 8, 9), blue));
    EXPECT_TRUE(mode.lineColorChanged[0]);
    EXPECT_FALSE(mode.lineColorChanged[1]);
    EXPECT_TRUE(mode.lineColorChanged[2]);
    EXPECT_EQ(mode.lineVertices[5], 6.0f);
    EXPECT_EQ(mode.lineColors[10], 1.0f);
    // A 512-point outline with 5 jitter samples would need 10240 vertices: the rest are dropped.
    for (int i = 0; i < 10240; ++i) mode.addLineVertexAndColor(Vec3(float(i), 0, 0), red);
    EXPECT_EQ(mode.numLineVertices, ZonelDrawer::kMaxLineVertices);
    EXPECT_FALSE(mode.lineBufferAppend(Vec3(), red));
    mode.lineBufferReset();
    EXPECT_EQ(mode.numLineVertices, 0);
}

}  // namespace
