// Full redraws through the frame pipeline, measured against a plain GL baseline.
//
// Each case renders a whole Standard canvas of N x N opaque cells (36, 128, 512; a new
// document's grid) with ZonelApp::drawToBuffer into a 1024 x 768 frame described as an export
// tile at the zoom that fits the canvas, with the glow off or on and anti-aliasing 1 or 2, and
// reads it back. The baseline draws the same number of hexagons as four triangles each with one
// glDrawArrays from a vertex array filled beforehand, into a TamFBO of the same size and format,
// with the same read-back. Every case reports its time as a ratio of the baseline for its size
// ("x_baseline"), and the cell count ("cells") so that growth with the canvas can be read off.
//
// A second baseline replays, from vertex arrays, exactly the geometry one such frame sends
// through the drawing passes (recorded from the vertex batch: every primitive, position and
// colour of every anti-aliasing sub-tile and of the glow), with one projection, blending on, into
// the same target with the same read-back: FullRedraw reports its time as a ratio of that too
// ("x_same_geometry"), which is what the frame costs beyond the triangles themselves.
//
// StrokeFrame is the canvas's own paint (ZonelApp::draw, at the zoom that fits the canvas in the
// window) after a one-cell edit that marked the document preview old, as ending a stroke does; it
// redraws only the region the edit changed into the frame kept from the paint before, and its
// ratio is to the body-only baseline ("previews" counts the paints that rendered the preview,
// which only a save does). UpdatePreview is the preview alone, as a save renders it: of a small
// canvas (36, several pixels a cell, drawn with its grid) and of large ones (128 and 512, under
// two pixels a cell).
//
// EditFrames is what the canvas draws after an edit of part of a 166 x 144 picture with glow,
// shown whole in the window at a zoom level: the paint right after the edit and the paints of
// the ticks that follow until the turbo timer has run out (0.2 s of ticks), with
// "AllowTurboMode" off or on. The edits ("edit"): 0 a fill with tolerance over 16 k cells, 1 its
// undo, 2 one step of a colour-adjustment slider (24 k cells), 3 the undo of a colour
// adjustment, 4 a click of a size-1 brush (one cell). The time column is that drawing time;
// "x_fill512" is it over the same drawing after a Fill over the whole one-colour 512 x 512
// canvas (262 k cells, shown at zoom 1) in the same window, measured in the same run;
// "x_fill_same_zoom" is it over the drawing after a Fill over a whole one-colour canvas of the
// picture's size (24 k cells) shown at the picture's zoom.
// "us_per_cell" is the drawing time per changed cell and "cell_x_fill_same_zoom" that over the
// same-zoom fill's time per cell: 1 when an edit costs what its cells cost. "full" counts the
// full redraws per edit, "partial_rect" the pixels of the largest partial redraw, "draw_calls"
// and "vertices" what the vertex batch sent per iteration. FillFrames reports the two fills
// themselves: their time, cells, time per cell and zoom.
// FloatingFrames is what the canvas draws after the arrow keys move the whole picture, lifted by
// Select All, one column on or back (every place of the frame asks which copy stands there), on
// a plain or a wrapped canvas ("wrapped"); the time column is that drawing time.
// IdleFrames ticks the picture without edits for 10 s of ticks and counts the full redraws
// ("full", 0 when the frame is kept) and the changes of the glow resolution ("glow_switches").
//
// Runs off screen (QOffscreenSurface, a framebuffer object standing for the window) under Xvfb.

#include "BenchSupport.h"
#include "EditPicture.h"

#include "core/FrameKeeper.h"
#include "core/UndoField.h"
#include "drawers/VertexBatch.h"
#include "foundation/Prefs.h"
#include "foundation/TamFBO.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <random>
#include <vector>

