// The Custom mode's derived outline data (triangles, line offsets, the edge-neighbour table) and
// its drawing: cell bodies and outlines emitted into the vertex batch, and SVG cells.

#include "foundation/GLIncludes.h"

#include "modes/CustomDrawer.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Profiler.h"
#include "foundation/Tesselator.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

using DrawerCore::kHexWidth;

// The remainder takes the sign of i in C++, so a negative one gets n added: wrapIndex(-1, 5) is 4
// and wrapIndex(5, 5) is 0. An n of zero or less answers 0 instead of dividing by zero.
int wrapIndex(int i, int n) {
    if (n <= 0) return 0;
    const int r = i % n;
    return r < 0 ? r + n : r;
}

}  // namespace

int CustomDrawer::getPrimitiveType() { return GL_TRIANGLES; }

// ---- Derived outline data -------------------------------------------------------------------------

void CustomDrawer::recalcLines() {
    // Run this after any change to the points or the tiling: the mesh, the line data, the edge
    // table and the selection outline are all rebuilt here, and the drawing methods only read
    // them.
    ScopedBlock block("recalcLines");
    // Emptied before the point count is tested, so a shape that shrank below three points keeps no
    // old triangles and drawZonelBody returns early.
    mMesh.clear();
    mMeshVertexCount = 0;
    if (mNumPoints >= 3) {
        static Tesselator tesselator;
        tesselator.tesselate(std::vector<QMath::Vec3>(mPoints, mPoints + mNumPoints));
        // The tesselator lists one vector per triangle corner, so two triangles give 6 entries, 18
        // floats in mMesh and a vertex count of 6.
        mMesh.reserve(tesselator.triangles.size() * 3);
        for (const QMath::Vec3& v : tesselator.triangles) {
            mMesh.push_back(v.x);
            mMesh.push_back(v.y);
            mMesh.push_back(v.z);
        }
        mMeshVertexCount = static_cast<int>(tesselator.triangles.size());
        ZonelDrawer::recalcLines();
    }
    // Runs for fewer than three points too, because the table of the earlier shape has to be
    // cleared even when there is nothing new to enter.
    buildEdgeNeighbors();
    calcSelectionOutline();
    DrawerCore::app().postRedraw(true);
}

// Finds which of a cell's six neighbour slots lies across each edge, by stepping just over the
// middle of the edge and asking which cell is there. One sample cell for each pairing of column
// and row parity stands for all cells of that parity.
void CustomDrawer::buildEdgeNeighbors() {
    // -1 means no neighbour. Filling first also wipes the entries of edges that the present shape
    // no longer has.
    for (auto& byRow : mEdgeNeighbors)
        for (auto& byCol : byRow) std::fill(std::begin(byCol), std::end(byCol), -1);
    if (mNumPoints < 3) return;
    const int W = ZonelApp::ZONEL_WIDTH;
    for (int colParity = 0; colParity < 2; ++colParity) {
        for (int rowParity = 0; rowParity < 2; ++rowParity) {
            // Columns and rows 2 and 3 have parity 0 and 1, and lie far enough in that a neighbour
            // one step away has no negative index.
            const int col = colParity + 2;
            const int row = rowParity + 2;
            // The neighbour offsets of a cell depend only on its place, not on the grid's cells.
            Zonel cell;
            cell.setIndex(col, row, col + row * W);
            const QMath::Vec3 c = getPosForZonel(col, row);
            for (int edge = 0; edge < mNumPoints; ++edge) {
                QMath::Vec3 p0, p1, off0, off1;
                getZonelLine(col, row, edge, p0, p1, off0, off1);
                // The line directions point into the cell, so subtracting a fortieth of their mean
                // puts the probe just outside the edge. With the middle at (0.5, 0) and a mean
                // direction of (-1, 0), q is c plus (0.525, 0).
                const QMath::Vec3 q = c + (p0 + p1) * 0.5f - ((off0 + off1) * 0.5f) * 0.025f;
                // cellUnder is asked in grid space, where x is narrowed by kHexWidth and y runs
                // the other way.
                const QMath::Vec3 grid(static_cast<float>(q.x * kHexWidth), -q.y, 0.0f);
                // The probe's cell is the one the line lookup would name; the canvas does not
                // matter (cells 1..4 always exist in the grid).
                const int probed = cellUnder(grid, false);
                if (probed < 0) continue;
                for (int k = 0; k < 6; ++k) {
                    const int nc = col + cell.neighbors[k][0];
                    const int nr = row + cell.neighbors[k][1];
                    // Both sides are indexes of the form column + width * row. A probe that lands
                    // in a cell other than the six neighbours matches no slot, and the edge keeps
                    // its -1.
                    if (nc + W * nr == probed) mEdgeNeighbors[rowParity][colParity][edge] = k;
                }
            }
        }
    }
}

