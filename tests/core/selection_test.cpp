// The floating selection: lifting and dropping, moves (arrow keys and the odd-row correction),
// Select All and Invert, clear, copy, cut and paste, flips (undoable), colour adjustment with
// its histogram, flatten, the Edit menu's fill and outline, and copies that leave the grid.

#include "tools_fixture.h"

#include "core/Histogram.h"

namespace {

using namespace edit;
using CM = ZonelApp::ClickMode;

class Selection : public EditingTest {
protected:
    // Lifts the cells into the selection under one "Select" state, as the Select tool does.
    static void select(const std::vector<Cell>& cells) {
        ZonelApp& a = app();
        a.addUndoState(UndoField::Selection, "Select");
        for (auto [col, row] : cells) a.selectZonel(&cell(col, row), false);
        a.updateSLUT();
    }
};

TEST_F(Selection, SelectMoveAndDropShiftsTheContent) {
    ZonelApp& a = app();
    put(10, 10, {9, 8, 7, 255});
    tool(CM::Select);
    click(10, 10);
    EXPECT_EQ(at(10, 10).a, 0);  // lifted
    ASSERT_NE(copyAt(10, 10), nullptr);
    EXPECT_TRUE(copyAt(10, 10)->selected);
    key(Qt::Key_Right);
    key(Qt::Key_Escape);
    EXPECT_TRUE(a.mSelection.empty());
    EXPECT_EQ(at(11, 10), (Rgba{9, 8, 7, 255}));
    EXPECT_EQ(at(10, 10), (Rgba{0, 0, 0, 0}));
}

TEST_F(Selection, ADroppedTransparentCopyKeepsThePaintedCellBelow) {
    put(11, 10, {1, 1, 1, 255});
    select({{10, 10}});
    app().moveSelection(1, 0, false);
    app().selectNone();
    EXPECT_EQ(at(11, 10), (Rgba{1, 1, 1, 255}));
}

TEST_F(Selection, MovingDownShiftsOddRowsRightToKeepTheShape) {
    ZonelApp& a = app();
    select({{4, 4}, {4, 5}, {5, 5}});
    a.moveSelection(0, -1, false);
    // Row 4 (even) goes to row 5 in its column; row 5 (odd) to row 6, one column right.
    EXPECT_NE(copyAt(4, 5), nullptr);
    EXPECT_NE(copyAt(5, 6), nullptr);
    EXPECT_NE(copyAt(6, 6), nullptr);
    EXPECT_EQ(a.mSelection.size(), 3u);
    // The Down arrow is the standard mode's (-1, -1): straight down on screen.
    key(Qt::Key_Down);
    EXPECT_NE(copyAt(4, 6), nullptr);
    EXPECT_NE(copyAt(4, 7), nullptr);
    EXPECT_NE(copyAt(5, 7), nullptr);
}

TEST_F(Selection, TwoArrowMovesUndoAsOne) {
    ZonelApp& a = app();
    select({{10, 10}});
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_NE(copyAt(12, 10), nullptr);
    a.undo();
    EXPECT_NE(copyAt(10, 10), nullptr);
    a.redo();
    EXPECT_NE(copyAt(12, 10), nullptr);
    // A move after undo and redo gets a state of its own and is not lost.
    key(Qt::Key_Right);
    a.undo();
    EXPECT_NE(copyAt(12, 10), nullptr);
    a.undo();
    EXPECT_NE(copyAt(10, 10), nullptr);
    a.redo();
    a.redo();
    EXPECT_NE(copyAt(13, 10), nullptr);
}

TEST_F(Selection, SelectAllTwiceRecordsOneState) {
    ZonelApp& a = app();
    a.selectAll();
    a.selectAll();
    EXPECT_EQ(a.mUndoStates.size(), 1u);
    EXPECT_EQ(a.mSelection.size(), 36u * 36u);

    // A canvas that does not start at (0, 0): the second call drops and selects again.
    SetUp();
    setCanvas(2, 3, 8, 9);
    a.selectAll();
    a.selectAll();
    EXPECT_EQ(a.mUndoStates.size(), 2u);
    EXPECT_EQ(a.mUndoStates.back()->label, "Select None");
    EXPECT_EQ(a.mSelection.size(), 36u);
}

TEST_F(Selection, InvertingOneCellOfTwoByTwoSelectsTheOtherThree) {
    ZonelApp& a = app();
    setCanvas(0, 0, 2, 2);
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 2; ++row) put(col, row, {col, row, 1, 255});
    select({{1, 0}});
    a.invertSelection();
    EXPECT_EQ(a.mSelection.size(), 3u);
    EXPECT_EQ(copyAt(1, 0), nullptr);
    EXPECT_EQ(at(1, 0), (Rgba{1, 0, 1, 255}));
    for (Cell c : {Cell{0, 0}, Cell{0, 1}, Cell{1, 1}}) {
        ASSERT_NE(copyAt(c.first, c.second), nullptr);
        EXPECT_EQ(bytes(*copyAt(c.first, c.second)), (Rgba{c.first, c.second, 1, 255}));
    }
}

