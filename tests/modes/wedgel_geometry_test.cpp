// The Wedgel mode's geometry: templates, placement, hit testing, brushes, de-skew periods,
// arrow steps, wrap copies and flips.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "modes/WedgelDrawer.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using dt::TestGrid;

// The mode reads its settings keys when built; an empty settings file stands for none.
const bool kSettingsReady = [] {
    // This runs during static initialisation, before any test body builds a WedgelDrawer.
    Settings::instance().parse("");
    Settings::instance().loadAttempted = true;
    return true;
}();

// A local (tool-space) point from a world point.
QMath::Vec3 local(float wx, float wy) { return {wx * 0.866025404f, -wy, 0.0f}; }

// Only x and y are compared, to within 0.0001, which allows for expected values written with five
// decimals.
void expectNear(const QMath::Vec3& a, float x, float y, const char* what) {
    EXPECT_NEAR(a.x, x, 1e-4f) << what;
    EXPECT_NEAR(a.y, y, 1e-4f) << what;
}

TEST(WedgelGeometry, DefaultTemplatesAndCentres) {
    TestGrid grid;
    WedgelDrawer mode;
    mode.recalcLines();
    // The first index is the corner, the second picks one of two triangle templates.
    expectNear(mode.trianglePoints[0][0], 0.0f, -0.5f, "corner 0");
    expectNear(mode.trianglePoints[1][0], -0.57735f, 0.5f, "corner 1");
    expectNear(mode.trianglePoints[2][0], 0.57735f, 0.5f, "corner 2");
    expectNear(mode.getPosForZonel(0, 0), 0.0f, 0.0f, "(0,0)");
    // One column moves the centre by half the triangle's side of 1.1547. One row moves it down by
    // 1 and right by the same half side, so y falls as the row number grows.
    expectNear(mode.getPosForZonel(1, 0), 0.57735f, 0.0f, "(1,0)");
    expectNear(mode.getPosForZonel(0, 1), 0.57735f, -1.0f, "(0,1)");
    EXPECT_EQ(mode.numLines(), 3);
    EXPECT_EQ(mode.getPrimitiveType(), 4);
}

TEST(WedgelGeometry, RotationTurnsEveryCorner) {
    TestGrid grid;
    WedgelDrawer mode;
    mode.pitch = 0.4f;
    mode.recalcLines();
    // recalcLines overwrites the templates, so the unrotated corners are copied before the second
    // call.
    QMath::Vec3 plain[3][2];
    for (int k = 0; k < 3; ++k)
        for (int t = 0; t < 2; ++t) plain[k][t] = mode.trianglePoints[k][t];
    mode.rotate90 = true;
    mode.recalcLines();
    // A quarter turn takes (x, y) to (-y, x), so a corner at (0, -0.5) goes to (0.5, 0).
    for (int k = 0; k < 3; ++k)
        for (int t = 0; t < 2; ++t) expectNear(mode.trianglePoints[k][t], -plain[k][t].y, plain[k][t].x, "rotated");
}

TEST(WedgelGeometry, PointNearSharedSide) {
    TestGrid grid;
    WedgelDrawer mode;
    mode.recalcLines();
    // The side shared by (0,0) and (1,0) runs from (0,-0.5) to (0.57735,0.5); at y = 0 it is at x = 0.288675.
    EXPECT_EQ(mode.getZonelIndex(local(0.30f, 0.0f)), grid.index(1, 0));
    EXPECT_EQ(mode.getZonelIndex(local(0.27f, 0.0f)), grid.index(0, 0));
    // Left of and above the canvas: no cell.
    EXPECT_EQ(mode.getZonelIndex(local(-0.7f, 0.4f)), -1);
    EXPECT_EQ(mode.getZonelIndex(local(0.0f, 0.7f)), -1);
    // A coordinate this large does not fit in an int, so it has to be rejected rather than turned
    // into a column number.
    EXPECT_EQ(mode.getZonelIndex(local(1e30f, 0.0f)), -1);
}

// One combination of the mode's settings. The table below fills the fields by position, so their
// order matters, and the name labels a failure.
struct Layout {
    const char* name;
    float pitch;
    bool align;
    bool rotate;
    bool deskew;
};

