// Undo and redo: the history limit, the redo tail, empty states, selection and move states, the
// canvas rectangle in the snapshot, grid and copy pieces, the line snapshot of a grown canvas,
// and a seeded run of mixed edits that must undo to the starting bytes and redo to the end.

#include "tools_fixture.h"

#include <functional>
#include <random>

namespace {

using namespace edit;
using CM = ZonelApp::ClickMode;

class Undo : public EditingTest {};

TEST_F(Undo, FiftyOneStrokesLeaveFiftyStates) {
    ZonelApp& a = app();
    for (int i = 0; i < 51; ++i) click(i % 30, i / 30);
    EXPECT_EQ(a.mUndoStates.size(), 50u);
    EXPECT_EQ(a.mUndoIndex, 50);
    for (int i = 0; i < 60; ++i) a.undo();
    EXPECT_EQ(a.mUndoIndex, 0);
    EXPECT_EQ(at(0, 0).a, 255);  // the first stroke can no longer be undone
    EXPECT_EQ(at(1, 0).a, 0);
    EXPECT_GT(a.getUndoMemory(), 50 * int(sizeof(UndoField)));
}

TEST_F(Undo, ANewStrokeAfterUndoDropsTheRedoTail) {
    ZonelApp& a = app();
    click(1, 1);
    click(2, 1);
    click(3, 1);
    a.undo();
    EXPECT_EQ(at(3, 1).a, 0);
    click(4, 1);
    ::testing::internal::CaptureStdout();
    a.redo();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Can't redo.  Current state = 3, number states = 3"), std::string::npos) << out;
    EXPECT_EQ(at(3, 1).a, 0);
}

// One action, one step; an action that changed nothing leaves none, so that the next Undo
// undoes the action before it.
TEST_F(Undo, ActionsThatChangeNothingLeaveNoStep) {
    const struct {
        const char* name;
        std::size_t steps;  // the steps the action leaves
        std::function<void(ZonelApp&)> act;
    } cases[] = {
        {"a stroke beside the canvas", 0,
         [](ZonelApp&) {
             moveToLocal({-10.0f, -10.0f, 0.0f});
             press();
             release();
         }},
        {"a paste with nothing copied", 0, [](ZonelApp& a) { a.paste(); }},
        {"a selecting stroke beside the canvas", 0,
         [](ZonelApp&) {
             tool(CM::Select);
             moveToLocal({-10.0f, -10.0f, 0.0f});
             press();
             release();
             tool(CM::Paint);
         }},
        // The selecting click is a step; clearing what is already clear is none.
        {"clearing a transparent selection", 1,
         [](ZonelApp& a) {
             tool(CM::Select);
             click(20, 20);
             tool(CM::Paint);
             a.clear(true, false, true);
             a.clear(true, false, true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ZonelApp& a = app();
        click(5, 5);
        const std::size_t states = a.mUndoStates.size();
        const DocImage before = DocImage::take();
        c.act(a);
        a.finishUndoLayer();
        ASSERT_EQ(a.mUndoStates.size(), states + c.steps);
        for (std::size_t i = 0; i < c.steps; ++i) a.undo();
        EXPECT_EQ(DocImage::take().diff(before), "");
        a.undo();
        EXPECT_EQ(at(5, 5).a, 0) << "the next undo undid the stroke before";
    }
}

TEST_F(Undo, FlipWithoutASelectionIsOneStep) {
    ZonelApp& a = app();
    put(1, 1, {9, 8, 7, 255});
    click(3, 3);
    const DocImage painted = DocImage::take();
    a.flipSelection(true, false);
    EXPECT_EQ(at(1, 1).a, 0) << "the canvas was flipped";
    EXPECT_TRUE(a.mSelection.empty());
    a.undo();
    EXPECT_EQ(DocImage::take().diff(painted), "");
    a.redo();
    EXPECT_EQ(at(1, 1).a, 0);
    a.undo();
    a.undo();
    EXPECT_EQ(at(3, 3).a, 0) << "the second undo undid the stroke";
}

TEST_F(Undo, SelectStatesPutLiftedCellsBackAndLiftThemAgain) {
    ZonelApp& a = app();
    put(3, 3, {1, 1, 1, 255});
    put(4, 3, {2, 2, 2, 255});
    tool(CM::Select);
    click(3, 3);
    const DocImage one = DocImage::take();
    a.keyboard(Qt::Key_Shift, true);  // Select(+) on the existing selection
    click(4, 3);
    a.keyboard(Qt::Key_Shift, false);
    EXPECT_EQ(a.mSelection.size(), 2u);
    const DocImage two = DocImage::take();

    a.undo();
    EXPECT_EQ(DocImage::take().diff(one), "");
    a.undo();
    EXPECT_TRUE(a.mSelection.empty());
    EXPECT_EQ(at(3, 3), (Rgba{1, 1, 1, 255}));
    a.redo();
    EXPECT_EQ(DocImage::take().diff(one), "");
    a.redo();
    EXPECT_EQ(DocImage::take().diff(two), "");
}

TEST_F(Undo, LinesOutsideTheCanvasAreNotRecorded) {
    ZonelApp& a = app();
    pressAt(2, 2);
    a.mLineWidths[slot(40, 2, 1)] = 9;  // a cell right of the 36-column canvas
    a.mLineWidths[slot(3, 2, 1)] = 9;
    release();
    ASSERT_EQ(a.mUndoStates.size(), 1u);
    ASSERT_EQ(a.mUndoStates[0]->linePieces.size(), 1u);
    EXPECT_EQ(a.mUndoStates[0]->linePieces[0].slot, slot(3, 2, 1));
    a.undo();
    EXPECT_EQ(a.mLineWidths[slot(3, 2, 1)], 0);
    EXPECT_EQ(a.mLineWidths[slot(40, 2, 1)], 9);
}

TEST_F(Undo, RestoringTheSnapshotBringsTheCanvasRectangleBackAndNothingElse) {
    ZonelApp& a = app();
    click(1, 1);  // the snapshot now holds a 36 x 36 canvas
    unsigned char* glow = a.mData.mGlowPatternBuffer;
    // A canvas image arrives and the canvas grows, with no undo state (Document page).
    unsigned char* image = new unsigned char[16]();
    a.mData.mCanvasImageBuffer = image;
    a.mData.mCanvasImageWidth = a.mData.mCanvasImageHeight = 2;
    a.mData.cropX1 = 40;
    a.mData.cropY1 = 60;
    // An import preview on the taller canvas writes cells below the old one.
    put(5, 50, {9, 9, 9, 255});
    put(5, 37, {9, 9, 9, 255});
    a.restorePreviousState();
    EXPECT_EQ(a.mData.cropX1, 36);
    EXPECT_EQ(a.mData.cropY1, 36);
    EXPECT_EQ(a.mData.mCanvasImageBuffer, image);  // not the snapshot's pointer
    EXPECT_EQ(a.mData.mGlowPatternBuffer, glow);
    EXPECT_EQ(a.mData.mCanvasImageWidth, 2);
    EXPECT_EQ(at(5, 50).a, 0);  // nothing left below the restored canvas
    EXPECT_EQ(at(5, 37).a, 0);
    EXPECT_EQ(at(1, 1).a, 255);
    // The next New frees the image once.
}

TEST_F(Undo, ALineDragAfterAWidthChangeKeepsTheDocumentsBuffers) {
    ZonelApp& a = app();
    click(1, 1);
    unsigned char* image = new unsigned char[16]();
    a.mData.mCanvasImageBuffer = image;
    a.mData.cropX1 = 30;  // the Document page: no undo state
    tool(CM::Line);
    pressAt(2, 2);
    moveTo(8, 2);
    moveTo(5, 2);
    release();
    EXPECT_EQ(a.mData.mCanvasImageBuffer, image);
}

// A transparent picture imported onto transparent cells changes the canvas size and nothing
// else: the step is kept, undo gives the old size back and redo the picture's.
TEST_F(Undo, AStepThatOnlyResizedTheCanvasIsKept) {
    ZonelApp& a = app();
    std::vector<unsigned char> pixels(std::size_t(50) * 40 * 4, 0);
    ImageData picture;
    picture.bufferRaw = pixels.data();
    picture.width = 50;
    picture.height = 40;
    picture.loaded = true;
    a.addUndoState(UndoField::Cells, "Paint");
    a.importImage(picture, ZonelApp::OneToOne, 1.0f);
    a.finishUndoLayer();
    ASSERT_EQ(a.mUndoStates.size(), 1u);
    EXPECT_TRUE(a.mUndoStates[0]->pieces.empty());
    a.undo();
    EXPECT_EQ(a.mData.cropX1, 36);
    EXPECT_EQ(a.mData.cropY1, 36);
    a.redo();
    EXPECT_EQ(a.mData.cropX1, 50);
    EXPECT_EQ(a.mData.cropY1, 40);
}

// A tall document with lines low down, then New, a stroke, a taller canvas and a stroke: undo
// must not bring the old document's lines back.
TEST_F(Undo, AGrownCanvasIsComparedWithWhatItHeldNotWithAnOldDocument) {
    ZonelApp& a = app();
    a.mData.cropY1 = 200;
    a.mLineWidths[slot(3, 150, 2)] = 50;
    a.mLineColors[slot(3, 150, 2)] = 0xff00ff00u;
    click(1, 1);  // the snapshot takes rows 0 .. 201, with the line
    a.newFile();
    EXPECT_EQ(a.mLineWidths[slot(3, 150, 2)], 0);
    setCanvas(0, 0, 36, 36);
    click(1, 1);
    a.mData.cropY1 = 200;  // taller, without an undo state
    pressAt(2, 2);
    a.mLineWidths[slot(3, 150, 2)] = 7;  // a line of the new rows, changed in this stroke
    release();
    a.undo();
    EXPECT_EQ(a.mLineWidths[slot(3, 150, 2)], 0);
    EXPECT_EQ(a.mLineColors[slot(3, 150, 2)], 0u);
    EXPECT_EQ(at(2, 2).a, 0);
    EXPECT_EQ(at(1, 1).a, 255);
}

// Grid pieces belong to grid cells and copy pieces to copies, whatever is selected at undo.
TEST_F(Undo, ClearingGridAndSelectionUndoesIntoTheRightRecords) {
    ZonelApp& a = app();
    put(1, 1, {1, 2, 3, 255});
    put(5, 5, {4, 5, 6, 255});
    a.mLineWidths[slot(1, 1, 0)] = 12;
    tool(CM::Select);
    click(5, 5);
    const DocImage before = DocImage::take();
    a.clear(true, true, false);
    EXPECT_EQ(at(1, 1).a, 0);
    EXPECT_EQ(bytes(*copyAt(5, 5)).a, 0);
    a.undo();
    EXPECT_EQ(DocImage::take().diff(before), "");
    EXPECT_EQ(at(1, 1), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(at(5, 5).a, 0);  // the grid under the copy stays lifted
    EXPECT_EQ(bytes(*copyAt(5, 5)), (Rgba{4, 5, 6, 255}));
    a.redo();
    EXPECT_EQ(at(1, 1).a, 0);
    EXPECT_EQ(bytes(*copyAt(5, 5)).a, 0);
}

TEST_F(Undo, GridCellsWrittenWhileASelectionExistsUndoIntoTheGrid) {
    ZonelApp& a = app();
    tool(CM::Select);
    put(5, 5, {4, 5, 6, 255});
    click(5, 5);
    const DocImage before = DocImage::take();
    // What the image import does on OK: grid cells written, then one stroke.
    put(1, 1, {7, 7, 7, 255});
    put(5, 5, {8, 8, 8, 255});  // the grid cell under the copy
    tool(CM::Paint);
    a.startStroke();
    a.finishStroke();
    a.undo();
    EXPECT_EQ(DocImage::take().diff(before), "");
    EXPECT_EQ(bytes(*copyAt(5, 5)), (Rgba{4, 5, 6, 255}));
    a.redo();
    EXPECT_EQ(at(5, 5), (Rgba{8, 8, 8, 255}));
    EXPECT_EQ(bytes(*copyAt(5, 5)), (Rgba{4, 5, 6, 255}));
}

TEST_F(Undo, UndoMidStrokeEndsTheStroke) {
    ZonelApp& a = app();
    click(1, 1);
    pressAt(3, 3);
    moveTo(4, 3);
    a.undo();  // undoes the stroke so far
    EXPECT_EQ(at(3, 3).a, 0);
    EXPECT_EQ(at(4, 3).a, 0);
    moveTo(5, 3);  // the button no longer paints
    release();
    EXPECT_EQ(at(5, 3).a, 0);
    a.undo();
    EXPECT_EQ(at(1, 1).a, 0);
    a.redo();
    a.redo();
    EXPECT_EQ(at(4, 3).a, 255);
    EXPECT_EQ(at(5, 3).a, 0);
}

// ---- A seeded run of mixed edits --------------------------------------------------------------------------

class MixedEdits : public Undo {
protected:
    std::mt19937 rng;
    int pick(int n) { return int(rng() % unsigned(n)); }
    Cell anyCell() { return {pick(12), pick(10)}; }

    void oneEdit() {
        ZonelApp& a = app();
        switch (pick(17)) {
        case 0: {  // a stroke with a painting tool
            const CM tools[] = {CM::Paint, CM::Erase, CM::Line};
            tool(tools[pick(3)]);
            a.mForegroundColor = QMath::Vec3(pick(256) / 255.0f, pick(256) / 255.0f, pick(256) / 255.0f);
            a.mPaintOpacity = (1 + pick(10)) / 10.0f;
            a.mEraseOpacity = (1 + pick(10)) / 10.0f;
            a.mBrushSize = 1 + pick(3);
            std::vector<Cell> cells;
            for (int i = 1 + pick(4); i > 0; --i) cells.push_back(anyCell());
            stroke(cells);
            break;
        }
        case 1:
            tool(CM::Fill);
            a.mFillTolerance = pick(3) * 0.2f;
            a.mContiguousFill = pick(2) == 0;
            click(anyCell().first, anyCell().second);
            break;
        case 2: {
            tool(pick(2) ? CM::GridPaint : CM::GridPaintInverse);
            a.setGridToolMode(static_cast<ZonelApp::GridToolMode>(pick(3)));
            QMath::Vec3 p = centre(pick(12), pick(10));
            p.x += 0.4f;
            moveToLocal(p);
            press();
            moveToLocal(centre(pick(12), pick(10)));
            release();
            break;
        }
        case 3: {
            tool(CM::Select);
            const int modifier = pick(3);
            if (modifier == 1) a.keyboard(Qt::Key_Shift, true);
            if (modifier == 2) a.keyboard(Qt::Key_Alt, true);
            stroke({anyCell(), anyCell()});
            a.keyboard(Qt::Key_Shift, false);
            a.keyboard(Qt::Key_Alt, false);
            break;
        }
        case 4:
            tool(CM::MarqueSelect);
            stroke({anyCell(), anyCell()});
            break;
        case 5:
            tool(pick(2) ? CM::MagicWand : CM::MagicWandAdd);
            a.mFillTolerance = pick(3) * 0.3f;
            click(anyCell().first, anyCell().second);
            break;
        case 6: {
            const int arrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
            for (int i = 1 + pick(3); i > 0; --i) key(arrows[pick(4)]);
            break;
        }
        case 7:
            if (!a.mSelection.empty()) {
                tool(CM::Select);
                const Zonel z = a.mSelection[std::size_t(pick(int(a.mSelection.size())))];
                if (z.index < 0) break;
                moveTo(z.idx, z.idy);
                if (a.mTool != CM::Drag) break;
                press();
                moveTo(anyCell());
                release();
            }
            break;
        case 8: a.flipSelection(pick(2) == 0, pick(2) == 0); break;
        case 9: key(Qt::Key_Backspace); break;
        case 10: a.invert(); break;
        case 11: key(Qt::Key_Escape); break;
        case 12: if (pick(2)) a.selectAll(); else a.invertSelection(); break;
        case 13:  // the colour adjustment dialog, confirmed
            a.finishUndoLayer();
            a.restorePreviousState();
            a.adjustSelection(50 + pick(100), 50 + pick(200), pick(360) - 180, pick(200));
            a.addUndoState(UndoField::Cells, "Color Adjustment");
            a.finishUndoLayer();
            break;
        case 14: a.flattenImage(); break;
        case 15:
            a.copy(pick(2) == 0);
            a.paste();
            break;
        case 16:
            if (pick(2)) a.undo(); else a.redo();
            break;
        }
    }
};

TEST_F(MixedEdits, UndoAllRestoresTheStartAndRedoAllTheEnd) {
    for (unsigned seed : {11u, 22u, 33u, 44u, 55u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        SetUp();
        ZonelApp& a = app();
        rng.seed(seed);
        setCanvas(0, 0, 12, 10);
        for (int col = 0; col < 12; ++col)
            for (int row = 0; row < 10; ++row)
                if (pick(3)) put(col, row, {pick(256), pick(256), pick(256), 1 + pick(255)});
        a.mLineWidths[slot(3, 3, 0)] = 30;
        a.mLineColors[slot(3, 3, 0)] = 0xff123456u;
        a.copyToPrevoiusState();  // as reading a document leaves it
        const DocImage start = DocImage::take();

        ::testing::internal::CaptureStdout();
        int edits = 0;
        while (a.mUndoStates.size() < 45 && edits < 200) {
            oneEdit();
            ++edits;
        }
        const DocImage end = DocImage::take();
        const int steps = a.mUndoIndex;
        for (int i = 0; i < steps; ++i) a.undo();
        const std::string startDiff = DocImage::take().diff(start);
        for (int i = 0; i < steps; ++i) a.redo();
        const std::string endDiff = DocImage::take().diff(end);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(startDiff, "") << "after " << edits << " edits, " << steps << " undone";
        EXPECT_EQ(endDiff, "");
        EXPECT_EQ(out.find("SLUT problem"), std::string::npos);
    }
}

}  // namespace