TEST_F(Selection, ClearCutCopyAndPaste) {
    ZonelApp& a = app();
    // Clear with no selection from the keyboard does nothing.
    key(Qt::Key_Delete);
    EXPECT_TRUE(a.mUndoStates.empty());

    put(3, 3, {5, 5, 5, 255});
    put(4, 3, {6, 6, 6, 255});
    a.mLineWidths[slot(3, 3, 0)] = 20;
    select({{3, 3}, {4, 3}});
    a.copy(true);  // cut: transparent copies, no lines
    EXPECT_TRUE(a.mCopyToClipboard);
    EXPECT_EQ(bytes(*copyAt(3, 3)).a, 0);
    EXPECT_EQ(a.mLineWidths[slot(3, 3, 0)], 0);
    put(3, 3, {7, 7, 7, 255});  // something painted below meanwhile
    a.selectNone();
    EXPECT_EQ(at(3, 3), (Rgba{7, 7, 7, 255}));  // the cut copies stamp nothing

    // Paste floats the clipboard where it was copied; the grid below is untouched until a drop.
    a.paste();
    ASSERT_EQ(a.mSelection.size(), 2u);
    EXPECT_EQ(bytes(*copyAt(3, 3)), (Rgba{5, 5, 5, 255}));
    EXPECT_EQ(at(3, 3), (Rgba{7, 7, 7, 255}));
    EXPECT_EQ(a.mUndoStates.back()->label, "Paste");
    a.selectNone();
    EXPECT_EQ(at(3, 3), (Rgba{5, 5, 5, 255}));
    EXPECT_EQ(at(4, 3), (Rgba{6, 6, 6, 255}));
}

