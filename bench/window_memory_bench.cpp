// Resident memory after New in the real main window under Xvfb, against the resident memory of the
// same process at start (the window shown and its first frames drawn).
//
// Large pictures: four rounds in which a 6000 x 6000 JPEG is given, through the window's own
// buttons (the file dialog answered with the picture), as a texture, as the canvas image, as the
// glow map, and is imported into the cells (the Image Import dialog accepted); each round ends with
// New, and the trim the program runs after it.
//
// A sitting: twenty documents one after another, each with painted cells, a 2000 x 2000 texture of
// noise, every display mode shown in turn and a PNG export (the larger side 1024 pixels) in one of
// them; then New and its trim.
//
// "start_MB" is the resident memory at start, "held_MB" with the last round's pictures or the
// last document, "new_MB" after the last New and its trim, "diff_MB" new_MB less start_MB and
// "x_start" new_MB over start_MB. For the rounds, "worst_MB" is the largest resident memory after
// any round's New. "live_MB" is what the heap holds in blocks still in use after the last New (the
// rest of new_MB over start_MB is pages the allocator keeps free, and libraries' code and data
// first touched meanwhile); "start_live_MB" is the same at start. Memory, not time, is what it
// measures; the time column is the whole sitting.
// The same sitting "AfterEveryMode" starts its measures after one document that showed every
// display mode and exported in each, then New: what is left over that start is what twenty
// documents add; "fresh_MB" and "fresh_live_MB" are the start before that document, so that the
// difference is what using each mode and each mode's export once keeps (the GL's compiled
// programs, the modes' panels and caches).
// Each benchmark measures from the same start: run them apart (--benchmark_filter) to see each
// alone; run together, each later one shows what those before it left on top of its own.

#include "BenchFolders.h"
#include "BenchWindow.h"

#include "core/ZonelApp.h"
#include "foundation/HeapTrim.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "panels/ExportDialog.h"
#include "panels/GridWidget.h"
#include "panels/ImportDialog.h"
#include "panels/RQComboBox.h"
#include "panels/RenderOptions.h"
#include "panels/TextureTab.h"
#include "ui_ExportDialog.h"
#include "ui_GlowWidget.h"
#include "ui_GridWidget.h"
#include "ui_TextureWidget.h"

// The test writers, compiled into this program.
#include "../tests/support/ImageFixtures.cpp"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace {

bench::IsolatedFolders gFolders("no");

constexpr int kRounds = 4;
constexpr int kDocuments = 20;
constexpr int kExportSide = 1024;

ZonelApp& app() { return ZonelApp::instance(); }

using bench::processEvents;

// Bytes in blocks malloc has handed out and not had back, mapped on their own or not.
double liveMB() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the event loop until done() holds or limitMs passed; false on the limit.
bool waitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        processEvents(5);
    }
    return true;
}

// The next file dialog answers path. The dialogs take the answers of one value in turn, so that
// the same path asked for twice in a row is given as two different values.
void answerNextDialog(const std::string& path) {
    static bool newline = false;
    newline = !newline;
    setenv("ZONELS_FILE_ANSWER", (newline ? path + "\n" : path).c_str(), 1);
}

std::string writePhoto(const char* name, int side) {
    const std::string path = gFolders.file(name);
    ImageFixtures::JpegOptions options;
    options.quality = 90;
    ImageFixtures::writeFile(path, ImageFixtures::writeJpeg(ImageFixtures::makeNoisyPhoto(side, side), options));
    return path;
}

// Noise, which no encoder shrinks, as a PNG.
std::string writeNoise(const char* name, int side, std::uint32_t seed) {
    const std::string path = gFolders.file(name);
    ImageFixtures::Picture picture;
    picture.width = picture.height = side;
    picture.rgba.resize(std::size_t(side) * std::size_t(side) * 4);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < picture.rgba.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        picture.rgba[i] = (i % 4 == 3) ? 255 : static_cast<unsigned char>(state >> 24);
    }
    ImageFixtures::writeFile(path, ImageFixtures::writeWithQt(picture, "png", int(QImage::Format_RGB32)));
    return path;
}

// Frames the canvas presented so far.
int gFrames = 0;

