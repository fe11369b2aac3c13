// Writes the built-in glow pattern, made by ZonelApp::buildGlowTexture from the shipped settings
// file, as a 256 x 256 grey PNG: the first glow preset, which stands for that pattern.
//
//     glow_default <output file>
//
// scripts/make_glows.py runs it (through run_gl_tool) after drawing the other presets.

#include "core/render_fixture.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glow_default <output file>\n");
        return 2;
    }
    const std::string out = std::filesystem::absolute(argv[1]).string();
    rt::environment();  // own home and working folder, with a copy of the shipped settings file
    Settings::load("resources/defaults.txt");
    ZonelApp& app = ZonelApp::instance();
    app.buildGlowTexture();
    const DocData& doc = app.docData();
    const int w = doc.mGlowPatternWidth;
    const int h = doc.mGlowPatternHeight;
    QImage grey(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = doc.mGlowPatternBuffer + (static_cast<std::size_t>(y) * w + x) * 4;
            // A grey PNG reads back as these RGBA bytes only when the pattern is grey and opaque.
            if (p[0] != p[1] || p[1] != p[2] || p[3] != 255) {
                std::fprintf(stderr, "pixel (%d, %d) is not opaque grey\n", x, y);
                return 1;
            }
            grey.scanLine(y)[x] = p[0];
        }
    }
    if (!grey.save(QString::fromStdString(out), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s (%d x %d)\n", out.c_str(), w, h);
    return 0;
}
