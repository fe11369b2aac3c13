// ZonelApp: the view. Zoom steps, pan and its limits, the canvas widget's size, and the mapping
// between flipped widget pixels (y up) and local units (one unit per column and per row, y down).

#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/Util.h"

#include <algorithm>

namespace {
// World x per local x is 1 / kColumnFactor: columns are 0.866025404 / 0.75 world units apart.
constexpr double kSqrt3Half = 0.866025404;
constexpr double kColumnFactor = kSqrt3Half / 0.75;
}  // namespace

// Smaller indices are closer views. Passing the unchanged pan to setPan is what applies the new
// level, because getScrollBounds copies it into mData.zoom, and it also fits the pan to the new
// limits.
void ZonelApp::zoomIn() {
    if (mZoomIndex <= 0) return;
    --mZoomIndex;
    setPan(mData.panX, mData.panY);
    Util::updateScrollBars();
    mNeedsRedraw = true;
}

void ZonelApp::zoomOut() {
    if (mZoomIndex < static_cast<int>(mZoomLevels.size()) - 1) ++mZoomIndex;
    setPan(mData.panX, mData.panY);
    Util::updateScrollBars();
    // Set here as well because setPan returns early when the pan stays the same, although the zoom
    // may have changed.
    mNeedsRedraw = true;
}

void ZonelApp::zoomStandard() {
    mZoomIndex = 7;
    setPan(mData.panX, mData.panY);
    Util::updateScrollBars();
    mNeedsRedraw = true;
}

// Returns the allowed pan range, but also brings mData.zoom in line with mZoomIndex, so setPan
// relies on it for more than the limits. With dynamicZoom on, the zoom is left alone.
ZonelApp::ScrollBounds ZonelApp::getScrollBounds() {
    const float target = mZoomLevels[static_cast<std::size_t>(std::clamp<int>(mZoomIndex, 0, int(mZoomLevels.size()) - 1))];
    if (mData.zoom != target && !Prefs::instance().dynamicZoom) mData.zoom = target;

    QMath::Vec3 topLeft;
    QMath::Vec3 size;
    if (ZonelDrawer* drawer = getCurrentDrawer()) {
        topLeft = drawer->getExportTopLeft();
        size = drawer->getExportSizeForResolution(1.0f);
    }
    // The margins are 40% of the window in world units: 1000 pixels at zoom 32 give 12.5. A canvas
    // edge can thus move at most that far past the view's centre, which keeps a strip of canvas in
    // sight.
    const float mx = 0.4f * static_cast<float>(static_cast<double>(mWindowWidth) / mData.zoom);
    const float my = 0.4f * static_cast<float>(static_cast<double>(mWindowHeight) / mData.zoom);

    ScrollBounds b;
    b.minX = -(topLeft.x + size.x + mx);
    b.maxX = mx - topLeft.x;
    b.minY = -(topLeft.y + my);
    b.maxY = size.y - topLeft.y + my;
    // A range of 0.2 or less is widened to 0.2 around its middle, so 1.0 to 1.1 becomes 0.95 to
    // 1.15 and the limits never coincide.
    if (b.maxX - b.minX <= 0.2f) {
        const float m = (b.minX + b.maxX) / 2.0f;
        b.minX = m - 0.1f;
        b.maxX = m + 0.1f;
    }
    if (b.maxY - b.minY <= 0.2f) {
        const float m = (b.minY + b.maxY) / 2.0f;
        b.minY = m - 0.1f;
        b.maxY = m + 0.1f;
    }
    return b;
}

// The bounds come first because computing them updates the zoom, which has to happen even when the
// pan turns out unchanged.
void ZonelApp::setPan(float x, float y) {
    ScopedBlock block("setPan");
    const ScrollBounds b = getScrollBounds();
    const float px = std::max(b.minX, std::min(b.maxX, x));
    const float py = std::max(b.minY, std::min(b.maxY, y));
    if (px == mData.panX && py == mData.panY) return;
    if (Prefs::instance().allowTurboMode) mTurboTimer = 0.1f;
    mNeedsRedraw = true;
    mData.panX = px;
    mData.panY = py;
}

