/*
 * Redraws only the part of the picture that changed since the last kept frame. keep() stores a
 * fingerprint of the frame's settings and a snapshot of the cells, edge lines and selection.
 * redrawChanged() refuses, by returning false, when the settings differ or a finer frame is asked
 * for; otherwise changedCells() finds the block that differs and redrawBlock() draws it into the
 * framebuffers that still hold the rest. The snapshot is brought up to date while it is compared,
 * so the comparison comes after every refusal.
 */
#include "foundation/GLIncludes.h"

#include "core/FrameKeeper.h"

#include "core/DocData.h"
#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/TamFBO.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Appends the value's bytes as they lie in memory. Give it only plain types without padding:
// padding bytes may differ between equal values and would make equal frames look different.
template <typename T>
void put(std::vector<std::uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Rounds up, so that a partly covered texel counts: 1001 over 4 gives 251. A divisor of zero or
// less returns a unchanged.
int ceilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : a; }

// Edge-line slots of a cell that the frame shows.
int shownLineSlots(ZonelApp& app) {
    ZonelDrawer* drawer = app.getCurrentDrawer();
    if (!drawer || !app.mLineWidths || !app.mLineColors) return 0;
    // The clamp keeps a slot index within its own cell's kLinesPerZonel entries.
    return std::clamp(drawer->numLines(), 0, ZonelApp::kLinesPerZonel);
}

// Half-open: x1 and y1 lie just outside. Rectangles that do not overlap meet in one whose ends are
// reversed, which empty() reports.
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Rect meet(const Rect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// glScissor rejects a negative size, so a reversed rectangle becomes one of size zero.
void scissor(const Rect& r) { glScissor(r.x0, r.y0, std::max(0, r.x1 - r.x0), std::max(0, r.y1 - r.y0)); }

}  // namespace

FrameKeeper& FrameKeeper::instance() {
    static FrameKeeper keeper;
    return keeper;
}

// Grows the half-open block to hold the cell: (3,5) and then (7,2) give columns 3 to 8 and rows 2
// to 6, the ends excluded.
void FrameKeeper::Block::add(int col, int row) {
    if (empty()) {
        c0 = col;
        r0 = row;
        c1 = col + 1;
        r1 = row + 1;
        return;
    }
    c0 = std::min(c0, col);
    r0 = std::min(r0, row);
    c1 = std::max(c1, col + 1);
    r1 = std::max(r1, row + 1);
}

// Covers what shapes the frame apart from the cells, lines and selection, which are compared one
// by one. aaFactor and turbo are left out on purpose, since redrawChanged() weighs them
// separately. A new setting that alters the picture must be added here, or a partial redraw would
// mix old and new looks.
std::vector<std::uint8_t> FrameKeeper::fingerprint(ZonelApp& app, const RenderData& rd) const {
    std::vector<std::uint8_t> out;
    out.reserve(2048);
    std::uint8_t doc[sizeof(DocData)];
    // The record is copied whole, pointers included, so a buffer at another address also makes the
    // fingerprint differ.
    std::memcpy(doc, &app.docData(), sizeof(DocData));
    out.insert(out.end(), doc, doc + sizeof(DocData));

    // The frame description, field by field (no padding bytes).
    put(out, rd.width);
    put(out, rd.height);
    put(out, rd.zoom);
    put(out, rd.panX);
    put(out, rd.panY);
    put(out, rd.lineWidth);
    put(out, rd.exporting);
    put(out, rd.lightUpGrid);
    put(out, rd.texturing);
    put(out, rd.noPixelSnap);
    put(out, rd.onScreen);
    put(out, rd.canvasColor);
    put(out, rd.noTextures);
    put(out, rd.directGlow);
    put(out, rd.glowOnly);
    put(out, rd.applyCanvasMask);
    put(out, rd.opacity);
    put(out, rd.lightUpAmount);

    ZonelDrawer* drawer = app.getCurrentDrawer();
    put(out, drawer);
    put(out, app.mCurrentDrawer);
    if (drawer) {
        char* state = nullptr;
        int length = 0;
        // The drawer hands over an array that is released here; the length is checked before its
        // bytes are used.
        drawer->saveState(state, length);
        if (state && length > 0) out.insert(out.end(), state, state + length);
        delete[] state;
    }
    put(out, app.mCurrentContext);
    const GLContextResources& set = app.mContexts[app.mCurrentContext];
    put(out, set.zonelFBO);
    put(out, set.aaFBO);
    put(out, set.glowFBO);
    put(out, set.combinedFBO);
    put(out, set.glowTexture);
    put(out, set.canvasTexture);
    for (unsigned name : set.zontureTextures) put(out, name);
    put(out, app.mShadersDisabled);
    put(out, app.mFBOsDisabled);
    put(out, app.mUseHDR);
    put(out, app.mShaderTestMode);
    put(out, app.shadersLoaded());
    put(out, app.getGridColor());
    put(out, app.getCanvasColor());
    const Prefs& prefs = Prefs::instance();
    put(out, prefs.hqLinePreview);
    if (const Texturer* library = app.mTexturer) {
        put(out, library->textures.size());
        for (const Texturer::Zonture& t : library->textures) {
            put(out, t.tileMode);
            put(out, t.blendMode);
            put(out, t.noGlow);
        }
    }
    return out;
}

