// The Custom mode's tile and tiling: the default tile against the Standard mode, geometry with
// flips and rotations, small tiles, export extents, point edits, the state blob and XML.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "drawers/ZonelDrawer.h"
#include "modes/CustomDrawer.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using dt::loadState;
using dt::localCentre;
using dt::putFloat;
using dt::stateBytes;
using dt::TestGrid;
using QMath::Vec3;

// Namespace-scope constants in one source file are initialised in the order they are written, so
// the process folders are isolated before the settings are set up. Keep the two in this order.
const bool kIsolated = zt::isolateProcessFolders();
const bool kSettingsReady = dt::settingsWithoutFile();

// A blob of the given version and points, the parameters after them as given.
std::vector<unsigned char> blobOf(unsigned char version, std::vector<Vec3> points, std::vector<float> after = {},
                                  std::vector<unsigned char> flags = {}, std::vector<float> angles = {}) {
    // Four bytes are held free for the total length, which is known only at the end, and the fifth
    // takes the version.
    std::vector<unsigned char> out(5, 0);
    out[4] = version;
    auto putInt = [&](std::uint32_t v) {
        // The highest byte goes first. The length patched in at the end does not follow this
        // order.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (24 - 8 * i)));
    };
    auto putF = [&](float f) {
        // The buffer grows before the write because putFloat is given an offset to fill, here the
        // start of the four new bytes.
        out.resize(out.size() + 4);
        putFloat(out, out.size() - 4, f);
    };
    // The count is stored with a fixed amount added: 6 points become 0x08000005 and 0 points
    // become 0x07FFFFFF. A test that forges a count has to add the same amount.
    putInt(static_cast<std::uint32_t>(points.size()) + 0x07FFFFFFu);
    for (const Vec3& p : points) {
        // Only x and y are stored, so a point takes 8 bytes and its z is dropped.
        putF(p.x);
        putF(p.y);
    }
    for (float f : after) putF(f);
    for (unsigned char f : flags) out.push_back(f);
    for (float f : angles) putF(f);
    // The total counts its own four bytes. It is copied in the machine's byte order, unlike the
    // count.
    const std::uint32_t total = static_cast<std::uint32_t>(out.size());
    std::memcpy(out.data(), &total, 4);
    return out;
}

// The corners run from top left to top right, bottom right and bottom left with y pointing up; h
// is half the side, so the default gives a unit square.
std::vector<Vec3> square(float h = 0.5f) { return {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}}; }

// Every point of the mode and its mesh holds exactly those points' triangles.
void expectConsistent(CustomDrawer& mode) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The count and the
    // size are asserted rather than expected because the loop below indexes both arrays by them.
    ASSERT_GE(mode.mNumPoints, 0);
    ASSERT_LE(mode.mNumPoints, 512);
    ASSERT_EQ(mode.mShape.points.size(), static_cast<std::size_t>(mode.mNumPoints));
    // With no points there is no valid index to select, so the selection is checked only when
    // there is at least one.
    if (mode.mNumPoints > 0) {
        EXPECT_GE(mode.mSelectedPoint, 0);
        EXPECT_LT(mode.mSelectedPoint, mode.mNumPoints);
    }
    if (mode.mNumPoints < 3) {
        EXPECT_EQ(mode.mMeshVertexCount, 0);
    }
    for (int i = 0; i < mode.mNumPoints; ++i) {
        EXPECT_TRUE(std::isfinite(mode.mPoints[i].x) && std::isfinite(mode.mPoints[i].y));
        EXPECT_EQ(mode.mShape.points[static_cast<std::size_t>(i)].x, mode.mPoints[i].x);
    }
}

// GoogleTest builds a new fixture for each test, so edits to the modes do not carry over from one
// test to the next. Members are built in the order written and destroyed in reverse: the grid
// exists before both drawers and outlives them. The Standard drawer serves as the reference that
// the Custom one is compared with.
class CustomMode : public testing::Test {
protected:
    TestGrid grid{128, 128};
    CustomDrawer mode;
    ZonelDrawer standard;
};

