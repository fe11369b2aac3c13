// The "Wedgel" display mode: triangle cells, their placement and hit testing, brushes, wrapping,
// export extents, flips, drawing, the state blob, XML and SVG.

#include "modes/WedgelDrawer.h"

#include "core/Texturer.h"
#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "modes/WedgelDrawerWidget.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/Settings.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilXML.h"

#include <tinyxml.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using DrawerCore::kHexWidth;
using DrawerCore::truncToInt;

// R rounded toward zero to an even number.
int evenPart(int r) { return r - r % 2; }

// Non-negative remainder.
int wrapIndex(int v, int n) { return n <= 0 ? 0 : ((v % n) + n) % n; }

std::string hexRGB(const unsigned char rgba[4]) {
    const QMath::Vec4 c(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
    return c.toHex().substr(0, 6);
}

}  // namespace

WedgelDrawer::WedgelDrawer() : WedgelDrawer(canMakePanelWidget() ? new WedgelDrawerWidget() : nullptr) {}

WedgelDrawer::WedgelDrawer(DrawerUIBase* panel) : ZonelDrawer(panel) {
    rowOffset = 1.0f;
    width = kDefaultWidth;
    pitch = 0.0f;
    align = true;
    rotate90 = false;
    deskewPeriod = 1;
    deskew = false;
    // Built before the settings file was read (tools, tests): the built-in values stay.
    Settings& settings = Settings::instance();
    if (settings.loadAttempted) {
        bool deskewDefault = false;
        if (settings.getValue("deskewByDefault", deskewDefault)) deskew = deskewDefault;
        settings.getValue("wedgelWidth", width);
        settings.getValue("wedgelOffset", rowOffset);
    }
    clampSettings();
    ui->updateUI();
    recalcLines();
    // The base constructor told the panel about a mode that was not yet a WedgelDrawer.
    ui->setDrawer(this);
}

void WedgelDrawer::clampSettings() {
    // Non-finite numbers are replaced before the clamp, since std::clamp passes NaN through. A
    // pitch of 3 becomes 1, a NaN pitch becomes 0.
    width = std::clamp(QMath::finiteOr(width, kDefaultWidth), kMinWidth, kMaxWidth);
    rowOffset = std::clamp(QMath::finiteOr(rowOffset, 1.0f), 0.0f, 1.0f);
    pitch = std::clamp(QMath::finiteOr(pitch, 0.0f), -1.0f, 1.0f);
}

std::string WedgelDrawer::getName() { return "Wedgel"; }

// ---- Templates and tables -----------------------------------------------------------------

void WedgelDrawer::recalcLines() {
    // Rebuilds what is derived from width, pitch, rotate90 and align: corner templates,
    // alignShift, deskewPeriod and the miter table. It has to run after a change to any of them,
    // and the order of the steps matters, as the miters are taken from the finished corners.
    // deskewPeriod also depends on the document's crop.
    clampSettings();
    const float w = width;
    const float p = pitch;
    // The triangle has base w and height 1, and the pitch slides its apex against the base by w x
    // p / 2, split evenly as q on either side. With w = 1.2 and p = 0.5, h is -0.6 and q is 0.15,
    // so t0 has its apex at (-0.15, -0.5) and its base from -0.45 to 0.75 at y = 0.5.
    const float h = -w / 2.0f;
    const float hp = h * p;
    const float q = -hp / 2.0f;  // w x p / 4
    const QMath::Vec3 t0[3] = {{-q, -0.5f, 0.0f},
                               {static_cast<float>(static_cast<double>(h) + q), 0.5f, 0.0f},
                               {static_cast<float>(-static_cast<double>(h) + q), 0.5f, 0.0f}};
    // The same triangle turned half round, with corners 1 and 2 exchanged. Corner 1 is thus the
    // left one in both templates, so edge 0 is the left side and edge 2 the right side for either,
    // as getNeighborForLine assumes.
    const QMath::Vec3 t1[3] = {{q, 0.5f, 0.0f},
                               {static_cast<float>(static_cast<double>(h) - q), -0.5f, 0.0f},
                               {static_cast<float>(-static_cast<double>(h) - q), -0.5f, 0.0f}};
    for (int k = 0; k < 3; ++k) {
        trianglePoints[k][0] = t0[k];
        trianglePoints[k][1] = t1[k];
        if (rotate90) {
            for (int t = 0; t < 2; ++t) {
                const QMath::Vec3 c = trianglePoints[k][t];
                trianglePoints[k][t] = QMath::Vec3(-c.y, c.x, 0.0f);
            }
        }
    }

    // The two constants multiply to almost exactly 1, so this is the pitch itself: the shift, in
    // half widths, from one row to the next that keeps the slanted sides in line.
    alignShift = align ? static_cast<float>(static_cast<double>(p) * 0.866025404 * 1.1547) : 0.0f;
    deskewPeriod = 0;
    if (alignShift != 0.0f && p != 0.0f) {
        // In floating point throughout: a tiny pitch gives a huge period, which is simply none.
        const float k = 2.0f / p;
        // A shift of p per row adds up to two half widths, one pair of triangles, after 2 / p
        // rows. That count is rounded up and then down to even, as baseShift is given even rows: a
        // pitch of 0.3 gives 6.67, then 7, then 6. It applies only if the rounded-up count fits
        // into half the crop.
        const DocData& d = DrawerCore::doc();
        const int n = rotate90 ? d.cropX1 : d.cropY1;
        const double c = std::ceil(std::fabs(static_cast<double>(k)));
        if (c <= static_cast<double>(n / 2)) {
            const int ci = static_cast<int>(c);
            deskewPeriod = ci - ci % 2;
        }
    }

    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            const QMath::Vec3 cur = trianglePoints[k][t];
            // a and b point from the corner to the other two, and d, their bisector, is stretched
            // by one over the sine of the half angle. Moving the corner by d times w then moves
            // both edges by w. In an equilateral triangle the half angle is 30 degrees and d has
            // length 2.
            QMath::Vec3 a = trianglePoints[(k + 2) % 3][t] - cur;
            QMath::Vec3 b = trianglePoints[(k + 1) % 3][t] - cur;
            if (a.length() != 0.0f) a.normalize();
            if (b.length() != 0.0f) b.normalize();
            QMath::Vec3 d = a * 0.5f + b * 0.5f;
            if (d.length() != 0.0f) d.normalize();
            const float den = d.y * b.x - b.y * d.x;
            if (den != 0.0f) d = d * (1.0f / den);
            // The two templates run round in opposite directions, so den is negative for template
            // 0; this turns its miters back to the inside.
            if (t == 0) d = d * -1.0f;
            lineOffsetDirs[k + 3 * t] = d;
        }
    }
    calcSelectionOutline();
}

