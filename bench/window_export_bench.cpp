// The window's share of exporting, measured in the real main window under Xvfb.
//
// Export through the window: the PNG export of export_bench.cpp (a Standard canvas of 512 x 512
// opaque cells, glow off, the larger side 8192 pixels, oversampling 1) started by
// MainWindow::finishExport and driven by the export timer and its progress window until the
// window hides, against the core's own tile loop (exportImage, then exportNextPiece until the
// file is written) in the same run. "x_core" is the window's time over the core's: the cost of
// the tick's pacing (one tile per tick, at least 100 ms apart).
//
// Preview redraw: one step of the export dialog's zoom slider, PreviewWidget::draw of that
// document at 480 x 370 and the paint it asks for (made at once with grabFramebuffer), against ZonelApp::drawToBuffer of the same
// frame in the preview's context. "x_drawToBuffer" is the ratio.

#include "BenchFolders.h"
#include "BenchWindow.h"

#include "core/ZonelApp.h"
#include "foundation/AppEnvironment.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PreviewWidget.h"
#include "panels/ExportDialog.h"
#include "ui_ExportDialog.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

bench::IsolatedFolders gFolders("no");

constexpr int kCanvas = 512;
constexpr int kExportSide = 8192;

ZonelApp& app() { return ZonelApp::instance(); }

using bench::processEvents;

// The window, shown, with the benchmark document; null when there is no display.
MainWindow* window() {
    static MainWindow* made = [] {
        MainWindow* w = bench::showMainWindow("window_export_bench");
        if (!w) return w;
        ZonelApp& a = app();
        a.mData.cropX0 = a.mData.cropY0 = 0;
        a.mData.cropX1 = a.mData.cropY1 = kCanvas;
        a.mData.glowDisabled = true;
        for (int row = 0; row < kCanvas; ++row)
            for (int col = 0; col < kCanvas; ++col) {
                unsigned char* c = a.mZonels[std::size_t(col) + std::size_t(row) * ZonelApp::ZONEL_WIDTH].color;
                c[0] = static_cast<unsigned char>(col * 7);
                c[1] = static_cast<unsigned char>(row * 5);
                c[2] = static_cast<unsigned char>((col + row) * 3);
                c[3] = 255;
            }
        a.postRedraw(true);
        w->setupExportStuff();
        return w;
    }();
    return made;
}

float exportZoom() {
    const QMath::Vec3 one = app().getExportSizeForResolution(1.0f);
    return float(kExportSide) / std::max(one.x, one.y);
}

double coreExport(const std::string& path, float zoom) {
    ZonelApp& a = app();
    GLWidget* canvas = window()->getGLWidget();
    const auto start = std::chrono::steady_clock::now();
    canvas->makeCurrent();
    if (!a.exportImage(path, zoom, 1, false)) return -1.0;
    while (a.exportNextPiece())
        if (a.mSavingImage.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    canvas->doneCurrent();
    if (a.mExportFailed.load()) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double windowExport(const std::string& path, float zoom) {
    MainWindow* w = window();
    ExportDialog* dialog = w->mExportDialog;
    dialog->ui->mGoodQualityButton->setChecked(true);
    dialog->mZoom = zoom;
    w->mExportAsSVG = false;
    w->mFlattenAfterExport = false;
    w->mExportFileName = path;
    const auto start = std::chrono::steady_clock::now();
    w->finishExport();
    if (!w->mExportProgressWindow->isVisible()) return -1.0;
    if (!w->mExportTimer->isActive()) w->mExportTimer->start(100);
    while (w->mExportProgressWindow->isVisible()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (app().mExportFailed.load()) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportThroughTheWindow(benchmark::State& state) {
    if (!window()) {
        state.SkipWithError("no window (is there an X display?)");
        return;
    }
    const std::string path = gFolders.file("export.png");
    const float zoom = exportZoom();
    // Warm-up: the export's GL resources.
    if (coreExport(path, 4.0f) < 0.0) {
        state.SkipWithError("the warm-up export failed");
        return;
    }
    double throughWindow = 0.0, core = 0.0;
    for (auto _ : state) {
        const double t = windowExport(path, zoom);
        const double c = coreExport(path, zoom);
        if (t < 0.0 || c < 0.0) {
            state.SkipWithError("an export failed");
            return;
        }
        state.SetIterationTime(t);
        throughWindow += t;
        core += c;
    }
    std::filesystem::remove(path);
    state.counters["window_ms"] = 1000.0 * throughWindow / double(state.iterations());
    state.counters["core_ms"] = 1000.0 * core / double(state.iterations());
    state.counters["x_core"] = throughWindow / core;
    state.counters["tiles"] = app().mExportTilesX * app().mExportTilesY;
}
BENCHMARK(BM_ExportThroughTheWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PreviewRedraw(benchmark::State& state) {
    MainWindow* w = window();
    if (!w) {
        state.SkipWithError("no window (is there an X display?)");
        return;
    }
    ExportDialog* dialog = w->mExportDialog;
    dialog->reconfigure(false);
    dialog->show();
    PreviewWidget* preview = dialog->ui->mGLView;
    for (int i = 0; i < 400 && !preview->isValid(); ++i) processEvents(5);
    if (!preview->isValid()) {
        state.SkipWithError("the preview has no GL context");
        return;
    }
    preview->mCenterX = 200.0f;
    preview->mCenterY = 100.0f;
    int zoom = 16;
    auto step = [&] {
        zoom = zoom == 16 ? 17 : 16;
        preview->draw(float(zoom), 1, false);
        // The paint the draw asks for, made now (a repaint may wait for the window system);
        // the read-back of 480 x 370 pixels is small beside the frame.
        preview->grabFramebuffer();
    };
    step();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(t);
        total += t;
    }
    // The baseline: the core's frame alone, in the preview's context.
    RenderData rd;
    rd.width = preview->mWidth;
    rd.height = preview->mHeight;
    rd.zoom = 16.0f;
    rd.panX = 2.0f * preview->mCenterX * rd.zoom / float(rd.width);
    rd.panY = 2.0f * preview->mCenterY * rd.zoom / (0.75f * float(rd.height));
    rd.lineWidth = app().mData.outlineWidth;
    rd.aaFactor = 1;
    rd.exporting = true;
    rd.canvasColor = QMath::Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    rd.applyCanvasMask = true;
    preview->makeCurrent();
    app().setGLContext(ZonelApp::ContextPreview);
    delete[] app().drawToBuffer(rd);
    const int runs = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        rd.zoom = i % 2 ? 17.0f : 16.0f;
        delete[] app().drawToBuffer(rd);
    }
    const double baseline = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    preview->doneCurrent();
    dialog->hide();
    const double mean = total / double(state.iterations());
    state.counters["draw_ms"] = mean * 1000.0;
    state.counters["drawToBuffer_ms"] = baseline * 1000.0;
    state.counters["x_drawToBuffer"] = mean / baseline;
}
BENCHMARK(BM_PreviewRedraw)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
