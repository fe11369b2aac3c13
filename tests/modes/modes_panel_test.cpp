// The Bevel, Starburst and Plus settings panels with a real QApplication and the shared colour
// dialog (run under Xvfb).

#include "support/GLHarness.h"

#include "drawers/DrawerFixture.h"
#include "drawers/PanelFixture.h"

#include "drawers/DrawerHost.h"
#include "modes/EmbossDrawer.h"
#include "modes/EmbossDrawerWidget.h"
#include "modes/GemDrawer.h"
#include "modes/GemDrawerWidget.h"
#include "modes/PlusDrawer.h"
#include "modes/PlusDrawerWidget.h"

#include "ui_EmbossWidget.h"
#include "ui_GemWidget.h"
#include "ui_PlusDrawer.h"

#include <QApplication>
#include <QColorDialog>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Set up before any fixture runs, because the modes read their settings while they are
// constructed.
const bool kSettingsReady = dt::settingsWithoutFile();

// Each test gets new modes with their panels, so slider positions and colours don't carry over
// from one test to the next. The colour dialog and the window come from the base fixture.
class ModePanels : public dt::ColorTargetTest {
protected:
    void SetUp() override {
        // An ASSERT that fails in the base SetUp returns only from that function; the wrapper
        // makes this one stop as well.
        ASSERT_NO_FATAL_FAILURE(ColorTargetTest::SetUp());
        grid = std::make_unique<dt::TestGrid>();
        bevel = std::make_unique<EmbossDrawer>();
        gem = std::make_unique<GemDrawer>();
        plus = std::make_unique<PlusDrawer>();
        // The cast gives null if a mode returns another kind of panel, and the assertion below
        // then ends the setup before a test can use the pointer.
        bevelPanel = dynamic_cast<EmbossDrawerWidget*>(bevel->getUI());
        gemPanel = dynamic_cast<GemDrawerWidget*>(gem->getUI());
        plusPanel = dynamic_cast<PlusDrawerWidget*>(plus->getUI());
        ASSERT_TRUE(bevelPanel && gemPanel && plusPanel);
    }
    void TearDown() override {
        // Reset here and not left to the destructor, so that the modes go before the grid and all
        // of them before the base fixture is taken down.
        bevel.reset();
        gem.reset();
        plus.reset();
        grid.reset();
        ColorTargetTest::TearDown();
    }

    std::unique_ptr<dt::TestGrid> grid;
    std::unique_ptr<EmbossDrawer> bevel;
    std::unique_ptr<GemDrawer> gem;
    std::unique_ptr<PlusDrawer> plus;
    // Borrowed from getUI(); the fixture never deletes them.
    EmbossDrawerWidget* bevelPanel = nullptr;
    GemDrawerWidget* gemPanel = nullptr;
    PlusDrawerWidget* plusPanel = nullptr;
};

TEST_F(ModePanels, FormsAndLinks) {
    EXPECT_EQ(bevelPanel->emboss, bevel.get());
    EXPECT_EQ(gemPanel->gem, gem.get());
    EXPECT_EQ(plusPanel->plus, plus.get());
    EXPECT_EQ(bevelPanel->objectName(), "EmbossWidget");
    EXPECT_EQ(bevelPanel->minimumSize(), QSize(295, 280));
    EXPECT_EQ(gemPanel->minimumSize(), QSize(295, 220));
    EXPECT_EQ(plusPanel->minimumSize(), QSize(295, 155));
    EXPECT_EQ(bevelPanel->form->mColorPickButton->text(), "Color");
    EXPECT_EQ(gemPanel->form->mColorPickButton->text(), "Inner Color");
    EXPECT_EQ(gemPanel->form->mOuterColorButton->text(), "Outer Color");
    EXPECT_EQ(gemPanel->form->mOuterColorButton->size(), QSize(80, 80));
    EXPECT_EQ(plusPanel->form->mXShiftSlider->minimum(), -1000);
    EXPECT_EQ(plusPanel->form->mAmountBox->minimum(), -2.0);
    // The forms start where the modes start.
    EXPECT_EQ(bevelPanel->form->mAmountSlider->value(), 30);
    EXPECT_EQ(bevelPanel->form->mThetaSlider->value(), 45);
    EXPECT_EQ(gemPanel->form->mBandSlider->value(), 35);
    EXPECT_EQ(gemPanel->form->mWidthSlider->value(), 10);
    EXPECT_EQ(plusPanel->form->mPlusWidthSlider->value(), 500);
    EXPECT_FALSE(bevelPanel->isVisible());
}

