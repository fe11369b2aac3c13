// ZonelApp::init: time, memory allocated, peak resident memory and bytes per cell, for the default
// 512 x 512 grid and for 2048 x 4096. init allocates once per process, so every measurement runs
// in a child process (this program again, started with --init-child W H), in a home of its own.
//
// For comparison: a cell itself stores 12 bytes plus 30 line slots of 5 bytes (162 bytes); the
// start-up arrays hold the grid, the previous-state copies, the coverage buffer, the selection
// lookup table and three 8 MiB membership tables.

#include "core/ZonelApp.h"
#include "foundation/Prefs.h"
#include "foundation/Settings.h"

#include "BenchStartup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <climits>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Measurement {
    double seconds = 0.0;
    double allocatedBytes = 0.0;
    double peakRSSBytes = 0.0;
    bool ok = false;
};

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The child: one init of a width x height grid, reported on standard output.
int runChild(int width, int height) {
    if (chdir(ZONELS_SOURCE_DIR) != 0) return 2;
    Settings::load("resources/defaults.txt");
    Prefs::instance().setDefaults();
    Prefs::instance().read();
    ZonelApp::ZONEL_WIDTH = width;
    ZonelApp::ZONEL_HEIGHT = height;
    ZonelApp& app = ZonelApp::instance();

    // Everything printed by init goes to standard error; the result line goes to standard output.
    std::fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);

    const std::size_t before = heapInUse();
    const auto start = std::chrono::steady_clock::now();
    app.init();
    const auto end = std::chrono::steady_clock::now();
    const std::size_t after = heapInUse();

    std::fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("RESULT %.9f %zu %ld\n", std::chrono::duration<double>(end - start).count(), after - before,
                usage.ru_maxrss * 1024L);
    std::fflush(stdout);
    return 0;
}

Measurement measureInChild(int width, int height) {
    Measurement m;
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return m;
    char home[] = "/tmp/zonels-bench-XXXXXX";
    if (!mkdtemp(home)) return m;

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return m;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        // init's own messages are not part of the report.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const std::string root = home;
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        const std::string w = std::to_string(width);
        const std::string h = std::to_string(height);
        execl(self, self, "--init-child", w.c_str(), h.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::system((std::string("rm -rf ") + home).c_str());

    const std::size_t at = output.find("RESULT ");
    if (at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return m;
    std::size_t allocated = 0;
    long rss = 0;
    if (std::sscanf(output.c_str() + at, "RESULT %lf %zu %ld", &m.seconds, &allocated, &rss) != 3) return m;
    m.allocatedBytes = double(allocated);
    m.peakRSSBytes = double(rss);
    m.ok = true;
    return m;
}

// MemAvailable from /proc/meminfo, in bytes (0 when unknown).
double availableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kib = 0.0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024.0;
    return 0.0;
}

void initGrid(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const double cells = double(width) * double(height);
    const double slots = (double(width) * 30 + 30) * (double(height) + 1);
    // The arrays init makes: coverage, line store and its copy, cells and their copy, the
    // selection table, three lists.
    const double expected = 4.0 * std::max(slots, 8388608.0) + 10.0 * slots + cells * (12 + 8 + sizeof(Zonel)) +
                            3.0 * 8388608.0;
    const double available = availableMemory();
    if (available > 0.0 && available < expected * 1.15) {
        char message[200];
        std::snprintf(message, sizeof message, "skipped: needs about %.1f GiB, only %.1f GiB available",
                      expected / 1073741824.0, available / 1073741824.0);
        state.SkipWithError(message);
        return;
    }
    Measurement last;
    for (auto _ : state) {
        last = measureInChild(width, height);
        if (!last.ok) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["allocated_MiB"] = last.allocatedBytes / 1048576.0;
    state.counters["peak_RSS_MiB"] = last.peakRSSBytes / 1048576.0;
    state.counters["bytes_per_cell"] = last.allocatedBytes / cells;
    state.counters["stored_bytes_per_cell"] = 162;
}

BENCHMARK(initGrid)
    ->Name("ZonelApp::init")
    ->Apply(bench::startupSizes);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--init-child") == 0) return runChild(std::atoi(argv[2]), std::atoi(argv[3]));
    return bench::runBenchmarks(argc, argv);
}
