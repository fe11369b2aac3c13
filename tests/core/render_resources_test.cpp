// The GL resource sets and the images they hold: the default glow pattern and its settings, the
// glow pattern and canvas image loaded from files (bad files included), the canvas image's copy
// for the document file, its place on the canvas, what selecting a set refreshes, and what the
// sets give back once the document lets go of a picture.
#include "core/render_fixture.h"

#include "core/PreparedPicture.h"
#include "core/Texturer.h"
#include "foundation/UtilImages.h"
#include "support/ImageFixtures.h"

#include <QImage>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

using rt::app;

class Resources : public rt::RenderTest {
protected:
    // Writes a width x height picture of one colour (a PNG unless told) and returns its path.
    std::string writeImage(const std::string& name, int width, int height, QColor colour, const char* format = "PNG") {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        const std::string path = rt::environment().dir.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }
    std::string brokenFile(const std::string& name) {
        const std::string path = rt::environment().dir.file(name);
        zt::writeFile(path, std::string("\x89PNG\r\n\x1a\n truncated", 18));
        return path;
    }
    static bool logHas(const std::string& text, std::size_t from) {
        return Loggin::instance().sessionLog.find(text, from) != std::string::npos;
    }
    static std::size_t logEnd() { return Loggin::instance().sessionLog.size(); }
};

unsigned char glowAt(int dx) {
    const DocData& d = app().docData();
    return d.mGlowPatternBuffer[(std::size_t(128) * d.mGlowPatternWidth + std::size_t(128 + dx)) * 4];
}

TEST_F(Resources, DefaultGlowProfile) {
    app().buildGlowTexture();
    const DocData& d = app().docData();
    ASSERT_EQ(d.mGlowPatternWidth, 256);
    ASSERT_EQ(d.mGlowPatternHeight, 256);
    EXPECT_FALSE(d.hasCustomGlow);
    const struct {
        int distance;
        int value;
    } expected[] = {{0, 63}, {35, 159}, {70, 255}, {80, 178}, {100, 89}, {120, 0}, {127, 0}};
    for (const auto& e : expected) EXPECT_EQ(glowAt(e.distance), e.value) << "distance " << e.distance;
    EXPECT_EQ(d.mGlowPatternBuffer[3], 255);  // opaque everywhere
    for (GLContextResources& set : app().mContexts) EXPECT_TRUE(set.glowTextureDirty);
}

TEST_F(Resources, GlowSettingsAreHeldToTheByteRange) {
    struct Row {
        const char* settings;
        int centre;
        int at60;
    } rows[] = {
        {"GlowR2 = 50", 63, 229},                 // peak moved in: 1.0 at 50, 0.9 at 60, 0.7 at 80
        {"GlowV1 = -0.5", 0, 200},                // negative: held at 0, no wrap-around
        {"GlowV1 = 7.0\nGlowV2 = 3.0", 255, 255},  // above 1: capped
    };
    for (const Row& r : rows) {
        rt::writeSettings(r.settings);
        app().buildGlowTexture();
        EXPECT_EQ(glowAt(0), r.centre) << r.settings;
        EXPECT_NEAR(glowAt(60), r.at60, 1) << r.settings;
    }
    rt::writeSettings("");
}

TEST_F(Resources, CustomGlowIsPaddedToASquare) {
    const std::string path = writeImage("glow.png", 300, 100, QColor(255, 255, 255, 255));
    app().loadGlowPattern(path);
    const DocData& d = app().docData();
    EXPECT_TRUE(d.hasCustomGlow);
    ASSERT_EQ(d.mGlowPatternWidth, 300);
    ASSERT_EQ(d.mGlowPatternHeight, 300);
    auto alphaAtRow = [&](int row) { return d.mGlowPatternBuffer[(std::size_t(row) * 300 + 150) * 4 + 3]; };
    EXPECT_EQ(alphaAtRow(10), 0);     // padding above
    EXPECT_EQ(alphaAtRow(150), 255);  // the image in the middle band
    EXPECT_EQ(alphaAtRow(290), 0);    // padding below
}

