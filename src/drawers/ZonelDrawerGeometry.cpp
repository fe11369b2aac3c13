// Where cells sit, which cell lies under a point, which cells a rectangle, a brush or a view
// covers, the copies drawn across the edges of a wrapped canvas, export extents and flips.

#include "drawers/ZonelDrawer.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Profiler.h"
#include "foundation/UtilGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using DrawerCore::kHexWidth;
using DrawerCore::truncToInt;

}  // namespace

QMath::Vec3 ZonelDrawer::getPosForZonel(int col, int row) {
    const double shifted = static_cast<double>(col) + static_cast<double>(row % 2) * getRowOffset();
    const double x = static_cast<double>(getColumnWidth()) * shifted * kHexWidth / 0.75;
    return {static_cast<float>(x), -static_cast<float>(row), 0.0f};
}

void ZonelDrawer::hexCorners(const TileDrawRef& ref, float scale, QMath::Vec3 corners[6]) {
    if (scale != 1.0f) {
        const QMath::Vec3 c = getPosForZonel(ref.col, ref.row) + ref.offset;
        for (int k = 0; k < 6; ++k) corners[k] = Zonel::hexPoints[k] * scale + c;
        return;
    }
    // The centre and the corner offset, each rounded to float, and their float sum may miss a
    // neighbour's sum for the same corner by a last bit, and leave a pixel centre uncovered
    // between the two. Here a corner comes from its own place in the grid: Zonel::hexPoints[k]
    // is half a column sideways and a whole number of thirds of a row upright from the centre,
    // and the column and third counts are exact in double, so every cell at a corner computes
    // the same double for it (in getPosForZonel's steps) and rounds it once to the same float.
    static constexpr double kSideways[6] = {0.5, 0.0, -0.5, -0.5, 0.0, 0.5};  // columns
    static constexpr double kThirds[6] = {1.0, 2.0, 1.0, -1.0, -2.0, -1.0};   // thirds of a row
    const double columns = static_cast<double>(getColumnWidth()) *
                           (static_cast<double>(ref.col) + static_cast<double>(ref.row % 2) * getRowOffset());
    const double rowThirds = -3.0 * static_cast<double>(ref.row);
    for (int k = 0; k < 6; ++k) {
        const double x = (columns + kSideways[k]) * kHexWidth / 0.75;
        const double y = (rowThirds + kThirds[k]) / 3.0;
        corners[k] = QMath::Vec3(static_cast<float>(x), static_cast<float>(y), 0.0f) + ref.offset;
    }
}

int ZonelDrawer::getZonelIndex(QMath::Vec3 p) {
    // Far off any canvas (and not a number): no cell. Keeps every conversion below defined.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1.0e7f || std::fabs(p.y) > 1.0e7f) return -1;

    // fmod(a, m) for these m, written with trunc: the same values exactly (every step is exact
    // in double precision) at a fraction of the cost.
    const double x = p.x;
    const double y = p.y;
    const double u = 2.0 * x - 2.0 * std::trunc(x);  // fmod(2x, 2)
    const double e = u - std::trunc(u);              // fmod(u, 1)
    const int k = static_cast<int>(u);
    const double f = y - 2.0 * std::trunc(y * 0.5);  // fmod(y, 2)
    const double f3 = 3.0 * f;
    int band = static_cast<int>(f3);
    if (band < 0) band = 0;
    const double g = f3 - std::trunc(f3);            // fmod(3f, 1)

    int row = static_cast<int>(p.y);
    if (band == 2 || band == 5) row += 1;
    int col = (band == 0 || band == 1 || band == 5) ? static_cast<int>(p.x + 0.5) : static_cast<int>(p.x);

    if (band == 1) {
        if (k == 1 && g > e) {
            col -= 1;
            row += 1;
        } else if (k == 0 && e > 1.0 - g) {
            row += 1;
        }
    } else if (band == 4) {
        if (k == 0 && g > e) {
            row += 1;
        } else if (k == 1 && e > 1.0 - g) {
            col += 1;
            row += 1;
        }
    }

    const DocData& d = DrawerCore::doc();
    if (col < d.cropX0 || col >= d.cropX1 || row < d.cropY0 || row >= d.cropY1) return -1;
    col = std::clamp(col, 0, ZonelApp::ZONEL_WIDTH - 1);
    row = std::clamp(row, 0, ZonelApp::ZONEL_HEIGHT - 1);
    return col + row * ZonelApp::ZONEL_WIDTH;
}

