// The "Voronoi" display mode's use of its cell outlines: bodies as triangle fans around the
// sites (with the "Radially Normalized" texture mapping), outlines as lines or widened quads,
// hit testing, outline and neighbour queries, the selection outline, export extents and SVG.

#include "foundation/GLIncludes.h"

#include "modes/VoronoiDrawer.h"

#include "core/Texturer.h"
#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Profiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using DrawerCore::kHexWidth;
using DrawerCore::truncToInt;

// The shared result of circleZonform.
QMath::Vec3 gCirclePtr;

// Texture tile mode of "Radially Normalized".
constexpr std::uint8_t kRadiallyNormalized = 0x80 + 1;

std::uint8_t tileModeOf(int texture) {
    Texturer* t = DrawerCore::app().mTexturer;
    return t ? t->getTileMode(texture) : static_cast<std::uint8_t>(Texturer::Local);
}

QMath::Vec3 lerp(const QMath::Vec3& a, const QMath::Vec3& b, float t) { return a * (1.0f - t) + b * t; }

void appendf(std::string& out, const char* format, float a, float b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, static_cast<double>(a), static_cast<double>(b));
    out += buf;
}

}  // namespace

// ---- Bodies -------------------------------------------------------------------------------------

int VoronoiDrawer::getPrimitiveType() { return GL_TRIANGLES; }

std::vector<std::string> VoronoiDrawer::getExtraMappingModes() { return {"Radially Normalized"}; }

// Moves p, a corner relative to its site, onto the circle of radius 0.5 around the origin and then
// applies the texture matrix. For example (0.6, 0.8) has length 1 and becomes (0.3, 0.4). The site
// is ignored, so the picture sits the same way in all cells. The result lives in one shared vector
// that the next call overwrites, so a caller must copy it at once.
QMath::Vec3* VoronoiDrawer::circleZonform(const QMath::Vec3& p, const QMath::Vec3&, const QMath::Matrix& m) {
    float x = p.x;
    float y = p.y;
    const float length = std::sqrt(x * x + y * y);
    // Lengths of 0.01 or less keep their coordinates: the fan's centre is passed as (0, 0), which
    // has no direction and must not be divided by zero. It maps to the matrix translation alone.
    if (length > 0.0f && 1.0f / length < 100.0f) {
        x = x / length * 0.5f;
        y = y / length * 0.5f;
    }
    gCirclePtr = QMath::Vec3(m.m[0] * x + m.m[4] * y + m.m[12], m.m[1] * x + m.m[5] * y + m.m[13], m.m[14]);
    return &gCirclePtr;
}

// The cell is found by the coordinates stored in the zonel, and ref.offset is added on top. Colour
// bytes become 0..1 here because drawCell multiplies alpha with the opacity.
void VoronoiDrawer::drawZonelBody(TileDrawRef ref) {
    const Zonel* z = ref.zonel;
    if (!z) return;
    VoronoiCell* cell = cellAt(z->idx, z->idy);
    if (!cell || cell->numPoints <= 0) return;
    DrawingData d;
    d.cell = cell;
    d.color = QMath::Vec4(z->color[0] / 255.0f, z->color[1] / 255.0f, z->color[2] / 255.0f, z->color[3] / 255.0f);
    d.texture = z->texID;
    d.offset = ref.offset;
    drawCell(d);
}

