// The image export: tile sizes and counts, the progress, the picture written (top row first, and
// the same as a frame of that area), and the exports that must be refused or must fail cleanly.

#include "core/render_fixture.h"
#include "support/ImageFixtures.h"

#include "foundation/TamFBO.h"
#include "foundation/UtilImages.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace rt;

namespace {

// A mode whose export has a fixed size, for the tiling arithmetic.
class FixedSizeDrawer : public ZonelDrawer {
public:
    FixedSizeDrawer(float w, float h) : width(w), height(h) {}
    std::string getName() override { return "FixedSize"; }
    QMath::Vec3 getExportSizeForResolution(float) override { return {width, height, 0.0f}; }
    float width, height;
};

std::size_t logMark() { return Loggin::instance().sessionLog.size(); }
using ImageFixtures::decodePng;

int alertsSince(std::size_t mark) {
    const std::string text = Loggin::instance().sessionLog.substr(mark);
    int n = 0;
    for (std::size_t at = text.find("ALERT: "); at != std::string::npos; at = text.find("ALERT: ", at + 1)) ++n;
    return n;
}

class ImageExportTest : public RenderTest {
protected:
    void TearDown() override {
        ZonelApp::sWriteFailureAfterBytes = -1;
        ZonelApp::sExportTileSide = 0;
        ZonelApp& a = app();
        // An export a failed assertion left behind must not leak or keep writing.
        for (int i = 0; i < 2000 && a.mSavingImage.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        a.cancelExport();
        if (swapped) a.mDrawers[std::size_t(a.mCurrentDrawer)] = swapped;
        swapped = nullptr;
        RenderTest::TearDown();
    }

    // Puts a mode in place of the current one until the test ends.
    void useDrawer(ZonelDrawer* drawer) {
        ZonelApp& a = app();
        swapped = a.mDrawers[std::size_t(a.mCurrentDrawer)];
        a.mDrawers[std::size_t(a.mCurrentDrawer)] = drawer;
    }

    // Renders every tile and waits for the file; the progress seen before each tile.
    static std::vector<float> runExport() {
        ZonelApp& a = app();
        std::vector<float> progress;
        progress.push_back(a.getExportProgress());
        for (int ticks = 0; ticks < 20000; ++ticks) {
            if (!a.exportNextPiece()) break;
            progress.push_back(a.getExportProgress());
            if (a.mSavingImage.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        progress.erase(std::unique(progress.begin(), progress.end()), progress.end());
        return progress;
    }

    // The names in a folder.
    static std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Bytes in the files this process holds open in the folder other than `except`: a save's
    // temporary file, named or not (Linux may make it without a name); -1 when none is open.
    static long long openFileBytes(const std::string& folder, const std::string& except) {
        long long bytes = -1;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (error || target.rfind(folder + "/", 0) != 0 || target == except) continue;
            const auto size = std::filesystem::file_size(entry.path(), error);
            if (!error) bytes = std::max(bytes, 0LL) + static_cast<long long>(size);
        }
        return bytes;
    }

    // A canvas whose export at zoom 45 is 2 x 2 tiles of 1024 (last ones cut), in many colours.
    static void twoByTwoTiles() {
        DocData& d = app().docData();
        d.exportBorders = false;
        makeCanvas(0, 0, 27, 32, [](int col, int row) {
            return zt::Rgba8{(col * 41 + row * 13) % 256, (col * 7 + row * 31) % 256, (col * row * 3) % 256, 255};
        });
    }

    ZonelDrawer* swapped = nullptr;
    zt::TempDir tmp;
};

TEST_F(ImageExportTest, TileSidesAndShots) {
    FixedSizeDrawer fixed(2500.0f, 1100.0f);
    useDrawer(&fixed);
    ZonelApp& a = app();
    struct Case {
        bool fbos;
        int oversampling;
        int side, across, down;
    } cases[] = {
        {true, 1, 1024, 3, 2}, {true, 2, 1024, 3, 2}, {true, 3, 1023, 3, 2},
        {false, 1, 512, 5, 3}, {false, 2, 512, 5, 3}, {false, 3, 510, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fbos " << c.fbos << " oversampling " << c.oversampling);
        a.mFBOsDisabled = !c.fbos;
        int w = 0, h = 0;
        unsigned char* buffer = a.exportToBuffer(8.0f, w, h, c.oversampling, false);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer, a.mExportBuffer);
        EXPECT_EQ(w, 2500);
        EXPECT_EQ(h, 1100);
        EXPECT_EQ(a.mExportTileWidth, c.side);
        EXPECT_EQ(a.mExportTileHeight, c.side);
        EXPECT_EQ(a.mExportTilesX, c.across);
        EXPECT_EQ(a.mExportTilesY, c.down);
        EXPECT_FLOAT_EQ(a.getExportProgress(), 1.0f / float(c.across * c.down));
        // The tiles render into a band of one row of tiles, which starts transparent.
        EXPECT_EQ(buffer[0] | buffer[std::size_t(w) * std::size_t(std::min(h, c.side)) * 4 - 1], 0);
        a.cancelExport();
        EXPECT_EQ(a.mExportBuffer, nullptr);
        EXPECT_FLOAT_EQ(a.getExportProgress(), 2.0f);
    }
    a.mFBOsDisabled = false;
}

TEST_F(ImageExportTest, ProgressOfSixShotsAndTheFileWritten) {
    FixedSizeDrawer fixed(2500.0f, 1100.0f);
    useDrawer(&fixed);
    makeCanvas(0, 0, 8, 8, [](int, int) { return zt::Rgba8{200, 40, 40, 255}; });
    ZonelApp& a = app();
    const std::string path = tmp.file("six.png");
    ASSERT_TRUE(a.exportImage(path, 8.0f, 2, false));
    const std::vector<float> progress = runExport();
    ASSERT_EQ(progress.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(progress[std::size_t(i)], float(i + 1) / 6.0f);
    EXPECT_FLOAT_EQ(progress[6], 2.0f);
    EXPECT_FALSE(a.mSavingImage.load());
    EXPECT_FALSE(a.mExportFailed.load());
    EXPECT_EQ(a.mExportBuffer, nullptr);
    const QImage written(QString::fromStdString(path));
    EXPECT_EQ(written.width(), 2500);
    EXPECT_EQ(written.height(), 1100);
}

TEST_F(ImageExportTest, ZoomForAHeight) {
    ZonelApp& a = app();
    DocData& d = a.docData();
    d.exportBorders = false;
    d.cropY1 = 48;  // 47 units high at zoom 1
    EXPECT_FLOAT_EQ(a.getZoomForCanvasPixelHeight(470.0f), 10.0f);
    EXPECT_FLOAT_EQ(a.getZoomForCanvasPixelHeight(1e9f), 1024.0f);
    EXPECT_FLOAT_EQ(a.getZoomForCanvasPixelHeight(1.0f), 1.0f);
    d.cropY1 = d.cropY0 + 1;  // no height at all
    EXPECT_FLOAT_EQ(a.getZoomForCanvasPixelHeight(470.0f), 10.0f);
    d.cropY1 = 48;
    const float z = a.getZoomForCanvasPixelWidth(800.0f);
    EXPECT_NEAR(a.getExportSizeForResolution(z).x, 800.0f, 2.0f);
    EXPECT_EQ(a.getMaxExportSize(), 2147483647);
}

// The written picture is the frame of the same area, top row first.
TEST_F(ImageExportTest, WrittenImageIsTheFrameOfTheSameArea) {
    ZonelApp& a = app();
    a.docData().exportBorders = false;
    makeCanvas(0, 0, 10, 8, [](int, int row) {
        return row < 4 ? zt::Rgba8{230, 30, 30, 255} : zt::Rgba8{30, 30, 230, 255};
    });
    const float zoom = 20.0f;
    const std::string path = tmp.file("frame.png");
    ASSERT_TRUE(a.exportImage(path, zoom, 2, false));
    const int W = a.mExportWidth, H = a.mExportHeight;
    runExport();
    ASSERT_FALSE(a.mExportFailed.load());
    QImage written(QString::fromStdString(path));
    ASSERT_EQ(written.width(), W);
    ASSERT_EQ(written.height(), H);
    written = written.convertToFormat(QImage::Format_RGBA8888);

    // Top rows red, bottom rows blue.
    EXPECT_GT(qRed(written.pixel(W / 2, 2)), 150);
    EXPECT_LT(qBlue(written.pixel(W / 2, 2)), 100);
    EXPECT_GT(qBlue(written.pixel(W / 2, H - 3)), 150);

    const QMath::Vec3 topLeft = a.getCurrentDrawer()->getExportTopLeft();
    View v;
    v.width = W;
    v.height = H;
    v.zoom = zoom;
    v.centreX = topLeft.x + W * 0.5f / zoom;
    v.centreY = topLeft.y - H * 0.5f / zoom;
    const Frame f = render(v, 2);
    ASSERT_EQ(f.pixels.size(), std::size_t(W) * H * 4);
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb p = written.pixel(x, y);
            const zt::Rgba8 q = f.at(x, H - 1 - y);
            if (std::abs(qRed(p) - q.r) > 24 || std::abs(qGreen(p) - q.g) > 24 || std::abs(qBlue(p) - q.b) > 24 ||
                std::abs(qAlpha(p) - q.a) > 24)
                ++differing;
        }
    EXPECT_LT(differing, W * H / 100);
}

// An export of several tiles leaves no seam or gap: a fully painted canvas without borders
// covers every pixel.
TEST_F(ImageExportTest, TilesJoinWithoutGaps) {
    ZonelApp& a = app();
    a.docData().exportBorders = false;
    a.docData().gridDisabled = true;
    makeCanvas(0, 0, 48, 48, [](int, int) { return zt::Rgba8{40, 220, 40, 255}; });
    const std::string path = tmp.file("tiles.png");
    ASSERT_TRUE(a.exportImage(path, 30.0f, 1, false));
    EXPECT_GT(a.mExportTilesX * a.mExportTilesY, 1);
    runExport();
    QImage written(QString::fromStdString(path));
    ASSERT_FALSE(written.isNull());
    written = written.convertToFormat(QImage::Format_RGBA8888);
    int uncovered = 0;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x) {
            const QRgb p = written.pixel(x, y);
            if (qAlpha(p) < 200 || qGreen(p) < 150) ++uncovered;
        }
    EXPECT_EQ(uncovered, 0);
}

// The export's frame buffers, at a tile's size with its oversampling, are not kept once the
// export is done; the next export grows them again and writes the same picture.
TEST_F(ImageExportTest, FrameBuffersShrinkAfterTheExportAndTheNextExportIsTheSame) {
    ZonelApp& a = app();
    ZonelApp::sExportTileSide = 256;
    twoByTwoTiles();
    auto exported = [&](const std::string& name) {
        const std::string path = tmp.file(name);
        EXPECT_TRUE(a.exportImage(path, 12.0f, 2, false));
        EXPECT_GT(a.mExportTilesX * a.mExportTilesY, 1);
        runExport();
        EXPECT_FALSE(a.mExportFailed.load());
        return zt::readFile(path);
    };
    const std::string first = exported("first.png");
    const GLContextResources& set = a.mContexts[ZonelApp::ContextExport];
    ASSERT_NE(set.zonelFBO, nullptr);
    for (const TamFBO* fbo : {set.zonelFBO, set.glowFBO, set.combinedFBO, set.aaFBO}) {
        ASSERT_NE(fbo, nullptr);
        SCOPED_TRACE(fbo->name);
        EXPECT_LE(std::size_t(fbo->width) * std::size_t(fbo->height), 1u);
    }
    const std::string second = exported("second.png");
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the second export differs from the first";
}

TEST_F(ImageExportTest, RefusedExportsWriteNothing) {
    ZonelApp& a = app();
    DocData& d = a.docData();
    d.exportBorders = false;

    // Less than one pixel high.
    makeCanvas(0, 0, 4, 1, [](int, int) { return zt::Rgba8{1, 2, 3, 255}; });
    std::size_t mark = logMark();
    EXPECT_FALSE(a.exportImage(tmp.file("empty.png"), 10.0f, 1, false));
    EXPECT_EQ(alertsSince(mark), 1);
    EXPECT_EQ(a.mExportBuffer, nullptr);
    EXPECT_FALSE(a.exportNextPiece());

    // Too large for memory: the allocation alert, and Cancel afterwards does nothing.
    {
        FixedSizeDrawer huge(100000.0f, 100000.0f);
        useDrawer(&huge);
        mark = logMark();
        int w = 0, h = 0;
        EXPECT_EQ(a.exportToBuffer(10.0f, w, h, 1, false), nullptr);
        EXPECT_EQ(alertsSince(mark), 1);
        EXPECT_NE(Loggin::instance().sessionLog.find("There was an error reserving memory for export."), std::string::npos);
        EXPECT_EQ(a.mExportBuffer, nullptr);
        a.cancelExport();
        a.mDrawers[std::size_t(a.mCurrentDrawer)] = swapped;
        swapped = nullptr;
    }

    // A second export while one renders.
    makeCanvas(0, 0, 4, 4, [](int, int) { return zt::Rgba8{1, 2, 3, 255}; });
    ASSERT_TRUE(a.exportImage(tmp.file("first.png"), 10.0f, 1, false));
    unsigned char* first = a.mExportBuffer;
    mark = logMark();
    EXPECT_FALSE(a.exportImage(tmp.file("second.png"), 10.0f, 1, false));
    EXPECT_EQ(a.mExportPath, tmp.file("first.png"));
    EXPECT_EQ(a.mExportBuffer, first);
    EXPECT_EQ(alertsSince(mark), 0);
    a.cancelExport();

    // A second export while the saving thread still writes the first (no buffer on this side).
    a.mSavingImage.store(true);
    mark = logMark();
    const std::string pathBefore = a.mExportPath;
    EXPECT_FALSE(a.exportImage(tmp.file("second.png"), 10.0f, 1, false));
    EXPECT_EQ(a.mExportPath, pathBefore);
    EXPECT_EQ(a.mExportBuffer, nullptr);
    EXPECT_EQ(alertsSince(mark), 0);
    a.mSavingImage.store(false);

    EXPECT_FALSE(std::filesystem::exists(tmp.file("first.png")));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("second.png")));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("empty.png")));
}