bool ZonelDrawer::pointIntersectsZonel(QMath::Vec3 p, int col, int row) {
    const DocData& d = DrawerCore::doc();
    if (col < d.cropX0 || col >= d.cropX1 || row < d.cropY0 || row >= d.cropY1) return false;
    QMath::Vec3 outline[kMaxOutlinePoints];
    const int count = std::clamp(getNumPoints(), 0, kMaxOutlinePoints);
    for (int i = 0; i < count; ++i) outline[i] = getZonelPoint(i, col, row);
    const QMath::Vec3 c = getPosForZonel(col, row);
    const QMath::Vec3 q(static_cast<float>(p.x / kHexWidth) - c.x, -p.y - c.y, p.z - c.z);
    return Util::pointInsidePolygon(q, outline, count);
}

std::vector<int> ZonelDrawer::getZonelsInRect(QMath::Vec3 a, QMath::Vec3 b) {
    const double cw = getColumnWidth();
    const double rh = getRowHeight();
    return DrawerCore::cellsInBlock(truncToInt(a.x / cw), truncToInt(a.y / rh), truncToInt(b.x / cw),
                                    truncToInt(b.y / rh));
}

std::vector<Zonel*> ZonelDrawer::getNeighborsForZonel(Zonel* zonel) {
    std::vector<Zonel*> out;
    if (!zonel) return out;
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    const int col = zonel->idx;
    const int row = zonel->idy;
    const int n = numLines();
    for (int i = 0; i < n; ++i) {
        const int d = getNeighborForLine(col, row, i);
        if (d < 0 || d >= 6) continue;
        const int nc = col + zonel->neighbors[d][0];
        const int nr = row + zonel->neighbors[d][1];
        if (!cv.contains(nc, nr)) continue;
        if (Zonel* neighbour = DrawerCore::zonelAt(nc, nr)) out.push_back(neighbour);
    }
    return out;
}

void ZonelDrawer::getZonelgon(Zonel*, int radius, ZonelList* cells) {
    if (!cells || radius <= 1) return;
    std::size_t ringStart = 0;
    for (int ring = 1; ring < radius; ++ring) {
        const std::size_t ringEnd = cells->zonels.size();
        for (std::size_t i = ringStart; i < ringEnd; ++i) {
            Zonel* from = cells->zonels[i];
            for (Zonel* neighbour : getNeighborsForZonel(from)) cells->uniqueAdd(neighbour);
        }
        ringStart = ringEnd;
    }
}

QMath::Vec3 ZonelDrawer::snapPointToHexAngle(QMath::Vec3 p, QMath::Vec3 origin) {
    const QMath::Vec3 d(static_cast<float>((p.x - origin.x) / kHexWidth), p.y - origin.y, p.z - origin.z);
    const float length = d.length();
    if (length == 0.0f) return p;
    double a = std::atan2(d.y, d.x) + 0.5235983333333333;
    if (a < 0.0) a += 6.28318;
    const int k = static_cast<int>(a * 6.0 / 3.14159 * 0.5);
    const double angle = k / 6.0 * 6.28;
    QMath::Vec3 v(static_cast<float>(std::cos(angle) * kHexWidth), static_cast<float>(std::sin(angle)), 0.0f);
    if (v.length() != 0.0f) v.normalize();
    if (std::fabs(v.y) < 0.01f) v.x = static_cast<float>(v.x * kHexWidth);
    return origin + v * length;
}

