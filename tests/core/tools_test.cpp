// Tools and input: temporary tools, keyboard commands, brush and opacity keys, pen pressure,
// pointer motions (zero moves, Shift, previews, pan, drag) and the hidden key sequence, all
// through the core's entry points; then arbitrary event orders, which must keep the grid and the
// floating selection consistent.

#include "tools_fixture.h"

#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace {

using namespace edit;
using CM = ZonelApp::ClickMode;

// Adds nothing to the fixture but a suite name. The core itself lives on from test to test, so a
// test starts clean only in what SetUp resets.
class Tools : public EditingTest {};

// ---- Temporary tools ----------------------------------------------------------------------------

struct TempCase {
    const char* name;
    CM base;
    // Played in order through keyboard(); a key with no later "false" entry is still held when the
    // result is checked.
    std::vector<std::pair<int, bool>> keys;  // key, down
    CM expected;
};

TEST_F(Tools, ModifierKeysSwitchTemporaryToolsAndReturnToTheChosenOne) {
    const int shift = Qt::Key_Shift, alt = Qt::Key_Alt, space = Qt::Key_Space;
    const TempCase cases[] = {
        {"Shift up with Space held returns to Paint", CM::Paint, {{shift, true}, {space, true}, {shift, false}},
         CM::Paint},
        {"Space gives Pan", CM::Paint, {{space, true}}, CM::Pan},
        {"Space up gives the base back", CM::Fill, {{space, true}, {space, false}}, CM::Fill},
        {"Alt with Color Drop changes nothing", CM::ColorDrop, {{alt, true}}, CM::ColorDrop},
        {"Alt with Fill gives Color Drop", CM::Fill, {{alt, true}}, CM::ColorDrop},
        {"Alt up", CM::Fill, {{alt, true}, {alt, false}}, CM::Fill},
        {"Alt with Select", CM::Select, {{alt, true}}, CM::Deselect},
        {"Alt with Marque", CM::MarqueSelect, {{alt, true}}, CM::MarqueDeselect},
        {"Alt with Magic Wand", CM::MagicWand, {{alt, true}}, CM::MagicWandDeselect},
        {"Alt with Zoom In", CM::ZoomIn, {{alt, true}}, CM::ZoomOut},
        {"Alt with Zoom Out", CM::ZoomOut, {{alt, true}}, CM::ZoomIn},
        {"Shift with Select", CM::Select, {{shift, true}}, CM::SelectAdd},
        {"Shift with Marque", CM::MarqueSelect, {{shift, true}}, CM::MarqueSelectAdd},
        {"Shift with Magic Wand", CM::MagicWand, {{shift, true}}, CM::MagicWandAdd},
        {"Shift with Grid Paint", CM::GridPaint, {{shift, true}}, CM::GridPaintInverse},
        {"Shift with Paint keeps Paint", CM::Paint, {{shift, true}}, CM::Paint},
        {"a second Shift press changes nothing", CM::Select, {{shift, true}, {alt, true}, {shift, true}}, CM::Deselect},
        {"Shift up returns to the base whatever else is held", CM::Select, {{shift, true}, {alt, true}, {shift, false}},
         CM::Select},
    };
    // The test framework runs SetUp once per test, not per table row, so each row calls it again.
    // That also drops a Shift or Space the row before left held.
    for (const TempCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ZonelApp& a = app();
        tool(c.base);
        // Sends the single events instead of using key(), which would release the modifier at once
        // and end the temporary tool before it could be checked.
        for (auto [k, down] : c.keys) a.keyboard(k, down);
        EXPECT_EQ(a.mTool, c.expected);
        // The chosen tool must survive the switch, because it is what the release of the modifier
        // goes back to.
        EXPECT_EQ(a.mBaseTool, c.base);
    }
}

// SetUp leaves Paint chosen, so the first pair of calls shows the swap and its return. With Fill
// chosen the tool stays, yet the flag is still recorded.
TEST_F(Tools, ThePenEraserSwapsPaintAndEraseOnlyForPaint) {
    ZonelApp& a = app();
    a.setUsingTabletEraser(true);
    EXPECT_EQ(a.mTool, CM::Erase);
    a.setUsingTabletEraser(false);
    EXPECT_EQ(a.mTool, CM::Paint);
    tool(CM::Fill);
    a.setUsingTabletEraser(true);
    EXPECT_EQ(a.mTool, CM::Fill);
    EXPECT_TRUE(a.mUsingTabletEraser);
}