// Edge i joins corner i to corner i + 1, and the last edge wraps back to corner 0: with five
// points, edge 4 joins corners 4 and 0. off0 and off1 are the directions at those two ends.
void CustomDrawer::getZonelLine(int col, int row, int edge, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& off0,
                                QMath::Vec3& off1) {
    const int n = mNumPoints;
    p0 = getZonelPoint(wrapIndex(edge, n), col, row);
    p1 = getZonelPoint(wrapIndex(edge + 1, n), col, row);
    off0 = getLineDirection(edge, col, row);
    off1 = getLineDirection(edge + 1, col, row);
}

// Answers a slot number from 0 to 5, or -1 for an edge out of range or without a neighbour. The
// row parity is the first index: cell (5, 8) reads the table at [0][1]. The answer is as fresh as
// the last recalcLines.
int CustomDrawer::getNeighborForLine(int col, int row, int edge) {
    if (edge < 0 || edge >= mNumPoints || edge >= kMaxPoints) return -1;
    return mEdgeNeighbors[row & 1][col & 1][edge];
}

// ---- Bodies ---------------------------------------------------------------------------------------

void CustomDrawer::drawZonelBody(TileDrawRef ref) {
    // Adds one cell's triangles to the shared batch and leaves beginning and ending the batch to
    // the caller.
    const Zonel* cell = ref.zonel;
    if (!cell || ref.col >= ZonelApp::ZONEL_WIDTH || ref.row >= ZonelApp::ZONEL_HEIGHT) return;
    if (mMeshVertexCount <= 0) return;
    const BodyStyle style = beginBody(*cell);
    const float s = style.scale;
    const QMath::Vec3 c = getPosForZonel(ref.col, ref.row) + ref.offset;
    const Transform t = cellTransform(ref.col, ref.row);
    for (int i = 0; i < mMeshVertexCount; ++i) {
        const QMath::Vec3 m(mMesh[3 * i], mMesh[3 * i + 1], mMesh[3 * i + 2]);
        // Both forms of the corner are kept: v, flipped or turned with its cell, gives the
        // position and the global texture lookup, while the unturned m gives the per-cell lookup.
        const QMath::Vec3 v = mIdentityTransforms ? m : t.apply(m);
        if (style.textured) {
            // Global mapping runs across the cells; a per-cell texture turns with its tile.
            const QMath::Vec3* tc = style.global ? zonformTexCoord(v, c, true, style.matrix)
                                                 : zonformTexCoord(m, c, false, style.matrix);
            batch().texCoord(tc->x, tc->y);
        }
        // The scale comes after the texture lookup, so a body drawn at 0.5 shrinks towards its
        // centre and takes its whole piece of the texture with it.
        batch().vertex(c.x + v.x * s, c.y + v.y * s);
    }
}

// ---- Outlines -------------------------------------------------------------------------------------