QMath::Vec4 ZonelDrawer::getDrawableArea(RenderData frame, bool glowMargin) {
    const DocData& d = DrawerCore::doc();
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    if (!(frame.zoom > 0.0f) || !std::isfinite(frame.zoom)) {
        // No usable zoom: everything on the canvas may show.
        return {static_cast<float>(cv.x0), static_cast<float>(cv.y0), static_cast<float>(cv.x1),
                static_cast<float>(cv.y1)};
    }
    const double w = getColumnWidth();
    const double cols = frame.width * kHexWidth / frame.zoom / w;
    const double rows = static_cast<double>(frame.height) / frame.zoom;
    const double rowSpan = std::ceil(rows * 1.333);
    const double centreCol = frame.panX * -kHexWidth / w;
    const float glowRadius = std::isfinite(d.glowRadius) ? std::clamp(d.glowRadius, -1.0e6f, 1.0e6f) : 0.0f;
    const int margin = glowMargin ? truncToInt(glowRadius + 5.0) : 5;

    int firstCol = truncToInt(centreCol - cols * 0.5);
    int endCol = truncToInt(cols + firstCol + 2.0);
    int firstRow = truncToInt(frame.panY - rows * 0.5);
    int endRow = truncToInt(rowSpan + firstRow + 2.0);

    // Widened by the margin, in 64 bits so that no bound can overflow, then held to the canvas.
    const auto hold = [](std::int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi)); };
    firstCol = hold(static_cast<std::int64_t>(firstCol) - margin, cv.x0, cv.x1);
    endCol = hold(static_cast<std::int64_t>(endCol) + margin, cv.x0, cv.x1);
    firstRow = hold(static_cast<std::int64_t>(firstRow) - margin, cv.y0, cv.y1);
    endRow = hold(static_cast<std::int64_t>(endRow) + margin, cv.y0, cv.y1);
    return {static_cast<float>(firstCol), static_cast<float>(firstRow), static_cast<float>(endCol),
            static_cast<float>(endRow)};
}

void ZonelDrawer::clipCells(int& c0, int& r0, int& c1, int& r1) const {
    if (!cellClipOn) return;
    c0 = std::max(c0, static_cast<int>(cellClip[0]));
    r0 = std::max(r0, static_cast<int>(cellClip[1]));
    c1 = std::min(c1, static_cast<int>(cellClip[2]));
    r1 = std::min(r1, static_cast<int>(cellClip[3]));
}

void ZonelDrawer::updateDrawableZonels(RenderData frame, bool glowMargin) {
    ScopedBlock block("updateDrawableZonels");
    ZonelApp& app = DrawerCore::app();
    const std::vector<TileDrawRef> copies = getWrappedZonels(false);
    const QMath::Vec4 area = getDrawableArea(frame, glowMargin);
    int firstCol = static_cast<int>(area.r);
    int firstRow = static_cast<int>(area.g);
    int endCol = static_cast<int>(area.b);
    int endRow = static_cast<int>(area.a);
    clipCells(firstCol, firstRow, endCol, endRow);

    const std::int64_t cells = static_cast<std::int64_t>(std::max(0, endCol - firstCol)) * std::max(0, endRow - firstRow);
    const std::int64_t need64 = cells + static_cast<std::int64_t>(app.mSelection.size()) + 16 +
                                static_cast<std::int64_t>(copies.size());
    const int need = static_cast<int>(std::min<std::int64_t>(need64, std::numeric_limits<int>::max()));
    for (TileDrawList& list : tileLists) {
        if (list.capacity < static_cast<uint32_t>(need)) list.alloc8(need);
        list.count = 0;
    }

    // Each place shows the cell that stands there once the selection is dropped, in the order of
    // the places, as the document read back draws it; a copy there keeps its selection flag.
    const StandingCopies standing;
    if (app.mZonels) {
        TileDrawRef ref;
        ref.jitter = true;
        ref.quadLines = renderData.exporting;
        for (int col = firstCol; col < endCol; ++col) {
            for (int row = firstRow; row < endRow; ++row) {
                Zonel* copy = standing.at(col, row);
                Zonel* z = copy ? copy : DrawerCore::zonelAt(col, row);
                if (!z || z->color[3] == 0) continue;
                ref.col = col;
                ref.row = row;
                ref.zonel = z;
                ref.inSelection = copy != nullptr;
                tileLists[0].append(ref);
            }
        }
    }

    // Copies off the canvas float on the screen only: dropped, they are gone.
    if (!renderData.exporting) {
        for (Zonel& copy : app.mSelection) {
            if (!standing.offCanvas(copy)) continue;
            TileDrawRef ref;
            ref.col = copy.idx;
            ref.row = copy.idy;
            ref.zonel = &copy;
            ref.inSelection = true;
            ref.jitter = true;
            ref.quadLines = true;
            tileLists[1].append(ref);
        }
    }

    for (const TileDrawRef& copy : copies) tileLists[0].append(copy);
}

