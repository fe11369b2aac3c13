// ZonelApp: tools and input. The tool in effect and the tool the user chose, the temporary tools
// that modifier keys, the pen's eraser and hovering over the floating selection switch in, the
// keyboard commands, and the pointer entry points the canvas widget calls: what a press, a drag
// and a release do with each tool. Tablet pressure becomes brush size, hue, opacity or a
// two-colour mix here.

#include "core/ZonelApp.h"

#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/TamShader.h"
#include "foundation/Util.h"

#include <Qt>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The hidden key sequence that unlocks the experimental features, compared with each key
// release: up, up, down, down, left, right, left, right, then the letters Z and Q. The letters
// carry no command of their own, so typing them does nothing else.
constexpr int kSecretCode[10] = {Qt::Key_Up,    Qt::Key_Up,   Qt::Key_Down,  Qt::Key_Down, Qt::Key_Left,
                                 Qt::Key_Right, Qt::Key_Left, Qt::Key_Right, Qt::Key_Z,    Qt::Key_Q};
// Has to equal the number of entries in kSecretCode. A progress that reaches it marks the sequence
// as complete.
constexpr int kSecretCodeLength = 10;

// Widget pixels far outside any screen are held here, so that no difference overflows.
constexpr int kMaxPointerPixels = 1 << 24;

}  // namespace

// ---- Tool sets ----------------------------------------------------------------------------------

bool ZonelApp::usingHexTool() {
    // The tools whose strokes go to modifyZonels. They are also the ones for which nudgeBrushSize
    // changes a brush size and not the line width.
    switch (mTool) {
    case Paint: case Fill: case ColorDrop: case Erase: case Line: case Select: case Deselect: case SelectAdd:
    case MarqueSelect: case MarqueDeselect: case MarqueSelectAdd: case MagicWand: case MagicWandAdd:
    case MagicWandDeselect:
        return true;
    default:
        return false;
    }
}

// The tools whose strokes go to modifyLines.
bool ZonelApp::usingOutlineTool() { return mTool == GridPaint || mTool == GridPaintInverse; }

// For these, mouseMotion takes back the last result and draws again from the point of the press,
// so only the latest shape remains.
bool ZonelApp::usingPreviewableTool() {
    return mTool == Line || mTool == MarqueSelect || mTool == MarqueDeselect || mTool == MarqueSelectAdd;
}

bool ZonelApp::usingNewSelectionTool() { return mTool == Select || mTool == MarqueSelect || mTool == MagicWand; }

bool ZonelApp::usingRectangleTool() {
    return mTool == MarqueSelect || mTool == MarqueDeselect || mTool == MarqueSelectAdd;
}

// These act on the press alone: mouseMotion does not apply them while the pointer moves with the
// button down.
bool ZonelApp::usingNoDragTool() {
    return mTool == Fill || mTool == ColorDrop || mTool == MagicWand || mTool == MagicWandAdd ||
           mTool == MagicWandDeselect;
}

// A press with one of these takes its cells from getFillToolIndices. ColorDrop ignores drags too
// but is not among them, as it works on the point pressed.
bool ZonelApp::usingFillTool() {
    return mTool == Fill || mTool == MagicWand || mTool == MagicWandAdd || mTool == MagicWandDeselect;
}

bool ZonelApp::usingZoomTool() { return mTool == ZoomIn || mTool == ZoomOut; }

bool ZonelApp::usingNewOrAdditiveSelectionTool() {
    return mTool == Select || mTool == SelectAdd || mTool == MarqueSelect || mTool == MarqueSelectAdd ||
           mTool == MagicWand || mTool == MagicWandAdd;
}

bool ZonelApp::usingSelectionTool() {
    switch (mTool) {
    case Select: case Deselect: case SelectAdd: case MarqueSelect: case MarqueDeselect: case MarqueSelectAdd:
    case MagicWand: case MagicWandAdd: case MagicWandDeselect:
        return true;
    default:
        return false;
    }
}

bool ZonelApp::usingSingleZonelTool() {
    switch (mTool) {
    case Fill: case ColorDrop: case Pan: case MarqueSelect: case MarqueDeselect: case MarqueSelectAdd:
    case MagicWand: case MagicWandAdd: case MagicWandDeselect: case Drag:
        return true;
    default:
        return false;
    }
}

bool ZonelApp::usingNoAlphaTool() {
    switch (mTool) {
    case ColorDrop: case Select: case Deselect: case SelectAdd: case MarqueSelect: case MarqueDeselect:
    case MarqueSelectAdd: case MagicWand: case MagicWandAdd: case Drag:
        return true;
    default:
        return false;
    }
}

