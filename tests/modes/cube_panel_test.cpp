// The Cubes settings panel with a real QApplication, the shared colour dialog and the light
// editor's GL preview (run under Xvfb).

#include "support/GLHarness.h"

#include "drawers/DrawerFixture.h"
#include "drawers/PanelFixture.h"

#include "modes/CubeDrawer.h"
#include "modes/CubeDrawerWidget.h"
#include "drawers/DrawerGLWidget.h"
#include "drawers/DrawerHost.h"

#include "ui_CubeDrawer.h"

#include <QApplication>
#include <QColorDialog>
#include <QFont>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

class CubePanel : public dt::ColorTargetTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ColorTargetTest::SetUp());
        grid = std::make_unique<dt::TestGrid>();
        mode = std::make_unique<CubeDrawer>();
        panel = dynamic_cast<CubeDrawerWidget*>(mode->getUI());
        ASSERT_NE(panel, nullptr);
        form = panel->form;
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override {
        mode.reset();
        grid.reset();
        ColorTargetTest::TearDown();
    }

    // The preview point over an editor position (x, y in -1.2..1.2 across the 140-pixel preview).
    static QPointF editorPoint(float x, float y) { return {70.0 + x / 1.2 * 70.0, 70.0 - y / 1.2 * 70.0}; }
    // The light editor's preview, which passes the mouse on to the panel as on screen, and the
    // pixel of it over an editor position.
    QWidget* editor() const { return form->mGLWidget; }
    static QPoint editorPixel(float x, float y) { return editorPoint(x, y).toPoint(); }

    std::unique_ptr<dt::TestGrid> grid;
    std::unique_ptr<CubeDrawer> mode;
    CubeDrawerWidget* panel = nullptr;
    Ui_CubeDrawer* form = nullptr;
};

TEST_F(CubePanel, FormAndLink) {
    EXPECT_EQ(panel->cube, mode.get());
    EXPECT_EQ(panel->drawer, mode.get());
    EXPECT_EQ(panel->getGLWidget(), form->mGLWidget);
    EXPECT_EQ(panel->minimumSize(), QSize(295, 260));
    EXPECT_EQ(panel->size(), QSize(295, 260));
    EXPECT_EQ(form->mLocalitySlider->minimum(), 0);
    EXPECT_EQ(form->mLocalitySlider->maximum(), 100);
    EXPECT_TRUE(form->mLocalitySlider->invertedAppearance());
    EXPECT_TRUE(form->mLocalitySlider->invertedControls());
    EXPECT_TRUE(form->mWhiteBox->isChecked());
    EXPECT_FALSE(form->mColorBox->isChecked());
    EXPECT_EQ(form->mGLWidget->size(), QSize(140, 140));
    EXPECT_EQ(form->mGLWidget->panel(), panel);

    // Every text fits the fixed place the form gives it, whatever size the desktop's font has.
    const QFont desktopFont = QApplication::font();
    QFont large = desktopFont;
    large.setPointSize(12);
    QApplication::setFont(large);
    CubeDrawerWidget madeWithLargeFont;
    QApplication::setFont(desktopFont);
    for (Ui_CubeDrawer* f : {form, madeWithLargeFont.form}) {
        struct Text {
            QWidget* widget;
            const char* text;
            QRect place;
        };
        const std::vector<Text> texts = {
            {f->label, "Local", {30, 180, 33, 20}},
            {f->label_3, "Global", {230, 180, 45, 20}},
            {f->label_2, "Light Type:", {30, 160, 80, 16}},
            {f->label_5, "Cube Preview Color:", {30, 210, 131, 16}},
            {f->label_6, "Light Color", {180, 8, 80, 16}},
            {f->mColorBox, "Foreground Color", {130, 229, 140, 18}},
            {f->mWhiteBox, "White", {30, 229, 71, 18}},
            {f->mColorPickButton, "Color", {180, 30, 48, 48}},
        };
        for (const Text& t : texts) {
            const QSize hint = t.widget->sizeHint();
            SCOPED_TRACE(std::string(t.text) + " wants " + std::to_string(hint.width()) + " x " +
                         std::to_string(hint.height()));
            EXPECT_EQ(t.widget->property("text").toString(), QString::fromUtf8(t.text));
            EXPECT_EQ(t.widget->geometry(), t.place);
            EXPECT_LE(hint.width(), t.place.width());
            EXPECT_LE(hint.height(), t.place.height() + 2);
        }
        EXPECT_EQ(f->label_4->text(), QString("Click and drag light sources to move them"));
        EXPECT_EQ(f->label_4->geometry(), QRect(177, 86, 101, 71));
        EXPECT_LE(f->label_4->heightForWidth(101), 71);
    }
    EXPECT_EQ(form->mGLWidget->geometry(), QRect(27, 10, 140, 140));
    EXPECT_EQ(form->mLocalitySlider->geometry(), QRect(72, 180, 151, 20));
}