// A slider moved by the user sets its value, and keeps its place through refreshes.
TEST_F(ModePanels, SliderRoundTrips) {
    bevelPanel->form->mAmountSlider->setValue(35);
    EXPECT_FLOAT_EQ(bevel->amount, 0.35f);
    // 0.35f is slightly below 0.35, so a refresh that cut the scaled value down to a whole number
    // could move the slider to 34 and lose another step each time. Repeating the refresh would
    // show such a drift.
    for (int n = 0; n < 5; ++n) bevelPanel->updateUI();
    EXPECT_EQ(bevelPanel->form->mAmountSlider->value(), 35);
    bevelPanel->form->mThetaSlider->setValue(300);
    EXPECT_EQ(bevel->theta, 300.0f);
    // The mode turns degrees into radians with the rounded divisor 57.3, and the expected value
    // has to do the same: at 300 degrees the exact factor differs by far more than the 1e-6
    // allowed. Phi is still at its starting 45.
    EXPECT_NEAR(bevel->lightVector.r, std::cos(300 / 57.3) * std::cos(45 / 57.3), 1e-6);
    EXPECT_NEAR(bevelPanel->form->mThetaBox->value(), 300.0, 1e-9);
    bevelPanel->form->mPhiBox->setValue(12.5);
    // The box takes fractions and the slider doesn't. The slider goes to 12, and that move must
    // not write 12 back over the 12.5.
    EXPECT_EQ(bevel->phi, 12.5f);
    EXPECT_EQ(bevelPanel->form->mPhiSlider->value(), 12);

    plusPanel->form->mPlusWidthSlider->setValue(357);
    EXPECT_FLOAT_EQ(plus->amount, 0.357f);
    for (int n = 0; n < 5; ++n) plusPanel->updateUI();
    EXPECT_EQ(plusPanel->form->mPlusWidthSlider->value(), 357);
    plusPanel->form->mShiftBox->setValue(-0.25);
    EXPECT_FLOAT_EQ(plus->shift, -0.25f);
    EXPECT_EQ(plusPanel->form->mXShiftSlider->value(), -250);
    // The corner points follow the shift at once: -0.25 puts this one at 0.75 of kHalfBar.
    EXPECT_NEAR(plus->points[0].x, -0.25f * PlusDrawer::kHalfBar + PlusDrawer::kHalfBar, 1e-6);

    gemPanel->form->mWidthSlider->setValue(29);
    EXPECT_FLOAT_EQ(gem->width, 0.29f);
    for (int n = 0; n < 5; ++n) gemPanel->updateUI();
    EXPECT_EQ(gemPanel->form->mWidthSlider->value(), 29);
    gemPanel->form->mBandBox->setValue(0.5);
    EXPECT_EQ(gem->band, 0.5f);
    EXPECT_EQ(gemPanel->form->mBandSlider->value(), 50);

    // Values far beyond a slider's range reach it held to that range.
    bevel->theta = 1.0e30f;
    bevel->phi = -1.0e30f;
    // Already beyond the 2147483647 a 32-bit int can hold, before any scaling. Converting such a
    // float to int is undefined, so the value has to be limited while it is still a float.
    plus->amount = 3.0e9f;
    plus->shift = -7.0f;
    gem->band = 1.0e38f;
    bevelPanel->updateUI();
    plusPanel->updateUI();
    gemPanel->updateUI();
    EXPECT_EQ(bevelPanel->form->mThetaSlider->value(), 360);
    EXPECT_EQ(bevelPanel->form->mPhiSlider->value(), 0);
    EXPECT_EQ(plusPanel->form->mPlusWidthSlider->value(), 1000);
    EXPECT_EQ(plusPanel->form->mXShiftSlider->value(), -1000);
    EXPECT_EQ(gemPanel->form->mBandSlider->value(), 100);
    // Refreshing changed none of them.
    EXPECT_EQ(bevel->theta, 1.0e30f);
    // Had the sliders' moves to their ends been fed back, theta would now be 360 and the amount 1.
    EXPECT_EQ(plus->amount, 3.0e9f);
    EXPECT_EQ(gem->band, 1.0e38f);
}