bool ZonelApp::usingPenPressureTool() { return mPenPressureActive && (mTool == Paint || mTool == Erase); }

// ---- Tools ----------------------------------------------------------------------------------------

void ZonelApp::setTool(ClickMode t) {
    // Sets the chosen tool and the tool in effect together, which also ends any temporary tool.
    mBaseTool = mTool = t;
    Util::toolWasChanged(t, false);
}

// Leaves mBaseTool alone, so releasing the modifier can return to the tool the user chose.
void ZonelApp::setTempTool(ClickMode t) {
    mTool = t;
    Util::toolWasChanged(t, true);
}

void ZonelApp::setGridToolMode(GridToolMode mode) { mGridToolMode = mode; }

void ZonelApp::setShift(bool down) {
    // A repeated press or a release without a press changes nothing. Otherwise the call from
    // releaseHeldInput would throw away a temporary tool that Shift had not set.
    if (down == mShiftDown) return;
    mShiftDown = down;
    if (!down) {
        setTempTool(static_cast<ClickMode>(mBaseTool));
        return;
    }
    // Tools not listed stay in effect, but mShiftDown still matters to some: mouseMotion uses it
    // to keep Paint and Erase strokes horizontal and to snap the angle of a Line.
    switch (mBaseTool) {
    case Select: setTempTool(SelectAdd); break;
    case GridPaint: setTempTool(GridPaintInverse); break;
    case MarqueSelect: setTempTool(MarqueSelectAdd); break;
    case MagicWand: setTempTool(MagicWandAdd); break;
    default: break;
    }
}

void ZonelApp::setUsingTabletEraser(bool eraser) {
    mUsingTabletEraser = eraser;
    // The eraser stands in for Paint only. mBaseTool stays Paint while mTool is Erase, which is
    // how the way back is recognised, and a temporary tool such as Pan is left undisturbed.
    if (mBaseTool != Paint) return;
    if (eraser && mTool == Paint) {
        mTool = Erase;
        Util::toolWasChanged(mTool, false);
    } else if (!eraser && mTool == Erase) {
        mTool = Paint;
        Util::toolWasChanged(mTool, false);
    }
}

void ZonelApp::nudgeBrushSize(bool up) {
    if (usingHexTool()) {
        // A reference to whichever size belongs to the tool in effect, so one pair of steps serves
        // both. The steps take the size no higher than 8 and no lower than 1.
        int& size = mTool == Erase ? mEraseSize : mBrushSize;
        if (up && size <= 7)
            ++size;
        else if (!up && size >= 2)
            --size;
    } else if (usingOutlineTool()) {
        // Steps of 4 can overshoot either end, so the result is clamped before it is stored: 98
        // goes to 102 and then 100, and 2 goes to -2 and then 0.
        int width = mGridLineWidth;
        if (up && width < 100)
            width += 4;
        else if (!up && width > 0)
            width -= 4;
        mGridLineWidth = static_cast<signed char>(std::clamp(width, 0, 100));
    }
    Util::updateGUIValues(false);
}

void ZonelApp::swapColors() {
    std::swap(mForegroundColor, mBackgroundColor);
    Util::updateGUIValues(true);
}

QMath::Vec4 ZonelApp::getModifiedColor() {
    // The foreground colour has no alpha of its own, so the opacity of the tool in effect supplies
    // it. Without active pen pressure, or with a tool other than Paint and Erase, that plain
    // colour is the result.
    const float o = mTool == Erase ? mEraseOpacity : mPaintOpacity;
    const QMath::Vec4 plain(mForegroundColor.x, mForegroundColor.y, mForegroundColor.z, o);
    if (!mPenPressureActive || (mTool != Paint && mTool != Erase)) return plain;
    const float p = mPenPressure;
    switch (static_cast<PenPressureMode>(mPenPressureMode)) {
    case PenPressureMode::Hue: {
        // Pressure turns the hue by up to 20 degrees either way: 0 gives -20, 0.5 gives no change
        // and 1 gives +20. A foreground hue of 10 at no pressure becomes -10, which wraps to 350.
        float hue = Util::getHue(mForegroundColor) + (2.0f * p - 1.0f) * 20.0f;
        if (hue < 0.0f) hue += 360.0f;
        return Util::setHue(plain, hue);
    }
    case PenPressureMode::Opacity:
        // Pressure replaces the set opacity here, running from 0.05 at no pressure to 1.0 at full
        // pressure, so the lightest touch still leaves a mark.
        return {mForegroundColor.x, mForegroundColor.y, mForegroundColor.z, 0.95f * p + 0.05f};
    case PenPressureMode::TwoColor: {
        // Up to a third of full pressure the foreground colour stays pure. From there it blends
        // evenly, half and half at two thirds, and reaches the background colour at full pressure.
        const float x = std::clamp(1.5f * p - 0.5f, 0.0f, 1.0f);
        const QMath::Vec3 rgb = mForegroundColor * (1.0f - x) + mBackgroundColor * x;
        return {rgb.x, rgb.y, rgb.z, o};
    }
    default:
        return plain;
    }
}