// ---- Keys that set values -----------------------------------------------------------------------------

TEST_F(Tools, DigitsSetTheOpacityOfTheToolInEffectOnPressAndRelease) {
    ZonelApp& a = app();
    a.keyboard(Qt::Key_3, true);
    EXPECT_FLOAT_EQ(a.mPaintOpacity, 0.3f);
    // Overwrites what the press set, so the next check passes only if the release sets 0.3 again
    // by itself.
    a.mPaintOpacity = 0.9f;
    a.keyboard(Qt::Key_3, false);
    EXPECT_FLOAT_EQ(a.mPaintOpacity, 0.3f);
    // A digit gives a tenth of its value, 3 giving 0.3 and 7 giving 0.7, but 0 gives full opacity
    // instead of none.
    key(Qt::Key_0);
    EXPECT_FLOAT_EQ(a.mPaintOpacity, 1.0f);
    tool(CM::Erase);
    key(Qt::Key_7);
    EXPECT_FLOAT_EQ(a.mEraseOpacity, 0.7f);
    // Still 1.0 from the 0 key above: the 7 went to the eraser alone, each of the two tools having
    // its own opacity.
    EXPECT_FLOAT_EQ(a.mPaintOpacity, 1.0f);
}

// Brush and eraser sizes move by 1 and stop at 1 and 8; the grid line width moves by 2 and stops
// at 0 and 100. With Pan in effect the brush size stays at 3.
TEST_F(Tools, BracketsNudgeBrushSizeAndLineWidthWithinTheirLimits) {
    struct Case {
        CM tool;
        int start;
        int key;
        int expected;
    };
    const int up = Qt::Key_BracketRight, down = Qt::Key_BracketLeft;
    for (const Case& c : {Case{CM::Paint, 8, up, 8}, Case{CM::Paint, 7, up, 8}, Case{CM::Paint, 1, down, 1},
                          Case{CM::Paint, 2, down, 1}, Case{CM::Erase, 4, up, 5}, Case{CM::GridPaint, 98, up, 100},
                          Case{CM::GridPaint, 100, up, 100}, Case{CM::GridPaint, 2, down, 0},
                          Case{CM::GridPaintInverse, 0, down, 0}, Case{CM::Pan, 3, up, 3}}) {
        SCOPED_TRACE(testing::Message() << "tool " << int(c.tool) << " from " << c.start);
        SetUp();
        ZonelApp& a = app();
        tool(c.tool);
        // Both grid tools share one line width, while Paint and Erase have a size each; the same
        // choice picks the field to set here and the one to check below.
        const bool grid = c.tool == CM::GridPaint || c.tool == CM::GridPaintInverse;
        if (grid)
            a.mGridLineWidth = static_cast<signed char>(c.start);
        else
            (c.tool == CM::Erase ? a.mEraseSize : a.mBrushSize) = c.start;
        // Sends a press and a release, but only one step may result: an eraser of 4 must become 5,
        // not 6.
        key(c.key);
        if (grid)
            EXPECT_EQ(a.mGridLineWidth, c.expected);
        else
            EXPECT_EQ(c.tool == CM::Erase ? a.mEraseSize : a.mBrushSize, c.expected);
    }
}

// Starts from the red foreground and blue background of SetUp. Each key() must swap an odd number
// of times, since a swap on both press and release would cancel out.
TEST_F(Tools, XSwapsTheColours) {
    ZonelApp& a = app();
    key(Qt::Key_X);
    EXPECT_EQ(a.mForegroundColor, QMath::Vec3(0, 0, 1));
    // The lower-case character has another code than Qt::Key_X and must work as well; this second
    // swap brings red back.
    key('x');
    EXPECT_EQ(a.mForegroundColor, QMath::Vec3(1, 0, 0));
}

