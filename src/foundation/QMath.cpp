/*
 * Holds the vector, colour and matrix arithmetic that is too long for the header. The colour
 * setters share one path: convert to HSV, rebuild the colour with one component replaced, then put
 * the alpha back. Determinant and inverse both start from the same set of 2 x 2 minors, computed
 * in double and narrowed to float at the end. Nothing is kept between calls.
 */
#include "foundation/QMath.h"

#include <cmath>
#include <cstdio>

namespace QMath {

// ---------------------------------------------------------------------------------------------
// Vec3

Vec3::Vec3(const Vec3& a, const Vec3& b, float t)
    : x(a.x * (1.0f - t) + b.x * t), y(a.y * (1.0f - t) + b.y * t), z(a.z * (1.0f - t) + b.z * t) {}

float Vec3::length() const { return std::sqrt(x * x + y * y + z * z); }

float Vec3::normalize() {
    const float len = length();
    if (len != 0.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
    return len;
}

// Divides the origin's distance from the segment's line by the speed at which the ray closes it.
// The direction need not be a unit vector; t counts in multiples of it.
float Vec3::raySegmentIntersectionTime(Vec3 origin, Vec3 direction, Vec3 segmentStart, Vec3 segmentEnd) {
    const Vec3 e = segmentEnd - segmentStart;
    const Vec3 w = origin - segmentStart;
    // The part of w perpendicular to the segment: points from the segment's line towards origin.
    Vec3 n = e.cross(w).cross(e);
    // With the origin on the line, or a segment of no length, n stays zero. The denominator is
    // then 0 and the next test returns -1.
    n.normalize();
    const float denominator = -n.dot(direction);
    // Written as a negated >= so that a NaN also ends here.
    if (!(denominator >= 0.001f)) return -1.0f;  // running away from or along the line
    const float distance = n.dot(w);
    // Segment (0,0,0) to (10,0,0), origin (5,4,0), direction (0,-2,0): n is (0,1,0), the distance
    // 4, the denominator 2, so t = 2 and the hit is (5,0,0).
    const float t = distance / denominator;
    const Vec3 hit = origin + direction * t;
    const Vec3 along = hit - segmentStart;
    // The length test rejects a hit past the far end, the sign of the dot product one before the
    // start. Hits exactly on an end count.
    if (along.length() > e.length() || e.dot(along) < 0.0f) return -1.0f;
    return t;
}

// ---------------------------------------------------------------------------------------------
// Vec4

Vec4 Vec4::RGBToHSV(Vec4 rgba) {
    if (rgba.r < 0.0f || rgba.g < 0.0f || rgba.b < 0.0f || rgba.a < 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    // Greys, black included, have to leave here: range would be 0 in the divisions below, and for
    // black maxValue too.
    if (rgba.r == rgba.g && rgba.g == rgba.b) return {0.0f, 0.0f, rgba.r, rgba.a};

    // Ties for the largest go to the first of r, g, b.
    float maxValue = rgba.r;
    int largest = 0;
    if (rgba.g > maxValue) {
        maxValue = rgba.g;
        largest = 1;
    }
    if (rgba.b > maxValue) {
        maxValue = rgba.b;
        largest = 2;
    }
    float minValue = rgba.r;
    if (rgba.g < minValue) minValue = rgba.g;
    if (rgba.b < minValue) minValue = rgba.b;

    const float range = maxValue - minValue;
    float hue;
    // Each branch starts from its primary's hue (0, 120 or 240) and moves up to 60 degrees either
    // way, depending on the other two components.
    if (largest == 0)
        hue = 60.0f * (rgba.g - rgba.b) / range;
    else if (largest == 1)
        hue = 60.0f * (2.0f + (rgba.b - rgba.r) / range);
    else
        hue = 60.0f * (4.0f + (rgba.r - rgba.g) / range);
    // Only the red branch can go negative: (1, 0, 0.5) gives -30, which becomes 330.
    if (hue < 0.0f) hue += 360.0f;
    return {hue, 1.0f - minValue / maxValue, maxValue, rgba.a};
}

void Vec4::makeHSVColor(float hue, float saturation, float value) {
    // Wrap the hue into 0 <= hue < 360. fmod gives what repeated steps of 360 would, without
    // looping forever on huge values; a hue that is not a number at all counts as red.
    if (!std::isfinite(hue)) {
        hue = 0.0f;
    } else if (hue < 0.0f || hue >= 360.0f) {
        hue = std::fmod(hue, 360.0f);
        if (hue < 0.0f) hue += 360.0f;
        if (hue >= 360.0f) hue = 0.0f;  // a tiny negative hue rounds up to 360
    }

    float red, green, blue;
    // Each component of the pure hue is a ramp: 1 within 60 degrees of its primary, falling to 0
    // at 120 degrees away. Hue 90 gives red 0.5, green 1, blue 0.
    if (hue <= 60.0f || hue >= 300.0f)
        red = 1.0f;
    else if (hue < 120.0f)
        red = (120.0f - hue) / 60.0f;
    else if (hue > 240.0f)
        red = (hue - 240.0f) / 60.0f;
    else
        red = 0.0f;

    if (hue < 60.0f)
        green = hue / 60.0f;
    else if (hue <= 180.0f)
        green = 1.0f;
    else if (hue < 240.0f)
        green = (240.0f - hue) / 60.0f;
    else
        green = 0.0f;

    if (hue < 120.0f)
        blue = 0.0f;
    else if (hue < 180.0f)
        blue = (hue - 120.0f) / 60.0f;
    else if (hue <= 300.0f)
        blue = 1.0f;
    else
        blue = (360.0f - hue) / 60.0f;

    // Blends the pure hue towards white by 1 - saturation, then scales by value. Hue 30,
    // saturation 0.5, value 0.8 starts from (1, 0.5, 0) and gives (0.8, 0.6, 0.4). Saturation and
    // value are not clamped.
    const float grey = 1.0f - saturation;
    r = ((1.0f - red) * grey + red) * value;
    g = ((1.0f - green) * grey + green) * value;
    b = ((1.0f - blue) * grey + blue) * value;
    a = 1.0f;
}

// hsv carries hue, saturation and value in r, g and b. makeHSVColor() sets a to 1, so the alpha is
// restored after it. A grey has saturation 0 and does not change here.
void Vec4::setHue(float hue) {
    const Vec4 hsv = RGBToHSV(*this);
    makeHSVColor(hue, hsv.g, hsv.b);
    a = hsv.a;
}

// A grey reports hue 0, so raising its saturation tints it red.
void Vec4::setSaturation(float saturation) {
    const Vec4 hsv = RGBToHSV(*this);
    makeHSVColor(hsv.r, saturation, hsv.b);
    a = hsv.a;
}

// Black reports hue 0 and saturation 0, so raising its value gives a grey; the hue a colour had
// before it went black is not recovered.
void Vec4::setValue(float value) {
    const Vec4 hsv = RGBToHSV(*this);
    makeHSVColor(hsv.r, hsv.g, value);
    a = hsv.a;
}

namespace {

// One colour component as a byte: clamped to 0..1, times 255, truncated. Not-a-number gives 0.
unsigned componentByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // 0.5 gives 127, and values just below 1 give 254.
    return static_cast<unsigned>(v * 255.0f);
}

}  // namespace

std::string Vec4::toHex() const {
    // Eight digits and the terminator: componentByte() never exceeds 255, so each component takes
    // exactly two digits.
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", componentByte(r), componentByte(g), componentByte(b),
                  componentByte(a));
    return text;
}

// Opaque red (1, 0, 0, 1) gives 0xff0000ff. The bytes are unsigned, so the shift by 24 cannot run
// into a sign bit.
unsigned Vec4::toUInt() const {
    return componentByte(r) | (componentByte(g) << 8) | (componentByte(b) << 16) | (componentByte(a) << 24);
}

// ---------------------------------------------------------------------------------------------
// Matrix

Matrix::Matrix() {
    // The diagonal lies at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Starts from the identity, so the last row and column need no writing. 90 degrees about z makes
// m[1] = 1 and m[4] = -1, turning the x axis onto y.
Matrix::Matrix(float angle, Vec3 axis) : Matrix() {
    axis.normalize();
    const float theta = static_cast<float>(angle * 3.14159 / 180.0);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float x = axis.x, y = axis.y, z = axis.z;
    const float t = 1.0f - c;
    // u u^T + c (I - u u^T) + s [u]x, stored by columns.
    m[0] = x * x * t + c;
    m[1] = x * y * t + z * s;
    m[2] = x * z * t - y * s;
    m[4] = x * y * t - z * s;
    m[5] = y * y * t + c;
    m[6] = y * z * t + x * s;
    m[8] = x * z * t + y * s;
    m[9] = y * z * t - x * s;
    m[10] = z * z * t + c;
}

// The sums go into a separate matrix, so a matrix can be multiplied by itself.
Matrix Matrix::operator*(const Matrix& other) const {
    Matrix result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += double(m[i + 4 * k]) * double(other.m[k + 4 * j]);
            result.m[i + 4 * j] = static_cast<float>(sum);
        }
    }
    return result;
}