// Triangles alternate along a strip, which is a row, or a column when rotated. Before rotation,
// template 0 has its apex down and template 1 has it up. The bit test also alternates correctly
// below zero, where -1 gives 1.
int WedgelDrawer::templateOf(int col, int row) const { return (rotate90 ? row : col) & 1; }

const QMath::Vec3& WedgelDrawer::corner(int col, int row, int k) const {
    return trianglePoints[((k % 3) + 3) % 3][templateOf(col, row)];
}

// Sideways shift of even row e, in half widths. Without deskew it is counted from the middle of
// the crop, so the slant leans to both sides. With deskew it starts at row 0 and loses two half
// widths per full period: for a shift of 0.5 and period 4, row 6 gives 3 - 2 = 1 and row 8 gives 4
// - 4 = 0. Two half widths are one pair of triangles, so the templates still fit together.
double WedgelDrawer::baseShift(int e) const {
    const DocData& d = DrawerCore::doc();
    const double s = alignShift;
    double base = (e - (deskew ? 0 : d.cropY1 / 2)) * s;
    if (deskew && deskewPeriod != 0) {
        const double k = 2.0 * (e / deskewPeriod);
        base = base >= 0.0 ? base - k : base + k;
    }
    return base;
}

// ---- Placement and hit testing ----------------------------------------------------------

QMath::Vec3 WedgelDrawer::getPosForZonel(int col, int row) {
    // R counts strips and M the cells along a strip, so the rotated layout shares the formula.
    // Cells lie half a width apart, odd strips are pushed on by rowOffset half widths, and the
    // slant is taken off. With width 1.2, offset 1 and no pitch, column 3 of row 1 lies at x = 1.2
    // x 4 x 0.5 = 2.4, y = -1.
    const int R = rotate90 ? col : row;
    const int M = rotate90 ? row : col;
    const int e = evenPart(R);
    const int m = R - e;
    const double s = alignShift;
    const double w = width;
    const double base = baseShift(e);
    const float x = static_cast<float>(w * (rowOffset * m + M) * 0.5 - (m * s + base) * w * 0.5);
    if (rotate90) return {static_cast<float>(R), -x, 0.0f};
    return {x, -static_cast<float>(R), 0.0f};
}