// Bevel and Plus take the form's values when the panel is attached; Starburst does not.
TEST_F(ModePanels, AttachingPushesTheFormInBevelAndPlus) {
    // Written straight to the fields without a refresh, so the form still shows 30 and 45, and
    // those are what attaching pushes.
    bevel->amount = 0.77f;
    bevel->theta = 10.0f;
    bevelPanel->setDrawer(bevel.get());
    EXPECT_FLOAT_EQ(bevel->amount, 0.30f);
    EXPECT_EQ(bevel->theta, 45.0f);

    plus->amount = 0.9f;
    plus->shift = 0.4f;
    plusPanel->setDrawer(plus.get());
    EXPECT_FLOAT_EQ(plus->amount, 0.5f);
    EXPECT_EQ(plus->shift, 0.0f);

    gem->band = 0.77f;
    gem->width = 0.2f;
    // The form still stands at 35 and 10 here, so a push would have given 0.35 and 0.10.
    gemPanel->setDrawer(gem.get());
    EXPECT_EQ(gem->band, 0.77f);
    EXPECT_EQ(gem->width, 0.2f);
}

TEST_F(ModePanels, SettingsFileValuesSurviveConstruction) {
    dt::useSettingsText("bevelAmount = 0.6\nbevelLightAngle = 100.5\ngemsBandValue = 0.55\nplusAmount = 0.8123\nplusShift = 0.3");
    EmbossDrawer b;
    GemDrawer g;
    PlusDrawer p;
    // Cleared before the checks: the values must already be in the modes, and the ASSERT further
    // down could otherwise leave this text in place for later tests.
    dt::useSettingsText("");
    EXPECT_FLOAT_EQ(b.amount, 0.6f);
    EXPECT_FLOAT_EQ(b.theta, 100.5f);
    EXPECT_FLOAT_EQ(g.band, 0.55f);
    EXPECT_FLOAT_EQ(p.amount, 0.8123f);
    EXPECT_FLOAT_EQ(p.shift, 0.3f);
    auto* panel = dynamic_cast<EmbossDrawerWidget*>(b.getUI());
    ASSERT_NE(panel, nullptr);
    // Creating the panel shows the loaded 0.6 and not the form's usual 30.
    EXPECT_EQ(panel->form->mAmountSlider->value(), 60);
    EXPECT_EQ(panel->form->mThetaSlider->value(), 100);
}

// A panel that is not shown asks for no redraw; a shown one does.
TEST_F(ModePanels, HiddenPanelsRequestNoRedraw) {
    ZonelApp& app = ZonelApp::instance();
    app.mNeedsRedraw = false;
    bevelPanel->form->mAmountSlider->setValue(40);
    gemPanel->form->mBandSlider->setValue(40);
    plusPanel->form->mPlusWidthSlider->setValue(400);
    EXPECT_FALSE(app.mNeedsRedraw);
    // The hidden panel still passes the value on; only the redraw request is left out.
    EXPECT_FLOAT_EQ(bevel->amount, 0.4f);
    for (ZonelDrawerWidget* panel : {static_cast<ZonelDrawerWidget*>(bevelPanel), static_cast<ZonelDrawerWidget*>(gemPanel),
                                     static_cast<ZonelDrawerWidget*>(plusPanel)}) {
        panel->show();
        // Cleared after show(), so that only the slider can set it. The new positions differ from
        // the 40 and 400 set above, since a Qt slider sends no change signal for the value it
        // already has.
        app.mNeedsRedraw = false;
        if (panel == bevelPanel) bevelPanel->form->mAmountSlider->setValue(41);
        if (panel == gemPanel) gemPanel->form->mBandSlider->setValue(41);
        if (panel == plusPanel) plusPanel->form->mPlusWidthSlider->setValue(410);
        EXPECT_TRUE(app.mNeedsRedraw) << panel->objectName().toStdString();
        panel->hide();
    }
}

