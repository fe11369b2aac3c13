// Image import in its three modes: canvas size, cell colours, lost textures, the cells outside
// the import, transparent images, and the scales and images that import nothing.

#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Settings.h"
#include "foundation/UtilImages.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

ZonelApp& app() { return ZonelApp::instance(); }

// The core started headless once, in a home of its own, with the shipped settings (a 512 x 512
// grid).
void startCore() {
    static std::unique_ptr<zt::TempDir> home;
    if (home) return;
    home = std::make_unique<zt::TempDir>();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const auto& [name, value] : zt::isolatedEnvironment(home->path())) setenv(name.c_str(), value.c_str(), 1);
    setenv("ZONELS_AUTO_ANSWER", "no", 1);
    const std::string work = home->file("work");
    std::filesystem::create_directories(work + "/resources");
    zt::writeFile(work + "/resources/defaults.txt",
                  "UpdateServer = https://updates.invalid\n" +
                      zt::readFile(std::string(ZONELS_SOURCE_DIR) + "/resources/defaults.txt"));
    if (chdir(work.c_str()) != 0) std::abort();
    app().earlyInit();
    app().init();
    app().mHeadless = true;
}

Zonel& cell(int c, int r) { return app().mZonels[std::size_t(c) + std::size_t(r) * std::size_t(ZonelApp::ZONEL_WIDTH)]; }

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
Rgba colorOf(int c, int r) {
    const Zonel& z = cell(c, r);
    return {z.color[0], z.color[1], z.color[2], z.color[3]};
}

class ImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startCore(); }
    void SetUp() override {
        ZonelApp& a = app();
        a.newFile();
        a.setCurrentDrawer(0);
        // Every cell starts with a colour and a texture the import must replace or keep.
        for (int r = 0; r < ZonelApp::ZONEL_HEIGHT; ++r)
            for (int c = 0; c < ZonelApp::ZONEL_WIDTH; ++c) {
                Zonel& z = cell(c, r);
                z.color[0] = 1, z.color[1] = 2, z.color[2] = 3, z.color[3] = 4;
                z.texID = 5;
            }
    }

    // An image file made here and read back through the program's decoder.
    ImageData image(int w, int h, const std::function<Rgba(int, int)>& pixel) {
        QImage img(w, h, QImage::Format_RGBA8888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba p = pixel(x, y);
                img.setPixelColor(x, y, QColor(p.r, p.g, p.b, p.a));
            }
        const std::string path = tmp.file("image" + std::to_string(++count) + ".png");
        EXPECT_TRUE(img.save(QString::fromStdString(path)));
        ImageData data = Util::loadImage(path, false);
        EXPECT_TRUE(data.loaded);
        images.push_back(data);
        return data;
    }
    void TearDown() override {
        for (ImageData& d : images) d.destroy();
    }

    zt::TempDir tmp;
    int count = 0;
    std::vector<ImageData> images;
};

TEST_F(ImportTest, StandardModeHasUnitCells) {
    ASSERT_EQ(ZonelApp::ZONEL_WIDTH, 512);
    ASSERT_EQ(ZonelApp::ZONEL_HEIGHT, 512);
    EXPECT_EQ(app().getCurrentDrawer()->getColumnWidth(), 1.0f);
    EXPECT_EQ(app().getCurrentDrawer()->getRowHeight(), 1.0f);
}

// Canvas size per mode and image, every imported cell without texture, the cells beyond the
// import untouched.
TEST_F(ImportTest, CanvasSizeAndCellsPerMode) {
    struct Case {
        int w, h;
        ZonelApp::ImportMode mode;
        float scale;
        int cols, rows;
    } cases[] = {
        {600, 300, ZonelApp::OneToOne, 1.0f, 512, 300},
        {600, 300, ZonelApp::OneToOne, 0.1f, 512, 300},  // the scale plays no part
        {100, 100, ZonelApp::Scaled, 1.0f, 86, 100},
        {100, 100, ZonelApp::Sampled, 1.0f, 86, 100},
        {100, 100, ZonelApp::Scaled, 0.5f, 43, 50},
        {600, 300, ZonelApp::Scaled, 2.0f, 512, 512},   // clamped to the grid
        {100, 100, ZonelApp::OneToOne, 1.0f, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode << " scale " << c.scale);
        SetUp();
        ZonelApp& a = app();
        a.docData().cropX0 = 0;
        a.docData().cropY0 = 0;
        a.mNeedsRedraw = false;
        ImageData img = image(c.w, c.h, [](int x, int y) { return Rgba{x % 256, y % 256, 7, 255}; });
        a.importImage(img, c.mode, c.scale);
        EXPECT_EQ(a.docData().cropX1, c.cols);
        EXPECT_EQ(a.docData().cropY1, c.rows);
        EXPECT_TRUE(a.mNeedsRedraw);
        int textured = 0, transparent = 0;
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.cols; ++col) {
                textured += cell(col, r).texID != 0;
                transparent += cell(col, r).color[3] != 255;
            }
        EXPECT_EQ(textured, 0);
        if (c.mode != ZonelApp::Sampled) {
            EXPECT_EQ(transparent, 0);
        }
        if (c.cols < ZonelApp::ZONEL_WIDTH) {
            EXPECT_EQ(colorOf(c.cols, 0), (Rgba{1, 2, 3, 4}));
            EXPECT_EQ(cell(c.cols, 0).texID, 5);
        }
        if (c.rows < ZonelApp::ZONEL_HEIGHT) {
            EXPECT_EQ(cell(0, c.rows).texID, 5);
        }
        if (c.mode == ZonelApp::OneToOne) {
            // Pixel for cell, rows from the top of the image; the image's right part dropped.
            EXPECT_EQ(colorOf(0, 0), (Rgba{0, 0, 7, 255}));
            EXPECT_EQ(colorOf(c.cols - 1, c.rows - 1), (Rgba{(c.cols - 1) % 256, (c.rows - 1) % 256, 7, 255}));
            EXPECT_EQ(colorOf(37, 200 % c.rows), (Rgba{37, (200 % c.rows) % 256, 7, 255}));
        }
    }
}