TEST_F(Tools, AAutosavesAndSReloadsTheShaders) {
    ZonelApp& a = app();
    // Removes a file left by an earlier autosave, so that its existence below proves this press
    // wrote it. It may be absent, so the result is not checked.
    std::remove(ZonelApp::getAutosaveName().c_str());
    a.keyboard(Qt::Key_A, true);
    EXPECT_TRUE(zt::fileExists(ZonelApp::getAutosaveName()));
    // Cleared so that the check at the end can only be met by a redraw asked for by S.
    a.mNeedsRedraw = false;
    ::testing::internal::CaptureStdout();
    key(Qt::Key_S);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Reload shaders!!\n"), std::string::npos);
    // Searches again from one character past the first match, so it needs a second message: S acts
    // on the press and on the release.
    EXPECT_NE(out.find("Reload shaders!!", out.find("Reload shaders!!") + 1), std::string::npos);
    EXPECT_TRUE(a.mNeedsRedraw);
}

// Goes through the three pressure modes one by one, each time with tools that follow the pressure
// and, for size and opacity, with one that ignores it.
TEST_F(Tools, PenPressureChangesSizeAndColourOfPaintAndEraseOnly) {
    ZonelApp& a = app();
    a.mBrushSize = 3;
    a.mPaintOpacity = 0.6f;
    a.mPenPressureActive = true;
    a.mPenPressure = 1.0f;
    a.mPenPressureMode = int(PenPressureMode::BrushSize);
    // Full pressure widens a brush of 3 to 9 and half pressure gives 5, so the result may pass the
    // limit of 8 that holds for the bracket keys.
    EXPECT_EQ(a.getModifiedBrushSize(), 9);
    a.mPenPressure = 0.5f;
    EXPECT_EQ(a.getModifiedBrushSize(), 5);
    tool(CM::Fill);
    EXPECT_EQ(a.getModifiedBrushSize(), 3);
    tool(CM::Paint);
    a.mPenPressureActive = false;
    EXPECT_EQ(a.getModifiedBrushSize(), 3);

    a.mPenPressureActive = true;
    a.mPenPressureMode = int(PenPressureMode::Opacity);
    a.mPenPressure = 0.4f;
    // Comes to 0.43. The pressure takes the place of the set opacity instead of scaling it: Paint
    // is set to 0.6 and Erase to 1.0, yet both give the same value.
    EXPECT_FLOAT_EQ(a.getModifiedColor().a, 0.95f * 0.4f + 0.05f);
    tool(CM::Erase);
    EXPECT_FLOAT_EQ(a.getModifiedColor().a, 0.95f * 0.4f + 0.05f);
    tool(CM::Line);  // no pressure for other tools
    EXPECT_FLOAT_EQ(a.getModifiedColor().a, 0.6f);

    tool(CM::Paint);
    a.mPenPressureMode = int(PenPressureMode::TwoColor);
    a.mPenPressure = 0.5f;  // a quarter of the way to the background colour
    // A quarter of the way from red (1, 0, 0) to blue (0, 0, 1) gives 0.75 red and 0.25 blue. The
    // opacity stays at the set 0.6, as this mode mixes colour only.
    const QMath::Vec4 c = a.getModifiedColor();
    EXPECT_FLOAT_EQ(c.r, 0.75f);
    EXPECT_FLOAT_EQ(c.b, 0.25f);
    EXPECT_FLOAT_EQ(c.a, 0.6f);
    EXPECT_TRUE(a.usingPenPressureTool());
}

// ---- The hidden key sequence ------------------------------------------------------------------------------

const int kSequence[10] = {Qt::Key_Up,    Qt::Key_Up,   Qt::Key_Down,  Qt::Key_Down, Qt::Key_Left,
                           Qt::Key_Right, Qt::Key_Left, Qt::Key_Right, Qt::Key_Z,    Qt::Key_Q};