// ---- Against Standard ---------------------------------------------------------------------------

TEST_F(CustomMode, DefaultTileIsStandard) {
    EXPECT_EQ(mode.getName(), "Custom");
    ASSERT_EQ(mode.getNumPoints(), 6);
    EXPECT_EQ(mode.numLines(), 6);
    EXPECT_EQ(mode.mSelectedPoint, 0);
    for (int i = 0; i < 6; ++i) {
        // Cell (3, 5) has an odd column and an odd row, so a flip or rotation wrongly applied to
        // the default tile would show here.
        EXPECT_FLOAT_EQ(mode.getZonelPoint(i, 3, 5).x, Zonel::hexPoints[i].x);
        EXPECT_FLOAT_EQ(mode.getZonelPoint(i, 3, 5).y, Zonel::hexPoints[i].y);
    }
    EXPECT_EQ(mode.mMeshVertexCount % 3, 0);
    // The mesh is a list of separate triangles. A hexagon needs at least 6 - 2 = 4 of them, which
    // is 12 vertices.
    EXPECT_GE(mode.mMeshVertexCount, 12);
    // All 2 x 2 x 512 entries are compared, so a value left behind past the sixth edge is caught
    // as well.
    for (int rp = 0; rp < 2; ++rp)
        for (int cp = 0; cp < 2; ++cp)
            for (int e = 0; e < 512; ++e) EXPECT_EQ(mode.mEdgeNeighbors[rp][cp][e], e < 6 ? e : -1) << rp << cp << e;
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 7; ++col) {
            EXPECT_NEAR(mode.getPosForZonel(col, row).x, standard.getPosForZonel(col, row).x, 1e-5);
            EXPECT_NEAR(mode.getPosForZonel(col, row).y, standard.getPosForZonel(col, row).y, 1e-5);
            for (int e = 0; e < 6; ++e) EXPECT_EQ(mode.getNeighborForLine(col, row, e), e);
        }
    // The default blob, byte for byte.
    const auto blob = stateBytes(mode);
    // 4 bytes of length, 1 of version, 4 of count, 6 x 8 of points, then 24 for three floats, four
    // flags and two angles: 81.
    ASSERT_EQ(blob.size(), 81u);
    EXPECT_EQ(std::vector<unsigned char>(blob.begin(), blob.begin() + 9),
              (std::vector<unsigned char>{0x51, 0, 0, 0, 4, 0x08, 0, 0, 5}));
    const std::vector<unsigned char> tail{0x3F, 0, 0, 0, 0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(blob.end() - 24, blob.end()), tail);
}

TEST_F(CustomMode, CentresRoundTripAndHitTestsMatchStandard) {
    for (int size : {64, 3}) {
        grid.setCanvas(0, 0, size, size);
        for (int row = 0; row < size; ++row)
            for (int col = 0; col < size; ++col) {
                // The assertion stops at the first wrong cell, which keeps a general shift from
                // printing thousands of failures.
                ASSERT_EQ(mode.getZonelIndex(localCentre(col, row)), grid.index(col, row)) << col << "," << row;
                EXPECT_TRUE(mode.pointIntersectsZonel(localCentre(col, row), col, row));
            }
        // The end column and row are refused, as in the base.
        EXPECT_FALSE(mode.pointIntersectsZonel(localCentre(size, 0), size, 0));
        EXPECT_FALSE(mode.pointIntersectsZonel(localCentre(0, size), 0, size));
    }
    // Points scattered over a canvas land where the Standard mode puts them.
    grid.setCanvas(0, 0, 20, 20);
    // The 2000 points form a lattice, 47 to a line: x runs from 0.3 to about 17.4 and y from 0.2
    // to about 17.4, inside the 20 x 20 canvas. The steps are not multiples of the cell size, so
    // the points fall at many different places within the cells.
    for (int i = 0; i < 2000; ++i) {
        const Vec3 p(0.3f + (i % 47) * 0.371f, 0.2f + (i / 47) * 0.41f, 0);
        EXPECT_EQ(mode.getZonelIndex(p), standard.getZonelIndex(p)) << p.x << "," << p.y;
    }
}

