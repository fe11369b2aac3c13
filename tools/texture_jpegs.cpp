// Writes the JPEG textures of resources/Textures/ through the program's own image writer: each
// pair of arguments is a picture to read (any format the program reads) and the JPEG to write.
//
//     texture_jpegs <in.png> <out.jpg> [<in.png> <out.jpg> ...]
//
// scripts/make_textures.py draws the pictures and runs this tool (through run_gl_tool).

#include "core/render_fixture.h"

#include "foundation/ImageData.h"
#include "foundation/UtilImages.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: texture_jpegs <in> <out.jpg> [<in> <out.jpg> ...]\n");
        return 2;
    }
    rt::environment();
    std::string why;
    if (!zt::application(&why)) {
        std::fprintf(stderr, "No application: %s\n", why.c_str());
        return 1;
    }
    int status = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        ImageData image = Util::loadImage(argv[i], false);
        if (!image.bufferRaw) {
            std::fprintf(stderr, "Could not read %s\n", argv[i]);
            status = 1;
            continue;
        }
        if (!Util::saveImage(image.bufferRaw, image.width, image.height, argv[i + 1], 1.0f, false)) status = 1;
        image.destroy();
    }
    return status;
}