// Emits the body as separate triangles of centre, previous point and next point, as many to an
// edge as there are subdivisions. Corners are stored relative to the site, so scaling them before
// adding the centre shrinks the body towards its site.
void VoronoiDrawer::drawCell(const DrawingData& d) {
    VoronoiCell* cell = d.cell;
    if (!cell || cell->numPoints <= 0) return;
    const DocData& doc = DrawerCore::doc();
    const std::uint8_t mode = tileModeOf(d.texture);
    using TexFn = QMath::Vec3* (*)(const QMath::Vec3&, const QMath::Vec3&, const QMath::Matrix&);
    TexFn f = &ZonelDrawer::flatZonformTexCoord;
    if (mode == kRadiallyNormalized)
        f = &VoronoiDrawer::circleZonform;
    else if (mode == Texturer::Global)
        f = &ZonelDrawer::globalZonformTexCoord;
    const bool textured = doc.Zonturing && !renderData.noTextures;
    QMath::Matrix m;
    if (textured) {
        if (Texturer* library = DrawerCore::app().mTexturer)
            if (const QMath::Matrix* tm = library->getTextureMatrix(d.texture)) m = *tm;
    }

    // With halftone the body is opaque and its size shows the alpha.
    float a = d.color.a * renderData.opacity;
    float scale = 1.0f;
    if (doc.halftone) {
        scale = a;
        a = 1.0f;
    }
    batch().color(d.color.r, d.color.g, d.color.b, a);

    const QMath::Vec3 centre = cell->site + d.offset;
    int subdivisions = 1;
    // The radial mapping is not linear along an edge: interpolating between two corners would cut
    // across the circle. Splitting the edge and mapping the points in between follows the arc more
    // closely. A four-sided cell takes 12 triangles, or 20 above zoom 30 and in exports; the other
    // mappings use one per edge.
    if (doc.Zonturing && mode == kRadiallyNormalized)
        subdivisions = (renderData.zoom > 30.0f || renderData.exporting) ? 5 : 3;

    // Dereferenced into a copy straight away, since circleZonform hands back the same address for
    // each call.
    const QMath::Vec3 centreCoord = *f(QMath::Vec3(), centre, m);
    const int n = cell->numPoints;
    QMath::Vec3 prev = cell->points[0];
    QMath::Vec3 prevCoord = *f(prev, centre, m);
    // The modulo brings the last edge back to corner 0, where prev began, so the fan closes.
    for (int k = 0; k < n; ++k) {
        const QMath::Vec3& from = cell->points[static_cast<std::size_t>(k)];
        const QMath::Vec3& to = cell->points[static_cast<std::size_t>((k + 1) % n)];
        for (int j = 1; j <= subdivisions; ++j) {
            const QMath::Vec3 q = lerp(from, to, static_cast<float>(j) / static_cast<float>(subdivisions));
            const QMath::Vec3 qCoord = *f(q, centre, m);
            if (textured) batch().texCoord(centreCoord.x, centreCoord.y);
            batch().vertex(centre.x, centre.y);
            if (textured) batch().texCoord(prevCoord.x, prevCoord.y);
            // The texture coordinates came from unscaled corners, so under halftone the picture
            // shrinks with the body instead of being cropped.
            batch().vertex(prev.x * scale + centre.x, prev.y * scale + centre.y);
            if (textured) batch().texCoord(qCoord.x, qCoord.y);
            batch().vertex(q.x * scale + centre.x, q.y * scale + centre.y);
            prev = q;
            prevCoord = qCoord;
        }
    }
}

// ---- Outlines -----------------------------------------------------------------------------------

void VoronoiDrawer::drawZonelLines(TileDrawRef ref) {
    const Zonel* z = ref.zonel;
    if (!z) return;
    VoronoiCell* cell = cellAt(z->idx, z->idy);
    if (!cell) return;
    DrawingData d;
    d.cell = cell;
    d.color = QMath::Vec4(z->color[0] / 255.0f, z->color[1] / 255.0f, z->color[2] / 255.0f, z->color[3] / 255.0f);
    d.texture = z->texID;
    d.offset = ref.offset;
    drawCellLines(d, ref.quadLines, ref.inSelection, ref.jitter);
}