int ZonelApp::getModifiedBrushSize() {
    // The cast drops the fraction, so pressure 0 gives size 1, 0.5 gives 5 and 1 gives 9. In other
    // pressure modes the size the user set applies.
    if (mPenPressureActive && (mTool == Paint || mTool == Erase) &&
        mPenPressureMode == static_cast<int>(PenPressureMode::BrushSize))
        return static_cast<int>(std::clamp(mPenPressure, 0.0f, 1.0f) * 8.0f + 1.0f);
    return mTool == Erase ? mEraseSize : mBrushSize;
}

// Returns null when there is no grid or the pointer is not over a cell of it. The cell belongs to
// mZonels, so the caller must not delete it.
Zonel* ZonelApp::zonelUnderMouse() {
    if (!mZonels) return nullptr;
    const int i = getZonelIndex(getLocalMousePos());
    if (i < 0 || static_cast<std::size_t>(i) >= cellCount()) return nullptr;
    return &mZonels[i];
}

// Finds the floating copy and not the grid cell below it, by way of mSLUT. The pointer leads into
// mSelection and is good only until that vector changes, so it should not be stored.
Zonel* ZonelApp::selectionZonelUnderMouse() {
    const Zonel* cell = zonelUnderMouse();
    if (!cell || !mSLUT) return nullptr;
    const std::int64_t position = mSLUT[cell->index];
    if (position < 0 || static_cast<std::size_t>(position) >= mSelection.size()) return nullptr;
    return &mSelection[static_cast<std::size_t>(position)];
}

// ---- Keyboard --------------------------------------------------------------------------------------

void ZonelApp::keyboard(int key, bool down) {
    // Comes before the check for releases without a press, so a key whose press was taken
    // elsewhere still counts towards the sequence.
    if (!down) advanceSecretCode(key);

    // A release whose press went elsewhere (to a menu shortcut, or to a dialog that has closed
    // since) is not this key's second half: it must not set the opacity or drop the selection.
    if (!isHeldKey(key)) {
        // Keys for which isHeldKey is false are kept in mKeysDown from press to release. An
        // automatic repeat adds no second entry, so a single release is enough to remove the key.
        const auto held = std::find(mKeysDown.begin(), mKeysDown.end(), key);
        if (down) {
            if (held == mKeysDown.end()) mKeysDown.push_back(key);
        } else {
            if (held == mKeysDown.end()) return;
            mKeysDown.erase(held);
        }
    }

    switch (key) {
    case Qt::Key_Shift:
        setShift(down);
        return;
    case Qt::Key_Alt:
        // Alt switches selection tools to their deselecting partner, swaps the two zoom tools, and
        // turns other tools into ColorDrop while it is held. The choice goes by mBaseTool, so a
        // temporary tool already in effect does not influence it.
        mAltDown = down;
        if (!down) {
            setTempTool(static_cast<ClickMode>(mBaseTool));
            return;
        }
        switch (mBaseTool) {
        case ColorDrop: break;
        case Select: setTempTool(Deselect); break;
        case MarqueSelect: setTempTool(MarqueDeselect); break;
        case MagicWand: setTempTool(MagicWandDeselect); break;
        case ZoomIn: setTempTool(ZoomOut); break;
        case ZoomOut: setTempTool(ZoomIn); break;
        default:
            std::printf("color drop set\n");
            std::fflush(stdout);
            setTempTool(ColorDrop);
            break;
        }
        return;
    case Qt::Key_Space:
        mSpaceDown = down;
        setTempTool(down ? Pan : static_cast<ClickMode>(mBaseTool));
        return;
    case Qt::Key_Escape:
    case 27:
        // Both press and release arrive here. The second call finds the selection already empty
        // and so adds no further undo state.
        selectNone();
        return;
    default:
        break;
    }

    // These commands run on the press only. Their releases fall through to the tests below, which
    // do not match them.
    if (down) {
        switch (key) {
        case Qt::Key_Tab:
            // From the window's own state: the window manager may have changed it too.
            Util::setFullScreen(!Util::isFullScreen());
            return;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case 8:
        case 127:
            clear(true, true, true);
            return;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: {
            // The size of a step comes from the drawer, since it depends on the layout. With
            // noUndo false, repeated arrow presses join one Move state for as long as it stays
            // open.
            ZonelDrawer* drawer = getCurrentDrawer();
            if (!drawer) return;
            QMath::Vec3 v;
            if (key == Qt::Key_Left) v = drawer->leftMovement();
            else if (key == Qt::Key_Up) v = drawer->upMovement();
            else if (key == Qt::Key_Right) v = drawer->rightMovement();
            else v = drawer->downMovement();
            moveSelection(static_cast<int>(v.x), static_cast<int>(v.y), false);
            return;
        }
        case Qt::Key_X:
        case 'x':
            swapColors();
            return;
        case Qt::Key_BracketLeft:
            nudgeBrushSize(false);
            return;
        case Qt::Key_BracketRight:
            nudgeBrushSize(true);
            return;
        case Qt::Key_A:
            save("");
            return;
        default:
            break;
        }
    }

    if (key == Qt::Key_S) {
        std::printf("Reload shaders!!\n");
        std::fflush(stdout);
        if (down) {
            // Re-reading the sources needs no GL context; the next use of each program links it
            // again with its own context current.
            for (GLContextResources& set : mContexts)
                if (set.hdrShader) set.hdrShader->reload();
        }
        postRedraw(true);
        return;
    }

    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const int digit = key - Qt::Key_0;
        // The keys 1 to 9 give 0.1 to 0.9, and 0 stands for full opacity. Erase and the painting
        // tools keep separate opacities, so the tool in effect decides which one changes.
        const float opacity = digit == 0 ? 1.0f : static_cast<float>(digit) * 0.1f;
        if (mTool == Erase)
            mEraseOpacity = opacity;
        else
            mPaintOpacity = opacity;
        Util::updateGUIValues(false);
    }
}

