// Painting and cell queries, driven through the core's pointer entry points: the blending of one
// cell, the single-paint rule and the pressure repaint, Fill and Magic Wand similarity, edge
// lines, Color Drop and Invert.

#include "tools_fixture.h"

#include "core/Texturer.h"

namespace {

using namespace edit;
using CM = ZonelApp::ClickMode;

// The app is one shared object, so tests that loop over cases or try several brushes call SetUp()
// again to drop what the run before left in it. The reference a taken from app() stays usable
// across that call.
class Painting : public EditingTest {};

// ---- Blending ------------------------------------------------------------------------------------

struct BlendCase {
    // Shown through SCOPED_TRACE, so a failing row can be found by this text.
    const char* name;
    Rgba before;
    CM tool;
    float opacity;       // paint or erase opacity
    int pressureMode;    // PenPressureMode; None means no tablet
    float pressure;
    // Drives two switches together, the tool's mReplaceMode and the document's halftone flag.
    bool replaceHalftone;
    Rgba expected;
    int tolerance;       // per byte, for results that go through HSV
};

// Each row puts one cell, sets the tool, opacity and pen, clicks once and compares the bytes. The
// rows count on a red foreground and a blue background.
TEST_F(Painting, OneClickBlendsAsTheTableSays) {
    const Rgba empty{0, 0, 0, 0}, blue{0, 0, 255, 255};
    const int none = int(PenPressureMode::None), opacity = int(PenPressureMode::Opacity),
              twoColor = int(PenPressureMode::TwoColor), hue = int(PenPressureMode::Hue),
              size = int(PenPressureMode::BrushSize);
    // Alpha is cut, not rounded, on its way to a byte: 0.5 x 255 = 127.5 is expected as 127, and
    // 0.75 x 255 = 191.25 as 191. Pressure opacity fits 0.05 + 0.95 x pressure, so 0.5 gives 0.525
    // and 133. Two colours at half pressure lie a quarter of the way to blue: 255 x 0.75 = 191 red
    // and 63 blue. A hue turn of 20 degrees from red is a third of a 60 degree sector, so 255 / 3
    // = 85 goes into green, or into blue when turning back. Erased cells keep their RGB.
    const BlendCase cases[] = {
        {"full paint", empty, CM::Paint, 1.0f, none, 1.0f, false, {255, 0, 0, 255}, 0},
        {"full paint over colour", blue, CM::Paint, 1.0f, none, 1.0f, false, {255, 0, 0, 255}, 0},
        {"half on empty: paint RGB, alpha half", empty, CM::Paint, 0.5f, none, 1.0f, false, {255, 0, 0, 127}, 0},
        {"half on opaque: midpoint, alpha 1", blue, CM::Paint, 0.5f, none, 1.0f, false, {127, 0, 127, 255}, 0},
        {"paint alpha 0 erases", blue, CM::Paint, 0.0f, none, 1.0f, false, {0, 0, 255, 0}, 0},
        {"erase 1", blue, CM::Erase, 1.0f, none, 1.0f, false, {0, 0, 255, 0}, 0},
        {"erase 0.25 leaves 0.75", blue, CM::Erase, 0.25f, none, 1.0f, false, {0, 0, 255, 191}, 0},
        {"replace on halftone", blue, CM::Paint, 0.5f, none, 1.0f, true, {255, 0, 0, 127}, 0},
        {"erase on halftone replace sets alpha", blue, CM::Erase, 0.25f, none, 1.0f, true, {0, 0, 255, 63}, 0},
        {"pressure opacity", empty, CM::Paint, 1.0f, opacity, 0.5f, false, {255, 0, 0, 133}, 0},
        {"two colour, light touch: foreground", empty, CM::Paint, 1.0f, twoColor, 0.2f, false, {255, 0, 0, 255}, 0},
        {"two colour, full: background", empty, CM::Paint, 1.0f, twoColor, 1.0f, false, {0, 0, 255, 255}, 0},
        {"two colour, half way", empty, CM::Paint, 1.0f, twoColor, 0.5f, false, {191, 0, 63, 255}, 1},
        {"hue, full pressure turns 20 degrees", empty, CM::Paint, 1.0f, hue, 1.0f, false, {255, 85, 0, 255}, 1},
        {"hue, no pressure turns back 20 degrees", empty, CM::Paint, 1.0f, hue, 0.0f, false, {255, 0, 85, 255}, 1},
        {"brush size mode keeps the colour", empty, CM::Paint, 1.0f, size, 0.3f, false, {255, 0, 0, 255}, 0},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ZonelApp& a = app();
        put(10, 10, c.before);
        tool(c.tool);
        (c.tool == CM::Erase ? a.mEraseOpacity : a.mPaintOpacity) = c.opacity;
        // The row's None stands for no tablet: the pen is switched off, and the pressure of 1.0 in
        // those rows plays no part.
        a.mPenPressureActive = c.pressureMode != none;
        a.mPenPressureMode = c.pressureMode;
        a.mPenPressure = c.pressure;
        a.mReplaceMode = c.replaceHalftone;
        a.mData.halftone = c.replaceHalftone;
        click(10, 10);
        const Rgba got = at(10, 10);
        EXPECT_NEAR(got.r, c.expected.r, c.tolerance);
        EXPECT_NEAR(got.g, c.expected.g, c.tolerance);
        EXPECT_NEAR(got.b, c.expected.b, c.tolerance);
        // Alpha is compared exactly in all rows; the tolerance covers the three colour bytes
        // alone.
        EXPECT_EQ(got.a, c.expected.a);
    }
}

TEST_F(Painting, OneStrokePaintsACellOnceAndTheNextStrokeAgain) {
    ZonelApp& a = app();
    a.mPaintOpacity = 0.5f;
    // The path turns at (12, 10) and runs back over two cells it has painted. A second coat on
    // them would give 191, so 127 on all three cells shows that the stroke remembers where it has
    // been.
    stroke({{10, 10}, {11, 10}, {12, 10}, {11, 10}, {10, 10}});
    for (int col : {10, 11, 12}) EXPECT_EQ(at(col, 10), (Rgba{255, 0, 0, 127})) << col;
    stroke({{10, 10}});
    EXPECT_EQ(at(10, 10).a, 191);  // 0.5 + 0.5 x 0.5
    EXPECT_EQ(at(11, 10).a, 127);
}

// With pen opacity a cell may be painted again within a stroke, but only when the pen presses
// harder. The new coat then starts from the cell as it was before the stroke.
TEST_F(Painting, PressureRepaintsFromTheStrokeStartInsteadOfAdding) {
    ZonelApp& a = app();
    a.mPenPressureActive = true;
    a.mPenPressureMode = int(PenPressureMode::Opacity);
    a.mPenPressure = 0.3f;  // alpha 0.335
    pressAt(10, 10);
    // 0.335 x 255 = 85.4, cut to 85.
    EXPECT_EQ(at(10, 10).a, 85);
    a.mPenPressure = 0.2f;  // lighter than before: left alone
    // The pointer has to leave the cell and come back with the button still down, so that the same
    // stroke meets (10, 10) again with the new pressure.
    moveTo(11, 10);
    moveTo(10, 10);
    EXPECT_EQ(at(10, 10).a, 85);
    a.mPenPressure = 0.8f;  // harder: painted again from empty, not over the first pass
    moveTo(11, 10);
    moveTo(10, 10);
    release();
    // Pressure 0.8 gives alpha 0.05 + 0.95 x 0.8 = 0.81, and 0.81 x 255 = 206. Laid over the first
    // pass it would have been 0.335 + 0.665 x 0.81 = 0.874, or 222.
    EXPECT_EQ(at(10, 10).a, 206);
}

// A brush of size n covers the clicked cell and n - 1 rings of six-sided neighbours, 1 + 3n(n - 1)
// cells in all: 7 for size 2 and 19 for size 3.
TEST_F(Painting, BrushSizesAndThePressureSizeCoverRings) {
    ZonelApp& a = app();
    auto painted = [] {
        // The 36 x 36 corner of the grid holds the whole brush around (10, 10), so no painted cell
        // is missed.
        int n = 0;
        for (int col = 0; col < 36; ++col)
            for (int row = 0; row < 36; ++row) n += at(col, row).a != 0;
        return n;
    };
    a.mBrushSize = 2;
    click(10, 10);
    EXPECT_EQ(painted(), 7);
    SetUp();
    a.mBrushSize = 3;
    click(10, 10);
    EXPECT_EQ(painted(), 19);
    SetUp();
    a.mPenPressureActive = true;
    a.mPenPressureMode = int(PenPressureMode::BrushSize);
    a.mPenPressure = 0.26f;  // int(0.26 x 8 + 1) = 3
    click(10, 10);
    EXPECT_EQ(painted(), 19);
}

TEST_F(Painting, ShiftKeepsTheStrokeOnItsRow) {
    ZonelApp& a = app();
    pressAt(5, 10);
    // Shift goes down after the press, so the row to keep is that of the cell where the stroke
    // began. It is let go before the button, with no move in between that could leave the row.
    a.keyboard(Qt::Key_Shift, true);
    moveTo(9, 13);
    a.keyboard(Qt::Key_Shift, false);
    release();
    // One move jumps from column 5 to 9, so the cells between come from the stroke filling the gap
    // between two pointer positions.
    for (int col = 5; col <= 9; ++col) EXPECT_EQ(at(col, 10).a, 255) << col;
    for (int row = 11; row <= 13; ++row)
        for (int col = 0; col < 36; ++col) EXPECT_EQ(at(col, row).a, 0) << col << "," << row;
}

// ---- Fill and Magic Wand ------------------------------------------------------------------------------

// A 6 x 4 canvas painted from a picture: each letter names a colour, '.' an empty cell.
struct Picture {
    std::vector<std::string> rows;
};

// The letters work in pairs: a and b for tolerance, c and d for colours seen over black, e and f
// for transparent cells with different RGB, a and g for textures.
Rgba colourOf(char ch) {
    switch (ch) {
    case 'a': return {100, 100, 100, 255};
    case 'b': return {110, 100, 100, 255};   // a + 10 in red
    case 'c': return {255, 255, 255, 51};    // white at 0.2: seen over black as (51, 51, 51)
    case 'd': return {51, 51, 51, 255};
    case 'e': return {10, 20, 30, 0};        // transparent, with RGB
    case 'f': return {200, 0, 0, 0};         // transparent, other RGB
    case 'g': return {100, 100, 100, 255};   // as a, texture 1 (see below)
    default: return {0, 0, 0, 0};
    }
}

struct FillCase {
    const char* name;
    // Indexed as picture[row][col] with no check of its size, so each picture needs four strings
    // of six characters. The same goes for filled.
    std::vector<std::string> picture;
    // The clicked cell, column first.
    Cell seed;
    // On a scale where a full colour channel is 1: a red step of 10 is 10 / 255 = 0.0392, which
    // 0.04 takes in and 0.039 leaves out.
    float tolerance;
    bool contiguous;
    // 0 in the rows on a Color canvas, 1 in the rows off it.
    int canvasType;
    bool texturing;
    std::vector<std::string> filled;  // 'x' where the fill colour must land
};

TEST_F(Painting, FillTakesSimilarCellsAsTheTableSays) {
    // In the first picture the b at (2, 0) ends the run of a, so the pair at (4, 0) and the one in
    // the last row stay unfilled until Adjacent is off. In the transparent row the line of a below
    // is a wall that holds the fill in the top row, where the '.' cells match as well. On the
    // black Color canvas c and d both look like 51, while the empty cells beside them look like 0
    // and stop the fill. In the last row g has the colour of a but another texture, which also
    // cuts off the a behind it.
    const FillCase cases[] = {
        {"tolerance 0 includes equality, connected only",
         {"aab.aa", "a.....", "......", "aa...."}, {0, 0}, 0.0f, true, 1, false,
         {"xx....", "x.....", "......", "......"}},
        {"without Adjacent: everywhere on the canvas",
         {"aab.aa", "a.....", "......", "aa...."}, {0, 0}, 0.0f, false, 1, false,
         {"xx..xx", "x.....", "......", "xx...."}},
        {"tolerance 0.04 takes a red step of 10",
         {"aab...", "......", "......", "......"}, {0, 0}, 0.04f, true, 1, false,
         {"xxx...", "......", "......", "......"}},
        {"tolerance 0.039 does not",
         {"aab...", "......", "......", "......"}, {0, 0}, 0.039f, true, 1, false,
         {"xx....", "......", "......", "......"}},
        {"off a Color canvas, transparent cells match whatever their RGB",
         {"ef....", "aaaaaa", "......", "......"}, {0, 0}, 0.0f, true, 1, false,
         {"xxxxxx", "......", "......", "......"}},
        {"on a Color canvas colours compare as seen over it",
         {"cd....", "aaaaaa", "......", "......"}, {0, 0}, 0.0f, true, 0, false,
         {"xx....", "......", "......", "......"}},
        {"off a Color canvas the same two differ",
         {"cd....", "aaaaaa", "......", "......"}, {0, 0}, 0.0f, true, 1, false,
         {"x.....", "......", "......", "......"}},
        {"with textures the texture must match too",
         {"aga...", "......", "......", "......"}, {0, 0}, 0.0f, true, 1, true,
         {"x.....", "......", "......", "......"}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ZonelApp& a = app();
        setCanvas(0, 0, 6, 4);
        a.mData.canvasType = static_cast<std::uint8_t>(c.canvasType);
        // Black is what makes c equal d: white at alpha 51 / 255 over it gives 51 in each channel.
        a.mData.canvasColor[0] = a.mData.canvasColor[1] = a.mData.canvasColor[2] = 0;
        a.mData.Zonturing = c.texturing;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 6; ++col) {
                const char ch = c.picture[row][col];
                put(col, row, colourOf(ch), ch == 'g' ? 1 : 0);
            }
        // No letter stands for this green, so a green cell after the click can only come from the
        // fill.
        a.mForegroundColor = QMath::Vec3(0.0f, 1.0f, 0.0f);
        a.mFillTolerance = c.tolerance;
        a.mContiguousFill = c.contiguous;
        tool(CM::Fill);
        click(c.seed.first, c.seed.second);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 6; ++col) {
                const bool green = at(col, row) == Rgba{0, 255, 0, 255};
                // Checks both ways: cells the fill missed and cells it should have left alone.
                EXPECT_EQ(green, c.filled[row][col] == 'x') << "cell " << col << "," << row;
            }
    }
}

