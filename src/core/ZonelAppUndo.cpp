// ZonelApp: undo and redo. The core keeps a snapshot of the document (cells, the line slots of
// the rows it holds, DocData and the floating selection). An edit opens a state and changes the
// document freely; closing the state compares the document with the snapshot, keeps every
// changed cell and line slot as a piece with its bytes before and after, and the canvas
// rectangle before and after when it changed, and takes the snapshot anew.

#include "core/UndoField.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Colour and texture index: the part of a cell a change is judged by.
bool sameLook(const ZonelBytes& a, const Zonel& b) {
    return std::memcmp(a.bytes, b.color, 4) == 0 && a.bytes[4] == b.texID;
}
bool sameLook(const Zonel& a, const Zonel& b) {
    return std::memcmp(a.color, b.color, 4) == 0 && a.texID == b.texID;
}
bool samePlace(const Zonel& a, const Zonel& b) { return a.idx == b.idx && a.idy == b.idy && a.index == b.index; }

// Whether two selections are the same copies, in the same places, looking the same.
bool sameSelection(const std::vector<Zonel>& a, const std::vector<Zonel>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!samePlace(a[i], b[i]) || !sameLook(a[i], b[i])) return false;
    return true;
}

// Whether the copies changed in number or place.
bool placesDiffer(const std::vector<Zonel>& a, const std::vector<Zonel>& b) {
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!samePlace(a[i], b[i])) return true;
    return false;
}

UndoCanvas canvasOf(const DocData& d) { return {d.cropX0, d.cropX1, d.cropY0, d.cropY1}; }

void setCanvas(DocData& d, const UndoCanvas& c) {
    d.cropX0 = c.x0;
    d.cropX1 = c.x1;
    d.cropY0 = c.y0;
    d.cropY1 = c.y1;
}

std::size_t rowSlots() { return static_cast<std::size_t>(ZonelApp::ZONEL_WIDTH) * ZonelApp::kLinesPerZonel; }

// The line slots of rows 0 .. cropY1 + 1: what the snapshot holds of the current canvas.
std::size_t canvasLineSlots(const DocData& d) {
    const long long rows = std::max<long long>(0, static_cast<long long>(d.cropY1) + 2);
    return std::min<std::size_t>(ZonelApp::lineSlotCount(), rowSlots() * static_cast<std::size_t>(rows));
}

}  // namespace

// ---- UndoField ----------------------------------------------------------------------------------

void UndoField::writePieces(Zonel* cells, bool after) {
    ZonelApp& app = ZonelApp::instance();
    const std::size_t cellTotal = ZonelApp::cellCount();
    for (const UndoPiece& piece : pieces) {
        const ZonelBytes& bytes = after ? piece.after : piece.before;
        if (piece.isCopy()) {
            // A copy piece goes back into the copy it was taken from, if that copy still exists.
            if (static_cast<std::size_t>(piece.copyPosition) < app.mSelection.size())
                app.mSelection[static_cast<std::size_t>(piece.copyPosition)].setStoredPart(bytes);
        } else if (cells && piece.index >= 0 && static_cast<std::size_t>(piece.index) < cellTotal) {
            cells[piece.index].setStoredPart(bytes);
        }
    }
    const std::size_t slotTotal = ZonelApp::lineSlotCount();
    for (const UndoLinePiece& line : linePieces) {
        if (line.slot < 0 || static_cast<std::size_t>(line.slot) >= slotTotal) continue;
        app.mLineColors[line.slot] = after ? line.newColor : line.oldColor;
        app.mLineWidths[line.slot] = after ? line.newWidth : line.oldWidth;
    }
}

void UndoField::apply(Zonel* cells) {
    ZonelApp& app = ZonelApp::instance();
    Loggin& log = Loggin::instance();
    std::printf("Undo a state of type %i\n", action);
    if (keepsSelection) {
        if (action == Selection) {
            std::printf("applying undo of select/deselect (%i to %i)\n", int(selectionBefore.size()),
                        int(selectionAfter.size()));
            selectionAfter = app.mSelection;
        } else {
            log(LogLevel::Info, "applying undo of select/deselect (%i to %i)\n", int(selectionBefore.size()),
                int(selectionAfter.size()));
        }
        app.releaseScratchLists();
        app.mSelection = selectionBefore;
        app.dropDragGrab();
        app.updateSLUT();
    }
    app.mHasSelection = !app.mSelection.empty();
    if (resizesCanvas) setCanvas(app.mData, canvasBefore);
    log(LogLevel::Info, "applying %i color changes (selection = %i)\n", int(pieces.size()), int(app.mHasSelection));
    writePieces(cells, false);
    std::fflush(stdout);
}

