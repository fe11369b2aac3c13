// ZonelApp: painting and cell queries. The stroke bracket, the per-tool application of a list
// of cells or line slots, the blending of one cell, the rasterising of a pointer segment into
// brush footprints or edge-line slots, Fill and Magic Wand with their colour tolerance, Color
// Drop, colour inversion, and the lookups that decide which record a position stands for: the
// grid cell, or its floating-selection copy while a selection exists.

#include "core/ZonelApp.h"

#include "core/Texturer.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/Util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {

QMath::Vec4 blendPaint(QMath::Vec4 cur, QMath::Vec4 c) {
    const float k = c.a / std::clamp(c.a + cur.a, 0.01f, 1.0f);
    return {cur.r * (1.0f - k) + c.r * k, cur.g * (1.0f - k) + c.g * k, cur.b * (1.0f - k) + c.b * k,
            std::clamp(cur.a + c.a * (1.0f - cur.a), 0.0f, 1.0f)};
}

// Goes through memcpy because bytes is a plain byte array with no promised alignment for an
// unsigned. The order in memory is the machine's own.
void storeColor(unsigned char* bytes, QMath::Vec4 c) {
    const unsigned packed = c.toUInt();
    std::memcpy(bytes, &packed, 4);
}

// Takes red from the lowest byte and alpha from the highest, by value and not by memory order:
// 0xff000080 gives r = 128/255, about 0.5, and a = 1.
QMath::Vec4 unpackColor(std::uint32_t packed) {
    return {(packed & 0xffu) / 255.0f, ((packed >> 8) & 0xffu) / 255.0f, ((packed >> 16) & 0xffu) / 255.0f,
            ((packed >> 24) & 0xffu) / 255.0f};
}

// A segment longer than this (in cells) is cut to the part near the canvas before it is sampled;
// the pointer can report positions from anywhere.
double longestSampledSegment() { return 4.0 * (ZonelApp::ZONEL_WIDTH + ZonelApp::ZONEL_HEIGHT); }

// Cuts the segment a-b to the canvas rectangle widened by two cells (local units). False when
// nothing of it lies there.
bool clipToCanvas(QMath::Vec3& a, QMath::Vec3& b, const DocData& d) {
    const double lo[2] = {d.cropX0 - 2.0, d.cropY0 - 2.0};
    const double hi[2] = {d.cropX1 + 2.0, d.cropY1 + 2.0};
    const double p[2] = {a.x, a.y};
    const double v[2] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y};
    // The part of the segment still kept, as fractions of the way from a to b; each axis can only
    // narrow it. With x from -100 to 300 and a crop of 0 to 50, the limits are -2 and 52, so t
    // runs from 98/400 = 0.245 to 152/400 = 0.38.
    double t0 = 0.0;
    double t1 = 1.0;
    for (int axis = 0; axis < 2; ++axis) {
        // A segment parallel to this pair of sides would divide by zero below. It lies between
        // them for its whole length or not at all, so one test of the start decides.
        if (v[axis] == 0.0) {
            if (p[axis] < lo[axis] || p[axis] > hi[axis]) return false;
            continue;
        }
        double ta = (lo[axis] - p[axis]) / v[axis];
        double tb = (hi[axis] - p[axis]) / v[axis];
        // A segment running towards smaller values meets the high side first, so the two crossings
        // are put in order before they narrow the range.
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    // Both new ends are measured from the old start, so it is kept aside: a is overwritten before
    // b is computed.
    const QMath::Vec3 from = a;
    const QMath::Vec3 dir = b - a;
    a = from + dir * static_cast<float>(t0);
    b = from + dir * static_cast<float>(t1);
    return true;
}

// The segment to sample, or false when it holds nothing to sample.
bool segmentToSample(QMath::Vec3& a, QMath::Vec3& b, const DocData& d) {
    const double length = (b - a).length();
    // A finite length from a finite start means the end is finite too, so b needs no test of its
    // own. Sample counts are later cast from this length to int, which a NaN or infinity must not
    // reach.
    if (!std::isfinite(length) || !std::isfinite(a.x) || !std::isfinite(a.y)) return false;
    if (length > longestSampledSegment()) return clipToCanvas(a, b, d);
    return true;
}

}  // namespace

// ---- The stroke ---------------------------------------------------------------------------------

