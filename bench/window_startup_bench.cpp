// Start-up of the main window: from the start of MainWindow's construction to the canvas's first
// finished frame, for the default 512 x 512 grid and for 2048 x 4096. The baseline, measured in
// the same run and the same way, is the core alone (earlyInit + init of the same grid); the
// ratio says what the window adds. The core allocates once per process, so every measurement
// runs in a child process (this program again), in a home and working folder of its own.

#include "core/ZonelApp.h"
#include "foundation/AppEnvironment.h"
#include "foundation/HeapTrim.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QTimer>

#include "BenchStartup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void report(Clock::time_point start, Clock::time_point end, int fd) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "RESULT %.9f\n", std::chrono::duration<double>(end - start).count());
    if (write(fd, line, size_t(n)) != n) _exit(3);
}

// Child: the core's two start-up steps.
int runCore(int resultFd) {
    HeapTrim::keepLargeBlocksApart();  // as the program starts
    ZonelApp& app = ZonelApp::instance();
    const auto start = Clock::now();
    app.earlyInit();
    app.init();
    report(start, Clock::now(), resultFd);
    _exit(0);
}

// Child: the window, shown, until the canvas has shown its first frame.
int runWindow(int argc, char** argv, int resultFd) {
    HeapTrim::keepLargeBlocksApart();
    prepareApplicationEnvironment();
    QApplication application(argc, argv);
    finishApplicationSetup();
    const auto start = Clock::now();
    auto* window = new MainWindow(nullptr);
    QObject::connect(window->getGLWidget(), &QOpenGLWidget::frameSwapped, [&] {
        report(start, Clock::now(), resultFd);
        _exit(0);
    });
    window->showMaximized();
    QTimer::singleShot(120000, [] { _exit(4); });
    return QApplication::exec();
}

// A working folder with the settings file (grid size added) and links to the shaders and images.
std::string prepareFolder(const std::string& root, int width, int height) {
    namespace fs = std::filesystem;
    const std::string work = root + "/work";
    const std::string source = std::string(ZONELS_SOURCE_DIR) + "/resources";
    fs::create_directories(work + "/resources");
    std::ifstream in(source + "/defaults.txt");
    std::ofstream out(work + "/resources/defaults.txt");
    out << "MaxCanvasWidth = " << width << "\nMaxCanvasHeight = " << height << "\n" << in.rdbuf();
    out.close();
    for (const char* name : {"HDR2SDR.vert", "HDR2SDR.frag", "ui"}) fs::create_symlink(source + "/" + name, work + "/resources/" + name);
    fs::create_symlink(work + "/resources", work + "/Resources");
    return work;
}

// Runs this program as a child in the given mode; seconds, or a negative value on failure.
double measure(const char* mode, int width, int height) {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1.0;
    char home[] = "/tmp/zonels-bench-XXXXXX";
    if (!mkdtemp(home)) return -1.0;
    const std::string root = home;
    const std::string work = prepareFolder(root, width, height);

    int fds[2];
    if (pipe(fds) != 0) return -1.0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        if (chdir(work.c_str()) != 0) _exit(2);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        const std::string fd = std::to_string(fds[1]);
        execl(self, self, mode, fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    double seconds = -1.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    if (std::sscanf(output.c_str(), "RESULT %lf", &seconds) != 1) return -1.0;
    return seconds;
}

void windowStartup(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    double core = 0.0;
    double window = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const double c = measure("--core-child", width, height);
        const double w = measure("--window-child", width, height);
        if (c < 0.0 || w < 0.0) {
            state.SkipWithError("a child process failed (is there an X display?)");
            return;
        }
        state.SetIterationTime(w);
        core += c;
        window += w;
        ++runs;
    }
    state.counters["core_init_ms"] = 1000.0 * core / runs;
    state.counters["window_ms"] = 1000.0 * window / runs;
    state.counters["ratio_to_core"] = window / core;
}

BENCHMARK(windowStartup)
    ->Name("MainWindow start-up to first frame")
    ->Apply(bench::startupSizes);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--core-child") == 0) return runCore(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--window-child") == 0) return runWindow(argc, argv, std::atoi(argv[2]));
    return bench::runBenchmarks(argc, argv);
}