TEST_F(ModePanels, BevelColourPickCancelAndExactColours) {
    // A document colour 8 bits cannot hold: opening the dialog and cancelling keeps it exactly.
    const QMath::Vec4 exact(0.3f, 0.3f, 0.3f, 0.3f);
    bevel->lightColor = exact;
    bevelPanel->form->mColorPickButton->click();
    EXPECT_EQ(pickerShown, 1);
    EXPECT_EQ(DrawerHost::colorTarget(), bevelPanel);
    // 0.3 x 255 is 76.5, which the dialog holds as 76. Writing that back would give about 0.298,
    // so merely opening the dialog must not store its colour.
    EXPECT_EQ(dialog->currentColor(), QColor(76, 76, 76));
    EXPECT_EQ(bevel->lightColor, exact);
    dialog->reject();
    EXPECT_EQ(bevel->lightColor, exact);

    // A picked colour becomes the light colour with alpha 1; Cancel restores the exact one.
    bevelPanel->form->mColorPickButton->click();
    ZonelApp::instance().mNeedsRedraw = false;
    // 51 / 255 is 0.2. The alpha of 10 is there to show that the dialog's alpha is ignored.
    dialog->setCurrentColor(QColor(255, 0, 51, 10));
    EXPECT_EQ(bevel->lightColor, QMath::Vec4(1, 0, 0.2f, 1));
    // With a black cell the blue comes from the light alone, which shows that the face shades
    // follow the new colour.
    EXPECT_NEAR(bevel->faceColor(0, QMath::Vec4(0, 0, 0, 1)).b, 0.2f * 0.0281f, 1e-4);
    // Unlike the sliders, a picked colour asks for a redraw although this panel was never shown.
    EXPECT_TRUE(ZonelApp::instance().mNeedsRedraw);
    EXPECT_NE(bevelPanel->form->mColorPickButton->styleSheet().indexOf("rgb(255, 0, 51)"), -1);
    dialog->reject();
    EXPECT_EQ(bevel->lightColor, exact);
}

TEST_F(ModePanels, StarburstColourButtons) {
    // The outer alpha of 0.5 matters: a pick sets alpha to 1, so Cancel has to bring back all four
    // channels.
    const QMath::Vec4 inner(0.3f, 0.31f, 0.32f, 1.0f), outer(0.01f, 0.02f, 0.03f, 0.5f);
    gem->innerColor = inner;
    gem->outerColor = outer;
    gemPanel->form->mOuterColorButton->click();
    // Both buttons share one dialog, and this flag decides which of the two colours a pick
    // changes.
    EXPECT_TRUE(gem->editingOuterColor);
    EXPECT_EQ(gem->outerColor, outer);
    dialog->setCurrentColor(QColor(0, 255, 0));
    EXPECT_EQ(gem->outerColor, QMath::Vec4(0, 1, 0, 1));
    EXPECT_EQ(gem->innerColor, inner);
    dialog->reject();
    EXPECT_EQ(gem->outerColor, outer);
    EXPECT_EQ(gem->innerColor, inner);

    // The inner button comes second, so a flag left over from the outer one would send this pick
    // to the wrong colour.
    gemPanel->form->mColorPickButton->click();
    EXPECT_FALSE(gem->editingOuterColor);
    EXPECT_EQ(gem->innerColor, inner);
    dialog->setCurrentColor(QColor(255, 0, 0));
    EXPECT_EQ(gem->innerColor, QMath::Vec4(1, 0, 0, 1));
    EXPECT_EQ(gem->outerColor, outer);
    dialog->reject();
    EXPECT_EQ(gem->innerColor, inner);
}

TEST_F(ModePanels, OtherColourTargetsChangeNothing) {
    const QMath::Vec4 light = bevel->lightColor, inner = gem->innerColor, outer = gem->outerColor;
    // Captures by reference, so each call compares the colours as they are at that moment with the
    // copies taken above.
    auto unchanged = [&] { return bevel->lightColor == light && gem->innerColor == inner && gem->outerColor == outer; };
    // The window owns the dialog.
    dialog->setCurrentColor(QColor(12, 34, 56));
    dialog->reject();
    EXPECT_TRUE(unchanged());
    // The Starburst panel owns it: the Bevel light stays.
    gemPanel->form->mOuterColorButton->click();
    dialog->setCurrentColor(QColor(200, 100, 50));
    // Only the Bevel light is checked here, because the outer colour does hold the pick until the
    // dialog is rejected.
    EXPECT_EQ(bevel->lightColor, light);
    dialog->reject();
    // Both panels opened it before; now the window has it again.
    bevelPanel->form->mColorPickButton->click();
    // The target changes while the Bevel panel's pick is still open, so neither the new colour nor
    // the Cancel may reach that panel any more.
    DrawerHost::setColorTarget(&window);
    dialog->setCurrentColor(QColor(1, 2, 3));
    dialog->reject();
    EXPECT_TRUE(unchanged());
}

}  // namespace