float ZonelDrawer::getXWrapShift() {
    const DocData& d = DrawerCore::doc();
    return static_cast<float>((static_cast<double>(d.cropX1) - d.cropX0) * getColumnWidth() / kHexWidth);
}

float ZonelDrawer::getYWrapShift() {
    const DocData& d = DrawerCore::doc();
    return static_cast<float>((static_cast<double>(d.cropY1) - d.cropY0) * getRowHeight());
}

std::vector<ZonelDrawer::TileDrawRef> ZonelDrawer::getWrappedZonels(bool glowMargin) {
    std::vector<TileDrawRef> out;
    ZonelApp& app = DrawerCore::app();
    const DocData& d = DrawerCore::doc();
    if (!d.wrapped) return out;
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    const float xs = getXWrapShift();
    const float ys = getYWrapShift();

    // Copy margin m; the glow radius is held to a sane range before it becomes a count.
    const double radius = std::isfinite(d.glowRadius) ? std::clamp(static_cast<double>(d.glowRadius), 0.0, 4096.0) : 0.0;
    const int m = glowMargin ? truncToInt(radius + 1.0) : 1;

    if (!cv.empty() && app.mZonels) {
        const int W = cv.width();
        const int H = cv.height();
        // The copy standing h columns beyond one edge is the cell h mod W columns in from the
        // opposite edge, shifted by 1 + h div W periods: every copy names a canvas cell even
        // when the margin is wider than the canvas.
        //
        // The margin reaches at most one whole canvas beyond each edge, or, where the canvas is
        // smaller, as far as the largest radius a document can hold needs (100 cells). Every
        // glow a held radius casts across the wrap is drawn, and whatever radius is in memory a
        // frame copies at most eight times the cells of the canvas widened to 100 x 100.
        const int widest = static_cast<int>(DocData::kMaxGlowRadius) + 1;
        const int mx = std::min(m, std::max(W, widest));
        const int my = std::min(m, std::max(H, widest));
        // Each copy shows the cell that stands at its place once the selection is dropped.
        const StandingCopies standing;
        auto add = [&](int col, int row, float ox, float oy) { out.push_back(wrapCopy(standing, col, row, ox, oy)); };
        const std::size_t expected = static_cast<std::size_t>(2 * mx) * H + static_cast<std::size_t>(2 * my) * W +
                                     static_cast<std::size_t>(4) * mx * my;
        out.reserve(expected);

        for (int r = cv.y0; r < cv.y1; ++r) {
            for (int j = 0; j < 2 * mx; ++j) {
                const int h = j / 2;
                const float periods = static_cast<float>(1 + h / W);
                if (j % 2 == 0)
                    add(cv.x0 + h % W, r, xs * periods, 0.0f);
                else
                    add(cv.x1 - 1 - h % W, r, -xs * periods, 0.0f);
            }
        }
        for (int j = 0; j < 2 * my; ++j) {
            const int h = j / 2;
            const float periods = static_cast<float>(1 + h / H);
            for (int c = cv.x0; c < cv.x1; ++c) {
                if (j % 2 == 0)
                    add(c, cv.y0 + h % H, 0.0f, -ys * periods);
                else
                    add(c, cv.y1 - 1 - h % H, 0.0f, ys * periods);
            }
        }
        for (int i = 0; i < mx; ++i) {
            const int ci = i % W;
            const float px = static_cast<float>(1 + i / W);
            for (int j = 0; j < my; ++j) {
                const int rj = j % H;
                const float py = static_cast<float>(1 + j / H);
                add(cv.x0 + ci, cv.y0 + rj, xs * px, -ys * py);
                add(cv.x1 - 1 - ci, cv.y1 - 1 - rj, -xs * px, ys * py);
                add(cv.x1 - 1 - ci, cv.y0 + rj, -xs * px, -ys * py);
                add(cv.x0 + ci, cv.y1 - 1 - rj, xs * px, ys * py);
            }
        }
    }

    return out;
}