bool WedgelDrawer::getZonelIndices(QMath::Vec3 p, int& col, int& row) {
    // The reverse of getPosForZonel, for a point whose x carries the kHexWidth factor and whose y
    // grows with the row. The result may lie outside the canvas, so a caller that needs a real
    // cell must test it, as getZonelIndex does.
    double x = p.x;
    double y = p.y;
    if (rotate90) {
        const double rx = y * kHexWidth;
        y = x / kHexWidth;
        x = rx;
    }
    // Far off any canvas (and NaN): a cell far outside, never a conversion out of range.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1.0e7 || std::fabs(y) > 1.0e7) {
        col = row = -1000000;
        return true;
    }
    // Floor rather than truncation, so that points left of or above the canvas fall in the
    // cells there (outside the canvas) instead of folding onto column or row 0.
    const double v = y + 0.5;
    const double R0 = std::floor(v);
    // f runs from 0 at the top edge of the row to 1 at its bottom and tells below how far the
    // slanted sides have moved across.
    const double f = v - R0;
    const int R = static_cast<int>(R0);
    const int e = evenPart(R);
    const int m = R - e == 0 ? 0 : 1;
    double u = x / (static_cast<double>(width) * kHexWidth);
    if (m != 0) u -= 0.5 * rowOffset;
    const double base = baseShift(e);
    const double g = rotate90 ? 0.5 : -0.5;
    const float diff = static_cast<float>((u + (base + m * static_cast<double>(alignShift)) * 0.5) - (f - 0.5) * pitch * g);
    const double D = 2.0 * static_cast<double>(diff);
    const double K0 = std::floor(D);
    int K = static_cast<int>(K0);
    const double G = D - 2.0 * std::floor(D * 0.5);  // 0..2
    const double H = G - std::floor(G);
    const int Gi = static_cast<int>(G);
    // Within a half width one slanted side separates two triangles, and a point past it belongs to
    // the next. With no pitch on row 0, D = 0.6 starts as column 0. Near the top (f = 0.1) 0.6 is
    // not above 0.9, so column 0 stays; near the bottom (f = 0.9) it is above 0.1, so the point is
    // in column 1.
    if ((Gi == 1 && H > f) || (Gi == 0 && H > 1.0 - f)) K += 1;
    if (rotate90) {
        col = R;
        row = K;
    } else {
        col = K;
        row = R;
    }
    return true;
}

int WedgelDrawer::getZonelIndex(QMath::Vec3 p) {
    int col = -1;
    int row = -1;
    getZonelIndices(p, col, row);
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    if (!cv.contains(col, row)) return -1;
    return row * ZonelApp::ZONEL_WIDTH + col;
}

float WedgelDrawer::getColumnWidth() { return static_cast<float>(width * 0.5 * 0.866025404); }

float WedgelDrawer::getRowOffset() { return rowOffset; }

int WedgelDrawer::numLines() { return 3; }
int WedgelDrawer::getNumPoints() { return 3; }
// A step of one along a strip would land on the other template and turn the triangle over; two
// keeps it.
int WedgelDrawer::minDragStepX() { return 2; }
int WedgelDrawer::minDragStepY() { return 2; }
bool WedgelDrawer::extraOddRowMovement() { return true; }
int WedgelDrawer::getPrimitiveType() { return GL_TRIANGLES; }

LayoutType WedgelDrawer::getLayoutType() { return rotate90 ? LayoutType::OffsetColumns : LayoutType::OffsetRows; }

QMath::Vec3 WedgelDrawer::upMovement() { return rotate90 ? QMath::Vec3(0, 2, 0) : QMath::Vec3(0, 1, 0); }
QMath::Vec3 WedgelDrawer::downMovement() { return rotate90 ? QMath::Vec3(0, -2, 0) : QMath::Vec3(-2, -1, 0); }
QMath::Vec3 WedgelDrawer::rightMovement() { return rotate90 ? QMath::Vec3(1, 2, 0) : QMath::Vec3(2, 0, 0); }
QMath::Vec3 WedgelDrawer::leftMovement() { return rotate90 ? QMath::Vec3(-1, 0, 0) : QMath::Vec3(-2, 0, 0); }

void WedgelDrawer::getZonelLine(int col, int row, int edge, QMath::Vec3& p0, QMath::Vec3& p1, QMath::Vec3& dir0,
                                QMath::Vec3& dir1) {
    // Corners are relative to the cell's position, and the directions are for a line width of 1.
    // Edge k joins corners k and k + 1, wrapping for numbers outside 0..2, so -1 means edge 2.
    const int e0 = ((edge % 3) + 3) % 3;
    const int e1 = (e0 + 1) % 3;
    const int t = templateOf(col, row);
    p0 = trianglePoints[e0][t];
    p1 = trianglePoints[e1][t];
    dir0 = lineOffsetDirs[e0 + 3 * t];
    dir1 = lineOffsetDirs[e1 + 3 * t];
}

int WedgelDrawer::getNeighborForLine(int col, int row, int edge) {
    // The answer is a slot of the zonel's neighbour table. Edges 0 and 2 lead along the strip;
    // edge 1 is the base and leads to an adjacent strip, on a side set by the template. Its slot
    // also depends on whether the strip is odd, because the stagger changes which cell lies
    // opposite.
    if (edge < 0 || edge > 2) return -1;
    const int t = templateOf(col, row);
    if (!rotate90) {
        if (edge == 0) return 2;
        if (edge == 2) return 5;
        const bool odd = (row & 1) != 0;
        return t == 0 ? (odd ? 0 : 1) : (odd ? 4 : 3);
    }
    const bool odd = (col & 1) != 0;
    if (t == 0) return edge == 0 ? 4 : edge == 2 ? 0 : (odd ? 3 : 1);
    return edge == 0 ? 3 : edge == 2 ? 1 : (odd ? 4 : 0);
}

