// Resident memory once the document lets go of large pictures: a 4096 x 4096 JPEG given as a
// texture (and, where the document goes, as the canvas image too), or eight 2000 x 2000 PNGs of
// noise given as textures, drawn with the canvas's resource set and the export's; then New, the
// texture's removal, or the read of another document, and the canvas's next frame.
//
// "base_MB" is the process's resident memory before any large picture came (the core started and
// both sets drawn with, once per run), "held_MB" with the pictures, "after_MB" once they were let
// go and the canvas drew its next frame, and "trim_MB" after the trim the program then runs
// (HeapTrim::now); "x_base" is trim_MB over base_MB, in the same run. The picture is given and
// let go of twice: the second time shows whether anything piles up.
//
// The trim's time: "trim_ms", against the canvas's next frame in the same run ("frame_ms", the
// frame in which the GL lets go of the textures); "x_frame" is their ratio, and "x_60Hz" the trim
// in frames of a 60 Hz display. Above 1 the trim would cost the user a frame: the program runs
// it on a pool thread.
//
// Runs off screen (QOffscreenSurface) under Xvfb. Memory, not time, is what it measures.

#include "BenchSupport.h"

#include "core/Texturer.h"
#include "foundation/HeapTrim.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

constexpr int kSide = 4096;

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A smooth picture (quick to encode and decode), written as a JPEG once.
const std::string& largePicture() {
    static const std::string path = [] {
        QImage image(kSide, kSide, QImage::Format_RGB32);
        for (int y = 0; y < kSide; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < kSide; ++x) row[x] = qRgb(x * 255 / kSide, y * 255 / kSide, ((x + y) / 16) & 0xFF);
        }
        const std::string file = bench::gFolders.file("large.jpg");
        image.save(QString::fromStdString(file), "JPG", 90);
        return file;
    }();
    return path;
}

// Noise (which no encoder shrinks, and whose buffers the heap cannot share), written as a PNG once.
const std::string& noisyPicture() {
    static const std::string path = [] {
        constexpr int side = 2000;
        QImage image(side, side, QImage::Format_RGB32);
        std::uint32_t state = 12345;
        for (int y = 0; y < side; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < side; ++x) {
                state = state * 1664525u + 1013904223u;
                row[x] = 0xFF000000u | (state >> 8);
            }
        }
        const std::string file = bench::gFolders.file("noise.png");
        image.save(QString::fromStdString(file), "PNG", 100);
        return file;
    }();
    return path;
}

// A document without textures or canvas image to read.
const std::string& otherDocument() {
    static const std::string path = [] {
        const std::string file = bench::gFolders.file("other.znl");
        bench::QuietStdout quiet;
        ZonelApp::instance().newFile();
        ZonelApp::instance().save(file);
        return file;
    }();
    return path;
}

// The export's set and the canvas's drawn with: their textures uploaded.
void drawWithBothSets() {
    ZonelApp& app = ZonelApp::instance();
    app.setGLContext(ZonelApp::ContextExport);
    app.setGLContext(ZonelApp::ContextMain);
    glFinish();
}

// The resident memory of the started core, both sets drawn with, before any large picture.
double baseMB() {
    static const double base = [] {
        largePicture();
        noisyPicture();
        otherDocument();
        {
            bench::QuietStdout quiet;
            ZonelApp::instance().newFile();
            drawWithBothSets();
        }
        return residentMB();
    }();
    return base;
}

enum Case { New, Remove, Read, ManyNew };
constexpr int kMany = 8;

void BM_MemoryAfterLettingGo(benchmark::State& state) {
    if (!bench::prepare(state)) return;
    const Case which = Case(state.range(0));
    state.SetLabel(which == New      ? "New"
                   : which == Remove ? "texture removed"
                   : which == Read   ? "other document read"
                                     : "eight textures, New");
    ZonelApp& app = ZonelApp::instance();
    const double base = baseMB();
    double held = 0.0, after = 0.0, trimmed = 0.0, frame = 0.0, trim = 0.0;
    for (auto _ : state) {
        bench::QuietStdout quiet;
        app.newFile();
        drawWithBothSets();
        if (which == ManyNew) {
            for (int i = 0; i < kMany; ++i)
                if (!app.mTexturer->addImage(noisyPicture())) state.SkipWithError("a texture was refused");
        } else {
            if (!app.mTexturer->addImage(largePicture())) state.SkipWithError("the texture was refused");
            if (which != Remove) app.loadCanvasImage(largePicture());
        }
        drawWithBothSets();
        held = residentMB();
        if (which == New || which == ManyNew) app.newFile();
        if (which == Remove) app.mTexturer->removeTexture(1);
        if (which == Read && !app.read(otherDocument(), false)) state.SkipWithError("the document was not read");
        frame = bench::secondsOf([&] {  // the canvas's next frame
            app.setGLContext(ZonelApp::ContextMain);
            app.draw();
            glFinish();
        });
        after = residentMB();
        trim = bench::secondsOf([] { HeapTrim::now(); });
        trimmed = residentMB();
    }
    state.counters["base_MB"] = base;
    state.counters["held_MB"] = held;
    state.counters["after_MB"] = after;
    state.counters["trim_MB"] = trimmed;
    state.counters["x_base"] = base > 0.0 ? trimmed / base : 0.0;
    state.counters["frame_ms"] = frame * 1000.0;
    state.counters["trim_ms"] = trim * 1000.0;
    state.counters["x_frame"] = frame > 0.0 ? trim / frame : 0.0;
    state.counters["x_60Hz"] = trim * 60.0;  // frames of a 60 Hz display
}
BENCHMARK(BM_MemoryAfterLettingGo)
    ->Arg(New)
    ->Arg(Remove)
    ->Arg(Read)
    ->Arg(ManyNew)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