TEST_F(Tools, TheHiddenSequenceCountsReleasesOnly) {
    ZonelApp& a = app();
    Prefs& prefs = Prefs::instance();
    // Presses alone, in the right order, must leave the count at zero.
    for (int k : kSequence) a.keyboard(k, true);
    EXPECT_EQ(a.mSecretCodeProgress, 0);

    // A wrong key starts it over.
    for (int i = 0; i < 5; ++i) a.keyboard(kSequence[i], false);
    EXPECT_EQ(a.mSecretCodeProgress, 5);
    // Shift is not the sixth key of the sequence, so its release takes the count from 5 back to 0.
    a.keyboard(Qt::Key_Shift, false);
    EXPECT_EQ(a.mSecretCodeProgress, 0);

    // Taken before the full sequence, so that only log text added from here on is searched for the
    // message.
    const std::size_t mark = logMark();
    for (int k : kSequence) a.keyboard(k, false);
    EXPECT_EQ(a.mSecretCodeProgress, 10);
    EXPECT_TRUE(prefs.expOn);
    EXPECT_TRUE(prefs.expUnlocked);
    EXPECT_NE(logSince(mark).find("ALERT: Congratulations!  The secret code you just entered has unlocked "
                                  "Zozodedizavaz Mode."),
              std::string::npos);
    // Unlocking must leave a usable drawer in place.
    ASSERT_NE(a.getCurrentDrawer(), nullptr);

    // Unlocked for the rest of the run.
    a.keyboard(Qt::Key_Shift, false);
    // The same release that cleared a count of 5 above leaves a finished count of 10 alone.
    EXPECT_EQ(a.mSecretCodeProgress, 10);
}

TEST_F(Tools, TheHiddenSequenceDoesNothingOnceTheFeaturesAreOn) {
    ZonelApp& a = app();
    // Set before the keys are sent. key() includes the releases, which would otherwise count up to
    // 10.
    Prefs::instance().expOn = true;
    for (int k : kSequence) key(k);
    EXPECT_EQ(a.mSecretCodeProgress, 0);
}

// ---- Pointer motions ---------------------------------------------------------------------------------------

TEST_F(Tools, AMotionOfZeroPixelsDoesNothing) {
    ZonelApp& a = app();
    Prefs::instance().allowTurboMode = true;
    pressAt(10, 10);
    // The press has painted this cell; emptying it by hand makes any repaint by the motion show up
    // as alpha.
    put(10, 10, {0, 0, 0, 0});
    a.mTurboTimer = 0.0f;
    // mMousePos counts y upwards and mouseMotion takes it downwards, so the subtraction yields the
    // very pixel the pointer is on and a move of zero.
    a.mouseMotion(a.mMousePos.x, a.mWindowHeight - a.mMousePos.y);
    EXPECT_EQ(a.mTurboTimer, 0.0f);
    EXPECT_EQ(at(10, 10).a, 0);
    release();
}

TEST_F(Tools, ThePointerSnapsToCellCentres) {
    ZonelApp& a = app();
    QMath::Vec3 p = centre(12, 7);
    // Row 7 is odd, so the centre lies at x 12.5. The offsets are 4 and 2 pixels at 20 pixels per
    // unit, far enough to tell snapping from rounding.
    p.x += 0.2f;
    p.y -= 0.1f;
    moveToLocal(p);
    const QMath::Vec3 s = a.localToScreen(centre(12, 7));
    EXPECT_EQ(a.mMousePos.x, int(s.x));
    EXPECT_EQ(a.mMousePos.y, int(s.y));
    EXPECT_EQ(a.zonelUnderMouse(), &cell(12, 7));
}

// While the button is held, each move puts back what the preview covered and draws the line anew
// from the pressed cell.
TEST_F(Tools, TheLinePreviewStartsOverFromThePress) {
    ZonelApp& a = app();
    tool(CM::Line);
    pressAt(5, 10);
    moveTo(12, 10);
    for (int col = 5; col <= 12; ++col) EXPECT_EQ(at(col, 10).a, 255) << col;
    moveTo(8, 10);  // shorter: the cells beyond are put back
    release();
    for (int col = 5; col <= 8; ++col) EXPECT_EQ(at(col, 10).a, 255) << col;
    for (int col = 9; col <= 12; ++col) EXPECT_EQ(at(col, 10).a, 0) << col;
    // However often the preview was redrawn, the whole stroke is one undo state, so a single undo
    // clears it.
    EXPECT_EQ(a.mUndoStates.size(), 1u);
    a.undo();
    EXPECT_EQ(at(5, 10).a, 0);
}

// From (5, 10) to (15, 11) the pointer goes 10.5 units across and one row down the grid, so level
// is the nearest multiple of sixty degrees. Without the snap the line would end on row 11.
TEST_F(Tools, ShiftSnapsTheLineToSixtyDegrees) {
    ZonelApp& a = app();
    tool(CM::Line);
    pressAt(5, 10);
    a.keyboard(Qt::Key_Shift, true);
    moveTo(15, 11);  // nearly level: the line stays on row 10
    // Released before the button but with no move in between, so the snapped preview is what the
    // release keeps.
    a.keyboard(Qt::Key_Shift, false);
    release();
    for (int col = 5; col <= 14; ++col) EXPECT_EQ(at(col, 10).a, 255) << col;
    EXPECT_EQ(at(15, 11).a, 0);
}