void UndoField::unapply(Zonel* cells) {
    ZonelApp& app = ZonelApp::instance();
    std::printf("unapplying %i changes\n", int(pieces.size()));
    if (keepsSelection) {
        if (action == Selection) {
            std::printf("Unapplying select/deselect (%i to %i)\n", int(selectionBefore.size()),
                        int(selectionAfter.size()));
            selectionBefore = app.mSelection;
        }
        app.releaseScratchLists();
        app.mSelection = selectionAfter;
        app.dropDragGrab();
        app.updateSLUT();
    }
    if (resizesCanvas) setCanvas(app.mData, canvasAfter);
    writePieces(cells, true);
    std::fflush(stdout);
}

void UndoField::finish() {
    if (keepsSelection) selectionAfter = ZonelApp::instance().mSelection;
    finished = true;
}

std::size_t UndoField::memorySize() const {
    return sizeof(UndoField) + pieces.size() * sizeof(UndoPiece) + linePieces.size() * sizeof(UndoLinePiece) +
           (selectionAfter.size() + selectionBefore.size()) * sizeof(Zonel);
}

// ---- ZonelApp -------------------------------------------------------------------------------------

void ZonelApp::clearUndoHistory() {
    for (UndoField* state : mUndoStates) delete state;
    mUndoStates.clear();
    mUndoIndex = 0;
}

void ZonelApp::addUndoState(UndoField::UndoAction action, std::string label) {
    ScopedBlock block("addUndoState");
    Loggin::instance()(LogLevel::Echo, "adding undo layer\n");

    while (static_cast<int>(mUndoStates.size()) > mUndoIndex) {
        delete mUndoStates.back();
        mUndoStates.pop_back();
    }
    if (!mUndoStates.empty())
        finishUndoLayer();
    else
        copyToPrevoiusState();
    // A canvas grown since the snapshot was taken: the rows the snapshot lacks are taken from
    // the document as it is now, so the close compares them with what they held at the opening.
    extendLineSnapshot();

    UndoField* state = new UndoField(action, std::move(label));
    if (state->keepsSelection) state->selectionBefore = mSelection;
    state->markedBefore = mNeedsSave;
    state->autosaveBefore = mNeedsAutosave;
    state->markEpoch = mMarkEpoch;
    mUndoStates.push_back(state);
    mUndoIndex = static_cast<int>(mUndoStates.size());

    const int limit = std::max(1, mMaxUndoStates);
    while (mUndoIndex > limit) {
        --mUndoIndex;
        delete mUndoStates.front();
        mUndoStates.pop_front();
    }
}

