// Colour conversions, packing, matrices and the ray test of the value types.

#include "foundation/QMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using QMath::Matrix;
using QMath::Vec3;
using QMath::Vec4;

namespace {

// Each channel is a separate non-fatal check, so one wrong colour reports all the channels that
// are off, and the rest of the table still runs.
void expectVec4Near(const Vec4& got, const Vec4& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
    EXPECT_NEAR(got.a, want.a, tolerance) << what;
}

std::string describe(const Vec4& v) {
    return "(" + std::to_string(v.r) + ", " + std::to_string(v.g) + ", " + std::to_string(v.b) + ", " +
           std::to_string(v.a) + ")";
}

TEST(Vec4Hsv, RGBToHSVTable) {
    // A colour in HSV form reuses the Vec4 fields: hue in degrees sits in r, saturation in g,
    // value in b, and alpha is carried over.
    struct Case {
        Vec4 rgba;
        Vec4 hsva;
    };
    // Worked row: for (1, 0.5, 0.25) the largest is 1 and the spread 0.75, so the hue is 60 * (0.5
    // - 0.25) / 0.75 = 20 and the saturation 0.75 / 1. For (1, 0, 1) red wins the tie, giving 60 *
    // (0 - 1) / 1 = -60, which wraps to 300. Greys and black have no spread to divide by and get
    // hue 0.
    const Case cases[] = {
        {{1, 0, 0, 0.5f}, {0, 1, 1, 0.5f}},
        {{0, 0, 1, 1}, {240, 1, 1, 1}},
        {{0, 1, 0, 1}, {120, 1, 1, 1}},
        {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0.5f, 1}},
        {{0, 0, 0, 0.3f}, {0, 0, 0, 0.3f}},
        {{2, 1, 1, 1}, {0, 0.5f, 2, 1}},        // above 1 is allowed
        {{-0.1f, 0, 0, 1}, {0, 0, 0, 0}},       // any negative component
        {{0.5f, 0.5f, 0.5f, -1}, {0, 0, 0, 0}}, // negative alpha too
        // Ties for the largest go to the first of r, g, b.
        {{1, 1, 0, 1}, {60, 1, 1, 1}},
        {{0, 1, 1, 1}, {180, 1, 1, 1}},
        {{1, 0, 1, 1}, {300, 1, 1, 1}},  // negative hue wraps
        {{1, 0.5f, 0.25f, 0.75f}, {20, 0.75f, 1, 0.75f}},
    };
    for (const Case& c : cases)
        expectVec4Near(Vec4::RGBToHSV(c.rgba), c.hsva, 1e-4f, "RGBToHSV" + describe(c.rgba));
}

TEST(Vec4Hsv, MakeHSVColorTable) {
    struct Case {
        float hue, saturation, value;
        Vec4 rgba;
    };
    // Hues outside 0 to 360 wrap by whole turns: 600 - 360 and -840 + 3 * 360 both land on 240,
    // pure blue. Hue 90 is halfway from yellow to green, so red has dropped to 0.5.
    const Case cases[] = {
        {-120, 1, 1, {0, 0, 1, 1}},
        {240, 1, 1, {0, 0, 1, 1}},
        {600, 1, 1, {0, 0, 1, 1}},
        {-840, 1, 1, {0, 0, 1, 1}},
        {60, 0.5f, 1, {1, 1, 0.5f, 1}},
        {0, 0, 0.25f, {0.25f, 0.25f, 0.25f, 1}},
        {90, 1, 1, {0.5f, 1, 0, 1}},
        {330, 1, 0.5f, {0.5f, 0, 0.25f, 1}},
        {360, 1, 1, {1, 0, 0, 1}},
        {-1e-6f, 1, 1, {1, 0, 1e-5f, 1}},  // wraps to just below 360 (or to 0): red either way
    };
    for (const Case& c : cases) {
        // The starting colour matches no expected row, so a channel that makeHSVColor left
        // unwritten would show, alpha included.
        Vec4 v(0.3f, 0.3f, 0.3f, 0.2f);
        v.makeHSVColor(c.hue, c.saturation, c.value);
        expectVec4Near(v, c.rgba, 1e-4f, "makeHSVColor hue " + std::to_string(c.hue));
    }
}