// Selected cells are lifted off the grid into copies, so fill and paint must land in the copies
// while the grid below stays empty.
TEST_F(Painting, WithASelectionFillAndPaintChangeOnlySelectedCells) {
    ZonelApp& a = app();
    setCanvas(0, 0, 6, 4);
    tool(CM::MarqueSelect);
    pressAt(0, 0);
    moveTo(2, 1);
    release();
    // The marquee takes in both corner cells: columns 0 to 2 by rows 0 to 1.
    ASSERT_EQ(a.mSelection.size(), 6u);

    a.mForegroundColor = QMath::Vec3(0.0f, 1.0f, 0.0f);
    tool(CM::Fill);
    click(1, 1);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 2; ++row) EXPECT_EQ(bytes(*copyAt(col, row)), (Rgba{0, 255, 0, 255}));
    // Covers the cells under the selection too: a fill that wrote to the grid as well as to the
    // copies would show here.
    for (int col = 0; col < 6; ++col)
        for (int row = 0; row < 4; ++row) EXPECT_EQ(at(col, row).a, 0) << "grid " << col << "," << row;

    // A press outside the selection fills nothing.
    const std::size_t mark = logMark();
    const int states = int(a.mUndoStates.size());
    click(4, 3);
    EXPECT_NE(logSince(mark).find("Can't fill outide the selection"), std::string::npos);
    EXPECT_EQ(at(4, 3).a, 0);
    EXPECT_EQ(int(a.mUndoStates.size()), states);  // a stroke that changed nothing leaves no step

    tool(CM::Paint);
    a.mForegroundColor = QMath::Vec3(1.0f, 0.0f, 0.0f);
    // Starts on a selected cell and runs out of the selection; the two cells beyond its edge must
    // stay empty.
    stroke({{2, 1}, {3, 1}, {4, 1}});
    EXPECT_EQ(bytes(*copyAt(2, 1)), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(3, 1).a, 0);
    EXPECT_EQ(at(4, 1).a, 0);
}

