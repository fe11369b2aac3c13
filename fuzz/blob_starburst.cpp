// Feeds arbitrary bytes to the Starburst mode as its state blob. Nothing may read outside the
// blob, the read position never passes its end, and every setting and ring point stays finite.
#include "modes/GemDrawer.h"

#include "FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    static GemDrawer* mode = new GemDrawer(nullptr);  // a do-nothing panel
    if (size > (1u << 16)) return 0;
    const unsigned char version = size >= 5 ? data[4] : 0;
    const size_t needed = version == 0 ? 5 : version == 1 ? 29 : 45;
    const bool loaded = fuzzsupport::loadBlobChecked(*mode, data, size, needed);
    if (version == 0 && size >= 5 && !loaded) std::abort();
    const QMath::Vec4 colours[2] = {mode->innerColor, mode->outerColor};
    for (const QMath::Vec4& c : colours)
        if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a)) std::abort();
    if (!std::isfinite(mode->band) || !std::isfinite(mode->width)) std::abort();
    for (const QMath::Vec3& p : mode->points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
    return 0;
}