// Feeds four vertices per edge and sample with quadLines, otherwise two per edge. It does not set
// the primitive, so the batch must already expect the kind that quadLines selects.
void VoronoiDrawer::drawCellLines(const DrawingData& d, bool quadLines, bool inSelection, bool jitterLines) {
    VoronoiCell* cell = d.cell;
    if (!cell || cell->numPoints <= 0) return;
    const DocData& doc = DrawerCore::doc();
    const QMath::Vec3 centre(cell->site.x + d.offset.x, cell->site.y + d.offset.y, 0.0f);
    float scale = doc.halftone ? d.color.a * renderData.opacity : 1.0f;
    const int n = cell->numPoints;

    if (quadLines) {
        // At scale 0 all corners meet at the site, but the miters would still spread a band around
        // it.
        if (scale == 0.0f) return;
        const QMath::Vec4 g = edgeColor(renderData.opacity);
        const int samples = jitterLines ? std::clamp(numJitterSamples, 1, 16) : 1;
        const float w = currentLineWidth;
        for (int k = 0; k < n; ++k) {
            const int next = (k + 1) % n;
            const QMath::Vec3 a = cell->points[static_cast<std::size_t>(k)] * scale + centre;
            const QMath::Vec3 b = cell->points[static_cast<std::size_t>(next)] * scale + centre;
            // The miters are multiplied by the line width and not by scale, so a shrunken cell
            // keeps a band of full width.
            const QMath::Vec3 ma = cell->miters[static_cast<std::size_t>(k)] * w;
            const QMath::Vec3 mb = cell->miters[static_cast<std::size_t>(next)] * w;
            // With jitter the band is drawn repeatedly, shifted a little and with its alpha
            // weighted, so that the passes add up to a softened edge. Without it the single pass
            // has weight 1 but still takes offset 0 of the table.
            for (int i = 0; i < samples; ++i) {
                batch().color(g.r, g.g, g.b, g.a * (jitterLines ? jitterWeights[i] : 1.0f));
                const float ox = jitterOffsets[i].x;
                const float oy = jitterOffsets[i].y;
                batch().vertex(a.x + ox, a.y + oy);
                batch().vertex(a.x + ma.x + ox, a.y + ma.y + oy);
                batch().vertex(b.x + mb.x + ox, b.y + mb.y + oy);
                batch().vertex(b.x + ox, b.y + oy);
            }
        }
        return;
    }

    const QMath::Vec4 g = edgeColor(renderData.lightUpGrid ? renderData.lightUpAmount : renderData.opacity);
    batch().color(g.r, g.g, g.b, g.a);
    // A selected cell that halftone has shrunk to nothing is outlined at full size, so the
    // selection remains visible.
    if (inSelection && scale == 0.0f) scale = 1.0f;
    // A distance of 1 / viewZoom in cell units is about one pixel: at zoom 20 it is 0.05. Zoom 0
    // gives no shift instead of a division by zero.
    const float shift = inSelection && viewZoom != 0.0f ? 1.0f / viewZoom : 0.0f;
    // At least 1, so the modulo below is defined. A cell with more corners than this starts again
    // at direction 0.
    const int dirs = std::clamp(numLines(), 1, 1024);
    for (int k = 0; k < n; ++k) {
        const int next = (k + 1) % n;
        const QMath::Vec3 a = cell->points[static_cast<std::size_t>(k)] * scale + centre + lineOffsetDirs[k % dirs] * shift;
        const QMath::Vec3 b =
            cell->points[static_cast<std::size_t>(next)] * scale + centre + lineOffsetDirs[next % dirs] * shift;
        batch().vertex(a.x, a.y);
        batch().vertex(b.x, b.y);
    }
}

// ---- Positions and hit testing ------------------------------------------------------------------

QMath::Vec3 VoronoiDrawer::getPosForZonel(int col, int row) {
    if (VoronoiCell* cell = cellAt(col, row)) return cell->site;
    return ZonelDrawer::getPosForZonel(col, row);
}

// Finds the cell in two steps: a guess from the regular layout, then the nearest site in the 5 by
// 5 block around it. A site can lie away from its grid place, and the Voronoi cell that holds a
// point is by definition the one with the nearest site. Returns -1 when the cells are unavailable
// or the guess lies off the canvas.
int VoronoiDrawer::getZonelIndex(QMath::Vec3 p) {
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    if (!ensureCells() || cv.empty()) return -1;
    const int row = truncToInt(static_cast<double>(p.y) + 0.5);
    if (row < cv.y0 || row >= cv.y1) return -1;
    const double colWidth = getColumnWidth();
    // Removes the shift of odd rows and rounds to the nearest column. With a column width of 0.866
    // and a row offset of 0.5, x = 2.6 on row 1 gives 3.00 + 0.5 - 0.5, which is column 3.
    const double guess = static_cast<double>(p.x) / colWidth + 0.5 - static_cast<double>(rowOffset.value) * (row % 2);
    const int col = truncToInt(guess);
    if (col < cv.x0 || col >= cv.x1) return -1;

    // Brings the point into the space of the sites: x loses the kHexWidth factor, and y, which
    // grows with the row here, changes sign.
    const QMath::Vec3 world(static_cast<float>(p.x / kHexWidth), -p.y, p.z);
    auto distance = [&](int c, int r) {
        const QMath::Vec3 d = cells[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * mGridWidth].site - world;
        return d.length();
    };
    int bestCol = std::clamp(col, 0, mGridWidth - 1);
    int bestRow = std::clamp(row, 0, mGridHeight - 1);
    float best = distance(bestCol, bestRow);
    for (int r = row - 2; r <= row + 2; ++r)
        for (int c = col - 2; c <= col + 2; ++c) {
            if (!cv.contains(c, r)) continue;
            const float dist = distance(c, r);
            if (dist < best) {
                best = dist;
                bestCol = c;
                bestRow = r;
            }
        }
    return bestCol + bestRow * mGridWidth;
}