// Stores five bytes for each cell of the crop (colour, texture) and five for each line slot
// (width, colour), row by row. changedCells() walks the same order with the same strides: with 6
// slots, the cell at position 10 starts at byte 50 of mCells and byte 300 of mLineData.
void FrameKeeper::snapshotCells(ZonelApp& app) {
    const DocData& d = app.docData();
    const int W = ZonelApp::ZONEL_WIDTH;
    mCells.clear();
    mLineData.clear();
    mLines = shownLineSlots(app);
    if (!app.mZonels) return;
    for (int row = d.cropY0; row < d.cropY1; ++row)
        for (int col = d.cropX0; col < d.cropX1; ++col) {
            const Zonel& z = app.mZonels[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * W];
            mCells.insert(mCells.end(), z.color, z.color + 4);
            mCells.push_back(z.texID);
            for (int k = 0; k < mLines; ++k) {
                const std::size_t slot = (static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * W) *
                                             ZonelApp::kLinesPerZonel + k;
                mLineData.push_back(static_cast<std::uint8_t>(app.mLineWidths[slot]));
                put(mLineData, app.mLineColors[slot]);
            }
        }
}

// Nine bytes for each selected copy: two 16-bit positions, four of colour and one of texture.
// changedCells() reads the positions back by this layout.
void FrameKeeper::snapshotSelection(ZonelApp& app) {
    mSelection.clear();
    for (const Zonel& z : app.mSelection) {
        put(mSelection, z.idx);
        put(mSelection, z.idy);
        mSelection.insert(mSelection.end(), z.color, z.color + 4);
        mSelection.push_back(z.texID);
    }
}

void FrameKeeper::keep(ZonelApp& app, const RenderData& rd) {
    const DocData& d = app.docData();
    // Cleared first, so that a refusal below leaves no kept frame to build on.
    mValid = false;
    // The snapshot indexes the cell arrays by the crop, so a crop outside the grid or reversed
    // must not get further.
    if (d.cropX0 < 0 || d.cropY0 < 0 || d.cropX1 > ZonelApp::ZONEL_WIDTH || d.cropY1 > ZonelApp::ZONEL_HEIGHT ||
        d.cropX1 < d.cropX0 || d.cropY1 < d.cropY0)
        return;
    mKeptAa = std::max(1, rd.aaFactor);
    mKeptTurbo = rd.turbo;
    mKeptGlowFactor = app.glowFactorFor(rd);
    mFingerprint = fingerprint(app, rd);
    mKeptHasLines = app.mHasLines;
    ++fullRedraws;
    snapshotCells(app);
    snapshotSelection(app);
    mValid = true;
}