Zonel* WedgelDrawer::getNeighbor(Zonel* zonel, int edge) {
    // Null in gives null out, which lets getZonelgon chain calls across the canvas border without
    // testing between them.
    if (!zonel) return nullptr;
    const int d = getNeighborForLine(zonel->idx, zonel->idy, edge);
    if (d < 0 || d >= 6) return nullptr;
    const int col = zonel->idx + zonel->neighbors[d][0];
    const int row = zonel->idy + zonel->neighbors[d][1];
    if (!DrawerCore::canvas().contains(col, row)) return nullptr;
    return DrawerCore::zonelAt(col, row);
}

void WedgelDrawer::getZonelgon(Zonel* centre, int radius, ZonelList* cells) {
    if (!cells || !centre) return;
    // Room for the largest brush: the centre, 3 neighbours from radius 2 and 6 entries more from
    // radius 3, which is 10. Larger radii add nothing further, and entries may be null or repeat a
    // cell.
    Zonel* found[10] = {centre};
    int n = 1;
    if (radius >= 2) {
        for (int e = 0; e < 3; ++e) found[n++] = getNeighbor(centre, e);
    }
    if (radius >= 3) {
        Zonel* a = getNeighbor(getNeighbor(centre, 0), 1);
        Zonel* b = getNeighbor(getNeighbor(centre, 2), 1);
        for (int e = 0; e < 3; ++e) {
            found[n++] = getNeighbor(a, e);
            found[n++] = getNeighbor(b, e);
        }
    }
    for (int i = 0; i < n; ++i)
        if (found[i]) cells->uniqueAdd(found[i]);
}

std::vector<int> WedgelDrawer::getZonelsInRect(QMath::Vec3 a, QMath::Vec3 b) {
    ScopedBlock block("getZonelsInRect");
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    getZonelIndices(a, c0, r0);
    getZonelIndices(b, c1, r1);
    return DrawerCore::cellsInBlock(c0, r0, c1, r1);
}

QMath::Vec3 WedgelDrawer::snapPointToHexAngle(QMath::Vec3 p, QMath::Vec3 origin) {
    // Turns the line from origin to p into the nearest of seven directions, the four axis
    // directions and the three sides of the triangle, and keeps its length. An origin off the
    // canvas uses template 0.
    const int index = getZonelIndex(origin);
    int t = 0;
    if (index >= 0) t = templateOf(index % ZonelApp::ZONEL_WIDTH, index / ZonelApp::ZONEL_WIDTH);
    QMath::Vec3 candidates[7] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int k = 0; k < 3; ++k) {
        QMath::Vec3 side = trianglePoints[(k + 1) % 3][t] - trianglePoints[k][t];
        if (side.length() != 0.0f) side.normalize();
        candidates[4 + k] = side;
    }
    const QMath::Vec3 d = p - origin;
    if (d.length() == 0.0f) return p;
    int best = 0;
    float bestDot = -1.0f;
    for (int i = 0; i < 7; ++i) {
        // The absolute value treats a direction and its opposite as one; the sign is put right
        // after the loop. A tie keeps the earlier candidate.
        const float v = std::fabs(candidates[i].dot(d));
        if (v > bestDot) {
            bestDot = v;
            best = i;
        }
    }
    QMath::Vec3 v = candidates[best];
    if (v.dot(d) < 0.0f) v = v * -1.0f;
    const double dx = d.x / kHexWidth;
    const float L = static_cast<float>(std::sqrt(dx * dx + static_cast<double>(d.y) * d.y + static_cast<double>(d.z) * d.z));
    if (L == 0.0f) return p;
    return origin + QMath::Vec3(static_cast<float>(v.x * kHexWidth * L), v.y * L, v.z * L);
}

// ---- Extents, wrapping and the drawable area -----------------------------------------------

