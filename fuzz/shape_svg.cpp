// Feeds arbitrary text to the Custom mode's SVG import. An import that fails gives a message and
// changes nothing; one that succeeds gives 3 to 512 finite points with their mesh.
#include "CustomFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::startInput();
    CustomDrawer& mode = customfuzz::mode();
    if (size > (1u << 18)) return 0;
    const std::string path = customfuzz::writeInput(data, size, "input.svg");
    const std::vector<unsigned char> before = customfuzz::state(mode);
    const std::string error = mode.importSVGShape(path);
    if (!error.empty() && customfuzz::state(mode) != before) std::abort();
    if (error.empty() && (mode.mNumPoints < 3 || mode.mNumPoints > 512)) std::abort();
    customfuzz::checkConsistent(mode);
    return 0;
}