// A write that fails is alerted once, by the GUI side, and the file that was there stays whole.
TEST_F(ImageExportTest, FailedWriteAlertsOnceAndKeepsTheEarlierFile) {
    ZonelApp& a = app();
    a.docData().exportBorders = false;
    makeCanvas(0, 0, 4, 4, [](int, int) { return zt::Rgba8{1, 2, 3, 255}; });
    struct Case {
        std::string path;
        bool earlier;
    } cases[] = {
        {tmp.file("art.unknownformat"), true},  // no encoder for it
        {tmp.file("missing/art.png"), false},   // no such folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.earlier) zt::writeFile(c.path, "earlier");
        const std::size_t mark = logMark();
        ASSERT_TRUE(a.exportImage(c.path, 10.0f, 1, false));
        runExport();
        EXPECT_TRUE(a.mExportFailed.load());
        EXPECT_EQ(alertsSince(mark), 1);
        EXPECT_NE(Loggin::instance().sessionLog.find("We're sorry, there was an error saving the image " + c.path + ".", mark),
                  std::string::npos);
        EXPECT_FALSE(a.exportNextPiece());
        EXPECT_EQ(alertsSince(mark), 1);
        if (c.earlier) {
            EXPECT_EQ(zt::readFile(c.path), "earlier");
        } else {
            EXPECT_FALSE(std::filesystem::exists(c.path));
        }
    }
}