void ZonelApp::clearCoverage() {
    // Only what was written: a stroke over a few cells does not pay for the whole buffer.
    const std::size_t end = std::min(mCoverageEnd, coverageCount());
    // The written range is half open, from first up to but not including end. The end is held to
    // the buffer's size before the fill.
    if (mCoverage && mCoverageFirst < end) std::fill(mCoverage + mCoverageFirst, mCoverage + end, 0.0f);
    // The empty range has first above end, so another clear before any new write touches nothing.
    mCoverageFirst = std::numeric_limits<std::size_t>::max();
    mCoverageEnd = 0;
}

// One buffer serves both kinds of painting: setZonelColor indexes it by cell, modifyLines by line
// slot. It therefore has to hold the larger of the two counts.
std::size_t ZonelApp::coverageCount() { return std::max<std::size_t>(lineSlotCount(), ZonelList::kTableSize); }

// Coverage goes first, since what the last stroke left there would make setZonelColor skip those
// cells. The old selection is dropped before the undo state is added, and the tool current at this
// moment decides which field that state covers.
void ZonelApp::startStroke(int) {
    ScopedBlock block("startStroke");
    Loggin::instance()(LogLevel::Echo, "start stroke\n");
    clearCoverage();
    if (usingNewSelectionTool()) selectNone();
    if (usingSelectionTool())
        addUndoState(UndoField::Selection, "Select");
    else
        addUndoState(UndoField::Cells, "Paint");
    mStrokeInProgress = mNeedsSave = mNeedsAutosave = true;
    // Taken as true while an outline stroke runs; finishStroke replaces it with what the stored
    // widths show.
    if (usingOutlineTool()) mHasLines = true;
}

// Closes the undo layer once per stroke: a second call finds the flag down and returns. It then
// looks for lines again from scratch, because the stroke may have erased the last one.
void ZonelApp::finishStroke() {
    if (!mStrokeInProgress) return;
    mStrokeInProgress = false;
    finishUndoLayer();
    mPreviewAge = 30.0f;

    // Stays false when there is no current mode or no width store to search.
    mHasLines = false;
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!drawer || !mLineWidths) return;
    // Each cell owns kLinesPerZonel slots in the store, but a mode may use fewer; just the first n
    // are looked at.
    const int n = std::clamp(drawer->numLines(), 0, kLinesPerZonel);
    const int W = ZONEL_WIDTH;
    // The lower bound of x1 is x0, not 0, so a crop whose ends are swapped gives an empty loop. x0
    // is at most W, which keeps the bounds of the second clamp in order.
    const int x0 = std::clamp(mData.cropX0, 0, W), x1 = std::clamp(mData.cropX1, x0, W);
    const int y0 = std::clamp(mData.cropY0, 0, ZONEL_HEIGHT), y1 = std::clamp(mData.cropY1, y0, ZONEL_HEIGHT);
    // The break below leaves the innermost loop only; the test of mHasLines in both loop heads
    // ends the rest of the search at the first line found.
    for (int col = x0; col < x1 && !mHasLines; ++col) {
        for (int row = y0; row < y1 && !mHasLines; ++row) {
            const std::size_t first =
                (static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * W) * kLinesPerZonel;
            for (int k = 0; k < n; ++k) {
                if (mLineWidths[first + k] != 0) {
                    mHasLines = true;
                    break;
                }
            }
        }
    }
}

// ---- Applying a tool ----------------------------------------------------------------------------------