namespace {

// The 2 x 2 minors of the top two and bottom two rows, from which both the determinant and the
// adjugate of a 4 x 4 matrix follow (Laplace expansion along the first two rows).
struct Minors {
    double s[6];  // rows 0 and 1
    double c[6];  // rows 2 and 3
};

// Both arrays list the column pairs in the order 01, 02, 03, 12, 13, 23. Entry k of one and entry
// 5 - k of the other therefore cover complementary columns, which determinantOf() and inverse()
// rely on.
Minors minorsOf(const float* m) {
    auto a = [m](int row, int col) { return double(m[row + 4 * col]); };
    Minors n;
    n.s[0] = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    n.s[1] = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    n.s[2] = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    n.s[3] = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    n.s[4] = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    n.s[5] = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    n.c[0] = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    n.c[1] = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    n.c[2] = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    n.c[3] = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    n.c[4] = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    n.c[5] = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    return n;
}

// Sums s[k] * c[5 - k] with the signs + - + + - +. For the identity only s[0] * c[5] = 1 remains.
double determinantOf(const Minors& n) {
    return n.s[0] * n.c[5] - n.s[1] * n.c[4] + n.s[2] * n.c[3] + n.s[3] * n.c[2] - n.s[4] * n.c[1] +
           n.s[5] * n.c[0];
}

}  // namespace

