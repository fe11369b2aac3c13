// The document preview: the whole canvas, every cell in its colour at its place, and rendering
// it leaves the canvas alone: the frame the canvas keeps, the size of its frame buffers and its
// redraw state. The paint after a stroke does not render it and stays a partial redraw; a named
// save renders it when it is old and makes it the saved file's thumbnail.
#include "core/render_fixture.h"

#include "core/FrameKeeper.h"
#include "foundation/Thumbnails.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using rt::app;
using rt::keptFrame;

class DocumentPreview : public rt::RenderTest {
protected:
    static constexpr int kSide = 48;

    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        ZonelApp& a = app();
        a.mHeadless = false;
        a.mWindowWidth = 250;
        a.mWindowHeight = 190;
        a.mAlwaysDoFullRedraw = false;
        a.mGlowDownsample = 8;
        std::mt19937 random(5);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        makeCanvas(0, 0, kSide, kSide, [&](int, int) {
            return zt::Rgba8{pick(256), pick(256), pick(256), pick(4) == 0 ? 0 : 255};
        });
        DocData& d = a.docData();
        d.glowDisabled = false;
        d.glowRadius = 2.5f;
        d.glowAmount = 0.3f;
        d.gridDisabled = false;
        d.zoom = 9.0f;
        d.panX = -20.0f;
        d.panY = 18.0f;
        a.clearUndoHistory();
    }

    void TearDown() override {
        app().mHeadless = true;
        RenderTest::TearDown();
    }

    // One paint of the canvas as the widget asks for it, the glow resolution held where it is.
    static void paint() {
        ZonelApp& a = app();
        a.mGlowTime = 5.0f;
        a.mSceneTime = 0.02f;
        a.draw();
    }

    struct Sizes {
        int w[4];
        int h[4];
        bool operator==(const Sizes& o) const {
            for (int i = 0; i < 4; ++i)
                if (w[i] != o.w[i] || h[i] != o.h[i]) return false;
            return true;
        }
    };
    static Sizes canvasBufferSizes() {
        const GLContextResources& set = app().mContexts[ZonelApp::ContextMain];
        const TamFBO* fbos[4] = {set.zonelFBO, set.glowFBO, set.combinedFBO, set.aaFBO};
        Sizes s{};
        for (int i = 0; i < 4; ++i) {
            s.w[i] = fbos[i]->allocatedWidth;
            s.h[i] = fbos[i]->allocatedHeight;
        }
        return s;
    }
};

TEST_F(DocumentPreview, LeavesTheCanvasFrameAndItsPartialRedraws) {
    ZonelApp& a = app();
    a.setTool(ZonelApp::Paint);
    auto stroke = [&](std::vector<int> cells, QMath::Vec3 colour) {
        a.mForegroundColor = colour;
        a.modifyZonels(std::move(cells), true);
        a.finishStroke();
    };
    // A first stroke settles what a new document leaves open (whether edge lines are drawn).
    stroke({5 + 5 * ZonelApp::ZONEL_WIDTH}, QMath::Vec3(0.2f, 0.3f, 0.9f));
    a.mPreviewAge = 0.0f;
    a.mNeedsRedraw = true;
    paint();  // a full redraw: the frame the canvas keeps
    ASSERT_FALSE(a.mNeedsRedraw);
    const std::vector<std::uint8_t> before = keptFrame();
    const Sizes sizes = canvasBufferSizes();

    // A preview on its own (as a save asks for it): nothing of the canvas moves.
    a.updatePreview();
    ASSERT_NE(a.mPreview, nullptr);
    EXPECT_FALSE(a.mNeedsRedraw) << "no redraw of the canvas is asked for";
    EXPECT_TRUE(canvasBufferSizes() == sizes);
    EXPECT_EQ(keptFrame(), before);

    // A stroke marks the preview old; the paint after it leaves the preview alone and is a
    // partial redraw of the kept frame, and a preview asked for between strokes changes nothing.
    for (int round = 0; round < 2; ++round) {
        const int partial = FrameKeeper::instance().partialRedraws;
        const unsigned char* preview = a.mPreview;
        stroke({20 + round + 22 * ZonelApp::ZONEL_WIDTH, 21 + 22 * ZonelApp::ZONEL_WIDTH},
               QMath::Vec3(round ? 0.1f : 0.9f, 0.8f, 0.2f));
        ASSERT_GT(a.mPreviewAge, 15.0f);
        a.mNeedsRedraw = true;
        paint();
        EXPECT_GT(a.mPreviewAge, 15.0f) << "the paint rendered no preview";
        EXPECT_EQ(a.mPreview, preview);
        EXPECT_EQ(FrameKeeper::instance().partialRedraws, partial + 1) << "round " << round;
        EXPECT_FALSE(a.mNeedsRedraw);
        a.updatePreview();
        EXPECT_FALSE(a.mNeedsRedraw);
        EXPECT_TRUE(canvasBufferSizes() == sizes);
    }
    // And the frame kept that way is the one a full redraw makes.
    const std::vector<std::uint8_t> partial = keptFrame();
    FrameKeeper::instance().forget();
    a.mNeedsRedraw = true;
    paint();
    EXPECT_EQ(partial, keptFrame());
}