// The window, shown, with the floating panel; null when there is no display.
MainWindow* window() {
    static MainWindow* made = [] {
        MainWindow* w = bench::showMainWindow("window_memory_bench");
        if (!w) return w;
        QObject::connect(w->getGLWidget(), &QOpenGLWidget::frameSwapped, [] { ++gFrames; });
        w->mFloater->show();
        processEvents(500);
        return w;
    }();
    return made;
}

// Lets the canvas present a frame (ten seconds at most).
bool nextFrame() {
    const int before = gFrames;
    window()->getGLWidget()->update();
    return waitFor([before] { return gFrames > before; }, 10000);
}

// Settles after the document changed: a frame drawn, the trim asked for done, a moment more.
bool settle() {
    if (!nextFrame()) return false;
    const bool trimmed = waitFor([] { return !HeapTrim::pending(); }, 20000);
    processEvents(200);
    return trimmed;
}

// The resident memory at start, the window shown and settled, before any document work; and the
// heap's blocks in use then.
double gStartLiveMB = 0.0;
double startMB() {
    static const double start = [] {
        settle();
        gStartLiveMB = liveMB();
        return residentMB();
    }();
    return start;
}

// Adds path as a texture with the Texture page's "Add..." (texturing turned on first, as it must be).
void addTexture(const std::string& path) {
    TextureTab* page = window()->mRenderOptions->mTextureTab;
    page->ui->mTextureEnabledBox->setChecked(true);
    answerNextDialog(path);
    page->ui->mAddButton->click();
}

void newDocument() {
    window()->newFile();  // the question about the changes answered "discard"
}

// Imports path through the window's Image Import, accepting the dialog once it shows.
void importPicture(const std::string& path) {
    QTimer accept;
    accept.setInterval(20);
    QObject::connect(&accept, &QTimer::timeout, [&accept] {
        auto* dialog = qobject_cast<ImportDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            accept.stop();
            dialog->accept();
        }
    });
    accept.start();
    answerNextDialog(path);
    window()->importImage();
    accept.stop();
}

// One round: the large picture as texture, canvas image and glow map, and imported.
bool largePictures(const std::string& path) {
    MainWindow* w = window();
    RenderOptions* options = w->mRenderOptions;
    addTexture(path);
    if (!nextFrame()) return false;
    answerNextDialog(path);
    options->mGridWidget->ui->mChooseCanvasImageButton->click();
    options->mGridWidget->ui->mCanvasBGBox->setCurrentIndex(ZonelApp::ImageColor);
    if (!nextFrame()) return false;
    answerNextDialog(path);
    options->glowUi->mLoadGlowButton->click();
    if (!nextFrame()) return false;
    importPicture(path);
    if (!nextFrame()) return false;
    const DocData& d = app().docData();
    return d.mCanvasImageBuffer && d.mGlowPatternWidth == 6000 && app().mTexturer->textures.size() >= 2;
}

void paintCells(int seed) {
    ZonelApp& a = app();
    const int side = 256;
    DocData& d = a.mData;
    d.cropX0 = d.cropY0 = 0;
    d.cropX1 = d.cropY1 = side;
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            Zonel& z = a.mZonels[std::size_t(col) + std::size_t(row) * ZonelApp::ZONEL_WIDTH];
            z.color[0] = static_cast<unsigned char>(col * 7 + seed);
            z.color[1] = static_cast<unsigned char>(row * 5 + seed * 3);
            z.color[2] = static_cast<unsigned char>((col + row) * 3);
            z.color[3] = 255;
            z.texID = static_cast<std::uint8_t>((col + row) % 2);
        }
    a.setNeedsSave();
    a.postRedraw(true);
}

// A PNG export through the window, as Export... ends: false when it failed.
bool exportThroughTheWindow(const std::string& path) {
    MainWindow* w = window();
    w->setupExportStuff();
    const QMath::Vec3 one = app().getExportSizeForResolution(1.0f);
    ExportDialog* dialog = w->mExportDialog;
    dialog->ui->mGoodQualityButton->setChecked(true);
    dialog->mZoom = float(kExportSide) / std::max(one.x, one.y);
    w->mExportAsSVG = false;
    w->mFlattenAfterExport = false;
    w->mExportFileName = path;
    w->finishExport();
    if (!w->mExportProgressWindow->isVisible()) return false;
    if (!waitFor([w] { return !w->mExportProgressWindow->isVisible(); }, 120000)) return false;
    return !app().mExportFailed.load() && std::filesystem::exists(path);
}

