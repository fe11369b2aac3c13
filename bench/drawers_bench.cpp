// The Standard mode's per-frame and per-event geometry: hit testing, the tile lists of a frame
// showing a whole 512 x 512 canvas, and the outline of a large floating selection.
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A 512 x 512 grid and canvas in the core, every cell painted, without the core's start-up.
struct Grid {
    static constexpr int kSize = 512;
    std::vector<Zonel> cells;
    // One entry per cell: -1 while the cell is not selected, otherwise its position in mSelection.
    std::vector<std::int64_t> slut;

    Grid() {
        ZonelApp& app = ZonelApp::instance();
        ZonelApp::ZONEL_WIDTH = kSize;
        ZonelApp::ZONEL_HEIGHT = kSize;
        cells.resize(static_cast<std::size_t>(kSize) * kSize);
        for (int row = 0; row < kSize; ++row)
            for (int col = 0; col < kSize; ++col) {
                // Cells are stored row by row, so column 3 of row 2 is at 3 + 2 * 512 = 1027.
                Zonel& z = cells[col + row * kSize];
                z.setIndex(col, row, col + row * kSize);
                // The cast wraps every 256 columns: column 300 gets 44.
                z.color[0] = static_cast<unsigned char>(col);
                z.color[3] = 255;
            }
        slut.assign(cells.size(), -1);
        // The core gets raw pointers into these two vectors, so neither may be resized afterwards,
        // and the Grid has to outlive every use of the core's cells.
        app.mZonels = cells.data();
        app.mSLUT = slut.data();
        app.mSelection.clear();
        DocData& d = app.docData();
        d.cropX0 = 0;
        d.cropY0 = 0;
        d.cropX1 = kSize;
        d.cropY1 = kSize;
    }
    // Runs before the vectors are freed, so the shared core is not left pointing at released
    // memory. The grid size and the crop stay as set.
    ~Grid() {
        ZonelApp& app = ZonelApp::instance();
        app.mSelection.clear();
        app.mZonels = nullptr;
        app.mSLUT = nullptr;
    }

    // Lifts the top half of the canvas into the floating selection.
    void selectTopHalf() {
        ZonelApp& app = ZonelApp::instance();
        app.mSelection.clear();
        app.mSelection.reserve(cells.size() / 2);
        // Columns are the outer loop, so the selection is ordered column by column although the
        // grid is stored by rows: column 2, row 5 becomes selection entry 2 * 256 + 5 = 517,
        // recorded in slut[2 + 5 * 512].
        for (int col = 0; col < kSize; ++col)
            for (int row = 0; row < kSize / 2; ++row) {
                Zonel copy = cells[col + row * kSize];
                copy.selected = true;
                // Has to come before the push_back: the size at this point is the position the
                // copy is about to take.
                slut[col + row * kSize] = static_cast<std::int64_t>(app.mSelection.size());
                app.mSelection.push_back(copy);
            }
    }
};

void getZonelIndex10M(benchmark::State& state) {
    Grid grid;
    ZonelDrawer mode;
    // The fixed seed gives every run the same points; the range reaches 2 units past 0 and 512, so
    // some points miss the grid.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-2.0f, Grid::kSize + 2.0f);
    std::vector<QMath::Vec3> points(10'000'000);
    for (QMath::Vec3& p : points) p = QMath::Vec3(x(random), x(random), 0.0f);
    for (auto _ : state) {
        // Summing the results and handing the sum to DoNotOptimize keeps the compiler from
        // dropping the calls.
        std::int64_t sum = 0;
        for (const QMath::Vec3& p : points) sum += mode.getZonelIndex(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(getZonelIndex10M)->Name("getZonelIndex/10M random points")->Unit(benchmark::kMillisecond);

void tileListWholeCanvas(benchmark::State& state) {
    Grid grid;
    ZonelDrawer mode;
    RenderData frame;
    frame.width = 1920;
    frame.height = 1080;
    frame.zoom = 2.0f;  // 512 columns of 1.1547 units and 512 rows fit the frame
    // Half the canvas extent on each axis, about -295.6 and 256, with opposite signs. At zoom 2
    // the canvas takes about 1182 x 1024 pixels of the 1920 x 1080 frame.
    frame.panX = -Grid::kSize * 0.5f * 1.1547f;
    frame.panY = Grid::kSize * 0.5f;
    for (auto _ : state) {
        mode.updateDrawableZonels(frame, false);
        benchmark::DoNotOptimize(mode.tileLists[0].count);
    }
    state.counters["refs"] = static_cast<double>(mode.tileLists[0].count);
}
BENCHMARK(tileListWholeCanvas)->Name("updateDrawableZonels/512x512 canvas")->Unit(benchmark::kMillisecond);

void selectionOutlineHalfCanvas(benchmark::State& state) {
    Grid grid;
    // Done once, outside the timing: each iteration outlines the same 512 * 256 = 131072 cells.
    grid.selectTopHalf();
    ZonelDrawer mode;
    for (auto _ : state) {
        mode.calcSelectionOutline();
        benchmark::DoNotOptimize(mode.selectionOutline.data());
    }
    state.counters["cells"] = static_cast<double>(ZonelApp::instance().mSelection.size());
    state.counters["points"] = static_cast<double>(mode.selectionOutline.size());
}
BENCHMARK(selectionOutlineHalfCanvas)->Name("calcSelectionOutline/half of 512x512")->Unit(benchmark::kMillisecond);

}  // namespace
