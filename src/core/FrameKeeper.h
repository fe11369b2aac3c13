#pragma once
// FrameKeeper: redraws only what an edit changed. After a full redraw of the canvas the frame
// buffers keep the frame; FrameKeeper remembers what that frame shows (the cells, the edge
// lines and the floating selection of the canvas, and a fingerprint of everything else that
// reaches the picture: the settings record, the frame description, the display mode and its
// state, the GL resources). At the next paint it compares: when only cells, edge lines or the
// selection changed, it redraws the screen rectangle of the changed cells (widened by what can
// reach beyond a cell: its grid and edge lines, its glow) into the kept frame, with the same
// view, sub-tiles and glow resolution, drawing only the cells that can touch that rectangle:
// the cell layer only as far as the changed cells' shapes and lines reach, the glow layer as
// far as their glow does.
// The pixels are those a full redraw gives. A frame asked for at a lower quality than the kept
// one (turbo's single sample, a coarser glow while the turbo timer runs or after the glow
// resolution adapted) is served the same way, at the kept frame's quality: only a frame finer
// than the kept one needs the whole picture. Anything else (pan, zoom, size, mode, a setting, a
// texture, a wrapped canvas, another use of the frame buffers) asks for a full redraw.

#include "drawers/RenderData.h"

#include <cstdint>
#include <vector>

class ZonelApp;

class FrameKeeper {
public:
    static FrameKeeper& instance();

    // The frame buffers no longer hold the kept frame.
    void forget() { mValid = false; }
    // A full redraw of the canvas described by rd has just been made: keep it.
    void keep(ZonelApp& app, const RenderData& rd);
    // Brings the kept frame up to date by redrawing only what changed; false (nothing drawn)
    // when a full redraw is needed.
    bool redrawChanged(ZonelApp& app, const RenderData& rd);
    // Full redraws of the canvas kept so far.
    int fullRedraws = 0;
    // Above 0 while a partial redraw draws: the kept frame's glow factor, which every frame
    // uses then, whatever the adaptation and the turbo timer ask.
    int heldGlowFactor() const { return mHeldGlowFactor; }

    // Paints served by a partial redraw, and the last one's rectangle in frame pixels
    // (x0, y0, x1, y1, bottom-up; empty when nothing had changed).
    int partialRedraws = 0;
    int lastRect[4] = {};

private:
    struct Block {
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0;  // columns c0 .. c1 - 1, rows r0 .. r1 - 1
        bool empty() const { return c1 <= c0 || r1 <= r0; }
        void add(int col, int row);
    };

    std::vector<std::uint8_t> fingerprint(ZonelApp& app, const RenderData& rd) const;
    void snapshotCells(ZonelApp& app);
    void snapshotSelection(ZonelApp& app);
    // Compares the document with the snapshot, bringing the snapshot up to date; the changed
    // cells' block.
    Block changedCells(ZonelApp& app);
    void redrawBlock(ZonelApp& app, const RenderData& rd, const Block& changed);

    // rd at the kept frame's quality: its anti-aliasing, turbo flag and size.
    RenderData atKeptQuality(ZonelApp& app, const RenderData& rd) const;

    bool mValid = false;
    int mKeptAa = 1;
    bool mKeptTurbo = false;
    // Whether the painted edge lines were drawn (ZonelApp::mHasLines) in the kept frame.
    bool mKeptHasLines = false;
    int mKeptGlowFactor = 1;
    int mHeldGlowFactor = 0;
    std::vector<std::uint8_t> mFingerprint;
    int mLines = 0;                       // edge-line slots per cell kept
    std::vector<std::uint8_t> mCells;     // per canvas cell: colour and texture
    std::vector<std::uint8_t> mLineData;  // per canvas cell and kept slot: width and colour
    std::vector<std::uint8_t> mSelection; // per copy: place, colour and texture
};
