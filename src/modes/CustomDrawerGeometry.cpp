// The Custom mode's layout: per-cell transforms, cell centres and outlines, the cell under a
// point, the range of cells a frame shows and the export extents.

#include "modes/CustomDrawer.h"

#include "drawers/DrawerCore.h"
#include "foundation/UtilGeometry.h"
#include "modes/CustomLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using DrawerCore::kHexWidth;
using DrawerCore::truncToInt;

// Brings any index into 0 to n - 1, so callers can step past either end of the outline: with n =
// 6, -1 gives 5 and 7 gives 1. The remainder of a negative number is negative in C++, hence the
// correction. For n of 0 the result is no valid index, so callers check their count first.
int wrapIndex(int i, int n) {
    if (n <= 0) return 0;
    const int r = i % n;
    return r < 0 ? r + n : r;
}

}  // namespace

float CustomDrawer::getColumnWidth() { return mShape.columnAspect; }
float CustomDrawer::getRowHeight() { return mShape.verticalSpacing; }
float CustomDrawer::getRowOffset() { return mShape.rowOffset; }
int CustomDrawer::numLines() { return mNumPoints; }
int CustomDrawer::getNumPoints() { return mNumPoints; }

// Caches whether the cells need a transform at all. It has to run again whenever mShape changes,
// because the point functions below skip the transform on the strength of this flag.
void CustomDrawer::updateTransforms() { mIdentityTransforms = CustomLayout::isIdentity(mShape); }

CustomDrawer::Transform CustomDrawer::cellTransform(int col, int row) const {
    if (mIdentityTransforms) return {};
    return CustomLayout::cellTransform(mShape, col, row);
}

QMath::Vec3 CustomDrawer::getPosForZonel(int col, int row) { return CustomLayout::cellCentre(mShape, col, row); }

// The result is relative to the centre of the cell; getPosForZonel gives the centre itself. With
// no points it returns a default vector instead of reading the array.
QMath::Vec3 CustomDrawer::getZonelPoint(int i, int col, int row) {
    if (mNumPoints <= 0) return {};
    const QMath::Vec3& p = mPoints[wrapIndex(i, mNumPoints)];
    if (mIdentityTransforms) return p;
    return cellTransform(col, row).apply(p);
}

QMath::Vec3 CustomDrawer::getTessPoint(int i, int col, int row) {
    if (mMeshVertexCount <= 0) return {};
    const int k = wrapIndex(i, mMeshVertexCount);
    // The mesh is a flat array with three floats to a vertex, so vertex 2 starts at element 6.
    const QMath::Vec3 p(mMesh[3 * k], mMesh[3 * k + 1], mMesh[3 * k + 2]);
    if (mIdentityTransforms) return p;
    return cellTransform(col, row).apply(p);
}

QMath::Vec3 CustomDrawer::getLineDirection(int i, int col, int row) {
    if (mNumPoints <= 0) return {};
    const QMath::Vec3& d = lineOffsetDirs[wrapIndex(i, mNumPoints)];
    if (mIdentityTransforms) return d;
    return cellTransform(col, row).apply(d);
}

bool CustomDrawer::insideOutline(QMath::Vec3 p, int col, int row) {
    if (mNumPoints < 3) return false;
    const QMath::Vec3 c = getPosForZonel(col, row);
    // Moves the point into the cell's own space: x is divided by kHexWidth and y is negated,
    // because p.y grows downward while the outline's y grows upward.
    QMath::Vec3 q(static_cast<float>(p.x / kHexWidth) - c.x, -p.y - c.y, 0.0f);
    if (!mIdentityTransforms) {
        const Transform t = cellTransform(col, row);
        // Undoes the cell's transform on the point, which is cheaper than transforming the whole
        // outline. For a quarter turn (m0 0, m1 -1, m2 1, m3 0) the determinant is 1 and (0, 1)
        // goes back to (1, 0). A determinant of zero means a flattened cell, which has no inverse
        // and contains nothing.
        const float det = t.m0 * t.m3 - t.m1 * t.m2;
        if (det == 0.0f || !std::isfinite(det)) return false;
        q = QMath::Vec3((t.m3 * q.x - t.m1 * q.y) / det, (-t.m2 * q.x + t.m0 * q.y) / det, 0.0f);
    }
    return Util::pointInsidePolygon(q, mPoints, mNumPoints);
}

