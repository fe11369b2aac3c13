// A cell's outline, the directions in which its edges widen into bands, the addressing of the
// painted edge lines (line slots), and the outline of the floating selection.

#include "drawers/ZonelDrawer.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/UtilGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
// Outline corners are turned into inward directions and travel limits by recalcLines, which works
// from cell 0,0 alone, so one table serves every cell. getZonelLine reads the directions back, so
// recalcLines has to run first and again whenever the outline changes. Line slots number the edges
// cell by cell; lineIndexAtPos and getSelectedLineIndices produce such numbers, while
// getZonelLineByIndex and edgesAreTouching take them apart. The selection outline is kept as a
// list of points, which selected() rebuilds.
constexpr double kHexWidth = 0.866025404;
constexpr int kOffsetSlots = 1024;  // entries of lineOffsetDirs and lineOffsetLimits

// Brings negative indices back into range too: with n = 6, -1 gives 5 and 6 gives 0. An n of zero
// or less gives 0 instead of dividing by zero.
int wrapIndex(int i, int n) {
    if (n <= 0) return 0;
    const int r = i % n;
    return r < 0 ? r + n : r;
}
}  // namespace

int ZonelDrawer::numLines() { return 6; }
int ZonelDrawer::getNumPoints() { return 6; }

// Corners are relative to the cell's centre, so callers add the cell's position. The wrap lets
// them ask for corner i + 1 on the last edge.
QMath::Vec3 ZonelDrawer::getZonelPoint(int i, int, int) { return Zonel::hexPoints[wrapIndex(i, 6)]; }

// Edge k faces neighbour k. The -1 means no neighbour lies across the edge, and the selection code
// here then counts it as a border.
int ZonelDrawer::getNeighborForLine(int, int, int edge) { return edge >= 0 && edge < 6 ? edge : -1; }

void ZonelDrawer::recalcLines() {
    const int n = numLines();
    int m = getNumPoints();
    if (n < 2 || m <= 0) return;
    m = std::min(m, kMaxOutlinePoints);

    QMath::Vec3 P[kMaxOutlinePoints];
    for (int i = 0; i < m; ++i) P[i] = getZonelPoint(i, 0, 0);

    // Directions: each point moves so that both of its edges move inward by one unit.
    for (int i = 0; i < m; ++i) {
        const int p = wrapIndex(i - 1, m);
        const int x = wrapIndex(i + 1, m);
        QMath::Vec3 u = P[p] - P[i];
        QMath::Vec3 v = P[x] - P[i];
        u.normalize();
        v.normalize();
        QMath::Vec3 h = u * 0.5f + v * 0.5f;
        const float hLength = h.normalize();
        QMath::Vec3 w;
        // Edges nearly in line cancel out in the bisector, and edges folded onto each other leave
        // it parallel to both. Either way the perpendicular to the chord between the two
        // neighbouring corners is used instead.
        if (std::fabs(u.dot(h)) > 0.999f || std::fabs(v.dot(h)) > 0.999f || hLength < 0.01f) {
            w = QMath::Vec3(-(P[x].y - P[p].y), P[x].x - P[p].x, 0.0f);
            w.normalize();
        } else {
            w = h;
        }
        // This sign is only a first guess, based on counter-clockwise corners; the inside test
        // below decides, so the corner order does not matter.
        if (u.x * v.y - u.y * v.x > 0.0f) w = -w;
        if (!Util::pointInsidePolygon(P[i] + w * 0.03f, P, m)) w = -w;
        // s is the sine of the angle between edge and direction. Dividing by it makes one unit of
        // width move the edge one unit inward: a 120 degree corner has s = 0.866 and length 1.155.
        // A tiny s is skipped, as the direction would become huge.
        const float s = std::fabs(v.x * w.y - v.y * w.x);
        if (s > 0.02f) w = w / s;
        lineOffsetDirs[i] = w;
        lineOffsetLimits[i] = 1.0f;
    }

    // Limits: how far a point may travel along its direction before it meets another edge or
    // the path of a neighbouring corner.
    for (int i = 0; i < m; ++i) {
        const int p = wrapIndex(i - 1, m);
        const int x = wrapIndex(i + 1, m);
        const QMath::Vec3 dir = lineOffsetDirs[i];
        const float L = dir.length();
        const QMath::Vec3 dn = L != 0.0f ? dir / L : dir;
        const float scale = L != 0.0f ? L : 1.0f;
        float limit = lineOffsetLimits[i];
        auto consider = [&](const QMath::Vec3& a, const QMath::Vec3& b) {
            // The hit distance is divided by the direction's length, so limits are in units of
            // line width: a hit 0.577 away along a length of 1.155 gives 0.5. Limits start at 1
            // and only shrink.
            const float t = QMath::Vec3::raySegmentIntersectionTime(P[i], dn, a, b) / scale;
            if (t > 0.0f && t < limit) limit = t;
        };
        for (int j = 0; j < m; ++j) {
            // The two edges that meet in this corner would be hit at its very start.
            if (j == p || j == i) continue;
            consider(P[j], P[wrapIndex(j + 1, m)]);
        }
        // Needs the neighbours' finished directions, hence the separate second loop.
        consider(P[p], P[p] + lineOffsetDirs[p] * 100.0f);
        consider(P[x], P[x] + lineOffsetDirs[x] * 100.0f);
        lineOffsetLimits[i] = limit;
    }
}

