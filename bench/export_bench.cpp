// The exports and the image import of the core.
//
// PNG: a Standard canvas of 512 x 512 opaque cells (one in 16 outlined with six edge lines, the
// glow off) exported through the tiled export at the zoom that makes its larger side 8192 pixels
// (8192 x 7087, 56 tiles), oversampling 1: from exportImage through every export tick (the GL
// context current, as the canvas widget has it) until the saving thread has written the file.
// The baseline, in the same run and outside the timed part, encodes an 8192 x 8192 RGBA buffer
// with libpng directly (default compression and filters, written to a file); its picture is the
// export's own, repeated to fill the square, so that both compress the same kind of image.
// The saving thread encodes each row of tiles while the next one renders.
// Counters: "render_ms" (until the last tile is rendered), "write_ms" (what the saving thread
// still had to write after it), "libpng_ms", "x_libpng" (the export's time over the baseline's) and
// "x_libpng_per_pixel" (the same per pixel: the export has fewer pixels than the baseline).
//
// XML and CSV: the same 512 x 512 document written to a file; "MB" is the file's size.
//
// Import: a 4096 x 4096 picture (smooth gradients with noise, opaque) imported into the Standard
// mode one to one (the 512 x 512 corner), scaled and sampled at scale 0.125 (443 x 512 cells).
// The picture is made in memory as the image readers hand it over; decoding is measured with
// the image readers.
//
// Every file is written under the run's temporary folder, which goes when the program ends.

#include "BenchSupport.h"

#include "foundation/ImageData.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::prepare;
using bench::Stage;

constexpr int kCanvas = 512;
constexpr int kExportSide = 8192;
constexpr int kImportSide = 4096;
constexpr float kImportScale = 0.125f;

ZonelApp& app() { return ZonelApp::instance(); }

