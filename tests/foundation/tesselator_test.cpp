// Triangulation of closed outlines through the shared GLU tessellator. No GL context and no
// application object exist in this program: the tessellator must not need either.

#include "foundation/Loggin.h"
#include "foundation/Tesselator.h"
#include "foundation/UtilGeometry.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using QMath::Vec3;

namespace {

// The log and preferences go to a temporary folder, set before anything logs.
const bool gIsolated = zt::isolateProcessFolders();

double signedArea(const Vec3& a, const Vec3& b, const Vec3& c) {
    return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

double totalArea(const std::vector<Vec3>& triangles) {
    double sum = 0.0;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        sum += std::fabs(signedArea(triangles[i], triangles[i + 1], triangles[i + 2]));
    return sum;
}

std::vector<Vec3> reversed(std::vector<Vec3> outline) { return {outline.rbegin(), outline.rend()}; }

// The triangles cover exactly the outline: each sample point inside the outline lies in exactly
// one triangle, each point outside in none, and the areas add up. (GLU may add a zero-area
// triangle where three vertices line up; it covers nothing.)
void expectCovers(const std::vector<Vec3>& triangles, const std::vector<Vec3>& outline, double area) {
    ASSERT_EQ(triangles.size() % 3, 0u);
    float minX = outline[0].x, maxX = minX, minY = outline[0].y, maxY = minY;
    for (const Vec3& v : outline) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    // Offsets chosen so that no sample lies on an edge of these test outlines.
    for (float x = minX - 0.187f; x < maxX + 0.2f; x += 0.1f) {
        for (float y = minY - 0.2437f; y < maxY + 0.2f; y += 0.1f) {
            const Vec3 p(x, y, 0);
            int covering = 0;
            for (size_t i = 0; i < triangles.size(); i += 3)
                if (Util::pointInsidePolygon(p, &triangles[i], 3)) ++covering;
            const bool inside = Util::pointInsidePolygon(p, outline.data(), int(outline.size()));
            EXPECT_EQ(covering, inside ? 1 : 0) << "at (" << x << ", " << y << ")";
        }
    }
    EXPECT_NEAR(totalArea(triangles), area, 1e-5);
}

const std::vector<Vec3> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// An L of three unit squares: the notch is the square (1..2, 1..2).
const std::vector<Vec3> kEll = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};

TEST(Tesselator, SquareIsTwoTrianglesOfItsCorners) {
    Tesselator tess;
    for (const auto& outline : {kSquare, reversed(kSquare)}) {
        tess.tesselate(outline);
        ASSERT_EQ(tess.triangles.size(), 6u);
        for (const Vec3& v : tess.triangles) {
            bool corner = false;
            for (const Vec3& c : kSquare) corner = corner || v == c;
            EXPECT_TRUE(corner) << v.x << ", " << v.y;
        }
        expectCovers(tess.triangles, outline, 1.0);
    }
}

TEST(Tesselator, ConcaveOutlineIsCoveredExactly) {
    Tesselator tess;
    for (const auto& outline : {kEll, reversed(kEll)}) {
        tess.tesselate(outline);
        EXPECT_EQ(tess.triangles.size(), 12u);  // four triangles
        expectCovers(tess.triangles, outline, 3.0);
    }
}

TEST(Tesselator, BowTieSplitsAtTheCrossing) {
    const std::vector<Vec3> bowTie = {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
    Tesselator tess;
    tess.tesselate(bowTie);
    ASSERT_EQ(tess.triangles.size(), 6u);
    expectCovers(tess.triangles, bowTie, 0.5);  // both lobes filled
    int crossings = 0;
    for (const Vec3& v : tess.triangles)
        if (std::fabs(v.x - 0.5f) < 1e-6f && std::fabs(v.y - 0.5f) < 1e-6f) ++crossings;
    EXPECT_EQ(crossings, 2);  // the made-up vertex is a corner of each triangle
}

TEST(Tesselator, ThreeDimensionalCoordinatesComeBack) {
    const std::vector<Vec3> tilted = {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}};
    Tesselator tess;
    tess.tesselate(tilted);
    ASSERT_EQ(tess.triangles.size(), 6u);
    for (const Vec3& v : tess.triangles) EXPECT_FLOAT_EQ(v.z, v.x);
}

TEST(Tesselator, BadContoursGiveNoTrianglesAndALogLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<Vec3> contour;
        const char* logged;
    };
    const Case cases[] = {
        {"empty", {}, "a contour of 0 vertices"},
        {"two vertices", {{0, 0, 0}, {1, 1, 0}}, "a contour of 2 vertices"},
        {"NaN x", {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}}, "vertex 2 of the contour is not a finite point"},
        {"NaN z", {{0, 0, nan}, {1, 0, 0}, {1, 1, 0}}, "vertex 0 of the contour is not a finite point"},
        {"infinite y", {{0, 0, 0}, {1, -inf, 0}, {1, 1, 0}}, "vertex 1 of the contour is not a finite point"},
    };
    Tesselator tess;
    for (const Case& c : cases) {
        tess.tesselate(kSquare);
        ASSERT_EQ(tess.triangles.size(), 6u);
        const size_t logStart = Loggin::instance().sessionLog.size();
        tess.tesselate(c.contour);
        EXPECT_TRUE(tess.triangles.empty()) << c.name;  // the previous result is gone too
        const std::string logged = Loggin::instance().sessionLog.substr(logStart);
        EXPECT_NE(logged.find(c.logged), std::string::npos) << c.name << ": " << logged;
    }
    // The shared tessellator still works afterwards.
    tess.tesselate(kEll);
    EXPECT_EQ(tess.triangles.size(), 12u);
}

TEST(Tesselator, DegenerateOutlineGivesNoTriangles) {
    Tesselator tess;
    tess.tesselate({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}});  // all on one line
    EXPECT_TRUE(tess.triangles.empty());
    tess.tesselate({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}});
    EXPECT_TRUE(tess.triangles.empty());
}

TEST(Tesselator, InstancesKeepTheirOwnTriangles) {
    Tesselator first;
    Tesselator second;
    first.tesselate(kSquare);
    second.tesselate(kEll);
    EXPECT_EQ(first.triangles.size(), 6u);
    EXPECT_EQ(second.triangles.size(), 12u);
    expectCovers(first.triangles, kSquare, 1.0);
    expectCovers(second.triangles, kEll, 3.0);

    Tesselator third;  // made after the shared tessellator exists
    third.tesselate(reversed(kSquare));
    EXPECT_EQ(third.triangles.size(), 6u);
    EXPECT_EQ(second.triangles.size(), 12u);
}

TEST(Tesselator, ManyVerticesAndCrossings) {
    // A five-pointed star drawn as one self-crossing path: the odd winding rule leaves the
    // centre pentagon empty and fills the five tips.
    std::vector<Vec3> star;
    for (int k = 0; k < 5; ++k) {
        const double angle = 2.0 * M_PI * (2 * k) / 5.0 + M_PI / 2.0;
        star.emplace_back(float(std::cos(angle)), float(std::sin(angle)), 0.0f);
    }
    Tesselator tess;
    tess.tesselate(star);
    ASSERT_FALSE(tess.triangles.empty());
    ASSERT_EQ(tess.triangles.size() % 3, 0u);
    const Vec3 centre(0, 0, 0);
    for (size_t i = 0; i < tess.triangles.size(); i += 3) {
        // No triangle has the centre strictly inside it.
        EXPECT_FALSE(Util::pointInsidePolygon(centre, &tess.triangles[i], 3)) << "triangle " << i / 3;
    }
}

}  // namespace