TEST_F(Tools, TheMarqueePreviewFollowsThePointer) {
    ZonelApp& a = app();
    tool(CM::MarqueSelect);
    pressAt(2, 2);
    moveTo(6, 5);
    // Both corners count: columns 2 to 6 and rows 2 to 5 make 20 cells. Moving back to (3, 3) must
    // shrink that to 4.
    EXPECT_EQ(a.mSelection.size(), 5u * 4u);
    moveTo(3, 3);
    release();
    EXPECT_EQ(a.mSelection.size(), 2u * 2u);
    EXPECT_NE(copyAt(3, 3), nullptr);
    EXPECT_EQ(copyAt(6, 5), nullptr);
    // Marque with Alt drops a rectangle.
    a.keyboard(Qt::Key_Alt, true);
    // Alt has turned the tool into its deselecting form, and a press without a move covers one
    // cell, so 4 copies become 3.
    pressAt(2, 2);
    release();
    a.keyboard(Qt::Key_Alt, false);
    EXPECT_EQ(a.mSelection.size(), 3u);
}

TEST_F(Tools, PanWheelAndZoomMoveTheView) {
    ZonelApp& a = app();
    tool(CM::Pan);
    pressAt(10, 10);
    const float panX = a.mData.panX, panY = a.mData.panY;
    const int x = a.mMousePos.x, y = a.mWindowHeight - a.mMousePos.y;
    a.mouseMotion(x + 40, y);
    release();
    // 40 pixels at a zoom of 20 pixels per unit shift the view by 2 units.
    EXPECT_NEAR(a.mData.panX, panX + 40 / 20.0f, 1e-4);
    EXPECT_NEAR(a.mData.panY, panY, 1e-4);

    // With scrollToZoom off the wheel pans by pixels, 20 of them being one unit; once it is on,
    // the same call steps the zoom index instead.
    a.mouseWheel(0, 20);
    EXPECT_NEAR(a.mData.panY, panY + 1.0f, 1e-4);

    Prefs::instance().scrollToZoom = true;
    const int index = a.mZoomIndex;
    a.mouseWheel(0, -1);
    EXPECT_EQ(a.mZoomIndex, index - 1);

    tool(CM::ZoomOut);
    click(10, 10);
    // The Zoom Out click raises the index by one and so cancels the wheel step before it.
    EXPECT_EQ(a.mZoomIndex, index);
    // Panning and zooming change only the view and must leave nothing to undo.
    EXPECT_TRUE(a.mUndoStates.empty());
}

// ---- Dragging the selection --------------------------------------------------------------------------------

TEST_F(Tools, HoveringASelectedCellSwitchesToDragAndBack) {
    ZonelApp& a = app();
    tool(CM::Select);
    click(10, 10);
    // The switch to Drag comes with a pointer move, so the pointer first leaves the selected cell
    // and then returns to it.
    moveTo(12, 12);
    EXPECT_EQ(a.mTool, CM::Select);
    moveTo(10, 10);
    EXPECT_EQ(a.mTool, CM::Drag);
    press();
    // The only copy in the selection is the one grabbed, at position 0; -1 stands for nothing
    // grabbed.
    EXPECT_EQ(a.mDragPosition, 0);
    release();
    moveTo(12, 12);
    EXPECT_EQ(a.mTool, CM::Select);
    EXPECT_EQ(a.mDragPosition, -1);
}

