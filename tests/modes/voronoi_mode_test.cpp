// The Voronoi mode without GL: the jitter hash, site placement per preset, cell outlines on
// small and large canvases, the animation on a test clock, the state blob and XML element, hit
// testing, neighbours, the selection outline, export extents and SVG cells.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "modes/VoronoiDrawer.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using dt::loadState;
using dt::putFloat;
using dt::stateBytes;
using dt::TestGrid;

// Initialised at namespace scope, so the call runs before any test builds a grid or a mode.
const bool kSettingsReady = dt::settingsWithoutFile();
// Half the square root of 3: the factor from a site's x coordinate to the x coordinate that hit
// testing takes.
constexpr double kHex = 0.866025404;

// Sets a lattice value at once (value and target).
void setValue(VoronoiDrawer::AnimatedValue& v, float x) {
    v.value = v.target = x;
    v.speed = 1.0f;
}

// Puts the mode on a given lattice without an animation. Writing the fields does not mark the
// cells as outdated, so pointsDirty has to be set before the rebuild, or the old outlines would
// stay.
void setLattice(VoronoiDrawer& m, float width, float diag, float row, float jitter) {
    setValue(m.width, width);
    setValue(m.diagonalOffset, diag);
    setValue(m.rowOffset, row);
    m.jitter = jitter;
    m.pointsDirty = true;
    m.bringCellsUpToDate();
}

// The z component of the cross product: positive when b lies counter-clockwise of a. Half of it is
// the signed area of the triangle from the origin to a and b.
float cross(const QMath::Vec3& a, const QMath::Vec3& b) { return a.x * b.y - a.y * b.x; }

// ---- Sites --------------------------------------------------------------------------------------

TEST(VoronoiSites, JitterHash) {
    EXPECT_NEAR(VoronoiDrawer::APHash(5, 0, 0, 0), 0.012412957f, 1e-8);
    EXPECT_NEAR(VoronoiDrawer::APHash(5, 0, 0, 1), 0.0468639f, 1e-7);
    // Declared before the mode, so the grid is built first and destroyed last.
    TestGrid grid;
    VoronoiDrawer mode(nullptr);
    const VoronoiDrawer::VoronoiCell* c = mode.cellAt(0, 0);
    ASSERT_NE(c, nullptr);
    // The hash in 0..1 is stretched to -1..1: 2 * 0.012412957 - 1 = -0.975174. The last hash
    // argument picks the axis, 0 for x and 1 for y, and the 5 is the default seed.
    EXPECT_NEAR(c->jitterX, -0.975174f, 1e-6);
    EXPECT_NEAR(c->jitterY, -0.906272f, 1e-6);
    // Every hash lies in 0..1; another seed gives another pattern.
    bool differs = false;
    for (int i = 0; i < 200; ++i) {
        const float h = VoronoiDrawer::APHash(1804289383u, i, 3 * i, i % 2);
        EXPECT_TRUE(h >= 0.0f && h <= 1.0f);
        // One differing value among the 200 is enough; two seeds may agree at single places.
        differs |= VoronoiDrawer::APHash(6, i, i, 0) != VoronoiDrawer::APHash(5, i, i, 0);
    }
    EXPECT_TRUE(differs);
}

TEST(VoronoiSites, LatticeOfEveryPresetAtJitterZero) {
    struct Case {
        const char* preset;
        float width, diag, row;
    };
    // width is the column spacing against a row spacing of 1, diag raises the even columns, and
    // row shifts the odd rows by that part of a column.
    const Case cases[] = {{"Zonel", 1.1547005f, 0, 0.5f},          {"Diamond", 2.0f, 0, 0.5f},
                          {"Diamond (Warped)", 2.0f, 0.333f, 0.5f}, {"Zonel (Rotated)", 0.8660254f, 0.5f, 0},
                          {"Pixel", 1.0f, 0, 0},                    {"Wedgel", 0.57735026f, 0.3333f, 1.0f}};
    TestGrid grid;
    grid.setCanvas(0, 0, 20, 20);
    VoronoiDrawer mode(nullptr);
    mode.jitter = 0.0f;
    mode.pointsDirty = true;
    mode.clock = [] { return 0.0f; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        mode.goToPreset(c.preset, true);
        mode.update(0);
        // Ten seconds is far more than the half second an animation takes, so the next update puts
        // all three values on their targets. That is why they can be compared exactly below.
        mode.clock = [] { return 10.0f; };
        mode.update(0);
        mode.clock = [] { return 0.0f; };
        EXPECT_EQ(mode.width.value, c.width);
        EXPECT_EQ(mode.diagonalOffset.value, c.diag);
        EXPECT_EQ(mode.rowOffset.value, c.row);
        mode.bringCellsUpToDate();
        for (int r : {0, 1, 2, 7})
            for (int col : {0, 1, 4, 9}) {
                const QMath::Vec3 s = mode.getPosForZonel(col, r);
                // For "Zonel", column 1 of row 1 sits at x = (1 + 0.5) * 1.1547 = 1.732. Rows go
                // downward, so its y is -1.
                EXPECT_NEAR(s.x, (col + (r % 2) * c.row) * c.width, 1e-4) << col << "," << r;
                EXPECT_NEAR(s.y, -r + c.diag * ((col + 1) % 2), 1e-5) << col << "," << r;
            }
        mode.clock = [] { return 0.0f; };
        mode.update(0);
    }
    // "Pixel": unit squares of four points around every inner site.
    setLattice(mode, 1.0f, 0, 0, 0);
    // Two rings at the border are left out to keep to inner sites. Four squares meet at each
    // corner here, so exactly four points also means that no edge of zero length was kept.
    for (int r = 2; r < 18; ++r)
        for (int col = 2; col < 18; ++col) {
            const VoronoiDrawer::VoronoiCell* cell = mode.cellAt(col, r);
            ASSERT_EQ(cell->numPoints, 4) << col << "," << r;
            for (const QMath::Vec3& p : cell->points) {
                EXPECT_NEAR(std::fabs(p.x), 0.5f, 1e-4);
                EXPECT_NEAR(std::fabs(p.y), 0.5f, 1e-4);
            }
        }
}

