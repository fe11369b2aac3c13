#pragma once
// The program's value types: 3-vectors (points, directions, polygon vertices), 4-vectors (colours,
// with HSV conversions, hexadecimal text and byte packing) and 4 x 4 column-major matrices.
// Plain values, copied freely.

#include <cmath>
#include <string>

namespace QMath {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3() = default;
    Vec3(float xIn, float yIn, float zIn = 0.0f) : x(xIn), y(yIn), z(zIn) {}
    // Linear interpolation: a * (1 - t) + b * t (t outside 0..1 extrapolates).
    Vec3(const Vec3& a, const Vec3& b, float t);

    // Divides the vector by its length in place and returns the length it had. A zero vector
    // stays zero and gives 0.
    float normalize();
    float length() const;
    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }

    // The ray parameter t at which the ray origin + t * direction meets the segment from
    // segmentStart to segmentEnd, or -1 when it does not (running away from or along the
    // segment's line, starting on that line, or passing outside the segment).
    static float raySegmentIntersectionTime(Vec3 origin, Vec3 direction, Vec3 segmentStart, Vec3 segmentEnd);
};

inline Vec3 operator*(float s, const Vec3& v) { return v * s; }

// As a colour: r, g, b, a nominally 0..1 (alpha 1 opaque). Hues are degrees, 0 <= hue < 360
// (0 red, 120 green, 240 blue); saturation 0..1; value = the largest of r, g, b.
struct Vec4 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    Vec4() = default;
    Vec4(float rIn, float gIn, float bIn, float aIn) : r(rIn), g(gIn), b(bIn), a(aIn) {}

    // (hue, saturation, value, alpha) in r, g, b, a; (0, 0, 0, 0) when any component is negative.
    static Vec4 RGBToHSV(Vec4 rgba);
    // Sets r, g, b from HSV (any hue, wrapped into 0..360) and a to 1.
    void makeHSVColor(float hue, float saturation, float value);
    // Replace one HSV component; alpha is kept.
    void setHue(float hue);
    void setSaturation(float saturation);
    void setValue(float value);

    // Eight lower-case hex digits rrggbbaa, each component clamped to 0..1, times 255, truncated.
    std::string toHex() const;
    // The same bytes packed with r in the lowest byte and a in the highest.
    unsigned toUInt() const;

    Vec4 operator+(const Vec4& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Vec4 operator-(const Vec4& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    Vec4 operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    bool operator==(const Vec4& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Vec4& o) const { return !(*this == o); }
};

// 4 x 4 matrix, column-major: row i, column j is m[i + 4 * j]; the translation of an affine
// transform is m[12], m[13], m[14].
struct Matrix {
    float m[16];

    // The identity.
    Matrix();
    // Rotation by angle degrees about axis (right-handed; a zero axis gives no rotation block).
    Matrix(float angle, Vec3 axis);

    // this x other: applying the product applies other first, then this.
    Matrix operator*(const Matrix& other) const;
    float determ() const;
    void transpose();
    // The inverse (adjugate over determinant); an unchanged copy when |determinant| < 0.00001.
    Matrix inverse() const;
};

// value, or fallback where value is not a finite number (a NaN or an infinity read from a file).
inline float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace QMath