TEST_F(CustomMode, FillOfASmallCanvasReachesEveryCell) {
    grid.setCanvas(0, 0, 3, 3);
    // A flood fill over the neighbour lists. A cell is queued only when its insertion into the set
    // succeeds, so the loop ends although neighbours point back at each other.
    std::set<Zonel*> seen{&grid.cell(0, 0)};
    std::vector<Zonel*> todo{&grid.cell(0, 0)};
    while (!todo.empty()) {
        Zonel* z = todo.back();
        todo.pop_back();
        for (Zonel* n : mode.getNeighborsForZonel(z))
            if (seen.insert(n).second) todo.push_back(n);
    }
    EXPECT_EQ(seen.size(), 9u);
    // The table does not depend on the canvas it was built on.
    mode.recalcLines();
    for (int e = 0; e < 6; ++e) EXPECT_EQ(mode.mEdgeNeighbors[1][1][e], e);
}

TEST_F(CustomMode, ExportExtentsOfTheDefaultTile) {
    grid.setCanvas(0, 0, 64, 64);
    grid.app.docData().exportBorders = true;
    const Vec3 size = mode.getExportSizeForResolution(10.0f);
    // Centres are 1.1547 apart: 63 steps make 72.746, the shifted rows add 0.577 and one tile
    // width 1.155, together 74.478 units or 744.78 pixels at 10 per unit. The height is 63 row
    // steps plus a tile height of 1.333, so 643.33.
    EXPECT_NEAR(size.x, 744.78f, 0.01f);
    EXPECT_NEAR(size.y, 643.33f, 0.01f);
    const Vec3 tl = mode.getExportTopLeft();
    // The top left is measured from the centre of the first cell, so it is that tile's leftmost x
    // and topmost y.
    EXPECT_NEAR(tl.x, -0.57735f, 1e-4);
    EXPECT_NEAR(tl.y, 0.66667f, 1e-4);
}

// ---- Geometry table -------------------------------------------------------------------------------

TEST_F(CustomMode, Geometry) {
    const Vec3 p = mode.getPosForZonel(2, 3);
    // Row 3 is odd and shifted by half a column: (2 + 0.5) x 1.1547 = 2.88675. Rows go down, so y
    // is negative.
    EXPECT_NEAR(p.x, 2.886751f, 1e-5);
    EXPECT_FLOAT_EQ(p.y, -3.0f);

    CustomShape flipped = mode.getShape();
    flipped.colHFlip = 1;
    ASSERT_TRUE(mode.setShape(flipped, true));
    EXPECT_FALSE(mode.mIdentityTransforms);
    // The flip applies to odd columns only: column 1 is mirrored in x, while columns 0 and 2 keep
    // the point as it is.
    EXPECT_FLOAT_EQ(mode.getZonelPoint(0, 1, 0).x, -Zonel::hexPoints[0].x);
    EXPECT_FLOAT_EQ(mode.getZonelPoint(0, 1, 0).y, Zonel::hexPoints[0].y);
    EXPECT_FLOAT_EQ(mode.getZonelPoint(0, 2, 0).x, Zonel::hexPoints[0].x);
    EXPECT_FLOAT_EQ(mode.getZonelPoint(0, 0, 0).x, Zonel::hexPoints[0].x);

    struct Rot {
        int col;
        float angle;
    };
    CustomShape turned;
    // The first point lies at (1, 0), so after a turn by an angle its coordinates are simply the
    // cosine and sine of that angle.
    turned.points = {{1, 0, 0}, {0, 0.5f, 0}, {-0.5f, 0, 0}};
    turned.colAngleDelta = 90.0f;
    ASSERT_TRUE(mode.setShape(turned, true));
    // The angle is the column number times the delta, so column 2 gets 180 degrees and column -1
    // gets -90. Negative columns must not be folded onto positive ones.
    for (Rot r : {Rot{1, 90}, Rot{2, 180}, Rot{-1, -90}, Rot{0, 0}}) {
        const double a = r.angle * 3.14159 / 180.0;
        const Vec3 q = mode.getZonelPoint(0, r.col, 0);
        EXPECT_NEAR(q.x, std::cos(a), 1e-4) << r.col;
        EXPECT_NEAR(q.y, std::sin(a), 1e-4) << r.col;
    }
}

