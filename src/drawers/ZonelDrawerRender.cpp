// The render passes of the Standard mode: the view of one anti-aliasing sub-tile, the cell
// bodies batched by texture, the grid lines (GL lines, or quads widened inward and jittered),
// textures drawn on top of cells, the painted edge lines and the glow layer of additive
// sprites, all emitted into the vertex batch. Compatibility profile; the frame pipeline has
// chosen the context, the resource set and the frame buffer.

#include "foundation/GLIncludes.h"

#include "drawers/ZonelDrawer.h"

#include "core/Texturer.h"
#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/UtilGL.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Per texture index: whether cells of that texture cast a glow (filled by each glow pass).
bool gGlowEnabled[256];

// The shared texture-coordinate result of zonformTexCoord.
QMath::Vec3 gHexCoord;

Texturer* texturer() { return DrawerCore::app().mTexturer; }

int textureCount() {
    Texturer* t = texturer();
    return t ? static_cast<int>(t->textures.size()) : 0;
}

std::uint8_t tileModeOf(int texture) {
    Texturer* t = texturer();
    return t ? t->getTileMode(texture) : static_cast<std::uint8_t>(Texturer::Local);
}

// A cell drawn where it stands, with the given pass flags.
ZonelDrawer::TileDrawRef refOf(Zonel* zonel, bool quadLines, bool inSelection, bool jitter) {
    ZonelDrawer::TileDrawRef ref;
    ref.zonel = zonel;
    if (zonel) {
        ref.col = zonel->idx;
        ref.row = zonel->idy;
    }
    ref.quadLines = quadLines;
    ref.inSelection = inSelection;
    ref.jitter = jitter;
    return ref;
}

bool onTopMode(std::uint8_t mode) { return mode == Texturer::OnTop || mode == Texturer::OnTopHideZonel; }

// pan * zoom * 1.00001 truncated, over zoom * 1.0001 truncated: the pan snapped to whole pixels.
float snapToPixels(float pan, float zoom) {
    double scaled = static_cast<double>(pan) * zoom * 1.00001;
    scaled = std::clamp(scaled, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    const int divisor = std::max(1, static_cast<int>(static_cast<double>(zoom) * 1.0001));
    return static_cast<float>(static_cast<double>(static_cast<int>(scaled)) / divisor);
}

// ---- Which parts of a grid quad reach a pixel centre ------------------------------------------

// A point of the line pass in window coordinates.
struct WindowPoint {
    double x = 0.0;
    double y = 0.0;
};

// A hundredth of a pixel: GL places vertices to a 256th of one. Far from the origin the float
// positions of the vertices are rounded more coarsely, which the margin of a cell adds.
constexpr double kCoverMargin = 0.01;
// See EdgeShape::sturdy: several times the largest move snapping gives a corner.
constexpr double kSturdyCorner = 0.02;

// floor(v) for the window coordinates of the line pass; NaN gives a value no range holds.
inline long long floorOf(double v) {
    if (!(v > -1e15 && v < 1e15)) return v > 0.0 ? LLONG_MAX / 2 : LLONG_MIN / 2;
    const long long i = static_cast<long long>(v);
    return i - (static_cast<double>(i) > v ? 1 : 0);
}

// The pixel centres origin + i + 0.5 (i in 0 .. size - 1) from lo to hi, as first and last i;
// false when there is none.
inline bool centresWithin(double lo, double hi, int32_t origin, int32_t size, long long& first, long long& last) {
    first = -floorOf(-(lo - origin - 0.5));
    last = floorOf(hi - origin - 0.5);
    if (first > last || last < 0 || first > size - 1) return false;
    first = std::max(first, 0LL);
    last = std::min(last, static_cast<long long>(size) - 1);
    return true;
}

// One grid edge's quad in the window, placed relative to the window position of its first
// corner: its corners, bounding box and the lines of its sides and of its diagonal q0 q2 as
// unit normals (positive inside) and constants. Every cell of a mode whose outline is the same
// for each cell shares these, so they are kept per edge number while the outline repeats.
struct EdgeShape {
    float key[12] = {};  // the edge's outline and widening in the world, relative to its corner
    bool valid = false;
    bool convex = false;
    // Convex by so much that GL's snapping of the corners (to 1/256 pixel) cannot bend it: every
    // corner at least kSturdyCorner from the line through its neighbours. Only such a quad may be
    // sent as triangles split along another diagonal than GL's own.
    bool sturdy = false;
    WindowPoint corner[4];
    double lo[2] = {}, hi[2] = {};
    // Lines q0 q1, q1 q2, q2 q3, q3 q0 and the diagonal, positive toward the triangle q0 q1 q2.
    double n[5][2] = {};
    double k[5] = {};
};

// The kept shapes and the pass they belong to (one GL thread draws).
EdgeShape gEdgeShapes[ZonelDrawer::kMaxOutlinePoints];
const void* gEdgeShapesOwner = nullptr;
unsigned gEdgeShapesPass = 0;
unsigned gLinePass = 0;

// Fills shape from its corners relative to the first one (window units).
void buildEdgeShape(EdgeShape& shape) {
    const WindowPoint* q = shape.corner;
    shape.lo[0] = shape.hi[0] = 0.0;
    shape.lo[1] = shape.hi[1] = 0.0;
    for (int k = 1; k < 4; ++k) {
        shape.lo[0] = std::min(shape.lo[0], q[k].x);
        shape.hi[0] = std::max(shape.hi[0], q[k].x);
        shape.lo[1] = std::min(shape.lo[1], q[k].y);
        shape.hi[1] = std::max(shape.hi[1], q[k].y);
    }
    // GL draws a quad as two triangles along one of its diagonals; for a convex quad both splits
    // cover the same pixel centres, so its halves along q0 q2 may be tested apart. Any other
    // quad is drawn whole.
    double turn = 0.0;
    shape.convex = true;
    for (int k = 0; k < 4; ++k) {
        const WindowPoint& a = q[k];
        const WindowPoint& b = q[(k + 1) % 4];
        const WindowPoint& c = q[(k + 2) % 4];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (!(std::fabs(cross) > 1e-12) || (turn != 0.0 && (cross > 0.0) != (turn > 0.0))) shape.convex = false;
        turn = cross;
    }
    shape.sturdy = false;
    if (!shape.convex) return;
    const double sign = turn > 0.0 ? 1.0 : -1.0;
    const int ends[5][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 0}};
    for (int e = 0; e < 5; ++e) {
        const WindowPoint& u = q[ends[e][0]];
        const WindowPoint& v = q[ends[e][1]];
        const double dx = v.x - u.x;
        const double dy = v.y - u.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 1e-9)) {
            shape.convex = false;
            return;
        }
        shape.n[e][0] = -dy * sign / length;
        shape.n[e][1] = dx * sign / length;
        shape.k[e] = -(shape.n[e][0] * u.x + shape.n[e][1] * u.y);
    }
    shape.sturdy = true;
    for (int k = 0; k < 4; ++k) {
        const WindowPoint& a = q[(k + 3) % 4];
        const WindowPoint& b = q[k];
        const WindowPoint& c = q[(k + 1) % 4];
        const double length = std::hypot(c.x - a.x, c.y - a.y);
        const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (!(std::fabs(cross) >= kSturdyCorner * length)) shape.sturdy = false;
    }
}