TEST(Vec4Hsv, HueThatCannotBeSteppedStillEnds) {
    // Huge or infinite hues cannot be wrapped by steps of 360; they must still give a colour.
    for (float hue : {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        Vec4 v;
        // Near 1e30 neighbouring floats lie much further apart than 360, so adding or subtracting
        // 360 gives the same number back. A loop that waits for the hue to come into range would
        // never end, and this test would hang instead of failing.
        v.makeHSVColor(hue, 1, 1);
        for (float c : {v.r, v.g, v.b}) {
            // The colour itself is not pinned down for such hues; it only has to be finite, within
            // 0 to 1 and opaque.
            EXPECT_TRUE(std::isfinite(c)) << hue;
            EXPECT_GE(c, 0.0f) << hue;
            EXPECT_LE(c, 1.0f) << hue;
        }
        EXPECT_EQ(v.a, 1.0f);
    }
}

TEST(Vec4Hsv, RoundTripOverColourCube) {
    for (int r = 0; r <= 8; ++r)
        for (int g = 0; g <= 8; ++g)
            for (int b = 0; b <= 8; ++b) {
                // Eighths are exact in a float, so the 729 inputs carry no rounding of their own.
                // Alpha is 0.5 here but 1 in the expected colour, because makeHSVColor does not
                // take alpha from the HSV form.
                const Vec4 c(r / 8.0f, g / 8.0f, b / 8.0f, 0.5f);
                const Vec4 hsv = Vec4::RGBToHSV(c);
                ASSERT_GE(hsv.r, 0.0f);
                // The hue range is half open: red must come out as 0, not 360. The assertions are
                // fatal, so the first hue out of range ends the test.
                ASSERT_LT(hsv.r, 360.0f);
                Vec4 back;
                back.makeHSVColor(hsv.r, hsv.g, hsv.b);
                expectVec4Near(back, Vec4(c.r, c.g, c.b, 1.0f), 1e-5f, "round trip " + describe(c));
            }
}

TEST(Vec4Hsv, SettersKeepAlpha) {
    Vec4 v(1, 0, 0, 0.25f);
    v.setValue(0.5f);
    expectVec4Near(v, {0.5f, 0, 0, 0.25f}, 1e-6f, "setValue");

    Vec4 plain(1, 0, 0, 0.25f);
    plain.makeHSVColor(0, 1, 0.5f);
    EXPECT_EQ(plain.a, 1.0f);  // makeHSVColor alone makes it opaque

    Vec4 s(1, 0, 0, 0.4f);
    // Hue and value stay as they were, so red keeps 1 and the other two channels rise to 1 * (1 -
    // 0.5) = 0.5.
    s.setSaturation(0.5f);
    expectVec4Near(s, {1, 0.5f, 0.5f, 0.4f}, 1e-6f, "setSaturation");

    Vec4 h(1, 0.5f, 0.5f, 0.6f);
    // The start colour has saturation 0.5 and value 1; turning the hue to blue keeps both, so only
    // the place of the full channel changes.
    h.setHue(240);
    expectVec4Near(h, {0.5f, 0.5f, 1, 0.6f}, 1e-6f, "setHue");
}

TEST(Vec4Packing, HexAndUIntTable) {
    struct Case {
        Vec4 color;
        const char* hex;
        unsigned packed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Channels are clamped to 0..1, scaled by 255 and truncated: 0.5 gives 127.5 and so 7f, 0.999
    // gives 254.7 and so fe. NaN packs as 0. The hex text reads r, g, b, a from the left, while
    // the integer has red in its lowest byte and alpha in its highest, so the two look reversed.
    const Case cases[] = {
        {{1, 0.5f, 0, 1}, "ff7f00ff", 0xff007fffu},
        {{1, 0, 0, 1}, "ff0000ff", 0xff0000ffu},
        {{0, 0, 0, 0}, "00000000", 0u},
        {{2, -1, 0.003f, 0.999f}, "ff0000fe", 0xfe0000ffu},  // clamped, truncated
        {{nan, 0.25f, 0.75f, 1e9f}, "003fbfff", 0xffbf3f00u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.toHex(), c.hex) << describe(c.color);
        EXPECT_EQ(c.color.toUInt(), c.packed) << describe(c.color);
    }
    // In memory on this (little-endian) machine: R, G, B, A.
    const unsigned red = Vec4(1, 0, 0, 1).toUInt();
    // Reading an object through unsigned char is allowed by the aliasing rules, so this sees the
    // bytes as they lie in memory.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&red);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 255);
}

// Column-major: row i, column j at m[i + 4j].
Vec3 apply(const Matrix& m, const Vec3& p) {
    // The point is taken with w = 1, so m[12] to m[14] move it. The bottom row is ignored and
    // there is no division by w, which is enough for rotations, scales and translations.
    return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
            m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
            m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}

// Lets a test write a matrix as it looks on paper; rows[0][3], for example, lands in m[12].
Matrix fromRows(const float rows[4][4]) {
    Matrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i + 4 * j] = rows[i][j];
    return m;
}

// Element k in a message is row k % 4, column k / 4. A tolerance of 0 asks for equal values.
void expectMatrixNear(const Matrix& got, const Matrix& want, float tolerance, const char* what) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(got.m[k], want.m[k], tolerance) << what << " element " << k;
}

