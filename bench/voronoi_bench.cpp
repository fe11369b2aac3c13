// The Voronoi generator and the Voronoi mode's cell rebuild.
//
// BM_VoronoiGenerator: one generateVoronoi call on n uniformly random sites. The 262,144-site
// case reports "x_16k", its time as a ratio of the 16,384-site case's in the same run (n log n
// growth gives about 21).
//
// BM_VoronoiCalculateCells: calculateCells of a full 512 x 512 canvas (what every frame of a
// preset animation costs), reported as "x_generator", a ratio of one 262,144-site generator run
// measured in the same run.

#include "core/ZonelApp.h"
#include "modes/VoronoiDiagramGenerator.h"
#include "modes/VoronoiDrawer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Sites, one set per size, made once.
struct Sites {
    std::vector<float> x, y;
};
const Sites& sitesOf(int n) {
    static std::map<int, Sites> sets;
    Sites& s = sets[n];
    if (s.x.empty()) {
        std::mt19937 rng(static_cast<unsigned>(n));
        const float side = std::sqrt(static_cast<float>(n));
        std::uniform_real_distribution<float> u(0.0f, side);
        for (int i = 0; i < n; ++i) {
            s.x.push_back(u(rng));
            s.y.push_back(u(rng));
        }
    }
    return s;
}

double generatorSeconds(int n) {
    const Sites& s = sitesOf(n);
    const float side = std::sqrt(static_cast<float>(n));
    VoronoiDiagramGenerator g;
    const auto start = std::chrono::steady_clock::now();
    g.generateVoronoi(s.x.data(), s.y.data(), n, -1.0f, side + 1.0f, -1.0f, side + 1.0f, 0.01f);
    benchmark::DoNotOptimize(g.firstEdge());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Mean seconds of the last run of each size.
std::map<int, double>& measured() {
    static std::map<int, double> seconds;
    return seconds;
}

double reference(int n) {
    auto found = measured().find(n);
    if (found != measured().end()) return found->second;
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) t.push_back(generatorSeconds(n));
    std::sort(t.begin(), t.end());
    return measured()[n] = t[1];
}

void BM_VoronoiGenerator(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    sitesOf(n);
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        total += generatorSeconds(n);
        ++runs;
    }
    if (runs == 0) return;
    const double mean = total / runs;
    if (n != 16384) {
        const double base = reference(16384);
        if (base > 0.0) state.counters["x_16k"] = mean / base;
    }
    measured()[n] = mean;
}

void BM_VoronoiCalculateCells(benchmark::State& state) {
    // The mode's log lines go to standard output: keep the report readable.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);

    ZonelApp::ZONEL_WIDTH = 512;
    ZonelApp::ZONEL_HEIGHT = 512;
    DocData& d = ZonelApp::instance().docData();
    d.cropX0 = d.cropY0 = 0;
    d.cropX1 = d.cropY1 = 512;
    static VoronoiDrawer* mode = new VoronoiDrawer(nullptr);
    mode->generatePoints(false);
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mode->calculateCells();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    if (null >= 0) close(null);
    if (runs == 0) return;
    const double base = reference(262144);
    if (base > 0.0) state.counters["x_generator"] = (total / runs) / base;
    state.counters["cells"] = 512.0 * 512.0;
}

}  // namespace

BENCHMARK(BM_VoronoiGenerator)->ArgName("sites")->Arg(16384)->Arg(262144)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VoronoiCalculateCells)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
