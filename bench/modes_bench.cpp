// Full redraws of the Cubes, Wedgel, Starburst, Bevel, Plus, Voronoi and Custom display modes,
// measured against the Standard mode.
//
// Each case renders a whole canvas of 512 x 512 opaque cells (a new document's grid, the glow
// off) with ZonelApp::drawToBuffer into a 1024 x 768 frame described as an export tile at the
// zoom that fits that mode's canvas, anti-aliasing 1, and reads it back (after one untimed
// warm-up frame). Every case reports its time as a ratio of the Standard mode's for the same
// document in the same run ("x_standard"): the Standard case runs first and leaves its time;
// run alone, a mode measures Standard itself (median of 3). A 512 x 512 redraw takes seconds
// on a software rasteriser, hence the fixed two iterations.
//
// Runs off screen (QOffscreenSurface, a framebuffer object standing for the window) under Xvfb.

#include "BenchSupport.h"

#include "modes/CustomDrawer.h"

#include <chrono>
#include <map>
#include <string>

namespace {

using bench::prepare;
using bench::Stage;

constexpr int kCanvas = 512;

// The benchmark document in the named mode; false when there is no such mode.
bool documentInMode(const std::string& mode) {
    ZonelApp& app = ZonelApp::instance();
    Stage::get().document(kCanvas);  // leaves the Standard mode current
    app.docData().glowDisabled = true;
    if (mode != "Standard") {
        bench::QuietStdout quiet;
        app.setCurrentDrawer(mode);
    }
    ZonelDrawer* current = app.getCurrentDrawer();
    return current && current->getName() == mode;
}

// Seconds of one Standard redraw per anti-aliasing factor: the Standard case's mean when it
// ran first, else measured here (median of 3 after a warm-up).
std::map<int, double>& standardSeconds() {
    static std::map<int, double> seconds;
    return seconds;
}

double standardReference(int aa) {
    auto found = standardSeconds().find(aa);
    if (found != standardSeconds().end()) return found->second;
    if (!documentInMode("Standard")) return 0.0;
    ZonelApp& app = ZonelApp::instance();
    const RenderData rd = Stage::tile(aa);
    return standardSeconds()[aa] = bench::medianSeconds([&] { delete[] app.drawToBuffer(rd); }, 3, true);
}

// range(0): anti-aliasing factor.
void BM_ModeRedraw(benchmark::State& state, const std::string& mode) {
    if (!prepare(state)) return;
    const int aa = static_cast<int>(state.range(0));
    const double reference = mode == "Standard" ? 0.0 : standardReference(aa);
    if (!documentInMode(mode)) {
        state.SkipWithError(("there is no " + mode + " mode").c_str());
        return;
    }
    const double mean = bench::timedRedraws(state, Stage::tile(aa), kCanvas);
    if (mean > 0.0) {
        if (mode == "Standard") standardSeconds()[aa] = mean;
        const double standard = mode == "Standard" ? mean : reference;
        if (standard > 0.0) state.counters["x_standard"] = mean / standard;
    }
    bench::QuietStdout quiet;
    ZonelApp::instance().setCurrentDrawer(0);
}

// The Custom mode with the default tile (outlines replayed from the line buffer), or with
// "Houndstooth" and odd columns mirrored (every cell through its own transform).
void BM_CustomRedraw(benchmark::State& state, bool houndstoothMirrored) {
    if (!prepare(state)) return;
    const int aa = static_cast<int>(state.range(0));
    const double reference = standardReference(aa);
    if (!documentInMode("Custom")) {
        state.SkipWithError("there is no Custom mode");
        return;
    }
    auto* custom = dynamic_cast<CustomDrawer*>(ZonelApp::instance().getCurrentDrawer());
    if (houndstoothMirrored && custom) {
        bench::QuietStdout quiet;
        custom->loadPreset("Houndstooth");
        CustomShape shape = custom->getShape();
        shape.colHFlip = 1;
        custom->setShape(shape, true);
    }
    const double mean = bench::timedRedraws(state, Stage::tile(aa), kCanvas);
    if (mean > 0.0 && reference > 0.0) state.counters["x_standard"] = mean / reference;
    bench::QuietStdout quiet;
    if (custom) custom->resetToNew();
    ZonelApp::instance().setCurrentDrawer(0);
}


// Every case: two iterations of a full redraw at AA 1, timed by the wall clock.
template <typename Fn>
void registerRedraw(const char* name, Fn fn) {
    benchmark::RegisterBenchmark(name, fn)
        ->ArgName("aa")
        ->Arg(1)
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Standard first: the other cases divide by its time.
const bool gRegistered = [] {
    for (const char* mode : {"Standard", "Cubes", "Wedgel", "Starburst", "Bevel", "Plus", "Voronoi"})
        registerRedraw((std::string("BM_ModeRedraw/") + mode).c_str(),
                       [mode = std::string(mode)](benchmark::State& state) { BM_ModeRedraw(state, mode); });
    registerRedraw("BM_CustomRedraw/CustomDefault",
                   [](benchmark::State& state) { BM_CustomRedraw(state, false); });
    registerRedraw("BM_CustomRedraw/CustomHoundstoothColHFlip",
                   [](benchmark::State& state) { BM_CustomRedraw(state, true); });
    return true;
}();

}  // namespace