void CustomDrawer::drawZonelLines(TileDrawRef ref) {
    // Chooses between four ways to draw an outline: the replayed buffer, the selection lines,
    // quads with a width, and plain lines. The batch must already be open for the matching
    // primitive.
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    const DocData& doc = DrawerCore::doc();
    const int n = mNumPoints;
    // calcDrawtimeLinePoints clamps the sample count in the same way. The two must agree, or the
    // size compared below would not match the buffer.
    const int samples = std::clamp(numJitterSamples, 1, 16);
    // The replayed outline must fit the base's line buffer; bigger outlines go cell by cell.
    const long long needed = ref.quadLines ? static_cast<long long>(n) * (ref.jitter ? samples : 1) * 4
                                           : static_cast<long long>(n) * 2;
    if (!doc.halftone && mIdentityTransforms && needed <= kMaxLineVertices && numLineVertices == needed) {
        fastDrawLines(ref);
        return;
    }
    if (ref.col >= ZonelApp::ZONEL_WIDTH || ref.row >= ZonelApp::ZONEL_HEIGHT || n == 0) return;
    const QMath::Vec3 c = getPosForZonel(ref.col, ref.row) + ref.offset;
    const Transform t = cellTransform(ref.col, ref.row);
    // The index may be n, which wraps to corner 0 and closes the outline.
    auto point = [&](int i) {
        const QMath::Vec3& p = mPoints[wrapIndex(i, n)];
        return mIdentityTransforms ? p : t.apply(p);
    };
    auto direction = [&](int i) {
        const QMath::Vec3& d = lineOffsetDirs[wrapIndex(i, n)];
        return mIdentityTransforms ? d : t.apply(d);
    };

    if (ref.inSelection) {
        // Dividing by the zoom keeps the inset equally wide on screen: 0.25 units at zoom 4. A
        // zoom of zero gives no inset instead of a division by zero. No colour is set in this
        // branch, so the lines take the batch's current one.
        const float inset = viewZoom != 0.0f ? 1.0f / viewZoom : 0.0f;
        for (int i = 0; i < n; ++i) {
            const QMath::Vec3 a = point(i) + direction(i) * inset + c;
            const QMath::Vec3 b = point(i + 1) + direction(i + 1) * inset + c;
            batch().vertex(a.x, a.y);
            batch().vertex(b.x, b.y);
        }
        return;
    }

    const float a = cell->color[3] / 255.0f * renderData.opacity;
    // In halftone the alpha becomes size: a value of 128 at opacity 0.5 gives about 0.25, so the
    // corners sit at a quarter of their distance from the centre.
    const float scale = doc.halftone ? a : 1.0f;
    if (ref.quadLines) {
        const QMath::Vec4 grid = edgeColor(renderData.opacity);
        const float w = currentLineWidth;
        for (int i = 0; i < n; ++i) {
            const QMath::Vec3 o0 = point(i) * scale + c;
            const QMath::Vec3 o1 = point(i + 1) * scale + c;
            // The band grows inwards from the outline by the line width. The width is added after
            // the halftone scale, so small cells keep a full-width band.
            const QMath::Vec3 i0 = o0 + direction(i) * w;
            const QMath::Vec3 i1 = o1 + direction(i + 1) * w;
            for (int j = 0; j < samples; ++j) {
                batch().color(grid.r, grid.g, grid.b, grid.a * (ref.jitter ? jitterWeights[j] : 1.0f));
                const QMath::Vec3 J = jitterOffsets[j];
                // The order outer, inner, inner, outer walks round the quad; swapping two of them
                // would make it cross itself.
                batch().vertex(o0.x + J.x, o0.y + J.y);
                batch().vertex(i0.x + J.x, i0.y + J.y);
                batch().vertex(i1.x + J.x, i1.y + J.y);
                batch().vertex(o1.x + J.x, o1.y + J.y);
            }
        }
        return;
    }
    const QMath::Vec4 grid = edgeColor(renderData.lightUpGrid ? renderData.lightUpAmount : renderData.opacity);
    const int count = ref.jitter ? samples : 1;
    // The samples are the outer loop here, so one colour covers a whole outline of 2 * n vertices.
    for (int j = 0; j < count; ++j) {
        batch().color(grid.r, grid.g, grid.b, grid.a * (ref.jitter ? jitterWeights[j] : 1.0f));
        const QMath::Vec3 J = jitterOffsets[j];
        for (int i = 0; i < n; ++i) {
            const QMath::Vec3 p0 = point(i) * scale + c + J;
            const QMath::Vec3 p1 = point(i + 1) * scale + c + J;
            batch().vertex(p0.x, p0.y);
            batch().vertex(p1.x, p1.y);
        }
    }
}

// Replays the stored outline moved to the cell's centre. It applies no cell transform and no
// halftone scale, so call it only under the conditions drawZonelLines tests.
void CustomDrawer::fastDrawLines(TileDrawRef ref) {
    const Zonel* cell = ref.zonel;
    if (!cell || ref.col >= ZonelApp::ZONEL_WIDTH || ref.row >= ZonelApp::ZONEL_HEIGHT) return;
    const QMath::Vec3 c = getPosForZonel(ref.col, ref.row) + ref.offset;
    const int n = mNumPoints;
    if (ref.inSelection) {
        const float inset = viewZoom != 0.0f ? 1.0f / viewZoom : 0.0f;
        for (int i = 0; i < n; ++i) {
            const int j = wrapIndex(i + 1, n);
            const QMath::Vec3 a = mPoints[i] + lineOffsetDirs[i] * inset + c;
            const QMath::Vec3 b = mPoints[j] + lineOffsetDirs[j] * inset + c;
            batch().vertex(a.x, a.y);
            batch().vertex(b.x, b.y);
        }
        return;
    }
    // Clamped so that k stays inside the buffer arrays whatever the stored count says.
    const int count = std::clamp(static_cast<int>(numLineVertices), 0, static_cast<int>(kMaxLineVertices));
    for (int k = 0; k < count; ++k) {
        // An entry without the flag keeps the colour set before it. Colours take four floats and
        // vertices three, so entry 2 starts at lineColors[8] and lineVertices[6].
        if (lineColorChanged[k]) {
            const float* col = &lineColors[4 * k];
            batch().color(col[0], col[1], col[2], col[3]);
        }
        const float* v = &lineVertices[3 * k];
        batch().vertex(v[0] + c.x, v[1] + c.y, v[2] + c.z);
    }
}

