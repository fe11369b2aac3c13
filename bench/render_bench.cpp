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
// Runs off screen (QOffscreenSurface, a framebuffer object standing for the window) under Xvfb.

#include "BenchSupport.h"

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

void BM_Baseline(benchmark::State& state) {
    if (!prepare(state)) return;
    const int n = static_cast<int>(state.range(0));
    Baseline baseline(n);
    baseline.run();
    for (auto _ : state) baseline.run();
    state.counters["cells"] = static_cast<double>(n) * n;
}

// range(0): canvas side; range(1): glow on; range(2): anti-aliasing factor.
void BM_FullRedraw(benchmark::State& state) {
    if (!prepare(state)) return;
    const int n = static_cast<int>(state.range(0));
    const bool glow = state.range(1) != 0;
    const int aa = static_cast<int>(state.range(2));
    const double reference = baselineSeconds(n);
    Stage& stage = Stage::get();
    stage.makeCurrent();
    stage.document(n);
    ZonelApp::instance().docData().glowDisabled = !glow;
    const double mean = bench::timedRedraws(state, Stage::tile(aa), n);
    if (mean > 0.0 && reference > 0.0) state.counters["x_baseline"] = mean / reference;
}

}  // namespace

BENCHMARK(BM_Baseline)->Arg(36)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullRedraw)
    ->ArgsProduct({{36, 128, 512}, {0, 1}, {1, 2}})
    ->ArgNames({"side", "glow", "aa"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