TEST_F(Painting, MagicWandSelectsConnectedSimilarCells) {
    ZonelApp& a = app();
    setCanvas(0, 0, 6, 4);
    for (int col = 0; col < 3; ++col) put(col, 0, {100, 100, 100, 255});
    // Same colour as the first three, but the empty cells at columns 3 and 4 separate it from
    // them.
    put(5, 0, {100, 100, 100, 255});
    tool(CM::MagicWand);
    click(0, 0);
    EXPECT_EQ(a.mSelection.size(), 3u);
    EXPECT_NE(copyAt(2, 0), nullptr);
    // A null copy means that the cell is not selected.
    EXPECT_EQ(copyAt(5, 0), nullptr);
    EXPECT_EQ(at(0, 0).a, 0);  // lifted

    // Add the far one, then drop the first one again.
    tool(CM::MagicWandAdd);
    click(5, 0);
    EXPECT_EQ(a.mSelection.size(), 4u);
    tool(CM::MagicWandDeselect);
    // Takes the far cell out again, which leaves the first three selected. Its copy goes back to
    // the grid with its colour, as the last check shows.
    click(5, 0);
    EXPECT_EQ(a.mSelection.size(), 3u);
    EXPECT_EQ(at(5, 0), (Rgba{100, 100, 100, 255}));
}