// The preview is the whole canvas at the largest whole zoom whose picture fits in 256 pixels:
// every cell in its painted colour at its place, the glow adding light on top, and the grid where
// a cell comes out at three pixels or more. A canvas that comes out smaller is drawn as with its
// grid hidden (lines thinner than a pixel would beat into stripes), so a flat canvas stays flat.
// With shaders and without; the canvas's own view (zoomed in and panned) plays no part.
TEST_F(DocumentPreview, ShowsEveryCellInItsColourAtItsPlace) {
    ZonelApp& a = app();
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;  // rows bottom-up, RGBA
        zt::Rgba8 at(int x, int y) const {
            const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            return {p[0], p[1], p[2], p[3]};
        }
    };
    const zt::Rgba8 flatColour{200, 120, 60, 255};
    auto painted = [](int col, int row) { return zt::Rgba8{(col * 37) % 256, (row * 53) % 256, (col * row) % 256, 255}; };
    auto flat = [&](int, int) { return flatColour; };
    auto sameColour = [](const zt::Rgba8& p, const zt::Rgba8& q) {
        return std::abs(p.r - q.r) <= 2 && std::abs(p.g - q.g) <= 2 && std::abs(p.b - q.b) <= 2;
    };
    struct Case {
        int columns;
        bool shaders;
        bool grid;
    };
    for (const Case& c :
         {Case{kSide, true, true}, Case{kSide, false, true}, Case{160, true, false}, Case{160, false, false}}) {
        const int columns = c.columns;
        const bool shaders = c.shaders, grid = c.grid;
        SCOPED_TRACE(testing::Message() << columns << " columns, " << (shaders ? "shaders" : "fallback"));
        a.mShadersDisabled = !shaders || shadersDisabledAtStart();
        auto preview = [&](bool glow, const std::function<zt::Rgba8(int, int)>& fill) {
            makeCanvas(0, 0, columns, kSide, fill);
            a.docData().glowDisabled = !glow;
            a.mNeedsRedraw = true;
            paint();
            a.updatePreview();
            Picture p;
            if (!a.mPreview) return p;
            p.width = a.mPreviewWidth;
            p.height = a.mPreviewHeight;
            p.pixels.assign(a.mPreview, a.mPreview + static_cast<std::size_t>(p.width) * p.height * 4);
            return p;
        };
        const Picture plain = preview(false, painted);
        ASSERT_FALSE(plain.pixels.empty());

        // Its size: the canvas at a whole zoom, as large as fits.
        ZonelDrawer* drawer = a.getCurrentDrawer();
        const float zoom = std::round(plain.width / drawer->getExportSizeForResolution(1.0f).x);
        ASSERT_GE(zoom, 1.0f) << plain.width << " x " << plain.height;
        const QMath::Vec3 size = drawer->getExportSizeForResolution(zoom);
        EXPECT_EQ(plain.width, static_cast<int>(size.x));
        EXPECT_EQ(plain.height, static_cast<int>(size.y));
        EXPECT_LE(std::max(plain.width, plain.height), 256);
        const QMath::Vec3 larger = drawer->getExportSizeForResolution(zoom + 1.0f);
        EXPECT_GT(std::max(larger.x, larger.y), 256.0f) << "a larger picture fits at zoom " << zoom;
        EXPECT_EQ(grid, plain.width >= 3 * columns) << plain.width << " pixels for " << columns << " columns";

        // Every cell whose centre falls inside the picture (the frame cuts the outer half-cells)
        // shows its colour there.
        int inside = 0, wrong = 0;
        for (int row = 0; row < kSide; ++row)
            for (int col = 0; col < columns; ++col) {
                const QMath::Vec3 centre = centreOf(col, row);
                const int x = static_cast<int>(std::floor(centre.x * zoom));
                const int y = plain.height - 1 - static_cast<int>(std::floor(-centre.y * zoom));
                if (x < 0 || y < 0 || x >= plain.width || y >= plain.height) continue;
                ++inside;
                const zt::Rgba8 seen = plain.at(x, y), want = painted(col, row);
                if (!sameColour(seen, want) && ++wrong <= 3)
                    ADD_FAILURE() << "cell (" << col << ", " << row << ") at (" << x << ", " << y << ") shows "
                                  << seen.r << ", " << seen.g << ", " << seen.b << " for " << want.r << ", "
                                  << want.g << ", " << want.b;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GE(inside, columns * kSide * 9 / 10);

        // The glow adds light: no pixel darker, the picture as a whole brighter.
        const Picture glowing = preview(true, painted);
        ASSERT_EQ(glowing.width, plain.width);
        ASSERT_EQ(glowing.height, plain.height);
        int darker = 0;
        double added = 0.0;
        for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
            if (i % 4 == 3) continue;
            darker += glowing.pixels[i] + 2 < plain.pixels[i];
            added += glowing.pixels[i] - plain.pixels[i];
        }
        EXPECT_EQ(darker, 0);
        EXPECT_GT(added / (plain.pixels.size() * 3 / 4), 40.0) << "mean light the glow adds";

        // One colour all over: the grid shows in its colour at three pixels a cell or more;
        // smaller, the picture is that one colour.
        const Picture even = preview(false, flat);
        const unsigned char* g = a.docData().gridColor;
        const zt::Rgba8 gridColour{g[0], g[1], g[2], 255};
        int gridPixels = 0, otherPixels = 0;
        for (int y = 0; y < even.height; ++y)
            for (int x = 0; x < even.width; ++x) {
                gridPixels += sameColour(even.at(x, y), gridColour);
                otherPixels += !sameColour(even.at(x, y), flatColour);
            }
        if (grid)
            EXPECT_GT(gridPixels, even.width * even.height / 20);
        else
            EXPECT_EQ(otherPixels, 0);
    }
    a.mShadersDisabled = shadersDisabledAtStart();
}