// Returns one block around everything that changed, and writes the new values into the snapshot as
// it goes. A second call would find nothing, so the caller has to draw the block it gets. Changes
// at (2,2) and (40,30) give columns 2 to 41 and rows 2 to 31, ends excluded. The crop and mLines
// must be those of the snapshot, which redrawChanged() has checked.
FrameKeeper::Block FrameKeeper::changedCells(ZonelApp& app) {
    Block changed;
    const DocData& d = app.docData();
    const int W = ZonelApp::ZONEL_WIDTH;
    std::size_t i = 0;
    std::size_t j = 0;
    const std::size_t lineBytes = 5;
    for (int row = d.cropY0; row < d.cropY1; ++row)
        for (int col = d.cropX0; col < d.cropX1; ++col, i += 5, j += lineBytes * mLines) {
            const Zonel& z = app.mZonels[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * W];
            if (std::memcmp(&mCells[i], z.color, 4) != 0 || mCells[i + 4] != z.texID) {
                std::memcpy(&mCells[i], z.color, 4);
                mCells[i + 4] = z.texID;
                changed.add(col, row);
            }
            for (int k = 0; k < mLines; ++k) {
                const std::size_t slot =
                    (static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * W) * ZonelApp::kLinesPerZonel + k;
                std::uint8_t* kept = &mLineData[j + lineBytes * k];
                const auto width = static_cast<std::uint8_t>(app.mLineWidths[slot]);
                if (kept[0] != width || std::memcmp(kept + 1, &app.mLineColors[slot], 4) != 0) {
                    kept[0] = width;
                    std::memcpy(kept + 1, &app.mLineColors[slot], 4);
                    changed.add(col, row);
                }
            }
        }

    // A changed selection: every place a copy stood or stands.
    std::vector<std::uint8_t> before;
    // The swap keeps the old copies for the comparison and leaves mSelection to be filled anew.
    before.swap(mSelection);
    snapshotSelection(app);
    if (before != mSelection) {
        const std::size_t stride = 2 * sizeof(std::int16_t) + 5;
        for (std::size_t k = 0; k + stride <= before.size(); k += stride) {
            std::int16_t col = 0, row = 0;
            std::memcpy(&col, &before[k], 2);
            std::memcpy(&row, &before[k + 2], 2);
            // The places the copies left need drawing as well, or their old picture would stay
            // there.
            changed.add(col, row);
        }
        for (const Zonel& z : app.mSelection) changed.add(z.idx, z.idy);
    }
    return changed;
}

RenderData FrameKeeper::atKeptQuality(ZonelApp& app, const RenderData& rd) const {
    RenderData kept = rd;
    kept.aaFactor = mKeptAa;
    kept.turbo = mKeptTurbo;
    // The size is cut to a multiple of the sample factor, so that the frame divides into whole
    // tiles: a window 1003 wide at factor 4 gives 1000.
    kept.width = app.mWindowWidth - app.mWindowWidth % mKeptAa;
    kept.height = app.mWindowHeight - app.mWindowHeight % mKeptAa;
    return kept;
}

