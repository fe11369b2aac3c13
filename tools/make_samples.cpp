// Makes the sample documents of resources/Samples/ with the program's own core: each document is
// drawn cell by cell from fixed formulas and seeds, saved with ZonelApp::save, and previewed with
// the export's own renderer (ZonelApp::drawPreview, which renders through drawToBuffer) as a PNG
// whose longest side is 512 pixels. The descriptions (.txt) are written by hand and not touched.
//
//     make_samples <output folder>
//
// Run it under Xvfb with Mesa's software GL (scripts/make_samples.sh).

#include "core/render_fixture.h"

#include "core/Texturer.h"
#include "core/Zonel.h"

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A small deterministic generator (xorshift), one per sample, from the sample's own seed.
struct Random {
    std::uint32_t state;
    // Zero would stay zero through the shifts and xors below, so a zero seed is replaced by 1.
    explicit Random(std::uint32_t seed) : state(seed ? seed : 1u) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // The result runs from 0 to 0.9999 in steps of 0.0001 and never reaches 1, so a test such as
    // unit() < 0.5f passes for 5000 of the 10000 remainders.
    float unit() { return static_cast<float>(next() % 10000u) / 10000.0f; }
};

struct Rgb {
    float r, g, b;
};

// Splits the hue circle into six sectors and picks the channel order from a table. The hue may be
// any number, as whole turns are dropped: 1.2 becomes 0.2. With h = 0.5 and s = v = 1, h6 is 3 and
// f is 0, so entry 3 gives {0, 1, 1}, cyan.
Rgb hsv(float h, float s, float v) {
    h = h - std::floor(h);
    const float h6 = h * 6.0f;
    // A tiny negative hue can round to exactly 1 after the wrap, giving h6 = 6; the remainder
    // brings that back to sector 0 and keeps the table index in range.
    const int i = static_cast<int>(h6) % 6;
    const float f = h6 - std::floor(h6);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const Rgb table[6] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    return table[i];
}

// Cells are stored row by row with the full grid width as stride, not the sample's own column
// count. The caller must keep col and row inside the grid.
void setCell(int col, int row, Rgb c, unsigned char alpha = 255, unsigned char texture = 0) {
    ZonelApp& a = rt::app();
    Zonel& z = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
    // Callers may pass slightly more than 1: the centre of hexFlower can reach about 1.06, which
    // would come to 270 and wrap to 14 in a byte without the clamp.
    z.color[0] = static_cast<unsigned char>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255.0f));
    z.color[1] = static_cast<unsigned char>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255.0f));
    z.color[2] = static_cast<unsigned char>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255.0f));
    z.color[3] = alpha;
    z.texID = texture;
}

// A fresh document in the mode, with a canvas of cols x rows cells and the given canvas colour.
void startDocument(const char* mode, int cols, int rows, Rgb canvas) {
    // The reset comes first, so each sample sets only what differs from the defaults given below;
    // glowingLines, for one, turns the glow back on after this call.
    rt::resetCoreState(true);
    ZonelApp& a = rt::app();
    a.mLightupAmount = 0.0f;
    a.setGLContext(ZonelApp::ContextMain);
    a.setCurrentDrawer(std::string(mode));
    DocData& d = a.docData();
    d.cropX0 = 0;
    d.cropY0 = 0;
    d.cropX1 = cols;
    d.cropY1 = rows;
    d.glowDisabled = true;
    d.gridDisabled = false;
    d.canvasType = ZonelApp::Color;
    // Canvas channels must lie in 0 to 1, as nothing clamps them here. They are cut down, not
    // rounded as in setCell: 0.5 gives 127 here and 128 there.
    d.canvasColor[0] = static_cast<unsigned char>(canvas.r * 255.0f);
    d.canvasColor[1] = static_cast<unsigned char>(canvas.g * 255.0f);
    d.canvasColor[2] = static_cast<unsigned char>(canvas.b * 255.0f);
    d.canvasColor[3] = 255;
    d.gridColor[0] = d.gridColor[1] = d.gridColor[2] = 0;
    d.gridColor[3] = 90;
    d.outlineWidth = 0.05f;
}