TEST_F(CubePanel, SliderSetsTheCurrentLocality) {
    ZonelApp& app = ZonelApp::instance();
    mode->currentLight = 1;
    mode->lightLocality[0] = 0.5f;
    mode->lightLocality[2] = 0.75f;
    app.mNeedsRedraw = false;
    form->mLocalitySlider->setValue(37);
    EXPECT_FLOAT_EQ(mode->lightLocality[1], 0.37f);
    EXPECT_TRUE(app.mNeedsRedraw);
    EXPECT_EQ(mode->lightLocality[0], 0.5f);
    EXPECT_EQ(mode->lightLocality[2], 0.75f);

    // Both ends of the slider.
    form->mLocalitySlider->setValue(100);
    EXPECT_EQ(mode->lightLocality[1], 1.0f);
    form->mLocalitySlider->setValue(0);
    EXPECT_EQ(mode->lightLocality[1], 0.0f);
}

// Showing a value must never change it: refreshes, a document load and a drag in the editor
// leave every locality as it was, and the slider shows it rounded to the nearest hundredth.
TEST_F(CubePanel, LocalitiesSurviveRefreshesAndReloads) {
    ZonelApp& app = ZonelApp::instance();
    for (int i = 0; i <= 100; ++i) {
        SCOPED_TRACE(i);
        const int light = i % 3;
        const float value = static_cast<float>(i / 100.0);
        mode->currentLight = light;
        for (int k = 0; k < 3; ++k) mode->lightLocality[k] = static_cast<float>(((i + 17 * k) % 101) / 100.0);
        mode->lightLocality[light] = value;
        const std::vector<float> before(mode->lightLocality, mode->lightLocality + 3);

        app.mNeedsRedraw = false;
        for (int n = 0; n < 100; ++n) panel->updateUI();
        EXPECT_EQ(form->mLocalitySlider->value(), i);
        EXPECT_FALSE(app.mNeedsRedraw);

        // A document saved and opened again.
        const std::vector<unsigned char> blob = dt::stateBytes(*mode);
        for (float& l : mode->lightLocality) l = 0.5f;
        ASSERT_TRUE(dt::loadState(*mode, blob));
        EXPECT_EQ(form->mLocalitySlider->value(), i);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(mode->lightLocality[k], before[k], 1e-6) << "light " << k;
    }

    // A value between the hundredths, as a document may hold it.
    mode->currentLight = 2;
    mode->lightLocality[2] = 0.123f;
    panel->updateUI();
    EXPECT_EQ(form->mLocalitySlider->value(), 12);
    EXPECT_EQ(mode->lightLocality[2], 0.123f);

    // Dragging a light refreshes the panel on every step; its locality stays.
    mode->lightLocality[0] = 0.29f;
    mode->lightPos[0] = QMath::Vec4(0, 1, 1, 0);
    QTest::mousePress(editor(), Qt::LeftButton, Qt::NoModifier, editorPixel(0.0f, 1.0f));
    ASSERT_EQ(mode->currentLight, 0);
    ASSERT_TRUE(mode->draggingLight);
    EXPECT_EQ(form->mLocalitySlider->value(), 29);
    for (int step = 0; step < 10; ++step)
        QTest::mouseMove(editor(), editorPixel(-0.06f * step, 1.0f - 0.05f * step));
    QTest::mouseRelease(editor(), Qt::LeftButton, Qt::NoModifier, editorPixel(-0.6f, 0.5f));
    EXPECT_NEAR(mode->lightPos[0].r, -0.54f, 0.03f);
    EXPECT_NEAR(mode->lightPos[0].g, 0.55f, 0.03f);
    EXPECT_FALSE(mode->draggingLight);
    EXPECT_NEAR(mode->lightLocality[0], 0.29f, 1e-6);
}

TEST_F(CubePanel, PreviewColourChoice) {
    form->mColorBox->click();
    EXPECT_TRUE(mode->getUseColorPreview());
    EXPECT_FALSE(form->mWhiteBox->isChecked());
    form->mWhiteBox->click();
    EXPECT_FALSE(mode->getUseColorPreview());
    EXPECT_FALSE(form->mColorBox->isChecked());

    // The controls follow the mode.
    mode->setUseColorPreview(true);
    panel->updateUI();
    EXPECT_TRUE(form->mColorBox->isChecked());
    EXPECT_FALSE(form->mWhiteBox->isChecked());
    mode->setUseColorPreview(false);
    panel->updateUI();
    EXPECT_TRUE(form->mWhiteBox->isChecked());
    EXPECT_FALSE(form->mColorBox->isChecked());
}