namespace {

using bench::kHeight;
using bench::kWidth;
using bench::prepare;
using bench::Stage;

// The baseline: N x N hexagons as 4 triangles each, one draw call, same target and read-back.
class Baseline {
public:
    explicit Baseline(int n) : mTarget(kWidth, kHeight, Util::floatTextureSupported(), false) {
        mTarget.name = "baseline";
        const float zoom = std::min(kWidth / (n * 1.1547f), kHeight / static_cast<float>(n));
        const float hx = 0.57735f * zoom;
        const float hy = 0.33333f * zoom;
        const float ty = 0.66667f * zoom;
        mVertices.reserve(static_cast<std::size_t>(n) * n * 12 * 2);
        mColors.reserve(static_cast<std::size_t>(n) * n * 12 * 4);
        std::mt19937 random(7);
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col) {
                const float cx = ((col + (row % 2) * 0.5f) * 1.1547f) * zoom;
                const float cy = kHeight - (row + 0.5f) * zoom;
                const float corners[6][2] = {{cx + hx, cy + hy}, {cx, cy + ty}, {cx - hx, cy + hy},
                                             {cx - hx, cy - hy}, {cx, cy - ty}, {cx + hx, cy - hy}};
                const int fan[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}};
                const unsigned v = random();
                for (const auto& t : fan)
                    for (int k : t) {
                        mVertices.push_back(corners[k][0]);
                        mVertices.push_back(corners[k][1]);
                        mColors.push_back(static_cast<unsigned char>(v));
                        mColors.push_back(static_cast<unsigned char>(v >> 8));
                        mColors.push_back(static_cast<unsigned char>(v >> 16));
                        mColors.push_back(255);
                    }
            }
        mPixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
    }

    void run() {
        mTarget.setSize(kWidth, kHeight);
        mTarget.enable();
        mTarget.capture(0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, kWidth, 0.0, kHeight, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, mVertices.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, mColors.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mVertices.size() / 2));
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
        mTarget.disable();
    }

private:
    TamFBO mTarget;
    std::vector<float> mVertices;
    std::vector<unsigned char> mColors;
    std::vector<unsigned char> mPixels;
};

// Seconds per baseline run for a canvas size, measured once (median of 7 after a warm-up).
double baselineSeconds(int n) {
    static std::map<int, double> seconds;
    auto found = seconds.find(n);
    if (found != seconds.end()) return found->second;
    Baseline baseline(n);
    return seconds[n] = bench::medianSeconds([&] { baseline.run(); }, 7, true);
}

// The geometry one frame sends through the vertex batch, replayed from vertex arrays.
class SameGeometry {
public:
    explicit SameGeometry(const RenderData& rd) : mTarget(kWidth, kHeight, Util::floatTextureSupported(), false) {
        mTarget.name = "same geometry";
        mZoom = rd.zoom;
        const QMath::Vec3 topLeft = ZonelApp::instance().getCurrentDrawer()->getExportTopLeft();
        mPanX = -(rd.width / rd.zoom) * rd.panX - topLeft.x;
        mPanY = (rd.height / rd.zoom) * rd.panY - topLeft.y;
        VertexBatch& batch = VertexBatch::shared();
        batch.recording = &mGeometry;
        delete[] ZonelApp::instance().drawToBuffer(rd);
        batch.recording = nullptr;
        for (const auto& p : mGeometry.positions) mVertices += p.size() / 3;
        mPixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
    }