TEST(WedgelGeometry, EveryCentreHitsItsCell) {
    const Layout layouts[] = {{"default", 0.0f, true, false, false},
                              {"pitch 0.5 aligned", 0.5f, true, false, false},
                              {"rotated", 0.0f, true, true, false},
                              {"rotated pitch", 0.3f, true, true, false},
                              {"de-skewed", 0.25f, true, false, true},
                              {"unaligned", -0.7f, false, false, false}};
    TestGrid grid;
    grid.setCanvas(0, 0, 24, 20);
    for (const Layout& l : layouts) {
        WedgelDrawer mode;
        mode.pitch = l.pitch;
        mode.align = l.align;
        mode.rotate90 = l.rotate;
        mode.deskew = l.deskew;
        // The templates and positions are derived from the settings, so this call comes after the
        // fields are set and before any position or hit test.
        mode.recalcLines();
        // Misses are counted so that a broken layout reports one failure with its name instead of
        // up to 480, one for each cell.
        int misses = 0;
        for (int row = 0; row < 20; ++row) {
            for (int col = 0; col < 24; ++col) {
                const QMath::Vec3 c = mode.getPosForZonel(col, row);
                // The centre goes from cell to world point to tool point and back to a cell index,
                // so placement and hit testing must agree with each other.
                if (mode.getZonelIndex(local(c.x, c.y)) != grid.index(col, row)) ++misses;
            }
        }
        EXPECT_EQ(misses, 0) << l.name;
    }
}

TEST(WedgelGeometry, BrushFootprints) {
    TestGrid grid;
    WedgelDrawer mode;
    mode.recalcLines();
    // Two neighbouring rows and columns cover every combination of even and odd, since a cell's
    // surroundings depend on which way its triangle points.
    for (int row : {10, 11}) {
        for (int col : {10, 11}) {
            // The radius is the index: radius 1 gives one cell and radius 2 gives four. Entry 0 is
            // only padding, and larger radii are checked against a range of 5 to 10 cells.
            const std::size_t expected[] = {0, 1, 4};
            for (int radius = 1; radius <= 5; ++radius) {
                auto owned = std::make_unique<ZonelList>();
                ZonelList& list = *owned;
                mode.getZonelgon(&grid.cell(col, row), radius, &list);
                if (radius <= 2) {
                    EXPECT_EQ(list.zonels.size(), expected[radius]) << col << "," << row << " r" << radius;
                } else {
                    EXPECT_LE(list.zonels.size(), 10u) << col << "," << row << " r" << radius;
                    EXPECT_GT(list.zonels.size(), 4u) << col << "," << row << " r" << radius;
                }
                // A set drops repeats, so equal sizes prove that no cell was listed twice.
                std::set<Zonel*> unique(list.zonels.begin(), list.zonels.end());
                EXPECT_EQ(unique.size(), list.zonels.size());
            }
        }
    }
    // In the corner some neighbours are off the canvas and are skipped.
    auto corner = std::make_unique<ZonelList>();
    mode.getZonelgon(&grid.cell(0, 0), 3, corner.get());
    for (Zonel* z : corner->zonels) EXPECT_TRUE(z != nullptr);
}

TEST(WedgelGeometry, NeighboursShareTheirEdge) {
    // At pitch 0 the cell across each edge lies on the other side of that edge's midpoint.
    TestGrid grid;
    WedgelDrawer mode;
    mode.recalcLines();
    for (int row : {4, 5}) {
        for (int col : {6, 7}) {
            for (int e = 0; e < 3; ++e) {
                Zonel* n = mode.getNeighbor(&grid.cell(col, row), e);
                ASSERT_NE(n, nullptr);
                QMath::Vec3 p0, p1, d0, d1;
                mode.getZonelLine(col, row, e, p0, p1, d0, d1);
                const QMath::Vec3 c = mode.getPosForZonel(col, row);
                // The end points of the edge are relative to the cell's centre, so the centre is
                // added to get a world point.
                const QMath::Vec3 mid = (p0 + p1) * 0.5f + c;
                // This goes a tenth of the centre-to-edge distance past the edge. For an edge
                // midpoint 0.288675 from the centre, the probe lies at about 0.3175, just inside
                // the neighbour.
                const QMath::Vec3 outward = mid + (mid - c) * 0.1f;
                EXPECT_EQ(mode.getZonelIndex(local(outward.x, outward.y)), n->index) << col << "," << row << " e" << e;
            }
        }
    }
}

