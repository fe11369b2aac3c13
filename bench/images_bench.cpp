// Picture loading: Util::loadImage and Util::loadWholePicture (the decoding of a picture the user
// gives, which also checks that a JPEG is whole) of a 4096 x 4096 PNG and JPEG, each timed beside
// QImage's own load of the same file in the same run (the "ratio" counter is the loader's time over
// Qt's), and the Photoshop reader on a 4096 x 4096 RLE RGB file. The inputs are written into a
// temporary folder at start.
//
// A canvas picture: a 6000 x 6000 photograph-like JPEG given as the canvas image, made ready for
// the document the two ways a picture can be: decoded whole and encoded as a PNG copy, or decoded
// whole with the file's own bytes kept as the copy. Both are timed in each iteration; the reported
// time is the kept bytes', the "ratio" counter is the kept bytes' time over the PNG copy's.

#include "foundation/ImageData.h"
#include "foundation/PsdReader.h"
#include "foundation/UtilImages.h"

// The test writers, compiled into this program.
#include "../tests/support/ImageFixtures.cpp"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSide = 4096;

struct Inputs {
    QTemporaryDir dir;
    std::string png;
    std::string jpeg;
    ImageFixtures::Bytes psd;

    Inputs() {
        const std::string root = dir.path().toStdString();
        // The program's log goes to the temporary folder as well.
        setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        png = root + "/big.png";
        jpeg = root + "/big.jpg";
        const ImageFixtures::Picture pattern = ImageFixtures::makePattern(kSide, kSide, true);
        ImageFixtures::writeFile(png, ImageFixtures::writeWithQt(pattern, "png", QImage::Format_ARGB32));
        ImageFixtures::JpegOptions options;
        options.quality = 90;
        ImageFixtures::writeFile(jpeg, ImageFixtures::writeJpeg(ImageFixtures::makeSmoothPattern(kSide, kSide), options));
        ImageFixtures::PsdOptions psdOptions;  // version 1, 8-bit RGB, RLE
        psd = ImageFixtures::writePsd(ImageFixtures::opaqueOf(pattern), psdOptions);
    }
};

Inputs& inputs() {
    static Inputs in;
    return in;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each iteration loads the file with QImage and with the loader; the reported time is the
// loader's.
template <typename Loader>
void loadBesideQt(benchmark::State& state, const std::string& path, Loader load) {
    double qtTotal = 0, utilTotal = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        QImage qt(QString::fromStdString(path));
        benchmark::DoNotOptimize(qt.constBits());
        qtTotal += seconds(start);
        if (qt.isNull()) state.SkipWithError("Qt could not load the input");

        start = std::chrono::steady_clock::now();
        ImageData image = load(path);
        benchmark::DoNotOptimize(image.bufferRaw);
        const double util = seconds(start);
        utilTotal += util;
        state.SetIterationTime(util);
        if (!image.loaded) state.SkipWithError("the loader failed");
        image.destroy();
    }
    state.counters["qimage_ms"] = benchmark::Counter(qtTotal * 1000.0 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(qtTotal > 0 ? utilTotal / qtTotal : 0.0);
}

ImageData loadImage(const std::string& path) { return Util::loadImage(path, false); }
ImageData loadWhole(const std::string& path) { return Util::loadWholePicture(path, false); }

void BM_LoadImagePng(benchmark::State& state) { loadBesideQt(state, inputs().png, loadImage); }
void BM_LoadImageJpeg(benchmark::State& state) { loadBesideQt(state, inputs().jpeg, loadImage); }
void BM_LoadWholePicturePng(benchmark::State& state) { loadBesideQt(state, inputs().png, loadWhole); }
void BM_LoadWholePictureJpeg(benchmark::State& state) { loadBesideQt(state, inputs().jpeg, loadWhole); }

struct PhotoInput {
    QTemporaryDir dir;
    std::string jpeg;

    PhotoInput() {
        inputs();  // the log's folder
        jpeg = dir.path().toStdString() + "/photo.jpg";
        ImageFixtures::JpegOptions options;
        options.quality = 90;
        ImageFixtures::writeFile(jpeg, ImageFixtures::writeJpeg(ImageFixtures::makeNoisyPhoto(6000, 6000), options));
    }
};

PhotoInput& photo() {
    static PhotoInput in;
    return in;
}

// The picture and the bytes a document keeps for it, or false.
bool pictureWithPngCopy(const std::string& path) {
    ImageData image = Util::loadWholePicture(path, false);
    unsigned int size = 0;
    unsigned char* copy = image.loaded ? Util::compressImage(image.bufferRaw, image.width, image.height, "PNG", size) : nullptr;
    benchmark::DoNotOptimize(copy);
    const bool made = copy != nullptr;
    delete[] copy;
    image.destroy();
    return made;
}

bool pictureWithItsOwnBytes(const std::string& path) {
    ImageData image = Util::loadWholePicture(path, true);
    const bool made = image.loaded && image.fileBuffer &&
                      Util::ownBytesServeDocument(reinterpret_cast<const unsigned char*>(image.fileBuffer), image.fileLength);
    benchmark::DoNotOptimize(image.fileBuffer);
    image.destroy();
    return made;
}

void BM_CanvasPicture6000(benchmark::State& state) {
    const std::string& path = photo().jpeg;
    double pngTotal = 0, keptTotal = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!pictureWithPngCopy(path)) state.SkipWithError("no PNG copy");
        pngTotal += seconds(start);

        start = std::chrono::steady_clock::now();
        if (!pictureWithItsOwnBytes(path)) state.SkipWithError("the file's bytes can't serve");
        const double kept = seconds(start);
        keptTotal += kept;
        state.SetIterationTime(kept);
    }
    state.counters["png_copy_ms"] = benchmark::Counter(pngTotal * 1000.0 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(pngTotal > 0 ? keptTotal / pngTotal : 0.0);
}

void BM_PsdReaderRleRgb(benchmark::State& state) {
    const ImageFixtures::Bytes& psd = inputs().psd;
    for (auto _ : state) {
        QImage image;
        if (!PsdReader::decode(psd.data(), psd.size(), &image)) state.SkipWithError("PSD reader failed");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(psd.size()));
    state.counters["file_MB"] = benchmark::Counter(double(psd.size()) / (1 << 20));
}

}  // namespace

BENCHMARK(BM_LoadImagePng)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImageJpeg)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWholePicturePng)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWholePictureJpeg)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasPicture6000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsdReaderRleRgb)->Unit(benchmark::kMillisecond);