TEST_F(Selection, APasteIntoASmallerCanvasIsBroughtToItsCentre) {
    ZonelApp& a = app();
    put(34, 33, {1, 2, 3, 255});
    put(35, 33, {4, 5, 6, 255});
    select({{34, 33}, {35, 33}});
    a.copy(false);
    a.selectNone();
    setCanvas(0, 0, 10, 8);
    const std::size_t mark = logMark();
    a.paste();
    EXPECT_NE(logSince(mark).find("Pasting:  adjust position by -29, -29"), std::string::npos);
    // The top-left copy lands on the centre (5, 4); the odd row's correction shifts it by one.
    ASSERT_NE(copyAt(6, 4), nullptr);
    EXPECT_EQ(bytes(*copyAt(6, 4)), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(bytes(*copyAt(7, 4)), (Rgba{4, 5, 6, 255}));
    // A correction beyond 499 cells is left alone.
    SetUp();
    a.mClipboard.assign(1, cell(0, 0));
    a.mClipboard[0].setIndex(600, 300, -1);
    a.paste();
    EXPECT_EQ(a.mSelection[0].idx, 600);
}

TEST_F(Selection, FlipsMirrorTheCopiesAndUndoPutsThemBack) {
    ZonelApp& a = app();
    put(4, 4, {1, 0, 0, 255});
    put(5, 4, {2, 0, 0, 255});
    put(7, 4, {3, 0, 0, 255});
    select({{4, 4}, {5, 4}, {7, 4}});
    auto redAt = [](int col, int row) {
        const Zonel* z = copyAt(col, row);
        return z ? int(z->color[0]) : -1;
    };
    a.flipSelection(true, false);
    // Columns 4..7 mirrored (plus the even row's shift of one).
    EXPECT_EQ(redAt(8, 4), 1);
    EXPECT_EQ(redAt(7, 4), 2);
    EXPECT_EQ(redAt(5, 4), 3);
    a.undo();
    EXPECT_EQ(redAt(4, 4), 1);
    EXPECT_EQ(redAt(5, 4), 2);
    EXPECT_EQ(redAt(7, 4), 3);
    a.redo();
    EXPECT_EQ(redAt(8, 4), 1);
}

TEST_F(Selection, AFlipWithoutSelectionFlipsTheCanvasAndUndoesThroughItsStates) {
    ZonelApp& a = app();
    setCanvas(0, 0, 4, 4);
    put(0, 1, {9, 9, 9, 255});
    const DocImage before = DocImage::take();
    a.flipSelection(true, false);
    EXPECT_TRUE(a.mSelection.empty());
    EXPECT_EQ(at(3, 1), (Rgba{9, 9, 9, 255}));  // odd row: no shift
    EXPECT_EQ(at(0, 1).a, 0);
    while (a.mUndoIndex > 0) a.undo();
    EXPECT_EQ(DocImage::take().diff(before), "");
}

// ---- Colour adjustment, histogram and flatten ------------------------------------------------------------

TEST_F(Selection, HistogramCountsAlphaWeightedLuminance) {
    std::vector<Zonel> cells(3);
    auto set = [](Zonel& z, Rgba c) {
        z.color[0] = std::uint8_t(c.r), z.color[1] = std::uint8_t(c.g), z.color[2] = std::uint8_t(c.b),
        z.color[3] = std::uint8_t(c.a);
    };
    set(cells[0], {255, 255, 255, 255});
    set(cells[1], {0, 0, 0, 255});
    set(cells[2], {255, 255, 255, 0});  // transparent: luminance 0 off a Color canvas
    app().mData.canvasType = ZonelApp::Transparent;
    std::vector<Zonel*> list = {&cells[0], &cells[1], &cells[2]};
    Histogram h;
    h.fromData(&list);
    EXPECT_EQ(h.count, 3);
    EXPECT_NEAR(h.sum, 1.0f, 1e-4);
    EXPECT_FLOAT_EQ(h.bins[0], 1.0f);    // the black cell; the transparent one weighs 0
    EXPECT_FLOAT_EQ(h.bins[255], 1.0f);  // white
    EXPECT_FLOAT_EQ(h.maxBin, 1.0f);
    EXPECT_FLOAT_EQ(h.levels[17], h.sum);

    // Over a Color canvas the transparent cell counts as the canvas.
    app().mData.canvasType = ZonelApp::Color;
    h.fromData(&list);
    EXPECT_FLOAT_EQ(h.bins[63], 1.0f);
    h.fromData(nullptr);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.maxBin, -9999.0f);
}

TEST_F(Selection, ContrastPivotsOnTheMeanAndSquaresAboveOne) {
    for (float contrast : {100.0f, 200.0f}) {
        SCOPED_TRACE(contrast);
        SetUp();
        ZonelApp& a = app();
        put(2, 2, {102, 102, 102, 200});  // 0.4
        put(3, 2, {153, 153, 153, 200});  // 0.6
        a.mData.canvasType = ZonelApp::Transparent;
        select({{2, 2}, {3, 2}});
        a.adjustSelection(100, contrast, 0, 100);
        const Rgba dark = bytes(*copyAt(2, 2)), light = bytes(*copyAt(3, 2));
        EXPECT_EQ(dark.a, 200);
        if (contrast == 100.0f) {
            // No change, whatever the colours (pivot 0.5, no histogram).
            EXPECT_NEAR(dark.r, 102, 1);
            EXPECT_NEAR(light.r, 153, 1);
        } else {
            // Deviations from the mean luminance times four; the mean weighs by alpha:
            // (0.4 + 0.6) x 200 / 255 / 2.
            const float mean = 200 / 255.0f * 0.5f;
            EXPECT_NEAR(dark.r, (mean + (0.4f - mean) * 4) * 255, 1.5);
            EXPECT_EQ(light.r, 255);
        }
    }
}