// The glow alone: black plus the glow of the one white cell, placed where that cell is.
TEST_F(ImageExportTest, GlowOnlyExport) {
    ZonelApp& a = app();
    DocData& d = a.docData();
    d.exportBorders = false;
    d.glowDisabled = false;
    d.glowAmount = 1.75f;
    d.glowRadius = 6.0f;
    d.gridDisabled = true;
    setColor(d.canvasColor, 0, 0, 0, 255);
    makeCanvas(0, 0, 9, 9, [](int col, int row) {
        return col == 4 && row == 4 ? zt::Rgba8{255, 255, 255, 255} : zt::Rgba8{0, 0, 0, 255};
    });
    const float zoom = 16.0f;
    const std::string path = tmp.file("glow.png");
    ASSERT_TRUE(a.exportImage(path, zoom, 1, true));
    runExport();
    ASSERT_FALSE(a.mExportFailed.load());
    const QImage written = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(written.isNull());
    const QMath::Vec3 topLeft = a.getCurrentDrawer()->getExportTopLeft();
    const QMath::Vec3 c = centreOf(4, 4);
    const int x = int((c.x + 1.0f - topLeft.x) * zoom), y = int((topLeft.y - c.y) * zoom);
    const QRgb lit = written.pixel(x, y);
    EXPECT_GT((qRed(lit) + qGreen(lit) + qBlue(lit)) / 3, 50);
    const QRgb far = written.pixel(1, 1);
    EXPECT_LT((qRed(far) + qGreen(far) + qBlue(far)) / 3, 3);
}

