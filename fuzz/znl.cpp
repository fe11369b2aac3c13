// Fuzz target "znl": arbitrary bytes read as a document by a headless core with a 128 x 128 grid.
// A read either refuses the bytes and leaves the document as it was, or opens a document the
// rest of the program can rely on: a canvas inside the grid, texture 0, a valid display mode.
#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "foundation/ImageData.h"
#include "foundation/Loggin.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzSupport.h"

#include <unistd.h>

namespace {

ZonelApp& core() {
    static ZonelApp* app = [] {
        const std::string root = fuzzsupport::folders().root;
        setenv("ZONELS_AUTO_ANSWER", "yes", 1);  // open too-new files too
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ImageLimits::setMaxBufferBytes(std::size_t(64) << 20);
        // Start-up reads its settings from the working folder: a small grid.
        std::filesystem::create_directories(root + "/work/resources");
        std::ofstream(root + "/work/resources/defaults.txt") << "MaxCanvasWidth = 128\nMaxCanvasHeight = 128\n";
        if (chdir((root + "/work").c_str()) != 0) std::abort();
        ZonelApp& a = ZonelApp::instance();
        a.earlyInit();
        a.init();
        a.mHeadless = true;
        return &a;
    }();
    return *app;
}

std::string documentImage(ZonelApp& a) {
    unsigned char bytes[DocData::kSize];
    a.docData().toBytes(bytes);
    return std::string(reinterpret_cast<char*>(bytes), DocData::kSize) + a.mFilename;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    if (size > (std::size_t(4) << 20)) return 0;
    ZonelApp& a = core();
    const std::string before = documentImage(a);

    // An exactly sized heap copy, so that any read past the end is caught.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    const bool read = a.readDocument(bytes.get(), size, "/nonexistent/fuzz.znl", false);

    if (!read) {
        if (documentImage(a) != before) __builtin_trap();
        return 0;
    }
    const DocData& d = a.docData();
    if (d.cropX0 < 0 || d.cropY0 < 0 || d.cropX1 > ZonelApp::ZONEL_WIDTH || d.cropY1 > ZonelApp::ZONEL_HEIGHT ||
        d.cropX1 < d.cropX0 || d.cropY1 < d.cropY0)
        __builtin_trap();
    if (!a.mTexturer || a.mTexturer->textures.empty()) __builtin_trap();
    if (!a.getCurrentDrawer()) __builtin_trap();
    if (d.hasCustomGlow && (!d.mGlowPatternBuffer || d.mGlowPatternWidth <= 0 || d.mGlowPatternHeight <= 0))
        __builtin_trap();
    if (!(d.zoom > 0.0f)) __builtin_trap();
    return 0;
}