// A smoothly scaled gradient keeps its direction: red grows to the right, green downwards.
TEST_F(ImportTest, ScaledKeepsTheImageOrientation) {
    ImageData img = image(100, 100, [](int x, int y) { return Rgba{x * 2, y * 2, 0, 255}; });
    app().importImage(img, ZonelApp::Scaled, 1.0f);
    EXPECT_LT(colorOf(0, 0).r, 10);
    EXPECT_LT(colorOf(0, 0).g, 10);
    EXPECT_GT(colorOf(85, 0).r, 185);
    EXPECT_GT(colorOf(0, 99).g, 190);
}

TEST_F(ImportTest, TransparentImageGivesTransparentCellsInEveryMode) {
    for (ZonelApp::ImportMode mode : {ZonelApp::OneToOne, ZonelApp::Scaled, ZonelApp::Sampled}) {
        SCOPED_TRACE(mode);
        SetUp();
        ImageData img = image(100, 100, [](int, int) { return Rgba{0, 0, 0, 0}; });
        app().importImage(img, mode, 1.0f);
        const int cols = app().docData().cropX1, rows = app().docData().cropY1;
        ASSERT_GT(cols, 0);
        int visible = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) visible += cell(c, r).color[3] != 0 || cell(c, r).texID != 0;
        EXPECT_EQ(visible, 0);
    }
}

// With a fixed seed, every cell a sample reached takes the colour of a uniform image exactly;
// the others are transparent black, and almost every cell is reached.
TEST_F(ImportTest, SampledAveragesAUniformImageExactly) {
    ZonelApp::seedImportJitter(1234);
    ImageData img = image(100, 100, [](int, int) { return Rgba{200, 100, 50, 255}; });
    app().importImage(img, ZonelApp::Sampled, 1.0f);
    const int cols = app().docData().cropX1, rows = app().docData().cropY1;
    ASSERT_EQ(cols, 86);
    ASSERT_EQ(rows, 100);
    int reached = 0, wrong = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const Rgba got = colorOf(c, r);
            if (got == Rgba{200, 100, 50, 255})
                ++reached;
            else if (!(got == Rgba{0, 0, 0, 0}))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(reached, cols * rows * 9 / 10);

    // The same seed gives the same cells.
    std::vector<unsigned char> first;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) first.push_back(cell(c, r).color[3]);
    SetUp();
    ZonelApp::seedImportJitter(1234);
    app().importImage(img, ZonelApp::Sampled, 1.0f);
    std::vector<unsigned char> second;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) second.push_back(cell(c, r).color[3]);
    EXPECT_EQ(first, second);
}

// Scales that give no columns, and images that did not load, write no cells and keep the canvas
// size (a canvas of no cells could not be opened again once saved).
TEST_F(ImportTest, NothingToImport) {
    ImageData img = image(100, 100, [](int, int) { return Rgba{9, 9, 9, 255}; });
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (ZonelApp::ImportMode mode : {ZonelApp::Scaled, ZonelApp::Sampled})
        for (float scale : {0.0f, -1.0f, nan, inf, -inf, 0.001f}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " scale " << scale);
            SetUp();
            const int x1 = app().docData().cropX1, y1 = app().docData().cropY1;
            ASSERT_GT(x1, 0);
            app().importImage(img, mode, scale);
            EXPECT_EQ(app().docData().cropX1, x1);
            EXPECT_EQ(app().docData().cropY1, y1);
            EXPECT_EQ(colorOf(0, 0), (Rgba{1, 2, 3, 4}));
            EXPECT_EQ(cell(0, 0).texID, 5);
        }

    SetUp();
    const int x1 = app().docData().cropX1, y1 = app().docData().cropY1;
    ImageData notLoaded = img;
    notLoaded.loaded = false;
    app().importImage(notLoaded, ZonelApp::OneToOne, 1.0f);
    ImageData empty;
    app().importImage(empty, ZonelApp::Sampled, 1.0f);
    EXPECT_EQ(app().docData().cropX1, x1);
    EXPECT_EQ(app().docData().cropY1, y1);
    EXPECT_EQ(colorOf(0, 0), (Rgba{1, 2, 3, 4}));
}

}  // namespace