// Which parts of a shape placed at origin may cover a pixel centre of the viewport, within
// margin: 0 none, 1 only the triangle q0 q1 q2, 2 only the triangle q0 q2 q3, 3 the whole quad.
int shapeCoverage(const EdgeShape& shape, double originX, double originY, double margin, const int32_t* viewport) {
    long long x0, x1, y0, y1;
    if (!centresWithin(originX + shape.lo[0] - margin, originX + shape.hi[0] + margin, viewport[0], viewport[2], x0,
                       x1) ||
        !centresWithin(originY + shape.lo[1] - margin, originY + shape.hi[1] + margin, viewport[1], viewport[3], y0,
                       y1))
        return 0;
    if (!shape.convex) return 3;
    int parts = 0;
    for (long long iy = y0; iy <= y1; ++iy) {
        const double py = static_cast<double>(viewport[1] + iy) + 0.5 - originY;
        for (long long ix = x0; ix <= x1; ++ix) {
            const double px = static_cast<double>(viewport[0] + ix) + 0.5 - originX;
            double f[5];
            for (int e = 0; e < 5; ++e) f[e] = shape.n[e][0] * px + shape.n[e][1] * py + shape.k[e];
            if (f[0] >= -margin && f[1] >= -margin && f[4] >= -margin) parts |= 1;
            if (f[2] >= -margin && f[3] >= -margin && f[4] <= margin) parts |= 2;
            if (parts == 3) return 3;
        }
    }
    return parts;
}

}  // namespace

// ---- The scene --------------------------------------------------------------------------------

void ZonelDrawer::drawScene(RenderData frame) {
    ScopedBlock block("drawScene(ZonelDrawer)");
    ZonelApp& app = DrawerCore::app();
    setupView(frame);
    renderData = frame;

    // An anti-aliasing sub-tile shows part of the frame: the cells beyond its view (with the
    // same margin the frame's own edges get) cannot change one of its pixels.
    const bool clipWas = cellClipOn;
    int32_t clipBefore[4];
    std::copy(std::begin(cellClip), std::end(cellClip), clipBefore);
    if (frame.aaFactor > 1 && frame.zoom >= 1.0f && std::isfinite(frame.zoom)) {
        const int aa = frame.aaFactor;
        const double tileW = static_cast<double>(frame.width) / aa;
        const double tileH = static_cast<double>(frame.height) / aa;
        const double middle = (aa - 1) * 0.5;
        RenderData tile = frame;
        tile.aaFactor = 1;
        tile.aaPassX = tile.aaPassY = 0;
        tile.width = static_cast<int32_t>(std::ceil(tileW));
        tile.height = static_cast<int32_t>(std::ceil(tileH));
        tile.panX = static_cast<float>(frame.panX - (frame.aaPassX - middle) * tileW / frame.zoom);
        tile.panY = static_cast<float>(frame.panY - (frame.aaPassY - middle) * tileH / frame.zoom);
        const QMath::Vec4 area = getDrawableArea(tile, false);
        int c0 = static_cast<int>(area.r);
        int r0 = static_cast<int>(area.g);
        int c1 = static_cast<int>(area.b);
        int r1 = static_cast<int>(area.a);
        clipCells(c0, r0, c1, r1);
        cellClip[0] = c0;
        cellClip[1] = r0;
        cellClip[2] = c1;
        cellClip[3] = r1;
        cellClipOn = true;
    }
    updateDrawableZonels(renderData, false);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (app.hasCanvasImage() && !frame.glowOnly) app.drawCanvasImage();
    glClear(GL_DEPTH_BUFFER_BIT);

    const bool quad = frame.exporting || Prefs::instance().hqLinePreview;
    glProfCheckpoint("Zonel Bodies");
    glScalef(1.0f, 1.0f, frame.zoom);
    calcJitter(frame.zoom != 0.0f ? 1.0f / frame.zoom : 1.0f);
    const bool jitter = (frame.aaFactor < 2 || frame.exporting) ? !frame.turbo : false;

    drawBodies();

    float width = quad ? frame.lineWidth : frame.lineWidth * frame.aaFactor * 2.0f;
    {
        ScopedBlock grid("Grid--cpu");
        if (frame.lightUpGrid && !frame.exporting && frame.lineWidth == 0.0f) {
            width = frame.aaFactor * 2.0f;
            glLineWidth(width);
            currentLineWidth = width;
            drawLines(false, false);
        } else if (frame.lineWidth != 0.0f) {
            glLineWidth(width);
            currentLineWidth = width;
            drawLines(quad, jitter);
        }
    }

    if (!renderData.noTextures) drawOnTopTextures();
    glProfCheckpoint("Custom Lines");
    if ((app.mHasLines && renderData.zoom >= 3.0f) || renderData.exporting) drawCustomLines(frame.exporting);
    cellClipOn = clipWas;
    std::copy(std::begin(clipBefore), std::end(clipBefore), std::begin(cellClip));
    Util::checkGLErrors(__FILE__, __LINE__, "drawScene");
}