QMath::Vec4 WedgelDrawer::getExportOriginAndSize() {
    // Returns left, top, width and height in r, g, b and a. The extremes are gathered with y
    // turned downwards, so the top goes back as -minY.
    ScopedBlock block("getExportOriginAndSize");
    const DocData& d = DrawerCore::doc();
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    const int nX = cv.x1;
    const int nY = cv.y1;
    float minX = 9999.0f, maxX = -9999.0f, minY = 9999.0f, maxY = -9999.0f;
    auto addCell = [&](int c, int r) {
        const QMath::Vec3 centre = getPosForZonel(c, r);
        for (int k = 0; k < 3; ++k) {
            const QMath::Vec3 p = centre + corner(c, r, k);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, -p.y);
            maxY = std::max(maxY, -p.y);
        }
    };
    if (nX > 0 && nY > 0) {
        for (int c = 0; c < nX; ++c) {
            addCell(c, 0);
            addCell(c, nY - 1);
        }
        for (int r = 0; r < nY; ++r) {
            addCell(0, r);
            addCell(nX - 1, r);
        }
        // Trims the jagged sides: the rectangle is drawn in to the apexes of the first and last
        // cell of the strips, and the innermost apex decides. This is skipped where the slant
        // makes the strips drift steadily sideways, as no upright edge would fit them.
        if (!d.exportBorders && (deskew || pitch == 0.0f || !align)) {
            if (!rotate90) {
                for (int r = 0; r < nY; ++r) {
                    maxX = std::min(maxX, getPosForZonel(nX - 1, r).x + trianglePoints[0][(nX - 1) & 1].x);
                    minX = std::max(minX, getPosForZonel(0, r).x + trianglePoints[0][0].x);
                }
            } else {
                for (int c = 0; c < nX; ++c) {
                    maxY = std::min(maxY, -getPosForZonel(c, nY - 1).y - trianglePoints[0][(nY - 1) & 1].y);
                    minY = std::max(minY, -getPosForZonel(c, 0).y - trianglePoints[0][0].y);
                }
            }
        }
    }
    if (d.wrapped) {
        // Comes to about width x pitch / 4, the q of recalcLines: 0.15 for width 1.2 and pitch
        // 0.5. The wrapped area is one repeat in both directions, and the axis across the strips
        // keeps its measured start.
        const float shift = static_cast<float>(static_cast<double>(getColumnWidth()) * pitch * 0.5773672055427251);
        if (rotate90) {
            minY = shift;
            maxY = shift + getYWrapShift();
            maxX = minX + getXWrapShift();
        } else {
            minX = shift;
            maxX = shift + getXWrapShift();
            maxY = minY + getYWrapShift();
        }
    }
    return {minX, -minY, maxX - minX, maxY - minY};
}

QMath::Vec3 WedgelDrawer::getExportSizeForResolution(float s) {
    const QMath::Vec4 e = getExportOriginAndSize();
    return {e.b * s, e.a * s, 0.0f};
}

QMath::Vec3 WedgelDrawer::getExportTopLeft() {
    const QMath::Vec4 e = getExportOriginAndSize();
    return {e.r, e.g, 0.0f};
}

float WedgelDrawer::getXWrapShift() {
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    const int n = cv.width();
    if (rotate90) return static_cast<float>(n);
    // The two templates alternate, so an odd number of columns could not repeat without two equal
    // triangles meeting; 7 columns count as 8.
    const int even = n + (n & 1);
    return static_cast<float>(getColumnWidth() / kHexWidth * even);
}

float WedgelDrawer::getYWrapShift() {
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    const int n = cv.height();
    if (!rotate90) return getRowHeight() * static_cast<float>(n);
    const int even = n + (n & 1);
    return static_cast<float>(getColumnWidth() / kHexWidth * even);
}

std::vector<ZonelDrawer::TileDrawRef> WedgelDrawer::getWrappedZonels(bool glowMargin) {
    if (glowMargin) return ZonelDrawer::getWrappedZonels(true);
    ScopedBlock block("getWrappedZonels");
    std::vector<TileDrawRef> out;
    const DocData& d = DrawerCore::doc();
    if (!d.wrapped) return out;
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    if (cv.empty()) return out;
    const StandingCopies standing;
    auto add = [&](int col, int row, float ox, float oy) { out.push_back(wrapCopy(standing, col, row, ox, oy)); };
    // The two columns (rows when rotated) next to each interlocking edge, taken modulo the canvas
    // so that a canvas of one or two columns still names only its own cells.
    if (!rotate90) {
        const float xs = getXWrapShift();
        const int W = cv.width();
        for (int r = cv.y0; r < cv.y1; ++r) {
            // k takes the near and the far edge in turn: with 10 columns from 0 it names 0, 8, 1
            // and 9. The first two columns are repeated past the right edge and the last two
            // before the left one.
            for (int k = 0; k < 4; ++k) {
                const int from = (k & 1) ? cv.x1 - 2 : cv.x0;
                const int col = cv.x0 + wrapIndex(from + k / 2 - cv.x0, W);
                add(col, r, (k & 1) ? -xs : xs, 0.0f);
            }
        }
    } else {
        const float ys = getYWrapShift();
        const int H = cv.height();
        for (int k = 0; k < 4; ++k) {
            const int from = (k & 1) ? cv.y1 - 2 : cv.y0;
            const int row = cv.y0 + wrapIndex(from + k / 2 - cv.y0, H);
            for (int c = cv.x0; c < cv.x1; ++c) add(c, row, 0.0f, (k & 1) ? ys : -ys);
        }
    }
    return out;
}