    void run() {
        mTarget.setSize(kWidth, kHeight);
        mTarget.enable();
        mTarget.capture(0);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-0.5 * kWidth, 0.5 * kWidth, -0.5 * kHeight, 0.5 * kHeight, -5.0, 5.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glScalef(mZoom, mZoom, 1.0f);
        glTranslatef(mPanX, mPanY, 0.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        for (std::size_t i = 0; i < mGeometry.modes.size(); ++i) {
            glVertexPointer(3, GL_FLOAT, 0, mGeometry.positions[i].data());
            glColorPointer(4, GL_FLOAT, 0, mGeometry.colors[i].data());
            glDrawArrays(mGeometry.modes[i], 0, static_cast<GLsizei>(mGeometry.positions[i].size() / 3));
        }
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
        mTarget.disable();
    }

    std::size_t vertices() const { return mVertices; }

private:
    TamFBO mTarget;
    VertexBatch::Recording mGeometry;
    float mZoom = 1.0f;
    float mPanX = 0.0f;
    float mPanY = 0.0f;
    std::size_t mVertices = 0;
    std::vector<unsigned char> mPixels;
};

void BM_Baseline(benchmark::State& state) {
    if (!prepare(state)) return;
    const int n = static_cast<int>(state.range(0));
    Baseline baseline(n);
    baseline.run();
    for (auto _ : state) baseline.run();
    state.counters["cells"] = static_cast<double>(n) * n;
}

// A frame benchmark's case, read from range(0): canvas side; range(1): glow on; range(2):
// anti-aliasing factor; with the baseline's seconds for that side.
struct FrameCase {
    int n;
    bool glow;
    int aa;
    double reference;
};

// Reads the case, measures its baseline, and makes its document of n x n cells on the stage
// (glow switched as asked), the stage's context current.
FrameCase setUpFrame(const benchmark::State& state) {
    FrameCase c;
    c.n = static_cast<int>(state.range(0));
    c.glow = state.range(1) != 0;
    c.aa = static_cast<int>(state.range(2));
    c.reference = baselineSeconds(c.n);
    Stage& stage = Stage::get();
    stage.makeCurrent();
    stage.document(c.n);
    ZonelApp::instance().docData().glowDisabled = !c.glow;
    return c;
}

void BM_FullRedraw(benchmark::State& state) {
    if (!prepare(state)) return;
    const auto [n, glow, aa, reference] = setUpFrame(state);
    const double mean = bench::timedRedraws(state, Stage::tile(aa), n);
    if (mean > 0.0 && reference > 0.0) state.counters["x_baseline"] = mean / reference;
    SameGeometry same(Stage::tile(aa));
    const double sameSeconds = bench::medianSeconds([&] { same.run(); }, 3, true);
    if (mean > 0.0 && sameSeconds > 0.0) state.counters["x_same_geometry"] = mean / sameSeconds;
    state.counters["vertices"] = static_cast<double>(same.vertices());
}

// A paint after a one-cell edit that ended a stroke, which marks the document preview old.
void BM_StrokeFrame(benchmark::State& state) {
    if (!prepare(state)) return;
    const auto [n, glow, aa, reference] = setUpFrame(state);
    ZonelApp& app = ZonelApp::instance();
    DocData& d = app.docData();
    Prefs& prefs = Prefs::instance();
    prefs.previewAA = aa > 1;
    prefs.hqGlow = true;
    const bool headless = app.mHeadless;
    app.mHeadless = false;
    app.mWindowWidth = kWidth;
    app.mWindowHeight = kHeight;
    app.mAlwaysDoFullRedraw = false;
    const QMath::Vec3 size = app.getCurrentDrawer()->getExportSizeForResolution(1.0f);
    d.zoom = std::max(1.0f, std::min(kWidth / size.x, kHeight / size.y));
    const QMath::Vec3 middle = app.getCurrentDrawer()->getPosForZonel(n / 2, n / 2);
    d.panX = -middle.x;
    d.panY = -middle.y;
    auto paint = [&] {
        app.mNeedsRedraw = true;
        bench::QuietStdout quiet;
        app.draw();
        glFinish();
    };
    app.mPreviewAge = 0.0f;
    paint();  // full: the frame to keep
    Zonel& cell = app.mZonels[n / 3 + (n / 3) * ZonelApp::ZONEL_WIDTH];
    const int partialBefore = FrameKeeper::instance().partialRedraws;
    double total = 0.0;
    int previews = 0;
    for (auto _ : state) {
        cell.color[0] = static_cast<unsigned char>(cell.color[0] + 97);
        app.mPreviewAge = 30.0f;
        total += bench::secondsOf(paint);
        if (app.mPreviewAge == 0.0f) ++previews;
    }
    const double mean = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
    if (mean > 0.0 && reference > 0.0) state.counters["x_baseline"] = mean / reference;
    state.counters["partial"] = FrameKeeper::instance().partialRedraws - partialBefore;
    state.counters["previews"] = previews;
    state.counters["cells"] = static_cast<double>(n) * n;
    app.mHeadless = headless;
}

// The document preview alone, as updatePreview renders it in its own frame buffers.
void BM_UpdatePreview(benchmark::State& state) {
    if (!prepare(state)) return;
    const auto [n, glow, aa, reference] = setUpFrame(state);
    ZonelApp& app = ZonelApp::instance();
    double total = 0.0;
    for (auto _ : state) {
        total += bench::secondsOf([&] {
            bench::QuietStdout quiet;
            app.updatePreview();
            glFinish();
        });
    }
    const double mean = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
    if (mean > 0.0 && reference > 0.0) state.counters["x_baseline"] = mean / reference;
    state.counters["cells"] = static_cast<double>(n) * n;
}

// ---- Drawing after edits of part of a picture ----------------------------------------------------

using bench::kGreyColumns;
using bench::kPictureHeight;
using bench::kPictureWidth;
constexpr float kTick = 1.0f / 60.0f;

// The canvas as the window shows it: the stage's window, glow on, the whole canvas in view at a
// zoom level.
void showCanvasWhole(bool turbo) {
    ZonelApp& app = ZonelApp::instance();
    DocData& d = app.docData();
    Prefs& prefs = Prefs::instance();
    prefs.previewAA = true;
    prefs.hqGlow = false;
    prefs.allowTurboMode = turbo;
    app.mHeadless = false;
    app.mAlwaysDoFullRedraw = false;
    app.setWindowSize(kWidth, kHeight);
    d.glowDisabled = false;
    d.gridDisabled = false;
    const QMath::Vec3 size = app.getCurrentDrawer()->getExportSizeForResolution(1.0f);
    // The closest zoom level at which the whole canvas fits, so that the zoom stays put.
    const float fit = std::min(kWidth / size.x, kHeight / size.y);
    app.mZoomIndex = static_cast<int>(app.mZoomLevels.size()) - 1;
    for (int i = 0; i < static_cast<int>(app.mZoomLevels.size()); ++i)
        if (app.mZoomLevels[static_cast<std::size_t>(i)] <= fit) {
            app.mZoomIndex = i;
            break;
        }
    d.zoom = app.mZoomLevels[static_cast<std::size_t>(app.mZoomIndex)];
    const QMath::Vec3 a = app.getCurrentDrawer()->getPosForZonel(d.cropX0, d.cropY0);
    const QMath::Vec3 b = app.getCurrentDrawer()->getPosForZonel(d.cropX1 - 1, d.cropY1 - 1);
    d.panX = -(a.x + b.x) * 0.5f;
    d.panY = -(a.y + b.y) * 0.5f;
    app.mTurbo = false;
    app.mTurboTimer = 0.0f;
    app.mLeftButtonDown = app.mRightButtonDown = app.mShiftDown = app.mSpaceDown = false;
    app.mPaintOpacity = 1.0f;
    app.mBrushSize = 1;
    app.mPenPressureActive = false;
}

// What the window does once per tick: the core's tick, and a paint when it asks for one.
struct Ticker {
    int fullRedraws = 0;
    int glowSwitches = 0;
    double largestRect = 0.0;  // pixels of the largest partial redraw

