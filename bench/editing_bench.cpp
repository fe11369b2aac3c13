// Editing on canvases of 128 x 128, 256 x 256 and 512 x 512 cells on the default 512 x 512 grid:
// a Fill press and release over a whole one-colour canvas, a size-9 brush stroke across it, the
// close and undo of a state that changed every cell, and Select All followed by one arrow move.
// The grid-wide passes these contain are measured alone as well (clearing the coverage buffer,
// the snapshot, closing an unchanged state, rebuilding the selection lookup table), so that
// their share of each operation can be read off.
//
// Edits of part of a 166 x 144 picture (a fill with tolerance, a colour-adjustment step, their
// undo) are reported as ratios to the whole-canvas fill of 512 x 512 cells.
//
// The core runs headless in a home of its own, as the tests run it. The undo history is emptied
// outside the timed part of every iteration, so that memory stays flat.

#include "core/UndoField.h"
#include "core/ZonelApp.h"
#include "foundation/HeapTrim.h"
#include "foundation/Prefs.h"

#include <benchmark/benchmark.h>

#include <Qt>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "BenchFolders.h"
#include "EditPicture.h"

namespace {

// Before anything asks for a folder: a temporary home, no questions, the source tree's resources.
const bench::IsolatedFolders gFolders("yes");

struct Environment {
    Environment() {
        if (gFolders.root().empty()) std::abort();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (chdir(ZONELS_SOURCE_DIR) != 0) std::abort();
    }
};
const Environment gEnvironment;

// The core once per process, its chatter kept off the benchmark's output.
ZonelApp& core() {
    static ZonelApp* app = [] {
        std::fflush(stdout);
        const int savedOut = dup(STDOUT_FILENO);
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        HeapTrim::keepLargeBlocksApart();  // as the program starts
        ZonelApp& a = ZonelApp::instance();
        a.earlyInit();
        a.init();
        std::fflush(stdout);
        dup2(savedOut, STDOUT_FILENO);
        close(savedOut);
        return &a;
    }();
    return *app;
}

// Standard output of the core's messages goes nowhere while a benchmark runs.
class Quiet {
public:
    Quiet() {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

private:
    int saved = -1;
};

// A new document with a size x size canvas, shown whole: a 2000 x 2000 view at 3 pixels per row.
ZonelApp& freshCanvas(int size) {
    ZonelApp& a = core();
    Prefs::instance().allowTurboMode = false;
    a.mLeftButtonDown = a.mRightButtonDown = a.mShiftDown = a.mSpaceDown = false;
    a.mTool = a.mBaseTool = ZonelApp::Paint;
    a.newFile();
    a.mData.cropX1 = a.mData.cropY1 = size;
    a.copyToPrevoiusState();
    a.setWindowSize(2000, 2000);
    a.mZoomIndex = 14;
    a.mData.zoom = 3.0f;
    a.setPan(-size * 0.866025404f / 0.75f * 0.5f, size * 0.5f);
    a.mPaintOpacity = 1.0f;
    a.mBrushSize = 1;
    a.mPenPressureActive = false;
    a.mMousePos = a.mRawMousePos = ZonelApp::IntPoint{-5, -5};
    return a;
}

void moveTo(ZonelApp& a, int col, int row) {
    const QMath::Vec3 s = a.localToScreen({col + ((row & 1) ? 0.5f : 0.0f), float(row), 0.0f});
    a.mouseMotion(static_cast<int>(s.x), a.mWindowHeight - static_cast<int>(s.y));
}

void emptyHistory(ZonelApp& a) {
    a.clearUndoHistory();
    a.copyToPrevoiusState();
}

void canvasSizes(benchmark::internal::Benchmark* b) {
    b->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
}

// ---- Operations ------------------------------------------------------------------------------------

void BM_FillWholeCanvas(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    Quiet quiet;
    ZonelApp& a = freshCanvas(size);
    a.setTool(ZonelApp::Fill);
    a.mFillTolerance = 0.0f;
    a.mContiguousFill = true;
    moveTo(a, size / 2, size / 2);
    int n = 0;
    for (auto _ : state) {
        // Each press fills the whole canvas, which is one colour from the press before.
        a.mForegroundColor = (n++ & 1) ? QMath::Vec3(1, 0, 0) : QMath::Vec3(0, 0, 1);
        a.mouseClick(false, true);
        a.mouseClick(false, false);
        state.PauseTiming();
        emptyHistory(a);
        state.ResumeTiming();
    }
    state.counters["cells"] = double(size) * size;
}
BENCHMARK(BM_FillWholeCanvas)->Apply(canvasSizes);

void BM_BrushStroke9(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    Quiet quiet;
    ZonelApp& a = freshCanvas(size);
    a.setTool(ZonelApp::Paint);
    a.mPenPressureActive = true;
    a.mPenPressure = 1.0f;
    a.mPenPressureMode = static_cast<int>(PenPressureMode::BrushSize);
    const int row = size / 2;
    for (auto _ : state) {
        // One motion per column, left to right along the middle row.
        moveTo(a, 0, row);
        a.mouseClick(false, true);
        for (int col = 1; col < size; ++col) moveTo(a, col, row);
        a.mouseClick(false, false);
        state.PauseTiming();
        emptyHistory(a);
        state.ResumeTiming();
    }
    state.counters["motions"] = size - 1;
}
BENCHMARK(BM_BrushStroke9)->Apply(canvasSizes);

void BM_CloseAndUndoEveryCellChanged(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    Quiet quiet;
    ZonelApp& a = freshCanvas(size);
    for (auto _ : state) {
        state.PauseTiming();
        emptyHistory(a);
        a.addUndoState(UndoField::Cells, "Paint");
        for (int col = 0; col < size; ++col)
            for (int row = 0; row < size; ++row) ++a.mZonels[col + row * ZonelApp::ZONEL_WIDTH].color[0];
        state.ResumeTiming();
        a.finishUndoLayer();
        a.undo();
    }
    state.counters["pieces"] = double(size) * size;
}
BENCHMARK(BM_CloseAndUndoEveryCellChanged)->Apply(canvasSizes);

void BM_SelectAllAndOneMove(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    Quiet quiet;
    ZonelApp& a = freshCanvas(size);
    for (auto _ : state) {
        a.selectAll();
        a.keyboard(Qt::Key_Right, true);
        state.PauseTiming();
        a.selectNone();
        emptyHistory(a);
        state.ResumeTiming();
    }
    state.counters["copies"] = double(size) * size;
}
BENCHMARK(BM_SelectAllAndOneMove)->Apply(canvasSizes);

// ---- Edits of part of a picture, as ratios to the whole-canvas fill ---------------------------------------
//
// A 166 x 144 picture whose left part (about 16 k cells) is grey with a little noise and whose
// right part is dark. Each edit below touches the grey part (or, for the colour adjustment, the
// 24 k cells of the canvas); its counter "x_fill512" is its mean time over the mean time of a
// Fill press and release over the whole 512 x 512 canvas (262 k cells), measured in the same run.
// An edit that follows the cells it changes stays well below 1.

using bench::kGreyColumns;
using bench::kPictureHeight;
using bench::kPictureWidth;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The mean time of one whole-canvas fill of 512 x 512 cells, measured once per run.
double wholeCanvasFillSeconds() {
    static const double mean = [] {
        Quiet quiet;
        ZonelApp& a = freshCanvas(512);
        a.setTool(ZonelApp::Fill);
        a.mFillTolerance = 0.0f;
        a.mContiguousFill = true;
        moveTo(a, 256, 256);
        double total = 0.0;
        constexpr int kRuns = 5;
        for (int n = 0; n < kRuns; ++n) {
            a.mForegroundColor = (n & 1) ? QMath::Vec3(1, 0, 0) : QMath::Vec3(0, 0, 1);
            const auto start = std::chrono::steady_clock::now();
            a.mouseClick(false, true);
            a.mouseClick(false, false);
            total += seconds(std::chrono::steady_clock::now() - start);
            emptyHistory(a);
        }
        return total / kRuns;
    }();
    return mean;
}

// The picture on a fresh canvas, with an empty history whose snapshot is the picture.
ZonelApp& freshPicture() {
    ZonelApp& a = freshCanvas(std::max(kPictureWidth, kPictureHeight));
    a.mData.cropX1 = kPictureWidth;
    a.mData.cropY1 = kPictureHeight;
    bench::paintEditPicture(a);
    a.setPan(-kPictureWidth * 0.866025404f / 0.75f * 0.5f, kPictureHeight * 0.5f);
    emptyHistory(a);
    return a;
}

void reportRatio(benchmark::State& state, double total) {
    state.counters["x_fill512"] = total / double(state.iterations()) / wholeCanvasFillSeconds();
}

// A contiguous fill with tolerance 10 % pressed on the grey part: it takes the 16 k grey cells.
void fillGrey(ZonelApp& a, int n) {
    a.setTool(ZonelApp::Fill);
    a.mFillTolerance = 0.1f;
    a.mContiguousFill = true;
    moveTo(a, kGreyColumns / 2, kPictureHeight / 2);
    a.mForegroundColor = (n & 1) ? QMath::Vec3(1, 0, 0) : QMath::Vec3(0, 1, 0);
    a.mouseClick(false, true);
    a.mouseClick(false, false);
}

void BM_FillWithTolerance16k(benchmark::State& state) {
    wholeCanvasFillSeconds();
    Quiet quiet;
    ZonelApp& a = freshPicture();
    double total = 0.0;
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fillGrey(a, n++);
        total += seconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        a.undo();
        emptyHistory(a);
        state.ResumeTiming();
    }
    reportRatio(state, total);
}
BENCHMARK(BM_FillWithTolerance16k)->Unit(benchmark::kMillisecond);

void BM_UndoFillWithTolerance16k(benchmark::State& state) {
    wholeCanvasFillSeconds();
    Quiet quiet;
    ZonelApp& a = freshPicture();
    double total = 0.0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fillGrey(a, n++);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        a.undo();
        total += seconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        emptyHistory(a);
        state.ResumeTiming();
    }
    reportRatio(state, total);
}
BENCHMARK(BM_UndoFillWithTolerance16k)->Unit(benchmark::kMillisecond);