// ---- Edge lines ----------------------------------------------------------------------------------------

// Just inside the right edge of a cell (its slot k = 5).
QMath::Vec3 rightEdge(int col, int row) {
    QMath::Vec3 p = EditingTest::centre(col, row);
    p.x += 0.42f;
    return p;
}

// The inverse tool and the outside setting each turn the sign of the width, so using both gives
// +24 again.
TEST_F(Painting, GridPaintWidthSignsFollowToolAndSide) {
    struct Case {
        CM tool;
        bool outside;
        int width;
    };
    for (const Case& c : {Case{CM::GridPaint, false, 24}, Case{CM::GridPaintInverse, false, -24},
                          Case{CM::GridPaint, true, -24}, Case{CM::GridPaintInverse, true, 24}}) {
        SCOPED_TRACE(testing::Message() << "tool " << int(c.tool) << " outside " << c.outside);
        SetUp();
        ZonelApp& a = app();
        tool(c.tool);
        a.mGridLinesOutside = c.outside;
        // press() takes no position and acts where the pointer last moved, so the move has to come
        // first.
        moveToLocal(rightEdge(10, 10));
        press();
        release();
        EXPECT_EQ(a.mLineWidths[slot(10, 10, 5)], c.width);
        // Packed with alpha in the top byte, then blue, green and red in the lowest, so 0xffff0000
        // is blue.
        EXPECT_EQ(a.mLineColors[slot(10, 10, 5)], 0xff0000ffu);  // red, opaque
        EXPECT_TRUE(a.mHasLines);
    }
}