// The picture an export must write, made here tile by tile: each tile rendered on its own with
// the export's description of it (the tile and its margin), its inside turned top row first and
// cropped to the image.
std::vector<unsigned char> tilesRenderedOneByOne(float zoom, int oversampling, bool glowOnly) {
    ZonelApp& a = app();
    const QMath::Vec3 size = a.getExportSizeForResolution(zoom);
    const int W = int(size.x), H = int(size.y);
    const int side = 1024 - 1024 % oversampling;
    const int m = a.exportTileMargin(oversampling);
    const std::size_t frame = std::size_t(side + 2 * m);
    std::vector<unsigned char> image(std::size_t(W) * std::size_t(H) * 4, 0);
    a.setGLContext(ZonelApp::ContextExport);
    for (int row = 0; row * side < H; ++row)
        for (int col = 0; col * side < W; ++col) {
            const RenderData rd = a.exportTileRenderData(side, side, zoom, oversampling, glowOnly, col, row, m);
            unsigned char* tile = a.drawToBuffer(rd);
            if (!tile) {
                ADD_FAILURE() << "tile " << col << ", " << row << " was not rendered";
                continue;
            }
            for (int j = 0; j < side && row * side + j < H; ++j)
                for (int i = 0; i < side && col * side + i < W; ++i)
                    std::memcpy(&image[(std::size_t(row * side + j) * std::size_t(W) + std::size_t(col * side + i)) * 4],
                                tile + (std::size_t(side - 1 - j + m) * frame + std::size_t(i + m)) * 4, 4);
            delete[] tile;
        }
    a.setGLContext(ZonelApp::ContextMain);
    return image;
}

