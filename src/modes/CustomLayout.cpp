/*
 * Places the tiles of a CustomShape on the cell grid from the shape's values alone, with no state
 * kept between calls. cellCentre gives the spot where a cell sits; cellPoint picks an outline
 * point and runs it through cellTransform, so a point's world position is the sum of the two.
 * isIdentity lets cellPoint and cellTransform skip the trigonometry when no cell is flipped or
 * turned.
 */
#include "modes/CustomLayout.h"

#include <cmath>

namespace CustomLayout {

bool isIdentity(const CustomShape& shape) {
    return !shape.colHFlip && !shape.colVFlip && !shape.rowHFlip && !shape.rowVFlip && shape.colAngleDelta == 0.0f &&
           shape.rowAngleDelta == 0.0f;
}

Transform cellTransform(const CustomShape& shape, int col, int row) {
    Transform t;
    if (isIdentity(shape)) return t;
    float sx = 1.0f;
    float sy = 1.0f;
    // The lowest bit decides, so that -1 counts as odd.
    if (col & 1) {
        if (shape.colHFlip) sx = -1.0f;
        if (shape.colVFlip) sy = -1.0f;
    }
    if (row & 1) {
        // Negates instead of assigning, so that a column flip and a row flip cancel: with colHFlip
        // and rowHFlip set, cell (1, 1) ends with sx = 1.
        if (shape.rowHFlip) sx = -sx;
        if (shape.rowVFlip) sy = -sy;
    }
    if (shape.colAngleDelta != 0.0f || shape.rowAngleDelta != 0.0f) {
        const float sum = static_cast<float>(col) * shape.colAngleDelta + static_cast<float>(row) * shape.rowAngleDelta;
        const float a = static_cast<float>(static_cast<double>(sum) * 3.14159 / 180.0);
        const float c = std::cos(a);
        const float s = std::sin(a);
        t.m0 = sx * c;
        t.m1 = -sx * s;
        t.m2 = sy * s;
        t.m3 = sy * c;
    } else {
        t.m0 = sx;
        t.m3 = sy;
    }
    return t;
}

QMath::Vec3 cellCentre(const CustomShape& shape, int col, int row) {
    // row % 2 keeps the sign of row: -1 for row -1, which the editor view shows.
    const double shifted = static_cast<double>(col) + static_cast<double>(row % 2) * shape.rowOffset;
    // With columnAspect 0.866025404 the factors multiply to 1, so the columns lie exactly 1 apart.
    const double x = static_cast<double>(shape.columnAspect) * shifted * 0.866025404 / 0.75;
    return {static_cast<float>(x), static_cast<float>(-static_cast<double>(row) * shape.verticalSpacing), 0.0f};
}

QMath::Vec3 cellPoint(const CustomShape& shape, int i, int col, int row) {
    const int n = static_cast<int>(shape.points.size());
    if (n <= 0) return {};
    int k = i % n;
    // Brings a negative remainder back into range: i = -1 with six points picks index 5.
    if (k < 0) k += n;
    const QMath::Vec3& p = shape.points[static_cast<std::size_t>(k)];
    if (isIdentity(shape)) return p;
    return cellTransform(shape, col, row).apply(p);
}

}  // namespace CustomLayout