void ZonelApp::finishUndoLayer() {
    ScopedBlock block("finishUndoLayer");
    if (mUndoStates.empty() || !mZonels) return;
    UndoField* s = mUndoStates.back();
    if (s->finished) return;

    if (s->pieces.empty()) {
        // a. The grid, cell by cell.
        const std::size_t cells = cellCount();
        for (std::size_t i = 0; i < cells; ++i) {
            if (sameLook(mPreviousZonels[i], mZonels[i])) continue;
            UndoPiece piece;
            piece.index = static_cast<int>(i);
            piece.before = mPreviousZonels[i];
            piece.after = mZonels[i].storedPart();
            s->pieces.push_back(piece);
        }

        // b. The floating selection, position by position. A state that puts the whole
        //    selection back needs no copy pieces.
        if (s->action == UndoField::Cells) {
            if (mSelection.size() != mPreviousSelection.size())
                std::printf("*******selection changed size in a stroke action.  This shouldn't happen\n");
            if (placesDiffer(mSelection, mPreviousSelection)) {
                // The copies moved or changed in number (a flip, or a selection edit that ran
                // inside this state): keep the whole selection before and after, as a move does.
                s->keepsSelection = true;
                s->selectionBefore = mPreviousSelection;
            } else {
                for (std::size_t p = 0; p < mSelection.size(); ++p) {
                    if (sameLook(mSelection[p], mPreviousSelection[p])) continue;
                    UndoPiece piece;
                    piece.index = mSelection[p].index;
                    piece.before = mPreviousSelection[p].storedPart();
                    piece.after = mSelection[p].storedPart();
                    piece.copyPosition = static_cast<std::int64_t>(p);
                    s->pieces.push_back(piece);
                }
            }
        }

        // c. The line slots of the canvas cells, in the rows the snapshot holds.
        const int W = ZONEL_WIDTH;
        const int x0 = std::clamp(mData.cropX0, 0, W);
        const int x1 = std::clamp(mData.cropX1, x0, W);
        const int heldRows = static_cast<int>(std::min<std::size_t>(mPreviousLineSlots / rowSlots(), ZONEL_HEIGHT));
        const int y0 = std::clamp(mData.cropY0, 0, heldRows);
        const int y1 = std::clamp(mData.cropY1, y0, heldRows);
        for (int row = y0; row < y1; ++row) {
            for (int col = x0; col < x1; ++col) {
                const std::size_t first =
                    (static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * W) * kLinesPerZonel;
                for (std::size_t slot = first; slot < first + kLinesPerZonel; ++slot) {
                    if (mLineColors[slot] == mPreviousLineColors[slot] &&
                        mLineWidths[slot] == mPreviousLineWidths[slot])
                        continue;
                    UndoLinePiece line;
                    line.slot = static_cast<int>(slot);
                    line.oldColor = mPreviousLineColors[slot];
                    line.newColor = mLineColors[slot];
                    line.oldWidth = mPreviousLineWidths[slot];
                    line.newWidth = mLineWidths[slot];
                    s->linePieces.push_back(line);
                }
            }
        }
        // d. The canvas rectangle (an import sets the canvas to the picture's size).
        if (canvasOf(mPreviousData) != canvasOf(mData)) {
            s->resizesCanvas = true;
            s->canvasBefore = canvasOf(mPreviousData);
            s->canvasAfter = canvasOf(mData);
        }
        Loggin::instance()(LogLevel::Echo, "Undo state has %i color changes and %i line changes in it\n",
                           int(s->pieces.size()), int(s->linePieces.size()));
    }

    s->finish();
    std::printf("finished undo layer\n");
    std::fflush(stdout);
    copyToPrevoiusState();

    // An action that changed nothing (a press beside the canvas, a paste with nothing copied)
    // leaves no step behind, so that the next undo undoes something, and no modified mark, so
    // that quitting does not ask to save a document nothing changed.
    if (s->pieces.empty() && s->linePieces.empty() && !s->resizesCanvas &&
        (!s->keepsSelection || sameSelection(s->selectionBefore, s->selectionAfter))) {
        Loggin::instance()(LogLevel::Info, "Undo state \"%s\" changed nothing; dropped\n", s->label.c_str());
        if (s->markEpoch == mMarkEpoch) {
            mNeedsSave = s->markedBefore;
            mNeedsAutosave = s->autosaveBefore;
        }
        delete s;
        mUndoStates.pop_back();
        mUndoIndex = std::min(mUndoIndex, static_cast<int>(mUndoStates.size()));
    }
}

void ZonelApp::copyToPrevoiusState() {
    ScopedBlock block("copyToPrevoiusState");
    if (!mZonels) return;
    const std::size_t cells = cellCount();
    for (std::size_t i = 0; i < cells; ++i) mPreviousZonels[i] = mZonels[i].storedPart();
    mPreviousLineSlots = canvasLineSlots(mData);
    std::copy(mLineColors, mLineColors + mPreviousLineSlots, mPreviousLineColors);
    std::copy(mLineWidths, mLineWidths + mPreviousLineSlots, mPreviousLineWidths);
    mPreviousData = mData;
    mPreviousSelection = mSelection;
}

void ZonelApp::extendLineSnapshot() {
    if (!mLineColors) return;
    const std::size_t wanted = canvasLineSlots(mData);
    if (wanted <= mPreviousLineSlots) return;
    std::copy(mLineColors + mPreviousLineSlots, mLineColors + wanted, mPreviousLineColors + mPreviousLineSlots);
    std::copy(mLineWidths + mPreviousLineSlots, mLineWidths + wanted, mPreviousLineWidths + mPreviousLineSlots);
    mPreviousLineSlots = wanted;
}

