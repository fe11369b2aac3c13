// Feeds arbitrary bytes as a display-mode state blob: through the shared framing, the payload
// readers and the Standard mode's loadData. Nothing may read outside the blob, a refused blob
// must leave it untouched, and the read position never passes its end.
#include "drawers/ZonelDrawer.h"
#include "foundation/UtilBytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"

namespace {

ZonelDrawer& standardMode() {
    static ZonelDrawer* mode = new ZonelDrawer();  // headless: a do-nothing panel
    return *mode;
}

// Reads fields the way a mode with a payload would, in an order taken from the version byte.
void readPayload(const std::vector<char>& bytes) {
    BlobReader in;
    unsigned char version = 0;
    const int size = static_cast<int>(bytes.size());
    if (!ZonelDrawer::openStateBlob(bytes.data(), size, in, version)) {
        if (size >= 5) std::abort();
        return;
    }
    float f = 0.0f;
    int i = 0;
    unsigned int u = 0;
    unsigned char c = 0;
    QMath::Vec4 v;
    for (int field = 0; field < 64 && in.ok(); ++field) {
        switch ((version + field) % 5) {
            case 0: ZonelDrawer::read(f, in); break;
            case 1: ZonelDrawer::read(i, in); break;
            case 2: ZonelDrawer::read(u, in); break;
            case 3: ZonelDrawer::read(c, in); break;
            default: ZonelDrawer::read(v, in); break;
        }
        if (in.position() > in.size()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    if (size > (1u << 20)) return 0;
    // An exactly sized heap copy, so that any read past the end is caught.
    std::vector<char> bytes(data, data + size);
    const std::vector<char> original = bytes;

    readPayload(bytes);

    int position = -7;
    const bool loaded = standardMode().loadData(bytes.empty() ? nullptr : bytes.data(), position, static_cast<int>(size));
    if (size < 5) {
        if (loaded || bytes != original || position != -7) std::abort();
    } else {
        if (!loaded) std::abort();
        if (position < 0 || static_cast<size_t>(position) > size) std::abort();
        if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0) std::abort();
        if (std::memcmp(bytes.data() + 4, original.data() + 4, size - 4) != 0) std::abort();
    }
    return 0;
}
