// The canvas's textures uploaded again, as after any change of the library (an edit of one
// texture, a texture given or removed marks every texture of the set): ZonelApp::genZonture over
// four 1024 x 1024 textures given as files, whose mip levels were made with their pictures off the
// GUI thread and are kept. The baseline builds the same four textures' levels with GLU
// (gluBuild2DMipmaps) into textures of its own, as every such change did before the levels were
// kept; "glu_ms" is its time and "x_glu" the kept upload's time over it, in the same run.
//
// Runs off screen (QOffscreenSurface) under Xvfb.

#include "BenchSupport.h"

#include "core/Texturer.h"

#include <QImage>
#include <QString>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 1024;
constexpr int kTextures = 4;

// Noisy opaque pictures, written as PNG files once.
const std::vector<std::string>& textureFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> made;
        std::mt19937 random(7);
        for (int t = 0; t < kTextures; ++t) {
            QImage image(kSide, kSide, QImage::Format_RGBA8888);
            for (int y = 0; y < kSide; ++y) {
                uchar* row = image.scanLine(y);
                for (int x = 0; x < kSide * 4; ++x) row[x] = (x & 3) == 3 ? 255 : uchar(random() & 0xFF);
            }
            const std::string path = bench::gFolders.file("texture" + std::to_string(t) + ".png");
            image.save(QString::fromStdString(path), "PNG");
            made.push_back(path);
        }
        return made;
    }();
    return files;
}

void BM_GenZontureFourTextures1024(benchmark::State& state) {
    if (!bench::prepare(state)) return;
    ZonelApp& app = ZonelApp::instance();
    Texturer& library = *app.mTexturer;
    {
        bench::QuietStdout quiet;
        library.clearAll();
        library.addImage("");
        for (const std::string& file : textureFiles())
            if (!library.addImage(file)) state.SkipWithError("a texture was refused");
    }
    std::vector<GLuint> names(library.textures.size(), 0);
    glGenTextures(GLsizei(names.size()), names.data());
    auto glu = [&] {
        for (std::size_t i = 0; i < library.textures.size(); ++i) {
            const Texturer::Zonture& z = library.textures[i];
            glBindTexture(GL_TEXTURE_2D, names[i]);
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, z.bufferW, z.bufferH, GL_RGBA, GL_UNSIGNED_BYTE,
                              z.croppedBuffer);
        }
        glFinish();
    };
    auto kept = [&] {
        app.refreshZonture();
        app.genZonture();
        glFinish();
    };
    kept();  // texture names made
    double keptTotal = 0.0, gluTotal = 0.0;
    for (auto _ : state) {
        const double seconds = bench::secondsOf(kept);
        keptTotal += seconds;
        state.SetIterationTime(seconds);
        gluTotal += bench::secondsOf(glu);
    }
    glDeleteTextures(GLsizei(names.size()), names.data());
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["glu_ms"] = benchmark::Counter(gluTotal * 1000.0 / iterations);
    state.counters["x_glu"] = benchmark::Counter(gluTotal > 0 ? keptTotal / gluTotal : 0.0);
}
BENCHMARK(BM_GenZontureFourTextures1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
