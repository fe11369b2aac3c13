#pragma once
// One undo state of the document (UndoField) and its pieces: a changed cell (UndoPiece) and a
// changed line slot (UndoLinePiece). A state is opened by ZonelApp::addUndoState, filled by
// comparing the document with the previous-state snapshot when it is closed
// (ZonelApp::finishUndoLayer), and written back by apply (undo) and unapply (redo).

#include "core/Zonel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One changed cell: its 12-byte stored part before and after. A grid piece belongs to the grid
// cell `index`; a copy piece belongs to the floating-selection copy at `copyPosition` in the
// selection (and `index` is the place that copy stood on, for the log).
struct UndoPiece {
    int index = 0;
    ZonelBytes before;
    ZonelBytes after;
    std::int64_t copyPosition = -1;  // -1: a grid piece

    bool isCopy() const { return copyPosition >= 0; }
};

// One changed line slot.
struct UndoLinePiece {
    int slot = 0;
    std::uint32_t oldColor = 0;
    std::uint32_t newColor = 0;
    signed char oldWidth = 0;
    signed char newWidth = 0;
};

// A canvas rectangle as DocData holds it: first column, end column, first row, end row.
struct UndoCanvas {
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;

    bool operator==(const UndoCanvas&) const = default;
};

class UndoField {
public:
    // Cells: cells and lines changed (strokes, clear, flip, flatten, colour adjustment);
    // Selection: the floating selection changed (select, deselect, select all or none, paste);
    // Move: the floating selection moved.
    enum UndoAction : int { Cells = 0, Selection = 1, Move = 2 };

    UndoField(int actionIn, std::string labelIn)
        : action(actionIn), keepsSelection(actionIn != Cells), label(std::move(labelIn)) {}

    // Undo: writes the "before" side back into the document.
    void apply(Zonel* cells);
    // Redo: writes the "after" side.
    void unapply(Zonel* cells);
    // Marks the state closed; a state that keeps the selection takes the selection after.
    void finish();
    // Bytes held: the record plus its vectors' contents.
    std::size_t memorySize() const;

    int action = Cells;
    bool finished = false;
    std::vector<UndoPiece> pieces;
    std::vector<UndoLinePiece> linePieces;
    std::vector<Zonel> selectionAfter;
    std::vector<Zonel> selectionBefore;
    // The state puts the floating selection back as a whole: Selection and Move states, and a
    // Cells state during which the copies changed place or number (a flip, for one).
    bool keepsSelection = false;
    // The canvas rectangle before and after, for a state that changed it (an image import): undo
    // and redo give the canvas its size back together with its cells.
    bool resizesCanvas = false;
    UndoCanvas canvasBefore;
    UndoCanvas canvasAfter;
    std::string label;
    // The document's modified and autosave marks when the state opened, and ZonelApp::mMarkEpoch
    // then: a state that closes having changed nothing puts the marks back as they were, unless
    // the document was saved or edited by something else while it was open.
    bool markedBefore = false;
    bool autosaveBefore = false;
    std::uint64_t markEpoch = 0;

private:
    void writePieces(Zonel* cells, bool after);
};
