// ZonelApp: the floating selection. Selecting lifts a cell's content into a copy in mSelection
// and empties the grid cell; the copies can be moved, flipped, recoloured, cleared, copied and
// pasted without touching the grid, and dropping the selection stamps each copy into the grid
// where it stands. mSLUT maps a grid index to the copy standing there.
//
// A copy keeps its place as signed column and row, so a copy moved left of column 0 or above
// row 0 comes back to the grid with its index at once; off the grid its index is -1 and it has
// no entry in mSLUT.

#include "core/Histogram.h"
#include "core/UndoField.h"
#include "core/ZonelApp.h"

#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/Util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The range of a stored place (signed 16-bit column and row).
constexpr int kMinPlace = std::numeric_limits<std::int16_t>::min();
constexpr int kMaxPlace = std::numeric_limits<std::int16_t>::max();

// Packs the colour into 32 bits and overwrites all four bytes, alpha included, so a caller that
// must keep the old alpha has to save it first. The memcpy makes no demand on the alignment of the
// byte array.
void storeColor(unsigned char* bytes, QMath::Vec4 c) {
    const unsigned packed = c.toUInt();
    std::memcpy(bytes, &packed, 4);
}

}  // namespace

// Brightness and saturation are percentages, so 100 leaves them as they are and a brightness of 50
// takes a value of 0.8 to 0.4. The hue is an offset that is added. In hsv the fields r, g and b
// hold hue, saturation and value, and alpha is carried over from the input.
QMath::Vec4 processColor(QMath::Vec4 color, float brightness, float hue, float saturation) {
    const QMath::Vec4 hsv = QMath::Vec4::RGBToHSV(color);
    QMath::Vec4 out;
    out.makeHSVColor(hsv.r + hue, hsv.g * saturation / 100.0f, hsv.b * brightness / 100.0f);
    out.a = color.a;
    return out;
}

// ---- Places ---------------------------------------------------------------------------------------

void ZonelApp::placeCopy(Zonel& copy, int col, int row) {
    // Column and row are tested separately because the sum alone can mislead: column -1 in row 1
    // would give ZONEL_WIDTH - 1, a valid index at the far end of row 0.
    const bool onGrid = col >= 0 && row >= 0 && col < ZONEL_WIDTH && row < ZONEL_HEIGHT;
    copy.setIndex(col, row, onGrid ? col + row * ZONEL_WIDTH : -1);
}

void ZonelApp::calcOutline() {
    if (ZonelDrawer* drawer = getCurrentDrawer()) drawer->calcSelectionOutline();
}

// Has to run before mSelection reallocates, shrinks or is replaced: a pointer to a copy left in
// one of these lists would dangle afterwards.
void ZonelApp::releaseScratchLists() {
    for (ZonelList* list : {mBrushList, mLineList, mSearchList})
        if (list) list->clear();
}

// ---- Lifting and dropping ---------------------------------------------------------------------------

void ZonelApp::selectZonel(Zonel* cell, bool force) {
    // The caller is expected to have opened a Selection undo state first. The check only prints a
    // warning, since the cell has already been lifted by then.
    if (!liftZonel(cell, force)) return;
    if (mUndoStates.empty() || mUndoStates.back()->action != UndoField::Selection) {
        std::printf("Selecting, but undo state isn't a selection state!\n");
        std::fflush(stdout);
    }
}

// Returns false and changes nothing when the cell is null, its index lies outside the grid, it
// already has a copy and force is not set, or the selection is full. It records no undo state, so
// that belongs to the caller.
bool ZonelApp::liftZonel(Zonel* cell, bool force) {
    if (!cell || !mSLUT || cell->index < 0 || static_cast<std::size_t>(cell->index) >= cellCount()) return false;
    if (!force && mSLUT[cell->index] != -1) return false;
    // A selection of canvasCellCount() copies takes no more, even with force.
    if (mSelection.size() >= canvasCellCount()) return false;

    // Taken before the cell is emptied below. The copy inherits the cell's index, so it starts out
    // standing exactly where it was lifted.
    Zonel copy = *cell;
    copy.selected = true;
    if (mSelection.size() == mSelection.capacity()) releaseScratchLists();  // the copies move to new storage
    mSelection.push_back(copy);
    cell->color[0] = cell->color[1] = cell->color[2] = cell->color[3] = 0;
    cell->texID = 0;
    // Must follow the push_back: the entry is the position of the copy just added, so the first
    // copy lifted gets 0.
    mSLUT[cell->index] = static_cast<std::int64_t>(mSelection.size() - 1);
    mHasSelection = true;
    return true;
}