void ZonelApp::modifyZonels(std::vector<int> indices, bool start) {
    // The indices name grid places. Whether the grid cell or its floating copy gets the paint is
    // settled later, in setZonelColor and setZonelTexID. Indices outside the grid are skipped one
    // by one and don't stop the rest.
    ScopedBlock block("modifyZonels");
    const std::size_t cells = cellCount();
    auto cellAt = [&](int i) -> Zonel* {
        if (!mZonels || i < 0 || static_cast<std::size_t>(i) >= cells) return nullptr;
        return &mZonels[i];
    };

    switch (mTool) {
    case Paint:
    case Fill:
    case Erase:
    case Line: {
        // The stroke starts before the empty test, so a press that hits no cell still opens a
        // stroke that later calls can continue.
        if (start) startStroke();
        if (indices.empty()) return;
        QMath::Vec4 c = getModifiedColor();
        // The cleared colour only marks erasing; its strength comes from getModifiedColor inside
        // setZonelColor.
        if (mTool == Erase) c = QMath::Vec4(0.0f, 0.0f, 0.0f, 0.0f);
        const unsigned char texture = static_cast<unsigned char>(mTexturer ? mTexturer->current & 0xff : 0);
        for (int i : indices) {
            Zonel* cell = cellAt(i);
            if (!cell) continue;
            setZonelColor(cell, c, false);
            // Erasing leaves the texture number alone. For the other tools it is set even on a
            // cell whose colour was skipped as already covered.
            if (mTool != Erase) setZonelTexID(cell, texture, false);
        }
        return;
    }
    case ColorDrop:
        colorDrop();
        return;
    default:
        break;
    }

    if (!usingSelectionTool()) return;
    // With the whole canvas selected there is nothing to add, and with no selection nothing to
    // take away. Both cases return before startStroke, so they leave no undo state behind.
    if ((mTool == Select || mTool == SelectAdd) && mSelection.size() >= canvasCellCount()) return;
    if (mTool == Deselect && mSelection.empty()) return;
    if (start) startStroke();
    const bool lifting = usingNewOrAdditiveSelectionTool();
    for (int i : indices) {
        Zonel* cell = cellAt(i);
        if (!cell) continue;
        if (lifting)
            selectZonel(cell, false);
        else
            deselectZonel(static_cast<int>(cell->idx), static_cast<int>(cell->idy));
    }
    // Done once after the whole list, since the outline depends on the finished selection and not
    // on each single cell.
    if (!indices.empty())
        if (ZonelDrawer* drawer = getCurrentDrawer()) drawer->calcSelectionOutline();
    if (start) verifySLUT();
}

// Blends one cell at most once per stroke unless force or pen pressure asks for more. While a
// selection exists, the paint goes to the copy that mSLUT gives for this place, and a place
// without a copy is left unchanged.
void ZonelApp::setZonelColor(Zonel* cell, QMath::Vec4 c, bool force) {
    if (!cell) return;
    Zonel* record = cell;
    std::int64_t position = -1;
    if (!mSelection.empty()) {
        if (cell->index < 0 || static_cast<std::size_t>(cell->index) >= cellCount()) return;
        position = mSLUT[cell->index];
        if (position < 0 || static_cast<std::size_t>(position) >= mSelection.size()) return;
        record = &mSelection[static_cast<std::size_t>(position)];
    }
    // Coverage and the saved cells are looked up by the index of the record being painted. A
    // record whose index lies off the grid has no entry there and is not painted.
    const std::int64_t i = record->index;
    if (i < 0 || static_cast<std::size_t>(i) >= cellCount()) return;

    bool repaint = false;
    // The hue and two-colour modes repaint on each pass. The opacity mode repaints only when
    // pressed harder than before: over a coverage of 0.4, a pressure of 0.6 repaints and 0.3
    // changes nothing.
    if (mPenPressureActive) {
        const auto mode = static_cast<PenPressureMode>(mPenPressureMode);
        if (mode == PenPressureMode::Hue || mode == PenPressureMode::TwoColor)
            repaint = true;
        else if (mode == PenPressureMode::Opacity)
            repaint = mPenPressure > mCoverage[i];
    }
    // Without this, a stroke crossing its own path would blend twice: paint of alpha 0.5 on an
    // empty cell would reach 0.75.
    if (mCoverage[i] > 0.0f && !repaint && !force) return;

    if (repaint) {
        // Back to the stroke's start, so that passes with pressure replace each other.
        if (position >= 0) {
            // Copies are matched with their saved state by position in the list, so the position
            // has to exist in the saved list as well.
            if (static_cast<std::size_t>(position) < mPreviousSelection.size())
                std::memcpy(record->color, mPreviousSelection[static_cast<std::size_t>(position)].color, 4);
            else
                Loggin::instance()(LogLevel::Info, "Weird stuff with selection lookup!\n");
        } else {
            record->setStoredPart(mPreviousZonels[i]);
        }
    }
    // Holds the pressure used, for the opacity mode to compare with on the next pass. A pressure
    // of 0 still counts as not covered.
    mCoverage[i] = mPenPressureActive ? mPenPressure : 1.0f;
    noteCoverage(static_cast<std::size_t>(i));

    const QMath::Vec4 cur = record->getColor();
    const bool halftoneReplace = mReplaceMode && mData.halftone;
    QMath::Vec4 result;
    if (mTool == Erase || c.a == 0.0f) {
        // Erasing keeps the colour and lowers alpha by the strength e: 0.8 with e = 0.25 leaves
        // 0.6. A strength of 0 counts as 1, a full erase. With halftone replacement, alpha becomes
        // e itself.
        float e = getModifiedColor().a;
        if (e == 0.0f) e = 1.0f;
        result = {cur.r, cur.g, cur.b, halftoneReplace ? e : cur.a * (1.0f - e)};
    } else {
        result = halftoneReplace ? c : blendPaint(cur, c);
    }
    if (!mNeedsRedraw) postRedraw(true);
    storeColor(record->color, result);
}