// The written file holds exactly the pixels of the tiles, for images of several rows and columns
// of tiles (the last ones cut by the image's edge), with and without glow and oversampling, and
// on a transparent canvas.
TEST_F(ImageExportTest, WrittenPixelsAreTheTilesExactly) {
    ZonelApp& a = app();
    struct Case {
        const char* name;
        int cols, rows;
        float zoom;
        int oversampling;
        bool glow, glowOnly, transparent;
    } cases[] = {
        {"plain", 24, 30, 60.0f, 1, false, false, false},
        {"glow, oversampling 2", 20, 26, 55.0f, 2, true, false, false},
        {"glow alone, oversampling 3", 30, 31, 40.0f, 3, true, true, false},
        {"transparent canvas", 16, 22, 70.0f, 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocData& d = a.docData();
        d.exportBorders = false;
        d.gridDisabled = c.transparent;
        d.halftone = false;
        d.canvasType = c.transparent ? ZonelApp::Transparent : ZonelApp::Color;
        d.glowDisabled = !c.glow;
        d.glowAmount = 1.5f;
        d.glowRadius = 4.0f;
        d.ZonelTransparency = c.transparent ? 100 : 0;
        setColor(d.canvasColor, 10, 20, 30, c.transparent ? 0 : 255);
        makeCanvas(0, 0, c.cols, c.rows, [&](int col, int row) {
            const int alpha = c.transparent && (col + row) % 3 == 0 ? 0 : c.transparent && (col * row) % 5 == 1 ? 120 : 255;
            return zt::Rgba8{(col * 37 + row * 11) % 256, (col * 5 + row * 29) % 256, (col * row * 7) % 256, alpha};
        });
        const std::vector<unsigned char> expected = tilesRenderedOneByOne(c.zoom, c.oversampling, c.glowOnly);

        const std::string path = tmp.file("exact.png");
        ASSERT_TRUE(a.exportImage(path, c.zoom, c.oversampling, c.glowOnly));
        const int W = a.mExportWidth, H = a.mExportHeight;
        EXPECT_GT(a.mExportTilesX, 1);
        EXPECT_GT(a.mExportTilesY, 1);
        EXPECT_TRUE(W % a.mExportTileWidth != 0 && H % a.mExportTileHeight != 0) << W << " x " << H;
        runExport();
        ASSERT_FALSE(a.mExportFailed.load());
        int w = 0, h = 0;
        const std::vector<unsigned char> written = decodePng(path, w, h);
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
        ASSERT_EQ(written.size(), expected.size());
        std::size_t differing = 0, first = expected.size();
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (written[i] != expected[i]) {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 % std::size_t(W) << ", " << first / 4 / std::size_t(W);
        // The case shows something, and the transparent canvas lets the background through.
        std::size_t shown = 0, clear = 0;
        for (std::size_t i = 3; i < written.size(); i += 4) {
            shown += written[i] != 0;
            clear += written[i] == 0;
        }
        EXPECT_GT(shown, 0u);
        if (c.transparent) {
            EXPECT_GT(clear, 0u);
        }
    }
}

// A tiled export is the picture rendered whole: at every quality of the export dialog, with the
// glow, without it and alone, an export of 3 x 3 small tiles equals, within 1 per channel, the
// same export rendered as one tile larger than the image. Every cell glows, so the glow reaches
// across every tile edge (at "Good" it is drawn at a quarter of the size, and a tile without its
// margin shows a darker band a few pixels wide along each edge). Two frames of the same place may still round a cell corner
// that falls on a pixel's centre differently: a few lone pixels may differ, never a line of them.
TEST_F(ImageExportTest, TiledExportIsThePictureRenderedWhole) {
    ZonelApp& a = app();
    DocData& d = a.docData();
    d.exportBorders = false;
    d.glowAmount = 0.2f;  // the glow alone stays below white: a darker band would show
    d.glowRadius = 3.0f;
    setColor(d.canvasColor, 10, 20, 30, 255);
    makeCanvas(0, 0, 10, 12, [](int col, int row) {
        return zt::Rgba8{40 + (col * 37 + row * 11) % 120, 40 + (col * 5 + row * 29) % 120, 40 + (col * row * 7) % 120, 255};
    });
    const float zoom = 20.0f;
    const int side = 80;  // a multiple of every glow factor and oversampling below
    struct Quality {
        const char* name;
        int oversampling, glowSampling;
    } qualities[] = {{"Best (Slower)", 2, 1}, {"Good (faster)", 1, 4}, {"Good with high-quality glow", 1, 1}};
    struct Glow {
        const char* name;
        bool on, alone;
    } glows[] = {{"no glow", false, false}, {"glow", true, false}, {"glow only", true, true}};

    // The pixels written by an export in tiles of the given side, and the number of tiles.
    auto exportWith = [&](int tileSide, int oversampling, bool glowOnly, int& tiles) {
        ZonelApp::sExportTileSide = tileSide;
        const std::string path = tmp.file("seams.png");
        std::vector<unsigned char> pixels;
        tiles = 0;
        if (!a.exportImage(path, zoom, oversampling, glowOnly)) return pixels;
        tiles = a.mExportTilesX * a.mExportTilesY;
        runExport();
        int w = 0, h = 0;
        if (!a.mExportFailed.load()) pixels = decodePng(path, w, h);
        return pixels;
    };
    for (const Quality& q : qualities)
        for (const Glow& g : glows) {
            SCOPED_TRACE(testing::Message() << q.name << ", " << g.name);
            d.glowDisabled = !g.on;
            a.mExportGlowSampling = q.glowSampling;
            int tiles = 0, wholeTiles = 0;
            const std::vector<unsigned char> tiled = exportWith(side, q.oversampling, g.alone, tiles);
            const int W = a.mExportWidth, H = a.mExportHeight;
            ASSERT_EQ(tiles, 9) << W << " x " << H;
            const int whole = (std::max(W, H) + side - 1) / side * side;
            const std::vector<unsigned char> reference = exportWith(whole, q.oversampling, g.alone, wholeTiles);
            ASSERT_EQ(wholeTiles, 1);
            ASSERT_EQ(tiled.size(), std::size_t(W) * std::size_t(H) * 4);
            ASSERT_EQ(reference.size(), tiled.size());
            // Pixels differing by more than 1 in a channel, in all and per column and row.
            std::vector<int> inColumn(std::size_t(W), 0), inRow(std::size_t(H), 0);
            int differing = 0, worst = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const std::size_t at = (std::size_t(y) * std::size_t(W) + std::size_t(x)) * 4;
                    int diff = 0;
                    for (std::size_t c = 0; c < 4; ++c) diff = std::max(diff, std::abs(int(tiled[at + c]) - int(reference[at + c])));
                    worst = std::max(worst, diff);
                    if (diff <= 1) continue;
                    ++differing;
                    ++inColumn[std::size_t(x)];
                    ++inRow[std::size_t(y)];
                }
            EXPECT_LE(differing, W * H / 1000) << "largest difference " << worst;
            const auto column = std::max_element(inColumn.begin(), inColumn.end());
            const auto row = std::max_element(inRow.begin(), inRow.end());
            EXPECT_LE(*column, H / 20) << "column " << column - inColumn.begin();
            EXPECT_LE(*row, W / 20) << "row " << row - inRow.begin();
            // The glow shows: the glow-only picture is not black.
            if (g.alone) {
                EXPECT_GT(*std::max_element(tiled.begin(), tiled.end()), 100);
            }
        }
}

// Cancel while the first rows of tiles are already being written: the earlier file stays as it
// was, the partial file is dropped, nothing is alerted, and the next export works.
TEST_F(ImageExportTest, CancelWhileWritingKeepsTheEarlierFile) {
    ZonelApp& a = app();
    twoByTwoTiles();
    const std::string path = tmp.file("art.png");
    zt::writeFile(path, "earlier");
    const std::size_t mark = logMark();
    ASSERT_TRUE(a.exportImage(path, 45.0f, 1, false));
    ASSERT_EQ(a.mExportTilesY, 2);
    // The first row of tiles, then the first tile of the next.
    for (int i = 0; i <= a.mExportTilesX; ++i) ASSERT_TRUE(a.exportNextPiece());
    ASSERT_FALSE(a.mSavingImage.load());
    // The saving thread has its temporary file open and has written into it.
    bool writing = false;
    for (int i = 0; i < 4000 && !writing; ++i) {
        writing = openFileBytes(tmp.path(), path) > 0;
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(writing);
    a.cancelExport();
    EXPECT_EQ(a.mExportBuffer, nullptr);
    EXPECT_FALSE(a.mSavingImage.load());
    EXPECT_FALSE(a.exportNextPiece());
    EXPECT_FLOAT_EQ(a.getExportProgress(), 2.0f);
    EXPECT_EQ(alertsSince(mark), 0);
    EXPECT_EQ(zt::readFile(path), "earlier");
    EXPECT_EQ(filesIn(tmp.path()), std::vector<std::string>{"art.png"});
    EXPECT_EQ(openFileBytes(tmp.path(), ""), -1);

    ASSERT_TRUE(a.exportImage(path, 45.0f, 1, false));
    runExport();
    EXPECT_FALSE(a.mExportFailed.load());
    int w = 0, h = 0;
    const std::vector<unsigned char> png = decodePng(path, w, h);
    ASSERT_EQ(png.size(), std::size_t(a.mExportWidth) * std::size_t(a.mExportHeight) * 4);

    // Another format: the rows of every band gathered into the whole picture, the same colours.
    const std::string bmp = tmp.file("art.bmp");
    ASSERT_TRUE(a.exportImage(bmp, 45.0f, 1, false));
    runExport();
    EXPECT_FALSE(a.mExportFailed.load());
    const QImage written = QImage(QString::fromStdString(bmp)).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(written.width(), w);
    ASSERT_EQ(written.height(), h);
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = written.constScanLine(y);
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) differing += row[x * 4 + k] != png[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(k)];
    }
    EXPECT_EQ(differing, 0);
}

