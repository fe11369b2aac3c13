// Records the reference frames (tests/core/reference_frames.h) as PNG files: one per case,
// named after it, in the folder given as the first argument (the tests' folder by default).
// Further arguments pick cases by name. Run it under Xvfb with Mesa's software GL, as the tests
// are (scripts/make_reference_frames.sh).

#include "core/reference_frames.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : rf::referenceFolder();
    std::vector<std::string> picked(argv + std::min(argc, 2), argv + argc);
    std::filesystem::create_directories(folder);

    rt::environment();
    int status = 0;
    {
        zt::GLHarness harness(256, 256);
        if (!rf::startCore(harness)) {
            std::fprintf(stderr, "No OpenGL: %s\n", harness.failure().c_str());
            return 1;
        }
        for (const rf::FrameCase& c : rf::frameCases()) {
            if (!picked.empty() && std::find(picked.begin(), picked.end(), std::string(c.name)) == picked.end()) continue;
            if (!rf::writeCase(harness, c, folder)) status = 1;
        }
    }
    return status;
}