// Canvases narrower or lower than the margin take their margin sites modulo the canvas: every
// cell still gets an outline and nothing outside the grid is read (AddressSanitizer).
TEST(VoronoiSites, SmallCanvasesRebuild) {
    struct Case {
        int x0, y0, w, h;
    };
    // The offsets matter as much as the sizes: a margin site found modulo the canvas must be
    // counted from the canvas origin, not from the grid's.
    const Case cases[] = {{0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0, 1, 5}, {0, 0, 5, 1}, {3, 4, 1, 1},
                          {6, 2, 2, 2}, {0, 7, 1, 5}, {9, 0, 5, 1}, {0, 0, 16, 16}};
    for (int gridSize : {16, 24}) {
        TestGrid grid(gridSize, gridSize);
        // One mode goes through all the canvases in turn, so leftovers from the one before are
        // tested too.
        VoronoiDrawer mode(nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " " + std::to_string(c.w) + "x" +
                         std::to_string(c.h));
            // setCanvas() takes the first column and row and then the end ones, which are not
            // included: {3, 4, 1, 1} becomes 3, 4, 4, 5, a single cell.
            grid.setCanvas(c.x0, c.y0, std::min(c.x0 + c.w, gridSize), std::min(c.y0 + c.h, gridSize));
            for (float jitter : {0.0f, 0.2f, 0.5f}) {
                setLattice(mode, 1.1547005f, 0, 0.5f, jitter);
                for (int r = c.y0; r < std::min(c.y0 + c.h, gridSize); ++r)
                    for (int col = c.x0; col < std::min(c.x0 + c.w, gridSize); ++col)
                        EXPECT_GE(mode.cellAt(col, r)->numPoints, 3) << col << "," << r << " jitter " << jitter;
            }
        }
    }
}

// ---- Cells --------------------------------------------------------------------------------------

class VoronoiCells : public ::testing::Test {
protected:
    // The grid is wider than the canvas, so a cell's index is c + r * 96, not c + r * 64. Code
    // that mixes up the two widths fails here, and there are cells outside the canvas to ask for.
    TestGrid grid{96, 96};
    VoronoiDrawer mode{nullptr};
    void SetUp() override { grid.setCanvas(0, 0, 64, 64); }
};

