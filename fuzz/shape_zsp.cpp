// Feeds arbitrary bytes to the Custom mode as a shape file (".zsp"). A load that fails changes
// nothing; any load leaves the mode consistent.
#include "CustomFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    CustomDrawer& mode = customfuzz::mode();
    if (size > (1u << 18)) return 0;
    const std::string path = customfuzz::writeInput(data, size, "input.zsp");
    const std::vector<unsigned char> before = customfuzz::state(mode);
    if (!mode.loadCustomShape(path) && customfuzz::state(mode) != before) std::abort();
    customfuzz::checkConsistent(mode);
    return 0;
}
