// Feeds arbitrary bytes to the Plus mode as its state blob. Nothing may read outside the blob,
// the read position never passes its end, and the settings and outline stay finite.
#include "modes/PlusDrawer.h"

#include "FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    static PlusDrawer* mode = new PlusDrawer(nullptr);  // a do-nothing panel
    if (size > (1u << 16)) return 0;
    const bool version0 = size >= 5 && data[4] == 0;
    const bool loaded = fuzzsupport::loadBlobChecked(*mode, data, size, version0 ? 5 : 13);
    if (version0 && !loaded) std::abort();
    if (!std::isfinite(mode->amount) || !std::isfinite(mode->shift)) std::abort();
    for (const QMath::Vec3& p : mode->points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
    return 0;
}