TEST_F(Painting, GridToolModesEraseAndRecolour) {
    ZonelApp& a = app();
    const int s = slot(10, 10, 5);
    // Written straight into the line arrays, with a width other than the 24 the tool draws, so
    // that a recolour that also reset the width would be noticed.
    a.mLineWidths[s] = 40;
    a.mLineColors[s] = 0xffff0000u;  // blue
    a.mPaintOpacity = 0.1f;
    tool(CM::GridPaint);

    a.setGridToolMode(ZonelApp::RecolorLines);
    moveToLocal(rightEdge(10, 10));
    press();
    release();
    EXPECT_EQ(a.mLineWidths[s], 40);
    // At opacity 0.1 the red is only mixed into the blue, so the test asks for a change and not
    // for an exact colour.
    EXPECT_NE(a.mLineColors[s], 0xffff0000u);

    a.setGridToolMode(ZonelApp::EraseLines);  // even at low opacity the line goes
    // The pointer still rests on the same edge from the recolour step, so no move is needed.
    press();
    release();
    EXPECT_EQ(a.mLineWidths[s], 0);
    EXPECT_EQ(a.mLineColors[s], 0u);
    // This was the one line in the document, so erasing it must also clear the flag that says
    // there are lines.
    EXPECT_FALSE(a.mHasLines);
}