void ZonelApp::releaseHeldInput() {
    // Acts as if everything held had been let go. With the list empty, a release that still
    // arrives for one of these keys is ignored by keyboard.
    mKeysDown.clear();
    // Noted before the flags are cleared. The base tool is restored only if Space or Alt was down,
    // so a Drag that came from hovering is not ended here without cause.
    const bool temporary = mSpaceDown || mAltDown;
    mSpaceDown = mAltDown = false;
    if (temporary) setTempTool(static_cast<ClickMode>(mBaseTool));
    setShift(false);
    // Goes through mouseClick so that a stroke in progress is finished properly. The right button
    // is only a flag, so clearing it is enough.
    if (mLeftButtonDown) mouseClick(false, false);
    mRightButtonDown = false;
}

void ZonelApp::advanceSecretCode(int key) {
    if (Prefs::instance().expOn || mSecretCodeProgress >= kSecretCodeLength) return;
    // A wrong key sets the progress back to 0 and is not itself counted as a new beginning: a
    // third Up in place of the first Down leaves 0, not 1.
    if (mSecretCodeProgress < 0 || key != kSecretCode[mSecretCodeProgress]) {
        mSecretCodeProgress = 0;
        return;
    }
    if (++mSecretCodeProgress < kSecretCodeLength) return;

    Util::showAlert("Congratulations!  The secret code you just entered has unlocked Zozodedizavaz Mode.  You'll find "
                    "a few new controls lurking in the user interface.  These can be re-hidden by disabling "
                    "Zozodedizavaz Mode in Preferences.",
                    false, false);
    Prefs& prefs = Prefs::instance();
    // From here on the test at the top of the method returns at once, so the message cannot appear
    // again while expOn is set.
    prefs.expOn = true;
    prefs.setCallback();
    prefs.expUnlocked = true;
    prefs.setCallback();
    Util::updateGUIValues(false);
    // The window rebuilds its interface, the core's display-mode list among it.
    Util::updateInterfaceForCurrentVersion();
}

// ---- Pointer ----------------------------------------------------------------------------------------