// Only stamps the copy into the grid. The copy stays in mSelection and its entry stays in mSLUT
// until the caller removes them, as dropSelection does. A copy with alpha 0 is not stamped, so the
// cell below it keeps its content.
void ZonelApp::deselectZonel(Zonel* copy) {
    if (!copy || mSelection.empty() || copy->color[3] == 0) return;
    if (Zonel* cell = getPaintZonelAt(copyColumn(*copy), copyRow(*copy))) cell->setStoredPart(copy->storedPart());
}

// Takes one copy out without shifting the rest: the last copy moves into the freed position and
// the vector shrinks by one. The order of mSelection is therefore not kept.
void ZonelApp::deselectZonel(int col, int row) {
    if (mSelection.empty() || !mSLUT || col < 0 || row < 0 || col >= ZONEL_WIDTH || row >= ZONEL_HEIGHT) return;
    const std::size_t index = static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * ZONEL_WIDTH;
    const std::int64_t i = mSLUT[index];
    if (i < 0 || static_cast<std::size_t>(i) >= mSelection.size()) return;

    releaseScratchLists();
    // Held by value, because its position is about to be overwritten and its content is stamped
    // only at the end.
    const Zonel removed = mSelection[static_cast<std::size_t>(i)];
    const std::size_t last = mSelection.size() - 1;
    if (static_cast<std::size_t>(i) != last) {
        mSelection[static_cast<std::size_t>(i)] = mSelection[last];
        // The moved copy needs its entry redirected. With five copies and position 1 removed, copy
        // 4 moves to position 1 and its entry changes from 4 to 1. A copy off the grid has index
        // -1 and no entry to change.
        const std::int32_t moved = mSelection[static_cast<std::size_t>(i)].index;
        if (moved >= 0 && static_cast<std::size_t>(moved) < cellCount()) mSLUT[moved] = i;
    }
    mSelection.pop_back();
    mSLUT[index] = -1;
    mHasSelection = !mSelection.empty();
    // The grab is a position in mSelection, and that position may now hold another copy or lie
    // past the end.
    dropDragGrab();
    if (removed.color[3] != 0)
        if (Zonel* cell = getPaintZonelAt(col, row)) cell->setStoredPart(removed.storedPart());
}

// The undo state is added before any cell changes. With nothing selected no state is added, but
// the flags and the outline are still reset.
void ZonelApp::selectNone() {
    if (!mSelection.empty()) addUndoState(UndoField::Selection, "Select None");
    dropSelection();
}

// Stamps down every copy without adding an undo state, so a caller can make it part of a larger
// step.
void ZonelApp::dropSelection() {
    if (!mSelection.empty()) {
        releaseScratchLists();
        // Working from the back leaves the positions of the remaining copies unchanged, so their
        // mSLUT entries stay right while the loop runs.
        while (!mSelection.empty()) {
            Zonel& copy = mSelection.back();
            deselectZonel(&copy);
            if (mSLUT && copy.index >= 0 && static_cast<std::size_t>(copy.index) < cellCount()) mSLUT[copy.index] = -1;
            mSelection.pop_back();
        }
    }
    dropDragGrab();
    mHasSelection = false;
    calcOutline();
}

void ZonelApp::selectAll() {
    const std::size_t canvasCells = canvasCellCount();
    // A full count with the first copy at index 0 is taken to mean that the canvas is selected
    // already, which avoids a needless undo state.
    if (!mSelection.empty() && mSelection.size() == canvasCells && mSelection.front().index == 0) return;
    if (!mSelection.empty())
        selectNone();
    else
        addUndoState(UndoField::Selection, "Select All");
    // Any earlier copies have been stamped down by now, so their content is lifted again together
    // with the rest of the canvas.
    liftCanvas();
}

