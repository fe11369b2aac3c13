// Reading the shipped settings file.
#include "foundation/Settings.h"

#include <benchmark/benchmark.h>

#include <string>

// Times repeated reloads into one Settings object, after an untimed first load has shown that the
// file can be read.
static void settingsReload(benchmark::State& state) {
    Settings settings;
    settings.fileName = std::string(ZONELS_SOURCE_DIR) + "/resources/defaults.txt";
    if (!settings.reload()) {
        state.SkipWithError("resources/defaults.txt could not be read");
        return;
    }
    for (auto _ : state) {
        bool ok = settings.reload();
        benchmark::DoNotOptimize(ok);
    }
    // Read after the loop, so this is the size the last reload left.
    state.counters["keys"] = double(settings.values.size());
}
BENCHMARK(settingsReload)->Name("Settings::reload");