QMath::Vec4 WedgelDrawer::getDrawableArea(RenderData rd, bool glowMargin) {
    const DocData& d = DrawerCore::doc();
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    // Written so that a NaN zoom also ends here. The whole canvas is the answer when there is no
    // zoom to divide by.
    if (!(rd.zoom > 0.0f) || !std::isfinite(rd.zoom)) {
        return {static_cast<float>(cv.x0), static_cast<float>(cv.y0), static_cast<float>(cv.x1),
                static_cast<float>(cv.y1)};
    }
    // Again the constants cancel, leaving half the cell width: 0.6 for width 1.2. Unrotated rows
    // are one unit apart, so a view 600 pixels high at zoom 20 spans 30 rows.
    const double cw = getColumnWidth() * 1.1547005380918363;
    const double a = rotate90 ? cw : 1.0;
    const double b = rotate90 ? 1.0 : cw;
    const double rows = (rd.height / a) / rd.zoom;
    const double cols = (rd.width / b) / rd.zoom;
    std::int64_t minC = truncToInt(-cols * 0.5 - rd.panX / b);
    std::int64_t minR = truncToInt(rd.panY / a - rows * 0.5);
    std::int64_t maxR = truncToInt(std::ceil(1.333 * rows)) + minR + 2;
    std::int64_t maxC = minC + truncToInt(cols) + 2;
    // The slant moves cells sideways in and out of view, so the range is widened by half of the
    // shift summed over the canvas. With deskew the shift drops by two at intervals, hence the
    // remainder.
    double sh = static_cast<double>(rotate90 ? cv.x1 : cv.y1) * alignShift;
    if (deskew) sh = std::fmod(sh, 2.0);
    if (rotate90) {
        const int widen = truncToInt(std::fabs(sh / a * 0.5));
        minR -= widen;
        maxR += widen;
    } else {
        const int widen = truncToInt(std::fabs(sh / b * 0.5));
        minC -= widen;
        maxC += widen;
    }
    const float glowRadius = std::isfinite(d.glowRadius) ? std::clamp(d.glowRadius, -1.0e6f, 1.0e6f) : 0.0f;
    const int margin = glowMargin ? truncToInt(glowRadius) + 5 : 5;
    // Clamped as 64-bit integers, so the sums above cannot overflow before they are cut to the
    // canvas.
    const auto hold = [](std::int64_t v, int lo, int hi) { return static_cast<float>(std::clamp<std::int64_t>(v, lo, hi)); };
    return {hold(minC - margin, cv.x0, cv.x1), hold(minR - margin, cv.y0, cv.y1), hold(maxC + margin, cv.x0, cv.x1),
            hold(maxR + margin, cv.y0, cv.y1)};
}

// ---- Flips ----------------------------------------------------------------------------------

void WedgelDrawer::flipSelection(bool horizontal, bool vertical) {
    std::vector<Zonel>& selection = DrawerCore::app().mSelection;
    if (selection.empty()) {
        calcSelectionOutline();
        return;
    }
    int minC = 10000, maxC = -10000, minR = 10000, maxR = -10000;
    for (const Zonel& z : selection) {
        minC = std::min<int>(minC, z.idx);
        maxC = std::max<int>(maxC, z.idx);
        minR = std::min<int>(minR, z.idy);
        maxR = std::max<int>(maxR, z.idy);
    }
    const int P = getRowOffset() >= 0.1f ? 1 : 0;
    const int q = rotate90 ? 1 : 0;
    // Unrotated, a sideways mirror must keep the column's parity, which fixes the template, so
    // hSum is made even: columns 3 to 6 add to 9, raised to 10, and 3 goes to 7. vSum is made odd,
    // so a row changes parity, and the column step below turns the triangle over: rows 2 to 4 add
    // to 6, raised to 7, and 2 goes to 5. When rotated, the two roles are exchanged.
    const int hSum = minC + maxC + (maxC - minC + q) % 2;
    const int vSum = minR + maxR + (maxR - minR + 1 - q) % 2;
    const int W = ZonelApp::ZONEL_WIDTH;
    const int H = ZonelApp::ZONEL_HEIGHT;
    for (Zonel& z : selection) {
        const int c = z.idx;
        const int r = z.idy;
        int nc = c;
        int nr = r;
        if (horizontal) {
            nc = hSum - c;
            if (!rotate90) {
                // With a full stagger, odd rows stand one cell further right. Mirroring turns that
                // into one to the left, a difference of two, which the even rows take up.
                if (r % 2 == 0) nc += 2 * P;
            } else {
                nr = (c % 2 != 0) ? r + P : r - P;
            }
        }
        if (vertical) {
            if (!rotate90) {
                // Tests the row before it is mirrored. The column makes up for the stagger gained
                // or lost with the change of parity: at row offset 1, (4, 3) in rows 2 to 4
                // becomes (5, 4), at the same x.
                nc = (nr % 2 != 0) ? nc + P : nc - P;
                nr = vSum - nr;
            } else {
                nr = (nc % 2 == 0) ? vSum - nr + 2 * P : vSum - nr;
            }
        }
        // A copy that lands off the grid gets index -1, so it never names another cell.
        const bool onGrid = nc >= 0 && nc < W && nr >= 0 && nr < H;
        z.setIndex(nc, nr, onGrid ? nr * W + nc : -1);
    }
    calcSelectionOutline();
}

