// The Bevel mode's shading and texture scales, and the Plus mode's outline, hit test and
// selection outline.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "modes/EmbossDrawer.h"
#include "modes/PlusDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using dt::TestGrid;

const bool kSettingsReady = dt::settingsWithoutFile();

TEST(BevelShading, DiffuseAndSpecularFactors) {
    TestGrid grid;
    struct Case {
        float theta, phi;
        float diffuse[7];
        float specular0;
    };
    const float up = 2.0f / std::sqrt(5.0f) + 0.3f;
    const Case cases[] = {
        {45, 45, {1.2379f, 1.0143f, 0.7088f, 0.6270f, 0.8506f, 1.1561f, 1.0071f}, 0.0281f},
        {0, 90, {up, up, up, up, up, up, 1.3f}, 0.0f},
        {90, 90, {up, up, up, up, up, up, 1.3f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.theta << ", " << c.phi);
        EmbossDrawer m(nullptr);
        m.setTheta(c.theta);
        m.setPhi(c.phi);
        for (int k = 0; k < 7; ++k) EXPECT_NEAR(m.shading[k].diffuse, c.diffuse[k], 2e-4) << k;
        EXPECT_NEAR(m.shading[0].specular, c.specular0, 2e-4);
        for (int k = 1; k < 6; ++k) EXPECT_LT(m.shading[k].specular, 1e-4) << k;
        if (c.phi == 90.0f) {
            // Straight above: the top face takes the whole light colour.
            EXPECT_NEAR(m.shading[6].specular, 1.0f, 1e-3);
        }
    }
    EmbossDrawer m(nullptr);
    EXPECT_NEAR(m.lightVector.r, 0.5001f, 1e-4);
    EXPECT_NEAR(m.lightVector.g, 0.5000f, 1e-4);
    EXPECT_NEAR(m.lightVector.b, 0.7071f, 1e-4);
    EXPECT_EQ(m.lightVector.a, 0.0f);
    // The light colour tints the highlight, as set and as written straight into the field (the
    // colour dialog's preview does that, and a save puts the value of before back the same way).
    const QMath::Vec4 black(0, 0, 0, 1);
    m.setLightColor(QMath::Vec4(0.5f, 0.0f, 1.0f, 1.0f));
    EXPECT_NEAR(m.faceColor(0, black).r, 0.5f * 0.0281f, 1e-4);
    EXPECT_EQ(m.faceColor(0, black).g, 0.0f);
    EXPECT_NEAR(m.faceColor(0, black).b, 0.0281f, 2e-4);
    m.lightColor = QMath::Vec4(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(m.faceColor(0, black).r, 0.0f);
    EXPECT_NEAR(m.faceColor(0, black).g, 0.0281f, 2e-4);
}

TEST(BevelShading, AmountShapesTheTopFaceAndTheTextureScales) {
    TestGrid grid;
    EmbossDrawer m(nullptr);
    m.setAmount(0.0f);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m.innerPoints[k], Zonel::hexPoints[k]) << k;
    m.setAmount(1.0f);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m.innerPoints[k], QMath::Vec3(0, 0, 0)) << k;

    struct Case {
        float a;
        bool wrapped;
        float H, HS;
    };
    const Case cases[] = {
        {0.0f, false, 1.0f, 1.0f},     {0.3f, false, 0.7f, 1.0f},
        {1.0f, false, 0.0025f, 1.0f},  // never 0
        {0.3f, true, 0.85f, 0.85f + 1.44f * std::sqrt(0.3f)},
        {1.0f, true, 0.5f, 0.5f + 1.44f},
    };
    for (const Case& c : cases) {
        const auto s = EmbossDrawer::textureScales(c.a, c.wrapped);
        EXPECT_NEAR(s.H, c.H, 1e-5) << c.a << " " << c.wrapped;
        EXPECT_NEAR(s.H * s.S, c.HS, 1e-5) << c.a << " " << c.wrapped;
    }
    EXPECT_EQ(m.getExtraMappingModes(), (std::vector<std::string>{"Wrapped Edges--Local", "Wrapped Edges--Global",
                                                                  "Refracted Edges--Local", "Refracted Edges--Global"}));
}

// ---- Plus ---------------------------------------------------------------------------------