TEST_F(CustomMode, NearEdgePointsAndTheNominalCell) {
    grid.setCanvas(0, 0, 20, 20);
    CustomShape small;
    small.points = square(0.3f);  // tiles with gaps between them
    small.rowOffset = 0.0f;
    // This factor cancels the default spacing of 1.1547, which puts the column centres exactly 1
    // apart. Squares 0.6 wide then leave gaps of 0.4.
    small.columnAspect = 0.8660254f;
    ASSERT_TRUE(mode.setShape(small, true));
    // A point in no outline answers the nominal cell.
    const Vec3 gap(5.45f * 0.8660254f, 5.0f, 0);
    const int nominal = mode.getZonelIndex(gap);
    EXPECT_NE(nominal, -1);
    // An index is row x 128 + column. The stride is the width of the grid, not of the 20-column
    // canvas.
    EXPECT_FALSE(mode.pointIntersectsZonel(gap, nominal % 128, nominal / 128));
    // A point inside a bigger neighbour outline resolves to it through the 3x3 search.
    CustomShape wide;
    wide.points = {{-0.2f, 0.2f, 0}, {1.3f, 0.2f, 0}, {1.3f, -0.2f, 0}, {-0.2f, -0.2f, 0}};
    ASSERT_TRUE(mode.setShape(wide, true));
    // The point lies 0.9 to the right of the centre of cell (5, 4), within that tile's reach of
    // 1.3. The tile reaches only 0.2 to the left, so the outline decides here and not the distance
    // to a centre.
    const Vec3 right = localCentre(5, 4) + Vec3(0.9f * 0.866f, 0, 0);
    EXPECT_EQ(mode.getZonelIndex(right), grid.index(5, 4));
}

TEST_F(CustomMode, TilesOfFewerThanThreePoints) {
    grid.setCanvas(0, 0, 10, 10);
    for (int n : {0, 1, 2}) {
        CustomShape s;
        for (int i = 0; i < n; ++i) s.points.emplace_back(0.1f * i, 0.2f, 0.0f);
        ASSERT_TRUE(mode.setShape(s, true));
        expectConsistent(mode);
        EXPECT_EQ(mode.mMeshVertexCount, 0);
        // There are no mesh vertices, so any index is out of range and must give zero rather than
        // a vertex of the tile used before.
        EXPECT_EQ(mode.getTessPoint(5, 1, 1).x, 0.0f);
        if (n == 0) {
            EXPECT_EQ(mode.getLineDirection(7, 1, 1).x, 0.0f);
            EXPECT_EQ(mode.getZonelPoint(3, 1, 1).x, 0.0f);
        }
        // Fewer than three points enclose nothing, so even edge 0 has no neighbour and a fill has
        // nowhere to go.
        EXPECT_EQ(mode.getNeighborForLine(2, 2, 0), -1);
        // Hit tests answer the nominal cell.
        EXPECT_EQ(mode.getZonelIndex(localCentre(4, 4)), grid.index(4, 4));
        const Vec3 size = mode.getExportSizeForResolution(10.0f);
        EXPECT_GE(size.x, 1.0f);
        EXPECT_GE(size.y, 1.0f);
    }
}