TEST_F(VoronoiCells, OutlinesNeighboursAndMiters) {
    for (float jitter : {0.0f, 0.2f, 0.5f}) {
        SCOPED_TRACE(jitter);
        setLattice(mode, 1.1547005f, 0.0f, 0.5f, jitter);
        // Stays two cells away from the canvas border, where the site across an edge may belong to
        // the margin.
        for (int r = 2; r < 62; ++r)
            for (int c = 2; c < 62; ++c) {
                const VoronoiDrawer::VoronoiCell& cell = *mode.cellAt(c, r);
                const int n = cell.numPoints;
                ASSERT_GE(n, 3) << c << "," << r;
                float area = 0.0f;
                for (int k = 0; k < n; ++k) {
                    const QMath::Vec3& p = cell.points[k];
                    const QMath::Vec3& q = cell.points[(k + 1) % n];
                    // Counter-clockwise around the site.
                    EXPECT_GE(cross(p, q), -1e-6f) << c << "," << r << " edge " << k;
                    // Adds up the triangles from the site to each edge. A unit square around its
                    // site gives four times 0.25, so 1.
                    area += 0.5f * cross(p, q);
                    // The neighbour across the edge names this cell back.
                    const int nc = cell.neighbors[2 * k], nr = cell.neighbors[2 * k + 1];
                    // neighbors holds a column and a row for each edge: edge k has them at 2 * k
                    // and 2 * k + 1.
                    const VoronoiDrawer::VoronoiCell& other = *mode.cellAt(nc, nr);
                    // The shared edge has its own number in the other cell, so all of that cell's
                    // edges are searched.
                    bool back = false;
                    for (int j = 0; j < other.numPoints; ++j)
                        back |= other.neighbors[2 * j] == c && other.neighbors[2 * j + 1] == r;
                    EXPECT_TRUE(back) << c << "," << r << " -> " << nc << "," << nr;
                    // The neighbour's site is the mirror image of this one in the edge's line.
                    const QMath::Vec3 a = p + cell.site, b = q + cell.site;
                    // Outline points are relative to the site, so the site was added first. A
                    // point on the common edge is equally far from both sites, and the difference
                    // is zero.
                    const float da = (a - cell.site).length() - (a - other.site).length();
                    const float db = (b - cell.site).length() - (b - other.site).length();
                    EXPECT_NEAR(da, 0.0f, 1e-3);
                    // The edge ends where the next begins, give or take an edge shorter than
                    // 0.01 that was dropped between them.
                    EXPECT_NEAR(db, 0.0f, 0.021);
                }
                EXPECT_NEAR(area, cell.area, 1e-3);
                // Miters: offset by miter * w, every edge moves inward by w.
                const float w = 0.05f;
                // A miter is the way a corner moves for an inset of 1. In a unit square the corner
                // (0.5, -0.5) has the miter (-1, 1), so an inset of 0.05 takes it to (0.45, -0.45)
                // and both its edges move inward by 0.05.
                for (int k = 0; k < n; ++k) {
                    const QMath::Vec3 p = cell.points[k], q = cell.points[(k + 1) % n];
                    const QMath::Vec3 e = q - p;
                    // The direction of a very short edge is too inexact to measure a shift
                    // against.
                    if (e.length() < 0.05f) continue;
                    QMath::Vec3 inward(-e.y, e.x, 0.0f);  // left of a counter-clockwise edge
                    inward = inward / inward.length();
                    for (const auto& [point, miter] :
                         {std::pair{p, cell.miters[k]}, std::pair{q, cell.miters[(k + 1) % n]}}) {
                        const QMath::Vec3 moved = point + miter * w;
                        // Measured from p for both ends. That works for q as well, since q - p
                        // runs along the edge and adds nothing in the inward direction.
                        const float shift = (moved - p).x * inward.x + (moved - p).y * inward.y;
                        // Corners sharper than the miter limit are not fully mitred.
                        if (miter.length() < 20.0f) {
                            EXPECT_NEAR(shift, w, 2e-3) << c << "," << r << " edge " << k;
                        }
                    }
                }
            }
    }
}

TEST_F(VoronoiCells, ChangingTheCanvasRectangleIsNoticedAtTheNextCellUse) {
    setLattice(mode, 1.1547005f, 0.0f, 0.5f, 0.2f);
    EXPECT_EQ(mode.cellAt(70, 3)->numPoints, 0);  // never inside the canvas
    const QMath::Vec3 before = mode.getExportSizeForResolution(1.0f);
    grid.setCanvas(0, 0, 80, 64);
    // The canvas change does not reach the mode, so nothing is marked yet. The mode has to find
    // out by itself, by comparing the rectangle with lastCrop.
    EXPECT_FALSE(mode.pointsDirty);
    // The next query that needs the cells places the sites for the new rectangle.
    const QMath::Vec3 after = mode.getExportSizeForResolution(1.0f);
    EXPECT_GE(mode.cellAt(70, 3)->numPoints, 3);
    // Sixteen more columns, each 1.1547 wide, add about 18.48.
    EXPECT_NEAR(after.x - before.x, 16 * 1.1547005f, 1e-3);
    // lastCrop now holds the new rectangle; entry 1 is its end column.
    EXPECT_EQ(mode.lastCrop[1], 80);
}

// "Radially Normalized": a point on the outline goes to the circle of radius 0.5 around the
// matrix's translation; a point within 0.01 of the site keeps its own coordinate.
TEST(VoronoiTexture, RadiallyNormalizedCoordinates) {
    // Elements 0 and 5 scale x and y, and elements 12 to 14 are the translation. All differ, so a
    // mix-up of axes shows.
    QMath::Matrix m;
    m.m[0] = 2.0f;
    m.m[5] = 3.0f;
    m.m[12] = 0.25f;
    m.m[13] = 0.75f;
    m.m[14] = 0.5f;
    struct Case {
        QMath::Vec3 p;
        float s, t;
    };
    // (0.6, 0.8) has length 1 and goes to (0.3, 0.4), then through the matrix to (0.85, 1.95). The
    // last two points lie within 0.01 of the site and skip the division by their length, which
    // would fail at zero.
    const Case cases[] = {{{0.6f, 0.8f, 0}, 0.25f + 2 * 0.3f, 0.75f + 3 * 0.4f},
                          {{-3.0f, 0.0f, 0}, 0.25f - 2 * 0.5f, 0.75f},
                          {{0.005f, -0.002f, 0}, 0.25f + 2 * 0.005f, 0.75f - 3 * 0.002f},
                          {{0.0f, 0.0f, 0}, 0.25f, 0.75f}};
    for (const Case& c : cases) {
        // The second argument is far off on purpose: no expected value contains it. The result
        // comes as a pointer and is read before the next call.
        const QMath::Vec3* t = VoronoiDrawer::circleZonform(c.p, QMath::Vec3(100, 100, 0), m);
        EXPECT_NEAR(t->x, c.s, 1e-5) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(t->y, c.t, 1e-5) << c.p.x << "," << c.p.y;
        EXPECT_EQ(t->z, 0.5f);
    }
}