// Distance in cells from the centre cell, on the hexagonal grid (odd rows shifted right).
int hexDistance(int col, int row, int ccol, int crow) {
    auto cube = [](int c, int r, int& x, int& z) {
        // Subtracting the parity bit first makes the row even before halving, so rows 2 and 3 both
        // shift x by 1.
        x = c - (r - (r & 1)) / 2;
        z = r;
    };
    int x1, z1, x2, z2;
    cube(col, row, x1, z1);
    cube(ccol, crow, x2, z2);
    const int y1 = -x1 - z1, y2 = -x2 - z2;
    return std::max({std::abs(x1 - x2), std::abs(y1 - y2), std::abs(z1 - z2)});
}

// ---- The samples ----

void hexFlower() {
    const int cols = 33, rows = 29;
    startDocument("Standard", cols, rows, {0.07f, 0.08f, 0.12f});
    Random random(1201);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const int d = hexDistance(col, row, 16, 14);
            // With the centre at (16, 14), radius 13 covers rows 1 to 27 and columns 3 to 29,
            // leaving a margin inside the canvas. Skipped cells draw no random number.
            if (d > 13) continue;
            // Six times the angle gives six lobes around the centre; they shift only the hue, by
            // at most 0.03 either way.
            const float petal = std::sin(std::atan2(float(row - 14), float(col - 16) * 0.866f) * 6.0f);
            const float h = 0.92f + d * 0.035f + petal * 0.03f;
            const float v = 1.0f - d * 0.035f + random.unit() * 0.06f;
            setCell(col, row, hsv(h, 0.55f + 0.3f * (d % 2), v));
        }
}

void cubeStairs() {
    const int cols = 30, rows = 26;
    startDocument("Cubes", cols, rows, {0.93f, 0.91f, 0.86f});
    Random random(2402);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            // Bands four cells wide that move one column left every two rows: column 5, row 6
            // gives (5 + 3) / 4 = 2.
            const int step = (col + row / 2) / 4;
            // The random number is drawn only for cells that pass the first test. Swapping the two
            // tests would use up more of the sequence and change which cells are left out.
            if ((col + 2 * row) % 9 == 0 && random.unit() < 0.5f) continue;
            // The brightness cycles through 0.55, 0.75 and 0.95 from band to band.
            const Rgb c = hsv(0.55f + step * 0.045f, 0.55f, 0.55f + 0.4f * ((step % 3) / 2.0f));
            setCell(col, row, c);
        }
}

void wedgelPinwheel() {
    const int cols = 32, rows = 28;
    startDocument("Wedgel", cols, rows, {0.10f, 0.10f, 0.10f});
    Random random(3603);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const float x = (col - 16) * 0.866f + ((row & 1) ? 0.433f : 0.0f);
            const float y = float(row - 14);
            const float angle = std::atan2(y, x);
            const float radius = std::sqrt(x * x + y * y);
            // The angle maps to 0 to 6, and the radius term bends the blade edges into a spiral.
            // At angle 0, radius 10 gives 3.8 and blade 3, while radius 13 gives 4.04 and blade 4.
            // The sum is not negative, so the remainder stays within 0 to 5.
            const int blade = static_cast<int>(std::floor((angle / 6.2831853f + 0.5f) * 6.0f + radius * 0.08f)) % 6;
            if (radius > 14.0f) continue;
            Rgb c = hsv(blade / 6.0f + 0.05f, 0.8f, 0.95f - random.unit() * 0.15f);
            setCell(col, row, c);
        }
}

