// The Voronoi settings panel with a real QApplication (run under Xvfb): its form, how sliders,
// boxes, the preset box and "Randomize" write the mode, the controls following an animation, and
// every jitter slider position surviving a refresh.

#include "support/GLHarness.h"

#include "drawers/DrawerFixture.h"
#include "drawers/PanelFixture.h"

#include "drawers/DrawerHost.h"
#include "modes/VoronoiDrawer.h"
#include "modes/VoronoiDrawerWidget.h"

#include "ui_VoronoiDrawer.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Each test gets its own grid, mode and panel, with the panel taken from the mode through getUI.
// Time is the member now, so an animation advances only when a test adds to it. Tests change a
// control and read the mode's fields, or change the mode and read the controls.
class VoronoiPanel : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        dialog = dt::makeSharedColorDialog(&why);
        ASSERT_NE(dialog, nullptr) << why;
        grid.setCanvas(0, 0, 24, 24);
        mode = std::make_unique<VoronoiDrawer>();
        // The lambda reads now afresh at each call, so a later change of the member is seen
        // without setting the clock again.
        mode->clock = [this] { return now; };
        panel = dynamic_cast<VoronoiDrawerWidget*>(mode->getUI());
        ASSERT_NE(panel, nullptr);
        ui = panel->ui;
        ASSERT_NE(ui, nullptr);
    }

    void TearDown() override {
        // The mode is destroyed while the dialog and the grid still exist. The host's pointer is
        // then cleared before the fixture's own member deletes the dialog.
        mode.reset();
        DrawerHost::setColorDialog(nullptr);
    }

    // Replaces a box's text by typing, key by key, as the user does, and confirms it with Return.
    static void type(QDoubleSpinBox* box, const QString& text) {
        box->setFocus();
        // With the old text selected, the first typed key replaces it instead of adding to it.
        box->selectAll();
        for (QChar c : text) {
            // Only digits, the period and the minus sign map to a right key code. For example, '7'
            // becomes Qt::Key_0 + 7. Extend this before typing other characters.
            const int key = c == '.' ? Qt::Key_Period : c == '-' ? Qt::Key_Minus : Qt::Key_0 + (c.unicode() - '0');
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
        QKeyEvent confirm(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &confirm);
    }

    dt::TestGrid grid;
    std::unique_ptr<QColorDialog> dialog;
    std::unique_ptr<VoronoiDrawer> mode;
    // Both pointers are borrowed: the fixture never deletes them, and they are used only while
    // mode is alive.
    VoronoiDrawerWidget* panel = nullptr;
    Ui_VoronoiDrawer* ui = nullptr;
    float now = 50.0f;
};

TEST_F(VoronoiPanel, FormShowsTheModesValues) {
    EXPECT_EQ(panel->objectName(), "VoronoiDrawer");
    EXPECT_EQ(panel->windowTitle(), "Voronoi");
    EXPECT_EQ(panel->size(), QSize(295, 270));
    EXPECT_EQ(panel->minimumSize(), QSize(295, 270));
    EXPECT_EQ(panel->font().pointSize(), 8);
    EXPECT_EQ(panel->mVoronoiDrawer, mode.get());
    EXPECT_EQ(ui->label_3->text(), "Width");
    EXPECT_EQ(ui->label_2->text(), "Row Offset");
    EXPECT_EQ(ui->label_4->text(), "Diagonal Offset");
    EXPECT_EQ(ui->label->text(), "Jitter");
    EXPECT_EQ(ui->mReseedButton->text(), "Randomize");
    const QStringList presets = {"Preset...", "Zonel", "Zonel (Rotated)", "Diamond", "Diamond (Warped)", "Pixel",
                                 "Wedgel"};
    ASSERT_EQ(ui->mPresetBox->count(), presets.size());
    for (int i = 0; i < presets.size(); ++i) EXPECT_EQ(ui->mPresetBox->itemText(i), presets[i]);
    EXPECT_EQ(ui->mWidthSlider->mSnapValues, (QList<int>{1000, 1154, 577}));
    EXPECT_EQ(ui->mRowOffsetSlider->mSnapValues, (QList<int>{500}));
    EXPECT_EQ(ui->mDiagOffsetSlider->mSnapValues, (QList<int>{333}));

    // Sliders count in whole thousandths and cut off the rest, so a width of 1.1547005 shows as
    // 1154. The box below rounds to three decimals instead and shows 1.155.
    EXPECT_EQ(ui->mWidthSlider->value(), 1154);
    EXPECT_EQ(ui->mRowOffsetSlider->value(), 500);
    EXPECT_EQ(ui->mDiagOffsetSlider->value(), 0);
    EXPECT_EQ(ui->mJitterSlider->value(), 200);
    EXPECT_EQ(ui->mWidthBox->text(), "1.155");
    EXPECT_EQ(ui->mJitterBox->text(), "0.200");
    // Building the panel changed nothing in the mode.
    EXPECT_EQ(mode->width.value, 1.1547005f);
    EXPECT_EQ(mode->jitter, 0.2f);
}