// ---- Animation ----------------------------------------------------------------------------------

TEST(VoronoiAnimation, PresetsMoveLinearlyAndArriveTogether) {
    TestGrid grid;
    VoronoiDrawer mode(nullptr);
    float now = 100.0f;
    // Captures now by reference, so adding to now is what lets time pass for the mode.
    mode.clock = [&] { return now; };
    EXPECT_FALSE(mode.update(0.01f));  // the first call only starts the clock

    mode.goToPreset("Preset...", true);
    // A name that is no preset leaves the targets alone, so the update after it has nothing to
    // move and returns false.
    EXPECT_EQ(mode.width.target, 1.1547005f);
    now += 0.1f;
    EXPECT_FALSE(mode.update(0.01f));

    mode.goToPreset("Diamond", true);
    now += 0.25f;
    EXPECT_TRUE(mode.update(0.01f));  // the argument is ignored: the clock says 0.25 s
    // Half of the 0.5 s has gone, so the width is halfway: (1.1547 + 2) / 2 = 1.57735.
    EXPECT_NEAR(mode.width.value, 1.57735f, 1e-5);
    // A moved lattice value makes the cells outdated; the flag has them rebuilt at the next use.
    EXPECT_TRUE(mode.pointsDirty);
    now += 0.25f;
    mode.update(0.01f);
    // Floats near 100 are about 7.6e-6 apart, so two quarter steps may end just short of half a
    // second. The small extra step carries the animation over its end, where the value must be the
    // target itself and not beyond it.
    now += 0.01f;
    mode.update(0.01f);
    EXPECT_EQ(mode.width.value, 2.0f);
    EXPECT_EQ(mode.diagonalOffset.value, 0.0f);
    EXPECT_EQ(mode.rowOffset.value, 0.5f);
    for (int i = 0; i < 3; ++i) {
        now += 0.1f;
        // Once at rest, update() reports no change.
        EXPECT_FALSE(mode.update(0.01f));
    }

    // All three together, exactly at 0.5 s.
    mode.goToPreset("Wedgel", true);
    // The three values have different ways to go: the width 1.42, the diagonal offset 0.33, the
    // row offset 0.5. Each needs its own speed, twice its distance per second, to arrive in the
    // same step.
    now += 0.5f;
    EXPECT_TRUE(mode.update(0.0f));
    EXPECT_EQ(mode.width.value, 0.57735026f);
    EXPECT_EQ(mode.diagonalOffset.value, 0.3333f);
    EXPECT_EQ(mode.rowOffset.value, 1.0f);
    now += 0.5f;
    EXPECT_FALSE(mode.update(0.0f));
    // Unknown names and a changed jitter keep everything.
    mode.jitter = 0.3f;
    // Preset names are case sensitive, so "zonel" is unknown.
    mode.goToPreset("zonel", true);
    EXPECT_EQ(mode.width.target, 0.57735026f);
    EXPECT_EQ(mode.jitter, 0.3f);
}

// ---- State blob and XML -------------------------------------------------------------------------

std::vector<unsigned char> defaultBlob() {
    // The state of a newly built mode. The table test changes copies of it by byte offset, so a
    // new field order or length would have to be followed there.
    return {0x1A, 0, 0, 0, 0x02, 0x3F, 0x93, 0xCD, 0x3A, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0x3E, 0x4C, 0xCC, 0xCD,
            0, 0, 0, 5, 0};
}

TEST(VoronoiState, DefaultBlob) {
    TestGrid grid;
    VoronoiDrawer mode(nullptr);
    EXPECT_EQ(stateBytes(mode), defaultBlob());
}