TEST(WedgelGeometry, DeskewPeriods) {
    TestGrid grid;
    grid.setCanvas(0, 0, 48, 48);
    WedgelDrawer mode;
    // The sign of the pitch does not matter, as 0.25 and -0.25 both give 8. Zero means no period,
    // which is also the result for a pitch as small as 0.05 or 1e-12.
    const struct {
        float pitch;
        int period;
    } cases[] = {{0.25f, 8}, {0.3f, 6}, {0.05f, 0}, {-0.25f, 8}, {1e-12f, 0}, {0.0f, 0}};
    for (const auto& c : cases) {
        mode.pitch = c.pitch;
        mode.align = true;
        // The same mode serves all cases, so each call must replace the previous period: the 6
        // from pitch 0.3 may not survive into the case of 0.05.
        mode.recalcLines();
        EXPECT_EQ(mode.deskewPeriod, c.period) << c.pitch;
    }
    // This pitch gave 8 above, so the 0 below comes from align being off.
    mode.pitch = 0.25f;
    mode.align = false;
    mode.recalcLines();
    EXPECT_EQ(mode.deskewPeriod, 0);
}

TEST(WedgelGeometry, ArrowSteps) {
    TestGrid grid;
    WedgelDrawer mode;
    // The steps are not mirror images: up and down add to (-2, 0) here, and right and left add to
    // (0, 2) when rotated. A change to one direction cannot simply be copied to its opposite.
    expectNear(mode.upMovement(), 0, 1, "up");
    expectNear(mode.downMovement(), -2, -1, "down");
    expectNear(mode.rightMovement(), 2, 0, "right");
    expectNear(mode.leftMovement(), -2, 0, "left");
    // No recalcLines follows, so the steps must depend on the flag itself and not on the
    // templates.
    mode.rotate90 = true;
    expectNear(mode.upMovement(), 0, 2, "up r");
    expectNear(mode.downMovement(), 0, -2, "down r");
    expectNear(mode.rightMovement(), 1, 2, "right r");
    expectNear(mode.leftMovement(), -1, 0, "left r");
}

TEST(WedgelGeometry, WrapCopiesStayOnTinyCanvases) {
    TestGrid grid;
    for (bool rotate : {false, true}) {
        // On a side of one cell, a step of two columns to the left gives -2, and adding the width
        // once still leaves -1. Wrapping has to work for steps longer than the canvas.
        for (auto size : {std::pair{1, 3}, std::pair{3, 1}, std::pair{1, 1}, std::pair{2, 2}}) {
            grid.setCanvas(0, 0, size.first, size.second);
            grid.app.docData().wrapped = true;
            WedgelDrawer mode;
            mode.rotate90 = rotate;
            mode.recalcLines();
            const auto copies = mode.getWrappedZonels(false);
            EXPECT_FALSE(copies.empty());
            for (const auto& ref : copies) {
                EXPECT_TRUE(ref.col >= 0 && ref.col < size.first && ref.row >= 0 && ref.row < size.second)
                    << size.first << "x" << size.second << " rot " << rotate << " -> " << ref.col << "," << ref.row;
                // The pointer and the column and row must name the same cell.
                EXPECT_EQ(ref.zonel, &grid.cell(ref.col, ref.row));
            }
        }
    }
}

TEST(WedgelGeometry, VerticalFlipAtColumnZero) {
    TestGrid grid;
    WedgelDrawer mode;
    mode.recalcLines();
    // Both cells lie in column 0, where a flip can push a cell to a negative column.
    grid.select(0, 2);
    grid.select(0, 3);
    mode.flipSelection(false, true);
    for (const Zonel& z : grid.app.mSelection) {
        // A flipped cell with a negative position must carry index -1. Any other must have the
        // index that fits its new column and row, not the one it had before the flip.
        if (z.idx < 0 || z.idy < 0) {
            EXPECT_EQ(z.index, -1);
        } else {
            EXPECT_EQ(z.index, grid.index(z.idx, z.idy));
        }
    }
}

}  // namespace