    void paint() {
        ZonelApp& app = ZonelApp::instance();
        const bool requested = app.mNeedsRedraw;
        const int partial = FrameKeeper::instance().partialRedraws;
        const int glow = app.mGlowDownsample;
        {
            bench::QuietStdout quiet;
            app.draw();
        }
        glFinish();
        const FrameKeeper& keeper = FrameKeeper::instance();
        if (requested && keeper.partialRedraws == partial) ++fullRedraws;
        if (keeper.partialRedraws != partial)
            largestRect = std::max(largestRect, double(keeper.lastRect[2] - keeper.lastRect[0]) *
                                                    double(keeper.lastRect[3] - keeper.lastRect[1]));
        if (app.mGlowDownsample != glow) ++glowSwitches;
    }
    void tick() {
        if (ZonelApp::instance().update(kTick)) paint();
    }
    // The paint after an edit and the ticks until the turbo timer has surely run out; seconds.
    double settle() {
        const auto start = std::chrono::steady_clock::now();
        paint();
        for (int k = 0; k < 12; ++k) tick();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void clickCell(int col, int row) {
    ZonelApp& app = ZonelApp::instance();
    const QMath::Vec3 p = app.localToScreen({col + ((row & 1) ? 0.5f : 0.0f), float(row), 0.0f});
    app.mouseMotion(static_cast<int>(p.x), app.mWindowHeight - static_cast<int>(p.y));
    bench::QuietStdout quiet;
    app.mouseClick(false, true);
    app.mouseClick(false, false);
}

// A new document whose canvas of width x height cells is one grey.
void oneColourCanvas(int width, int height) {
    ZonelApp& app = ZonelApp::instance();
    {
        bench::QuietStdout quiet;
        app.newFile();
    }
    DocData& d = app.docData();
    d.cropX0 = d.cropY0 = 0;
    d.cropX1 = width;
    d.cropY1 = height;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            Zonel& z = app.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
            z.color[0] = z.color[1] = z.color[2] = 128;
            z.color[3] = 255;
        }
    app.setGLContext(ZonelApp::ContextMain);
}

// The whole-canvas fills the edits are compared with: 0 the 512 x 512 canvas (shown at zoom
// 1, where the grid lines are too thin to cover most pixel centres), 1 a canvas of the
// picture's size (shown at the picture's zoom).
enum class FillCanvas { Side512, PictureSize };

int fillWidth(FillCanvas c) { return c == FillCanvas::Side512 ? 512 : kPictureWidth; }
int fillHeight(FillCanvas c) { return c == FillCanvas::Side512 ? 512 : kPictureHeight; }
double fillCells(FillCanvas c) { return double(fillWidth(c)) * fillHeight(c); }

struct FillDrawing {
    double seconds = 0.0;
    float zoom = 0.0f;
};

// The seconds the canvas takes to show a Fill over a whole one-colour canvas (every cell
// changes) and the zoom it is shown at, once per run, canvas and turbo setting (median of 5
// after a warm-up).
FillDrawing wholeCanvasFillDrawing(bool turbo, FillCanvas canvas) {
    static std::map<std::pair<bool, FillCanvas>, FillDrawing> measured;
    auto found = measured.find({turbo, canvas});
    if (found != measured.end()) return found->second;
    ZonelApp& app = ZonelApp::instance();
    oneColourCanvas(fillWidth(canvas), fillHeight(canvas));
    showCanvasWhole(turbo);
    app.setTool(ZonelApp::Fill);
    app.mFillTolerance = 0.0f;
    app.mContiguousFill = true;
    Ticker ticker;
    ticker.settle();
    std::vector<double> times;
    for (int n = 0; n < 6; ++n) {
        app.mForegroundColor = (n & 1) ? QMath::Vec3(1, 0, 0) : QMath::Vec3(0, 0, 1);
        clickCell(fillWidth(canvas) / 2, fillHeight(canvas) / 2);
        const double t = ticker.settle();
        if (n > 0) times.push_back(t);  // the first is a warm-up
        app.clearUndoHistory();
    }
    std::sort(times.begin(), times.end());
    return measured[{turbo, canvas}] = FillDrawing{times[times.size() / 2], app.docData().zoom};
}

double wholeCanvasFillDrawSeconds(bool turbo, FillCanvas canvas = FillCanvas::Side512) {
    return wholeCanvasFillDrawing(turbo, canvas).seconds;
}

// The picture: its left part (16 k cells) grey with a little noise, its right part dark.
void makePicture(bool turbo) {
    oneColourCanvas(kPictureWidth, kPictureHeight);
    bench::paintEditPicture(ZonelApp::instance());
    showCanvasWhole(turbo);
    ZonelApp::instance().clearUndoHistory();
    ZonelApp::instance().copyToPrevoiusState();
}

enum class Edit { Fill16k, UndoFill16k, ColorAdjustmentStep, UndoColorAdjustment, OneCellDab };

// Cells an edit changes: the grey part, or every cell of the canvas.
double changedCells(Edit edit) {
    if (edit == Edit::OneCellDab) return 1.0;
    return edit == Edit::Fill16k || edit == Edit::UndoFill16k ? double(kGreyColumns) * kPictureHeight
                                                               : double(kPictureWidth) * kPictureHeight;
}

// A contiguous fill with tolerance 10 % pressed on the grey part: it takes the 16 k grey cells.
void fillGrey(int n) {
    ZonelApp& app = ZonelApp::instance();
    app.setTool(ZonelApp::Fill);
    app.mFillTolerance = 0.1f;
    app.mContiguousFill = true;
    app.mForegroundColor = (n & 1) ? QMath::Vec3(1, 0, 0) : QMath::Vec3(0, 1, 0);
    clickCell(kGreyColumns / 2, kPictureHeight / 2);
}

void BM_EditFrames(benchmark::State& state) {
    if (!prepare(state)) return;
    const auto edit = static_cast<Edit>(state.range(0));
    const bool turbo = state.range(1) != 0;
    const double reference = wholeCanvasFillDrawSeconds(turbo);
    const double sameZoom = wholeCanvasFillDrawSeconds(turbo, FillCanvas::PictureSize);
    ZonelApp& app = ZonelApp::instance();
    makePicture(turbo);
    Ticker ticker;
    ticker.settle();
    double total = 0.0;
    int n = 0;
    int full = 0;
    auto timed = [&] {
        const int before = ticker.fullRedraws;
        const double seconds = ticker.settle();
        full += ticker.fullRedraws - before;
        return seconds;
    };
    VertexBatch::shared().drawCalls = 0;
    VertexBatch::shared().verticesDrawn = 0;
    for (auto _ : state) {
        ++n;
        const double before = total;
        switch (edit) {
            case Edit::Fill16k:
                fillGrey(n);
                total += timed();
                app.undo();
                break;
            case Edit::UndoFill16k:
                fillGrey(n);
                ticker.settle();
                app.undo();
                total += timed();
                break;
            case Edit::ColorAdjustmentStep:
                // As the dialog makes a step: the document back to the snapshot, then every
                // canvas cell adjusted with the slider's new value, then a redraw request.
                app.restorePreviousState();
                app.adjustSelection(110.0f, 100.0f + float(n % 50 + 1), 20.0f, 90.0f);
                app.postRedraw(true);
                total += timed();
                break;
            case Edit::UndoColorAdjustment:
                app.addUndoState(UndoField::Cells, "Color Adjustment");
                app.adjustSelection(110.0f, 130.0f, 20.0f, 90.0f);
                app.finishUndoLayer();
                app.postRedraw(true);
                ticker.settle();
                app.undo();
                total += timed();
                break;
            case Edit::OneCellDab:
                // A click of a size-1 brush in the middle of the grey part.
                app.setTool(ZonelApp::Paint);
                app.mForegroundColor = (n & 1) ? QMath::Vec3(1, 0, 0) : QMath::Vec3(0, 1, 0);
                clickCell(kGreyColumns / 2, kPictureHeight / 2);
                total += timed();
                app.undo();
                break;
        }
        state.SetIterationTime(total - before);
        if (edit != Edit::ColorAdjustmentStep) {
            // The picture shown as it was, with an empty history.
            ticker.settle();
            app.clearUndoHistory();
            app.copyToPrevoiusState();
        }
    }
    app.restorePreviousState();
    const double mean = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
    state.counters["x_fill512"] = mean / reference;
    state.counters["x_fill_same_zoom"] = mean / sameZoom;
    const double perCell = mean / changedCells(edit);
    state.counters["us_per_cell"] = perCell * 1e6;
    state.counters["cell_x_fill_same_zoom"] = perCell / (sameZoom / fillCells(FillCanvas::PictureSize));
    state.counters["draw_calls"] =
        benchmark::Counter(double(VertexBatch::shared().drawCalls), benchmark::Counter::kAvgIterations);
    state.counters["vertices"] =
        benchmark::Counter(double(VertexBatch::shared().verticesDrawn), benchmark::Counter::kAvgIterations);
    state.counters["full"] = benchmark::Counter(full, benchmark::Counter::kAvgIterations);
    state.counters["partial_rect"] = ticker.largestRect;
}

// The whole-canvas fills themselves: their drawing time (the median the edits are compared
// with) and their cost per changed cell.
void BM_FillFrames(benchmark::State& state) {
    if (!prepare(state)) return;
    const auto canvas = static_cast<FillCanvas>(state.range(0));
    const FillDrawing fill = wholeCanvasFillDrawing(state.range(1) != 0, canvas);
    for (auto _ : state) state.SetIterationTime(fill.seconds);
    state.counters["cells"] = fillCells(canvas);
    state.counters["us_per_cell"] = fill.seconds / fillCells(canvas) * 1e6;
    state.counters["zoom"] = fill.zoom;
}

// The whole picture floating, moved one column on and back.
void BM_FloatingFrames(benchmark::State& state) {
    if (!prepare(state)) return;
    ZonelApp& app = ZonelApp::instance();
    makePicture(false);
    app.docData().wrapped = state.range(0) != 0;
    app.selectAll();
    Ticker ticker;
    ticker.settle();
    int n = 0;
    for (auto _ : state) {
        app.moveSelection((++n & 1) ? 1 : -1, 0, false);
        state.SetIterationTime(ticker.settle());
    }
    app.selectNone();
    app.docData().wrapped = false;
    app.clearUndoHistory();
    ticker.settle();
}

// The picture left alone: the ticks of 10 s after it has been shown once.
void BM_IdleFrames(benchmark::State& state) {
    if (!prepare(state)) return;
    const bool turbo = state.range(0) != 0;
    makePicture(turbo);
    Ticker ticker;
    ticker.settle();
    fillGrey(1);
    ticker.settle();
    ticker.fullRedraws = ticker.glowSwitches = 0;
    for (auto _ : state)
        for (int k = 0; k < 600; ++k) ticker.tick();
    state.counters["full"] = ticker.fullRedraws;
    state.counters["glow_switches"] = ticker.glowSwitches;
    ZonelApp::instance().clearUndoHistory();
}

}  // namespace

BENCHMARK(BM_EditFrames)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"edit", "turbo"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_FillFrames)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"canvas", "turbo"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_FloatingFrames)->Arg(0)->Arg(1)->ArgNames({"wrapped"})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_IdleFrames)->ArgsProduct({{0, 1}})->ArgNames({"turbo"})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline)->Arg(36)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullRedraw)
    ->ArgsProduct({{36, 128, 512}, {0, 1}, {1, 2}})
    ->ArgNames({"side", "glow", "aa"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StrokeFrame)
    ->ArgsProduct({{512}, {0, 1}, {1, 2}})
    ->ArgNames({"side", "glow", "aa"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UpdatePreview)
    ->ArgsProduct({{36, 128, 512}, {0, 1}, {1}})
    ->ArgNames({"side", "glow", "aa"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