TEST(VoronoiState, BlobTable) {
    struct Case {
        std::string name;
        std::vector<unsigned char> blob;
        bool loads;
        // Equals the number of bytes the version uses, or -1 when the blob is refused.
        int position;  // read position after a load
        float width, diag, row, jitter;
        unsigned seed;
    };
    auto blob = defaultBlob();
    auto v1 = blob;
    // Byte 4 is the version. Version 1 lacks the last byte of version 2, so 25 bytes are enough
    // for it, while version 2 needs 26. The two short blobs are each one byte below their own
    // limit.
    v1[4] = 1;
    v1.resize(25);
    putFloat(v1, 5, 1.5f);
    auto v1Short = v1;
    v1Short.resize(24);
    auto v2Short = blob;
    v2Short.resize(25);
    auto nan = blob;
    // The floats stand at offsets 5, 9, 13 and 17: width, diagonal offset, row offset and jitter.
    // One that is not finite refuses the whole blob, so the width read before it must not be taken
    // over either.
    putFloat(nan, 9, std::numeric_limits<float>::quiet_NaN());
    auto inf = blob;
    putFloat(inf, 17, std::numeric_limits<float>::infinity());
    auto zeroWidth = blob;
    // A width of 0 would put all columns on one spot, so loading raises it to 0.1. A jitter of 0
    // is allowed and stays.
    putFloat(zeroWidth, 5, 0.0f);
    putFloat(zeroWidth, 17, 0.0f);
    auto wild = blob;
    // Finite values out of range are limited, not refused: -5 becomes -0.9, 3 becomes 1 and 2
    // becomes 0.5.
    putFloat(wild, 9, -5.0f);
    putFloat(wild, 13, 3.0f);
    putFloat(wild, 17, 2.0f);
    // The seed takes bytes 21 to 24 with the highest byte first, so these four read as 0x6B8B4567.
    wild[21] = 0x6B;
    wild[22] = 0x8B;
    wild[23] = 0x45;
    wild[24] = 0x67;
    // Version 0 ends after its version byte. It loads, but carries no values, so the mode keeps
    // its own.
    auto v0 = std::vector<unsigned char>{5, 0, 0, 0, 0};
    auto v3 = blob;
    // A version higher than 2 is read like version 2.
    v3[4] = 3;

    // Loaded into a mode whose values were changed first: (1.7, 0.1, 0.2, 0.3, seed 9).
    const std::vector<Case> cases = {
        {"default", blob, true, 26, 1.1547005f, 0, 0.5f, 0.2f, 5},
        {"version 1 at 25 bytes", v1, true, 25, 1.5f, 0, 0.5f, 0.2f, 5},
        {"version 1 at 24 bytes", v1Short, false, -1, 1.7f, 0.1f, 0.2f, 0.3f, 9},
        {"version 2 at 25 bytes", v2Short, false, -1, 1.7f, 0.1f, 0.2f, 0.3f, 9},
        {"version 0", v0, true, 5, 1.7f, 0.1f, 0.2f, 0.3f, 9},
        {"version 3", v3, true, 26, 1.1547005f, 0, 0.5f, 0.2f, 5},
        {"NaN", nan, false, -1, 1.7f, 0.1f, 0.2f, 0.3f, 9},
        {"infinity", inf, false, -1, 1.7f, 0.1f, 0.2f, 0.3f, 9},
        {"width 0", zeroWidth, true, 26, 0.1f, 0, 0.5f, 0.0f, 5},
        {"out of range", wild, true, 26, 1.1547005f, -0.9f, 1.0f, 0.5f, 0x6B8B4567u},
        {"four bytes", {4, 0, 0, 0}, false, -1, 1.7f, 0.1f, 0.2f, 0.3f, 9},
    };
    TestGrid grid;
    VoronoiDrawer mode(nullptr);
    // One mode serves all cases, so its values are set anew each time. A refused blob must leave
    // exactly these.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setValue(mode.width, 1.7f);
        setValue(mode.diagonalOffset, 0.1f);
        setValue(mode.rowOffset, 0.2f);
        mode.width.target = 1.7f;
        mode.jitter = 0.3f;
        mode.seed = 9;
        // Mid-animation: a load shows the stored state at once.
        mode.width.target = 1.9f;
        // A speed other than 1, as an animation leaves it; the last check of the loop wants it
        // back at 1 after a load.
        mode.width.speed = 3.0f;
        mode.width.target = 1.7f;
        int position = -1;
        EXPECT_EQ(loadState(mode, c.blob, &position), c.loads);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(mode.width.value, c.width);
        EXPECT_EQ(mode.width.target, c.width);
        EXPECT_EQ(mode.diagonalOffset.value, c.diag);
        EXPECT_EQ(mode.rowOffset.value, c.row);
        EXPECT_EQ(mode.jitter, c.jitter);
        EXPECT_EQ(mode.seed, c.seed);
        if (c.loads) {
            EXPECT_EQ(mode.width.speed, 1.0f);
        }
    }
}

TEST(VoronoiState, VersionZeroSnapsAnAnimationToItsTarget) {
    TestGrid grid;
    VoronoiDrawer mode(nullptr);
    // Sets only the targets: without an update the width itself is still 1.1547. The blob has no
    // values to store, so the 2.0 below can only come from the target.
    mode.goToPreset("Diamond", true);
    ASSERT_TRUE(loadState(mode, {5, 0, 0, 0, 0}));
    EXPECT_EQ(mode.width.value, 2.0f);
    EXPECT_EQ(mode.width.speed, 1.0f);
    EXPECT_EQ(mode.jitter, 0.2f);
}