void ZonelDrawer::getZonelLine(int col, int row, int edge, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& dir0,
                               QMath::Vec3& dir1) {
    const int n = numLines();
    const int e = wrapIndex(edge, n);
    const int f = wrapIndex(edge + 1, n);
    p0 = getZonelPoint(e, col, row);
    p1 = getZonelPoint(f, col, row);
    dir0 = lineOffsetDirs[std::min(e, kOffsetSlots - 1)];
    dir1 = lineOffsetDirs[std::min(f, kOffsetSlots - 1)];
}

void ZonelDrawer::getZonelLineByIndex(int lineIndex, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& dir0,
                                      QMath::Vec3& dir1) {
    const int W = ZonelApp::ZONEL_WIDTH;
    const int cell = lineIndex / kLinesPerZonel;
    const int k = lineIndex % kLinesPerZonel;
    const int col = cell % W;
    const int row = cell / W;
    getZonelLine(col, row, k, p0, p1, dir0, dir1);
    const QMath::Vec3 c = getPosForZonel(col, row);
    p0 += c;
    p1 += c;
}

int ZonelDrawer::lineIndexAtPos(QMath::Vec3 p) {
    const int cell = getZonelIndex(p);
    if (cell == -1) return -1;
    const int W = ZonelApp::ZONEL_WIDTH;
    const int col = cell % W;
    const int row = cell / W;
    // Converts to the space of the cell positions, where x is unscaled and y points up: (0.866, 2)
    // becomes (1, -2).
    const QMath::Vec3 world(static_cast<float>(p.x / kHexWidth), -p.y, p.z);
    const QMath::Vec3 c = getPosForZonel(col, row);
    float best = 9999.0f;
    int bestK = 0;
    // The nearest of all edges; an edge numbered beyond the cell's line slots has none.
    const int n = std::min(numLines(), kMaxOutlinePoints);
    for (int k = 0; k < n; ++k) {
        QMath::Vec3 p0, p1, d0, d1;
        getZonelLine(col, row, k, p0, p1, d0, d1);
        // Distance is measured to the edge's midpoint, not to the nearest point along it.
        const QMath::Vec3 mid = (p0 + p1) * 0.5f + c;
        const float dist = (mid - world).length();
        if (dist < best) {
            best = dist;
            bestK = k;
        }
    }
    if (bestK >= kLinesPerZonel) return -1;
    return cell * kLinesPerZonel + bestK;
}