// Unlike cells, edges have no once-per-stroke rule: each crossing adds a coat.
TEST_F(Painting, AnEdgeCrossedTwiceInOneStrokeBlendsTwice) {
    ZonelApp& a = app();
    a.mPaintOpacity = 0.5f;
    tool(CM::GridPaint);
    // From near the left edge of (10, 10) across its right edge into (11, 10), and back.
    QMath::Vec3 from = centre(10, 10), to = centre(11, 10);
    from.x -= 0.3f;
    to.x += 0.3f;
    moveToLocal(from);
    press();
    // The press lands near the left edge, so the right edge must still be without colour before
    // the first crossing.
    EXPECT_EQ(a.mLineColors[slot(10, 10, 5)], 0u);
    moveToLocal(to);
    EXPECT_EQ(a.mLineColors[slot(10, 10, 5)] >> 24, 127u);
    moveToLocal(from);
    release();
    // The shift leaves the alpha byte. The second coat gives 0.5 + 0.5 x 0.5 = 0.75, or 191, while
    // the width stays at 24.
    EXPECT_EQ(a.mLineColors[slot(10, 10, 5)] >> 24, 191u);
    EXPECT_EQ(a.mLineWidths[slot(10, 10, 5)], 24);
}

// ---- Color Drop and Invert ---------------------------------------------------------------------------------

