// Fuzz target "zonture": arbitrary bytes as a "ZontureData" block. Nothing may read outside the
// block, the library always keeps texture 0, and whatever was read writes back identically:
// write, read, write gives the same bytes twice.
#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "foundation/ImageData.h"
#include "foundation/Loggin.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include <vector>

namespace {

Texturer& library() {
    static Texturer* texturer = [] {
        ImageLimits::setMaxBufferBytes(std::size_t(64) << 20);
        return new Texturer();
    }();
    return *texturer;
}

std::vector<unsigned char> written(Texturer& t) {
    unsigned int length = 0;
    std::unique_ptr<unsigned char[]> data(t.createSaveData(length, "/documents"));
    if (!data) __builtin_trap();
    return std::vector<unsigned char>(data.get(), data.get() + length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    if (size > (std::size_t(4) << 20)) return 0;
    Texturer& t = library();
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    t.fromData(bytes.get(), static_cast<unsigned int>(size));
    if (t.textures.empty() || t.current != 0) __builtin_trap();

    std::vector<unsigned char> first = written(t);
    if (!t.fromData(first.data(), static_cast<unsigned int>(first.size()))) __builtin_trap();
    if (written(t) != first) __builtin_trap();
    return 0;
}