// Adds no undo state, so flipSelection can use it inside its own. The crop is clamped to the grid
// and its upper bounds are exclusive: with a width of 100, a crop from -5 to 120 covers columns 0
// to 99. A reversed crop gives an empty range.
void ZonelApp::liftCanvas() {
    if (mZonels) {
        const int W = ZONEL_WIDTH;
        const int x0 = std::clamp(mData.cropX0, 0, W), x1 = std::clamp(mData.cropX1, x0, W);
        const int y0 = std::clamp(mData.cropY0, 0, ZONEL_HEIGHT), y1 = std::clamp(mData.cropY1, y0, ZONEL_HEIGHT);
        for (int col = x0; col < x1; ++col)
            for (int row = y0; row < y1; ++row) liftZonel(&mZonels[col + row * W], true);
    }
    calcOutline();
    mHasSelection = true;
}

void ZonelApp::invertSelection() {
    if (mSelection.empty()) {
        selectAll();
        return;
    }
    // A true copy is needed, since selectAll may drop mSelection and build it anew.
    const std::vector<Zonel> remembered = mSelection;
    selectAll();
    // Goes by place and not by position, because the positions in the rebuilt selection differ
    // from those remembered. Each cell that was selected before is stamped back, leaving the
    // others floating.
    for (const Zonel& copy : remembered)
        if (copy.index >= 0) deselectZonel(copyColumn(copy), copyRow(copy));
    mHasSelection = !mSelection.empty();
    calcOutline();
}

// Refreshes the cached flag from mSelection before answering.
bool ZonelApp::hasSelection() {
    mHasSelection = !mSelection.empty();
    return mHasSelection;
}

bool ZonelApp::zonelIsSelected(int col, int row) {
    if (!mSLUT || col < 0 || row < 0 || col >= ZONEL_WIDTH || row >= ZONEL_HEIGHT) return false;
    return mSLUT[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * ZONEL_WIDTH] != -1;
}

bool ZonelApp::zonelIsSelected(Zonel* cell) {
    if (!cell || !mSLUT || cell->index < 0 || static_cast<std::size_t>(cell->index) >= cellCount()) return false;
    return mSLUT[cell->index] != -1;
}

// ---- The lookup table ---------------------------------------------------------------------------------

void ZonelApp::updateSLUT() {
    if (!mSLUT) return;
    const std::size_t cells = cellCount();
    // Clearing first removes the entries of places that copies have left. If two copies share a
    // place, the later one in mSelection gets the entry.
    std::fill(mSLUT, mSLUT + cells, std::int64_t(-1));
    for (std::size_t i = 0; i < mSelection.size(); ++i) {
        const std::int32_t index = mSelection[i].index;
        if (index >= 0 && static_cast<std::size_t>(index) < cells) mSLUT[index] = static_cast<std::int64_t>(i);
    }
    mHasSelection = !mSelection.empty();
    // verifySLUT calls back here when it finds a mismatch, but after a rebuild each entry names a
    // copy with that very index, so the recursion ends.
    verifySLUT();
}

// Checks that each entry other than -1 lies within mSelection and names a copy standing at that
// index. The first mismatch is printed and the whole table rebuilt, after which the scan stops
// because updateSLUT has checked the new table.
void ZonelApp::verifySLUT() {
    if (!mSLUT) return;
    const std::size_t cells = cellCount();
    const std::int64_t count = static_cast<std::int64_t>(mSelection.size());
    for (std::size_t index = 0; index < cells; ++index) {
        const std::int64_t e = mSLUT[index];
        if (e == -1) continue;
        if (e < 0 || e >= count) {
            std::printf("SLUT problem:  SLUT %i is %i, but selection is only %i big\n", int(index), int(e), int(count));
        } else if (mSelection[static_cast<std::size_t>(e)].index != static_cast<std::int32_t>(index)) {
            // This search serves the message only. It keeps the last match, the same copy that
            // updateSLUT would choose.
            int standing = -1;
            for (std::int64_t p = 0; p < count; ++p)
                if (mSelection[static_cast<std::size_t>(p)].index == static_cast<std::int32_t>(index))
                    standing = int(p);
            std::printf("SLUT problem:  SLUT %i is %i, but it should be %i\n", int(index), int(e), standing);
        } else {
            continue;
        }
        std::fflush(stdout);
        updateSLUT();
        return;
    }
}