// Returns true when the kept frame now shows the present picture, false when the whole of it must
// be drawn. The snapshot is untouched on every false.
bool FrameKeeper::redrawChanged(ZonelApp& app, const RenderData& asked) {
    if (!mValid || !app.mZonels) return false;
    // A frame finer than the kept one (more samples, a finer glow, out of turbo) needs the
    // whole picture; a coarser one is served at the kept frame's quality.
    const int askedGlow = app.glowFactorFor(asked);
    // A smaller glow factor is a finer glow. With a kept aaFactor of 4, a request for 2 is served
    // and one for 8 is refused.
    if (std::max(1, asked.aaFactor) > mKeptAa || askedGlow < mKeptGlowFactor) return false;
    if (mKeptTurbo && !asked.turbo) return false;
    const RenderData rd = atKeptQuality(app, asked);
    const DocData& d = app.docData();
    ZonelDrawer* drawer = app.getCurrentDrawer();
    GLContextResources& set = app.mContexts[app.mCurrentContext];
    // A NaN zoom passes the comparison with 1, so isfinite() has to catch it.
    if (!drawer || d.wrapped || rd.zoom < 1.0f || !std::isfinite(rd.zoom) || rd.glowOnly || rd.directGlow)
        return false;
    if (!set.zonelFBO || !set.aaFBO || !set.glowFBO || !set.combinedFBO) return false;
    // The unchanged pixels are taken from these framebuffers, so their size must still be the
    // frame's.
    if (set.zonelFBO->width != rd.width || set.zonelFBO->height != rd.height) return false;
    // mLines sets the stride through mLineData; another count would misread the snapshot.
    if (mLines != shownLineSlots(app)) return false;
    // Taken from rd, not from asked, so that a coarser request does not differ merely by its
    // trimmed size.
    if (fingerprint(app, rd) != mFingerprint) return false;
    // Painted edge lines drawn where the kept frame drew none: lines the flag hid (an undo can
    // bring some back without it) would show in cells that did not change. The other way round
    // costs nothing: the flag only goes off once a stroke has found no line left, so every cell
    // whose lines the kept frame shows has changed since.
    if (app.mHasLines && !mKeptHasLines) return false;
    mKeptHasLines = app.mHasLines;

    ScopedBlock block("Partial Redraw");
    const Block changed = changedCells(app);
    ++partialRedraws;
    std::fill(std::begin(lastRect), std::end(lastRect), 0);
    // With nothing changed the kept frame already serves, and lastRect stays zero.
    if (!changed.empty()) {
        mHeldGlowFactor = mKeptGlowFactor;
        redrawBlock(app, rd, changed);
        mHeldGlowFactor = 0;
    }
    return true;
}