TEST_F(CustomMode, ExportExtentsTable) {
    struct Case {
        bool borders, wrapped;
        int cols, rows;
        float rowOffset;
        float minW, minH;
    };
    // Borders off on one row, and row offset 2 on one column, would be negative: at least one pixel.
    const Case cases[] = {{true, false, 64, 64, 0.5f, 744.0f, 643.0f},
                          {false, false, 64, 64, 0.5f, 700.0f, 600.0f},
                          {true, true, 64, 64, 0.5f, 700.0f, 600.0f},
                          {false, false, 5, 1, 0.5f, 1.0f, 1.0f},
                          {false, false, 1, 5, 2.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        grid.setCanvas(0, 0, c.cols, c.rows);
        DocData& d = grid.app.docData();
        d.exportBorders = c.borders;
        d.wrapped = c.wrapped;
        // Starting from the mode's current shape keeps the default tile. Each case sets the row
        // offset itself, so nothing carries over from the case before.
        CustomShape s = mode.getShape();
        s.rowOffset = c.rowOffset;
        ASSERT_TRUE(mode.setShape(s, true));
        const Vec3 size = mode.getExportSizeForResolution(10.0f);
        EXPECT_GE(size.x, c.minW) << c.cols << "x" << c.rows;
        EXPECT_GE(size.y, c.minH) << c.cols << "x" << c.rows;
        if (c.wrapped) {
            // A wrapped export is exactly one period of the pattern, wrap shift times resolution,
            // even with borders switched on as in this case.
            EXPECT_NEAR(size.x, mode.getXWrapShift() * 10.0f, 1e-3);
            EXPECT_NEAR(size.y, mode.getYWrapShift() * 10.0f, 1e-3);
        }
    }
}

// Edges 30 and above have no line slot: a click near one names none, and never another edge.
TEST_F(CustomMode, EdgesBeyondTheLineSlots) {
    grid.setCanvas(0, 0, 10, 10);
    CustomShape s;
    for (int i = 0; i < 40; ++i) {
        // Points sit 9 degrees apart on a circle of radius 0.6, starting at 4.5 degrees. That
        // gives 40 edges, ten more than a cell has line slots.
        const double a = (i + 0.5) * 6.283185307 / 40.0;
        s.points.emplace_back(static_cast<float>(std::cos(a) * 0.6), static_cast<float>(std::sin(a) * 0.6), 0.0f);
    }
    ASSERT_TRUE(mode.setShape(s, true));
    const Vec3 c = mode.getPosForZonel(4, 4);
    auto nearEdge = [&](int k) {
        // The middle of edge k is drawn 3 percent towards the centre, so the click falls just
        // inside the tile. The modulo joins the last point to the first.
        const Vec3 mid = (mode.mPoints[k] + mode.mPoints[(k + 1) % 40]) * 0.5f * 0.97f + c;
        // Hit tests take x scaled by 0.8660254 and y pointing down, so the tile position is
        // converted before it is used.
        return Vec3(mid.x * 0.8660254f, -mid.y, 0.0f);
    };
    // A line index is cell x 30 + edge. Without the refusal, edge 35 would come out as edge 5 of
    // the next cell.
    EXPECT_EQ(mode.lineIndexAtPos(nearEdge(35)), -1);
    // Edges 5 and 29 show that slots below 30 still work, 29 being the last one.
    EXPECT_EQ(mode.lineIndexAtPos(nearEdge(5)), grid.index(4, 4) * 30 + 5);
    EXPECT_EQ(mode.lineIndexAtPos(nearEdge(29)), grid.index(4, 4) * 30 + 29);
    // The Standard mode is unchanged.
    EXPECT_EQ(standard.lineIndexAtPos(localCentre(4, 4) + Vec3(0.3f, 0, 0)), grid.index(4, 4) * 30 + 5);
}

// ---- Points ---------------------------------------------------------------------------------------

TEST_F(CustomMode, PointEdits) {
    // Cleared first, so that the flag found set further down must come from the edit.
    grid.app.mNeedsSave = false;
    mode.setSelectedPoint(2);
    mode.setNumPoints(7);
    ASSERT_EQ(mode.mNumPoints, 7);
    // The new point goes in after the selected one, halfway to the next, and becomes the
    // selection: with point 2 selected it is point 3.
    EXPECT_EQ(mode.mSelectedPoint, 3);
    const Vec3 mid = (Zonel::hexPoints[2] + Zonel::hexPoints[3]) * 0.5f;
    EXPECT_FLOAT_EQ(mode.mPoints[3].x, mid.x);
    EXPECT_FLOAT_EQ(mode.mPoints[3].y, mid.y);
    EXPECT_TRUE(grid.app.mNeedsSave);
    // Going back to 6 takes out the midpoint just added, so the original corners return in their
    // order. The selection stays at index 3, now the old fourth corner.
    mode.setNumPoints(6);
    ASSERT_EQ(mode.mNumPoints, 6);
    EXPECT_EQ(mode.mSelectedPoint, 3);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(mode.mPoints[i].x, Zonel::hexPoints[i].x);
    expectConsistent(mode);

    mode.setNumPoints(4);
    // The reset keeps the count and spreads the points evenly at radius 2/3, starting half a step
    // round: 45 degrees for four points. For six it would start at 30 degrees, which gives the
    // first hexagon corner (0.577, 0.333).
    mode.reset();
    for (int i = 0; i < 4; ++i) {
        const double a = (45.0 + 90.0 * i) * 3.14159265 / 180.0;
        EXPECT_NEAR(mode.mPoints[i].x, std::cos(a) * 2.0 / 3.0, 1e-4);
        EXPECT_NEAR(mode.mPoints[i].y, std::sin(a) * 2.0 / 3.0, 1e-4);
    }
    // 512 points at most; removing down to none keeps the selection valid.
    mode.setNumPoints(600);
    EXPECT_EQ(mode.mNumPoints, 512);
    mode.addPoint(Vec3(1, 1, 0));
    EXPECT_EQ(mode.mNumPoints, 512);
    expectConsistent(mode);
    mode.setNumPoints(1);
    // An index of -1 still removes the one point left, and the call after it on an empty tile must
    // not push the count below zero.
    mode.removePoint(-1);
    EXPECT_EQ(mode.mNumPoints, 0);
    EXPECT_EQ(mode.mSelectedPoint, 0);
    mode.removePoint(0);
    expectConsistent(mode);
}

// ---- Blobs ----------------------------------------------------------------------------------------

TEST_F(CustomMode, BlobRoundTripAndVersions) {
    CustomShape s;
    s.points = square();
    s.rowOffset = 0.25f;
    s.columnAspect = 1.5f;
    s.verticalSpacing = 0.8f;
    s.colHFlip = 1;
    s.rowVFlip = 1;
    s.colAngleDelta = 15.0f;
    ASSERT_TRUE(mode.setShape(s, true));
    const auto blob = stateBytes(mode);
    // 33 bytes are fixed: 9 of header, 12 for three floats, 4 flags and 8 for two angles. The
    // points add 8 bytes each.
    EXPECT_EQ(blob.size(), 33u + 8u * 4u);

    CustomDrawer other;
    int pos = -1;
    ASSERT_TRUE(loadState(other, blob, &pos));
    // The position must end exactly behind the blob, or whatever follows it would be read from the
    // wrong place.
    EXPECT_EQ(pos, static_cast<int>(blob.size()));
    EXPECT_EQ(stateBytes(other), blob);
    EXPECT_FALSE(other.mIdentityTransforms);

    // Version 1 restores only the points.
    CustomDrawer v1;
    ASSERT_TRUE(loadState(v1, blobOf(1, square(0.4f)), &pos));
    EXPECT_EQ(v1.mNumPoints, 4);
    EXPECT_FLOAT_EQ(v1.mPoints[1].x, 0.4f);
    EXPECT_FLOAT_EQ(v1.getRowOffset(), 0.5f);
    EXPECT_FLOAT_EQ(v1.getColumnWidth(), 1.0f);
    // Nothing after the points is consumed: 9 bytes of header and 4 x 8 of points.
    EXPECT_EQ(pos, 9 + 32);
}

TEST_F(CustomMode, BlobClaimingTooManyPoints) {
    std::vector<Vec3> many;
    for (int i = 0; i < 512; ++i) many.emplace_back(std::cos(i * 0.01227f), std::sin(i * 0.01227f), 0.0f);
    auto blob = blobOf(4, many, {0.25f, 1.2f, 1.1f}, {0, 1, 0, 0}, {0, 0});
    // The count says 600; 512 points follow, then the fields.
    const std::uint32_t claim = 600u + 0x07FFFFFFu;
    // Bytes 5 to 8 hold the count, behind the length and the version. Only they are changed, so
    // the rest of the blob stays well formed.
    for (int i = 0; i < 4; ++i) blob[5 + i] = static_cast<unsigned char>(claim >> (24 - 8 * i));
    int pos = -1;
    ASSERT_TRUE(loadState(mode, blob, &pos));
    // The count is cut to 512 before the points are read. A reader that trusted 600 would take the
    // fields for points and run out of data.
    EXPECT_EQ(mode.mNumPoints, 512);
    EXPECT_FLOAT_EQ(mode.getRowOffset(), 0.25f);
    EXPECT_FLOAT_EQ(mode.getRowHeight(), 1.1f);
    EXPECT_EQ(mode.mShape.colVFlip, 1);
    EXPECT_EQ(pos, static_cast<int>(blob.size()));
    expectConsistent(mode);
}

TEST_F(CustomMode, BadBlobsChangeNothing) {
    const auto before = stateBytes(mode);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<unsigned char> blob;
    };
    auto truncated = blobOf(4, square(), {0.5f, 1, 1}, {0, 0, 0, 0}, {0, 0});
    // 20 bytes are the header, one whole point and 3 bytes of the second. The length at the front
    // still states the full size.
    truncated.resize(20);
    auto cutFields = blobOf(4, square(), {0.5f, 1, 1}, {0, 0, 0, 0}, {0, 0});
    // Three bytes less cuts into the last angle, so all fields but one can be read before the
    // failure.
    cutFields.resize(cutFields.size() - 3);
    const Case cases[] = {
        {"short", {1, 2, 3}},
        {"points run out", truncated},
        {"fields run out", cutFields},
        {"NaN point", blobOf(4, {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0.5f, 1, 1}, {0, 0, 0, 0}, {0, 0})},
        {"infinite aspect", blobOf(4, square(), {0.5f, inf, 1}, {0, 0, 0, 0}, {0, 0})},
        {"NaN angle", blobOf(4, square(), {0.5f, 1, 1}, {0, 0, 0, 0}, {nan, 0})},
    };
    for (const Case& c : cases) {
        // The log is marked for each case, so a message from an earlier case cannot satisfy the
        // check.
        const size_t mark = zt::logMark();
        int pos = 77;
        EXPECT_FALSE(loadState(mode, c.blob, &pos)) << c.what;
        // Loading is all or nothing: values read before the fault must not have reached the mode.
        EXPECT_EQ(stateBytes(mode), before) << c.what;
        // The case's name decides whether the log is checked, so a renamed case must keep the
        // words "run out".
        if (std::string(c.what).find("run out") != std::string::npos) {
            EXPECT_NE(zt::logSince(mark).find("Ran out of data for custom drawer!"), std::string::npos) << c.what;
        }
    }
}