TEST_F(Resources, BrokenImagesKeepThePreviousState) {
    const std::size_t from = logEnd();
    app().buildGlowTexture();
    const unsigned char* glow = app().docData().mGlowPatternBuffer;
    app().loadGlowPattern(brokenFile("broken-glow.png"));
    EXPECT_EQ(app().docData().mGlowPatternBuffer, glow);
    EXPECT_FALSE(app().docData().hasCustomGlow);

    const std::string good = writeImage("canvas.png", 40, 30, QColor(10, 20, 30, 255));
    app().loadCanvasImage(good);
    const DocData before = app().docData();
    app().loadCanvasImage(brokenFile("broken-canvas.png"));
    app().loadCanvasImage(rt::environment().dir.file("missing.png"));
    const DocData& after = app().docData();
    EXPECT_EQ(after.mCanvasImageBuffer, before.mCanvasImageBuffer);
    EXPECT_EQ(after.mCanvasImageBufferCompressed, before.mCanvasImageBufferCompressed);
    EXPECT_EQ(after.CIBufferCompressedSize, before.CIBufferCompressedSize);
    EXPECT_EQ(after.canvasType, before.canvasType);
    EXPECT_TRUE(logHas("Couldn't load canvas BG image", from));
    EXPECT_TRUE(logHas("Couldn't load image", from));
    EXPECT_TRUE(logHas("ALERT: ", from));
}

TEST_F(Resources, CanvasImageSwitchesTheCanvasTypeAndKeepsACopy) {
    const std::string path = writeImage("canvas.png", 40, 30, QColor(10, 20, 30, 255));
    for (auto [from, to] : {std::pair{ZonelApp::Color, ZonelApp::ImageColor},
                            std::pair{ZonelApp::Transparent, ZonelApp::ImageTransparent},
                            std::pair{ZonelApp::ImageColor, ZonelApp::ImageColor}}) {
        app().docData().canvasType = from;
        app().mNeedsRedraw = false;
        app().loadCanvasImage(path);
        DocData& d = app().docData();
        EXPECT_EQ(d.canvasType, to);
        EXPECT_TRUE(app().mNeedsRedraw);
        EXPECT_TRUE(app().hasCanvasImage());
        int w = 0, h = 0;
        unsigned char* decoded = Util::uncompressImage(d.mCanvasImageBufferCompressed, w, h,
                                                       static_cast<unsigned>(d.CIBufferCompressedSize));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 30);
        delete[] decoded;
        for (GLContextResources& set : app().mContexts) EXPECT_TRUE(set.canvasTextureDirty);
    }
}

// When the PNG copy cannot be made, nothing changes: the document still saves the old image. (A
// BMP is copied as a PNG; a PNG file would be kept as it is.)
TEST_F(Resources, FailedCopyKeepsThePreviousCanvasImage) {
    const std::string first = writeImage("first.png", 40, 30, QColor(200, 0, 0, 255));
    const std::string second = writeImage("second.bmp", 20, 20, QColor(0, 200, 0, 255), "BMP");
    app().docData().canvasType = ZonelApp::Transparent;
    app().loadCanvasImage(first);
    ASSERT_EQ(app().docData().canvasType, ZonelApp::ImageTransparent);

    const std::size_t from = logEnd();
    RenderSeams::setImageCompressor([](unsigned char*, int, int, std::string, unsigned int& size) {
        size = 12345;  // a failing encoder may leave any count behind
        return static_cast<unsigned char*>(nullptr);
    });
    app().docData().canvasType = ZonelApp::Transparent;  // as if the user had changed it since
    app().loadCanvasImage(second);
    RenderSeams::setImageCompressor({});

    DocData& d = app().docData();
    EXPECT_EQ(d.canvasType, ZonelApp::Transparent);
    EXPECT_EQ(d.mCanvasImageWidth, 40);
    EXPECT_EQ(d.mCanvasImageHeight, 30);
    ASSERT_NE(d.mCanvasImageBufferCompressed, nullptr);
    int w = 0, h = 0;
    unsigned char* decoded =
        Util::uncompressImage(d.mCanvasImageBufferCompressed, w, h, static_cast<unsigned>(d.CIBufferCompressedSize));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(decoded[0], 200);
    delete[] decoded;
    EXPECT_TRUE(logHas("WARN", from));
    EXPECT_TRUE(logHas("ALERT: ", from));
}

