// The "Custom" display mode: construction, point edits, replacing the whole shape, new
// documents.

#include "modes/CustomDrawer.h"
#include "modes/CustomDrawerWidget.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Loggin.h"
#include "foundation/Settings.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilColor.h"
#include "foundation/UtilStrings.h"

#include <algorithm>
#include <cmath>

CustomDrawer::CustomDrawer() : CustomDrawer(canMakePanelWidget() ? new CustomDrawerWidget() : nullptr) {}

CustomDrawer::CustomDrawer(DrawerUIBase* panel) : ZonelDrawer(panel) {
    for (auto& byRow : mEdgeNeighbors)
        for (auto& byCol : byRow) std::fill(std::begin(byCol), std::end(byCol), -1);
    mSelectedPoint = -1;
    mDragging = false;
    updateTransforms();
    resetToNew();
    // The base told the panel its mode while this was not yet a CustomDrawer; tell it again now.
    ui->setDrawer(this);
    ui->updateUI();
}

std::string CustomDrawer::getName() { return "Custom"; }

// ---- Point edits ------------------------------------------------------------------------------

void CustomDrawer::finishEdit() {
    syncShape();
    recalcLines();
    ui->updateUI();
    DrawerCore::app().setNeedsSave();
}

void CustomDrawer::addPoint(QMath::Vec3 p, int index) {
    if (mNumPoints >= kMaxPoints) return;
    if (index < 0 || index >= mNumPoints || mNumPoints == 0) index = mNumPoints;
    for (int i = mNumPoints; i > index; --i) mPoints[i] = mPoints[i - 1];
    mPoints[index] = p;
    ++mNumPoints;
    mSelectedPoint = index;
    finishEdit();
}

void CustomDrawer::removePoint(int index) {
    if (mNumPoints == 0) return;
    if (index == -1) index = mNumPoints - 1;
    if (index < 0 || index >= mNumPoints) return;
    for (int i = index; i + 1 < mNumPoints; ++i) mPoints[i] = mPoints[i + 1];
    --mNumPoints;
    if (mSelectedPoint < 0 || mSelectedPoint >= mNumPoints) mSelectedPoint = mNumPoints > 0 ? mNumPoints - 1 : 0;
    finishEdit();
}

bool CustomDrawer::liesBetweenNeighbours(int i) const {
    if (mNumPoints < 4) return false;
    const QMath::Vec3 a = mPoints[(i + mNumPoints - 1) % mNumPoints];
    const QMath::Vec3 p = mPoints[i];
    const QMath::Vec3 b = mPoints[(i + 1) % mNumPoints];
    const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
    const double apx = double(p.x) - a.x, apy = double(p.y) - a.y;
    const double length2 = abx * abx + aby * aby;
    // Midpoints of midpoints are a float rounding off the line; a millionth of the shape's unit
    // is far below anything drawn.
    constexpr double kOffLine = 1e-6;
    if (length2 <= kOffLine * kOffLine) return apx * apx + apy * apy <= kOffLine * kOffLine;
    const double along = (apx * abx + apy * aby) / length2;
    const double off = std::abs(apx * aby - apy * abx) / std::sqrt(length2);
    return along >= 0.0 && along <= 1.0 && off <= kOffLine;
}

void CustomDrawer::setNumPoints(int n) {
    n = std::clamp(n, 0, static_cast<int>(kMaxPoints));
    if (n == mNumPoints) return;
    // Every step is an edit of its own in effect; the outline data is rebuilt once at the end.
    while (mNumPoints < n) {
        QMath::Vec3 p;
        int at = mNumPoints;
        if (mNumPoints >= 2) {
            const int s = std::clamp(mSelectedPoint, 0, mNumPoints - 1);
            const QMath::Vec3 a = mPoints[s];
            const QMath::Vec3 b = mPoints[(s + 1) % mNumPoints];
            p = (a + b) * 0.5f;
            at = s + 1;
        }
        for (int i = mNumPoints; i > at; --i) mPoints[i] = mPoints[i - 1];
        mPoints[at] = p;
        ++mNumPoints;
        mSelectedPoint = at;
    }
    // Shrinking takes first the points that lie on the straight line between their neighbours,
    // from the selected one on: they change nothing of the outline, so a count raised and lowered
    // again gives the shape back instead of removing its corners. Without such points the
    // selected point goes.
    while (mNumPoints > n) {
        const int s = std::clamp(mSelectedPoint, 0, mNumPoints - 1);
        int at = s;
        for (int k = 0; k < mNumPoints; ++k) {
            const int i = (s + k) % mNumPoints;
            if (liesBetweenNeighbours(i)) {
                at = i;
                break;
            }
        }
        for (int i = at; i + 1 < mNumPoints; ++i) mPoints[i] = mPoints[i + 1];
        --mNumPoints;
        if (at < mSelectedPoint) --mSelectedPoint;
        if (mSelectedPoint < 0 || mSelectedPoint >= mNumPoints) mSelectedPoint = mNumPoints > 0 ? mNumPoints - 1 : 0;
    }
    finishEdit();
}

