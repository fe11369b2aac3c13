// Loading shapes into the Custom mode: shape files (".zsp"), SVG polygons and the mode's state
// blob (loadData), each with outlines of 64, 128, 256 and 512 points. Every case reports its
// time as a ratio of the 64-point load of the same kind measured in the same run ("x_64"): the
// outline data is rebuilt once per load, so 512 / 256 stays near 4 (rebuilding once per point
// would make it about 8).
//
// Headless: no OpenGL, no window.

#include "modes/CustomDrawer.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

bench::IsolatedFolders gFolders;

enum class Kind { Zsp, Svg, Blob };

// A star of n points: concave, so the tessellator has real work.
CustomShape starShape(int n) {
    CustomShape s;
    for (int i = 0; i < n; ++i) {
        const double a = i * 6.283185307 / n;
        const double r = (i % 2 == 0) ? 0.6 : 0.45;
        s.points.emplace_back(static_cast<float>(std::cos(a) * r), static_cast<float>(std::sin(a) * r), 0.0f);
    }
    return s;
}

// Standard output off while it lives (the loaders print as they go).
class Quiet {
public:
    Quiet() {
        std::fflush(stdout);
        mSaved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (mSaved >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
        if (null >= 0) close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        if (mSaved >= 0) {
            dup2(mSaved, STDOUT_FILENO);
            close(mSaved);
        }
    }

private:
    int mSaved = -1;
};

CustomDrawer& mode() {
    static CustomDrawer* custom = new CustomDrawer(nullptr);
    return *custom;
}

// One load of an n-point shape of the kind, ready to run.
std::function<void()> loader(Kind kind, int n) {
    CustomDrawer& m = mode();
    const CustomShape shape = starShape(n);
    if (kind == Kind::Blob) {
        m.setShape(shape, true);
        char* data = nullptr;
        int length = 0;
        m.saveState(data, length);
        auto blob = std::make_shared<std::vector<char>>(data, data + length);
        delete[] data;
        return [blob] {
            std::vector<char> copy = *blob;  // the reader zeroes the length field
            int pos = 0;
            mode().loadData(copy.data(), pos, static_cast<int>(copy.size()));
        };
    }
    if (kind == Kind::Zsp) {
        m.setShape(shape, true);
        const std::string path = gFolders.file("star" + std::to_string(n) + ".zsp");
        m.saveShape(path);
        return [path] { mode().loadCustomShape(path); };
    }
    std::string points;
    for (const QMath::Vec3& p : shape.points) points += std::to_string(p.x * 50.0f) + "," + std::to_string(-p.y * 50.0f) + " ";
    const std::string path = gFolders.file("star" + std::to_string(n) + ".svg");
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fprintf(f, "<svg xmlns=\"http://www.w3.org/2000/svg\"><polygon points=\"%s\"/></svg>\n", points.c_str());
        std::fclose(f);
    }
    return [path] { mode().importSVGShape(path); };
}

double secondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianSeconds(const std::function<void()>& run, int runs) {
    run();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(secondsOf(run));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// range(0): points.
void BM_CustomLoad(benchmark::State& state, Kind kind) {
    Quiet quiet;
    const int n = static_cast<int>(state.range(0));
    const double reference = medianSeconds(loader(kind, 64), 7);
    const std::function<void()> run = loader(kind, n);
    run();
    double total = 0.0;
    std::int64_t count = 0;
    for (auto _ : state) {
        const double s = secondsOf(run);
        state.SetIterationTime(s);
        total += s;
        ++count;
    }
    state.counters["points"] = n;
    if (count > 0 && reference > 0.0) state.counters["x_64"] = total / count / reference;
}

}  // namespace

BENCHMARK_CAPTURE(BM_CustomLoad, zsp, Kind::Zsp)
    ->ArgName("points")
    ->Arg(64)->Arg(128)->Arg(256)->Arg(512)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomLoad, svg, Kind::Svg)
    ->ArgName("points")
    ->Arg(64)->Arg(128)->Arg(256)->Arg(512)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomLoad, loadData, Kind::Blob)
    ->ArgName("points")
    ->Arg(64)->Arg(128)->Arg(256)->Arg(512)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
