// The Texture page's OpenGL preview with the one main window under Xvfb: the pixels of a solid
// texture on the patch of cells with texturing on and off, and again after the floating panel
// was rebuilt (the preview then has a new GL context); and the GL's textures once New let go of
// a large texture the preview and the canvas showed, and the heap's trim that follows.
#include "foundation/GLIncludes.h"

#include "ui_MainWindow.h"
#include "ui_TextureWidget.h"
#include "panels/TexturePage.h"

#include "drawers/ZonelDrawer.h"
#include "foundation/HeapTrim.h"
#include "mainwindow/GLWidget.h"
#include "panels/TexturePreviewWidget.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using tp::app;
using tp::library;
using tp::page;

class TexturePreview : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pw::makeWindow(); }
    void SetUp() override {
        ASSERT_NE(tp::window(), nullptr) << "no application";
        for (std::size_t i = 0; i < app().mDrawers.size(); ++i)
            if (app().mDrawers[i]->getName() == "Standard") app().mCurrentDrawer = int(i);
        ASSERT_EQ(app().getCurrentDrawer()->getName(), "Standard");
        tp::freshLibrary();
        const std::string path = dir.file("red.png");
        tp::writePicture(path, 16, 16, Qt::red);
        library().addImage(path);
        library().textures[1].blendMode = Texturer::Multiply;
        page()->updateTextures();
    }
    // The preview's picture after a paint.
    QImage grab() {
        pw::runPostedEvents();
        return page()->ui->mGLWidget->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    }
    // Where the centre of cell (col, row) lies in the preview (cell (1, 1) is in the middle).
    QPoint cellCentre(const QImage& image, int col, int row) {
        ZonelDrawer* mode = app().getCurrentDrawer();
        const QMath::Vec3 d = mode->getPosForZonel(col, row) - mode->getPosForZonel(1, 1);
        const double perUnit = image.width() / 3.0;
        return QPoint(int(image.width() / 2.0 + d.x * perUnit), int(image.height() / 2.0 - d.y * perUnit));
    }
    static void expectNear(QColor got, QColor want, const char* where) {
        SCOPED_TRACE(where);
        EXPECT_LE(std::abs(got.red() - want.red()), 2) << got.red();
        EXPECT_LE(std::abs(got.green() - want.green()), 2) << got.green();
        EXPECT_LE(std::abs(got.blue() - want.blue()), 2) << got.blue();
    }
    void expectPicture(bool texturing) {
        app().docData().Zonturing = texturing;
        page()->updateUI();
        const QImage image = grab();
        ASSERT_EQ(image.size(), QSize(244, 144));
        const QPoint middle(image.width() / 2, image.height() / 2);
        if (texturing) {
            expectNear(image.pixelColor(middle), QColor(255, 0, 0), "centre cell");
            expectNear(image.pixelColor(cellCentre(image, 2, 1)), QColor(127, 0, 0), "cell (2, 1)");
            expectNear(image.pixelColor(cellCentre(image, 0, 1)), QColor(127, 0, 0), "cell (0, 1)");
        } else {
            expectNear(image.pixelColor(middle), QColor(191, 64, 64), "centre cell under the veil");
        }
    }
    zt::TempDir dir;
};

TEST_F(TexturePreview, ShowsTheCurrentTextureOnThePatch) {
    EXPECT_EQ(page()->ui->mGLWidget->size(), QSize(244, 144));
    expectPicture(true);
    expectPicture(false);

    // Another texture becomes current: the preview follows it.
    library().current = 0;
    app().docData().Zonturing = true;
    page()->updateUI();
    const QImage white = grab();
    expectNear(white.pixelColor(white.width() / 2, white.height() / 2), QColor(255, 255, 255), "texture 0");
    library().current = 1;
}

TEST_F(TexturePreview, StillShowsTheTextureAfterThePanelWasRebuilt) {
    expectPicture(true);
    tp::window()->remakeFloatingWindow();
    tp::showPage();
    EXPECT_TRUE(page()->isVisible());
    expectPicture(true);
}

TEST_F(TexturePreview, OnTopModesPutTheTextureOnceOverTheCentreCell) {
    app().docData().Zonturing = true;
    struct Case {
        int tileMode;
        QColor neighbour;  // cell (2, 1)
    };
    for (const Case& c : {Case{Texturer::OnTop, QColor(128, 128, 128)}, Case{Texturer::OnTopHideZonel, QColor(0, 0, 0)}}) {
        SCOPED_TRACE(c.tileMode);
        library().textures[1].tileMode = std::uint8_t(c.tileMode);
        page()->updateUI();
        const QImage image = grab();
        expectNear(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0), "the quad");
        expectNear(image.pixelColor(cellCentre(image, 2, 1)), c.neighbour, "untextured neighbour");
    }
}

// What the textures of the GL hold (every context of the program shares them), read with the
// canvas's context current: the bytes of all their levels, and how many of them hold a level
// that is no smaller level of their first one (left from a larger picture filled in before).
struct TexturesHeld {
    std::size_t bytes = 0;
    int withStrayLevels = 0;
};