TEST_F(Tools, DraggingMovesTheSelectionInWholeSteps) {
    ZonelApp& a = app();
    put(10, 10, {1, 2, 3, 255});
    tool(CM::Select);
    click(10, 10);
    moveTo(11, 11);
    moveTo(10, 10);
    // Everything below relies on the press grabbing the copy; with Select still in effect it would
    // begin a selection stroke instead.
    ASSERT_EQ(a.mTool, CM::Drag);
    press();
    moveTo(10, 10);  // within the grabbed cell: nothing
    EXPECT_NE(copyAt(10, 10), nullptr);
    moveTo(13, 10);
    moveTo(13, 12);
    release();
    ASSERT_NE(copyAt(13, 12), nullptr);
    // The colour put in the grid cell was lifted into the copy by the click and must travel with
    // it unchanged.
    EXPECT_EQ(bytes(*copyAt(13, 12)), (Rgba{1, 2, 3, 255}));
    // Two moves, one state; undone at once.
    EXPECT_EQ(a.mUndoStates.back()->action, UndoField::Move);
    a.undo();
    EXPECT_NE(copyAt(10, 10), nullptr);
}

// A mode whose selection moves two columns at a time.
class TwoColumnSteps : public ZonelDrawer {
public:
    int minDragStepX() override { return 2; }
};

TEST_F(Tools, AMinimumDragStepOfTwoColumnsMovesTwoForThree) {
    ZonelApp& a = app();
    TwoColumnSteps mode;
    ZonelDrawer* standard = a.mDrawers[a.mCurrentDrawer];
    // Takes the slot of the current drawer, so the core asks this object for the drag step.
    a.mDrawers[a.mCurrentDrawer] = &mode;
    tool(CM::Select);
    click(10, 10);
    moveTo(11, 11);
    moveTo(10, 10);
    ASSERT_EQ(a.mTool, CM::Drag);
    press();
    moveTo(13, 10);
    release();
    // The pointer goes three columns, from 10 to 13. Only one whole step of two fits, so the copy
    // stops at 12 and the odd column is left over.
    EXPECT_NE(copyAt(12, 10), nullptr);
    EXPECT_EQ(a.mSelection.size(), 1u);
    // The core outlives this test while mode is a local object, so the slot gets its own drawer
    // back before mode is destroyed.
    a.mDrawers[a.mCurrentDrawer] = standard;
}

// ---- Event orders ------------------------------------------------------------------------------------------

// Every cell of the canvas gets a colour of its own; no event may make a colour appear twice
// (a lifted cell left in the grid as well as in a copy) or the lookup table disagree with the
// selection.
void paintUniqueColours(int cols, int rows) {
    // Column and row serve as red and green, so colours differ as long as both stay below 256,
    // where the byte would wrap.
    for (int col = 0; col < cols; ++col)
        for (int row = 0; row < rows; ++row) EditingTest::put(col, row, {col, row, 7, 255});
}

// Returns the first problem found, or an empty string. It needs a grid filled by
// paintUniqueColours and no opaque painting since, because a stroke in one colour would count as
// duplicates.
std::string consistencyProblem() {
    ZonelApp& a = app();
    std::map<std::uint32_t, int> seen;
    auto count = [&](const Zonel& z) {
        // Erased cells may all look alike, so they are left out of the count.
        if (z.color[3] == 0) return;
        std::uint32_t key;
        std::memcpy(&key, z.color, 4);
        ++seen[key];
    };
    // Grid and copies go into the same count, so a cell that was lifted but also left in the grid
    // comes to 2.
    for (std::size_t i = 0; i < ZonelApp::cellCount(); ++i) count(a.mZonels[i]);
    for (const Zonel& z : a.mSelection) count(z);
    for (const auto& [colour, n] : seen)
        if (n > 1) return "colour " + std::to_string(colour) + " appears " + std::to_string(n) + " times";
    for (std::size_t i = 0; i < a.mSelection.size(); ++i) {
        const Zonel& z = a.mSelection[i];
        // For a copy on the grid, mSLUT must lead from its cell index back to its place in
        // mSelection. Copies with a negative index have no entry and skip both checks.
        if (z.index >= 0 && a.mSLUT[z.index] != std::int64_t(i))
            return "copy " + std::to_string(i) + " not in the table";
        if (z.index >= 0 && z.index != z.idx + z.idy * ZonelApp::ZONEL_WIDTH) return "copy with a wrong index";
    }
    if (a.mHasSelection != !a.mSelection.empty()) return "stale mHasSelection";
    return {};
}