// A named save gives the file its picture in the desktop's thumbnail cache: the document
// preview, upright, as it is (large: it is rendered no bigger than 256 pixels, and never
// enlarged) and scaled to a longest side of 128 (normal), with the file's URI and time. The save renders the preview only when the document changed since, or a stroke made it
// old.
TEST_F(DocumentPreview, ANamedSaveMakesThePreviewTheFilesThumbnail) {
    ZonelApp& a = app();
    zt::TempDir dir;
    const std::string path = dir.file("picture.znl");
    const std::string large = Thumbnails::thumbnailPath(path, "large");
    auto previewRendered = [](std::size_t mark) { return zt::logSince(mark).find("draw preview at") != std::string::npos; };
    // The thumbnail against the preview as a file manager shows it.
    auto expectThumbnailOfPreview = [&] {
        ASSERT_NE(a.mPreview, nullptr);
        const int w = a.mPreviewWidth, h = a.mPreviewHeight;
        ASSERT_LE(std::max(w, h), 256);
        const QImage upright =
            QImage(a.mPreview, w, h, w * 4, QImage::Format_RGBA8888).mirrored(false, true).convertToFormat(
                QImage::Format_RGBA8888);
        // The text chunks (which Qt's reader cannot name: their keys hold colons).
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const std::string bytes = zt::readFile(large);
        EXPECT_NE(bytes.find(std::string("tEXtThumb::URI") + '\0' + Thumbnails::uriFor(path)), std::string::npos);
        EXPECT_NE(bytes.find(std::string("tEXtThumb::MTime") + '\0' + std::to_string(st.st_mtime)), std::string::npos);
        const QImage thumbnail = QImage(QString::fromStdString(large)).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(thumbnail.size(), upright.size());
        int worst = 0;
        for (int y = 0; y < thumbnail.height(); ++y)
            for (int x = 0; x < thumbnail.width() * 4; ++x)
                worst = std::max(worst, std::abs(int(thumbnail.constScanLine(y)[x]) - int(upright.constScanLine(y)[x])));
        EXPECT_LE(worst, 1);
        const QImage normal(QString::fromStdString(Thumbnails::thumbnailPath(path, "normal")));
        EXPECT_EQ(std::max(normal.width(), normal.height()), 128);
    };

    a.setNeedsSave();
    std::size_t mark = zt::logMark();
    ASSERT_TRUE(a.save(path));
    EXPECT_TRUE(previewRendered(mark));
    expectThumbnailOfPreview();
    const std::string first = zt::readFile(large);

    // Saved again unchanged: the preview stands.
    mark = zt::logMark();
    ASSERT_TRUE(a.save(path));
    EXPECT_FALSE(previewRendered(mark));
    expectThumbnailOfPreview();

    // A stroke: the next save shows it.
    a.setTool(ZonelApp::Paint);
    a.mForegroundColor = QMath::Vec3(1.0f, 1.0f, 1.0f);
    std::vector<int> cells;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) cells.push_back(x + y * ZonelApp::ZONEL_WIDTH);
    a.modifyZonels(cells, true);
    a.finishStroke();
    mark = zt::logMark();
    ASSERT_TRUE(a.save(path));
    EXPECT_TRUE(previewRendered(mark));
    expectThumbnailOfPreview();
    EXPECT_NE(zt::readFile(large), first);
    // A white canvas: the middle of the picture is white.
    const QImage white = QImage(QString::fromStdString(large)).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(white.pixelColor(white.width() / 2, white.height() / 2), QColor(255, 255, 255, 255));
}

}  // namespace