// One step of a colour-adjustment slider as the dialog makes it: the document back to the
// snapshot, then the adjustment of every canvas cell (24 k) with the new value.
void BM_ColorAdjustmentStep(benchmark::State& state) {
    wholeCanvasFillSeconds();
    Quiet quiet;
    ZonelApp& a = freshPicture();
    double total = 0.0;
    int n = 0;
    for (auto _ : state) {
        const float contrast = 100.0f + float(n++ % 50 + 1);
        const auto start = std::chrono::steady_clock::now();
        a.restorePreviousState();
        a.adjustSelection(110.0f, contrast, 20.0f, 90.0f);
        total += seconds(std::chrono::steady_clock::now() - start);
    }
    a.restorePreviousState();
    reportRatio(state, total);
}
BENCHMARK(BM_ColorAdjustmentStep)->Unit(benchmark::kMillisecond);

// The undo of a confirmed colour adjustment of every canvas cell.
void BM_UndoColorAdjustment(benchmark::State& state) {
    wholeCanvasFillSeconds();
    Quiet quiet;
    ZonelApp& a = freshPicture();
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        a.addUndoState(UndoField::Cells, "Color Adjustment");
        a.adjustSelection(110.0f, 130.0f, 20.0f, 90.0f);
        a.finishUndoLayer();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        a.undo();
        total += seconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        emptyHistory(a);
        state.ResumeTiming();
    }
    reportRatio(state, total);
}
BENCHMARK(BM_UndoColorAdjustment)->Unit(benchmark::kMillisecond);