void ZonelDrawer::setupView(RenderData frame) {
    ScopedBlock block("setupView");
    if (frame.zoom < 1.0f) {
        Loggin::instance()(LogLevel::Echo, "****Skip setupview because view is too low\n");
        return;
    }
    viewZoom = frame.zoom;
    float panX = frame.panX;
    float panY = frame.panY;
    if (!frame.noPixelSnap) {
        panX = snapToPixels(panX, frame.zoom);
        panY = snapToPixels(panY, frame.zoom);
    }

    glViewport(0, 0, frame.width, frame.height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    const QMath::Vec4 canvas = DrawerCore::app().getCanvasColor();
    glClearColor(canvas.r, canvas.g, canvas.b, 1.0f);
    glClearDepth(0.0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const int aa = std::max(1, frame.aaFactor);
    const double tileW = static_cast<double>(frame.width) / aa;
    const double tileH = static_cast<double>(frame.height) / aa;
    const double r = (aa - 1) * 0.5;
    const double left = -0.5 * tileW + frame.aaPassX * tileW - tileW * r;
    const double bottom = -0.5 * tileH + frame.aaPassY * tileH - tileH * r;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, left + tileW, bottom, bottom + tileH, -5.0, 5.0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(frame.zoom, frame.zoom, 1.0f);
    glTranslatef(panX, panY, 0.0f);
    glDisable(GL_LIGHTING);
}

void ZonelDrawer::calcJitter(float s) {
    const int r = std::rand();
    std::srand(5);
    const int n = std::clamp(numJitterSamples, 1, 16);
    for (int k = 0; k < n; ++k) jitterWeights[k] = 1.0f;
    jitterOffsets[0] = QMath::Vec3(0.0f, 0.0f, 0.0f);
    for (int k = 1; k < n; ++k) {
        const float a = k * 6.28318f / (n - 1);
        jitterOffsets[k] = QMath::Vec3(std::sin(a) * 0.5f * s, std::cos(a) * 0.5f * s, 0.0f);
        jitterWeights[k] = 0.5f;
    }
    std::srand(static_cast<unsigned>(r));
}

void ZonelDrawer::setupBlendMode(bool exporting) {
    ZonelApp& app = DrawerCore::app();
    const bool premultiplied = (!app.shadersLoaded() || (exporting && !app.usingFBOs())) &&
                               DrawerCore::doc().canvasType == ZonelApp::Transparent;
    if (premultiplied)
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---- Bodies -------------------------------------------------------------------------------------

void ZonelDrawer::drawBodies() {
    ScopedBlock b1("drawBodies");
    ScopedBlock b2("DrawZonelBodies");
    ScopedBlock b3("DrawZonelBodies--noflush");
    ScopedBlock b4("Draw Main Bodies");
    drawBodiesBegin(renderData.exporting);

    const bool textured = DrawerCore::doc().Zonturing && !renderData.noTextures;
    int maxTex = 1;
    if (textured) {
        for (const TileDrawList& list : tileLists)
            for (uint32_t i = 0; i < list.count; ++i)
                if (const Zonel* z = list.items[i].zonel) maxTex = std::max(maxTex, z->texID + 1);
    }
    Texturer* library = texturer();

    for (TileDrawList& list : tileLists) {
        if (!textured) {
            for (uint32_t i = 0; i < list.count; ++i) drawZonelBody(list.items[i]);
            continue;
        }
        for (int j = 0; j < maxTex; ++j) {
            batch().end();
            Util::checkGLErrors(__FILE__, __LINE__, "drawBodies");
            const std::uint8_t mode = tileModeOf(j);
            if (mode == Texturer::OnTop) {
                glDisable(GL_TEXTURE_2D);
            } else {
                if (library) library->setupStateForTexture(j);
                if (mode == Texturer::OnTopHideZonel) {
                    batch().begin(GL_QUADS);
                    continue;
                }
            }
            batch().begin(static_cast<GLenum>(getPrimitiveType()));
            for (uint32_t i = 0; i < list.count; ++i) {
                const TileDrawRef& ref = list.items[i];
                if (ref.zonel && ref.zonel->texID == j) drawZonelBody(ref);
            }
        }
    }

    drawBodiesEnd(renderData.exporting);
    if (library) library->resetTextureState();
    glProfCheckpoint("Grid");
}

void ZonelDrawer::drawBodiesBegin(bool exporting) {
    setupBlendMode(exporting);
    if (DrawerCore::doc().Zonturing && !renderData.noTextures) {
        glEnable(GL_TEXTURE_2D);
        const GLContextResources& set = DrawerCore::app().mContexts[DrawerCore::app().mCurrentContext];
        if (!set.zontureTextures.empty()) glBindTexture(GL_TEXTURE_2D, set.zontureTextures.front());
    }
    batch().begin(static_cast<GLenum>(getPrimitiveType()));
}

void ZonelDrawer::drawZonelBody(Zonel* zonel, bool quadLines, bool inSelection, bool jitter) {
    drawZonelBody(refOf(zonel, quadLines, inSelection, jitter));
}

ZonelDrawer::BodyStyle ZonelDrawer::beginBody(const Zonel& cell) {
    const DocData& doc = DrawerCore::doc();
    BodyStyle style;
    float alpha = cell.color[3] / 255.0f * renderData.opacity;
    if (doc.halftone) {
        style.scale = alpha;
        alpha = 1.0f;
    }
    batch().color(cell.color[0] / 255.0f, cell.color[1] / 255.0f, cell.color[2] / 255.0f, alpha);
    style.textured = doc.Zonturing && !renderData.noTextures;
    if (!style.textured) return style;
    if (Texturer* library = texturer()) {
        if (const QMath::Matrix* m = library->getTextureMatrix(cell.texID)) style.matrix = *m;
    }
    style.global = tileModeOf(cell.texID) == Texturer::Global;
    return style;
}

void ZonelDrawer::bodyTexCoord(const BodyStyle& style, const QMath::Vec3& p, const QMath::Vec3& centre) {
    if (!style.textured) return;
    const QMath::Vec3* t = zonformTexCoord(p, centre, style.global, style.matrix);
    batch().texCoord(t->x, t->y);
}

void ZonelDrawer::drawZonelBody(TileDrawRef ref) {
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    const BodyStyle style = beginBody(*cell);
    QMath::Vec3 corner[6];
    hexCorners(ref, style.scale, corner);
    static const int kCorners[8] = {0, 1, 2, 3, 0, 3, 4, 5};
    if (!style.textured) {
        float xyz[24];
        for (int i = 0; i < 8; ++i) {
            const QMath::Vec3& v = corner[kCorners[i]];
            xyz[i * 3] = v.x;
            xyz[i * 3 + 1] = v.y;
            xyz[i * 3 + 2] = v.z;
        }
        batch().vertices(xyz, 8);
        return;
    }
    const QMath::Vec3 c = getPosForZonel(ref.col, ref.row) + ref.offset;
    for (int k : kCorners) {
        bodyTexCoord(style, Zonel::hexPoints[k], c);
        batch().vertex(corner[k].x, corner[k].y, corner[k].z);
    }
}

void ZonelDrawer::drawBodiesEnd(bool) {
    batch().end();
    Util::checkGLErrors(__FILE__, __LINE__, "drawBodiesEnd");
    if (DrawerCore::doc().Zonturing) glDisable(GL_TEXTURE_2D);
}

ZonelDrawer::StandingCopies::StandingCopies() {
    ZonelApp& app = DrawerCore::app();
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    mX0 = cv.x0;
    mY0 = cv.y0;
    mX1 = cv.x1;
    mY1 = cv.y1;
    mCells = app.mZonels;
    if (app.mSelection.empty()) return;
    mCopies = &app.mSelection;
    mTable = app.mSLUT;
    // The table names one copy a place; a place with a copy it does not name is irregular.
    const std::vector<Zonel>& copies = *mCopies;
    const std::int64_t W = ZonelApp::ZONEL_WIDTH;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const Zonel& copy = copies[i];
        const int col = ZonelApp::copyColumn(copy), row = ZonelApp::copyRow(copy);
        if (!cv.contains(col, row)) continue;
        const std::int64_t place = col + row * W;
        if (!mTable || mTable[place] != static_cast<std::int64_t>(i)) mIrregular.emplace(place, nullptr);
    }
    if (mIrregular.empty()) return;
    for (Zonel& copy : *mCopies) {
        const int col = ZonelApp::copyColumn(copy), row = ZonelApp::copyRow(copy);
        if (!cv.contains(col, row) || copy.color[3] == 0) continue;
        const auto it = mIrregular.find(col + row * W);
        if (it != mIrregular.end() && !it->second) it->second = &copy;
    }
}

Zonel* ZonelDrawer::StandingCopies::at(int col, int row) const {
    if (!mCopies || col < mX0 || col >= mX1 || row < mY0 || row >= mY1) return nullptr;
    const std::int64_t place = col + static_cast<std::int64_t>(row) * ZonelApp::ZONEL_WIDTH;
    if (!mIrregular.empty())
        if (const auto it = mIrregular.find(place); it != mIrregular.end()) return it->second;
    if (!mTable) return nullptr;
    const std::int64_t i = mTable[place];
    if (i < 0 || static_cast<std::size_t>(i) >= mCopies->size()) return nullptr;
    Zonel& copy = (*mCopies)[static_cast<std::size_t>(i)];
    // A table entry that names a copy elsewhere (or without a colour) leaves the canvas cell.
    if (ZonelApp::copyColumn(copy) != col || ZonelApp::copyRow(copy) != row || copy.color[3] == 0) return nullptr;
    return &copy;
}

Zonel* ZonelDrawer::StandingCopies::cellAt(int col, int row) const {
    if (mCopies)
        if (Zonel* copy = at(col, row)) return copy;
    if (!mCells || col < mX0 || col >= mX1 || row < mY0 || row >= mY1) return nullptr;
    return &mCells[col + static_cast<std::int64_t>(row) * ZonelApp::ZONEL_WIDTH];
}

bool ZonelDrawer::StandingCopies::offCanvas(const Zonel& copy) const {
    const int col = ZonelApp::copyColumn(copy), row = ZonelApp::copyRow(copy);
    return col < mX0 || col >= mX1 || row < mY0 || row >= mY1;
}

// ---- Grid lines ---------------------------------------------------------------------------------

void ZonelDrawer::drawLines(bool quadLines, bool jitter) {
    Util::checkGLErrors(__FILE__, __LINE__, "drawLines");
    drawLinesBegin(quadLines, currentLineWidth);
    const QMath::Vec4 area = getDrawableArea(renderData, false);
    calcDrawtimeLinePoints(quadLines, jitter);

    const DocData& doc = DrawerCore::doc();
    const bool all = !doc.HideGrid && !doc.halftone;
    int firstCol = static_cast<int>(area.r);
    int firstRow = static_cast<int>(area.g);
    int endCol = static_cast<int>(area.b);
    int endRow = static_cast<int>(area.a);
    clipCells(firstCol, firstRow, endCol, endRow);

    // Each place shows the edges of the cell that stands there once the floating selection is
    // dropped, in the order of the places: drawn twice, or in another order, the edges of a place
    // would not blend as in the document.
    const StandingCopies standing;
    for (int col = firstCol; col < endCol; ++col) {
        for (int row = firstRow; row < endRow; ++row) {
            Zonel* cell = standing.cellAt(col, row);
            if (cell && (all || cell->color[3] != 0)) drawZonelLines(cell, quadLines, false, jitter);
        }
    }
    // Copies off the canvas float on the screen only.
    if (!renderData.exporting)
        for (Zonel& copy : DrawerCore::app().mSelection)
            if (standing.offCanvas(copy) && (all || copy.color[3] != 0)) drawZonelLines(&copy, quadLines, false, jitter);

    if (doc.wrapped) {
        for (TileDrawRef ref : getWrappedZonels(false)) {
            if (!ref.zonel || !(all || ref.zonel->color[3] != 0)) continue;
            ref.inSelection = false;
            ref.quadLines = quadLines;
            ref.jitter = jitter;
            drawZonelLines(ref);
        }
    }
    drawLinesEnd(quadLines);
    Util::checkGLErrors(__FILE__, __LINE__, "drawLines");
}

void ZonelDrawer::drawLinesBegin(bool quadLines, float width) {
    currentLineWidth = width;
    mLineCull = false;
    if (quadLines) startLineCulling();
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    batch().begin(quadLines ? GL_QUADS : GL_LINES);
}

void ZonelDrawer::drawZonelLines(Zonel* zonel, bool quadLines, bool inSelection, bool jitter) {
    drawZonelLines(refOf(zonel, quadLines, inSelection, jitter));
}

void ZonelDrawer::drawZonelLines(TileDrawRef ref) {
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    const int n = std::clamp(numLines(), 0, kMaxOutlinePoints);
    if (n == 0) return;
    const DocData& doc = DrawerCore::doc();
    const QMath::Vec3 c = getPosForZonel(cell->idx, cell->idy) + ref.offset;
    const float scale = doc.halftone ? cell->color[3] / 255.0f * renderData.opacity : 1.0f;
    const QMath::Vec4 grid = edgeColor();

    if (!ref.quadLines) {
        batch().color(grid.r, grid.g, grid.b, grid.a);
        const float shift = ref.inSelection && viewZoom != 0.0f ? 1.0f / viewZoom : 0.0f;
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            const QMath::Vec3 a = getZonelPoint(i, cell->idx, cell->idy) * scale + lineOffsetDirs[i] * shift + c;
            const QMath::Vec3 b = getZonelPoint(i + 1, cell->idx, cell->idy) * scale + lineOffsetDirs[j] * shift + c;
            batch().vertex(a.x, a.y, a.z);
            batch().vertex(b.x, b.y, b.z);
        }
        return;
    }

    const float w = currentLineWidth;
    const int samples = std::clamp(numJitterSamples, 1, 16);
    // With culling on, each quad is placed in the window as the shape of its edge (kept while
    // the outline repeats from cell to cell) at the window position of its first corner moved by
    // its sample's offset; the transform is affine.
    double shift[16][2] = {};
    double margin = kCoverMargin;
    if (mLineCull) {
        for (int s = 0; s < samples; ++s)
            for (int axis = 0; axis < 2; ++axis)
                shift[s][axis] = mLineToWindow[axis][0] * jitterOffsets[s].x + mLineToWindow[axis][1] * jitterOffsets[s].y;
        if (gEdgeShapesOwner != this || gEdgeShapesPass != gLinePass) {
            for (EdgeShape& shape : gEdgeShapes) shape.valid = false;
            gEdgeShapesOwner = this;
            gEdgeShapesPass = gLinePass;
        }
        // Rounding of positions of this size (a few float steps), in window units.
        const double size = std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z) + 4.0 * (1.0 + w);
        double reach = 0.0;
        for (int axis = 0; axis < 2; ++axis)
            reach = std::max(reach, std::fabs(mLineToWindow[axis][0]) + std::fabs(mLineToWindow[axis][1]) +
                                        std::fabs(mLineToWindow[axis][2]));
        margin += 8.0 * 1.1920929e-7 * size * reach;
    }
    const bool asTriangles = mLineCull && gridPiecesAsTriangles();
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const QMath::Vec3 e0 = getZonelPoint(i, cell->idx, cell->idy) * scale;
        const QMath::Vec3 e1 = getZonelPoint(i + 1, cell->idx, cell->idy) * scale;
        const QMath::Vec3 p0 = e0 + c;
        const QMath::Vec3 p1 = e1 + c;
        const QMath::Vec3 d0 = lineOffsetDirs[i] * w;
        const QMath::Vec3 d1 = lineOffsetDirs[j] * w;
        const EdgeShape* shape = nullptr;
        bool triangles = false;
        double originX = 0.0, originY = 0.0;
        if (mLineCull) {
            const QMath::Vec3 span = e1 - e0;
            const float key[12] = {e0.x, e0.y, e0.z, span.x, span.y, span.z, d0.x, d0.y, d0.z, d1.x, d1.y, d1.z};
            EdgeShape& kept = gEdgeShapes[i];
            if (!kept.valid || std::memcmp(kept.key, key, sizeof key) != 0) {
                std::memcpy(kept.key, key, sizeof key);
                const QMath::Vec3 relative[4] = {QMath::Vec3(), d0, span + d1, span};
                for (int k = 0; k < 4; ++k) {
                    const QMath::Vec3& r = relative[k];
                    kept.corner[k].x = mLineToWindow[0][0] * r.x + mLineToWindow[0][1] * r.y + mLineToWindow[0][2] * r.z;
                    kept.corner[k].y = mLineToWindow[1][0] * r.x + mLineToWindow[1][1] * r.y + mLineToWindow[1][2] * r.z;
                }
                buildEdgeShape(kept);
                kept.valid = true;
            }
            shape = &kept;
            triangles = kept.sturdy && asTriangles;
            originX = mLineToWindow[0][0] * p0.x + mLineToWindow[0][1] * p0.y + mLineToWindow[0][2] * p0.z +
                      mLineToWindow[0][3];
            originY = mLineToWindow[1][0] * p0.x + mLineToWindow[1][1] * p0.y + mLineToWindow[1][2] * p0.z +
                      mLineToWindow[1][3];
        }
        for (int s = 0; s < samples; ++s) {
            batch().color(grid.r, grid.g, grid.b, grid.a * jitterWeights[s]);
            int parts = 3;
            if (shape) {
                parts = shapeCoverage(*shape, originX + shift[s][0], originY + shift[s][1], margin, mLineViewport);
                if (parts == 0) continue;
            }
            const float jx = jitterOffsets[s].x;
            const float jy = jitterOffsets[s].y;
            const QMath::Vec3 q0(p0.x + jx, p0.y + jy, p0.z);
            const QMath::Vec3 q1(p0.x + d0.x + jx, p0.y + d0.y + jy, p0.z + d0.z);
            const QMath::Vec3 q2(p1.x + d1.x + jx, p1.y + d1.y + jy, p1.z + d1.z);
            const QMath::Vec3 q3(p1.x + jx, p1.y + jy, p1.z);
            if (triangles) {
                // A convex quad covers the same pixel centres split along either diagonal, so
                // its halves go as the triangles q0 q1 q2 and q0 q2 q3, only those needed.
                batch().begin(GL_TRIANGLES);
                if (parts & 1) {
                    const float half[9] = {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z, q2.x, q2.y, q2.z};
                    batch().vertices(half, 3);
                }
                if (parts & 2) {
                    const float half[9] = {q0.x, q0.y, q0.z, q2.x, q2.y, q2.z, q3.x, q3.y, q3.z};
                    batch().vertices(half, 3);
                }
                continue;
            }
            batch().begin(GL_QUADS);
            // One triangle goes as a quad with its last corner twice: GL splits that into the
            // triangle and one of no area.
            const QMath::Vec3& second = parts == 2 ? q2 : q1;
            const QMath::Vec3& third = parts == 2 ? q3 : q2;
            const QMath::Vec3& fourth = parts == 3 ? q3 : third;
            const float corners[12] = {q0.x,    q0.y,    q0.z,    second.x, second.y, second.z,
                                       third.x, third.y, third.z, fourth.x, fourth.y, fourth.z};
            batch().vertices(corners, 4);
        }
    }
}

