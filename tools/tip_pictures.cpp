// Renders the pictures of the tips window (resources/tips/*.png) with the program's own
// renderer: the same painted canvas in three display modes, and once with glow. Run it under
// Xvfb with Mesa's software GL (see scripts/make_tips.py).

#include "core/reference_frames.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::string(ZONELS_SOURCE_DIR) + "/resources/tips";
    std::filesystem::create_directories(folder);
    // name, mode, side, zoom, aa, glow, grid, textures, edge lines, selection, wrapped, transparent, on screen
    const rf::FrameCase pictures[] = {
        {"mode_standard", "Standard", 36, 14.0f, 2, false, true, false, false, false, false, false, false},
        {"mode_cubes", "Cubes", 36, 14.0f, 2, false, true, false, false, false, false, false, false},
        {"mode_wedgel", "Wedgel", 36, 14.0f, 2, false, true, false, false, false, false, false, false},
        {"glow", "Standard", 36, 14.0f, 2, true, true, false, false, false, false, false, false},
    };
    rt::environment();
    int status = 0;
    {
        zt::GLHarness harness(rf::kFrameWidth, rf::kFrameHeight);
        if (!rf::startCore(harness)) {
            std::fprintf(stderr, "No OpenGL: %s\n", harness.failure().c_str());
            return 1;
        }
        for (const rf::FrameCase& c : pictures) {
            if (!rf::writeCase(harness, c, folder)) status = 1;
        }
    }
    return status;
}
