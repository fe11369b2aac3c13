// What is drawn over the scene: the mask outside the export area, the marching-ants outline of
// the floating selection and the outlines of the tool overlay, through the vertex batch.
// Compatibility profile.

#include "foundation/GLIncludes.h"

#include "drawers/ZonelDrawer.h"

#include "drawers/DrawerCore.h"
#include "foundation/Profiler.h"
#include "foundation/UtilGL.h"

#include <algorithm>
#include <cstdint>

namespace {
// 0x1F1F rotated left by step mod 16 bits: the dashes move one bit per step.
GLushort antsPattern(int step) {
    const unsigned r = static_cast<unsigned>(step) % 16u;
    const unsigned base = 0x1F1Fu;
    return static_cast<GLushort>(((base << r) | (base >> (16u - r))) & 0xFFFFu);
}
}  // namespace

void ZonelDrawer::drawCanvasMask(RenderData frame) {
    ScopedBlock block("drawCanvasMask");
    if (!(frame.zoom > 0.0f)) return;
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    // Rectangle textures are only ever on while framebuffer objects are used; switching them off
    // either way is harmless.
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    CHECK_GL_ERRORS();

    const float zoom = frame.zoom;
    const float half = std::max(frame.width, frame.height) / zoom * 0.5f;
    const float left = -frame.panX - half;
    const float rightEdge = -frame.panX + half;
    const float bottomEdge = -frame.panY - half;
    const float top = -frame.panY + half;
    const QMath::Vec3 size = getExportSizeForResolution(zoom);
    const QMath::Vec3 tl = getExportTopLeft();
    const float right = tl.x + size.x / zoom;
    const float bottom = tl.y - size.y / zoom;
    const float z = 0.5f / zoom;

    // On the canvas the area outside is grey. A frame that asks its producer for the mask (the
    // export preview's) is shown over a checkerboard: there it is cleared to transparent, so that
    // the checkerboard shows around the document (blending is off).
    if (frame.applyCanvasMask)
        glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    else
        glColor4f(0.4f, 0.4f, 0.4f, 1.0f);
    batch().begin(GL_QUADS);
    auto quad = [z](float x0, float y0, float x1, float y1) {
        batch().vertex(x0, y0, z);
        batch().vertex(x1, y0, z);
        batch().vertex(x1, y1, z);
        batch().vertex(x0, y1, z);
    };
    if (tl.x > left) quad(left, bottomEdge, tl.x, top);
    if (right < rightEdge) quad(right, bottomEdge, rightEdge, top);
    if (tl.y < top) quad(tl.x - 1.0f, tl.y, right + 1.0f, top);
    if (bottom > bottomEdge) quad(tl.x - 1.0f, bottomEdge, right + 1.0f, bottom);
    batch().end();

    CHECK_GL_ERRORS();
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
}

void ZonelDrawer::drawSelectionOutline() {
    ScopedBlock block("drawSelectionOutline");
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    const float t = quickprof::Profiler::processSeconds();
    const int step = static_cast<int>(t * 12.0f);

    auto segments = [this]() {
        batch().begin(GL_LINES);
        for (const QMath::Vec3& p : selectionOutline) batch().vertex(p.x, p.y, p.z);
        batch().end();
    };

    glLineWidth(2.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    segments();

    const float zoomSteps = DrawerCore::doc().zoom / 20.0f;
    const int factor = zoomSteps > 3.0f ? 3 : (zoomSteps > 0.0f ? static_cast<int>(zoomSteps) : 0);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(factor, antsPattern(step));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(0.0f, 0.0f, 0.0f);
    segments();
    glDisable(GL_LINE_STIPPLE);
    glLineWidth(2.0f);
}

// Every mode's line pass takes its colour from edgeColor, which gives the held colour here; edges
// a mode draws without a colour of their own take GL's current colour, set to the same.
void ZonelDrawer::drawOutlines(const std::vector<Zonel*>& cells, QMath::Vec4 colour) {
    mOutlineColor = colour;
    mOutlining = true;
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    batch().begin(GL_LINES);
    for (Zonel* cell : cells) drawZonelLines(cell, false, true, false);
    drawLinesEnd(false);
    mOutlining = false;
}

QMath::Vec4 ZonelDrawer::edgeColor(float gridAlpha) const {
    if (mOutlining) return mOutlineColor;
    QMath::Vec4 grid = DrawerCore::app().getGridColor();
    grid.a *= gridAlpha;
    return grid;
}