// Works in three steps: the changed part of each sample tile is drawn enlarged and shrunk into
// zonelFBO, the glow is redrawn around it, and finishRender() runs within the changed rectangle.
// The scissor protects the pixels outside, and the drawer's cellClip spares it the cells too far
// away to matter.
void FrameKeeper::redrawBlock(ZonelApp& app, const RenderData& rd, const Block& changed) {
    const DocData& d = app.docData();
    ZonelDrawer* drawer = app.getCurrentDrawer();
    GLContextResources& set = app.mContexts[app.mCurrentContext];
    const int W = rd.width;
    const int H = rd.height;
    const int aa = std::max(1, rd.aaFactor);
    const int glowFactor = std::max(1, app.glowFactorFor(rd));
    const float zoom = rd.zoom;

    // Cell spacing of the mode, for how many cells a world distance spans.
    auto pos = [&](int col, int row) { return drawer->getPosForZonel(col, row); };
    // The smallest spacing over neighbouring rows and columns, as a mode may shift every other
    // one. Too small a span only draws more cells; too large a one would miss some.
    float spanX = 1.0e9f;
    float spanY = 1.0e9f;
    for (int r = 0; r < 2; ++r) {
        spanX = std::min(spanX, std::fabs(pos(1, r).x - pos(0, r).x));
        for (int c = 0; c < 2; ++c) spanY = std::min(spanY, std::fabs(pos(c, r + 1).y - pos(c, r).y));
    }
    const float spacing = std::max(std::fabs(pos(1, 0).x - pos(0, 0).x), std::fabs(pos(0, 1).y - pos(0, 0).y));
    if (!(spanX > 0.05f) || !(spanY > 0.05f)) {
        mValid = false;
        return;
    }

    // What reaches beyond a cell's place: its shape, grid and edge lines (the cell layer); its
    // glow (the glow layer).
    const float glowReach = d.glowDisabled ? 0.0f : std::clamp(d.glowRadius, 0.0f, 4096.0f);
    // A mode's outline may reach further than its spacing (a custom tile can be any size).
    float outline = 0.0f;
    const int points = std::clamp(drawer->getNumPoints(), 0, ZonelDrawer::kMaxOutlinePoints);
    // Points that are not finite are passed over and long ones capped, so that one odd point
    // cannot spoil the reach.
    for (int i = 0; i < points; ++i) {
        const QMath::Vec3 p = drawer->getZonelPoint(i, 0, 0);
        const float length = std::hypot(p.x, p.y);
        if (std::isfinite(length)) outline = std::max(outline, std::min(length, 1.0e5f));
    }
    // With a spacing of 1 and an outline of 0.5 the shape reaches 2 + 1.5 = 3.5; a glow radius of
    // 6 makes the full reach 9.5.
    const float shapeReach = std::max(2.0f * spacing, outline) + 1.5f;
    const float reach = shapeReach + glowReach;

    // The changed cells' places, widened by the reach, in frame pixels (bottom-up).
    float wx0 = 1.0e30f, wy0 = 1.0e30f, wx1 = -1.0e30f, wy1 = -1.0e30f;
    // The first two and last two rows are measured because neighbouring rows may be shifted
    // sideways. Rows 4 to 9 give 4, 5, 8 and 9; a single row is simply taken again.
    for (int col : {changed.c0, changed.c1 - 1})
        for (int row : {changed.r0, std::min(changed.r0 + 1, changed.r1 - 1), std::max(changed.r1 - 2, changed.r0),
                        changed.r1 - 1}) {
            const QMath::Vec3 p = pos(col, row);
            wx0 = std::min(wx0, p.x);
            wx1 = std::max(wx1, p.x);
            wy0 = std::min(wy0, p.y);
            wy1 = std::max(wy1, p.y);
        }
    const float pad = 3.0f + aa;
    // World zero without pan lies at the middle of the frame: at zoom 10, width 1000 and panX 2, a
    // place at 3 lands on pixel 550.
    auto toPixelX = [&](float wx) { return (wx + rd.panX) * zoom + W * 0.5f; };
    auto toPixelY = [&](float wy) { return (wy + rd.panY) * zoom + H * 0.5f; };
    auto clampPixel = [](float v, int limit) {
        // Clamped while still a float, since converting a float beyond the range of int is
        // undefined.
        return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(limit)));
    };
    const Rect frame{0, 0, W, H};
    auto widened = [&](float by) {
        // Low edges round down and high ones up, so rounding can only widen the rectangle.
        const Rect r{clampPixel(std::floor(toPixelX(wx0 - by) - pad), W), clampPixel(std::floor(toPixelY(wy0 - by) - pad), H),
                     clampPixel(std::ceil(toPixelX(wx1 + by) + pad), W), clampPixel(std::ceil(toPixelY(wy1 + by) + pad), H)};
        return r.meet(frame);
    };
    // The picture changes within rect; the cell layer only within sceneRect, the changed
    // cells' own reach (the rest of rect is their glow).
    const Rect rect = widened(reach);
    // The change lies outside the window, so no pixel needs drawing.
    if (rect.empty()) return;
    const Rect sceneRect = widened(shapeReach);
    lastRect[0] = rect.x0;
    lastRect[1] = rect.y0;
    lastRect[2] = rect.x1;
    lastRect[3] = rect.y1;

    // Only the cells within margin (world units) of the changed cells' places are drawn.
    auto clipCellsFor = [&](float margin) {
        // Rounded up, with two cells to spare: a margin of 7.7 at a span of 1 gives 10, so a
        // change in column 20 alone draws from 10 up to 31.
        const int kx = static_cast<int>(std::ceil(margin / spanX)) + 2;
        const int ky = static_cast<int>(std::ceil(margin / spanY)) + 2;
        drawer->cellClip[0] = changed.c0 - kx;
        drawer->cellClip[1] = changed.r0 - ky;
        drawer->cellClip[2] = changed.c1 + kx;
        drawer->cellClip[3] = changed.r1 + ky;
        drawer->cellClipOn = true;
    };
    // The scene: the cells whose shape can reach sceneRect (or a sub-tile's extra pixel).
    clipCellsFor(2.0f * shapeReach + (pad + 2.0f) / zoom);

    const bool opaque = (d.canvasType == ZonelApp::Color || d.canvasType == ZonelApp::ImageColor) && !rd.glowOnly;
    const QMath::Vec4 canvas = app.getCanvasColor();
    RenderData sub = rd;
    sub.aaFactor = aa;
    glEnable(GL_SCISSOR_TEST);
    const int tileW = W / aa;
    const int tileH = H / aa;
    // Each pass fills one tile of the frame, W / aa by H / aa pixels: at width 1000 and factor 4,
    // pass x = 1 covers pixels 250 to 500. It is drawn aa times larger in aaFBO first.
    for (int x = 0; x < aa; ++x) {
        for (int y = 0; y < aa; ++y) {
            const Rect tile{x * tileW, y * tileH, (x + 1) * tileW, (y + 1) * tileH};
            const Rect part = sceneRect.meet(tile);
            if (part.empty()) continue;
            sub.aaPassX = x;
            sub.aaPassY = y;

            set.aaFBO->enable();
            set.aaFBO->capture(0);
            // The part in aaFBO's enlarged pixels, with one frame pixel more on each side for the
            // shrinking to read. With factor 4 and a tile from 250, pixels 300 to 310 become 196
            // to 244.
            const Rect inTile{std::max(0, (part.x0 - tile.x0) * aa - aa), std::max(0, (part.y0 - tile.y0) * aa - aa),
                              std::min(W, (part.x1 - tile.x0) * aa + aa), std::min(H, (part.y1 - tile.y0) * aa + aa)};
            scissor(inTile);
            if (opaque)
                glClearColor(canvas.r, canvas.g, canvas.b, 0.0f);
            else
                glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            app.drawScene(sub);
            glClear(GL_DEPTH_BUFFER_BIT);
            set.aaFBO->disable();

            set.zonelFBO->enable();
            set.zonelFBO->capture(0);
            // The scissor does not belong to a framebuffer, so it is set again, now in frame
            // pixels.
            scissor(part);
            // The shrunk tile replaces the old pixels; ordinary blending would let the former
            // picture show through. The usual blending is restored before the next tile is drawn.
            glBlendFunc(GL_ONE, GL_ZERO);
            app.drawFBOToViewport(set.aaFBO, W, H, aa, x, y, 1.0f);
            glClear(GL_DEPTH_BUFFER_BIT);
            set.zonelFBO->disable();
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    }

    RenderData single = rd;
    single.aaPassX = single.aaPassY = 0;
    single.aaFactor = 1;
    // The tiles left the view on their last pass; the glow and the finish need that of the whole
    // frame.
    drawer->setupView(single);
    // The glow: the cells whose glow can reach rect, or the glow texels it reads.
    clipCellsFor(2.0f * reach + (pad + 2.0f * glowFactor + 2.0f) / zoom);
    set.glowFBO->enable();
    set.glowFBO->capture(0);
    // In glow texels, two wider on each side: at factor 4, pixels 300 to 350 become texels 73 to
    // 90.
    const Rect glowRect{std::max(0, rect.x0 / glowFactor - 2), std::max(0, rect.y0 / glowFactor - 2),
                        std::min(ceilDiv(W, glowFactor), ceilDiv(rect.x1, glowFactor) + 2),
                        std::min(ceilDiv(H, glowFactor), ceilDiv(rect.y1, glowFactor) + 2)};
    scissor(glowRect);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without textures the glow layer stays cleared within glowRect.
    if (!single.noTextures)
        drawer->drawGlow(single.width, single.height, single.zoom, single.panX, single.panY, single.exporting,
                         glowFactor, false);
    set.glowFBO->disable();
    // The clip stays in the drawer until switched off; left on, it would cut cells out of the next
    // full frame.
    drawer->cellClipOn = false;

    // Holds the clear and finishRender() to the changed rectangle, so the rest of the picture
    // stays as it was.
    scissor(rect);
    glClear(GL_DEPTH_BUFFER_BIT);
    app.finishRender(single);
    // The scissor test is state of the GL context and would cut whatever is drawn next.
    glDisable(GL_SCISSOR_TEST);
}