TEST(PlusOutline, PointsForAmountAndShift) {
    TestGrid grid;
    PlusDrawer m(nullptr);
    const float K = PlusDrawer::kHalfBar, X = PlusDrawer::kHalfLength;
    ASSERT_EQ(m.numLines(), 14);
    ASSERT_EQ(m.getNumPoints(), 14);
    EXPECT_NEAR(m.points[0].x, 0.28867f, 1e-5);
    EXPECT_NEAR(m.points[0].y, 0.24999f, 1e-5);
    EXPECT_NEAR(m.points[1].y, 0.75001f, 1e-5);
    EXPECT_EQ(m.points[2].x, 0.0f);
    EXPECT_NEAR(m.points[2].y, 0.75001f, 1e-5);
    EXPECT_NEAR(m.points[5].x, -0.57734f, 1e-5);
    EXPECT_NEAR(m.points[13].x, 0.57734f, 1e-5);
    EXPECT_NEAR(m.points[13].y, 0.24999f, 1e-5);
    // Symmetric about both axes.
    for (int i = 0; i < 14; ++i) {
        const QMath::Vec3 p = m.points[i];
        const QMath::Vec3 mirrorX = m.points[(14 + 4 - i) % 14];  // P0 <-> P4, P13 <-> P5
        const QMath::Vec3 mirrorY = m.points[(14 + 11 - i) % 14];  // P0 <-> P11, P13 <-> P12
        EXPECT_NEAR(p.x, -mirrorX.x, 1e-6) << i;
        EXPECT_NEAR(p.y, mirrorX.y, 1e-6) << i;
        EXPECT_NEAR(p.x, mirrorY.x, 1e-6) << i;
        EXPECT_NEAR(p.y, -mirrorY.y, 1e-6) << i;
    }
    for (int i = 0; i < 14; ++i) EXPECT_EQ(m.getZonelPoint(i + 28, 3, 5), m.points[i]);
    EXPECT_EQ(m.getZonelPoint(-1, 0, 0), m.points[13]);
    const int naze[14] = {0, 0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 5, 0};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(m.getNeighborForLine(0, 0, i), naze[i]);
        EXPECT_EQ(m.getNeighborForLine(1, 1, i), naze[i]);
    }
    EXPECT_EQ(m.getNeighborForLine(0, 0, 14), -1);

    // Shift 1: the vertical bar spans 0..X, with zero-length edges 2, 8, 11 and 13.
    m.shift = 1.0f;
    m.recalc();
    EXPECT_NEAR(m.points[0].x, 2 * K, 1e-6);
    EXPECT_NEAR(m.points[3].x, 0.0f, 1e-6);
    for (int e : {2, 8, 11, 13}) {
        const QMath::Vec3 d = m.points[(e + 1) % 14] - m.points[e];
        EXPECT_LT(d.length(), 1e-4) << "edge " << e;
    }
    // Shift 2: the bar stops at its extreme place, the split points leave the edges.
    m.shift = 2.0f;
    m.recalc();
    EXPECT_NEAR(m.points[0].x, 2 * K, 1e-6);
    EXPECT_NEAR(m.points[2].x, -0.28867f, 1e-4);
    EXPECT_NEAR(m.points[9].x, -0.28867f, 1e-4);
    // Amount 0: no horizontal bar height, the vertical bar a whole row up and down.
    m.shift = 0.0f;
    m.amount = 0.0f;
    m.recalc();
    EXPECT_EQ(m.points[0].y, 0.0f);
    EXPECT_EQ(m.points[1].y, 1.0f);
    EXPECT_EQ(m.points[5], QMath::Vec3(-X, 0, 0));
}

TEST(PlusOutline, HitTest) {
    TestGrid grid(64, 64);
    grid.setCanvas(0, 0, 64, 64);
    PlusDrawer m(nullptr);
    // Every centre names its own cell.
    for (int row = 0; row < 64; ++row)
        for (int col = 0; col < 64; ++col)
            ASSERT_EQ(m.getZonelIndex(dt::localCentre(col, row)), grid.index(col, row)) << col << ", " << row;
    // A point in the arm of the cell above, in this cell's slot.
    EXPECT_EQ(m.getZonelIndex(QMath::Vec3(2.4f, 1.6f, 0.0f)), grid.index(2, 1));
    // Off the canvas.
    EXPECT_EQ(m.getZonelIndex(QMath::Vec3(-1.7f, 3.0f, 0.0f)), -1);
    EXPECT_EQ(m.getZonelIndex(QMath::Vec3(3.0f, 63.6f, 0.0f)), -1);
    EXPECT_EQ(m.getZonelIndex(QMath::Vec3(NAN, 3.0f, 0.0f)), -1);
    EXPECT_EQ(m.getZonelIndex(QMath::Vec3(1e30f, 3.0f, 0.0f)), -1);

    // A canvas as wide as the grid: the arm of the cell beyond the last column is no answer.
    grid.setCanvas(0, 0, 64, 40);
    const int W = grid.width();
    for (int r : {1, 7, 37}) EXPECT_EQ(m.getZonelIndex(QMath::Vec3(W - 0.1f, r + 0.4f, 0.0f)), grid.index(W - 1, r)) << r;
    // And the last row's lower neighbours stay off the canvas too.
    const int last = m.getZonelIndex(QMath::Vec3(10.4f, 39.4f, 0.0f));
    EXPECT_GE(last, 0);
    EXPECT_LT(last / W, 40);
}

TEST(PlusOutline, SelectionOutlineAndLineOffsets) {
    TestGrid grid;
    PlusDrawer m(nullptr);
    grid.paint(5, 4, 255, 0, 0, 255);
    grid.paint(6, 4, 255, 0, 0, 255);
    grid.select(5, 4);
    m.calcSelectionOutline();
    EXPECT_EQ(m.selectionOutline.size(), 28u);
    grid.select(6, 4);
    m.calcSelectionOutline();
    EXPECT_EQ(m.selectionOutline.size(), 52u);
    // A new shape changes the outline at once.
    const QMath::Vec3 before = m.selectionOutline[2];
    m.amount = 0.9f;
    m.recalc();
    EXPECT_EQ(m.selectionOutline.size(), 52u);
    EXPECT_NE(m.selectionOutline[2], before);

    // The inward line offsets are those of the outline at start-up.
    PlusDrawer n(nullptr);
    std::vector<QMath::Vec3> dirs(n.lineOffsetDirs, n.lineOffsetDirs + 14);
    std::vector<float> limits(n.lineOffsetLimits, n.lineOffsetLimits + 14);
    EXPECT_GT(dirs[0].length(), 0.0f);
    n.amount = 0.2f;
    n.recalc();
    n.recalcLines();
    EXPECT_EQ(std::vector<QMath::Vec3>(n.lineOffsetDirs, n.lineOffsetDirs + 14), dirs);
    EXPECT_EQ(std::vector<float>(n.lineOffsetLimits, n.lineOffsetLimits + 14), limits);
}

}  // namespace
