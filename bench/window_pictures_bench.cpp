// A large glow map in the real main window under Xvfb: the longest stop of the window's event loop
// from a click on the Glow page's "Load Glow Map" (the file dialog answered with the picture) until
// the canvas has painted a frame with the new glow pattern. A 6000 x 6000 photograph-like JPEG is
// measured against a 256 x 256 one in the same run; the reported time is the large picture's
// longest stop, "small_ms" the small picture's and "x_small" the ratio of the two. The JPEGs are
// written into a temporary folder at start.

#include "BenchFolders.h"
#include "BenchWindow.h"

#include "core/ZonelApp.h"
#include "foundation/AppEnvironment.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "panels/RenderOptions.h"
#include "ui_GlowWidget.h"

// The test writers, compiled into this program.
#include "../tests/support/ImageFixtures.cpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bench::IsolatedFolders gFolders("no");

ZonelApp& app() { return ZonelApp::instance(); }

using bench::processEvents;

std::string writePhoto(const char* name, int side) {
    const std::string path = gFolders.file(name);
    ImageFixtures::JpegOptions options;
    options.quality = 90;
    ImageFixtures::writeFile(path, ImageFixtures::writeJpeg(ImageFixtures::makeNoisyPhoto(side, side), options));
    return path;
}

// The window, shown, with the Glow page on show; null when there is no display.
MainWindow* window() {
    static MainWindow* made = [] {
        MainWindow* w = bench::showMainWindow("window_pictures_bench");
        if (!w) return w;
        w->mFloater->show();
        w->mFloaterTabs->setCurrentIndex(2);  // the Glow page
        processEvents(300);
        return w;
    }();
    return made;
}

// Milliseconds of the longest stop of the event loop (the gap between two ticks of a 1 ms timer)
// from the click on "Load Glow Map" until a frame with the new pattern was painted; -1 when the
// pattern did not arrive within a minute.
double longestStop(const std::string& path, int side) {
    MainWindow* w = window();
    ZonelApp& a = app();
    QPushButton* button = w->mRenderOptions->glowUi->mLoadGlowButton;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    bool clicked = false, painted = false;
    auto note = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, note);
    const QMetaObject::Connection frames = QObject::connect(w->getGLWidget(), &QOpenGLWidget::frameSwapped, [&] {
        note();
        if (clicked && a.mData.mGlowPatternWidth == side && !a.mContexts[ZonelApp::ContextMain].glowTextureDirty) {
            painted = true;
            loop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        note();
        setenv("ZONELS_FILE_ANSWER", path.c_str(), 1);
        button->click();
        unsetenv("ZONELS_FILE_ANSWER");
        clicked = true;
        note();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    tick.start();
    loop.exec();
    tick.stop();
    QObject::disconnect(frames);
    return painted ? double(longest) / 1e6 : -1.0;
}

// Back to the default pattern, its texture in place, between two loads.
void restoreDefaultGlow() {
    app().buildGlowTexture();
    app().postRedraw(true);
    processEvents(100);
}

void BM_LoadGlowMap6000(benchmark::State& state) {
    if (!window()) {
        state.SkipWithError("no window (is there an X display?)");
        return;
    }
    static const std::string large = writePhoto("large.jpg", 6000);
    static const std::string small = writePhoto("small.jpg", 256);
    // Warm-up: the reader's plug-in and the glow texture's first upload.
    if (longestStop(small, 256) < 0.0) {
        state.SkipWithError("the small glow map did not arrive");
        return;
    }
    restoreDefaultGlow();
    double largeTotal = 0.0, smallTotal = 0.0;
    for (auto _ : state) {
        const double l = longestStop(large, 6000);
        restoreDefaultGlow();
        const double s = longestStop(small, 256);
        restoreDefaultGlow();
        if (l < 0.0 || s < 0.0) {
            state.SkipWithError("a glow map did not arrive");
            return;
        }
        largeTotal += l;
        smallTotal += s;
        state.SetIterationTime(l / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["small_ms"] = benchmark::Counter(smallTotal / n);
    state.counters["x_small"] = benchmark::Counter(smallTotal > 0.0 ? largeTotal / smallTotal : 0.0);
}

}  // namespace

BENCHMARK(BM_LoadGlowMap6000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