// The document keeps a PNG's or JPEG's own bytes as the canvas image's copy (nothing to encode,
// and a file as small as the picture's), other pictures as a PNG made from their pixels; either
// way a saved document reads back the very pixels the canvas showed, and so does Qt's reader alone.
TEST_F(Resources, CanvasImageCopyReadsBackThePixelsShown) {
    ZonelApp& a = app();
    const ImageFixtures::Picture photo = ImageFixtures::makeNoisyPhoto(640, 480, 3);
    const ImageFixtures::Picture small = ImageFixtures::makePattern(64, 48, true);
    ImageFixtures::JpegOptions progressive;
    progressive.progressive = true;
    progressive.quality = 80;
    const struct Row {
        const char* name;
        ImageFixtures::Bytes file;
        bool keptAsItIs;
    } rows[] = {
        {"photo.jpg", ImageFixtures::writeJpeg(photo), true},
        {"progressive.jpg", ImageFixtures::writeJpeg(photo, progressive), true},
        {"alpha.png", ImageFixtures::writeWithQt(small, "png", QImage::Format_ARGB32), true},
        {"palette.png",
         ImageFixtures::writeWithQt(ImageFixtures::makePalettePattern(64, 48, 200, true), "png", QImage::Format_Indexed8),
         true},
        // Read by our own decoder before Qt's, which gets them wrong: copied as a PNG.
        {"deep.png", ImageFixtures::writeWithQt(small, "png", QImage::Format_RGBX64), false},
        {"plain.bmp", ImageFixtures::writeBmp(small, 24), false},
    };
    const std::string document = rt::environment().dir.file("with-canvas.znl");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = rt::environment().dir.file(r.name);
        ASSERT_TRUE(ImageFixtures::writeFile(path, r.file));
        a.docData().canvasType = ZonelApp::Color;
        a.loadCanvasImage(path);
        const DocData& d = a.docData();
        ASSERT_NE(d.mCanvasImageBuffer, nullptr);
        const int width = d.mCanvasImageWidth, height = d.mCanvasImageHeight;
        const std::vector<unsigned char> shown(d.mCanvasImageBuffer,
                                               d.mCanvasImageBuffer + std::size_t(width) * std::size_t(height) * 4);
        const std::vector<unsigned char> copy(d.mCanvasImageBufferCompressed,
                                              d.mCanvasImageBufferCompressed + d.CIBufferCompressedSize);
        if (r.keptAsItIs) {
            EXPECT_TRUE(copy == std::vector<unsigned char>(r.file.begin(), r.file.end())) << "the file's bytes kept";
        } else {
            ASSERT_GE(copy.size(), 8u);
            EXPECT_EQ(0, std::memcmp(copy.data(), "\x89PNG", 4)) << "a PNG made from the pixels";
        }
        // Qt's reader alone gives the same picture from the copy.
        const QImage qt =
            QImage::fromData(QByteArray(reinterpret_cast<const char*>(copy.data()), qsizetype(copy.size())))
                .convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(qt.width(), width);
        ASSERT_EQ(qt.height(), height);
        bool sameAsQt = true;
        for (int y = 0; y < height && sameAsQt; ++y)
            sameAsQt = std::memcmp(qt.constScanLine(y), shown.data() + std::size_t(y) * width * 4, std::size_t(width) * 4) == 0;
        EXPECT_TRUE(sameAsQt) << "Qt's reader reads the copy alike";

        ASSERT_TRUE(a.save(document));
        ASSERT_TRUE(a.read(document, false));
        const DocData& back = a.docData();
        ASSERT_NE(back.mCanvasImageBuffer, nullptr);
        EXPECT_EQ(back.mCanvasImageWidth, width);
        EXPECT_EQ(back.mCanvasImageHeight, height);
        EXPECT_EQ(back.canvasType, ZonelApp::ImageColor);
        EXPECT_EQ(0, std::memcmp(back.mCanvasImageBuffer, shown.data(), shown.size())) << "pixels read back";
        EXPECT_TRUE(std::vector<unsigned char>(back.mCanvasImageBufferCompressed,
                                               back.mCanvasImageBufferCompressed + back.CIBufferCompressedSize) == copy);
    }
    a.docData().canvasType = ZonelApp::Color;
}