// ---- SVG ------------------------------------------------------------------------------------------

// A cell is its body without a stroke; its outline follows once every body is written, as the
// band the line pass draws inside the cell (a stroke would be centred on the outline, reaching
// into the neighbours and past shapes that do not share edges).
std::string CustomDrawer::getZonelBodySVG(Zonel* zonel, RenderData frame) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    const float a = zonel->color[3] / 255.0f * renderData.opacity;
    // An invisible cell gives an empty string, which a caller can append without a test.
    if (a == 0.0f) return {};
    const float s = frame.zoom;
    // Whole cells: the SVG root's view box, the export area, cuts them as the PNG does.
    const QMath::Vec3 c = getPosForZonel(zonel->idx, zonel->idy);
    // Holds one corner or the closing style at a time, so its size does not limit the number of
    // points.
    char buf[160];
    std::string out = "<polygon points=\"";
    for (int i = 0; i < mNumPoints; ++i) {
        QMath::Vec3 p = getZonelPoint(i, zonel->idx, zonel->idy);
        if (d.halftone) p = p * a;
        const float X = (c.x + p.x) * s;
        // SVG's y axis points down, hence the minus: a centre at 2, a corner at 0.5 and a zoom of
        // 10 give -25.
        const float Y = -((p.y + c.y) * s);
        std::snprintf(buf, sizeof buf, "%.2f,%.2f ", X, Y);
        out += buf;
    }
    // The colour is written opaque and cut to its six RGB digits, because opacity has its own
    // attribute. In halftone that attribute is 1, as the alpha has already shrunk the polygon.
    const QMath::Vec4 fill(zonel->color[0] / 255.0f, zonel->color[1] / 255.0f, zonel->color[2] / 255.0f, 1.0f);
    std::snprintf(buf, sizeof buf, "\" style=\"fill:#%s;fill-opacity:%.2f\" />\n", fill.toHex().substr(0, 6).c_str(),
                  d.halftone ? 1.0f : a);
    out += buf;
    return out;
}

std::string CustomDrawer::getZonelOutlineSVG(Zonel* zonel, RenderData frame) {
    if (!zonel || mNumPoints < 2) return {};
    const DocData& d = DrawerCore::doc();
    const float a = zonel->color[3] / 255.0f * renderData.opacity;
    // The line pass outlines every cell of the canvas, or with the grid hidden or halftone only
    // the painted ones.
    if (a == 0.0f && (d.HideGrid || d.halftone)) return {};
    const float w = frame.lineWidth;
    if (w == 0.0f) return {};
    const float s = frame.zoom;
    const float scale = d.halftone ? a : 1.0f;
    const QMath::Vec3 c = getPosForZonel(zonel->idx, zonel->idy);
    std::vector<QMath::Vec3> corners;
    corners.reserve(static_cast<std::size_t>(mNumPoints) * 4);
    for (int i = 0; i < mNumPoints; ++i) {
        const int j = wrapIndex(i + 1, mNumPoints);
        const QMath::Vec3 o0 = getZonelPoint(i, zonel->idx, zonel->idy) * scale + c;
        const QMath::Vec3 o1 = getZonelPoint(j, zonel->idx, zonel->idy) * scale + c;
        // Each edge adds four corners in the order of the quads in drawZonelLines, still in
        // unzoomed units; outlineBandsSVG receives the zoom separately.
        corners.insert(corners.end(), {o0, o0 + getLineDirection(i, zonel->idx, zonel->idy) * w,
                                       o1 + getLineDirection(j, zonel->idx, zonel->idy) * w, o1});
    }
    return outlineBandsSVG(corners, s);
}

// ---- The replayed outline ---------------------------------------------------------------------------

void CustomDrawer::calcDrawtimeLinePoints(bool quadLines, bool jitter) {
    // This size formula has to stay equal to the one in drawZonelLines, which replays the buffer
    // only if the counts match. It is worked out in 64 bits before the comparison.
    const int samples = std::clamp(numJitterSamples, 1, 16);
    const long long needed = quadLines ? static_cast<long long>(mNumPoints) * (jitter ? samples : 1) * 4
                                       : static_cast<long long>(mNumPoints) * 2;
    // An outline too big for the buffer is drawn cell by cell; the buffer stays empty.
    if (needed > kMaxLineVertices) {
        lineBufferReset();
        return;
    }
    ZonelDrawer::calcDrawtimeLinePoints(quadLines, jitter);
}