QMath::Vec3 ZonelDrawer::getExportSizeForResolution(float s) {
    const DocData& d = DrawerCore::doc();
    if (d.wrapped) return {getXWrapShift() * s, getYWrapShift() * s, 0.0f};
    double h = static_cast<double>(d.cropY1) * s;
    double w = static_cast<double>(d.cropX1) * kHexWidth * s;
    const double half = kHexWidth * s * 0.5;
    if (d.exportBorders) {
        w += half;
        h += s * 0.25 / 0.75;
    } else {
        w -= half;
        h -= s;
    }
    return {static_cast<float>(w * getColumnWidth() / 0.75), static_cast<float>(h), 0.0f};
}

QMath::Vec3 ZonelDrawer::getExportTopLeft() {
    const DocData& d = DrawerCore::doc();
    if (d.wrapped || d.exportBorders) return {-0.57735026f, 0.66666f, 0.0f};
    return {0.0f, 0.0f, 0.0f};
}

void ZonelDrawer::flipSelection(bool horizontal, bool vertical) {
    std::vector<Zonel>& selection = DrawerCore::app().mSelection;
    if (selection.empty()) return;
    int minCol = 10000, maxCol = -10000, minRow = 10000, maxRow = -10000;
    for (const Zonel& z : selection) {
        minCol = std::min<int>(minCol, z.idx);
        maxCol = std::max<int>(maxCol, z.idx);
        minRow = std::min<int>(minRow, z.idy);
        maxRow = std::max<int>(maxRow, z.idy);
    }
    if ((maxRow - minRow) % 2 == 0) {
        if (maxRow % 2 != 0)
            minRow -= 1;
        else
            maxRow += 1;
    }
    const int shift = getRowOffset() >= 0.1f ? 1 : 0;
    const int W = ZonelApp::ZONEL_WIDTH;
    const int H = ZonelApp::ZONEL_HEIGHT;
    for (Zonel& z : selection) {
        const int col = z.idx;
        const int row = z.idy;
        int newCol = col;
        int newRow = row;
        if (horizontal) {
            newCol = minCol + maxCol - col;
            if (row % 2 == 0) newCol += shift;
        }
        if (vertical) {
            newRow = minRow + maxRow - row;
            if (row % 2 != 0) newCol += shift;
        }
        // A copy that lands off the grid gets index -1, so it never names another cell.
        const bool onGrid = newCol >= 0 && newCol < W && newRow >= 0 && newRow < H;
        z.setIndex(newCol, newRow, onGrid ? newCol + newRow * W : -1);
    }
}

ZonelDrawer::TileDrawRef ZonelDrawer::wrapCopy(const StandingCopies& standing, int col, int row, float ox, float oy) {
    TileDrawRef ref;
    ref.col = col;
    ref.row = row;
    ref.offset = QMath::Vec3(ox, oy, 0.0f);
    Zonel* copy = standing.at(col, row);
    ref.zonel = copy ? copy : standing.cellAt(col, row);
    ref.inSelection = copy != nullptr;
    ref.jitter = true;
    ref.quadLines = renderData.exporting;
    return ref;
}