// Gives an empty string for a missing child as well as for one without text, so a comparison fails
// instead of reading through a null pointer.
std::string childText(TiXmlElement* e, const char* name) {
    TiXmlElement* c = e->FirstChildElement(name);
    return c && c->GetText() ? c->GetText() : "";
}

TEST(VoronoiState, XmlElement) {
    TestGrid grid;
    VoronoiDrawer mode(nullptr);
    // toXML() returns an element that the caller must delete.
    std::unique_ptr<TiXmlElement> e(mode.toXML());
    EXPECT_STREQ(e->Value(), "Voronoi");
    // The XML element counts its versions separately from the blob, which is at 2.
    EXPECT_STREQ(e->Attribute("version"), "1");
    // 1.1547005 in the XML's six decimals.
    EXPECT_EQ(childText(e.get(), "width"), "1.154701");
    EXPECT_EQ(childText(e.get(), "diagonalOffset"), "0");
    EXPECT_EQ(childText(e.get(), "rowOffset"), "0.5");
    EXPECT_EQ(childText(e.get(), "jitter"), "0.2");
    EXPECT_EQ(childText(e.get(), "seed"), "5");
    // A seed from rand() is written exactly, and the targets are what is written.
    mode.seed = 1804289383u;
    mode.goToPreset("Pixel", true);
    e.reset(mode.toXML());
    // A float holds whole numbers exactly only up to 16777216, so this seed would come out changed
    // if it passed through one.
    EXPECT_EQ(childText(e.get(), "seed"), "1804289383");
    EXPECT_EQ(childText(e.get(), "width"), "1");
    EXPECT_EQ(childText(e.get(), "rowOffset"), "0");
}

// ---- Hit testing, neighbours and the selection outline ------------------------------------------

TEST_F(VoronoiCells, HitTestingFindsTheNearestCanvasSite) {
    std::mt19937 rng(99);
    for (float jitter : {0.2f, 0.5f}) {
        SCOPED_TRACE(jitter);
        setLattice(mode, 1.1547005f, 0.0f, 0.5f, jitter);
        std::uniform_real_distribution<float> ux(0.0f, 63.0f * 1.1547005f);
        std::uniform_real_distribution<float> uy(-63.0f, 0.0f);
        int inside = 0;
        for (int t = 0; t < 10000; ++t) {
            const float wx = ux(rng), wy = uy(rng);
            // Hit testing takes x times kHex and y counted downward: the world point (1.1547, -2)
            // becomes (1, 2).
            const QMath::Vec3 gp(static_cast<float>(wx * kHex), -wy, 0.0f);
            const int got = mode.getZonelIndex(gp);
            // The lattice guess names the row and column the hit test starts from.
            const int row = static_cast<int>(gp.y + 0.5f);
            // The cast cuts off the fraction, so even rows add 0.5 to round to the nearest column.
            // Odd rows are already shifted by half a column and add nothing: 1.7 columns in row 1
            // gives column 1, whose site is at 1.5 before jitter.
            const int col = static_cast<int>(gp.x / mode.getColumnWidth() + 0.5 - 0.5 * (row % 2));
            if (row < 0 || row >= 64 || col < 0 || col >= 64) {
                EXPECT_EQ(got, -1);
                continue;
            }
            ++inside;
            int best = -1;
            float bestD = 1e30f;
            // Compares with all 4096 canvas sites in world coordinates. With this much jitter the
            // nearest site is often not the guessed one, and the hit test must still find it.
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 64; ++c) {
                    const QMath::Vec3 s = mode.getPosForZonel(c, r);
                    const float d = std::hypot(s.x - wx, s.y - wy);
                    if (d < bestD) {
                        bestD = d;
                        best = c + r * 96;
                    }
                }
            ASSERT_EQ(got, best) << wx << "," << wy;
        }
        // Guards against a loop that skipped nearly all its points and so compared nothing.
        EXPECT_GT(inside, 9000);
    }
    // Outside the canvas rectangle: -1 even where a canvas site is nearest.
    EXPECT_EQ(mode.getZonelIndex(QMath::Vec3(-1.6f, 10.0f, 0.0f)), -1);
    // -1.6 is far enough out to count: the cast cuts toward zero, so -1.6 + 0.5 = -1.1 gives row
    // -1, while -1.4 would still give row 0.
    EXPECT_EQ(mode.getZonelIndex(QMath::Vec3(10.0f, -1.6f, 0.0f)), -1);
    // 63.6 + 0.5 = 64.1 gives row 64, the first one below the canvas.
    EXPECT_EQ(mode.getZonelIndex(QMath::Vec3(10.0f, 63.6f, 0.0f)), -1);
}

