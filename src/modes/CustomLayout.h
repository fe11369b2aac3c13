#pragma once
// How a Custom tile is laid out on the cell grid, computed from a CustomShape alone: the centre
// of a cell and the 2x2 transform (mirroring by column and row parity, rotation by position)
// that a cell applies to the tile's outline. The mode and the panel's preset icons share it, so
// that an icon shows a preset's tiling without the preset ever becoming the mode's shape.

#include "foundation/QMath.h"
#include "modes/CustomShape.h"

namespace CustomLayout {

// A cell's 2x2 transform (x' = m0 x + m1 y, y' = m2 x + m3 y; z becomes 0).
struct Transform {
    float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f, m3 = 1.0f;
    QMath::Vec3 apply(const QMath::Vec3& p) const { return {m0 * p.x + m1 * p.y, m2 * p.x + m3 * p.y, 0.0f}; }
};

// Whether every cell shows the untransformed outline (no flip set, both angle steps 0).
bool isIdentity(const CustomShape& shape);
// The transform of cell (col, row): rotated counter-clockwise by its angle, then mirrored.
Transform cellTransform(const CustomShape& shape, int col, int row);
// The centre of cell (col, row) in world space (x to the right, y up).
QMath::Vec3 cellCentre(const CustomShape& shape, int col, int row);
// Outline point i (mod the point count) of cell (col, row), relative to its centre; the origin
// for a shape without points.
QMath::Vec3 cellPoint(const CustomShape& shape, int i, int col, int row);

}  // namespace CustomLayout