TEST_F(Selection, BrightnessHueAndSaturationGoThroughHsv) {
    const QMath::Vec4 red(1, 0, 0, 0.5f);
    const QMath::Vec4 darker = processColor(red, 50, 0, 100);
    EXPECT_NEAR(darker.r, 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(darker.a, 0.5f);
    const QMath::Vec4 green = processColor(red, 100, 120, 100);
    EXPECT_NEAR(green.g, 1.0f, 1e-5);
    EXPECT_NEAR(green.r, 0.0f, 1e-5);
    const QMath::Vec4 grey = processColor(red, 100, 0, 0);
    EXPECT_NEAR(grey.g, 1.0f, 1e-5);
}

TEST_F(Selection, FlattenCompositesOverTheCanvasAsOneState) {
    ZonelApp& a = app();
    a.mData.canvasColor[0] = 0;
    a.mData.canvasColor[1] = 0;
    a.mData.canvasColor[2] = 255;
    put(1, 1, {255, 0, 0, 51});
    a.flattenImage();
    const Rgba flat = at(1, 1);
    EXPECT_NEAR(flat.r, 51, 1);
    EXPECT_EQ(flat.g, 0);
    EXPECT_NEAR(flat.b, 204, 1);
    EXPECT_EQ(flat.a, 255);
    EXPECT_EQ(at(2, 2), (Rgba{0, 0, 255, 255}));  // empty cells take the canvas colour
    a.undo();
    EXPECT_EQ(at(1, 1), (Rgba{255, 0, 0, 51}));
    EXPECT_EQ(at(2, 2).a, 0);
}

TEST_F(Selection, EditFillAndOutlineTouchTheSelectionOnly) {
    ZonelApp& a = app();
    select({{5, 5}});
    a.selectionFill();
    EXPECT_EQ(bytes(*copyAt(5, 5)), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(6, 5).a, 0);
    EXPECT_FALSE(a.mStrokeInProgress);

    tool(CM::GridPaint);
    a.mGridLinesOutside = true;
    a.selectionFill();  // with a grid tool: the outline, inner side
    for (int k = 0; k < 6; ++k) EXPECT_EQ(a.mLineWidths[slot(5, 5, k)], -24) << k;
    EXPECT_EQ(a.mTool, CM::GridPaint);
    EXPECT_TRUE(a.mGridLinesOutside);
    EXPECT_FALSE(a.mStrokeInProgress);
}

// ---- The lookup table ------------------------------------------------------------------------------------

TEST_F(Selection, TheLookupTableIsCheckedAndRebuilt) {
    ZonelApp& a = app();
    select({{1, 1}, {2, 1}});
    EXPECT_TRUE(a.zonelIsSelected(1, 1));
    EXPECT_FALSE(a.zonelIsSelected(-1, 1));
    EXPECT_FALSE(a.zonelIsSelected(1, ZonelApp::ZONEL_HEIGHT));
    EXPECT_FALSE(a.zonelIsSelected(static_cast<Zonel*>(nullptr)));
    EXPECT_TRUE(a.zonelIsSelected(&cell(2, 1)));
    a.mSLUT[indexOf(9, 9)] = 7;
    ::testing::internal::CaptureStdout();
    a.verifySLUT();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SLUT problem:  SLUT " + std::to_string(indexOf(9, 9)) + " is 7, but selection is only 2 big"),
              std::string::npos);
    EXPECT_EQ(a.mSLUT[indexOf(9, 9)], -1);
    EXPECT_EQ(a.mSLUT[indexOf(2, 1)], 1);
}

// ---- Search lists after editing the selection ---------------------------------------------------------