void ZonelApp::mouseClick(bool right, bool down) {
    ScopedBlock block("mouseClick");
    // Brings the cached flag up to date before the tools act on the press.
    mHasSelection = !mSelection.empty();
    if (right) {
        mRightButtonDown = down;
        return;
    }
    mLeftButtonDown = down;
    // The work of a tool is done on the press and during motion, so the release only closes the
    // stroke.
    if (!down) {
        postRedraw(true);
        finishStroke();
        return;
    }

    // Kept for the whole stroke: mouseMotion redraws previews from this point, holds Shift strokes
    // to its height and measures the snapped angle of a Line from it.
    mStrokeStart = getLocalMousePos();
    std::vector<int> list;
    if (usingFillTool()) {
        list = getFillToolIndices(mStrokeStart);
    } else if (usingRectangleTool()) {
        // A rectangle whose two corners are the same point, so a plain click already selects what
        // lies there.
        if (ZonelDrawer* drawer = getCurrentDrawer()) list = drawer->getZonelsInRect(mStrokeStart, mStrokeStart);
    } else {
        list = getIndicesBetweenpoint(mStrokeStart, mStrokeStart);
    }

    if (usingHexTool()) {
        // True marks the start of a stroke; mouseMotion passes false for the steps that continue
        // it.
        modifyZonels(list, true);
    } else if (usingOutlineTool()) {
        modifyLines(list, true);
    } else if (usingZoomTool()) {
        centerViewOnlocation(getLocalMousePos());
        if (mTool == ZoomIn)
            zoomIn();
        else
            zoomOut();
    }

    if (mTool == Drag) {
        // The old grab goes first, so a press beside the copies leaves nothing grabbed and
        // dragStep then moves nothing.
        dropDragGrab();
        if (Zonel* copy = selectionZonelUnderMouse()) {
            // Stored as a position and not as a pointer, because the copies can move to new
            // storage. dragZonel checks the range each time it is used.
            mDragPosition = copy - mSelection.data();
            Loggin::instance()(LogLevel::Info, "Switch to dragging zonel with index %i, %i!\n", copyColumn(*copy),
                               copyRow(*copy));
        }
    }
}

void ZonelApp::placePointer(int x, int y) {
    x = std::clamp(x, -kMaxPointerPixels, kMaxPointerPixels);
    y = std::clamp(y, -kMaxPointerPixels, kMaxPointerPixels);
    // Widget rows count downwards while the stored position counts upwards: in a window 600 high,
    // y 10 becomes 590.
    mMousePos = mRawMousePos = IntPoint{x, mWindowHeight - y};
    snapMouse();
}

void ZonelApp::mouseMotion(int x, int y) {
    ScopedBlock block("mouseMotion");
    x = std::clamp(x, -kMaxPointerPixels, kMaxPointerPixels);
    y = std::clamp(y, -kMaxPointerPixels, kMaxPointerPixels);
    const int fy = mWindowHeight - y;
    // Must be measured before placePointer replaces mMousePos. The difference is in pixels and
    // serves the panning at the end of the method.
    const int dx = x - mMousePos.x;
    const int dy = fy - mMousePos.y;
    if (dx == 0 && dy == 0) return;
    if (mLeftButtonDown && Prefs::instance().allowTurboMode) mTurboTimer = 0.1f;

    // Read before the pointer is placed. Covering the stretch from old to cur, and not just cur,
    // keeps a fast stroke free of gaps between two events.
    const QMath::Vec3 old = getLocalMousePos();
    placePointer(x, y);
    const QMath::Vec3 cur = getLocalMousePos();
    QMath::Vec3 start = old;

    if (mLeftButtonDown && usingPreviewableTool()) {
        static float tLastHere = 0.0f;
        const float t = quickprof::Profiler::processSeconds();
        const float d = (cur - old).length();
        // Limits how often a preview is rebuilt: within 0.05 seconds of the last one, moves
        // shorter than 0.01 are skipped. Nothing is lost by that, since the next preview starts
        // from mStrokeStart again.
        if (t - tLastHere < 0.05f && d < 0.01f) return;
        tLastHere = t;
        if (d < 0.001f) return;
        // The earlier preview has to be taken back before the new one is drawn, or every
        // intermediate line or rectangle would stay behind.
        restorePreviousState();
        clearCoverage();
        postRedraw(true);
        start = mStrokeStart;
    }

    QMath::Vec3 end = cur;
    ZonelDrawer* drawer = getCurrentDrawer();
    if (mLeftButtonDown && mShiftDown && (mTool == Paint || mTool == Erase)) {
        // Giving both ends the height of the press makes the stroke horizontal, however the
        // pointer wanders.
        start.y = mStrokeStart.y;
        end.y = mStrokeStart.y;
    } else if (mTool == Line) {
        if (mShiftDown && mLeftButtonDown && drawer) end = drawer->snapPointToHexAngle(end, mStrokeStart);
    } else if (mTool == Select || mTool == MarqueSelect || mTool == MagicWand) {
        // Only a pointer with no button down switches to Drag, so a selection being drawn across
        // the copies is not interrupted. As the switch is temporary, dragStep can return to the
        // base tool later.
        if (!mSelection.empty() && !mLeftButtonDown && !mRightButtonDown && selectionZonelUnderMouse())
            setTempTool(Drag);
    } else if (mTool == Drag) {
        dragStep();
    }

    std::vector<int> list;
    if (usingRectangleTool()) {
        if (drawer) list = drawer->getZonelsInRect(start, end);
    } else {
        list = getIndicesBetweenpoint(start, end);
    }

    const bool onScreen = mouseIsOnScreen();
    if (mLeftButtonDown && !list.empty() && !usingNoDragTool() && onScreen) {
        if (usingHexTool()) {
            modifyZonels(list, false);
        } else if (usingOutlineTool()) {
            postRedraw(true);
            modifyLines(list, false);
        }
    }
    if (mLeftButtonDown && onScreen && mTool == Pan && mData.zoom > 0.0f) {
        postRedraw(true);
        // Dividing by the zoom turns pixels into units of the view: at zoom 2 a move of 10 pixels
        // pans by 5. The test for a zoom above 0 guards this division.
        setPan(dx / mData.zoom + mData.panX, dy / mData.zoom + mData.panY);
        Util::updateScrollBars();
    }
}