// The deltas are in pixels: at zoom 32, a drag of 64 moves the pan by 2 units.
void ZonelApp::pan(float dx, float dy) {
    setPan(dx / mData.zoom + mData.panX, dy / mData.zoom + mData.panY);
    Util::updateScrollBars();
}

void ZonelApp::centerViewOnlocation(QMath::Vec3 p) {
    // The pointed-at cell moves to the widget's centre, on both axes.
    setPan(static_cast<float>(-p.x * kColumnFactor), p.y);
    Util::updateScrollBars();
}

void ZonelApp::setWindowSize(int w, int h) {
    // Rounded down to an even number, so 801 becomes 800 and half the size is exact in the mouse
    // mappings. Negative sizes become 0.
    mWindowWidth = std::max(0, w / 2 * 2);
    mWindowHeight = std::max(0, h / 2 * 2);
    setPan(mData.panX, mData.panY);
    Util::updateScrollBars();
    if (Prefs::instance().allowTurboMode) mTurboTimer = 0.1f;
    mNeedsRedraw = true;
}

// The inverse of localToScreen. In an 800 by 600 window at zoom 32 with no pan, the mouse at (480,
// 268) gives x = 80 / 32 * 0.866 = 2.165 and y = 32 / 32 = 1.
QMath::Vec3 ZonelApp::getRawLocalMousePos() {
    const int halfW = mWindowWidth / 2;
    const int halfH = mWindowHeight / 2;
    const double zoom = mData.zoom;
    const double x = ((mRawMousePos.x - halfW) / zoom - mData.panX) / kSqrt3Half * 0.75;
    const double y = ((mWindowHeight - halfH) - mRawMousePos.y) / zoom + mData.panY;
    return {static_cast<float>(x), static_cast<float>(y), 0.0f};
}

QMath::Vec3 ZonelApp::getLocalMousePos() {
    const QMath::Vec3 raw = getRawLocalMousePos();
    if (!mSnapToGrid || mTool == Pan || mTool == GridPaint || mTool == GridPaintInverse) return raw;
    return snapToZonel(raw);
}

// A point that is on no cell comes back unchanged. The index counts row by row, so the remainder
// is the column and the quotient the row.
QMath::Vec3 ZonelApp::snapToZonel(QMath::Vec3 p) {
    const int i = getZonelIndex(p);
    if (i < 0) return p;
    const QMath::Vec3 c = getPosForZonel(i % ZONEL_WIDTH, i / ZONEL_WIDTH);
    // Multiplying by 0.866025404 equals dividing by kColumnFactor, because its square is 0.75. The
    // sign of y flips from the drawer's y up to local y down.
    return {static_cast<float>(c.x * kSqrt3Half), -c.y, c.z};
}

QMath::Vec3 ZonelApp::localToScreen(QMath::Vec3 p) {
    const int halfW = mWindowWidth / 2;
    const int halfH = mWindowHeight / 2;
    const double zoom = mData.zoom;
    const double x = (p.x / 0.75 * kSqrt3Half + mData.panX) * zoom + halfW;
    const double y = mWindowHeight - (static_cast<double>(p.y) - mData.panY) * zoom - halfH;
    return {static_cast<float>(x), static_cast<float>(y), 0.0f};
}

// Starts from the raw position each time and writes only mMousePos, so repeated calls do not add
// up rounding errors.
void ZonelApp::snapMouse() {
    const QMath::Vec3 screen = localToScreen(getLocalMousePos());
    mMousePos.x = static_cast<int>(screen.x);
    mMousePos.y = static_cast<int>(screen.y);
}

bool ZonelApp::mouseIsOnScreen() {
    return mMousePos.x >= 0 && mMousePos.x <= mWindowWidth && mMousePos.y >= 0 && mMousePos.y <= mWindowHeight;
}

// Without a drawer the answer is -1, which snapToZonel treats like a point off the grid.
int ZonelApp::getZonelIndex(QMath::Vec3 p) {
    ZonelDrawer* drawer = getCurrentDrawer();
    return drawer ? drawer->getZonelIndex(p) : -1;
}

QMath::Vec3 ZonelApp::getPosForZonel(int col, int row) {
    ZonelDrawer* drawer = getCurrentDrawer();
    return drawer ? drawer->getPosForZonel(col, row) : QMath::Vec3();
}