double fileMegabytes(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0.0 : static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The benchmark document: 512 x 512 opaque cells, one cell in 16 outlined with six edge lines,
// glow off.
void exportDocument() {
    Stage::get().document(kCanvas);
    ZonelApp& a = app();
    a.docData().glowDisabled = true;
    for (int row = 0; row < kCanvas; ++row)
        for (int col = 0; col < kCanvas; ++col) {
            if (col % 4 != 0 || row % 4 != 0) continue;
            const std::size_t cell = std::size_t(col) + std::size_t(row) * std::size_t(ZonelApp::ZONEL_WIDTH);
            for (int k = 0; k < 6; ++k) {
                const std::size_t slot = cell * ZonelApp::kLinesPerZonel + std::size_t(k);
                a.mLineWidths[slot] = 24;
                a.mLineColors[slot] = 0xFF000000u | (std::uint32_t(col) << 8) | std::uint32_t(row & 0xFF);
            }
        }
    a.mHasLines = true;
}

std::size_t edgeLines() { return std::size_t(kCanvas / 4) * (kCanvas / 4) * 6; }

// The zoom at which the canvas's larger side is kExportSide pixels.
float exportZoom() {
    const QMath::Vec3 one = app().getExportSizeForResolution(1.0f);
    return float(kExportSide) / std::max(one.x, one.y);
}

// Seconds of one whole export (start, every tile, then the saving thread's file) and of its
// rendering part (until the last tile is in the buffer); negative when the export was refused
// or the file was not written.
struct ExportTimes {
    double total = -1.0;
    double render = -1.0;
};

ExportTimes runExport(const std::string& path, float zoom, int oversampling) {
    ZonelApp& a = app();
    bench::QuietStdout quiet;  // one progress line per tile
    ExportTimes times;
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (!a.exportImage(path, zoom, oversampling, false)) return times;
    double render = -1.0;
    while (a.exportNextPiece()) {
        if (render < 0.0 && a.mExportTileY >= a.mExportTilesY) render = since();
        if (a.mSavingImage.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double total = since();
    if (a.mExportFailed.load(std::memory_order_acquire)) return times;
    times.total = total;
    times.render = render;
    return times;
}

// The baseline's picture: an 8192 x 8192 RGBA buffer filled with the exported picture (rows top
// down) repeated. Null, with the reason, when the file cannot be read.
std::unique_ptr<std::vector<unsigned char>> referencePicture(const std::string& path, std::string* failure) {
    // Read with libpng: the picture is larger than Qt's image readers accept by default.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> exported;
    if (png_image_begin_read_from_file(&image, path.c_str())) {
        image.format = PNG_FORMAT_RGBA;
        exported.resize(std::size_t(image.width) * image.height * 4);
        if (!png_image_finish_read(&image, nullptr, exported.data(), 0, nullptr)) exported.clear();
    }
    png_image_free(&image);
    const int w = int(image.width), h = int(image.height);
    if (exported.empty() || w < 1 || h < 1) {
        *failure = "the exported file could not be read";
        return nullptr;
    }
    auto pixels = std::make_unique<std::vector<unsigned char>>(std::size_t(kExportSide) * kExportSide * 4);
    for (int y = 0; y < kExportSide; ++y) {
        const unsigned char* from = exported.data() + std::size_t(y % h) * std::size_t(w) * 4;
        unsigned char* to = pixels->data() + std::size_t(y) * kExportSide * 4;
        for (int x = 0; x < kExportSide; x += w) {
            const int across = std::min(w, kExportSide - x);
            std::copy(from, from + std::size_t(across) * 4, to + std::size_t(x) * 4);
        }
    }
    return pixels;
}

// libpng with its default compression and filters: 8-bit RGBA, rows top down, into a file.
bool encodePng(const char* path, const unsigned char* rgba, int width, int height) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::size_t row = 0; row < std::size_t(height); ++row) png_write_row(png, rgba + row * std::size_t(width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// range(0): oversampling. One export takes many seconds on a software rasteriser, so each case
// runs once, after a small export that prepares the export's GL resources.
void BM_ExportPNG(benchmark::State& state) {
    if (!prepare(state)) return;
    const int oversampling = int(state.range(0));
    const std::string path = bench::gFolders.file("export.png");
    Stage::get().document(4);
    if (runExport(path, 4.0f, oversampling).total < 0.0) {
        state.SkipWithError("the warm-up export was refused or its file not written");
        return;
    }
    exportDocument();
    const float zoom = exportZoom();
    double total = 0.0, render = 0.0;
    for (auto _ : state) {
        const ExportTimes times = runExport(path, zoom, oversampling);
        if (times.total < 0.0) {
            state.SkipWithError("the export was refused or its file not written");
            return;
        }
        total += times.total;
        render += times.render;
        state.SetIterationTime(times.total);
    }
    ZonelApp& a = app();
    const double pixels = double(a.mExportWidth) * a.mExportHeight;
    state.counters["width"] = a.mExportWidth;
    state.counters["height"] = a.mExportHeight;
    state.counters["tiles"] = a.mExportTilesX * a.mExportTilesY;
    state.counters["MB"] = fileMegabytes(path);
    if (state.iterations() > 0) {
        state.counters["render_ms"] = render / double(state.iterations()) * 1000.0;
        state.counters["write_ms"] = (total - render) / double(state.iterations()) * 1000.0;
    }

    // The baseline, outside the timed part: libpng encoding 8192 x 8192 pixels of this picture.
    std::string failure;
    const auto picture = referencePicture(path, &failure);
    std::filesystem::remove(path);
    if (!picture) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const std::string baseline = bench::gFolders.file("libpng.png");
    bool encoded = false;
    const double libpng = bench::secondsOf([&] { encoded = encodePng(baseline.c_str(), picture->data(), kExportSide, kExportSide); });
    state.counters["libpng_ms"] = libpng * 1000.0;
    state.counters["libpng_MB"] = fileMegabytes(baseline);
    std::filesystem::remove(baseline);
    if (!encoded) {
        state.SkipWithError("libpng could not write the baseline");
        return;
    }
    if (state.iterations() > 0 && libpng > 0.0 && pixels > 0.0) {
        const double ratio = total / double(state.iterations()) / libpng;
        state.counters["x_libpng"] = ratio;
        state.counters["x_libpng_per_pixel"] = ratio * double(kExportSide) * kExportSide / pixels;
    }
}

void BM_ExportXML(benchmark::State& state) {
    if (!prepare(state)) return;
    exportDocument();
    const std::string path = bench::gFolders.file("export.xml");
    for (auto _ : state)
        if (!app().exportToXML(path)) state.SkipWithError("the XML was not written");
    state.counters["cells"] = double(kCanvas) * kCanvas;
    state.counters["lines"] = double(edgeLines());
    state.counters["MB"] = fileMegabytes(path);
    std::filesystem::remove(path);
}

void BM_ExportCSV(benchmark::State& state) {
    if (!prepare(state)) return;
    exportDocument();
    const std::string path = bench::gFolders.file("export.csv");
    for (auto _ : state)
        if (!app().exportCSV(path)) state.SkipWithError("the CSV was not written");
    state.counters["cells"] = double(kCanvas) * kCanvas;
    state.counters["MB"] = fileMegabytes(path);
    std::filesystem::remove(path);
}

// The import's picture, made once: what the image readers hand over (RGBA rows, top down).
const ImageData& importPicture() {
    struct Picture {
        ImageData data;
        Picture() {
            const std::size_t bytes = std::size_t(kImportSide) * kImportSide * 4;
            data.bufferRaw = new unsigned char[bytes];
            data.width = data.height = kImportSide;
            data.aspect = 1.0f;
            data.loaded = true;
            data.fileName = "generated";
            std::mt19937 random(11);
            for (int y = 0; y < kImportSide; ++y)
                for (int x = 0; x < kImportSide; ++x) {
                    unsigned char* p = data.bufferRaw + (std::size_t(y) * kImportSide + std::size_t(x)) * 4;
                    const unsigned noise = random() & 31;
                    p[0] = static_cast<unsigned char>(x * 224 / kImportSide + noise);
                    p[1] = static_cast<unsigned char>(y * 224 / kImportSide + noise);
                    p[2] = static_cast<unsigned char>((x + y) * 112 / kImportSide + noise);
                    p[3] = 255;
                }
        }
        ~Picture() { data.destroy(); }
    };
    static Picture picture;
    return picture.data;
}

void BM_Import(benchmark::State& state, ZonelApp::ImportMode mode) {
    if (!prepare(state)) return;
    const ImageData& picture = importPicture();
    ZonelApp& a = app();
    {
        bench::QuietStdout quiet;  // one line per import
        a.newFile();
        ZonelApp::seedImportJitter(1);
        for (auto _ : state) a.importImage(picture, mode, kImportScale);
    }
    state.counters["cols"] = a.docData().cropX1;
    state.counters["rows"] = a.docData().cropY1;
    state.counters["image_pixels"] = double(kImportSide) * kImportSide;
}

}  // namespace

BENCHMARK(BM_ExportPNG)
    ->ArgName("oversampling")
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ExportXML)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportCSV)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Import, OneToOne, ZonelApp::OneToOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Import, Scaled, ZonelApp::Scaled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Import, Sampled, ZonelApp::Sampled)->Unit(benchmark::kMillisecond)->UseRealTime();
