// CustomShape: bounds, and the checks every shape passes before the mode takes it.

#include "modes/CustomShape.h"

#include <algorithm>
#include <cmath>

// Grows an inverted box point by point, so (0, 1) and (-2, 3) give (-2, 1) and (0, 3). z takes no
// part and stays 0, and points is not read when count is 0.
std::pair<QMath::Vec3, QMath::Vec3> CustomShape::boundsOf(const QMath::Vec3* points, int count) {
    QMath::Vec3 lo(9999.0f, 9999.0f, 0.0f);
    QMath::Vec3 hi(-9999.0f, -9999.0f, 0.0f);
    for (int i = 0; i < count; ++i) {
        lo.x = std::min(lo.x, points[i].x);
        lo.y = std::min(lo.y, points[i].y);
        hi.x = std::max(hi.x, points[i].x);
        hi.y = std::max(hi.y, points[i].y);
    }
    return {lo, hi};
}

std::pair<QMath::Vec3, QMath::Vec3> CustomShape::bounds() const {
    return boundsOf(points.data(), static_cast<int>(points.size()));
}

bool CustomShape::isFinite() const {
    const float values[5] = {rowOffset, columnAspect, verticalSpacing, colAngleDelta, rowAngleDelta};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    for (const QMath::Vec3& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

// Call isFinite first: std::clamp lets a NaN through, because comparisons with it are false. The
// angle steps and the points are left as they are; a flag of 2 becomes 1.
void CustomShape::clampToRanges() {
    rowOffset = std::clamp(rowOffset, kMinRowOffset, kMaxRowOffset);
    columnAspect = std::clamp(columnAspect, kMinColumnAspect, kMaxColumnAspect);
    verticalSpacing = std::clamp(verticalSpacing, kMinVerticalSpacing, kMaxVerticalSpacing);
    colHFlip = colHFlip != 0;
    colVFlip = colVFlip != 0;
    rowHFlip = rowHFlip != 0;
    rowVFlip = rowVFlip != 0;
}