// A mode whose export rectangle is 10 x 10 world units with its top-left at (2, 3).
class SquareExportDrawer : public ZonelDrawer {
public:
    QMath::Vec3 getExportSizeForResolution(float s) override { return {10.0f * s, 10.0f * s, 0.0f}; }
    QMath::Vec3 getExportTopLeft() override { return {2.0f, 3.0f, 0.0f}; }
};

TEST_F(Resources, CanvasImageIsFittedIntoTheExportRectangle) {
    ZonelApp& a = app();
    EXPECT_EQ(a.getCanvasImageOriginAndSize(), QMath::Vec4());  // no image: all zero

    SquareExportDrawer square;
    std::vector<ZonelDrawer*> saved = a.mDrawers;
    const int savedIndex = a.mCurrentDrawer;
    a.mDrawers.push_back(&square);
    a.mCurrentDrawer = static_cast<int>(a.mDrawers.size()) - 1;

    struct Row {
        int w, h;
        QMath::Vec4 expected;  // x, y, width, height
    } rows[] = {
        {400, 300, {2.0f, 3.0f - 1.25f, 10.0f, 7.5f}},  // wide: full width, centred vertically
        {300, 400, {2.0f + 1.25f, 3.0f, 7.5f, 10.0f}},  // tall: full height, centred across
    };
    for (const Row& r : rows) {
        a.loadCanvasImage(writeImage("placed.png", r.w, r.h, QColor(1, 2, 3, 255)));
        const QMath::Vec4 p = a.getCanvasImageOriginAndSize();
        EXPECT_NEAR(p.r, r.expected.r, 1e-4f);
        EXPECT_NEAR(p.g, r.expected.g, 1e-4f);
        EXPECT_NEAR(p.b, r.expected.b, 1e-4f);
        EXPECT_NEAR(p.a, r.expected.a, 1e-4f);
    }
    a.docData().canvasType = ZonelApp::Color;  // the image is kept but not shown
    EXPECT_EQ(a.getCanvasImageOriginAndSize(), QMath::Vec4());

    a.mDrawers = saved;
    a.mCurrentDrawer = savedIndex;
}

// The canvas image is part of the cell layer: it shows where no cell covers it.
TEST_F(Resources, CanvasImageShowsBehindTheCells) {
    ZonelApp& a = app();
    makeCanvas(0, 0, 6, 6, [](int col, int) { return col < 3 ? zt::Rgba8{255, 255, 255, 255} : zt::Rgba8{0, 0, 0, 0}; });
    a.docData().glowDisabled = true;
    a.docData().gridDisabled = true;
    a.loadCanvasImage(writeImage("behind.png", 64, 64, QColor(0, 128, 0, 255)));
    a.setGLContext(ZonelApp::ContextMain);
    const rt::View v = viewOfCanvas(160, 140, 20.0f);
    for (bool shader : {true, false}) {
        a.mShadersDisabled = !shader;
        const rt::Frame f = render(v, 1);
        const QMath::Vec3 empty = centreOf(4, 3);
        const QMath::Vec3 painted = centreOf(1, 3);
        EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, empty.x, empty.y), {0, 128, 0, 255}, 2)) << shader;
        EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, painted.x, painted.y), {255, 255, 255, 255}, 1)) << shader;
    }
}