// Finds its record through mSLUT as setZonelColor does, but without coverage, so a later pass in
// the same stroke sets the texture again.
void ZonelApp::setZonelTexID(Zonel* cell, unsigned char texID, bool) {
    if (!cell) return;
    Zonel* record = cell;
    if (!mSelection.empty()) {
        record = nullptr;
        if (cell->index >= 0 && static_cast<std::size_t>(cell->index) < cellCount()) {
            const std::int64_t position = mSLUT[cell->index];
            if (position >= 0 && static_cast<std::size_t>(position) < mSelection.size())
                record = &mSelection[static_cast<std::size_t>(position)];
        }
        if (!record) return;
    }
    record->texID = texID;
    if (!mNeedsRedraw) postRedraw(true);
}

void ZonelApp::modifyLines(std::vector<int> lineSlots, bool start) {
    ScopedBlock block("modifyLines");
    // An empty list returns before startStroke, so unlike the paint tools in modifyZonels, a first
    // call without slots opens no stroke.
    if (lineSlots.empty()) return;
    postRedraw(true);
    if (start) startStroke();
    if (!usingOutlineTool() || !mLineColors) return;

    const std::size_t store = lineSlotCount();
    // The sign tells the side of the edge, and the two reversals cancel out: width 3 with the
    // inverse tool and lines outside becomes -3 and then 3 again.
    signed char w = mGridLineWidth;
    if (mTool == GridPaintInverse) w = static_cast<signed char>(-w);
    if (mGridLinesOutside) w = static_cast<signed char>(-w);
    const QMath::Vec4 m = getModifiedColor();
    const float p = mPenPressureActive ? mPenPressure : 1.0f;

    for (int s : lineSlots) {
        // Only slots of the store: a slot of a copy standing off the grid names none.
        if (s < 0 || static_cast<std::size_t>(s) >= store) continue;
        if (mCoverage[s] > p) continue;
        mCoverage[s] = p;
        noteCoverage(static_cast<std::size_t>(s));
        const QMath::Vec4 old = unpackColor(mLineColors[s]);
        const QMath::Vec4 blended = blendPaint(old, m);
        mLineColors[s] = blended.toUInt();
        // A width of 0 means no line, which is what finishStroke looks for. Erasing also discards
        // the colour just blended; a mode that is neither of these two recolours the slot and
        // keeps its width.
        switch (mGridToolMode) {
        case EraseLines:
            mLineWidths[s] = 0;
            mLineColors[s] = 0;
            break;
        case SetLines:
            mLineWidths[s] = w;
            break;
        default:
            break;
        }
    }
}

// ---- Rasterising a segment ------------------------------------------------------------------------------

std::vector<int> ZonelApp::getIndicesBetweenpoint(QMath::Vec3 a, QMath::Vec3 b) {
    // Returns line slots for an outline tool and cell indices for the others, so the result
    // belongs to modifyLines in the first case and to modifyZonels in the second.
    ScopedBlock block("getIndicesBetweenpoint");
    std::vector<int> out;
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!drawer) return out;

    if (usingOutlineTool()) {
        if (!segmentToSample(a, b, mData)) return out;
        // At least four steps per unit of length and never fewer than four in all, so the division
        // by n is defined. A length of 2.5 gives 4 * (2 + 1) = 12 steps, 13 samples.
        const int n = 4 * (static_cast<int>((a - b).length()) + 1);
        std::unordered_set<int> taken;
        for (int i = 0; i <= n; ++i) {
            const QMath::Vec3 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(n));
            const int slot = drawer->lineIndexAtPos(p);
            // The set drops repeats while out keeps the order in which the slots were first met.
            if (slot == -1 || !taken.insert(slot).second) continue;
            out.push_back(slot);
        }
        return out;
    }

    // This is the shared mLineList, which the next call clears, so the indices are copied out.
    // Brush footprints can reach past the canvas, hence the test of each one.
    ZonelList* cells = getZonelsBetween(a, b);
    const ZonelListScope emptied(cells);
    out.reserve(cells->size());
    for (const Zonel* cell : cells->zonels)
        if (indexIsOnCanvas(cell->index)) out.push_back(cell->index);
    return out;
}