void ZonelDrawer::drawLinesEnd(bool) {
    batch().end();
    mLineCull = false;
}

// Grid edges are quads a fraction of a pixel wide at low zoom (and five of them per edge with
// jitter): most cover no pixel centre and so make no fragment, yet each costs GL a vertex
// transform and a triangle set-up. The pass leaves out each half of a quad that holds no pixel
// centre it can write (within the viewport and the scissor box) within a margin far beyond
// rounding; the picture stays the same.
void ZonelDrawer::startLineCulling() {
    GLfloat mv[16], pr[16];
    GLint viewport[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Only affine transforms (an orthographic projection): w stays 1.
    const bool affine = mv[3] == 0.0f && mv[7] == 0.0f && mv[11] == 0.0f && mv[15] == 1.0f && pr[3] == 0.0f &&
                        pr[7] == 0.0f && pr[11] == 0.0f && pr[15] == 1.0f;
    if (!affine || viewport[2] <= 0 || viewport[3] <= 0) return;
    // Column-major: clip = pr * mv * (x, y, z, 1); window = viewport origin + (clip + 1) * size / 2.
    for (int row = 0; row < 2; ++row) {
        double m[4];
        for (int col = 0; col < 4; ++col) {
            double v = 0.0;
            for (int k = 0; k < 4; ++k) v += double(pr[k * 4 + row]) * double(mv[col * 4 + k]);
            m[col] = v;
        }
        const double half = 0.5 * viewport[2 + row];
        for (int col = 0; col < 4; ++col) mLineToWindow[row][col] = m[col] * half;
        mLineToWindow[row][3] += half + viewport[row];
        for (const double v : mLineToWindow[row])
            if (!std::isfinite(v)) return;
    }
    // A redraw of part of a frame writes only within its scissor box.
    if (glIsEnabled(GL_SCISSOR_TEST)) {
        GLint box[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        const GLint x0 = std::max(viewport[0], box[0]);
        const GLint y0 = std::max(viewport[1], box[1]);
        const GLint x1 = std::min(viewport[0] + viewport[2], box[0] + std::max(0, box[2]));
        const GLint y1 = std::min(viewport[1] + viewport[3], box[1] + std::max(0, box[3]));
        viewport[0] = x0;
        viewport[1] = y0;
        viewport[2] = std::max(0, x1 - x0);
        viewport[3] = std::max(0, y1 - y0);
    }
    std::copy(viewport, viewport + 4, mLineViewport);
    mLineCull = true;
    ++gLinePass;
}

void ZonelDrawer::calcDrawtimeLinePoints(bool quadLines, bool jitter) {
    ScopedBlock block("calcDrawtimeLinePoints");
    lineBufferReset();
    const int n = std::clamp(numLines(), 0, kMaxOutlinePoints);
    if (n == 0) return;
    const DocData& doc = DrawerCore::doc();
    QMath::Vec4 a = DrawerCore::app().getGridColor();
    a.a *= renderData.lightUpGrid ? renderData.lightUpAmount : renderData.opacity;

    if (!quadLines) {
        for (int i = 0; i < n; ++i) {
            addLineVertexAndColor(getZonelPoint(i, 0, 0), a);
            addLineVertexAndColor(getZonelPoint(i + 1, 0, 0), a);
        }
        return;
    }
    const int samples = jitter ? std::clamp(numJitterSamples, 1, 16) : 1;
    const float w = currentLineWidth;
    for (int s = 0; s < samples; ++s) {
        QMath::Vec4 colour = a;
        if (jitter) colour.a *= jitterWeights[s];
        if (doc.halftone) colour.a = 1.0f;
        const QMath::Vec3 J(jitterOffsets[s].x, jitterOffsets[s].y, 0.0f);
        for (int i = 0; i < n; ++i) {
            const QMath::Vec3 p0 = getZonelPoint(i, 0, 0);
            const QMath::Vec3 p1 = getZonelPoint(i + 1, 0, 0);
            addLineVertexAndColor(p0 + J, colour);
            addLineVertexAndColor(p0 + lineOffsetDirs[i] * w + J, colour);
            addLineVertexAndColor(p1 + lineOffsetDirs[(i + 1) % n] * w + J, colour);
            addLineVertexAndColor(p1 + J, colour);
        }
    }
}

// ---- Painted edge lines ---------------------------------------------------------------------------

void ZonelDrawer::drawCustomLines(bool exporting) {
    ScopedBlock block("drawCustomLines");
    ZonelApp& app = DrawerCore::app();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setupBlendMode(exporting);
    glDisable(GL_TEXTURE_2D);
    Util::checkGLErrors(__FILE__, __LINE__, "drawCustomLines");
    if (!app.mLineWidths || !app.mLineColors) return;

    const int n = std::clamp(numLines(), 0, kLinesPerZonel);
    const int limitCount = std::max(1, numLines());
    DrawerCore::CanvasRect canvas = DrawerCore::canvas();
    clipCells(canvas.x0, canvas.y0, canvas.x1, canvas.y1);
    const std::size_t slotCount = ZonelApp::lineSlotCount();
    batch().begin(GL_QUADS);
    for (int col = canvas.x0; col < canvas.x1; ++col) {
        for (int row = canvas.y0; row < canvas.y1; ++row) {
            const std::size_t base =
                (static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * ZonelApp::ZONEL_WIDTH) * kLinesPerZonel;
            for (int k = 0; k < n; ++k) {
                const std::size_t slot = base + static_cast<std::size_t>(k);
                if (slot >= slotCount) break;
                const signed char width = app.mLineWidths[slot];
                if (width == 0) continue;
                QMath::Vec3 p0, p1, d0, d1;
                getZonelLine(col, row, k, p0, p1, d0, d1);
                const QMath::Vec3 c = getPosForZonel(col, row);
                p0 += c;
                p1 += c;
                if ((p0 - p1).length() < 0.01f) continue;
                const float w = width / 255.0f;
                const float w0 = std::min(w, lineOffsetLimits[k]);
                const float w1 = std::min(w, lineOffsetLimits[(k + 1) % limitCount]);
                const unsigned char* rgba = reinterpret_cast<const unsigned char*>(&app.mLineColors[slot]);
                batch().color(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f * renderData.opacity);
                const QMath::Vec3 q0 = p0 + d0 * w0;
                const QMath::Vec3 q1 = p1 + d1 * w1;
                batch().vertex(p0.x, p0.y, p0.z);
                batch().vertex(q0.x, q0.y, q0.z);
                batch().vertex(q1.x, q1.y, q1.z);
                batch().vertex(p1.x, p1.y, p1.z);
            }
        }
    }
    batch().end();
    Util::checkGLErrors(__FILE__, __LINE__, "drawCustomLines");
}

// ---- Textures on top ----------------------------------------------------------------------------

void ZonelDrawer::drawOnTopTextures() {
    const DocData& doc = DrawerCore::doc();
    if (!doc.Zonturing) return;
    ScopedBlock block("drawOnTopTextures");
    Util::checkGLErrors(__FILE__, __LINE__, "drawOnTopTextures");
    Texturer* library = texturer();
    if (library) {
        const int count = textureCount();
        for (TileDrawList& list : tileLists) {
            for (int t = 0; t < count; ++t) {
                if (!onTopMode(tileModeOf(t))) continue;
                library->setupStateForTexture(t);
                const std::uint8_t blend = library->getBlendMode(t);
                batch().begin(GL_QUADS);
                for (uint32_t i = 0; i < list.count; ++i) {
                    const TileDrawRef& ref = list.items[i];
                    const Zonel* cell = ref.zonel;
                    if (!cell || cell->texID != t) continue;
                    QMath::Vec4 colour = cell->getColor();
                    if (blend == Texturer::Subtract) {
                        colour = QMath::Vec4(colour.r * colour.a, colour.g * colour.a, colour.b * colour.a, 1.0f);
                    } else if (blend == Texturer::Decal) {
                        colour = QMath::Vec4(1.0f, 1.0f, 1.0f, 1.0f);
                    }
                    // Where the ref stands: a copy across a wrapped canvas's edge is shifted.
                    quadat(getPosForZonel(ref.col, ref.row) + ref.offset, colour, static_cast<unsigned char>(t));
                }
                batch().end();
                library->resetTextureState();
            }
        }
    }
    glDisable(GL_TEXTURE_2D);
    Util::checkGLErrors(__FILE__, __LINE__, "drawOnTopTextures");
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void ZonelDrawer::quadat(QMath::Vec3 position, QMath::Vec4 color, unsigned char texture) {
    Texturer* library = texturer();
    const QMath::Matrix inverse = library ? library->getTextureMatrixInverse(texture) : QMath::Matrix();
    const float alpha = DrawerCore::doc().halftone ? 1.0f : color.a * renderData.opacity;
    batch().color(color.r, color.g, color.b, alpha);
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const float* m = inverse.m;
    for (const auto& uv : kCorners) {
        const float u = uv[0];
        const float v = uv[1];
        batch().texCoord(u, v);
        batch().vertex(m[0] * u + m[4] * v + m[12] + position.x, m[1] * u + m[5] * v + m[13] + position.y, position.z);
    }
}

// ---- Glow layer -----------------------------------------------------------------------------------

void ZonelDrawer::drawGlow(int width, int height, float zoom, float panX, float panY, bool exporting, int sampling,
                           bool direct) {
    ScopedBlock block("drawGlowZonelDrawer");
    const DocData& doc = DrawerCore::doc();
    if (doc.glowDisabled) return;
    if (exporting && zoom > 0.0f) {
        // The glow area follows the tile at any zoom, whole or fractional.
        panX = std::round(panX * zoom) / zoom;
        panY = std::round(panY * zoom) / zoom;
    }
    const int s = std::max(1, sampling);
    glViewport(0, 0, (width + s - 1) / s, (height + s - 1) / s);

    RenderData frame;
    frame.width = width;
    frame.height = height;
    frame.zoom = zoom;
    frame.panX = panX;
    frame.panY = panY;
    frame.exporting = frame.lightUpGrid = frame.texturing = frame.noPixelSnap = frame.onScreen = false;
    frame.noTextures = frame.directGlow = frame.glowOnly = frame.applyCanvasMask = frame.turbo = false;
    frame.opacity = 1.0f;
    frame.lightUpAmount = 1.0f;
    const QMath::Vec4 area = getDrawableArea(frame, true);

    const bool inverted = direct && doc.glowInvert;
    if (inverted) RenderGL::blendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    drawGlowBegin(exporting, direct);
    const std::vector<TileDrawRef> copies = getWrappedZonels(true);

    int firstCol = static_cast<int>(area.r);
    int firstRow = static_cast<int>(area.g);
    int endCol = static_cast<int>(area.b);
    int endRow = static_cast<int>(area.a);
    clipCells(firstCol, firstRow, endCol, endRow);
    // Each place glows with the cell that stands there once the selection is dropped.
    const StandingCopies standing;
    for (int col = firstCol; col < endCol; ++col) {
        for (int row = firstRow; row < endRow; ++row) {
            Zonel* cell = standing.cellAt(col, row);
            if (cell && cell->color[3] != 0) drawZonelGlow(cell, exporting);
        }
    }
    if (!exporting)
        for (Zonel& copy : DrawerCore::app().mSelection)
            if (standing.offCanvas(copy)) drawZonelGlow(&copy, exporting);
    for (const TileDrawRef& copy : copies) drawZonelGlow(copy);

    drawGlowEnd(exporting);
    if (inverted) RenderGL::blendEquationSeparate(GL_FUNC_ADD, GL_MAX);
}

void ZonelDrawer::drawGlowBegin(bool, bool direct) {
    const DocData& doc = DrawerCore::doc();
    std::fill(std::begin(gGlowEnabled), std::end(gGlowEnabled), true);
    if (Texturer* library = texturer()) {
        const std::size_t count = std::min<std::size_t>(library->textures.size(), 256);
        for (std::size_t i = 0; i < count; ++i) gGlowEnabled[i] = !(doc.Zonturing && library->textures[i].noGlow);
    }
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_BLEND);
    if (direct)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        RenderGL::blendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ZERO);
    glEnable(GL_TEXTURE_2D);
    ZonelApp& app = DrawerCore::app();
    glBindTexture(GL_TEXTURE_2D, app.mContexts[app.mCurrentContext].glowTexture);
    batch().begin(GL_QUADS);
}

void ZonelDrawer::drawZonelGlow(Zonel* zonel, bool exporting) {
    TileDrawRef ref;
    ref.zonel = zonel;
    ref.col = 0;
    ref.row = 0;
    ref.quadLines = exporting;
    drawZonelGlow(ref);
}

void ZonelDrawer::drawZonelGlow(TileDrawRef ref) {
    const Zonel* cell = ref.zonel;
    if (!cell || cell->color[3] == 0 || !gGlowEnabled[cell->texID]) return;
    const DocData& doc = DrawerCore::doc();
    float r = cell->color[0];
    float g = cell->color[1];
    float b = cell->color[2];
    if (doc.glowInvert) {
        r = 255.0f - r;
        g = 255.0f - g;
        b = 255.0f - b;
    }
    if ((r + g + b) * 0.33333f < 2.55f) return;
    const float alpha = doc.glowAmount / (doc.glowRadius * 0.125f + 1.0f) * 0.003921569f * cell->color[3];
    batch().color(r * 0.003921569f, g * 0.003921569f, b * 0.003921569f, alpha);
    const QMath::Vec3 c = getPosForZonel(cell->idx, cell->idy) + ref.offset;
    const float R = doc.glowRadius;
    batch().texCoord(0.0f, 1.0f);
    batch().vertex(c.x - R, c.y - R, c.z);
    batch().texCoord(1.0f, 1.0f);
    batch().vertex(c.x + R, c.y - R, c.z);
    batch().texCoord(1.0f, 0.0f);
    batch().vertex(c.x + R, c.y + R, c.z);
    batch().texCoord(0.0f, 0.0f);
    batch().vertex(c.x - R, c.y + R, c.z);
}

void ZonelDrawer::drawGlowEnd(bool) {
    batch().end();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
}

// ---- Other operations ---------------------------------------------------------------------------

QMath::Vec4 ZonelDrawer::modColorToSelected(QMath::Vec4 color) {
    const float t = DrawerCore::app().mTime;
    const QMath::Vec4 hsv = QMath::Vec4::RGBToHSV(color);
    const float s = std::clamp(hsv.g, 0.05f, 0.95f);
    const float v = std::clamp(hsv.b, 0.05f, 0.95f);
    QMath::Vec4 out = color;
    out.setSaturation(s + 0.05f * std::sin(9.0f * t));
    out.setValue(v + 0.05f * std::sin(10.0f * t));
    out.a = color.a;
    return out;
}

void ZonelDrawer::drawSquareGrid() {
    glLineWidth(1.0f);
    glColor3f(0.5f, 0.5f, 0.5f);
    batch().begin(GL_LINES);
    for (int i = 0; i < 200; ++i) {
        batch().vertex(0.0f, -static_cast<float>(i));
        batch().vertex(200.0f, -static_cast<float>(i));
        batch().vertex(static_cast<float>(i), 0.0f);
        batch().vertex(static_cast<float>(i), -200.0f);
    }
    batch().end();
}

bool ZonelDrawer::update(float) { return false; }
int ZonelDrawer::getPrimitiveType() { return GL_QUADS; }

// ---- Texture coordinates ------------------------------------------------------------------------

QMath::Vec3* ZonelDrawer::zonformTexCoord(const QMath::Vec3& p, const QMath::Vec3& centre, bool global,
                                          const QMath::Matrix& m) {
    QMath::Vec3 q = p;
    if (global) {
        q.x += centre.x;
        q.y += centre.y;
    }
    gHexCoord = QMath::Vec3(m.m[0] * q.x + m.m[4] * q.y + m.m[12], m.m[1] * q.x + m.m[5] * q.y + m.m[13], m.m[14]);
    return &gHexCoord;
}

QMath::Vec3* ZonelDrawer::flatZonformTexCoord(const QMath::Vec3& p, const QMath::Vec3& centre, const QMath::Matrix& m) {
    return zonformTexCoord(p, centre, false, m);
}

QMath::Vec3* ZonelDrawer::globalZonformTexCoord(const QMath::Vec3& p, const QMath::Vec3& centre,
                                                const QMath::Matrix& m) {
    return zonformTexCoord(p, centre, true, m);
}