TEST_F(CubePanel, RightPressEditsTheLightColourAndCancelRestoresIt) {
    // Colours that 8 bits per channel cannot hold: opening and cancelling must keep them exactly.
    const QMath::Vec4 original(0.31f, 0.6f, 0.95f, 1.0f);
    mode->lightColor[1] = original;
    mode->lightColor[0] = QMath::Vec4(1, 1, 1, 1);
    mode->currentLight = 0;

    QTest::mousePress(editor(), Qt::RightButton, Qt::NoModifier, editorPixel(1.0f, 0.0f));
    EXPECT_EQ(mode->currentLight, 1);
    EXPECT_FALSE(mode->draggingLight);
    EXPECT_EQ(pickerShown, 1);
    EXPECT_EQ(DrawerHost::colorTarget(), panel);
    EXPECT_EQ(dialog->currentColor(), QColor(79, 153, 242));
    EXPECT_EQ(panel->savedColor, QColor(79, 153, 242));
    EXPECT_EQ(mode->lightColor[1], original);  // the dialog's echo changed nothing
    QTest::mouseRelease(editor(), Qt::RightButton, Qt::NoModifier, editorPixel(1.0f, 0.0f));

    // Picked colours apply at once to the current light, with alpha 1.
    ZonelApp::instance().mNeedsRedraw = false;
    dialog->setCurrentColor(QColor(255, 0, 0, 100));
    EXPECT_EQ(mode->lightColor[1], QMath::Vec4(1, 0, 0, 1));
    EXPECT_EQ(mode->lightColor[0], QMath::Vec4(1, 1, 1, 1));
    EXPECT_TRUE(ZonelApp::instance().mNeedsRedraw);
    EXPECT_NE(form->mColorPickButton->styleSheet().indexOf("rgb(255, 0, 0)"), -1);

    dialog->reject();
    EXPECT_EQ(mode->lightColor[1], original);
    EXPECT_NE(form->mColorPickButton->styleSheet().indexOf("rgb(79, 153, 242)"), -1);

    // The colour button opens the dialog for the current light as well. The editor moves on to
    // another light, which takes the dialog's next colour; a cancel gives every light back the
    // colour it had when the dialog opened.
    form->mColorPickButton->click();
    EXPECT_EQ(pickerShown, 2);
    dialog->setCurrentColor(QColor(0, 0, 255));
    EXPECT_EQ(mode->lightColor[1], QMath::Vec4(0, 0, 1, 1));
    QTest::mouseClick(editor(), Qt::LeftButton, Qt::NoModifier, editorPixel(0.0f, 1.0f));
    ASSERT_EQ(mode->currentLight, 0);
    const QMath::Vec4 third = mode->lightColor[2];
    dialog->setCurrentColor(QColor(0, 255, 0));
    EXPECT_EQ(mode->lightColor[0], QMath::Vec4(0, 1, 0, 1));
    dialog->reject();
    EXPECT_EQ(mode->lightColor[1], original);
    EXPECT_EQ(mode->lightColor[0], QMath::Vec4(1, 1, 1, 1));
    EXPECT_EQ(mode->lightColor[2], third);
    EXPECT_NE(form->mColorPickButton->styleSheet().indexOf("rgb(255, 255, 255)"), -1) << "the current light's colour";
}

TEST_F(CubePanel, OtherColourTargetsChangeNothing) {
    const QMath::Vec4 before[3] = {mode->lightColor[0], mode->lightColor[1], mode->lightColor[2]};
    auto unchanged = [&] {
        for (int i = 0; i < 3; ++i)
            if (!(mode->lightColor[i] == before[i])) return false;
        return true;
    };

    // The window owns the dialog.
    dialog->setCurrentColor(QColor(12, 34, 56));
    dialog->reject();
    EXPECT_TRUE(unchanged());

    // Another Cubes panel owns it.
    CubeDrawer other;
    auto* otherPanel = dynamic_cast<CubeDrawerWidget*>(other.getUI());
    ASSERT_NE(otherPanel, nullptr);
    otherPanel->showColorPicker();
    EXPECT_EQ(DrawerHost::colorTarget(), otherPanel);
    dialog->setCurrentColor(QColor(200, 100, 50));
    EXPECT_TRUE(unchanged());
    EXPECT_NEAR(other.getCurrentColor().r, 200 / 255.0f, 1e-6);
    dialog->reject();
    EXPECT_TRUE(unchanged());

    // This panel opened it before and is no longer the target.
    panel->showColorPicker();
    DrawerHost::setColorTarget(&window);
    dialog->setCurrentColor(QColor(1, 2, 3));
    dialog->reject();
    EXPECT_TRUE(unchanged());
}