ZonelList* ZonelApp::getZonelsBetween(QMath::Vec3 a, QMath::Vec3 b) {
    ScopedBlock block("getZonelsBetween");
    mLineList->clear();
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!drawer || !mZonels || !segmentToSample(a, b, mData)) return mLineList;
    const float w = drawer->getColumnWidth();
    // Aims at four samples per column width: a length of 10 with columns 2 wide gives 11 * 2 = 22
    // steps. A width of 0 gives n = 0, which means a single sample at a.
    const int n = w > 0.0f ? static_cast<int>((static_cast<int>((a - b).length()) + 1) * (4.0f / w)) : 0;
    const int size = getModifiedBrushSize();
    for (int i = 0; i <= n; ++i) {
        const float t = n > 0 ? static_cast<float>(i) / static_cast<float>(n) : 0.0f;
        const int index = drawer->getZonelIndex(a + (b - a) * t);
        if (index < 0 || static_cast<std::size_t>(index) >= cellCount()) continue;
        // getZonelgon refills mBrushList for each sample, so its cells are moved to mLineList
        // before the next one. uniqueAdd merges the overlapping footprints.
        for (Zonel* cell : getZonelgon(&mZonels[index], size)->zonels) mLineList->uniqueAdd(cell);
    }
    mBrushList->clear();
    return mLineList;
}

// The centre cell goes in before the mode is asked, so it is in the list even without a current
// mode. The result is shared and lasts until the next call.
ZonelList* ZonelApp::getZonelgon(Zonel* cell, int size) {
    mBrushList->clear();
    if (!cell) return mBrushList;
    mBrushList->uniqueAdd(cell);
    if (ZonelDrawer* drawer = getCurrentDrawer()) drawer->getZonelgon(cell, size, mBrushList);
    return mBrushList;
}

std::vector<int> ZonelApp::getZonelsInRect(QMath::Vec3 a, QMath::Vec3 b) {
    ZonelDrawer* drawer = getCurrentDrawer();
    return drawer ? drawer->getZonelsInRect(a, b) : std::vector<int>();
}

// ---- Fill and Magic Wand ---------------------------------------------------------------------------------

bool ZonelApp::colorsMatch(const Zonel& seed, const Zonel& candidate, float t) {
    if (mData.Zonturing && candidate.texID != seed.texID) return false;
    return colorMatches(seed.getColor(), candidate, t);
}

bool ZonelApp::colorMatches(QMath::Vec4 r, const Zonel& candidate, float t) {
    const QMath::Vec4 c = candidate.getColor();
    // The squared distance is weighted by the larger alpha, so differences in nearly clear cells
    // count for little. Black and white at alpha 0.1 give 3 * 0.1 = 0.3 and match from a tolerance
    // of about 0.55; opaque ones need about 1.73. Two fully clear cells match at any tolerance.
    if (mData.canvasType != Color) {
        const float d = (c.r - r.r) * (c.r - r.r) + (c.g - r.g) * (c.g - r.g) + (c.b - r.b) * (c.b - r.b) +
                        (c.a - r.a) * (c.a - r.a);
        return d * std::max(r.a, c.a) <= t * t;
    }
    // On a plain coloured canvas the colours are compared as they look over it. A clear cell thus
    // matches an opaque one painted in the canvas colour.
    const QMath::Vec4 k = getCanvasColor();
    auto seen = [&](const QMath::Vec4& s) {
        return QMath::Vec3(k.r * (1.0f - s.a) + s.r * s.a, k.g * (1.0f - s.a) + s.g * s.a,
                           k.b * (1.0f - s.a) + s.b * s.a);
    };
    const QMath::Vec3 rs = seen(r);
    const QMath::Vec3 cs = seen(c);
    const QMath::Vec3 d = cs - rs;
    return d.dot(d) <= t * t;
}

// Tools that add to the selection must reach cells outside it, so they search the grid. The others
// search only what may be changed, which is the copies while a selection exists.
Zonel* ZonelApp::fillCandidate(int col, int row) {
    return usingNewOrAdditiveSelectionTool() ? getPaintZonelAt(col, row) : getModifyableZonelAt(col, row);
}