QMath::Vec3 VoronoiDrawer::getZonelPoint(int i, int col, int row) {
    VoronoiCell* cell = cellAt(col, row);
    if (!cell) return ZonelDrawer::getZonelPoint(i, col, row);
    const int n = cell->numPoints;
    if (n <= 0) return cell->site;
    return cell->points[static_cast<std::size_t>(((i % n) + n) % n)];
}

// Edge k runs from corner k to the next; the offsets are the miters for a line width of 1. Without
// a usable cell the four outputs keep what they held, so the caller must set them or know that the
// cell exists.
void VoronoiDrawer::getZonelLine(int col, int row, int edge, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& off0,
                                 QMath::Vec3& off1) {
    VoronoiCell* cell = cellAt(col, row);
    if (!cell || cell->numPoints <= 0) return;
    const int n = cell->numPoints;
    const int k = ((edge % n) + n) % n;
    const int next = (k + 1) % n;
    p0 = cell->points[static_cast<std::size_t>(k)];
    p1 = cell->points[static_cast<std::size_t>(next)];
    off0 = cell->miters[static_cast<std::size_t>(k)];
    off1 = cell->miters[static_cast<std::size_t>(next)];
}

int VoronoiDrawer::getNeighborForLine(int col, int row, int edge) {
    VoronoiCell* cell = cellAt(col, row);
    if (!cell || edge < 0 || edge >= cell->numPoints) return -1;
    return edge;
}

// Neighbours are column and row pairs, entry k at 2k and 2k + 1. Pairs off the canvas and places
// without a zonel are dropped, so positions in the result do not correspond to edge numbers.
std::vector<Zonel*> VoronoiDrawer::getNeighborsForZonel(Zonel* zonel) {
    std::vector<Zonel*> out;
    if (!zonel) return out;
    VoronoiCell* cell = cellAt(zonel->idx, zonel->idy);
    if (!cell) return out;
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    for (int k = 0; k < cell->numPoints; ++k) {
        const int c = cell->neighbors[static_cast<std::size_t>(2 * k)];
        const int r = cell->neighbors[static_cast<std::size_t>(2 * k + 1)];
        if (!cv.contains(c, r)) continue;
        if (Zonel* z = DrawerCore::zonelAt(c, r)) out.push_back(z);
    }
    return out;
}

void VoronoiDrawer::calcSelectionOutline() {
    ScopedBlock block("calcSelectionOutline");
    selectionOutline.clear();
    for (const Zonel& z : DrawerCore::app().mSelection) {
        if (z.index == -1) continue;
        VoronoiCell* cell = cellAt(z.idx, z.idy);
        if (!cell) continue;
        for (int k = 0; k < cell->numPoints; ++k) {
            const int c = cell->neighbors[static_cast<std::size_t>(2 * k)];
            const int r = cell->neighbors[static_cast<std::size_t>(2 * k + 1)];
            // An edge shared with another selected cell is inside the selection and is left out.
            // The rest are added as point pairs, so a lone five-sided cell gives 10 points.
            if (DrawerCore::zonelIsSelected(c, r)) continue;
            QMath::Vec3 p0, p1, o0, o1;
            getZonelLine(z.idx, z.idy, k, p0, p1, o0, o1);
            selectionOutline.push_back(p0 + cell->site);
            selectionOutline.push_back(p1 + cell->site);
        }
    }
    // Held inside the export rectangle (the cells are current: no rebuild from here).
    const DocData& d = DrawerCore::doc();
    // Picks the same rectangle as getExportTopLeft and getExportSizeForResolution, which would
    // bring the cells up to date if called here. The three choices must change together.
    float left, top, w, h;
    if (d.wrapped) {
        left = wrapRect[0];
        top = wrapRect[1];
        w = getXWrapShift();
        h = getYWrapShift();
    } else if (d.exportBorders) {
        left = siteRect[0];
        top = siteRect[1];
        w = std::fabs(siteRect[2] - siteRect[0]);
        h = std::fabs(siteRect[3] - siteRect[1]);
    } else {
        left = wrapRect[0];
        top = wrapRect[1];
        w = std::fabs(wrapRect[2] - wrapRect[0]);
        h = std::fabs(wrapRect[3] - wrapRect[1]);
    }
    for (QMath::Vec3& p : selectionOutline) {
        // Y grows upwards, so top is the upper bound for y. The min and max keep the bounds in
        // order, which std::clamp requires, even for a negative extent.
        p.x = std::clamp(p.x, left, std::max(left, left + w));
        p.y = std::clamp(p.y, std::min(top, top - h), top);
    }
}

// ---- Export extents -----------------------------------------------------------------------------