void glowingLines() {
    const int cols = 36, rows = 26;
    startDocument("Standard", cols, rows, {0.02f, 0.02f, 0.05f});
    ZonelApp& a = rt::app();
    DocData& d = a.docData();
    d.glowDisabled = false;
    d.glowRadius = 3.0f;
    d.glowAmount = 0.12f;
    d.gridColor[0] = 60;
    d.gridColor[1] = 60;
    d.gridColor[2] = 90;
    d.gridColor[3] = 120;
    Random random(4804);
    // Two sine waves of bright cells over a dark field.
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const float w1 = 13.0f + 7.0f * std::sin(col * 0.35f);
            // Half a turn out of phase, this wave mirrors the first about row 13; both stay
            // between rows 6 and 20.
            const float w2 = 13.0f + 7.0f * std::sin(col * 0.35f + 3.14159f);
            // A wave centred on a whole row marks one cell in the column, otherwise two: 13.4
            // marks rows 13 and 14. Where the waves meet, the first one wins.
            if (std::abs(row - w1) < 1.0f)
                setCell(col, row, hsv(0.52f + col * 0.004f, 0.8f, 1.0f));
            else if (std::abs(row - w2) < 1.0f)
                setCell(col, row, hsv(0.88f + col * 0.004f, 0.75f, 1.0f));
            else if (random.unit() < 0.04f)
                setCell(col, row, {1.0f, 1.0f, 0.85f}, 200);
            else
                setCell(col, row, {0.05f, 0.05f, 0.09f});
        }
    // Edge lines along a frame a few cells inside the canvas.
    const int n = std::min(a.getCurrentDrawer()->numLines(), ZonelApp::kLinesPerZonel);
    for (int row = 2; row < rows - 2; ++row)
        for (int col = 2; col < cols - 2; ++col) {
            // Only the ring formed by rows 2 and 23 and columns 2 and 33 passes.
            if (row != 2 && row != rows - 3 && col != 2 && col != cols - 3) continue;
            const std::size_t cell = static_cast<std::size_t>(col + row * ZonelApp::ZONEL_WIDTH);
            for (int k = 0; k < n; k += 2) {
                // Each cell owns a run of kLinesPerZonel slots. The limit n keeps k inside that
                // run, and the step of 2 marks every other edge.
                const std::size_t slot = cell * ZonelApp::kLinesPerZonel + static_cast<std::size_t>(k);
                a.mLineWidths[slot] = 30;
                const unsigned char rgba[4] = {255, 190, 60, 230};
                std::memcpy(&a.mLineColors[slot], rgba, 4);
            }
        }
    // The line arrays were filled directly, so the flag has to be raised by hand.
    a.mHasLines = true;
}

// A generated texture: soft diagonal stripes with speckles, written as a PNG beside the work.
std::string writeTexture() {
    QImage image(64, 64, QImage::Format_ARGB32);
    Random random(7007);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The value depends only on x + y, hence the diagonals. One period is 16 pixels (16 x
            // 0.3927 is about 6.283), so four fit in 64 and the stripes meet when the image is
            // tiled.
            const float stripe = 0.5f + 0.5f * std::sin((x + y) * 0.3927f);
            const float speck = random.unit() < 0.06f ? 0.25f : 0.0f;
            // The stripe gives 150 to 240 and a speck adds 15, so the brightest pixel just reaches
            // 255.
            const int v = static_cast<int>(std::clamp(150.0f + 90.0f * stripe + 60.0f * speck, 0.0f, 255.0f));
            image.setPixelColor(x, y, QColor(v, v, v, 255));
        }
    const std::string path = rt::environment().dir.file("stripes.png");
    image.save(QString::fromStdString(path), "PNG");
    return path;
}