std::vector<int> ZonelApp::getFillToolIndices(QMath::Vec3 p) {
    ScopedBlock block("getFillToolIndices");
    std::vector<int> out;
    verifySLUT();
    // A tool that starts a new selection drops the old one before the seed is looked up, so the
    // old selection cannot supply the seed or its colour.
    if (usingNewSelectionTool()) {
        selectNone();
        verifySLUT();
    }
    const int index = getZonelIndex(p);
    if (index < 0 || !mZonels) return out;
    // Cells are stored row by row, so index ZONEL_WIDTH + 3 is column 3 of row 1.
    const int col = index % ZONEL_WIDTH;
    const int row = index / ZONEL_WIDTH;
    Zonel* seed = getModifyableZonelAt(col, row);
    // Selecting tools may start outside the present selection, where no copy exists; the grid cell
    // then serves as seed.
    if (!seed && usingNewOrAdditiveSelectionTool()) seed = getPaintZonelAt(col, row);
    if (!seed) {
        Loggin::instance()(LogLevel::Info, "Can't fill outide the selection\n");
        return out;
    }
    verifySLUT();
    ZonelList* found = mContiguousFill ? getMagicWandSelection(seed, mFillTolerance)
                                       : getZonelsWithColor(seed->getColor(), mFillTolerance, seed->texID);
    const ZonelListScope emptied(found);
    out.reserve(found->size());
    for (const Zonel* cell : found->zonels)
        if (indexIsOnCanvas(cell->index)) out.push_back(cell->index);
    return out;
}

// Spreads outward from the seed. mSearchList is both the result and the queue: cells added at its
// end are visited later by the same loop. The caller gets the shared list, which the next search
// clears.
ZonelList* ZonelApp::getMagicWandSelection(Zonel* seed, float tolerance) {
    ScopedBlock block("getMagicWandSelection");
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "start getselection\n");
    verifySLUT();
    mSearchList->clear();
    mSearchList->verifyList();
    verifySLUT();
    if (!seed) {
        log(LogLevel::Info, "***************NULL pointer on magicWand tool!\n");
        return mSearchList;
    }
    ZonelDrawer* drawer = getCurrentDrawer();
    mSearchList->uniqueAdd(seed);
    if (!drawer) return mSearchList;
    // Each cell is compared with this copy of the seed and not with its neighbour, so the search
    // doesn't creep along a gradient in small steps.
    const Zonel reference = *seed;
    // Goes by index and reads the size anew each time, because uniqueAdd lengthens the list during
    // the loop and could invalidate iterators.
    for (std::size_t i = 0; i < mSearchList->zonels.size(); ++i) {
        const std::vector<Zonel*> neighbours = drawer->getNeighborsForZonel(mSearchList->zonels[i]);
        bool broken = false;
        for (Zonel* neighbour : neighbours) {
            // A null neighbour ends the whole search, and the cells found so far are returned.
            if (!neighbour) {
                log(LogLevel::Info, "******Problem in %s at %i\n", "getMagicWandSelection", 2834);
                broken = true;
                break;
            }
            // Cells already found are passed over, which is what lets the search end. A rejected
            // cell is not remembered and may be tested again from another side.
            if (ZonelList::indexInTable(neighbour->index) && mSearchList->haz[neighbour->index]) continue;
            Zonel* candidate = fillCandidate(static_cast<int>(neighbour->idx), static_cast<int>(neighbour->idy));
            if (candidate && colorsMatch(reference, *candidate, tolerance)) mSearchList->uniqueAdd(candidate);
        }
        if (broken) break;
    }
    log(LogLevel::Info, "done magic wand\n");
    return mSearchList;
}

// Looks at the whole canvas whether or not the cells touch. Places where fillCandidate gives
// nothing, such as those outside a selection being filled, are passed over.
ZonelList* ZonelApp::getZonelsWithColor(QMath::Vec4 color, float tolerance, int texID) {
    mSearchList->clear();
    const int W = ZONEL_WIDTH;
    const int x0 = std::clamp(mData.cropX0, 0, W), x1 = std::clamp(mData.cropX1, x0, W);
    const int y0 = std::clamp(mData.cropY0, 0, ZONEL_HEIGHT), y1 = std::clamp(mData.cropY1, y0, ZONEL_HEIGHT);
    for (int col = x0; col < x1; ++col) {
        for (int row = y0; row < y1; ++row) {
            Zonel* candidate = fillCandidate(col, row);
            if (!candidate) continue;
            if (mData.Zonturing && candidate->texID != texID) continue;
            if (colorMatches(color, *candidate, tolerance)) mSearchList->uniqueAdd(candidate);
        }
    }
    return mSearchList;
}

