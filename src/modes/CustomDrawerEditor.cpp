// The Custom mode's shape editor: the small GL view in the settings panel that shows the tile
// among its neighbouring copies, picking and dragging points, snapping them onto the copies of
// other points, moving the whole outline, panning and zooming.

#include "foundation/GLIncludes.h"

#include "modes/CustomDrawer.h"

#include "drawers/DrawerCore.h"
#include "drawers/DrawerGLWidget.h"
#include "foundation/Profiler.h"
#include "foundation/UtilBridge.h"
#include "modes/CustomDrawerWidget.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The view shows y from -1.2 z to 1.2 z.
constexpr float kViewHalfHeight = 1.2f;
// A press picks the nearest point strictly closer than this, whatever the zoom.
constexpr float kPickRadius = 0.2f;

float distance(const QMath::Vec3& a, const QMath::Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ---- View mapping ------------------------------------------------------------------------------

namespace {

// The editor view's size in logical pixels, the unit of the mouse positions: the panel's view
// when there is one, else the size stored at the last drawing.
QSizeF editorViewSize(DrawerUIBase* ui, int storedWidth, int storedHeight) {
    if (auto* panel = dynamic_cast<ZonelDrawerWidget*>(ui); panel && panel->glWidget)
        return QSizeF(panel->glWidget->width(), panel->glWidget->height());
    return QSizeF(storedWidth, storedHeight);
}

}  // namespace

float CustomDrawer::editorPixelSize() {
    float h = static_cast<float>(editorViewSize(ui, glViewportWidth, glViewportHeight).height());
    if (!(h > 0.0f)) h = 1.0f;
    return 2.0f * kViewHalfHeight * mEditorZoom / h;
}

QMath::Vec3 CustomDrawer::editorMouseWorld(bool clampToView) {
    const QMath::Vec3 m = ui->getMousePosInGLWidget(clampToView);
    const QSizeF view = editorViewSize(ui, glViewportWidth, glViewportHeight);
    const float aspect = view.height() > 0.0 ? static_cast<float>(view.width() / view.height()) : 1.0f;
    return {m.x * aspect * kViewHalfHeight * mEditorZoom - mEditorPanX,
            m.y * kViewHalfHeight * mEditorZoom - mEditorPanY, 0.0f};
}

// ---- Drawing -----------------------------------------------------------------------------------

void CustomDrawer::drawInterfaceGL() {
    // The preset icons are drawn from the preset records, in the view's context, at its first
    // paint after the preset box was filled.
    if (auto* panel = dynamic_cast<CustomDrawerWidget*>(ui)) panel->renderPendingPresetIcons();
    if (DrawerCore::app().getCurrentDrawer() != this) return;
    ScopedBlock block("drawInterfaceGL");

    const int w = std::max(1, glViewportWidth);
    const int h = std::max(1, glViewportHeight);
    const float z = mEditorZoom;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    // The view stays opaque: the tiles blend their colour, never the view's alpha.
    if (glBlendFuncSeparate)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double c = static_cast<double>(w) * kViewHalfHeight / h * z;
    glOrtho(-c, c, -kViewHalfHeight * z, kViewHalfHeight * z, -5.0, 5.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(mEditorPanX, mEditorPanY, 0.0f);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);

    // Point markers: a grey square, and inside it a white one for the selected point.
    VertexBatch& b = batch();
    b.begin(GL_QUADS);
    for (int i = 0; i < mNumPoints; ++i) {
        const QMath::Vec3 p = mPoints[i];
        for (int pass = 0; pass < 2; ++pass) {
            const float s = (pass == 0 ? 18.0f : 10.0f) / static_cast<float>(h) * z;
            const float grey = pass == 1 && i == mSelectedPoint ? 1.0f : 0.5f;
            b.color(grey, grey, grey, 1.0f);
            b.vertex(p.x + s, p.y + s);
            b.vertex(p.x - s, p.y + s);
            b.vertex(p.x - s, p.y - s);
            b.vertex(p.x + s, p.y - s);
        }
    }
    b.end();

    // The tile among its neighbours, each cell with its own flips and rotation.
    for (int r = -1; r <= 1; ++r) {
        for (int col = -2; col <= 2; ++col) {
            const QMath::Vec3 centre = getPosForZonel(col, r);
            const bool home = col == 0 && r == 0;
            glLineWidth(home ? 2.0f : 1.0f);
            b.begin(GL_LINES);
            const float grey = home ? 1.0f : 0.5f;
            b.color(grey, grey, grey, 1.0f);
            for (int m = 0; m < mNumPoints; ++m) {
                const QMath::Vec3 p0 = centre + getZonelPoint(m, col, r);
                const QMath::Vec3 p1 = centre + getZonelPoint(m + 1, col, r);
                b.vertex(p0.x, p0.y);
                b.vertex(p1.x, p1.y);
            }
            b.end();

            const QMath::Vec4& tint = mTileColors[(col + 3) % 3 + 3 * (r + 1)];
            b.begin(GL_TRIANGLES);
            b.color(tint.r, tint.g, tint.b, 0.5f);
            for (int i = 0; i < mMeshVertexCount; ++i) {
                const QMath::Vec3 p = centre + getTessPoint(i, col, r);
                b.vertex(p.x, p.y);
            }
            b.end();
        }
    }
    glLineWidth(1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}

// ---- Mouse -------------------------------------------------------------------------------------

void CustomDrawer::mousePressEvent(float x, float y, bool, bool) {
    mouseX = static_cast<int32_t>(x);
    mouseY = static_cast<int32_t>(y);
    mPanning = DrawerCore::app().mSpaceDown;
    // A press starts a new drag or none; an earlier drag whose release never came ends here.
    mDragging = false;
    const QMath::Vec3 at = editorMouseWorld(true);
    float best = kPickRadius;
    int picked = -1;
    for (int i = 0; i < mNumPoints; ++i) {
        const float d = distance(mPoints[i], at);
        if (d < best) {
            best = d;
            picked = i;
        }
    }
    if (picked >= 0) {
        mSelectedPoint = picked;
        mDragging = true;
    }
    ui->updateUI();
    ui->drawGL();
}

void CustomDrawer::mouseMoveEvent(float x, float y) {
    ZonelApp& app = DrawerCore::app();
    const float dx = x - static_cast<float>(mouseX);
    const float dy = -(y - static_cast<float>(mouseY));
    mouseX = static_cast<int32_t>(x);
    mouseY = static_cast<int32_t>(y);
    // A drag keeps the panning it had at its press.
    if (!mDragging) mPanning = app.mSpaceDown;
    const float pixel = editorPixelSize();
    if (mPanning) {
        mEditorPanX += dx * pixel;
        mEditorPanY += dy * pixel;
        ui->drawGL();
        return;
    }
    if (!mDragging) return;
    if (controlDown) {
        const QMath::Vec3 by(dx * pixel, dy * pixel, 0.0f);
        for (int i = 0; i < mNumPoints; ++i) mPoints[i] += by;
        std::printf("drag by %.2f, %.2f\n", by.x, by.y);
    } else {
        if (mSelectedPoint < 0 || mSelectedPoint >= mNumPoints) return;
        mPoints[mSelectedPoint] = editorMouseWorld(true);
        snapPoint(mSelectedPoint, app.mShiftDown, 0.1f);
    }
    syncShape();
    recalcLines();
    Util::redrawMainViewport(true, true);
    ui->updateUI();
    ui->drawGL();
    app.setNeedsSave();
}

void CustomDrawer::mouseReleaseEvent(float x, float y, bool) {
    mouseX = static_cast<int32_t>(x);
    mouseY = static_cast<int32_t>(y);
    mDragging = false;
}

// ---- Snapping ----------------------------------------------------------------------------------

void CustomDrawer::snapPoint(int index, bool moveOthers, float radius) {
    if (index < 0 || index >= mNumPoints) return;
    const float reach = radius * mEditorZoom;
    const QMath::Vec3 p = mPoints[index];
    float best = reach;
    bool found = false;
    QMath::Vec3 nearest;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            const QMath::Vec3 c = getPosForZonel(dc, dr);
            // Where a tile point must lie for this cell's copy of it to land on p.
            const Transform t = cellTransform(dc, dr);
            const QMath::Vec3 rel = p - c;
            const float det = t.m0 * t.m3 - t.m1 * t.m2;
            const bool invertible = det != 0.0f && std::isfinite(det);
            const QMath::Vec3 local = invertible ? QMath::Vec3((t.m3 * rel.x - t.m1 * rel.y) / det,
                                                               (-t.m2 * rel.x + t.m0 * rel.y) / det, 0.0f)
                                                 : rel;
            for (int m = 0; m < mNumPoints; ++m) {
                if (m == index) continue;
                const QMath::Vec3 q = c + getZonelPoint(m, dc, dr);
                const float d = distance(p, q);
                if (!(d < best)) continue;
                if (moveOthers) {
                    // Every other point within reach is pulled; the reach stays as it was.
                    if (invertible) mPoints[m] = local;
                } else {
                    best = d;
                    nearest = q;
                    found = true;
                }
            }
        }
    }
    if (!moveOthers && found) mPoints[index] = QMath::Vec3(nearest.x, nearest.y, 0.0f);
}