TEST_F(Painting, ColorDropSamplesCellsCopiesAndTheCanvas) {
    ZonelApp& a = app();
    tool(CM::ColorDrop);
    a.mData.canvasColor[0] = 10;
    a.mData.canvasColor[1] = 20;
    a.mData.canvasColor[2] = 30;
    a.mData.canvasColor[3] = 255;

    put(4, 4, {255, 0, 255, 255}, 5);
    click(4, 4);
    EXPECT_EQ(a.mForegroundColor, QMath::Vec3(1, 0, 1));
    EXPECT_EQ(a.mTexturer->current, 0);  // texture 5 held to the one texture there is
    EXPECT_EQ(int(a.mUndoStates.size()), 0);  // no stroke

    // Off the cells, as seen: the canvas colour.
    moveToLocal({-3.0f, 4.0f, 0.0f});
    // x = -3 lies left of column 0, so there is no cell under the pointer.
    press();
    release();
    EXPECT_NEAR(a.mForegroundColor.x, 10 / 255.0f, 1e-6);
    EXPECT_NEAR(a.mForegroundColor.z, 30 / 255.0f, 1e-6);

    // Not as seen: black and no opacity.
    a.mColorDropVisible = false;
    press();
    release();
    EXPECT_EQ(a.mForegroundColor, QMath::Vec3(0, 0, 0));
    EXPECT_EQ(a.mPaintOpacity, 0.0f);

    // Shift sends it to the background colour; a selected cell is sampled through its copy.
    a.mColorDropVisible = false;
    // Put before selectAll, so that the colour moves into the copy and the pick has to read it
    // from there.
    put(6, 6, {0, 255, 0, 128});
    a.selectAll();
    a.keyboard(Qt::Key_Shift, true);
    click(6, 6);
    a.keyboard(Qt::Key_Shift, false);
    // The raw cell colour comes back, not mixed with the canvas, because the pick is still set to
    // ignore what is seen. Its alpha goes to the paint opacity even though Shift sends the colour
    // to the background.
    EXPECT_EQ(a.mBackgroundColor, QMath::Vec3(0, 1, 0));
    EXPECT_NEAR(a.mPaintOpacity, 128 / 255.0f, 1e-6);
}

TEST_F(Painting, ColorDropSeesTheCanvasImageUnderAnEmptyCell) {
    ZonelApp& a = app();
    a.mData.mCanvasImageBuffer = new unsigned char[4]{255, 0, 0, 128};  // freed by the next New
    // With a single pixel, whichever cell is clicked samples the same image colour.
    a.mData.mCanvasImageWidth = a.mData.mCanvasImageHeight = 1;
    a.mData.canvasColor[0] = a.mData.canvasColor[1] = 0;
    a.mData.canvasColor[2] = 255;
    tool(CM::ColorDrop);
    a.mData.canvasType = ZonelApp::ImageColor;  // the image over the canvas colour
    click(5, 5);
    // Red at alpha 128 / 255 = 0.502 over blue leaves 0.502 red and 0.498 blue.
    EXPECT_NEAR(a.mForegroundColor.x, 128 / 255.0f, 1e-5);
    EXPECT_NEAR(a.mForegroundColor.z, 1.0f - 128 / 255.0f, 1e-5);
    a.mData.canvasType = ZonelApp::ImageTransparent;  // the image alone
    click(6, 5);
    // With no canvas colour mixed in, the image's red comes back whole and is not weakened by its
    // alpha of 128.
    EXPECT_EQ(a.mForegroundColor, QMath::Vec3(1, 0, 0));
}

// Each colour byte becomes 255 minus itself, so 100 turns into 155, and alpha is kept.
TEST_F(Painting, InvertFlipsRgbOfCanvasOrSelectionAndIsOneUndoStep) {
    ZonelApp& a = app();
    put(1, 1, {0, 100, 255, 77});
    put(2, 1, {10, 20, 30, 255});
    a.invert();
    EXPECT_EQ(at(1, 1), (Rgba{255, 155, 0, 77}));
    EXPECT_EQ(at(2, 1), (Rgba{245, 235, 225, 255}));
    ASSERT_EQ(a.mUndoStates.size(), 1u);
    EXPECT_EQ(a.mUndoStates.back()->label, "Paint");
    a.undo();
    EXPECT_EQ(at(1, 1), (Rgba{0, 100, 255, 77}));

    // With a selection, only the copies.
    tool(CM::Select);
    // Selecting the cell lifts it, so the second invert has one copy to work on, and (2, 1) on the
    // grid must keep the colour that undo gave back.
    click(1, 1);
    a.invert();
    EXPECT_EQ(bytes(*copyAt(1, 1)), (Rgba{255, 155, 0, 77}));
    EXPECT_EQ(at(2, 1), (Rgba{10, 20, 30, 255}));
}

}  // namespace