TEST_F(CustomMode, BlobValuesAreHeldToTheirRanges) {
    ASSERT_TRUE(loadState(mode, blobOf(4, square(), {5.0f, 0.0f, -3.0f}, {0, 0, 0, 0}, {0, 0})));
    EXPECT_FLOAT_EQ(mode.getRowOffset(), 2.0f);
    // An aspect of 0 is raised to a tenth of 0.866025, and the height of -3 to 0.1. Both stay
    // above zero because they are used as divisors.
    EXPECT_NEAR(mode.getColumnWidth(), 0.0866025f, 1e-6);
    EXPECT_FLOAT_EQ(mode.getRowHeight(), 0.1f);
    // No division by zero anywhere after it.
    grid.setCanvas(0, 0, 10, 10);
    EXPECT_NE(mode.getZonelIndex(localCentre(2, 2)), -2);
    RenderData frame;
    frame.width = 800;
    frame.height = 600;
    frame.zoom = 20;
    const QMath::Vec4 area = mode.getDrawableArea(frame, false);
    EXPECT_TRUE(std::isfinite(area.r) && std::isfinite(area.a));
}

TEST_F(CustomMode, EmptyAndShorterBlobsLeaveNothingStale) {
    // n = 0: no points, no mesh.
    ASSERT_TRUE(loadState(mode, blobOf(4, {}, {0.5f, 1, 1}, {0, 0, 0, 0}, {0, 0})));
    EXPECT_EQ(mode.mNumPoints, 0);
    EXPECT_EQ(mode.mMeshVertexCount, 0);
    expectConsistent(mode);
    // Delete after a 4-point blob loads while point 5 was selected removes a point that exists.
    CustomDrawer other;
    other.setSelectedPoint(5);
    ASSERT_EQ(other.mSelectedPoint, 5);
    ASSERT_TRUE(loadState(other, blobOf(4, square(), {0.5f, 1, 1}, {0, 0, 0, 0}, {0, 0})));
    // Index 5 no longer exists among four points, so the selection moves to the last one, 3.
    EXPECT_EQ(other.mSelectedPoint, 3);
    other.removePoint(other.mSelectedPoint);
    EXPECT_EQ(other.mNumPoints, 3);
    expectConsistent(other);
}