std::vector<int> ZonelDrawer::getSelectedLineIndices() {
    std::vector<int> out;
    const int n = std::min(numLines(), kLinesPerZonel);
    for (const Zonel& z : DrawerCore::app().mSelection) {
        // A copy standing off the grid has no line slots.
        if (z.index < 0) continue;
        for (int k = 0; k < n; ++k) {
            const int d = getNeighborForLine(z.idx, z.idy, k);
            bool border = d < 0 || d >= 6;
            // An edge between two selected cells is interior and left out.
            if (!border) border = !DrawerCore::zonelIsSelected(z.idx + z.neighbors[d][0], z.idy + z.neighbors[d][1]);
            if (border) out.push_back(z.index * kLinesPerZonel + k);
        }
    }
    return out;
}

// Tells which ends meet: 1 is A's end on B's start, 2 A's start on B's end, 3 both starts, 4 both
// ends, 0 none. The first match wins, so a line compared with itself gives 3.
int ZonelDrawer::edgesAreTouching(int lineA, int lineB) {
    const int W = ZonelApp::ZONEL_WIDTH;
    const int a = lineA / kLinesPerZonel;
    const int b = lineB / kLinesPerZonel;
    if (std::abs(a % W - b % W) > 2 || std::abs(a / W - b / W) > 2) return 0;
    QMath::Vec3 a0, a1, b0, b1, d0, d1;
    getZonelLineByIndex(lineA, a0, a1, d0, d1);
    getZonelLineByIndex(lineB, b0, b1, d0, d1);
    auto same = [](const QMath::Vec3& p, const QMath::Vec3& q) {
        return std::hypot(p.x - q.x, p.y - q.y) < 0.001f;
    };
    if (same(a0, b0)) return 3;
    if (same(a1, b0)) return 1;
    if (same(a0, b1)) return 2;
    if (same(a1, b1)) return 4;
    return 0;
}

// Points are stored in pairs, one pair per border edge, because drawSelectionOutline sends them as
// GL_LINES.
void ZonelDrawer::calcSelectionOutline() {
    ScopedBlock block("calcSelectionOutline");
    selectionOutline.clear();
    const int n = numLines();
    for (const Zonel& z : DrawerCore::app().mSelection) {
        if (z.index == -1) continue;
        const QMath::Vec3 c = getPosForZonel(z.idx, z.idy);
        for (int k = 0; k < n; ++k) {
            const int d = getNeighborForLine(z.idx, z.idy, k);
            if (d >= 0 && d < 6 &&
                DrawerCore::zonelIsSelected(z.idx + z.neighbors[d][0], z.idy + z.neighbors[d][1]))
                continue;
            QMath::Vec3 p0, p1, d0, d1;
            getZonelLine(z.idx, z.idy, k, p0, p1, d0, d1);
            selectionOutline.push_back(p0 + c);
            selectionOutline.push_back(p1 + c);
        }
    }
    // The size is asked for at 100 pixels per unit and divided back, so 2500 pixels make 25 units.
    // Clamping each end flattens edges outside the export area onto its border.
    const QMath::Vec3 size = getExportSizeForResolution(100.0f);
    const QMath::Vec3 tl = getExportTopLeft();
    const float right = tl.x + size.x / 100.0f;
    const float bottom = tl.y - size.y / 100.0f;
    for (QMath::Vec3& p : selectionOutline) {
        p.x = std::max(tl.x, std::min(p.x, right));
        p.y = std::max(bottom, std::min(p.y, tl.y));
    }
}

void ZonelDrawer::selected() {
    Loggin::instance()(LogLevel::Echo, "Selected: to drawer %s\n", getName().c_str());
    // Done before the readiness check, so the outline is fresh even when no panel can be drawn.
    calcSelectionOutline();
    ZonelApp& app = DrawerCore::app();
    const int context = app.mCurrentContext;
    const bool ready = context >= 0 && context < 3 && app.mContexts[context].initialized;
    if (!ready || !ui || (mUIIsWidget && !mUIWidget)) return;
    // The panel's preview draws in its own paint; here it is only asked to repaint.
    ui->drawGL();
    if (QWidget* widget = getUIWidget()) {
        widget->setVisible(true);
        widget->update();
    }
    ui->drawGL();
}
