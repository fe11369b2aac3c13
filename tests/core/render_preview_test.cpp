// The document preview: its pixels are those of an export frame of the whole canvas rendered
// the ordinary way, and rendering it leaves the canvas alone: the frame the canvas keeps, the
// size of its frame buffers and its redraw state. The paint after a stroke does not render it
// and stays a partial redraw; a named save renders it when it is old and makes it the saved
// file's thumbnail.
#include "core/render_fixture.h"

#include "core/FrameKeeper.h"
#include "foundation/Thumbnails.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The preview is the export frame of the whole canvas at the zoom it picks, rendered the
// ordinary way (in the canvas's own frame buffers), byte for byte; with the glow on and off,
// and without shaders. A canvas that comes out at under three pixels a cell is drawn as with
// its grid hidden (lines thinner than a pixel beat into stripes); a smaller one with its grid.
TEST_F(DocumentPreview, PixelsAreThoseOfTheExportFrame) {
    ZonelApp& a = app();
    struct Case {
        int columns;
        bool shaders;
        bool glow;
        float lineWidth;
    };
    for (const auto [columns, shaders, glow, lineWidth] :
         {Case{kSide, true, true, 0.05f}, Case{kSide, true, false, 0.05f}, Case{kSide, false, true, 0.05f},
          Case{kSide, false, false, 0.05f}, Case{160, true, true, 0.0f}}) {
        if (a.docData().cropX1 != columns)
            makeCanvas(0, 0, columns, kSide, [](int col, int row) {
                return zt::Rgba8{(col * 37) % 256, (row * 53) % 256, (col * row) % 256, 255};
            });
        a.mShadersDisabled = !shaders || shadersDisabledAtStart();
        a.docData().glowDisabled = !glow;
        a.mNeedsRedraw = true;
        paint();
        a.updatePreview();
        ASSERT_NE(a.mPreview, nullptr);
        const int w = a.mPreviewWidth;
        const int h = a.mPreviewHeight;
        const std::vector<std::uint8_t> preview(a.mPreview, a.mPreview + static_cast<std::size_t>(w) * h * 4);

        // The zoom whose export size the preview has.
        ZonelDrawer* drawer = a.getCurrentDrawer();
        int zoom = 0;
        for (int z = 1; z <= 1024 && zoom == 0; ++z) {
            const QMath::Vec3 e = drawer->getExportSizeForResolution(static_cast<float>(z));
            if (static_cast<int>(e.x) == w && static_cast<int>(e.y) == h) zoom = z;
        }
        ASSERT_GT(zoom, 0) << w << " x " << h;
        EXPECT_EQ(lineWidth == 0.0f, w < 3 * columns) << w << " pixels for " << columns;
        RenderData rd;
        rd.width = w;
        rd.height = h;
        rd.zoom = static_cast<float>(zoom);
        rd.panX = 0.5f;
        rd.panY = 0.5f;
        rd.lineWidth = lineWidth;
        rd.aaFactor = 1;
        rd.exporting = true;
        rd.texturing = false;
        rd.noPixelSnap = false;
        rd.canvasColor = QMath::Vec4();
        rd.noTextures = rd.directGlow = rd.glowOnly = rd.applyCanvasMask = false;
        rd.opacity = 1.0f;
        rd.lightUpAmount = 1.0f;
        rd.turbo = false;
        rd.lightUpGrid = false;
        unsigned char* ordinary = a.drawToBuffer(rd);
        ASSERT_NE(ordinary, nullptr);
        const std::vector<std::uint8_t> expected(ordinary, ordinary + preview.size());
        delete[] ordinary;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < preview.size(); ++i) differing += preview[i] != expected[i];
        EXPECT_EQ(differing, 0u) << (shaders ? "shaders" : "fallback") << (glow ? ", glow" : "") << ", " << w
                                 << " x " << h << " at zoom " << zoom << ", " << columns << " columns";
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
