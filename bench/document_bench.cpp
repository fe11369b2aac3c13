// The document file: save and read of a 512 x 512 document with every cell coloured and six edge
// lines on every cell, each beside a plain fwrite / fread of the same number of bytes in the same
// run (the counters "x_fwrite" / "x_fread" are the ratios; "x_fwrite_sync"
// compares with fwrite followed by fdatasync, which the atomic save also does); and the
// "ZontureData" block written and read with one 4096 x 4096 texture.
//
// Saves are autosaves (save("")): the same writer through QSaveFile, without the preference
// writes of a named save.

#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "foundation/HeapTrim.h"
#include "foundation/UtilImages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchFolders.h"

namespace {

std::string gRoot;

ZonelApp& core() {
    static ZonelApp* app = [] {
        HeapTrim::keepLargeBlocksApart();  // as the program starts
        static const bench::IsolatedFolders folders;
        gRoot = folders.root();
        if (gRoot.empty()) std::abort();
        std::filesystem::create_directories(gRoot + "/work/resources");
        std::ofstream(gRoot + "/work/resources/defaults.txt") << "MaxCanvasWidth = 512\nMaxCanvasHeight = 512\n";
        if (chdir((gRoot + "/work").c_str()) != 0) std::abort();
        ZonelApp& a = ZonelApp::instance();
        a.earlyInit();
        a.init();
        a.mHeadless = true;
        a.docData().cropX1 = a.docData().cropY1 = 512;
        for (std::size_t i = 0; i < ZonelApp::cellCount(); ++i) {
            Zonel& z = a.mZonels[i];
            z.color[0] = static_cast<unsigned char>(i);
            z.color[1] = static_cast<unsigned char>(i >> 8);
            z.color[2] = 90;
            z.color[3] = 255;
            for (int k = 0; k < 6; ++k) {
                a.mLineColors[i * ZonelApp::kLinesPerZonel + std::size_t(k)] = 0xFF000000u | std::uint32_t(i + k);
                a.mLineWidths[i * ZonelApp::kLinesPerZonel + std::size_t(k)] = 20;
            }
        }
        return &a;
    }();
    return *app;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// fwrite of n bytes to a new file, as the baseline; the best of a few runs. With sync the data
// is also flushed to the disk, as the atomic save does before it replaces the old file.
double fwriteSeconds(const std::vector<char>& bytes, const std::string& path, bool sync) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        if (sync) fdatasync(fileno(f));
        std::fclose(f);
        best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

double freadSeconds(std::size_t size, const std::string& path) {
    std::vector<char> bytes(size);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, size, f));
        std::fclose(f);
        best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

void BM_SaveDocument512(benchmark::State& state) {
    ZonelApp& a = core();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!a.save("")) state.SkipWithError("save failed");
        total += seconds(std::chrono::steady_clock::now() - start);
    }
    const std::size_t size = std::filesystem::file_size(ZonelApp::getAutosaveName());
    const std::vector<char> same(size, 'z');
    const double mean = total / double(state.iterations());
    state.counters["bytes"] = double(size);
    state.counters["x_fwrite"] = mean / fwriteSeconds(same, gRoot + "/fwrite.bin", false);
    state.counters["x_fwrite_sync"] = mean / fwriteSeconds(same, gRoot + "/fwrite.bin", true);
}
BENCHMARK(BM_SaveDocument512)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReadDocument512(benchmark::State& state) {
    ZonelApp& a = core();
    if (!std::filesystem::exists(ZonelApp::getAutosaveName())) a.save("");
    const std::size_t size = std::filesystem::file_size(ZonelApp::getAutosaveName());
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!a.read("", false)) state.SkipWithError("read failed");
        total += seconds(std::chrono::steady_clock::now() - start);
    }
    state.counters["bytes"] = double(size);
    state.counters["x_fread"] = (total / double(state.iterations())) / freadSeconds(size, ZonelApp::getAutosaveName());
}
BENCHMARK(BM_ReadDocument512)->Unit(benchmark::kMillisecond)->Iterations(10);

// A small document (36 x 36 cells, as a new one) read from memory into the 512 x 512 grid: the
// read replaces the whole document, so what it costs beyond its own bytes is the reset of the
// grid. Reported beside fread of the same bytes ("x_fread"), and the document's cells per second.
void BM_ReadSmallDocument(benchmark::State& state) {
    ZonelApp& a = core();
    const std::string path = gRoot + "/small.znl";
    static std::vector<unsigned char> bytes = [&] {
        a.newFile();
        for (int i = 0; i < 36 * 36; ++i) a.mZonels[i % 36 + (i / 36) * ZonelApp::ZONEL_WIDTH].color[3] = 255;
        if (!a.save(path)) std::abort();
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }();
    std::vector<unsigned char> copy;
    double total = 0.0;
    for (auto _ : state) {
        copy = bytes;  // the reader takes the bytes as its own
        const auto start = std::chrono::steady_clock::now();
        if (!a.readDocument(copy.data(), copy.size(), path, false)) state.SkipWithError("read failed");
        total += seconds(std::chrono::steady_clock::now() - start);
    }
    state.counters["bytes"] = double(bytes.size());
    state.counters["x_fread"] = (total / double(state.iterations())) / freadSeconds(bytes.size(), path);
}
BENCHMARK(BM_ReadSmallDocument)->Unit(benchmark::kMillisecond)->Iterations(50);

// One 4096 x 4096 texture with its PNG file bytes.
Texturer& bigLibrary() {
    static Texturer* library = [] {
        core();
        const int side = 4096;
        std::vector<unsigned char> pixels(std::size_t(side) * side * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 31) ^ (i >> 13));
        unsigned int size = 0;
        unsigned char* png = Util::compressImage(pixels.data(), side, side, "PNG", size);
        const std::string path = gRoot + "/big.png";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(png), size);
        delete[] png;
        auto* t = new Texturer();
        t->replaceImage(0, path);
        return t;
    }();
    return *library;
}

void BM_ZontureWrite4096(benchmark::State& state) {
    Texturer& t = bigLibrary();
    unsigned int length = 0;
    for (auto _ : state) {
        unsigned char* data = t.createSaveData(length, gRoot);
        benchmark::DoNotOptimize(data);
        delete[] data;
    }
    state.counters["bytes"] = double(length);
}
BENCHMARK(BM_ZontureWrite4096)->Unit(benchmark::kMillisecond);

void BM_ZontureRead4096(benchmark::State& state) {
    unsigned int length = 0;
    unsigned char* data = bigLibrary().createSaveData(length, gRoot);
    Texturer reader;
    for (auto _ : state)
        if (!reader.fromData(data, length)) state.SkipWithError("read failed");
    delete[] data;
    state.counters["bytes"] = double(length);
}
BENCHMARK(BM_ZontureRead4096)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