bool CustomDrawer::pointIntersectsZonel(QMath::Vec3 p, int col, int row) {
    const DocData& d = DrawerCore::doc();
    // The upper crop limits are exclusive.
    if (col < d.cropX0 || col >= d.cropX1 || row < d.cropY0 || row >= d.cropY1) return false;
    return insideOutline(p, col, row);
}

int CustomDrawer::cellUnder(QMath::Vec3 p, bool limitToCanvas) {
    // The size limit keeps the conversions to int below away from huge values; -1 stands for no
    // cell.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1.0e7f || std::fabs(p.y) > 1.0e7f) return -1;
    const int W = ZonelApp::ZONEL_WIDTH;
    const int H = ZonelApp::ZONEL_HEIGHT;
    int x0 = 0, y0 = 0, x1 = W, y1 = H;
    if (limitToCanvas) {
        const DocData& d = DrawerCore::doc();
        x0 = d.cropX0;
        y0 = d.cropY0;
        x1 = d.cropX1;
        y1 = d.cropY1;
    }
    // Adding 0.5 before the cut picks the nearest row, and odd rows are then shifted by the row
    // offset. With spacing 1, aspect 1 and offset 0.5, the point (2.2, 3.1) gives row 3 and column
    // 0.5 - 0.5 + 2.2, cut to 2.
    int row = truncToInt(static_cast<double>(p.y) / mShape.verticalSpacing + 0.5);
    if (row < y0 || row >= y1) return -1;
    int col = truncToInt(0.5 - static_cast<double>(mShape.rowOffset) * (row % 2) + static_cast<double>(p.x) / mShape.columnAspect);
    if (col < x0 || col >= x1) return -1;
    col = std::clamp(col, 0, W - 1);
    row = std::clamp(row, 0, H - 1);

    auto inside = [&](int c, int r) {
        if (limitToCanvas) return pointIntersectsZonel(p, c, r);
        if (c < 0 || c >= W || r < 0 || r >= H) return false;
        return insideOutline(p, c, r);
    };
    // The estimate treats cells as a plain grid, but an outline may reach into its neighbours. The
    // estimated cell is tried first and so wins where outlines overlap, then the cells around it.
    // If none contains the point, as in a gap, the estimate is returned.
    if (!inside(col, row)) {
        for (int dc = -1; dc <= 1; ++dc) {
            for (int dr = -1; dr <= 1; ++dr) {
                const int c = col + dc;
                const int r = row + dr;
                if (c < x0 || c >= x1 || r < y0 || r >= y1) continue;
                if (inside(c, r)) return c + r * W;
            }
        }
    }
    return col + row * W;
}

int CustomDrawer::getZonelIndex(QMath::Vec3 p) { return cellUnder(p, true); }