// ---- Moving ---------------------------------------------------------------------------------------------

void ZonelApp::moveSelection(int dx, int dy, bool noUndo) {
    // Works in two passes. All new places are computed and checked before anything changes, so a
    // refused move leaves neither a half-moved selection nor an undo state.
    ZonelDrawer* drawer = getCurrentDrawer();
    const float r = drawer ? drawer->getRowOffset() : 0.5f;
    const LayoutType layout = drawer ? drawer->getLayoutType() : LayoutType::OffsetRows;
    // Between 0 and 2 extra cells for copies that change from an odd line to an even one. Without
    // a drawer the offset counts as 0.5, which gives 1.
    const int extra = (drawer && drawer->extraOddRowMovement() ? 1 : 0) + (r >= 0.1f ? 1 : 0);

    // Where each copy goes; a move that would carry a copy beyond the range of a place is refused.
    std::vector<std::pair<int, int>> places;
    places.reserve(mSelection.size());
    for (const Zonel& copy : mSelection) {
        long long col = copyColumn(copy);
        long long row = copyRow(copy);
        if (layout == LayoutType::OffsetRows) {
            // Keeps the shape on staggered rows. With extra 1 and dy 1, a copy at column 4, row 3
            // goes to column 5, row 2, while one at column 4, row 2 goes to column 4, row 1. The
            // bit test also works for negative rows, where a remainder could be -1.
            if ((row & 1) != 0 && (dy & 1) != 0) col += extra;
        } else if (layout == LayoutType::OffsetColumns) {
            if ((col & 1) != 0 && (dx & 1) != 0) row += extra;
        }
        col += dx;
        // A positive dy lowers the row number, so callers that hold a row difference pass it
        // negated.
        row -= dy;
        if (col < kMinPlace || col > kMaxPlace || row < kMinPlace || row > kMaxPlace) {
            Loggin::instance()(LogLevel::Info, "moveSelection:  a copy would leave the range of places; not moving\n");
            return;
        }
        places.emplace_back(static_cast<int>(col), static_cast<int>(row));
    }

    if (!noUndo) {
        // Moves in a row share one state while it is still open.
        const bool join = !mUndoStates.empty() && mUndoIndex == static_cast<int>(mUndoStates.size()) &&
                          mUndoStates.back()->action == UndoField::Move && !mUndoStates.back()->finished;
        if (!join) {
            Loggin::instance()(LogLevel::Info, "adding moveSelection undo state\n");
            addUndoState(UndoField::Move, "Move");
        }
    }
    // Runs while the places still match the table. Once placeCopy has moved the copies, the
    // entries are out of date until updateSLUT rebuilds them.
    verifySLUT();
    releaseScratchLists();
    for (std::size_t i = 0; i < mSelection.size(); ++i) placeCopy(mSelection[i], places[i].first, places[i].second);
    updateSLUT();
    postRedraw(true);
    calcOutline();
    if (!mSelection.empty()) setNeedsSave();
}

// ---- Clear, copy and paste -------------------------------------------------------------------------------

void ZonelApp::clear(bool cells, bool lines, bool selectionOnly) {
    // Selected copies are emptied but stay selected. With alpha 0 they are not stamped when
    // dropped, and the cells they were lifted from were emptied then.
    if (mSelection.empty() && selectionOnly) return;
    addUndoState(UndoField::Cells, "Clear");
    setNeedsSave();
    const std::size_t slotTotal = lineSlotCount();
    for (Zonel& copy : mSelection) {
        if (cells) copy.color[0] = copy.color[1] = copy.color[2] = copy.color[3] = 0;
        if (copy.index != -1 && mLineWidths) {
            // A cell owns kLinesPerZonel consecutive line slots starting at its index times that
            // number. Copies off the grid have index -1 and are passed over.
            const std::size_t first = static_cast<std::size_t>(copy.index) * kLinesPerZonel;
            for (std::size_t k = 0; k < kLinesPerZonel && first + k < slotTotal; ++k) mLineWidths[first + k] = 0;
        }
    }
    if (!selectionOnly) {
        if (cells && mZonels) {
            const std::size_t total = cellCount();
            for (std::size_t i = 0; i < total; ++i) mZonels[i].color[0] = mZonels[i].color[1] = mZonels[i].color[2] =
                                                         mZonels[i].color[3] = 0;
        }
        if (lines && mLineColors) {
            std::fill(mLineColors, mLineColors + slotTotal, 0u);
            std::fill(mLineWidths, mLineWidths + slotTotal, static_cast<signed char>(0));
        }
    }
    finishStroke();
    postRedraw(true);
}