TEST_F(VoronoiCells, NeighboursStayOnTheCanvas) {
    setLattice(mode, 1.1547005f, 0.0f, 0.5f, 0.3f);
    for (auto [c, r] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{30, 30}, std::pair{63, 20}}) {
        const auto list = mode.getNeighborsForZonel(&grid.cell(c, r));
        const int n = mode.cellAt(c, r)->numPoints;
        // A cell on the border has outline edges toward margin sites. Those are left out of the
        // list, so it is shorter than the outline.
        const bool edge = c == 0 || r == 0 || c == 63 || r == 63;
        if (edge)
            EXPECT_LT(static_cast<int>(list.size()), n);
        else
            EXPECT_EQ(static_cast<int>(list.size()), n);
        for (Zonel* z : list) {
            EXPECT_TRUE(z->idx >= 0 && z->idx < 64 && z->idy >= 0 && z->idy < 64);
            EXPECT_NE(z, &grid.cell(c, r));
        }
    }
    // A valid line number comes back unchanged. A number past the last edge, a negative one, or a
    // column outside the grid gives -1.
    EXPECT_EQ(mode.getNeighborForLine(30, 30, 2), 2);
    EXPECT_EQ(mode.getNeighborForLine(30, 30, 40), -1);
    EXPECT_EQ(mode.getNeighborForLine(30, 30, -1), -1);
    EXPECT_EQ(mode.getNeighborForLine(500, 30, 0), -1);
}

TEST_F(VoronoiCells, SelectionOutline) {
    setLattice(mode, 1.1547005f, 0.0f, 0.5f, 0.3f);
    grid.select(20, 20);
    mode.calcSelectionOutline();
    const int n = mode.cellAt(20, 20)->numPoints;
    // The outline is a list of separate lines, so each edge adds two points.
    EXPECT_EQ(mode.selectionOutline.size(), static_cast<std::size_t>(2 * n));
    // With a neighbour selected too, their shared edge is left out (once from each side).
    const VoronoiDrawer::VoronoiCell& cell = *mode.cellAt(20, 20);
    // The cell across edge 0, so the two selected cells are sure to share an edge.
    const int nc = cell.neighbors[0], nr = cell.neighbors[1];
    grid.select(nc, nr);
    mode.calcSelectionOutline();
    const int m = mode.cellAt(nc, nr)->numPoints;
    // Together the cells have n + m edges, and the shared one counts in both. For two hexagons
    // that leaves 6 + 6 - 2 = 10 edges, or 20 points.
    EXPECT_EQ(mode.selectionOutline.size(), static_cast<std::size_t>(2 * (n + m - 2)));

    // A selection along the canvas border stays inside the export rectangle.
    grid.app.mSelection.clear();
    // The selection was emptied directly, so this has to follow before new cells are selected.
    grid.updateSLUT();
    for (int c = 0; c < 64; ++c) grid.select(c, 0);
    for (bool borders : {false, true}) {
        grid.app.docData().exportBorders = borders;
        mode.calcSelectionOutline();
        const QMath::Vec3 tl = mode.getExportTopLeft();
        const QMath::Vec3 size = mode.getExportSizeForResolution(1.0f);
        ASSERT_FALSE(mode.selectionOutline.empty());
        for (const QMath::Vec3& p : mode.selectionOutline) {
            EXPECT_GE(p.x, tl.x);
            EXPECT_LE(p.x, tl.x + size.x + 1e-4f);
            // y grows upward, so the export rectangle reaches from its top left corner down to
            // tl.y - size.y. The far sides are sums and get a little slack for rounding.
            EXPECT_LE(p.y, tl.y);
            EXPECT_GE(p.y, tl.y - size.y - 1e-4f);
        }
    }
    grid.app.docData().exportBorders = false;
}

// ---- Export extents and SVG ---------------------------------------------------------------------

TEST_F(VoronoiCells, WrappedExportIsOnePeriod) {
    setLattice(mode, 1.1547005f, 0.0f, 0.5f, 0.2f);
    grid.app.docData().wrapped = true;
    for (float scale : {1.0f, 10.0f}) {
        const QMath::Vec3 size = mode.getExportSizeForResolution(scale);
        // One period is 64 columns of 1.1547, about 73.9. The half-column shift of the odd rows
        // adds nothing, because it wraps round to the other side.
        EXPECT_NEAR(size.x, 64 * 1.1547005f * scale, 1e-3 * scale);
        EXPECT_NEAR(size.y, 64 * scale, 1e-4 * scale);
    }
    // The wrap shifts take no scale; they are in the units of the sites.
    EXPECT_NEAR(mode.getXWrapShift(), 64 * 1.1547005f, 1e-3);
    EXPECT_EQ(mode.getYWrapShift(), 64.0f);
    grid.app.docData().wrapped = false;
    // Without wrapping and borders the export has the same size, centred on the sites.
    const QMath::Vec3 size = mode.getExportSizeForResolution(1.0f);
    EXPECT_NEAR(size.x, 64 * 1.1547005f, 1e-3);
}