// ---- Drawing --------------------------------------------------------------------------------

void WedgelDrawer::drawZonelBody(TileDrawRef ref) {
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    const BodyStyle style = beginBody(*cell);
    const float s = style.scale;
    const QMath::Vec3 O = getPosForZonel(ref.col, ref.row) + ref.offset;
    const int t = templateOf(ref.col, ref.row);
    for (int k = 0; k < 3; ++k) {
        const QMath::Vec3& c = trianglePoints[k][t];
        bodyTexCoord(style, c, O);
        batch().vertex(c.x * s + O.x, c.y * s + O.y, 0.0f);
    }
}

void WedgelDrawer::drawBodiesEnd(bool exporting) { ZonelDrawer::drawBodiesEnd(exporting); }

void WedgelDrawer::drawZonelLines(TileDrawRef ref) {
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    const DocData& doc = DrawerCore::doc();
    const QMath::Vec3 O = getPosForZonel(ref.col, ref.row) + ref.offset;
    const int t = templateOf(ref.col, ref.row);
    const QMath::Vec3* c[3] = {&trianglePoints[0][t], &trianglePoints[1][t], &trianglePoints[2][t]};
    const QMath::Vec3* dirs = &lineOffsetDirs[3 * t];

    if (ref.inSelection) {
        // Shifts the selection lines inwards by 1 / viewZoom, about one pixel. No colour is set on
        // this path, so the batch keeps the current one.
        const float inv = viewZoom != 0.0f ? 1.0f / viewZoom : 0.0f;
        for (int k = 0; k < 3; ++k) {
            const int j = (k + 1) % 3;
            const QMath::Vec3 a = *c[k] + dirs[k] * inv + O;
            const QMath::Vec3 b = *c[j] + dirs[j] * inv + O;
            batch().vertex(a.x, a.y, 0.0f);
            batch().vertex(b.x, b.y, 0.0f);
        }
        return;
    }

    const int n = ref.jitter ? std::clamp(numJitterSamples, 1, 16) : 1;
    const float s = doc.halftone ? cell->color[3] / 255.0f * renderData.opacity : 1.0f;
    const float gridAlpha =
        ref.quadLines || !renderData.lightUpGrid ? renderData.opacity : renderData.lightUpAmount;
    const QMath::Vec4 grid = edgeColor(gridAlpha);
    for (int j = 0; j < n; ++j) {
        const QMath::Vec3 o = jitterOffsets[j];
        QMath::Vec3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = *c[k] * s + O + o;
        const float alpha = grid.a * (ref.jitter ? jitterWeights[j] : 1.0f);
        if (!ref.quadLines) {
            batch().color(grid.r, grid.g, grid.b, alpha);
            const int pairs[3][2] = {{0, 1}, {2, 1}, {0, 2}};
            for (const auto& pr : pairs) {
                batch().vertex(p[pr[0]].x, p[pr[0]].y, 0.0f);
                batch().vertex(p[pr[1]].x, p[pr[1]].y, 0.0f);
            }
        } else {
            batch().color(grid.r, grid.g, grid.b, alpha);
            const float w = currentLineWidth;
            for (int k = 0; k < 3; ++k) {
                const int k1 = (k + 1) % 3;
                // The miters point inwards and are not scaled, so the band keeps its width in a
                // shrunken halftone cell.
                const QMath::Vec3 a = p[k] + dirs[k] * w;
                const QMath::Vec3 b = p[k1] + dirs[k1] * w;
                batch().vertex(p[k].x, p[k].y, 0.0f);
                batch().vertex(a.x, a.y, 0.0f);
                batch().vertex(b.x, b.y, 0.0f);
                batch().vertex(p[k1].x, p[k1].y, 0.0f);
            }
        }
    }
}

// ---- State blob and XML ----------------------------------------------------------------------

void WedgelDrawer::saveState(char*& data, int& length) {
    // The three floats and three flags take 15 of the 20 bytes, after what startStateBlob puts in
    // front. They are written in the order in which loadData reads them, so the two must change
    // together.
    int pos = startStateBlob(data, 20, 3);
    write(width, data, pos);
    write(rowOffset, data, pos);
    write(pitch, data, pos);
    write(static_cast<unsigned char>(deskew ? 1 : 0), data, pos);
    write(static_cast<unsigned char>(rotate90 ? 1 : 0), data, pos);
    write(static_cast<unsigned char>(align ? 1 : 0), data, pos);
    length = 20;
}

