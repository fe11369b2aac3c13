// Feeds arbitrary bytes to the Bevel mode as its state blob. Nothing may read outside the blob,
// the read position never passes its end, every setting and derived value stays finite, and the
// bevel width stays in 0..1.
#include "modes/EmbossDrawer.h"

#include "FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzzsupport::inRange;
    fuzzsupport::startInput();
    static EmbossDrawer* mode = new EmbossDrawer(nullptr);  // a do-nothing panel
    if (size > (1u << 16)) return 0;
    const bool version0 = size >= 5 && data[4] == 0;
    const bool loaded = fuzzsupport::loadBlobChecked(*mode, data, size, version0 ? 5 : 33);
    if (version0 && !loaded) std::abort();
    const QMath::Vec4& c = mode->lightColor;
    if (!inRange(mode->amount, 0.0f, 1.0f) || !std::isfinite(mode->theta) || !std::isfinite(mode->phi) ||
        !std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a))
        std::abort();
    for (const EmbossDrawer::Shading& h : mode->shading)
        if (!std::isfinite(h.specular) || !std::isfinite(h.diffuse)) std::abort();
    for (bool wrapped : {false, true}) {
        const auto s = EmbossDrawer::textureScales(mode->amount, wrapped);
        if (!std::isfinite(s.H) || !std::isfinite(s.S)) std::abort();
    }
    return 0;
}
