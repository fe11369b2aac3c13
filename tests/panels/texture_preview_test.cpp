// The Texture page's OpenGL preview with the one main window under Xvfb: the pixels of a solid
// texture on the patch of cells with texturing on and off, and again after the floating panel
// was rebuilt (the preview then has a new GL context).
#include "foundation/GLIncludes.h"

#include "ui_TextureWidget.h"
#include "panels/TexturePage.h"

#include "drawers/ZonelDrawer.h"
#include "panels/TexturePreviewWidget.h"

#include <cstdlib>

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

}  // namespace