bool WedgelDrawer::loadData(char* data, int& position, int size) {
    Loggin::instance()(LogLevel::Info, "loading %i bytes to the %s drawer\n", size, getName().c_str());
    BlobReader in;
    unsigned char version = 0;
    if (!openStateBlob(data, size, in, version)) return false;
    // Values are read into locals first, so a short or refused blob leaves the mode unchanged. The
    // starting values serve for fields an older version lacks: version 1 gets pitch 0 without
    // deskew or rotation, and versions below 3 keep the current align.
    float newWidth = width, newOffset = rowOffset, newPitch = 0.0f;
    unsigned char newDeskew = 0, newRotate = 0, newAlign = align ? 1 : 0;
    if (version >= 1) {
        read(newWidth, in);
        read(newOffset, in);
    }
    if (version >= 2) {
        read(newPitch, in);
        read(newDeskew, in);
        read(newRotate, in);
    }
    if (version >= 3) read(newAlign, in);
    if (!in.ok()) return false;
    if (!std::isfinite(newWidth) || !std::isfinite(newOffset) || !std::isfinite(newPitch)) return false;
    width = newWidth;
    rowOffset = newOffset;
    pitch = newPitch;
    deskew = newDeskew != 0;
    rotate90 = newRotate != 0;
    align = newAlign != 0;
    closeStateBlob(data, in, position);
    recalcLines();  // also holds the values to their ranges
    ui->updateUI();
    ui->drawGL();
    if (!isHidden()) Util::redrawMainViewport(true, false);
    return true;
}

TiXmlElement* WedgelDrawer::toXML() {
    // The caller receives the element and must free it or link it into a document; LinkEndChild
    // has given the children to their parents. The points are those of template 0.
    TiXmlElement* element = new TiXmlElement("Wedgel");
    element->SetAttribute("version", "1");
    element->LinkEndChild(Util::makeElementWithNameAndValue("rowOffset", rowOffset));
    element->LinkEndChild(Util::makeElementWithNameAndValue("width", width));
    TiXmlElement* points = new TiXmlElement("points");
    for (int k = 0; k < 3; ++k) points->LinkEndChild(Util::makeElementWithNameAndValue("point", trianglePoints[k][0]));
    element->LinkEndChild(points);
    return element;
}

// ---- SVG --------------------------------------------------------------------------------------

std::string WedgelDrawer::getZonelBodySVG(Zonel* zonel, RenderData rd) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    const float alpha = zonel->color[3] / 255.0f;
    const float s = d.halftone ? alpha : 1.0f;
    const float f = d.halftone ? 1.0f : alpha;
    if (f == 0.0f) return {};
    const float z = rd.zoom;
    // Whole cells: the SVG root's view box, the export area, cuts them as the PNG does.
    const QMath::Vec3 O = getPosForZonel(zonel->idx, zonel->idy);
    const int t = templateOf(zonel->idx, zonel->idy);
    std::string out = "<polygon points=\"";
    char buf[160];
    for (int k = 0; k < 3; ++k) {
        const QMath::Vec3& c = trianglePoints[k][t];
        std::snprintf(buf, sizeof buf, "%.2f,%.2f ", (c.x * s + O.x) * z, -(c.y * s + O.y) * z);
        out += buf;
    }
    // Leaves the style attribute open, so that the stroke can still be added before the closing
    // text.
    std::snprintf(buf, sizeof buf, "\" style=\"fill:#%s;fill-opacity:%.2f", hexRGB(zonel->color).c_str(), f);
    out += buf;
    // Without grid lines a thin stroke of the cell's own colour closes the hairlines a viewer
    // leaves between neighbouring triangles; with them, the outlines follow every body.
    if (rd.lineWidth == 0.0f) {
        std::snprintf(buf, sizeof buf, ";stroke:#%s;stroke-width:%.2f;stroke-opacity:%.2f", hexRGB(zonel->color).c_str(),
                      1.0, alpha);
        out += buf;
    }
    out += "\" />\n";
    return out;
}

// The band the line pass draws inside the triangle from each edge.
std::string WedgelDrawer::getZonelOutlineSVG(Zonel* zonel, RenderData rd) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    const float a = zonel->color[3] / 255.0f * renderData.opacity;
    // The line pass outlines every canvas cell, or with the grid hidden or halftone only the
    // painted ones.
    if (a == 0.0f && (d.HideGrid || d.halftone)) return {};
    const float w = rd.lineWidth;
    if (w == 0.0f) return {};
    const float s = d.halftone ? a : 1.0f;
    const QMath::Vec3 O = getPosForZonel(zonel->idx, zonel->idy);
    const int t = templateOf(zonel->idx, zonel->idy);
    const QMath::Vec3* dirs = &lineOffsetDirs[3 * t];
    std::vector<QMath::Vec3> corners;
    corners.reserve(12);
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3;
        const QMath::Vec3 p0 = trianglePoints[k][t] * s + O;
        const QMath::Vec3 p1 = trianglePoints[k1][t] * s + O;
        // The same four corners as a quad of drawZonelLines, without jitter; three edges give the
        // 12 reserved points.
        corners.insert(corners.end(), {p0, p0 + dirs[k] * w, p1 + dirs[k1] * w, p1});
    }
    return outlineBandsSVG(corners, rd.zoom);
}
