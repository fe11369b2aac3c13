// Feeds arbitrary bytes to the Custom mode as its state blob. Nothing may read outside the blob,
// the read position never passes its end, a refused blob changes nothing, and the mode stays
// consistent: finite points, a valid selected point, a mesh of exactly those points.
#include "CustomFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    CustomDrawer& mode = customfuzz::mode();
    if (size > (1u << 16)) return 0;
    const std::vector<unsigned char> before = customfuzz::state(mode);
    const bool version0 = size >= 5 && data[4] == 0;
    const bool loaded = fuzzsupport::loadBlobChecked(mode, data, size, version0 ? 5 : 9);
    if (version0 && !loaded) std::abort();
    if (!loaded && customfuzz::state(mode) != before) std::abort();
    customfuzz::checkConsistent(mode);
    return 0;
}