TexturesHeld texturesHeld() {
    GLWidget* canvas = tp::window()->getGLWidget();
    canvas->makeCurrent();
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    GLuint probe = 0;  // past the names in use, or the first free one when names are reused
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    TexturesHeld held;
    for (GLuint name = 1; name < probe + 65536; ++name) {
        if (!glIsTexture(name)) continue;
        glBindTexture(GL_TEXTURE_2D, name);
        if (glGetError() != GL_NO_ERROR) continue;  // a texture of another kind
        GLint first[2] = {0, 0};
        bool stray = false;
        for (int level = 0; (1 << level) <= largest; ++level) {
            GLint w = 0, h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
            if (level == 0) {
                first[0] = w;
                first[1] = h;
            } else if (w > 0 && (w != std::max(1, first[0] >> level) || h != std::max(1, first[1] >> level))) {
                stray = true;
            }
            held.bytes += std::size_t(w) * std::size_t(h) * 4;
        }
        if (stray) ++held.withStrayLevels;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    canvas->doneCurrent();
    return held;
}

// A large texture given with Add, shown by the preview and drawn on the canvas; after File > New
// (its changes discarded) and the next paints, the GL holds no more than before it came: with the
// page shown, and with another page shown when New comes (the preview then paints no more).
TEST_F(TexturePreview, NewGivesBackALargeTexture) {
    GLWidget* canvas = tp::window()->getGLWidget();
    constexpr int kSide = 1024;
    for (const bool pageShown : {true, false}) {
        SCOPED_TRACE(pageShown ? "the page shown" : "another page shown");
        const std::string large = dir.file(pageShown ? "large.png" : "large too.png");  // a new answer
        tp::writePicture(large, kSide, kSide, Qt::blue);
        tp::freshLibrary();
        library().addImage(dir.file("red.png"));
        page()->updateTextures();
        app().docData().Zonturing = true;
        grab();
        canvas->grabFramebuffer();
        const std::size_t before = texturesHeld().bytes;

        setenv("ZONELS_FILE_ANSWER", large.c_str(), 1);
        QTest::mouseClick(page()->ui->mAddButton, Qt::LeftButton);
        unsetenv("ZONELS_FILE_ANSWER");
        ASSERT_EQ(library().textures.size(), 3u);
        ASSERT_EQ(library().current, 2);
        grab();
        canvas->grabFramebuffer();
        EXPECT_GT(texturesHeld().bytes, before + 2 * std::size_t(kSide) * kSide * 4)
            << "the preview's and the canvas's";

        if (!pageShown) ASSERT_TRUE(wt::showPanelPage(0)) << "the Color page";
        setenv("ZONELS_AUTO_ANSWER", "no", 1);  // the unsaved changes are discarded
        tp::window()->ui->actionNoo->trigger();  // File > New
        ASSERT_EQ(library().textures.size(), 1u) << "New";
        if (pageShown) grab();
        canvas->grabFramebuffer();
        const TexturesHeld after = texturesHeld();
        EXPECT_LE(after.bytes, before);
        EXPECT_EQ(after.withStrayLevels, 0);
    }
}

// The heap's free pages go back once the document has let go of a texture's picture and the GL of
// its texture: after the canvas's next frame, not before it. The texture goes by Delete on the
// page's menu, or with the document by File > New (its changes discarded).
TEST_F(TexturePreview, TheHeapIsTrimmedAfterTheFrameThatLetGoOfATexture) {
    GLWidget* canvas = tp::window()->getGLWidget();
    struct LetGo {
        const char* label;
        const char* answer;  // to the question it asks
        std::function<void()> act;
        std::size_t left;  // textures in the library after it
    };
    const LetGo ways[] = {
        {"Delete on the page's menu", "yes",
         [] {
             page()->setupActionMenu();
             tp::pickFromMenu(page()->mActionMenu, "Delete");
         },
         2},
        {"File > New, discarded", "no", [] { tp::window()->ui->actionNoo->trigger(); }, 1},
    };
    for (const LetGo& way : ways) {
        SCOPED_TRACE(way.label);
        const std::string picture = dir.file("let go " + std::to_string(&way - ways) + ".png");  // a new answer
        tp::writePicture(picture, 256, 256, Qt::green);
        setenv("ZONELS_FILE_ANSWER", picture.c_str(), 1);
        QTest::mouseClick(page()->ui->mAddButton, Qt::LeftButton);
        unsetenv("ZONELS_FILE_ANSWER");
        ASSERT_EQ(library().current, 2) << "the picture was not added";
        canvas->grabFramebuffer();
        ASSERT_TRUE(tp::waitFor([] { return !HeapTrim::pending(); })) << "an earlier trim did not end";

        const std::size_t mark = Loggin::instance().sessionLog.size();
        setenv("ZONELS_AUTO_ANSWER", way.answer, 1);
        way.act();
        unsetenv("ZONELS_AUTO_ANSWER");
        ASSERT_EQ(library().textures.size(), way.left);
        EXPECT_TRUE(HeapTrim::pending()) << "no trim was asked for";
        EXPECT_EQ(pw::logSince(mark).find("The heap gave back"), std::string::npos)
            << "the heap was trimmed before the GL let go of the texture";
        canvas->grabFramebuffer();  // the canvas's next frame
        EXPECT_TRUE(tp::waitFor([] { return !HeapTrim::pending(); })) << "the trim did not end";
        EXPECT_NE(pw::logSince(mark).find("The heap gave back"), std::string::npos) << "the heap was not trimmed";
    }
}

}  // namespace
