#pragma once
// Shared set-up of the benchmarks that run the core with OpenGL: folders of their own for the
// run, the off-screen context with a framebuffer object standing for the window, the started
// core, documents of N x N opaque cells, and an export tile that shows a whole canvas.
//
// Include first: it brings in the GL headers in the right order. Runs under Xvfb (xvfb-run).

#include "foundation/GLIncludes.h"

#include "core/GLContextResources.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/AppEnvironment.h"
#include "foundation/HeapTrim.h"
#include "foundation/Prefs.h"
#include "foundation/UtilGL.h"

#include "BenchFolders.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

// Size of the frame that Stage's "window" and tile() use.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Made before main (and so before the core) and destroyed after the core's own objects.
inline IsolatedFolders gFolders;

// Standard output sent to /dev/null while it lives: the core echoes progress lines (an export
// logs one per tile) that would break up the benchmark table.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        mSaved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (mSaved >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (mSaved >= 0) {
            dup2(mSaved, STDOUT_FILENO);
            close(mSaved);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int mSaved = -1;
};

// The off-screen context, its "window" (kWidth x kHeight) and the started core, made once.
class Stage {
public:
    static Stage& get() {
        static Stage stage;
        return stage;
    }
    bool ready() const { return mReady; }
    const std::string& failure() const { return mFailure; }

    bool makeCurrent() {
        if (!mContext->makeCurrent(mSurface.get())) return false;
        glBindFramebuffer(GL_FRAMEBUFFER, mScreen);
        glViewport(0, 0, kWidth, kHeight);
        return true;
    }

    // A new document with an N x N canvas of opaque cells in the current display mode.
    void document(int n) {
        ZonelApp& app = ZonelApp::instance();
        {
            QuietStdout quiet;  // the new document's echoed log lines
            app.newFile();
        }
        DocData& d = app.docData();
        d.cropX0 = d.cropY0 = 0;
        d.cropX1 = d.cropY1 = n;
        std::mt19937 random(7);
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col) {
                Zonel& z = app.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
                const unsigned v = random();
                z.color[0] = static_cast<unsigned char>(v);
                z.color[1] = static_cast<unsigned char>(v >> 8);
                z.color[2] = static_cast<unsigned char>(v >> 16);
                z.color[3] = 255;
            }
        app.setGLContext(ZonelApp::ContextMain);
    }

    // An export tile of kWidth x kHeight showing the whole canvas of the current display mode.
    static RenderData tile(int aa) {
        ZonelApp& app = ZonelApp::instance();
        const QMath::Vec3 size = app.getCurrentDrawer()->getExportSizeForResolution(1.0f);
        RenderData rd;
        rd.width = kWidth;
        rd.height = kHeight;
        rd.zoom = std::max(1.0f, std::min(kWidth / size.x, kHeight / size.y));
        rd.panX = size.x * rd.zoom / kWidth * 0.5f;
        rd.panY = size.y * rd.zoom / kHeight * 0.5f;
        const DocData& d = app.docData();
        rd.lineWidth = d.gridDisabled ? 0.0f : d.outlineWidth;
        rd.aaFactor = aa;
        rd.exporting = true;
        rd.lightUpGrid = rd.texturing = false;
        rd.noPixelSnap = true;
        rd.canvasColor = QMath::Vec4();
        rd.noTextures = rd.directGlow = rd.glowOnly = rd.applyCanvasMask = rd.turbo = false;
        rd.opacity = rd.lightUpAmount = 1.0f;
        return rd;
    }

private:
    Stage() {
        HeapTrim::keepLargeBlocksApart();  // as the program starts
        prepareApplicationEnvironment();
        static int argc = 1;
        static char name[] = "zonels_bench";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);  // lives as long as the process
        finishApplicationSetup();
        mSurface = std::make_unique<QOffscreenSurface>();
        mSurface->setFormat(QSurfaceFormat::defaultFormat());
        mSurface->create();
        mContext = std::make_unique<QOpenGLContext>();
        mContext->setFormat(QSurfaceFormat::defaultFormat());
        if (!mContext->create() || !mContext->makeCurrent(mSurface.get()) || !Util::initGLEW()) {
            mFailure = "no OpenGL context (run under xvfb-run)";
            return;
        }
        glGenRenderbuffers(1, &mColor);
        glBindRenderbuffer(GL_RENDERBUFFER, mColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glGenFramebuffers(1, &mScreen);
        glBindFramebuffer(GL_FRAMEBUFFER, mScreen);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColor);
        const GLuint screen = mScreen;
        RenderTarget::setWindowFramebufferSource([screen] { return static_cast<unsigned>(screen); });
        ZonelApp& app = ZonelApp::instance();
        app.earlyInit();
        app.init();
        Prefs::instance().allowTurboMode = false;
        app.setGLContext(ZonelApp::ContextMain);
        mReady = true;
    }

    bool mReady = false;
    std::string mFailure;
    std::unique_ptr<QOffscreenSurface> mSurface;
    std::unique_ptr<QOpenGLContext> mContext;
    GLuint mScreen = 0;
    GLuint mColor = 0;
};

// Starts the stage and makes its context current; on failure the benchmark is skipped with
// the reason and false is returned.
inline bool prepare(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError(stage.failure().c_str());
        return false;
    }
    if (!stage.makeCurrent()) {
        state.SkipWithError("the context could not be made current");
        return false;
    }
    return true;
}

// Wall-clock seconds of one call.
inline double secondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of several timed calls (after one untimed warm-up when warmUp is set).
inline double medianSeconds(const std::function<void()>& run, int runs, bool warmUp) {
    if (warmUp) run();
    std::vector<double> times;
    for (int i = 0; i < std::max(1, runs); ++i) times.push_back(secondsOf(run));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Times the benchmark's iterations of drawing frame rd with ZonelApp::drawToBuffer (after one
// untimed warm-up frame: frame buffers at size, shaders linked) and sets the "cells" and "zoom"
// counters. Returns the mean seconds of one frame (0 without iterations).
inline double timedRedraws(benchmark::State& state, const RenderData& rd, int side) {
    ZonelApp& app = ZonelApp::instance();
    delete[] app.drawToBuffer(rd);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        unsigned char* frame = app.drawToBuffer(rd);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(frame);
        delete[] frame;
    }
    state.counters["cells"] = static_cast<double>(side) * side;
    state.counters["zoom"] = rd.zoom;
    return state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
}

}  // namespace bench