void ZonelApp::copy(bool cut) {
    if (mSelection.empty()) return;
    // Must come before the cut, which zeroes the colours in mSelection. The copies keep their
    // places, so a paste starts from where they were copied.
    mClipboard = mSelection;
    if (cut) clear(true, true, true);
    mCopyToClipboard = true;
}

void ZonelApp::paste() {
    // The pasted copies replace mSelection, so a floating selection is stamped down first, under
    // its own undo state.
    if (!mSelection.empty()) selectNone();
    addUndoState(UndoField::Selection, "Paste");
    releaseScratchLists();
    mSelection = mClipboard;
    dropDragGrab();
    updateSLUT();
    mHasSelection = !mSelection.empty();

    if (!mSelection.empty()) {
        // The copy standing first in the grid; a clipboard wholly off the grid goes by its first copy.
        const Zonel* m = nullptr;
        for (const Zonel& copy : mSelection)
            if (copy.index >= 0 && (!m || copy.index < m->index)) m = &copy;
        if (!m) m = &mSelection.front();
        const int mc = copyColumn(*m);
        const int mr = copyRow(*m);
        // The crop's upper bound is exclusive, so with cropX1 at 50 the last column is 49, and a
        // copy at 49 or beyond triggers the shift towards the middle of the canvas.
        if (mc > mData.cropX1 - 2 || mr > mData.cropY1 - 2) {
            ZonelDrawer* drawer = getCurrentDrawer();
            const int sx = drawer ? std::max(1, drawer->minDragStepX()) : 1;
            const int sy = drawer ? std::max(1, drawer->minDragStepY()) : 1;
            const int dx0 = (mData.cropX1 + mData.cropX0) / 2 - mc;
            const int dy0 = (mData.cropY1 + mData.cropY0) / 2 - mr;
            // Integer division cuts the shift to a whole number of steps, rounding towards zero: a
            // step of 2 and a distance of -7 give -6.
            const int mx = sx * (dx0 / sx);
            const int my = sy * (dy0 / sy);
            // Larger shifts are not made and the copies stay where they are. The row shift is
            // negated because moveSelection subtracts dy, and no undo state is added since the
            // paste has its own.
            if (std::abs(mx) <= 499 && std::abs(my) <= 499) moveSelection(mx, -my, true);
            Loggin::instance()(LogLevel::Info, "Pasting:  adjust position by %i, %i\n", mx, my);
        }
    }
    updateSLUT();
    calcOutline();
    // A document saves its floating selection as stamped down: the pasted copies are an edit.
    if (!mSelection.empty()) setNeedsSave();
}

// ---- Flip -------------------------------------------------------------------------------------------------

void ZonelApp::flipSelection(bool horizontal, bool vertical) {
    // The copies change place, so the state records the selection before and after. Without a
    // selection the whole canvas is lifted, flipped and stamped down inside the same state: the
    // flip is one undo step that records the cells it moved.
    addUndoState(UndoField::Cells, "Flip");
    // Noted before liftCanvas fills mSelection, since the end of the method must know whether the
    // selection was there beforehand.
    const bool temporary = mSelection.empty();
    if (temporary) liftCanvas();
    setNeedsSave();
    releaseScratchLists();
    if (ZonelDrawer* drawer = getCurrentDrawer()) drawer->flipSelection(horizontal, vertical);
    postRedraw(true);
    // The drawer changes the places of the copies, so the table has to be rebuilt before it is
    // used again.
    updateSLUT();
    finishStroke();
    calcOutline();
    if (temporary) dropSelection();
}