// The light editor draws only in its preview's own paint: making the mode current while the
// canvas's context is current leaves the canvas alone, and the preview shows the sample cube
// and the light markers.
TEST_F(CubePanel, EditorDrawsOnlyInThePreview) {
    zt::GLHarness canvas(64, 64);
    ASSERT_TRUE(canvas.ready()) << canvas.failure();
    zt::GLHarness::clear(0.1f, 0.8f, 0.3f, 1.0f);
    glFinish();
    const std::vector<std::uint8_t> known = canvas.readBytes(canvas.screenFramebuffer(), 0, 0, 64, 64);
    ASSERT_EQ(known.size(), 64u * 64u * 4u);
    auto changedPixels = [&] {
        const std::vector<std::uint8_t> now = canvas.readBytes(canvas.screenFramebuffer(), 0, 0, 64, 64);
        if (now.size() != known.size()) return -1;
        int changed = 0;
        for (std::size_t i = 0; i < now.size(); i += 4)
            if (!std::equal(now.begin() + i, now.begin() + i + 4, known.begin() + i)) ++changed;
        return changed;
    };

    ZonelApp& app = ZonelApp::instance();
    const bool wasReady = app.mContexts[app.mCurrentContext].initialized;
    app.mContexts[app.mCurrentContext].initialized = true;
    // Light 0 from straight above; the others dark.
    for (int i = 0; i < 3; ++i) mode->lightLocality[i] = 0.0f;
    mode->lightPos[0] = QMath::Vec4(0, 1, 1, 0);
    mode->lightColor[0] = QMath::Vec4(1, 1, 1, 1);
    mode->lightColor[1] = mode->lightColor[2] = QMath::Vec4(0, 0, 0, 1);
    mode->currentLight = 0;

    ASSERT_TRUE(canvas.makeCurrent());
    mode->selected();
    panel->drawGL();
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(canvas.makeCurrent());
    EXPECT_EQ(changedPixels(), 0);
    QApplication::processEvents();
    ASSERT_TRUE(canvas.makeCurrent());
    EXPECT_EQ(changedPixels(), 0);
    app.mContexts[app.mCurrentContext].initialized = wasReady;

    // 140 pixels span -1.2..1.2 of the editor.
    auto pixel = [](const QImage& image, float x, float y) {
        const double ratio = image.devicePixelRatio();
        const QColor c = image.pixelColor(static_cast<int>(editorPoint(x, y).x() * ratio),
                                          static_cast<int>(editorPoint(x, y).y() * ratio));
        return zt::Rgba8{c.red(), c.green(), c.blue(), 255};
    };
    QImage image = form->mGLWidget->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(zt::pixelNear(pixel(image, 0.0f, 0.3f), {255, 255, 255, 255}, 3));   // top face, lit
    EXPECT_TRUE(zt::pixelNear(pixel(image, -0.29f, -0.17f), {51, 51, 51, 255}, 3));  // left face, ambient
    EXPECT_TRUE(zt::pixelNear(pixel(image, 0.29f, -0.17f), {51, 51, 51, 255}, 3));   // right face
    EXPECT_TRUE(zt::pixelNear(pixel(image, -1.1f, -1.1f), {0, 0, 0, 255}, 1));       // background
    // Light 1's marker at (1, 0): a grey frame (not the current light) round its dark colour.
    EXPECT_TRUE(zt::pixelNear(pixel(image, 1.13f, 0.0f), {128, 128, 128, 255}, 3));
    EXPECT_TRUE(zt::pixelNear(pixel(image, 1.0f, 0.0f), {0, 0, 0, 255}, 1));
    // Light 0's marker, the current one: a white frame.
    EXPECT_TRUE(zt::pixelNear(pixel(image, -0.13f, 1.0f), {255, 255, 255, 255}, 3));

    // "Foreground Color" paints the sample cube in the painting colour; "White" in white again.
    app.mForegroundColor = QMath::Vec3(1.0f, 0.0f, 0.0f);
    form->mColorBox->click();
    image = form->mGLWidget->grabFramebuffer();
    EXPECT_TRUE(zt::pixelNear(pixel(image, 0.0f, 0.3f), {255, 0, 0, 255}, 3));
    EXPECT_TRUE(zt::pixelNear(pixel(image, -0.29f, -0.17f), {51, 0, 0, 255}, 3));
    form->mWhiteBox->click();
    image = form->mGLWidget->grabFramebuffer();
    EXPECT_TRUE(zt::pixelNear(pixel(image, 0.0f, 0.3f), {255, 255, 255, 255}, 3));
    panel->hide();
}

}  // namespace