TEST_F(Resources, SelectingSetsRefreshesOnlyWhatWasMarked) {
    ZonelApp& a = app();
    a.setGLContext(ZonelApp::ContextPreview);
    EXPECT_TRUE(a.mContexts[ZonelApp::ContextPreview].initialized);
    EXPECT_EQ(a.mCurrentContext, ZonelApp::ContextPreview);
    a.setGLContext(ZonelApp::ContextMain);
    for (int c : {ZonelApp::ContextMain, ZonelApp::ContextPreview}) {
        EXPECT_FALSE(a.mContexts[c].glowTextureDirty);
        EXPECT_FALSE(a.mContexts[c].zontureTexturesDirty);
        EXPECT_FALSE(a.mContexts[c].canvasTextureDirty);
    }
    a.refreshZonture();
    for (const GLContextResources& set : a.mContexts) EXPECT_TRUE(set.zontureTexturesDirty);
    a.setGLContext(ZonelApp::ContextMain);
    EXPECT_FALSE(a.mContexts[ZonelApp::ContextMain].zontureTexturesDirty);
    EXPECT_TRUE(a.mContexts[ZonelApp::ContextPreview].zontureTexturesDirty);
    EXPECT_GE(a.mContexts[ZonelApp::ContextMain].zontureTextures.size(), a.mTexturer->textures.size());
    EXPECT_EQ(a.mBGPatternWidth, 32);
    EXPECT_EQ(a.mBGPatternHeight, 32);
}

// Library textures reach every resource set and multiply the cells they are painted on.
TEST_F(Resources, TexturedCellsMultiplyTheirTexture) {
    ZonelApp& a = app();
    a.mTexturer->addImage(writeImage("grey.png", 8, 8, QColor(128, 128, 128, 255)));
    ASSERT_EQ(a.mTexturer->textures.size(), 2u);
    a.mTexturer->textures[1].tileMode = Texturer::Local;
    a.mTexturer->calcXforms();
    makeCanvas(0, 0, 4, 4, [](int, int) { return zt::Rgba8{200, 100, 50, 255}; });
    for (int row = 0; row < 4; ++row) a.mZonels[1 + row * ZonelApp::ZONEL_WIDTH].texID = 1;
    a.docData().Zonturing = true;
    a.docData().glowDisabled = true;
    a.docData().gridDisabled = true;
    a.setGLContext(ZonelApp::ContextMain);
    EXPECT_GE(a.mContexts[ZonelApp::ContextMain].zontureTextures.size(), 2u);

    const rt::View v = viewOfCanvas(160, 140, 30.0f);
    const rt::Frame f = render(v, 1);
    const QMath::Vec3 plain = centreOf(2, 2);
    const QMath::Vec3 textured = centreOf(1, 2);
    EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, plain.x, plain.y), {200, 100, 50, 255}, 1));
    EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, textured.x, textured.y), {100, 50, 25, 255}, 2));
}


// ---- What a set holds once the document no longer does -----------------------------------------

