// Feeds arbitrary bytes to the Wedgel mode as its state blob. Nothing may read outside the blob,
// the read position never passes its end, and the settings stay finite and in range (with the
// geometry they make).
#include "modes/WedgelDrawer.h"

#include "FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzzsupport::inRange;
    fuzzsupport::startInput();
    static WedgelDrawer* mode = new WedgelDrawer(nullptr);  // a do-nothing panel
    if (size > (1u << 16)) return 0;
    // Bytes a blob of each version needs.
    const unsigned char version = size >= 5 ? data[4] : 0;
    const size_t needed = version == 0 ? 5 : version == 1 ? 13 : version == 2 ? 19 : 20;
    fuzzsupport::loadBlobChecked(*mode, data, size, needed);
    if (!inRange(mode->width, WedgelDrawer::kMinWidth, WedgelDrawer::kMaxWidth) || !inRange(mode->rowOffset, 0.0f, 1.0f) ||
        !inRange(mode->pitch, -1.0f, 1.0f) || mode->deskewPeriod < 0)
        std::abort();
    for (const auto& templ : mode->trianglePoints)
        for (const QMath::Vec3& p : templ)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
    return 0;
}