void ZonelApp::restorePreviousState() {
    ScopedBlock block("restorePreviousState");
    if (!mZonels) return;

    // The canvas rectangle of the snapshot. Only the four numbers: the snapshot's buffer
    // pointers are copies of pointers the document may have freed since.
    const int oldY1 = mData.cropY1;
    if (mPreviousData.cropX0 != mData.cropX0 || mPreviousData.cropX1 != mData.cropX1 ||
        mPreviousData.cropY0 != mData.cropY0 || mPreviousData.cropY1 != mData.cropY1) {
        mData.cropX0 = mPreviousData.cropX0;
        mData.cropX1 = mPreviousData.cropX1;
        mData.cropY0 = mPreviousData.cropY0;
        mData.cropY1 = mPreviousData.cropY1;
    }

    {
        // Down to the lower of the two canvases, so that a taller preview leaves nothing below.
        ScopedBlock copyCells("CopyPreviousZonels");
        const long long rows = std::max<long long>(0, static_cast<long long>(std::max(oldY1, mData.cropY1)) + 2);
        const std::size_t count =
            std::min<std::size_t>(cellCount(), static_cast<std::size_t>(ZONEL_WIDTH) * static_cast<std::size_t>(rows));
        for (std::size_t i = 0; i < count; ++i) mZonels[i].setStoredPart(mPreviousZonels[i]);
    }
    {
        ScopedBlock copyLines("CopyPreviousLines");
        std::copy(mPreviousLineColors, mPreviousLineColors + mPreviousLineSlots, mLineColors);
        std::copy(mPreviousLineWidths, mPreviousLineWidths + mPreviousLineSlots, mLineWidths);
    }
    releaseScratchLists();
    mSelection = mPreviousSelection;
    dropDragGrab();
    updateSLUT();
}

void ZonelApp::canvasResizedOutsideHistory() {
    setCanvas(mPreviousData, canvasOf(mData));
    extendLineSnapshot();
}

void ZonelApp::undo() {
    if (mUndoIndex < 1) return;
    // An undo ends the gesture in progress: the stroke closes first (and is what gets undone),
    // and the held button paints nothing more until it is pressed again.
    endGestureForHistory();
    if (mUndoIndex == static_cast<int>(mUndoStates.size())) {
        std::printf("Finishing up before undo\n");
        finishUndoLayer();
    }
    // The open state may have changed nothing and gone with its close.
    if (mUndoIndex < 1) return;
    --mUndoIndex;
    const UndoCanvas canvas = canvasOf(mData);
    mUndoStates[static_cast<std::size_t>(mUndoIndex)]->apply(mZonels);
    afterHistoryStep(canvas != canvasOf(mData));
}

void ZonelApp::redo() {
    const int count = static_cast<int>(mUndoStates.size());
    if (mUndoIndex >= count) {
        std::printf("Can't redo.  Current state = %i, number states = %i\n", mUndoIndex, count);
        std::fflush(stdout);
        return;
    }
    endGestureForHistory();
    std::printf("redo to state %i... of %i\n", mUndoIndex, count);
    const UndoCanvas canvas = canvasOf(mData);
    mUndoStates[static_cast<std::size_t>(mUndoIndex)]->unapply(mZonels);
    ++mUndoIndex;
    afterHistoryStep(canvas != canvasOf(mData));
}

void ZonelApp::endGestureForHistory() {
    if (mStrokeInProgress) finishStroke();
    mLeftButtonDown = false;
    dropDragGrab();
}

void ZonelApp::afterHistoryStep(bool canvasResized) {
    mHasSelection = !mSelection.empty();
    copyToPrevoiusState();
    // The pan's bounds follow the canvas size.
    if (canvasResized) pan(0.0f, 0.0f);
    if (ZonelDrawer* drawer = getCurrentDrawer()) drawer->calcSelectionOutline();
    postRedraw(true);
    std::fflush(stdout);
}

int ZonelApp::getUndoMemory() {
    std::size_t total = 0;
    for (const UndoField* state : mUndoStates) total += state->memorySize();
    return static_cast<int>(std::min<std::size_t>(total, INT_MAX));
}