// The bytes the texture holds in all its levels; 0 for a name that is no texture.
std::size_t textureBytes(unsigned name) {
    if (!name || !glIsTexture(name)) return 0;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    glBindTexture(GL_TEXTURE_2D, name);
    std::size_t bytes = 0;
    for (int level = 0; (1 << level) <= largest; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        bytes += std::size_t(w) * std::size_t(h) * 4;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

// Every texture name of every set.
std::set<unsigned> textureNames() {
    std::set<unsigned> names;
    for (const GLContextResources& set : app().mContexts) {
        names.insert({set.glowTexture, set.canvasTexture, set.backgroundTexture});
        names.insert(set.zontureTextures.begin(), set.zontureTextures.end());
    }
    names.erase(0u);
    return names;
}

std::size_t bytesOf(const std::set<unsigned>& names) {
    std::size_t bytes = 0;
    for (unsigned name : names) bytes += textureBytes(name);
    return bytes;
}

// A large texture (and, where the document goes, a large canvas image) drawn with the canvas's
// set and the export's; then the document lets go of them. At the canvas's next frame no texture
// of any set holds them any more, nor any of the names that held them, and the canvas image's
// levels are gone.
TEST_F(Resources, TexturesGiveBackWhatTheDocumentLetGo) {
    ZonelApp& a = app();
    constexpr int kSide = 1024;
    const std::string large = writeImage("large.png", kSide, kSide, QColor(90, 140, 200, 255));
    const std::string small = writeImage("small.png", 8, 8, QColor(200, 20, 20, 255));
    const std::string other = rt::environment().dir.file("other.znl");
    ASSERT_TRUE(a.save(other));  // a document without textures or canvas image

    const struct Row {
        const char* name;
        bool documentGoes;
        std::function<void()> letGo;
    } rows[] = {
        {"New", true, [&] { a.newFile(); }},
        {"reading another document", true, [&] { ASSERT_TRUE(a.read(other, false)); }},
        {"removing it (the next texture moves into its slot)", false, [&] { a.mTexturer->removeTexture(1); }},
        {"replacing its picture by a small one", false, [&] { ASSERT_TRUE(a.mTexturer->replaceImage(1, small)); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        a.newFile();
        const ZonelApp::ZonelsGLContext sets[] = {ZonelApp::ContextExport, ZonelApp::ContextMain};
        for (ZonelApp::ZonelsGLContext c : sets) a.setGLContext(c);
        const std::size_t before = bytesOf(textureNames());
        ASSERT_TRUE(a.mTexturer->addImage(large));
        ASSERT_TRUE(a.mTexturer->addImage(small));
        if (r.documentGoes) a.loadCanvasImage(large);
        for (ZonelApp::ZonelsGLContext c : sets) a.setGLContext(c);
        const std::set<unsigned> held = textureNames();
        ASSERT_GT(bytesOf(held), before + std::size_t(kSide) * kSide * 4);
        std::weak_ptr<const Util::MipLevels> canvasLevels =
            PreparedPictures::levelsOf(a.docData(), PreparedPictures::Picture::Canvas);
        ASSERT_EQ(canvasLevels.expired(), !r.documentGoes);

        r.letGo();
        a.setGLContext(ZonelApp::ContextMain);
        std::set<unsigned> all = textureNames();
        all.insert(held.begin(), held.end());
        EXPECT_LT(bytesOf(all), before + 64 * 1024) << "bytes before the large picture came: " << before;
        EXPECT_EQ(a.mContexts[ZonelApp::ContextMain].zontureTextures.size(), a.mTexturer->textures.size());
        EXPECT_TRUE(canvasLevels.expired());
    }
    a.newFile();
}

// A texture sampled nearest is drawn from its first level alone: its texture holds that level
// only, and no smaller levels are kept for it; sampled smoothly again, it has them.
TEST_F(Resources, NearestTexturesHoldNoSmallerLevels) {
    ZonelApp& a = app();
    constexpr int kSide = 256;
    ASSERT_TRUE(a.mTexturer->addImage(writeImage("nearest.png", kSide, kSide, QColor(10, 200, 90, 255))));
    Texturer::Zonture& z = a.mTexturer->textures[1];
    a.setGLContext(ZonelApp::ContextMain);
    const std::size_t first = std::size_t(kSide) * kSide * 4;
    EXPECT_GT(textureBytes(a.mContexts[ZonelApp::ContextMain].zontureTextures[1]), first);

    z.sampleMode = Texturer::NearestNeighbor;
    a.refreshZonture();
    a.setGLContext(ZonelApp::ContextMain);
    EXPECT_EQ(z.levels, nullptr);
    EXPECT_EQ(textureBytes(a.mContexts[ZonelApp::ContextMain].zontureTextures[1]), first);

    z.sampleMode = Texturer::Linear;
    a.refreshZonture();
    a.setGLContext(ZonelApp::ContextMain);
    EXPECT_NE(z.levels, nullptr);
    EXPECT_GT(textureBytes(a.mContexts[ZonelApp::ContextMain].zontureTextures[1]), first);
}

}  // namespace