// Parses "x,y x,y " pairs out of a polygon's points attribute.
std::vector<std::pair<float, float>> svgPairs(const std::string& svg) {
    std::vector<std::pair<float, float>> out;
    // Eight is the length of the text searched for, so start is at the first digit or sign.
    const auto start = svg.find("points=\"") + 8;
    const auto end = svg.find('"', start);
    std::string text = svg.substr(start, end - start);
    std::size_t at = 0;
    while (at < text.size()) {
        // Each pair ends with a space, the last one too, so the loop takes exactly the closed
        // pairs.
        const auto space = text.find(' ', at);
        if (space == std::string::npos) break;
        const std::string pair = text.substr(at, space - at);
        const auto comma = pair.find(',');
        out.emplace_back(std::stof(pair.substr(0, comma)), std::stof(pair.substr(comma + 1)));
        at = space + 1;
    }
    return out;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    // Goes on one character after each hit, which counts every occurrence of the single letters
    // looked for below.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(VoronoiCells, SvgPolygons) {
    setLattice(mode, 1.1547005f, 0.0f, 0.5f, 0.5f);
    // A cell of seven outline points lists seven pairs.
    int found = -1;
    // Goes through columns 2 to 61 of each row, starting at row 2: i = 61 is column 3 of row 3.
    // The row can run past 61 before i ends, so it is checked before cellAt() is asked.
    for (int i = 0; i < 64 * 64 && found < 0; ++i) {
        const int c = 2 + i % 60, r = 2 + i / 60;
        if (r < 62 && mode.cellAt(c, r)->numPoints == 7) found = c + r * 96;
    }
    ASSERT_GE(found, 0);
    Zonel& z = grid.cell(found % 96, found / 96);
    grid.paint(z.idx, z.idy, 0x12, 0x34, 0x56, 255);
    RenderData rd;
    rd.zoom = 10.0f;
    rd.lineWidth = 0.05f;
    std::string svg = mode.getZonelBodySVG(&z, rd);
    ASSERT_EQ(svg.rfind("<polygon points=\"", 0), 0u) << svg;
    EXPECT_EQ(svgPairs(svg).size(), 7u);
    EXPECT_NE(svg.find("\" style=\"fill:#123456;fill-opacity:1.00\" />"), std::string::npos) << svg;
    EXPECT_EQ(svg.substr(svg.size() - 4), " />\n");
    const auto pairs = svgPairs(svg);
    const QMath::Vec3 site = mode.getPosForZonel(z.idx, z.idy);
    for (int k = 0; k < 7; ++k) {
        const QMath::Vec3 p = mode.cellAt(z.idx, z.idy)->points[k];
        // 0.006 leaves room for coordinates rounded to two decimals, which are off by at most
        // 0.005.
        EXPECT_NEAR(pairs[k].first, (site.x + p.x) * 10.0f, 0.006f);
        // SVG counts y downward, so the sign is turned.
        EXPECT_NEAR(pairs[k].second, -(site.y + p.y) * 10.0f, 0.006f);
    }

    // Its outline: a band inward from each of the seven edges, by the line width.
    const std::string bands = mode.getZonelOutlineSVG(&z, rd);
    // Each band is a closed path of its own, with one M at its start and one Z at its end.
    EXPECT_EQ(countOf(bands, "M"), 7) << bands;
    EXPECT_EQ(countOf(bands, "Z"), 7) << bands;

    // Halftone: opaque fill, the outline scaled by the alpha.
    grid.app.docData().halftone = true;
    grid.paint(z.idx, z.idy, 0x12, 0x34, 0x56, 128);
    svg = mode.getZonelBodySVG(&z, rd);
    // In halftone the alpha sets the size instead of the opacity: 128 / 255 shrinks the outline to
    // about half.
    const float a = 128 / 255.0f;
    EXPECT_NE(svg.find("fill-opacity:1.00"), std::string::npos) << svg;
    const auto half = svgPairs(svg);
    for (int k = 0; k < 7; ++k) {
        // Outline points are relative to the site, so multiplying them shrinks the cell around its
        // site and leaves its place alone.
        const QMath::Vec3 p = mode.cellAt(z.idx, z.idy)->points[k] * a;
        EXPECT_NEAR(half[k].first, (site.x + p.x) * 10.0f, 0.006f);
    }
    grid.app.docData().halftone = false;

    // An empty cell: no body, only its outline, or nothing when the grid hides on empty cells.
    grid.paint(z.idx, z.idy, 0, 0, 0, 0);
    EXPECT_EQ(mode.getZonelBodySVG(&z, rd), "");
    EXPECT_EQ(countOf(mode.getZonelOutlineSVG(&z, rd), "Z"), 7);
    grid.app.docData().HideGrid = true;
    EXPECT_EQ(mode.getZonelOutlineSVG(&z, rd), "");
    // Switched off again so that the empty result below can only come from the zero line width.
    grid.app.docData().HideGrid = false;
    rd.lineWidth = 0.0f;
    EXPECT_EQ(mode.getZonelOutlineSVG(&z, rd), "");
}

}  // namespace
