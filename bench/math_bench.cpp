// Colour conversion throughput: RGBToHSV, then makeHSVColor, over ten million colours.

#include "foundation/QMath.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kColours = 10'000'000;

const std::vector<QMath::Vec4>& colours() {
    static const std::vector<QMath::Vec4> list = [] {
        std::vector<QMath::Vec4> out;
        out.reserve(kColours);
        uint32_t state = 12345u;  // fixed linear congruential sequence: the same colours every run
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly, so the result stays in [0, 1): the first state,
            // 87628868, gives 342300 / 16777216, about 0.0204.
            return float(state >> 8) / float(1u << 24);
        };
        for (size_t i = 0; i < kColours; ++i) out.emplace_back(next(), next(), next(), next());
        return out;
    }();
    return list;
}

void BM_RGBToHSVThenMakeHSVColor(benchmark::State& state) {
    // The list is built on the first call, here ahead of the timed loop, so generating the colours
    // is not measured.
    const std::vector<QMath::Vec4>& list = colours();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const QMath::Vec4& c : list) {
            const QMath::Vec4 hsv = QMath::Vec4::RGBToHSV(c);
            QMath::Vec4 back;
            back.makeHSVColor(hsv.r, hsv.g, hsv.b);
            sum += back.r + back.g + back.b;
        }
        // Without this use of the sum the compiler could drop the conversions as dead code.
        benchmark::DoNotOptimize(sum);
    }
    // Both factors are widened first, as 300 passes already make 3'000'000'000 items, beyond
    // 32-bit int.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}
BENCHMARK(BM_RGBToHSVThenMakeHSVColor)->Unit(benchmark::kMillisecond);

}  // namespace