// Adjusting or flattening a selection fills the search list with its copies. Once the selection
// is dropped (and its storage reused or freed), a later Fill must still reach every matching
// cell, and the list's own check must find no membership left behind.
TEST_F(Selection, FillReachesEveryCellAfterTheSelectionWasAdjustedOrFlattened) {
    struct Case {
        const char* name;
        void (*steps)(ZonelApp&);  // from the edit to just before the fill
    };
    const Case cases[] = {
        {"flatten one cell, drop, select all, drop",
         [](ZonelApp& a) {
             select({{10, 10}});
             a.flattenImage();
             a.selectNone();
             a.selectAll();
             a.selectNone();
         }},
        {"adjust colours, drop, lift and drop two other cells",
         [](ZonelApp& a) {
             select({{10, 10}, {11, 10}});
             a.adjustSelection(120, 150, 30, 80);
             a.selectNone();
             select({{20, 20}, {21, 20}});
             a.selectNone();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ZonelApp& a = app();
        setCanvas(0, 0, 36, 36);
        // Over a colour canvas a flattened cell looks like an empty one, so the fill takes it too.
        a.mData.canvasType = ZonelApp::Color;
        // A selection that has never held a cell, as in a fresh run: growing it moves its storage.
        a.mSelection.shrink_to_fit();
        c.steps(a);
        ASSERT_TRUE(a.mSelection.empty());

        tool(CM::Fill);
        ::testing::internal::CaptureStdout();
        click(0, 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("zonellist"), std::string::npos) << out;

        int changed = 0;
        for (int col = 0; col < 36; ++col)
            for (int row = 0; row < 36; ++row) {
                const bool red = at(col, row) == Rgba{255, 0, 0, 255};
                changed += red;
                EXPECT_TRUE(red) << col << "," << row << " is " << at(col, row);
            }
        EXPECT_EQ(changed, 36 * 36);
    }
}

// ---- Copies off the grid ---------------------------------------------------------------------------------

// A selection along column 0 pushed one column past it: its left copies stand at column -1
// (index -1, no table entry, no line slots).
class OffGrid : public Selection {
protected:
    void SetUp() override {
        Selection::SetUp();
        put(0, 4, {200, 100, 50, 255});
        put(1, 4, {20, 10, 5, 255});
        put(0, 5, {100, 100, 100, 128});
        select({{0, 4}, {1, 4}, {0, 5}});
        app().moveSelection(-1, 0, false);
    }
};

TEST_F(OffGrid, CopiesLeftOfColumnZeroAreKeptAndComeBack) {
    ZonelApp& a = app();
    int off = 0;
    for (const Zonel& z : a.mSelection) off += z.index == -1;
    EXPECT_EQ(off, 2);
    EXPECT_EQ(a.mSelection[0].idx, -1);
    a.moveSelection(1, 0, false);
    for (const Zonel& z : a.mSelection) EXPECT_EQ(z.index, z.idx + z.idy * ZonelApp::ZONEL_WIDTH);
    a.selectNone();
    EXPECT_EQ(at(0, 4), (Rgba{200, 100, 50, 255}));
    EXPECT_EQ(at(1, 4), (Rgba{20, 10, 5, 255}));
    EXPECT_EQ(at(0, 5), (Rgba{100, 100, 100, 128}));
}

TEST_F(OffGrid, AdjustAndFlattenChangeEveryCopy) {
    ZonelApp& a = app();
    EXPECT_EQ(a.getAllEditableZonels()->size(), 3u);
    a.adjustSelection(50, 100, 0, 100);
    for (const Zonel& z : a.mSelection) EXPECT_LT(z.color[0], 110) << z.idx << "," << z.idy;
    a.mData.canvasColor[0] = a.mData.canvasColor[1] = a.mData.canvasColor[2] = 0;
    a.flattenImage();
    for (const Zonel& z : a.mSelection) EXPECT_EQ(z.color[3], 255) << z.idx << "," << z.idy;
}

TEST_F(OffGrid, TheOutlineWritesOnlyInsideTheLineStore) {
    ZonelApp& a = app();
    const DocImage before = DocImage::take();
    a.selectionOutline();
    tool(CM::GridPaint);
    a.selectionFill();
    // Only the on-grid copy (1, 4 moved to 0, 4) has slots; the line store stays in bounds.
    int painted = 0;
    for (int k = 0; k < 6; ++k) painted += a.mLineWidths[slot(0, 4, k)] != 0;
    EXPECT_GT(painted, 0);
    a.modifyLines({-30, -2, -1, int(ZonelApp::lineSlotCount())}, true);
    a.finishStroke();
    EXPECT_NE(DocImage::take().diff(before), "");
}

// ---- The drag grab -----------------------------------------------------------------------------------------

TEST_F(Selection, EscapeOrUndoDuringADragLeavesNothingToMove) {
    for (bool useUndo : {false, true}) {
        SCOPED_TRACE(useUndo ? "undo" : "escape");
        SetUp();
        ZonelApp& a = app();
        put(10, 10, {1, 2, 3, 255});
        put(11, 10, {4, 5, 6, 255});
        tool(CM::Select);
        stroke({{10, 10}, {11, 10}});
        moveTo(10, 10);
        ASSERT_EQ(a.mTool, CM::Drag);
        press();
        moveTo(12, 10);  // moves by two
        ASSERT_NE(copyAt(12, 10), nullptr);
        if (useUndo)
            a.undo();
        else
            key(Qt::Key_Escape);
        const DocImage after = DocImage::take();
        moveTo(15, 12);
        moveTo(16, 14);
        release();
        EXPECT_EQ(DocImage::take().diff(after), "");
        EXPECT_EQ(a.mDragPosition, -1);
    }
}

}  // namespace