TEST(MatrixTest, IdentityAndRotation) {
    const Matrix identity;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(identity.m[k], k % 5 == 0 ? 1.0f : 0.0f);

    struct Case {
        float angle;
        Vec3 axis;
        Vec3 in;
        Vec3 out;
    };
    // Angles are in degrees, and a positive one about z takes x towards y. The 120 degree turn
    // about (1, 1, 1) swaps the axes round in a cycle, so x lands on y.
    const Case cases[] = {
        {90, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}},  // axis need not be unit length
        {90, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {-90, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {90, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {90, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {120, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        {45, {0, 0, 0}, {1, 2, 3}, {0.7071073f, 2 * 0.7071073f, 3 * 0.7071073f}},  // zero axis: c * I
    };
    for (const Case& c : cases) {
        const Vec3 got = apply(Matrix(c.angle, c.axis), c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-5f) << c.angle;
        EXPECT_NEAR(got.y, c.out.y, 1e-5f) << c.angle;
        EXPECT_NEAR(got.z, c.out.z, 1e-5f) << c.angle;
    }
}

TEST(MatrixTest, ProductAppliesRightOperandFirst) {
    // A default matrix is the identity, so setting a few elements is enough to make a pure
    // translation or scale.
    Matrix translate;
    translate.m[12] = 5;
    Matrix scale;
    scale.m[0] = 2;
    scale.m[5] = 3;
    // x is 1 * 2 + 5 = 7 here, but (1 + 5) * 2 = 12 with the operands swapped.
    const Vec3 p = apply(translate * scale, {1, 1, 0});
    EXPECT_FLOAT_EQ(p.x, 7);  // scaled, then moved
    EXPECT_FLOAT_EQ(p.y, 3);
    const Vec3 q = apply(scale * translate, {1, 1, 0});
    EXPECT_FLOAT_EQ(q.x, 12);  // moved, then scaled
}

TEST(MatrixTest, DeterminantTransposeAndInverse) {
    const float rows[4][4] = {{2, 0, 1, 3}, {1, 3, 0, -1}, {0, 1, 4, 2}, {5, -2, 0, 1}};
    const Matrix a = fromRows(rows);
    // Expanding along the third column, whose only entries are 1 and 4: 1 * 40 + 4 * (-49) = -156.
    EXPECT_NEAR(a.determ(), -156.0f, 1e-3f);

    Matrix t = a;
    t.transpose();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[i + 4 * j], a.m[j + 4 * i]);
    EXPECT_NEAR(t.determ(), a.determ(), 1e-3f);

    // Kept to show that inverse() returns its result and leaves the matrix it is called on alone.
    const Matrix before = a;
    const Matrix inv = a.inverse();
    expectMatrixNear(a, before, 0.0f, "operand unchanged");
    expectMatrixNear(a * inv, Matrix(), 1e-5f, "a * inverse");
    expectMatrixNear(inv * a, Matrix(), 1e-5f, "inverse * a");

    // Inverse and transpose agree only for a pure rotation, so this also needs the constructor to
    // scale the axis, about 2.29 long, to unit length.
    const Matrix rotation(37, {1, 2, -0.5f});
    Matrix rotationT = rotation;
    rotationT.transpose();
    expectMatrixNear(rotation.inverse(), rotationT, 1e-5f, "rotation inverse is its transpose");
}

TEST(MatrixTest, SingularInverseIsACopy) {
    // The second row is twice the first, which makes the determinant zero.
    const float rows[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {3, 0, 1, 2}};
    const Matrix singular = fromRows(rows);
    EXPECT_NEAR(singular.determ(), 0.0f, 1e-6f);
    // The returned copy gives no sign that there was no inverse, so a caller that depends on a
    // real one has to look at determ() itself.
    expectMatrixNear(singular.inverse(), singular, 0.0f, "singular");

    Matrix tiny;  // determinant 1e-6: below the threshold
    // 0.01 cubed is 1e-6. A true inverse exists, with 100 on the diagonal, but the matrix comes
    // back as it is.
    tiny.m[0] = tiny.m[5] = tiny.m[10] = 0.01f;
    tiny.m[15] = 1.0f;
    expectMatrixNear(tiny.inverse(), tiny, 0.0f, "nearly singular");
}

TEST(Vec3Test, NormalizeAndInterpolate) {
    Vec3 v(3, 0, 4);
    // normalize() returns the length from before the scaling. For a zero vector that is 0, and the
    // vector stays zero instead of turning into NaN.
    EXPECT_FLOAT_EQ(v.normalize(), 5);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    Vec3 zero;
    EXPECT_EQ(zero.normalize(), 0.0f);
    EXPECT_EQ(zero, Vec3(0, 0, 0));

    const Vec3 a(1, 2, 3), b(3, 6, -1);
    // The three-argument constructor gives a + t * (b - a) without limiting t: at t = 2, x is 1 +
    // 2 * (3 - 1) = 5.
    EXPECT_EQ(Vec3(a, b, 0), a);
    EXPECT_EQ(Vec3(a, b, 1), b);
    EXPECT_EQ(Vec3(a, b, 0.5f), Vec3(2, 4, 1));
    EXPECT_EQ(Vec3(a, b, 2), Vec3(5, 10, -5));  // extrapolates
}

TEST(Vec3Test, RaySegmentIntersectionTable) {
    struct Case {
        Vec3 origin, direction, start, end;
        // Counted in lengths of direction, not in distance, with -1 for no hit.
        float t;
    };
    // With direction (2, 0, 0) the line x = 2 is reached at t = 1. Direction (1, 0.5, 0) gets
    // there at t = 2 with y = 1, exactly the end, which counts as a hit; direction (1, 1, 0)
    // arrives at y = 2 and misses. An origin already on the segment gives -1, not 0.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, 2},
        {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 3, 0}, -1},    // misses the segment
        {{0, 0, 0}, {-1, 0, 0}, {2, -1, 0}, {2, 1, 0}, -1},  // runs away
        {{0, 0, 0}, {0, 1, 0}, {2, -1, 0}, {2, 1, 0}, -1},   // parallel
        {{2, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, -1},   // starts on the line
        {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, -1, 0}, 1},    // scaled direction, reversed segment
        {{4, 0, 0}, {-1, 0, 0}, {2, -1, 0}, {2, 1, 0}, 2},   // from the other side
        {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {2, 1, 0}, -1},   // meets the line above the end
        {{0, 0, 0}, {1, 0.5f, 0}, {2, -1, 0}, {2, 1, 0}, 2}, // meets the end itself
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Vec3::raySegmentIntersectionTime(c.origin, c.direction, c.start, c.end), c.t, 1e-5f)
            << "origin (" << c.origin.x << ", " << c.origin.y << ") direction (" << c.direction.x << ", "
            << c.direction.y << ") segment (" << c.start.x << ", " << c.start.y << ")-(" << c.end.x << ", "
            << c.end.y << ")";
}

}  // namespace