float Matrix::determ() const { return static_cast<float>(determinantOf(minorsOf(m))); }

// Visits only the pairs above the diagonal; going over all of them would swap each pair back.
void Matrix::transpose() {
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const float t = m[i + 4 * j];
            m[i + 4 * j] = m[j + 4 * i];
            m[j + 4 * i] = t;
        }
    }
}

Matrix Matrix::inverse() const {
    const Minors n = minorsOf(m);
    const double det = determinantOf(n);
    // The limit is absolute, so small scales fall under it too: a uniform scale of 0.02 has
    // determinant 0.000008 and comes back unchanged. A caller that must tell the cases apart has
    // to look at determ().
    if (std::fabs(det) < 0.00001) return *this;

    auto a = [this](int row, int col) { return double(m[row + 4 * col]); };
    const double* s = n.s;
    const double* c = n.c;
    // Each entry is a signed 3 x 3 cofactor, already transposed, built from the shared minors:
    // columns 0 and 1 use those of the bottom rows, columns 2 and 3 those of the top rows.
    double adj[4][4];  // adj[row][col]
    adj[0][0] = a(1, 1) * c[5] - a(1, 2) * c[4] + a(1, 3) * c[3];
    adj[0][1] = -a(0, 1) * c[5] + a(0, 2) * c[4] - a(0, 3) * c[3];
    adj[0][2] = a(3, 1) * s[5] - a(3, 2) * s[4] + a(3, 3) * s[3];
    adj[0][3] = -a(2, 1) * s[5] + a(2, 2) * s[4] - a(2, 3) * s[3];
    adj[1][0] = -a(1, 0) * c[5] + a(1, 2) * c[2] - a(1, 3) * c[1];
    adj[1][1] = a(0, 0) * c[5] - a(0, 2) * c[2] + a(0, 3) * c[1];
    adj[1][2] = -a(3, 0) * s[5] + a(3, 2) * s[2] - a(3, 3) * s[1];
    adj[1][3] = a(2, 0) * s[5] - a(2, 2) * s[2] + a(2, 3) * s[1];
    adj[2][0] = a(1, 0) * c[4] - a(1, 1) * c[2] + a(1, 3) * c[0];
    adj[2][1] = -a(0, 0) * c[4] + a(0, 1) * c[2] - a(0, 3) * c[0];
    adj[2][2] = a(3, 0) * s[4] - a(3, 1) * s[2] + a(3, 3) * s[0];
    adj[2][3] = -a(2, 0) * s[4] + a(2, 1) * s[2] - a(2, 3) * s[0];
    adj[3][0] = -a(1, 0) * c[3] + a(1, 1) * c[1] - a(1, 2) * c[0];
    adj[3][1] = a(0, 0) * c[3] - a(0, 1) * c[1] + a(0, 2) * c[0];
    adj[3][2] = -a(3, 0) * s[3] + a(3, 1) * s[1] - a(3, 2) * s[0];
    adj[3][3] = a(2, 0) * s[3] - a(2, 1) * s[1] + a(2, 2) * s[0];

    Matrix result;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) result.m[row + 4 * col] = static_cast<float>(adj[row][col] / det);
    return result;
}

}  // namespace QMath
