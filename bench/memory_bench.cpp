// Resident memory once the document lets go of a large picture: a 4096 x 4096 JPEG given as a
// texture (and, where the document goes, as the canvas image too), drawn with the canvas's
// resource set and the export's; then New, the texture's removal, or the read of another
// document, and the canvas's next frame.
//
// "base_MB" is the process's resident memory before any large picture came (the core started and
// both sets drawn with, once per run), "held_MB" with the picture, "after_MB" once it was let go
// and "trim_MB" after malloc_trim(0) on top; "x_base" is after_MB over base_MB, in the same run.
// The picture is given and let go of twice: the second time shows whether anything piles up.
//
// Runs off screen (QOffscreenSurface) under Xvfb. Memory, not time, is what it measures.

#include "BenchSupport.h"

#include "core/Texturer.h"

#include <QImage>
#include <QString>

#include <fstream>
#include <string>

#include <malloc.h>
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

enum Case { New, Remove, Read };

void BM_MemoryAfterLettingGo(benchmark::State& state) {
    if (!bench::prepare(state)) return;
    const Case which = Case(state.range(0));
    state.SetLabel(which == New ? "New" : which == Remove ? "texture removed" : "other document read");
    ZonelApp& app = ZonelApp::instance();
    const double base = baseMB();
    double held = 0.0, after = 0.0, trimmed = 0.0;
    for (auto _ : state) {
        bench::QuietStdout quiet;
        app.newFile();
        drawWithBothSets();
        if (!app.mTexturer->addImage(largePicture())) state.SkipWithError("the texture was refused");
        if (which != Remove) app.loadCanvasImage(largePicture());
        drawWithBothSets();
        held = residentMB();
        if (which == New) app.newFile();
        if (which == Remove) app.mTexturer->removeTexture(1);
        if (which == Read && !app.read(otherDocument(), false)) state.SkipWithError("the document was not read");
        app.setGLContext(ZonelApp::ContextMain);  // the canvas's next frame
        glFinish();
        after = residentMB();
        malloc_trim(0);
        trimmed = residentMB();
    }
    state.counters["base_MB"] = base;
    state.counters["held_MB"] = held;
    state.counters["after_MB"] = after;
    state.counters["trim_MB"] = trimmed;
    state.counters["x_base"] = base > 0.0 ? after / base : 0.0;
}
BENCHMARK(BM_MemoryAfterLettingGo)->Arg(New)->Arg(Remove)->Arg(Read)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