void CustomDrawer::resnap() {
    bool moved = false;
    for (int i = 0; i < mNumPoints; ++i) {
        const QMath::Vec3 before = mPoints[i];
        snapPoint(i, false, 0.1f);
        if (mPoints[i].x != before.x || mPoints[i].y != before.y) moved = true;
    }
    syncShape();
    recalcLines();
    Util::redrawMainViewport(true, false);
    ui->updateUI();
    ui->drawGL();
    // A snapped point is an edit of the document's shape like a drag.
    if (moved) DrawerCore::app().setNeedsSave();
}

// ---- Zoom and typed coordinates ----------------------------------------------------------------

void CustomDrawer::zoomIn() {
    if (mEditorZoom > 0.02f) mEditorZoom /= 1.414f;
    ui->drawGL();
}

void CustomDrawer::zoomOut() {
    if (mEditorZoom < 1.5f) mEditorZoom *= 1.414f;
    ui->drawGL();
}

void CustomDrawer::setSelectedPointPos(QMath::Vec3 p) {
    if (mSelectedPoint < 0 || mSelectedPoint >= mNumPoints) return;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    mPoints[mSelectedPoint] = QMath::Vec3(p.x, p.y, 0.0f);
    DrawerCore::app().setNeedsSave();  // a shape edit, as a drag of the point is
}
