// Feeds arbitrary bytes to the Voronoi mode as its state blob. Nothing may read outside the blob,
// the read position never passes its end, a blob too short for its version is refused, and every
// value stays finite and inside the panel's ranges.
#include "core/ZonelApp.h"
#include "modes/VoronoiDrawer.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzzsupport::inRange;
    fuzzsupport::startInput();
    static VoronoiDrawer* mode = [] {
        // A small grid: every load re-derives the jitter of every cell.
        ZonelApp::ZONEL_WIDTH = 64;
        ZonelApp::ZONEL_HEIGHT = 64;
        return new VoronoiDrawer(nullptr);  // a do-nothing panel
    }();
    if (size > (1u << 16)) return 0;
    const int version = size >= 5 ? data[4] : -1;
    const size_t needed = version == 0 ? 5 : version == 1 ? 25 : 26;
    const bool loaded = fuzzsupport::loadBlobChecked(*mode, data, size, needed);
    if (version == 0 && !loaded) std::abort();
    const VoronoiDrawer& m = *mode;
    for (const VoronoiDrawer::AnimatedValue* v : {&m.width, &m.diagonalOffset, &m.rowOffset})
        if (v->value != v->target || !std::isfinite(v->speed)) std::abort();
    if (!inRange(m.width.value, VoronoiDrawer::kMinWidth, VoronoiDrawer::kMaxWidth) ||
        !inRange(m.rowOffset.value, VoronoiDrawer::kMinRowOffset, VoronoiDrawer::kMaxRowOffset) ||
        !inRange(m.diagonalOffset.value, VoronoiDrawer::kMinDiagonalOffset, VoronoiDrawer::kMaxDiagonalOffset) ||
        !inRange(m.jitter, VoronoiDrawer::kMinJitter, VoronoiDrawer::kMaxJitter))
        std::abort();
    return 0;
}