QMath::Vec4 CustomDrawer::getDrawableArea(RenderData frame, bool glowMargin) {
    const DocData& d = DrawerCore::doc();
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    // Written as a negated test so that a NaN zoom also ends here and shows the whole canvas
    // instead of being divided by.
    if (!(frame.zoom > 0.0f) || !std::isfinite(frame.zoom)) {
        return {static_cast<float>(cv.x0), static_cast<float>(cv.y0), static_cast<float>(cv.x1),
                static_cast<float>(cv.y1)};
    }
    const double aspect = mShape.columnAspect;
    const double vs = mShape.verticalSpacing;
    const double span = frame.width * kHexWidth / frame.zoom / aspect;
    const int colStart = truncToInt(-static_cast<double>(frame.panX) * kHexWidth / aspect - span * 0.5);
    const int colEnd = truncToInt(colStart + span + 2.0);
    // With height 20, zoom 1, spacing 1 and panY 10 the rows run from 0 to 27 + 2 = 29, and the
    // margin of 5 widens that to -5 and 34 before hold limits it to the canvas.
    const int rowStart = truncToInt(frame.panY / vs - (frame.height / frame.zoom / vs) * 0.5);
    const int rowEnd = truncToInt(rowStart + std::ceil(frame.height / frame.zoom * 1.333) / vs + 2.0);
    const float glowRadius = std::isfinite(d.glowRadius) ? std::clamp(d.glowRadius, -1.0e6f, 1.0e6f) : 0.0f;
    const int margin = glowMargin ? truncToInt(glowRadius + 5.0) : 5;
    // The sums are made in 64 bits, so adding the margin to an extreme start or end cannot
    // overflow before it is clamped.
    const auto hold = [](std::int64_t v, int lo, int hi) {
        return static_cast<float>(std::clamp<std::int64_t>(v, lo, hi));
    };
    return {hold(static_cast<std::int64_t>(colStart) - margin, cv.x0, cv.x1),
            hold(static_cast<std::int64_t>(rowStart) - margin, cv.y0, cv.y1),
            hold(static_cast<std::int64_t>(colEnd) + margin, cv.x0, cv.x1),
            hold(static_cast<std::int64_t>(rowEnd) + margin, cv.y0, cv.y1)};
}

QMath::Vec3 CustomDrawer::getExportSizeForResolution(float s) {
    const DocData& d = DrawerCore::doc();
    if (d.wrapped) {
        return {std::max(1.0f, getXWrapShift() * s), std::max(1.0f, getYWrapShift() * s), 0.0f};
    }
    const auto [lo, hi] = getShapeBounds();
    const double w0 = mNumPoints > 0 ? static_cast<double>(hi.x) - lo.x : 0.0;
    const double h0 = mNumPoints > 0 ? static_cast<double>(hi.y) - lo.y : 0.0;
    const double vs = mShape.verticalSpacing;
    double w, h;
    if (d.exportBorders) {
        // Row 1 is used because its centres carry the row offset, so the last column there reaches
        // furthest right when the offset is positive.
        w = (w0 + getPosForZonel(d.cropX1 - 1, 1).x) * s;
        h = (h0 + (static_cast<double>(d.cropY1) - 1.0) * vs) * s;
    } else {
        // Without borders the ragged edges are cut off: the width runs from the first cell of row
        // 1 to the last cell of row 0, and the height loses two row steps, one at the top and one
        // at the bottom. getExportTopLeft must move its corner to match.
        w = (w0 + getPosForZonel(d.cropX1 - 1, 0).x - getPosForZonel(0, 1).x) * s;
        h = (h0 + (static_cast<double>(d.cropY1) - 3.0) * vs) * s;
    }
    // At least one pixel a side, whatever the tile and the canvas.
    if (!(w >= 1.0)) w = 1.0;
    // The negated comparison replaces NaN as well as small values. Without borders, a canvas of
    // two rows makes the row term negative.
    if (!(h >= 1.0)) h = 1.0;
    return {static_cast<float>(w), static_cast<float>(h), 0.0f};
}

QMath::Vec3 CustomDrawer::getExportTopLeft() {
    const DocData& d = DrawerCore::doc();
    auto [lo, hi] = getShapeBounds();
    // The bounds are not used when there are no points, just as in getExportSizeForResolution.
    if (mNumPoints == 0) lo = hi = QMath::Vec3();
    if (d.exportBorders) return {lo.x, hi.y, 0.0f};
    // Moves right to the start of row 1 and down by one row step, the same trim the size
    // calculation makes.
    return {lo.x + getPosForZonel(0, 1).x, hi.y - mShape.verticalSpacing, 0.0f};
}