void CustomDrawer::setSelectedPoint(int index) {
    if (mNumPoints == 0) {
        mSelectedPoint = 0;
        return;
    }
    mSelectedPoint = std::clamp(index, 0, mNumPoints - 1);
}

void CustomDrawer::syncShape() { mShape.points.assign(mPoints, mPoints + mNumPoints); }

std::pair<QMath::Vec3, QMath::Vec3> CustomDrawer::getShapeBounds() const {
    return CustomShape::boundsOf(mPoints, mNumPoints);
}

// ---- Replacing the whole shape ------------------------------------------------------------------

void CustomDrawer::commitShape(const CustomShape& shape) {
    const std::string name = shape.name;
    mShape = shape;
    mShape.name = name;
    mShape.clampToRanges();
    mNumPoints = std::min(static_cast<int>(shape.points.size()), static_cast<int>(kMaxPoints));
    for (int i = 0; i < mNumPoints; ++i) mPoints[i] = QMath::Vec3(shape.points[i].x, shape.points[i].y, shape.points[i].z);
    syncShape();
    if (mSelectedPoint < 0 || mSelectedPoint >= mNumPoints) mSelectedPoint = mNumPoints > 0 ? mNumPoints - 1 : 0;
    // The outline data and the neighbour table are computed through the transforms.
    updateTransforms();
    recalcLines();
}

bool CustomDrawer::setShape(CustomShape shape, bool quiet) {
    if (!shape.isFinite()) {
        Loggin::instance()(LogLevel::Warn, "Refusing a custom shape with numbers that are not finite\n");
        return false;
    }
    if (shape.points.size() > static_cast<std::size_t>(kMaxPoints)) shape.points.resize(kMaxPoints);
    commitShape(shape);
    if (!quiet) ui->updateUI();
    return true;
}

void CustomDrawer::reset() {
    const int n = mNumPoints;
    for (int i = 0; i < n; ++i) {
        const double a = (i + 0.5) / n * 6.28318;
        mPoints[i] = QMath::Vec3(static_cast<float>(std::cos(a)) * 0.6666667f, static_cast<float>(std::sin(a)) * 0.6666667f,
                                 0.0f);
    }
    mShape.rowOffset = 0.5f;
    mShape.columnAspect = 1.0f;
    syncShape();
    ui->updateUI();
    recalcLines();
    DrawerCore::app().setNeedsSave();
    Util::redrawMainViewport(true, false);
}

// ---- New document ------------------------------------------------------------------------------

void CustomDrawer::readTileColors() {
    Settings& settings = Settings::instance();
    for (int k = 1; k <= 9; ++k) {
        const std::string key = Util::stringWithFormat("customTile%i", k);
        std::string text;
        // Built before the settings file was read (tools, tests), or a key that is missing or no
        // colour: opaque white.
        mTileColors[k - 1] = QMath::Vec4(1.0f, 1.0f, 1.0f, 1.0f);
        if (!settings.loadAttempted || !settings.getValue(key, text)) continue;
        if (Util::isColorText(text))
            mTileColors[k - 1] = Util::colorFromHex(text);
        else
            Loggin::instance()(LogLevel::Warn, "The setting %s is not a colour: %s\n", key.c_str(), text.c_str());
    }
}

void CustomDrawer::resetToNew() {
    readTileColors();
    mEditorPanX = 0.0f;
    mEditorPanY = 0.0f;
    mEditorZoom = 1.0f;
    // The hexagon, rebuilt as one step: a new document is not an edit.
    CustomShape hexagon;
    hexagon.points.assign(Zonel::hexPoints, Zonel::hexPoints + 6);
    mSelectedPoint = 0;
    commitShape(hexagon);
    mSelectedPoint = 0;
    ui->updateUI();
}