TEST_F(VoronoiPanel, PresetAnimatesAndTheControlsFollow) {
    mode->update(0);
    ui->mPresetBox->setCurrentIndex(ui->mPresetBox->findText("Diamond"));
    // The box works like a menu: the choice starts the animation and the box falls back to its
    // first entry.
    EXPECT_EQ(ui->mPresetBox->currentIndex(), 0);
    EXPECT_EQ(ui->mPresetBox->currentText(), "Preset...");
    EXPECT_EQ(mode->width.target, 2.0f);
    now += 0.25f;
    EXPECT_TRUE(mode->update(0));
    // The bounds enclose the halfway point, 1.1547 + (2 - 1.1547) / 2 = 1.577, after a quarter of
    // a second.
    EXPECT_GT(mode->width.value, 1.5f);
    EXPECT_LT(mode->width.value, 1.65f);
    EXPECT_EQ(ui->mWidthSlider->value(), VoronoiDrawerWidget::sliderPosition(mode->width.value));
    // By now 0.55 seconds have passed. The width must equal the target exactly, without overshoot,
    // and the next update reports that nothing moves.
    now += 0.3f;
    mode->update(0);
    EXPECT_EQ(mode->width.value, 2.0f);
    EXPECT_EQ(ui->mWidthSlider->value(), 2000);
    EXPECT_EQ(ui->mWidthBox->text(), "2.000");
    EXPECT_FALSE(mode->update(0));
}

TEST_F(VoronoiPanel, TypedDiagonalOffsetHoldsUntilASliderMoves) {
    type(ui->mDiagOffsetBox, "-0.2");
    EXPECT_EQ(mode->diagonalOffset.value, -0.2f);
    EXPECT_EQ(mode->diagonalOffset.target, -0.2f);
    // A jitter move also takes the diagonal offset from its slider. That slider cannot show -0.2
    // and stands at 0, so the typed value is replaced.
    ui->mJitterSlider->setValue(300);
    EXPECT_EQ(mode->jitter, 0.3f);
    EXPECT_EQ(mode->diagonalOffset.value, 0.0f);  // the slider's clamped value

    // The row offset is only taken from its own slider.
    type(ui->mRowOffsetBox, "-0.5");
    EXPECT_EQ(mode->rowOffset.value, -0.5f);
    ui->mJitterSlider->setValue(100);
    EXPECT_EQ(mode->rowOffset.value, -0.5f);
    EXPECT_TRUE(mode->pointsDirty);
}

TEST_F(VoronoiPanel, WidthSliderSnapsToTheHexagonLattice) {
    panel->resize(295, 270);
    panel->show();
    // 1150 is close enough to the snap value 1154 to be pulled there, while 1500 below is far from
    // all three and stays. The mode receives the slider's 1.154, not the exact 1.1547005.
    ui->mWidthSlider->setValue(1150);
    EXPECT_EQ(ui->mWidthSlider->value(), 1154);
    EXPECT_EQ(mode->width.value, 1.154f);
    ui->mWidthSlider->setValue(1500);
    EXPECT_EQ(mode->width.value, 1.5f);
    panel->hide();
}

TEST_F(VoronoiPanel, RandomizeChangesTheSeedNotTheJitter) {
    // A fixed start for std::rand makes values drawn from it repeat between runs.
    std::srand(1);
    const float jitterX = mode->cellAt(3, 3)->jitterX;
    ui->mReseedButton->click();
    EXPECT_NE(mode->seed, 5u);
    EXPECT_EQ(mode->jitter, 0.2f);
    EXPECT_NE(mode->cellAt(3, 3)->jitterX, jitterX);
    const uint32_t first = mode->seed;
    ui->mReseedButton->click();
    EXPECT_NE(mode->seed, first);
    EXPECT_TRUE(mode->pointsDirty);
}

// Every slider position that sets the jitter shows again after a refresh, and a move of
// another slider keeps the jitter.
TEST_F(VoronoiPanel, EveryJitterPositionSurvivesARefresh) {
    for (int v = 0; v <= 500; ++v) {
        ui->mJitterSlider->setValue(v);
        ASSERT_EQ(mode->jitter, static_cast<float>(v * 0.001)) << v;
        panel->updateUI();
        ASSERT_EQ(ui->mJitterSlider->value(), v) << v;
        // Alternating between 100 and 0 gives the slider a new value on each pass from v = 1 on.
        // Setting an unchanged value would emit no signal and test nothing.
        ui->mDiagOffsetSlider->setValue(v % 2 ? 100 : 0);
        ASSERT_EQ(mode->jitter, static_cast<float>(v * 0.001)) << v;
    }
    EXPECT_EQ(VoronoiDrawerWidget::sliderPosition(1.1547005f), 1154);
    // The float 0.29f lies just below 0.29, at about 289.99999 thousandths, so plain truncation of
    // the exact product would give 289. The conversion must absorb this error and still turn
    // 1154.7 into 1154.
    EXPECT_EQ(VoronoiDrawerWidget::sliderPosition(0.29f), 290);
    EXPECT_EQ(VoronoiDrawerWidget::sliderPosition(-0.29f), -290);
}

TEST_F(VoronoiPanel, RefreshDoesNotWriteBack) {
    // These values have more digits than a slider can hold. If the refresh wrote back, the width
    // would become 1.234 and the jitter 0.123, and pointsDirty would show the write.
    mode->width.value = mode->width.target = 1.23456f;
    mode->jitter = 0.1234f;
    mode->pointsDirty = false;
    panel->updateUI();
    EXPECT_EQ(mode->width.value, 1.23456f);
    EXPECT_EQ(mode->jitter, 0.1234f);
    EXPECT_FALSE(mode->pointsDirty);
}

}  // namespace