// ---- Colours ---------------------------------------------------------------------------------------------

void ZonelApp::adjustSelection(float brightness, float contrast, float hue, float saturation) {
    ZonelList* cells = getAllEditableZonels();
    const ZonelListScope emptied(cells);
    // At a contrast of 100 the factor is 1 and the pivot cancels out, so the histogram is built
    // only when contrast really changes something.
    float pivot = 0.5f;
    if (std::fabs(contrast - 100.0f) > 0.01f) {
        Histogram histogram;
        histogram.fromData(&cells->zonels);
        pivot = histogram.mean();
    }
    // Contrast above 100 is squared to act more strongly: 150 gives 2.25, while 50 stays 0.5. With
    // a pivot of 0.5, a channel of 0.7 then becomes 0.5 + 0.2 * 2.25 = 0.95.
    float f = contrast / 100.0f;
    if (f > 1.0f) f *= f;
    for (Zonel* cell : cells->zonels) {
        QMath::Vec4 c = processColor(cell->getColor(), brightness, hue, saturation);
        c.r = pivot + (c.r - pivot) * f;
        c.g = pivot + (c.g - pivot) * f;
        c.b = pivot + (c.b - pivot) * f;
        // storeColor writes all four bytes, so the original alpha byte is put back exactly.
        const unsigned char alpha = cell->color[3];
        storeColor(cell->color, c);
        cell->color[3] = alpha;
    }
    Util::redrawMainViewport(true, false);
}

void ZonelApp::flattenImage() {
    addUndoState(UndoField::Cells, "Flatten Image");
    setNeedsSave();
    const QMath::Vec4 k = getCanvasColor();
    ZonelList* cells = getAllEditableZonels();
    const ZonelListScope emptied(cells);
    for (Zonel* cell : cells->zonels) {
        const QMath::Vec4 c = cell->getColor();
        // Blends each cell over the canvas colour by its alpha and makes it opaque. A channel of
        // 0.8 at alpha 0.25 over a canvas of 0.4 becomes 0.3 + 0.2 = 0.5, and a fully transparent
        // cell takes the canvas colour.
        storeColor(cell->color, QMath::Vec4(k.r * (1.0f - c.a) + c.r * c.a, k.g * (1.0f - c.a) + c.g * c.a,
                                            k.b * (1.0f - c.a) + c.b * c.a, 1.0f));
    }
    finishUndoLayer();
    Util::redrawMainViewport(true, false);
}

// ---- Edit menu fill and outline ----------------------------------------------------------------------------

void ZonelApp::selectionOutline() {
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!drawer) return;
    const std::vector<int> lineSlots = drawer->getSelectedLineIndices();
    // The tool and the outside flag are borrowed for the one call and then restored. They are
    // assigned directly and not through setTool, so mBaseTool stays as it is and no tool change is
    // announced.
    const int savedTool = mTool;
    const bool savedOutside = mGridLinesOutside;
    mTool = GridPaintInverse;
    mGridLinesOutside = false;
    modifyLines(lineSlots, true);
    mTool = savedTool;
    mGridLinesOutside = savedOutside;
}

void ZonelApp::selectionFill() {
    if (mTool == GridPaint || mTool == GridPaintInverse) {
        selectionOutline();
    } else if (mZonels) {
        // Lists every cell of the clamped canvas, not just the selected ones, for modifyZonels to
        // work through with the Fill tool in effect.
        std::vector<int> indices;
        const int W = ZONEL_WIDTH;
        const int x0 = std::clamp(mData.cropX0, 0, W), x1 = std::clamp(mData.cropX1, x0, W);
        const int y0 = std::clamp(mData.cropY0, 0, ZONEL_HEIGHT), y1 = std::clamp(mData.cropY1, y0, ZONEL_HEIGHT);
        indices.reserve(canvasCellCount());
        for (int col = x0; col < x1; ++col)
            for (int row = y0; row < y1; ++row) indices.push_back(col + row * W);
        const int savedTool = mTool;
        mTool = Fill;
        modifyZonels(indices, true);
        mTool = savedTool;
    }
    finishStroke();
}