// ---- XML ------------------------------------------------------------------------------------------

TEST_F(CustomMode, XmlElement) {
    // The caller owns the returned element, and the smart pointer frees it with its children.
    std::unique_ptr<TiXmlElement> e(mode.toXML());
    EXPECT_STREQ(e->Value(), "Custom");
    EXPECT_STREQ(e->Attribute("version"), "4");
    EXPECT_STREQ(e->FirstChildElement("rowOffset")->GetText(), "0.5");
    EXPECT_STREQ(e->FirstChildElement("columnAspect")->GetText(), "1");
    int count = 0;
    for (TiXmlElement* p = e->FirstChildElement("points")->FirstChildElement("point"); p; p = p->NextSiblingElement("point")) {
        ASSERT_TRUE(p->FirstChildElement("x") && p->FirstChildElement("y") && p->FirstChildElement("z"));
        ++count;
    }
    EXPECT_EQ(count, 6);
}

// ---- New document ---------------------------------------------------------------------------------

TEST_F(CustomMode, NewDocumentIsNoEdit) {
    mode.setNumPoints(9);
    // The flags are cleared after the edit above, which sets them, and before the reset, so they
    // speak for the reset alone.
    grid.app.mNeedsSave = false;
    grid.app.mNeedsAutosave = false;
    mode.resetToNew();
    EXPECT_FALSE(grid.app.mNeedsSave);
    EXPECT_FALSE(grid.app.mNeedsAutosave);
    EXPECT_EQ(mode.mNumPoints, 6);
    EXPECT_EQ(mode.mSelectedPoint, 0);
}

TEST_F(CustomMode, TileColoursFromSettings) {
    dt::useSettingsText("customTile1 = 336699ff\ncustomTile2 = nonsense");
    CustomDrawer coloured;
    // The settings are emptied once the drawer is built and before the checks, so the drawer must
    // have taken its colours while it was constructed, and later tests do not see them.
    dt::useSettingsText("");
    // The second pair of digits is green: 0x66 is 102, and 102 / 255 = 0.4. Setting number 1 fills
    // entry 0.
    EXPECT_NEAR(coloured.mTileColors[0].g, 0.4f, 0.003f);
    // Text that is no colour leaves the entry at full red, and an entry with no setting keeps full
    // alpha.
    EXPECT_FLOAT_EQ(coloured.mTileColors[1].r, 1.0f);
    EXPECT_FLOAT_EQ(coloured.mTileColors[8].a, 1.0f);
}

}  // namespace