// ---- The grid-wide passes alone ------------------------------------------------------------------------

void BM_PassClearCoverage(benchmark::State& state) {
    Quiet quiet;
    ZonelApp& a = freshCanvas(static_cast<int>(state.range(0)));
    const std::size_t count = std::max<std::size_t>(ZonelApp::lineSlotCount(), ZonelList::kTableSize);
    for (auto _ : state) {
        std::fill(a.mCoverage, a.mCoverage + count, 0.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PassClearCoverage)->Apply(canvasSizes);

void BM_PassSnapshot(benchmark::State& state) {
    Quiet quiet;
    ZonelApp& a = freshCanvas(static_cast<int>(state.range(0)));
    for (auto _ : state) a.copyToPrevoiusState();
}
BENCHMARK(BM_PassSnapshot)->Apply(canvasSizes);

// The full-grid comparison of a state that changed nothing, with the snapshot that follows it.
void BM_PassCloseUnchanged(benchmark::State& state) {
    Quiet quiet;
    ZonelApp& a = freshCanvas(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        emptyHistory(a);
        a.addUndoState(UndoField::Cells, "Paint");
        state.ResumeTiming();
        a.finishUndoLayer();
    }
}
BENCHMARK(BM_PassCloseUnchanged)->Apply(canvasSizes);

void BM_PassUpdateSLUT(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    Quiet quiet;
    ZonelApp& a = freshCanvas(size);
    a.selectAll();
    for (auto _ : state) a.updateSLUT();
    a.selectNone();
    emptyHistory(a);
}
BENCHMARK(BM_PassUpdateSLUT)->Apply(canvasSizes);

}  // namespace
