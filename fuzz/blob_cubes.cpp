// Feeds arbitrary bytes to the Cubes mode as its state blob. Nothing may read outside the blob,
// the read position never passes its end, and every light value stays finite and in range.
#include "modes/CubeDrawer.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzzsupport::inRange;
    fuzzsupport::startInput();
    static CubeDrawer* mode = new CubeDrawer(nullptr);  // a do-nothing panel
    if (size > (1u << 16)) return 0;
    const bool version0 = size >= 5 && data[4] == 0;
    const bool loaded = fuzzsupport::loadBlobChecked(*mode, data, size, version0 ? 5 : 89);
    if (version0 && !loaded) std::abort();
    for (int i = 0; i < 3; ++i) {
        const QMath::Vec4& c = mode->lightColor[i];
        if (!inRange(mode->lightLocality[i], 0.0f, 1.0f) || !inRange(mode->lightPos[i].r, -1.0f, 1.0f) ||
            !inRange(mode->lightPos[i].g, -1.0f, 1.0f) || !inRange(c.r, 0.0f, 1.0f) || !inRange(c.g, 0.0f, 1.0f) ||
            !inRange(c.b, 0.0f, 1.0f) || !inRange(c.a, 0.0f, 1.0f))
            std::abort();
    }
    return 0;
}
