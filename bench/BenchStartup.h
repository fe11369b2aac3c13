#pragma once
// What the start-up benchmarks share: the canvas sizes start-up is measured at, and the end of a
// main that first lets the benchmark's own child processes run. Brings in no OpenGL and makes
// no folders: those benchmarks set up each child's folders themselves.

#include <benchmark/benchmark.h>

namespace bench {

// Start-up at a small and a large canvas (width, height), timed by the benchmark itself, three
// runs each, in milliseconds.
inline void startupSizes(benchmark::internal::Benchmark* b) {
    b->Args({512, 512})->Args({2048, 4096})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}

// Runs the benchmarks the command line picks; 1 for an argument that is not the library's.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