// ---- Color Drop and Invert -------------------------------------------------------------------------------

void ZonelApp::colorDrop() {
    // With no cell under the pointer this stays clear, so a pick of the visible colour on an
    // opaque canvas yields the canvas itself.
    QMath::Vec4 c(0.0f, 0.0f, 0.0f, 0.0f);
    if (Zonel* cell = zonelUnderMouse()) {
        Zonel* source = getModifyableZonelAt(cell->idx, cell->idy);
        if (!source) source = cell;
        c = source->getColor();
        if (mColorDropSampleTexture && mTexturer) {
            // An empty texture list gives last = 0, which keeps the bounds of the clamp valid.
            const int last = std::max(0, static_cast<int>(mTexturer->textures.size()) - 1);
            mTexturer->current = std::clamp(static_cast<int>(source->texID), 0, last);
        }
    }

    // The colour is left alone only when the texture alone is being sampled; with both options off
    // it is still taken.
    if (!(mColorDropSampleTexture && !mColorDropSampleColor)) {
        if (mColorDropVisible && mData.canvasType != Transparent) {
            // The cell's share in what is seen: a ZonelTransparency of 51 and an alpha of 0.5 give
            // 0.8 * 0.5 = 0.4, and the canvas supplies the other 0.6.
            const float f = (1.0f - mData.ZonelTransparency / 255.0f) * c.a;
            QMath::Vec4 g = getCanvasColor();
            const bool imageCanvas = mData.canvasType == ImageColor || mData.canvasType == ImageTransparent;
            if (mData.mCanvasImageBuffer && imageCanvas) {
                QMath::Vec4 q;
                if (sampleCanvasImage(q)) {
                    if (mData.canvasType == ImageTransparent)
                        g = q;
                    else
                        g = g * (1.0f - q.a) + q * q.a;
                }
            }
            c = g * (1.0f - f) + c * f;
        } else if (!mColorDropVisible) {
            // Only a pick of the stored colour takes over the opacity. A visible pick on a
            // transparent canvas enters neither branch, so it takes the stored colour and leaves
            // the opacity as it was.
            mPaintOpacity = c.a;
        }
        if (mShiftDown)
            mBackgroundColor = QMath::Vec3(c.r, c.g, c.b);
        else
            mForegroundColor = QMath::Vec3(c.r, c.g, c.b);
    }
    Util::updateGUIValues(true);
}

void ZonelApp::invert() {
    ScopedBlock block("invert");
    const int saved = mTool;
    // startStroke chooses its undo state by the current tool, so InvertColor stands in for the
    // user's tool until the cells are done.
    mTool = InvertColor;
    startStroke();
    mHasSelection = !mSelection.empty();
    auto invertCell = [](Zonel& z) {
        // Alpha is not touched. A value of 200 becomes 55, and inverting again restores it.
        for (int i = 0; i < 3; ++i) z.color[i] = static_cast<unsigned char>(255 - z.color[i]);
    };
    if (mSelection.empty() && mZonels) {
        const int W = ZONEL_WIDTH;
        const int x0 = std::clamp(mData.cropX0, 0, W), x1 = std::clamp(mData.cropX1, x0, W);
        const int y0 = std::clamp(mData.cropY0, 0, ZONEL_HEIGHT), y1 = std::clamp(mData.cropY1, y0, ZONEL_HEIGHT);
        for (int col = x0; col < x1; ++col)
            for (int row = y0; row < y1; ++row) invertCell(mZonels[col + row * W]);
    } else if (!mSelection.empty()) {
        // With a selection only the copies change, those standing off the grid included; the grid
        // cells keep their colours.
        for (Zonel& copy : mSelection) invertCell(copy);
    }
    mTool = saved;
    finishStroke();
    postRedraw(true);
}