void ZonelApp::dragStep() {
    // With no button down this is hovering: once the pointer leaves the copies, the base tool
    // comes back, and any grab is dropped. With the left button down the method goes on to move
    // the selection.
    if (!mLeftButtonDown) {
        if (mRightButtonDown) return;
        if (!selectionZonelUnderMouse()) {
            mTool = mBaseTool;
            Util::toolWasChanged(mTool, true);
            Loggin::instance()(LogLevel::Info, "Switch FROM dragging!\n");
        }
        if (mDragPosition >= 0) Loggin::instance()(LogLevel::Info, "Done dragging\n");
        dropDragGrab();
        return;
    }
    const Zonel* grabbed = dragZonel();
    const Zonel* cell = zonelUnderMouse();
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!grabbed || !cell || !drawer) return;
    // At least 1, because the steps are divisors below.
    const int sx = std::max(1, drawer->minDragStepX());
    const int sy = std::max(1, drawer->minDragStepY());
    // The distance from the grabbed copy to the cell under the pointer, cut to whole steps: with a
    // step of 2, a distance of 5 moves 4. The next call measures from the copy's new place, so
    // remainders do not add up to an error.
    const int mx = sx * ((static_cast<int>(cell->idx) - copyColumn(*grabbed)) / sx);
    const int my = sy * ((static_cast<int>(cell->idy) - copyRow(*grabbed)) / sy);
    if (mx == 0 && my == 0) return;
    Loggin::instance()(LogLevel::Info, "Drag %i, %i!\n", mx, my);
    // The row difference is negated because moveSelection subtracts dy. With noUndo false, the
    // steps of a drag share one Move state while it is open.
    moveSelection(mx, -my, false);
}

Zonel* ZonelApp::dragZonel() {
    if (mDragPosition < 0 || static_cast<std::size_t>(mDragPosition) >= mSelection.size()) return nullptr;
    return &mSelection[static_cast<std::size_t>(mDragPosition)];
}

// Needed whenever copies are removed, reordered or replaced, because the stored position would
// then name a different copy. dragZonel returns null until a new press sets it.
void ZonelApp::dropDragGrab() {
    mDragPosition = -1;
    mDragZonel = nullptr;
}

void ZonelApp::mouseWheel(int dx, int dy) {
    ScopedBlock block("mouseWheel");
    if (!Prefs::instance().scrollToZoom) {
        // Written as a negation so that a zoom that is not a number is refused as well as zero and
        // negative ones, before it is used as a divisor.
        if (!(mData.zoom > 0.0f)) return;
        setPan(dx / mData.zoom + mData.panX, dy / mData.zoom + mData.panY);
        Util::updateScrollBars();
        return;
    }
    // A purely sideways turn of the wheel has no meaning for zooming and would otherwise count as
    // zooming out.
    if (dy == 0) return;
    if (dy < 0)
        zoomIn();
    else
        zoomOut();
    postRedraw(true);
}