void texturedTiles() {
    const int cols = 30, rows = 26;
    startDocument("Standard", cols, rows, {0.20f, 0.16f, 0.12f});
    ZonelApp& a = rt::app();
    Texturer& library = *a.mTexturer;
    library.addImage(writeTexture());
    // The new image is taken to be the last entry. The index is later stored in one byte per cell,
    // so it must not exceed 255.
    const int stripes = static_cast<int>(library.textures.size()) - 1;
    library.textures[static_cast<std::size_t>(stripes)].tileMode = Texturer::Global;
    library.textures[static_cast<std::size_t>(stripes)].scale = 6.0f;
    library.calcXforms();
    Random random(5905);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const int d = hexDistance(col, row, 15, 13);
            // Rings alternate in pairs: distances 0 and 1 are textured, 2 and 3 plain, 4 and 5
            // textured again.
            const bool textured = d % 4 < 2;
            const Rgb c = hsv(0.07f + 0.02f * (d % 4), 0.6f, 0.75f + random.unit() * 0.2f);
            setCell(col, row, c, 255, textured ? static_cast<unsigned char>(stripes) : 0);
        }
    a.docData().Zonturing = true;
    a.refreshZonture();
    a.setGLContext(ZonelApp::ContextMain);
}

// The name becomes the base name of both output files; draw fills the one shared document,
// replacing the previous sample.
struct Sample {
    const char* name;
    std::function<void()> draw;
};

// The preview: the export renderer's picture (rows bottom up), turned upright, its longest side
// brought to 512 pixels.
bool writePreview(const std::string& path) {
    ZonelApp& a = rt::app();
    a.setGLContext(ZonelApp::ContextMain);
    int width = 0, height = 0;
    unsigned char* pixels = a.drawPreview(512, width, height);
    if (!pixels) return false;
    // The inner QImage only wraps the pixel buffer, while the flipped image holds its own data.
    // The buffer must therefore stay alive until the flip is done and is freed right after it.
    QImage image = QImage(pixels, width, height, QImage::Format_RGBA8888).mirrored(false, true);
    delete[] pixels;
    if (std::max(width, height) != 512)
        image = width >= height ? image.scaledToWidth(512, Qt::SmoothTransformation)
                                : image.scaledToHeight(512, Qt::SmoothTransformation);
    return image.save(QString::fromStdString(path), "PNG");
}

// Returns false before touching the core when there is no GL. The callback keeps a reference to
// the harness, so the harness must outlive all drawing.
bool startCore(zt::GLHarness& harness) {
    if (!harness.ready()) return false;
    RenderTarget::setWindowFramebufferSource([&harness] { return static_cast<unsigned>(harness.screenFramebuffer()); });
    ZonelApp& a = rt::app();
    a.earlyInit();
    a.init();
    a.setGLContext(ZonelApp::ContextMain);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_samples <output folder>\n");
        return 2;
    }
    // The path is made absolute before rt::environment() runs, because that call changes the
    // working folder and a relative argument would then point elsewhere.
    const std::string folder = std::filesystem::absolute(argv[1]).string();
    std::filesystem::create_directories(folder);

    rt::environment();
    const std::vector<Sample> samples = {
        {"Cube Stairs", cubeStairs},       {"Glowing Lines", glowingLines}, {"Hex Flower", hexFlower},
        {"Textured Tiles", texturedTiles}, {"Wedgel Pinwheel", wedgelPinwheel},
    };
    int status = 0;
    {
        // The harness lives for this whole block, covering every draw, save and preview.
        zt::GLHarness harness(256, 256);
        if (!startCore(harness)) {
            std::fprintf(stderr, "No OpenGL: %s\n", harness.failure().c_str());
            return 1;
        }
        for (const Sample& s : samples) {
            harness.makeCurrent();
            harness.bindScreen();
            s.draw();
            const std::string base = folder + "/" + s.name;
            // A failed save skips the preview but not the remaining samples; the exit status stays
            // 1.
            if (!rt::app().save(base + ".znl")) {
                std::fprintf(stderr, "%s.znl: not saved\n", base.c_str());
                status = 1;
                continue;
            }
            // The context and screen are bound again, so the preview does not depend on what
            // drawing and saving left bound.
            harness.makeCurrent();
            harness.bindScreen();
            if (!writePreview(base + ".png")) {
                std::fprintf(stderr, "%s.png: not written\n", base.c_str());
                status = 1;
                continue;
            }
            std::printf("%s\n", base.c_str());
        }
    }
    return status;
}