// Resident memory with the sitting's pictures held, then New and its trim, and resident memory
// after them; false (the run marked failed) when no frame or trim came.
bool newAndSettle(benchmark::State& state, double& held, double& after) {
    held = residentMB();
    newDocument();
    if (!settle()) {
        state.SkipWithError("no frame or trim after New");
        return false;
    }
    after = residentMB();
    return true;
}

void report(benchmark::State& state, double start, double held, double after) {
    state.counters["start_MB"] = start;
    state.counters["held_MB"] = held;
    state.counters["new_MB"] = after;
    state.counters["diff_MB"] = after - start;
    state.counters["x_start"] = start > 0.0 ? after / start : 0.0;
    state.counters["live_MB"] = liveMB();
    state.counters["start_live_MB"] = gStartLiveMB;
}

void BM_LargePictureRounds(benchmark::State& state) {
    if (!window()) {
        state.SkipWithError("no window (is there an X display?)");
        return;
    }
    const double start = startMB();
    static const std::string photo = writePhoto("large.jpg", 6000);
    double held = 0.0, after = 0.0, worst = 0.0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            if (!largePictures(photo)) {
                state.SkipWithError("a large picture did not arrive");
                return;
            }
            if (!newAndSettle(state, held, after)) return;
            worst = std::max(worst, after);
        }
    }
    report(state, start, held, after);
    state.counters["worst_MB"] = worst;
}
BENCHMARK(BM_LargePictureRounds)->Iterations(1)->Unit(benchmark::kMillisecond);

// One document that shows every display mode and exports in each of them, then New: what any
// sitting keeps once each mode and each mode's export has been used (the GL's compiled programs
// among it). False when a mode drew nothing or an export failed.
bool everyModeAndExportOnce(const std::string& texture, const std::string& exported) {
    RQComboBox* modes = window()->mRenderOptions->mModeBox;
    newDocument();
    paintCells(0);
    addTexture(texture);
    for (int m = 0; m < modes->count(); ++m) {
        modes->setCurrentIndex(m);
        if (!nextFrame() || !exportThroughTheWindow(exported)) return false;
        std::filesystem::remove(exported);
    }
    newDocument();
    return settle();
}

// The sitting; with warm, measured from after everyModeAndExportOnce rather than from the start.
void twentyDocumentSitting(benchmark::State& state, bool warm) {
    MainWindow* w = window();
    if (!w) {
        state.SkipWithError("no window (is there an X display?)");
        return;
    }
    double start = startMB();
    static const std::string noise[2] = {writeNoise("noise1.png", 2000, 1), writeNoise("noise2.png", 2000, 2)};
    const std::string exported = gFolders.file("export.png");
    if (warm) {
        if (!everyModeAndExportOnce(noise[0], exported)) {
            state.SkipWithError("a display mode or its export failed");
            return;
        }
        state.counters["fresh_MB"] = start;
        state.counters["fresh_live_MB"] = gStartLiveMB;
        start = residentMB();
        gStartLiveMB = liveMB();
    }
    RQComboBox* modes = w->mRenderOptions->mModeBox;
    double held = 0.0, after = 0.0;
    for (auto _ : state) {
        for (int doc = 0; doc < kDocuments; ++doc) {
            newDocument();
            paintCells(doc);
            addTexture(noise[doc % 2]);
            for (int m = 0; m < modes->count(); ++m) {
                modes->setCurrentIndex(m);
                if (!nextFrame()) {
                    state.SkipWithError("a display mode drew no frame");
                    return;
                }
            }
            modes->setCurrentIndex(doc % modes->count());
            if (!nextFrame() || !exportThroughTheWindow(exported)) {
                state.SkipWithError("an export failed");
                return;
            }
            std::filesystem::remove(exported);
        }
        if (!newAndSettle(state, held, after)) return;
    }
    report(state, start, held, after);
    state.counters["modes"] = modes->count();
}

void BM_TwentyDocumentSitting(benchmark::State& state) { twentyDocumentSitting(state, false); }
BENCHMARK(BM_TwentyDocumentSitting)->Iterations(1)->Unit(benchmark::kMillisecond);

// Run it alone: its start is a process that has shown every mode and exported in each once.
void BM_TwentyDocumentSittingAfterEveryMode(benchmark::State& state) { twentyDocumentSitting(state, true); }
BENCHMARK(BM_TwentyDocumentSittingAfterEveryMode)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