float VoronoiDrawer::getXWrapShift() {
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    return static_cast<float>(cv.width() * (static_cast<double>(getColumnWidth()) / kHexWidth));
}

float VoronoiDrawer::getYWrapShift() { return static_cast<float>(DrawerCore::canvas().height()); }

QMath::Vec3 VoronoiDrawer::getExportTopLeft() {
    bringCellsUpToDate();
    const DocData& d = DrawerCore::doc();
    if (d.exportBorders && !d.wrapped) return {siteRect[0], siteRect[1], 0.0f};
    return {wrapRect[0], wrapRect[1], 0.0f};
}

QMath::Vec3 VoronoiDrawer::getExportSizeForResolution(float scale) {
    bringCellsUpToDate();
    const DocData& d = DrawerCore::doc();
    // Wrapping takes precedence over exportBorders: the size is then one repeat of the pattern,
    // not the extent of the cells.
    if (d.wrapped) return {getXWrapShift() * scale, getYWrapShift() * scale, 0.0f};
    if (d.exportBorders)
        return {std::fabs(siteRect[2] - siteRect[0]) * scale, std::fabs(siteRect[3] - siteRect[1]) * scale, 0.0f};
    return {std::fabs(wrapRect[2] - wrapRect[0]) * scale, std::fabs(wrapRect[3] - wrapRect[1]) * scale, 0.0f};
}

// ---- SVG ----------------------------------------------------------------------------------------

// A cell is its body without a stroke; its outline follows once every body is written (the
// base writes them), as the band the line pass draws inside the cell.
std::string VoronoiDrawer::getZonelBodySVG(Zonel* zonel, RenderData rd) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    getExportSizeForResolution(rd.zoom);  // brings the cells up to date
    VoronoiCell* cell = cellAt(zonel->idx, zonel->idy);
    if (!cell || cell->numPoints <= 0) return {};
    const QMath::Vec4 color = zonel->getColor();
    const float a = color.a;
    if (a == 0.0f) return {};
    // Whole cells: the SVG root's view box, the export area, cuts them as the PNG does.
    const QMath::Vec3 pos = getPosForZonel(zonel->idx, zonel->idy);

    std::string out = "<polygon points=\"";
    for (int i = 0; i < cell->numPoints; ++i) {
        QMath::Vec3 p = getZonelPoint(i, zonel->idx, zonel->idy);
        if (d.halftone) p = p * a;
        const float x = (pos.x + p.x) * rd.zoom;
        // SVG counts y downwards, so the sign flips: a corner at y = -2.5 with zoom 20 is written
        // as 50.00.
        const float y = -(pos.y + p.y) * rd.zoom;
        appendf(out, "%.2f,%.2f ", x, y);
    }
    out += "\" style=\"fill:#" + color.toHex().substr(0, 6);
    char buf[48];
    std::snprintf(buf, sizeof buf, ";fill-opacity:%.2f\" />\n", static_cast<double>(d.halftone ? 1.0f : a));
    out += buf;
    return out;
}

std::string VoronoiDrawer::getZonelOutlineSVG(Zonel* zonel, RenderData rd) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    getExportSizeForResolution(rd.zoom);  // brings the cells up to date
    VoronoiCell* cell = cellAt(zonel->idx, zonel->idy);
    if (!cell || cell->numPoints <= 0) return {};
    const float a = zonel->color[3] / 255.0f * renderData.opacity;
    // The line pass outlines every canvas cell, or with the grid hidden or halftone only the
    // painted ones.
    if (a == 0.0f && (d.HideGrid || d.halftone)) return {};
    const float w = rd.lineWidth;
    if (w == 0.0f) return {};
    const float scale = d.halftone ? a : 1.0f;
    const QMath::Vec3 centre(cell->site.x, cell->site.y, 0.0f);
    const int n = cell->numPoints;
    std::vector<QMath::Vec3> corners;
    corners.reserve(static_cast<std::size_t>(n) * 4);
    for (int k = 0; k < n; ++k) {
        const std::size_t i = static_cast<std::size_t>(k), j = static_cast<std::size_t>((k + 1) % n);
        const QMath::Vec3 p0 = cell->points[i] * scale + centre;
        const QMath::Vec3 p1 = cell->points[j] * scale + centre;
        // The same four corners in the same order as a quad of drawCellLines, without jitter. A
        // five-sided cell gives 20 points.
        corners.insert(corners.end(), {p0, p0 + cell->miters[i] * w, p1 + cell->miters[j] * w, p1});
    }
    return outlineBandsSVG(corners, rd.zoom);
}