// Reads the canvas image's pixel under the pointer. On false, q is not written, so the caller
// keeps the plain canvas colour.
bool ZonelApp::sampleCanvasImage(QMath::Vec4& q) {
    const unsigned char* pixels = mData.mCanvasImageBuffer;
    const int iw = mData.mCanvasImageWidth;
    const int ih = mData.mCanvasImageHeight;
    if (!pixels || iw <= 0 || ih <= 0) return false;
    const QMath::Vec4 place = getCanvasImageOriginAndSize();  // origin x, y and size w, h
    // Written as negated comparisons so that a NaN is refused too; the same holds for the range
    // test of u and v.
    if (!(place.b > 0.0f) || !(place.a > 0.0f)) return false;
    const QMath::Vec3 p = getRawLocalMousePos();
    const double u = (p.x / 0.866025404 - place.r) / place.b;
    const double v = (p.y + place.g) / place.a;
    if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) return false;
    // u may be exactly 1, which would give column iw, one past the last; the minimum brings it
    // back to iw - 1.
    const int x = std::min(static_cast<int>(u * iw), iw - 1);
    const int y = std::min(static_cast<int>(v * ih), ih - 1);
    const unsigned char* px = pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(iw) + x) * 4;
    q = QMath::Vec4(px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f);
    return true;
}

// ---- Lookups -------------------------------------------------------------------------------------------

Zonel* ZonelApp::getPaintZonelAt(int col, int row) {
    if (!mZonels) return nullptr;
    if (col < mData.cropX0 || col >= mData.cropX1 || row < mData.cropY0 || row >= mData.cropY1) return nullptr;
    // Tested besides the crop because the crop values alone don't guarantee a place inside the
    // grid array.
    if (col < 0 || row < 0 || col >= ZONEL_WIDTH || row >= ZONEL_HEIGHT) return nullptr;
    return &mZonels[col + row * ZONEL_WIDTH];
}

Zonel* ZonelApp::getModifyableZonelAt(int col, int row) {
    if (mSelection.empty()) return getPaintZonelAt(col, row);
    return getSelectionZonelAt(col, row);
}

// mSLUT gives, for each grid place, a position in mSelection, or a negative number where no copy
// stands. Positions past the end of the list are refused as well.
Zonel* ZonelApp::getSelectionZonelAt(int col, int row) {
    if (!mSLUT || col < 0 || row < 0 || col >= ZONEL_WIDTH || row >= ZONEL_HEIGHT) return nullptr;
    const std::int64_t position = mSLUT[col + row * ZONEL_WIDTH];
    if (position < 0 || static_cast<std::size_t>(position) >= mSelection.size()) return nullptr;
    return &mSelection[static_cast<std::size_t>(position)];
}

// Fills the shared mSearchList, so the result lasts only until the next search and the pointers
// only as long as mSelection or the grid stays in place.
ZonelList* ZonelApp::getAllEditableZonels() {
    mSearchList->clear();
    if (!mSelection.empty()) {
        // Every copy, those standing off the grid included (they enter the list untested).
        for (Zonel& copy : mSelection) mSearchList->uniqueAdd(&copy);
        return mSearchList;
    }
    if (!mZonels) return mSearchList;
    const int W = ZONEL_WIDTH;
    const int x0 = std::clamp(mData.cropX0, 0, W), x1 = std::clamp(mData.cropX1, x0, W);
    const int y0 = std::clamp(mData.cropY0, 0, ZONEL_HEIGHT), y1 = std::clamp(mData.cropY1, y0, ZONEL_HEIGHT);
    for (int col = x0; col < x1; ++col)
        for (int row = y0; row < y1; ++row) mSearchList->uniqueAdd(&mZonels[col + row * W]);
    return mSearchList;
}

std::vector<Zonel*> ZonelApp::getNeighborsForZonel(Zonel* cell) {
    ZonelDrawer* drawer = getCurrentDrawer();
    return drawer ? drawer->getNeighborsForZonel(cell) : std::vector<Zonel*>();
}

int ZonelApp::lineIndexAtPos(QMath::Vec3 p) {
    ZonelDrawer* drawer = getCurrentDrawer();
    return drawer ? drawer->lineIndexAtPos(p) : -1;
}

bool ZonelApp::indexIsOnCanvas(int index) {
    // Has to come first: in C++ a negative index gives a negative or zero remainder, not a valid
    // column.
    if (index < 0) return false;
    const int col = index % ZONEL_WIDTH;
    const int row = index / ZONEL_WIDTH;
    return col >= mData.cropX0 && col <= mData.cropX1 && row >= mData.cropY0 && row <= mData.cropY1;
}

std::size_t ZonelApp::canvasCellCount() {
    // Widened so that the product is not computed in int, where 50000 by 50000 would overflow. A
    // crop with swapped ends counts as 0 cells.
    const long long w = std::max(0, mData.cropX1 - mData.cropX0);
    const long long h = std::max(0, mData.cropY1 - mData.cropY0);
    return static_cast<std::size_t>(w * h);
}