// Writes that fail after a number of bytes, as on a full disk: in the header, among the rows of
// the first row of tiles while the second renders, and at the very end after every row. Each is
// alerted once, and the earlier file stays as it was with no partial file left beside it.
TEST_F(ImageExportTest, WriteFailureAmongTheRowsAlertsOnceAndKeepsTheEarlierFile) {
    ZonelApp& a = app();
    twoByTwoTiles();
    const std::string whole = tmp.file("whole.png");
    ASSERT_TRUE(a.exportImage(whole, 45.0f, 1, false));
    runExport();
    ASSERT_FALSE(a.mExportFailed.load());
    const long long size = static_cast<long long>(std::filesystem::file_size(whole));
    std::filesystem::remove(whole);
    ASSERT_GT(size, 1000);

    const std::string path = tmp.file("art.png");
    for (const long long failAfter : {20LL, size / 3, size - 6}) {
        SCOPED_TRACE(testing::Message() << "failing after " << failAfter << " of " << size << " bytes");
        zt::writeFile(path, "earlier");
        ZonelApp::sWriteFailureAfterBytes = failAfter;
        const std::size_t mark = logMark();
        ASSERT_TRUE(a.exportImage(path, 45.0f, 1, false));
        runExport();
        ZonelApp::sWriteFailureAfterBytes = -1;
        EXPECT_TRUE(a.mExportFailed.load());
        EXPECT_FALSE(a.mSavingImage.load());
        EXPECT_EQ(a.mExportBuffer, nullptr);
        EXPECT_EQ(alertsSince(mark), 1);
        EXPECT_NE(Loggin::instance().sessionLog.find("We're sorry, there was an error saving the image " + path + ".", mark),
                  std::string::npos);
        EXPECT_FALSE(a.exportNextPiece());
        EXPECT_EQ(alertsSince(mark), 1);
        EXPECT_EQ(zt::readFile(path), "earlier");
        EXPECT_EQ(filesIn(tmp.path()), std::vector<std::string>{"art.png"});
    }
}

}  // namespace