// Sends events that do not pair up: releases with no press before them, then Escape, an arrow key
// and an undo while the button is still down.
TEST_F(Tools, AReleaseWithoutAPressAndKeysMidStrokeKeepTheDocumentConsistent) {
    ZonelApp& a = app();
    paintUniqueColours(12, 12);
    release();
    a.mouseClick(true, false);
    EXPECT_TRUE(a.mUndoStates.empty());

    tool(CM::Select);
    pressAt(2, 2);
    moveTo(3, 2);
    key(Qt::Key_Escape);  // mid-stroke: the selection is dropped
    moveTo(4, 2);
    key(Qt::Key_Right);
    a.undo();
    moveTo(5, 2);  // the undo ended the stroke: nothing more is selected
    release();
    EXPECT_EQ(consistencyProblem(), "");
}

TEST_F(Tools, PointerPositionsFromAnywhereAreHarmless) {
    ZonelApp& a = app();
    a.mBrushSize = 8;
    pressAt(10, 10);
    // Each coordinate fits a 32-bit int, but the distance between this position and the next is
    // 4000000000 and does not.
    a.mouseMotion(2000000000, -2000000000);
    a.mouseMotion(-2000000000, 2000000000);
    moveTo(11, 10);
    release();
    tool(CM::GridPaint);
    // No move comes first, so the stroke starts wherever the extreme motions and the last moveTo
    // left the pointer.
    press();
    a.mouseMotion(-2000000000, -2000000000);
    a.mouseMotion(123456789, 987654321);
    release();
    tool(CM::Line);
    press();
    a.mouseMotion(2000000000, 5);
    release();
    EXPECT_EQ(at(10, 10).a, 255);
}

TEST_F(Tools, SeededEventSequencesKeepGridAndSelectionConsistent) {
    // Drawn with pick(9) below, and keys with pick(10); the numbers must follow the lengths of the
    // two arrays.
    const CM tools[] = {CM::Paint, CM::Select, CM::MarqueSelect, CM::MagicWand, CM::Erase, CM::Line, CM::Fill,
                        CM::GridPaint, CM::Pan};
    const int keys[] = {Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Left, Qt::Key_Right,
                        Qt::Key_Up, Qt::Key_Down, Qt::Key_Backspace, Qt::Key_BracketRight};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        SetUp();
        ZonelApp& a = app();
        setCanvas(0, 0, 12, 10);
        paintUniqueColours(12, 10);
        a.mPaintOpacity = 0.0f;  // painting erases, so no colour is made twice
        std::mt19937 rng(seed);
        // A plain remainder of the generator's output, since the library's distributions may give
        // other numbers on another platform and the generator itself does not.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        ::testing::internal::CaptureStdout();
        for (int step = 0; step < 300; ++step) {
            switch (pick(9)) {
            case 0: tool(tools[pick(9)]); break;
            // Columns run from -2 to 13 and rows from -2 to 11, two cells past the 12 by 10 canvas
            // on each side. Two of the nine cases lead here, so that strokes get some length.
            case 1: case 2: moveTo(pick(16) - 2, pick(14) - 2); break;
            case 3: a.mouseClick(false, true); break;
            case 4: a.mouseClick(false, false); break;
            // Key and direction are drawn separately, so a key may be released without a press or
            // stay held over many steps.
            case 5: a.keyboard(keys[pick(10)], pick(2) == 0); break;
            case 6: if (pick(2)) a.undo(); else a.redo(); break;
            case 7: a.mouseClick(true, pick(2) == 0); break;
            case 8:
                switch (pick(4)) {
                case 0: a.flipSelection(pick(2) == 0, pick(2) == 0); break;
                case 1: a.invertSelection(); break;
                case 2: a.moveSelection(pick(5) - 2, pick(5) - 2, false); break;
                default: a.selectAll(); break;
                }
                break;
            }
            // Checked after each step, so that a failure names the event that caused it and not a
            // later one.
            const std::string problem = consistencyProblem();
            if (!problem.empty()) {
                ::testing::internal::GetCapturedStdout();
                // FAIL leaves the test at once, which is why the capture of standard output is
                // ended just before it.
                FAIL() << "step " << step << ": " << problem;
            }
        }
        // Ends a stroke and lets go of modifiers the random steps may have left open, so the last
        // check also covers what those releases do.
        release();
        for (int k : {Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Space}) a.keyboard(k, false);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("SLUT problem"), std::string::npos);
        EXPECT_EQ(consistencyProblem(), "");
    }
}

}  // namespace
