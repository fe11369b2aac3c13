// The Wedgel settings panel with a real QApplication (run under Xvfb): its form, how sliders,
// boxes and check boxes write the mode, and that refreshing, reloading and toggling never move
// the values the mode holds.

#include "support/GLHarness.h"

#include "drawers/DrawerFixture.h"
#include "drawers/PanelFixture.h"

#include "drawers/DrawerHost.h"
#include "modes/WedgelDrawer.h"
#include "modes/WedgelDrawerWidget.h"
#include "foundation/Prefs.h"

#include "ui_WedgelDrawer.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The base of an equilateral triangle of height 1, 2 / sqrt(3). The width slider and box count in
// units of it: slider 500 and box 0.50 stand for a width of 0.57735.
constexpr float kEq = 1.1547f;

// Builds a real mode on a test grid and takes the panel and its form from getUI, so a test can
// move a control and read the mode's fields directly, or the other way round. Prefs is a
// singleton, so SetUp saves what it changes and TearDown puts it back.
class WedgelPanel : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // The fixture owns the dialog, which outlives TearDown, so TearDown makes DrawerHost let
        // go of it before it is destroyed.
        dialog = dt::makeSharedColorDialog(&why);
        ASSERT_NE(dialog, nullptr) << why;

        Prefs& prefs = Prefs::instance();
        savedExpOn = prefs.expOn;
        savedLightUp = prefs.lightUpGrid;
        // A known start: with expOn off the de-skew box and its icon are hidden, and
        // HiddenPanelChangesTheModeOnly expects the grid to light up with lightUpGrid on.
        prefs.expOn = false;
        prefs.lightUpGrid = true;
        savedShift = grid.app.mShiftDown;
        // Held shift turns off the snapping of small pitches to 0, so it has to start released.
        grid.app.mShiftDown = false;
        grid.app.docData().zoom = 20.0f;

        mode = std::make_unique<WedgelDrawer>();
        panel = dynamic_cast<WedgelDrawerWidget*>(mode->getUI());
        ASSERT_NE(panel, nullptr);
        form = panel->form;
        ASSERT_NE(form, nullptr);
    }

    void TearDown() override {
        // The mode goes first, while the grid, the dialog and the test's preferences are still in
        // place.
        mode.reset();
        Prefs& prefs = Prefs::instance();
        prefs.expOn = savedExpOn;
        prefs.lightUpGrid = savedLightUp;
        grid.app.mShiftDown = savedShift;
        DrawerHost::setColorDialog(nullptr);
    }

    // Replaces a box's text by typing, key by key, as the user does, and confirms it with Return.
    static void type(QDoubleSpinBox* box, const QString& text) {
        // With the old text selected, the first key replaces it instead of adding to it.
        box->selectAll();
        for (QChar c : text) {
            // The key code is worked out for digits and the point: '7' gives Qt::Key_0 + 7, which
            // is Qt::Key_7. The text must hold no other characters, not even a minus sign.
            QKeyEvent press(QEvent::KeyPress, c == '.' ? Qt::Key_Period : Qt::Key_0 + (c.unicode() - '0'),
                            Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
        QKeyEvent confirm(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers at once, so the mode can be checked right after type() returns
        // without running an event loop.
        QApplication::sendEvent(box, &confirm);
    }

    // Members are destroyed in reverse order, so the grid, declared first, outlives the dialog and
    // the mode.
    dt::TestGrid grid;
    std::unique_ptr<QColorDialog> dialog;
    std::unique_ptr<WedgelDrawer> mode;
    // Borrowed from mode, as is form; the fixture never deletes them.
    WedgelDrawerWidget* panel = nullptr;
    Ui_WedgelDrawer* form = nullptr;
    bool savedExpOn = false;
    bool savedLightUp = false;
    bool savedShift = false;
};

TEST_F(WedgelPanel, FormIsBuiltAndShowsTheDefaults) {
    EXPECT_EQ(panel->objectName(), "WedgelDrawer");
    EXPECT_EQ(panel->size(), QSize(295, 290));
    EXPECT_EQ(panel->minimumSize(), QSize(295, 290));
    // Without a layout the children keep the fixed rectangles checked below.
    EXPECT_EQ(panel->layout(), nullptr);
    EXPECT_EQ(panel->wedge, mode.get());
    EXPECT_EQ(panel->drawer, mode.get());

    for (QWidget* w : std::vector<QWidget*>{form->mPitchBox, form->mAlignmentBox, form->mDeskewBox,
                                            form->mPitchSlider, form->label_3, form->mZonpIcon})
        EXPECT_EQ(w->parentWidget(), form->frame) << w->objectName().toStdString();
    EXPECT_EQ(form->mPitchSlider->geometry(), QRect(13, 30, 236, 22));
    EXPECT_EQ(form->mWidthBox->geometry(), QRect(210, 43, 54, 20));

    EXPECT_EQ(form->mWidthSlider->value(), 1000);
    EXPECT_EQ(form->mOffsetSlider->value(), 1000);
    EXPECT_EQ(form->mPitchSlider->value(), 0);
    EXPECT_EQ(form->mWidthBox->text(), "1.00");
    EXPECT_EQ(form->mOffsetBox->text(), "1.00");
    EXPECT_EQ(form->mPitchBox->text(), "0.00");
    EXPECT_FALSE(form->mRotateBox->isChecked());
    EXPECT_TRUE(form->mAlignmentBox->isChecked());
    // isHidden reads the widget's own flag. isVisible would be false for every child here, because
    // the panel itself has not been shown.
    EXPECT_TRUE(form->mDeskewBox->isHidden());
    EXPECT_TRUE(form->mZonpIcon->isHidden());
    // Building the panel changed nothing in the mode.
    EXPECT_FLOAT_EQ(mode->width, kEq);
    EXPECT_FLOAT_EQ(mode->rowOffset, 1.0f);
    EXPECT_FLOAT_EQ(mode->pitch, 0.0f);
}

// The controls have fixed rectangles and no layout to enlarge them, so a text longer than its
// place would be cut off.
TEST_F(WedgelPanel, TextsFitTheirFixedPlaces) {
    std::vector<QWidget*> texts{form->label, form->label_2, form->label_3, form->mRotateBox, form->mAlignmentBox,
                                form->mDeskewBox};
    for (QWidget* w : texts) {
        const QSize hint = w->sizeHint();
        EXPECT_LE(hint.width(), w->width()) << w->objectName().toStdString();
        // Two pixels of extra height are tolerated, but none of extra width.
        EXPECT_LE(hint.height(), w->height() + 2) << w->objectName().toStdString();
    }
    // "2.00" and "-1.00" fit the boxes.
    for (QDoubleSpinBox* box : {form->mWidthBox, form->mPitchBox}) {
        // "-1.00" is measured for both boxes: it has a sign on top of the digits of "2.00". More
        // than 4 pixels of the box must be left over.
        const int text = box->fontMetrics().horizontalAdvance("-1.00");
        EXPECT_LT(text, box->width() - 4) << box->objectName().toStdString();
    }
}

TEST_F(WedgelPanel, WidthSliderAndBoxStayInStep) {
    // Slider to mode and box: 500 is 0.5 units, and 0.5 * 1.1547 = 0.57735.
    form->mWidthSlider->setValue(500);
    EXPECT_NEAR(mode->width, 0.57735f, 1e-6);
    EXPECT_EQ(form->mWidthBox->text(), "0.50");
    // The geometry followed: the template's base is the new width.
    EXPECT_NEAR(mode->trianglePoints[2][0].x - mode->trianglePoints[1][0].x, 0.57735f, 1e-5);

    // Box to mode and slider: 2 * 1.1547 = 2.3094, at slider position 2000.
    type(form->mWidthBox, "2");
    EXPECT_NEAR(mode->width, 2.3094f, 1e-6);
    EXPECT_EQ(form->mWidthSlider->value(), 2000);
    EXPECT_EQ(form->mWidthBox->text(), "2.00");
}

TEST_F(WedgelPanel, TypingTwoDecimalsKeepsThem) {
    // 0.29 as a float is 0.28999999, so cutting off the product with 1000 instead of rounding it
    // can lose a step.
    type(form->mOffsetBox, "0.29");
    EXPECT_EQ(form->mOffsetBox->text(), "0.29");
    EXPECT_NEAR(mode->rowOffset, 0.29f, 1e-6);
    EXPECT_EQ(form->mOffsetSlider->value(), 290);  // nearest, not 289

    // Changing one control must not write the others back from their rounded displays, so the
    // offset is checked again after each change.
    form->mRotateBox->setChecked(true);
    EXPECT_TRUE(mode->rotate90);
    EXPECT_NEAR(mode->rowOffset, 0.29f, 1e-6);
    form->mRotateBox->setChecked(false);
    EXPECT_FALSE(mode->rotate90);
    EXPECT_NEAR(mode->rowOffset, 0.29f, 1e-6);

    type(form->mPitchBox, "0.37");
    EXPECT_NEAR(mode->pitch, 0.37f, 1e-6);
    EXPECT_EQ(form->mPitchSlider->value(), 370);
    EXPECT_NEAR(mode->rowOffset, 0.29f, 1e-6);
}

TEST_F(WedgelPanel, SmallPitchesSnapToZeroUnlessShiftIsHeld) {
    struct Case {
        int slider;
        bool shift;
        float pitch;
    };
    // Without shift, positions strictly between -100 and 100 snap to 0, while -100 and 100
    // themselves are kept. With shift held, 50 gives 0.05 and -99 gives -0.099.
    const Case cases[] = {{50, false, 0.0f},   {-99, false, 0.0f},   {1, false, 0.0f},    {50, true, 0.05f},
                          {-99, true, -0.099f}, {100, false, 0.1f},  {-100, false, -0.1f}, {1000, false, 1.0f},
                          {-1000, false, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slider " << c.slider << " shift " << c.shift);
        grid.app.mShiftDown = false;
        form->mPitchSlider->setValue(500);  // start away from 0, so that a snap must write 0
        ASSERT_NEAR(mode->pitch, 0.5f, 1e-6);
        grid.app.mShiftDown = c.shift;
        form->mPitchSlider->setValue(c.slider);
        EXPECT_NEAR(mode->pitch, c.pitch, 1e-6);
        // A snap moves the slider as well: position 50 without shift ends at 0, not at 50.
        EXPECT_EQ(form->mPitchSlider->value(), std::lround(c.pitch * 1000.0f));
        // The box shows two decimals, so a pitch of -0.099 reads -0.10 there while the mode keeps
        // -0.099.
        EXPECT_NEAR(form->mPitchBox->value(), std::round(c.pitch * 100.0f) / 100.0, 1e-9);
        EXPECT_FLOAT_EQ(mode->width, kEq);
        EXPECT_FLOAT_EQ(mode->rowOffset, 1.0f);
    }
}

TEST_F(WedgelPanel, AlignmentOffDisablesDeskewAndKeepsIt) {
    Prefs::instance().expOn = true;
    // The preference is only a flag; this call is what makes the panel show the de-skew controls
    // for it.
    panel->updateInterfaceForCurrentVersion();
    ASSERT_FALSE(form->mDeskewBox->isHidden());
    ASSERT_TRUE(form->mDeskewBox->isEnabled());

    form->mPitchSlider->setValue(250);
    form->mDeskewBox->setChecked(true);
    EXPECT_TRUE(mode->deskew);
    EXPECT_EQ(mode->deskewPeriod, 8);  // 48 rows, pitch 0.25

    // De-skew works only with alignment on. Switching alignment off disables the box and drops the
    // period to 0, but the choice in mode->deskew stays, so switching it on again brings the
    // period of 8 back.
    form->mAlignmentBox->setChecked(false);
    EXPECT_FALSE(mode->align);
    EXPECT_FALSE(form->mDeskewBox->isEnabled());
    EXPECT_TRUE(form->mDeskewBox->isChecked());
    EXPECT_TRUE(mode->deskew);
    EXPECT_EQ(mode->alignShift, 0.0f);
    EXPECT_EQ(mode->deskewPeriod, 0);

    form->mAlignmentBox->setChecked(true);
    EXPECT_TRUE(form->mDeskewBox->isEnabled());
    EXPECT_EQ(mode->deskewPeriod, 8);
}

TEST_F(WedgelPanel, ExperimentalPreferenceShowsDeskewAndItsIcon) {
    for (bool deskew : {false, true}) {
        // Written to the mode and not through the box, so the update has to carry it to the box,
        // even while the box is hidden. Showing or hiding the box must in turn leave the mode's
        // value alone.
        mode->deskew = deskew;
        Prefs::instance().expOn = false;
        panel->updateInterfaceForCurrentVersion();
        EXPECT_TRUE(form->mDeskewBox->isHidden());
        EXPECT_TRUE(form->mZonpIcon->isHidden());
        EXPECT_EQ(form->mDeskewBox->isChecked(), deskew);

        Prefs::instance().expOn = true;
        panel->updateInterfaceForCurrentVersion();
        EXPECT_FALSE(form->mDeskewBox->isHidden());
        EXPECT_FALSE(form->mZonpIcon->isHidden());
        EXPECT_EQ(mode->deskew, deskew);
    }
}

TEST_F(WedgelPanel, IconShowsTheBadgeFromTheWorkingDirectory) {
    const QImage badge("./resources/ui/QV.png");
    ASSERT_FALSE(badge.isNull()) << "resources/ui/QV.png not found from the working directory";
    EXPECT_EQ(badge.size(), QSize(31, 31));

    Prefs::instance().expOn = true;
    panel->updateUI();
    panel->show();
    const QImage shot = form->mZonpIcon->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    panel->hide();
    // The points below are badge pixels, so the sizes have to agree first. At a display scale of 2
    // the grab would be 62 by 62 and the same points would lie elsewhere.
    ASSERT_EQ(shot.size(), QSize(31, 31));
    // A point on the badge's rim and one in the flask's liquid, as the picture has them.
    for (QPoint p : {QPoint(15, 3), QPoint(15, 21)}) {
        const QColor want = badge.pixelColor(p);
        const QColor got = shot.pixelColor(p);
        EXPECT_NEAR(got.red(), want.red(), 12) << p.x() << "," << p.y();
        EXPECT_NEAR(got.green(), want.green(), 12) << p.x() << "," << p.y();
        EXPECT_NEAR(got.blue(), want.blue(), 12) << p.x() << "," << p.y();
    }
}

// Values a mode may hold, from the panel or from a document: refreshing the panel, reloading
// the state and toggling every check box must leave width, offset and pitch where they are.
TEST_F(WedgelPanel, ValuesDoNotDrift) {
    struct Case {
        float width;
        float offset;
        float pitch;
    };
    // Several values lie between the steps of the controls. Width 1.2345678 is 1.06917 units and
    // the box shows 1.07; writing that back would give 1.23553. Pitches 0.05 and 0.0123456 would
    // snap to 0 if a refresh passed through the slider's own handling.
    const Case cases[] = {{kEq, 1.0f, 0.0f},           {0.57735f, 0.29f, 0.05f},   {2.3094f, 0.0f, -1.0f},
                          {0.11547f, 0.999f, 0.999f},  {1.01f * kEq, 0.57f, -0.33f}, {0.29f * kEq, 0.01f, 0.29f},
                          {1.2345678f, 0.123456f, 0.0123456f}};
    Prefs::instance().expOn = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.offset << " " << c.pitch);
        mode->width = c.width;
        mode->rowOffset = c.offset;
        mode->pitch = c.pitch;
        mode->align = true;
        mode->rotate90 = false;
        mode->deskew = false;
        // The fields were set directly, so the derived geometry has to be worked out again before
        // the panel is refreshed.
        mode->recalcLines();
        panel->updateUI();

        auto expectKept = [&](const char* step) {
            EXPECT_NEAR(mode->width, c.width, 1e-6) << step;
            EXPECT_NEAR(mode->rowOffset, c.offset, 1e-6) << step;
            EXPECT_NEAR(mode->pitch, c.pitch, 1e-6) << step;
        };

        // Repeated so that a small error made on each refresh adds up beyond the tolerance.
        for (int i = 0; i < 100; ++i) panel->updateUI();
        expectKept("refreshes");

        // As a document load does: the state goes out and comes back through loadData.
        const std::vector<unsigned char> blob = dt::stateBytes(*mode);
        // Overwritten with the defaults, so that a load which restores nothing is noticed in the
        // cases with other values.
        mode->width = kEq;
        mode->rowOffset = 1.0f;
        mode->pitch = 0.0f;
        ASSERT_TRUE(dt::loadState(*mode, blob));
        panel->updateUI();
        expectKept("reload");

        for (QCheckBox* box : {form->mRotateBox, form->mAlignmentBox, form->mDeskewBox}) {
            // Each box is switched and switched back, so the next one starts from the same state;
            // the checks after the loop confirm it.
            box->setChecked(!box->isChecked());
            // The temporary byte array lives until the call ends, so the pointer stays valid
            // inside expectKept.
            expectKept(box->objectName().toUtf8().constData());
            box->setChecked(!box->isChecked());
            expectKept(box->objectName().toUtf8().constData());
        }
        EXPECT_FALSE(mode->rotate90);
        EXPECT_TRUE(mode->align);
        EXPECT_FALSE(mode->deskew);

        // Moving one slider leaves the other settings alone.
        const int widthPos = form->mWidthSlider->value();
        // This comes last because it changes the width on purpose. At 2000, the top of the range,
        // it steps down, since a step up would be held at 2000 and change nothing.
        form->mWidthSlider->setValue(widthPos == 2000 ? 1999 : widthPos + 1);
        EXPECT_NEAR(mode->rowOffset, c.offset, 1e-6);
        EXPECT_NEAR(mode->pitch, c.pitch, 1e-6);
    }
}

TEST_F(WedgelPanel, HiddenPanelChangesTheModeOnly) {
    ZonelApp& app = grid.app;
    DocData& doc = app.docData();
    // Sets up traces that a touched view would wipe out: an impossible pan and two cleared flags.
    // It runs before each group of changes so that earlier effects don't count.
    auto farAway = [&] {
        doc.panX = 1.0e6f;  // outside any scroll bounds: a pan re-clamps it
        doc.panY = 1.0e6f;
        app.mNeedsRedraw = false;
        app.mLightupGrid = false;
    };

    ASSERT_TRUE(panel->isHidden());
    farAway();
    form->mWidthSlider->setValue(700);
    type(form->mPitchBox, "0.5");
    form->mRotateBox->setChecked(true);
    EXPECT_NEAR(mode->width, 0.7f * kEq, 1e-6);
    EXPECT_NEAR(mode->pitch, 0.5f, 1e-6);
    EXPECT_TRUE(mode->rotate90);
    // Compared exactly, because with the panel hidden nothing may write the pan at all.
    EXPECT_EQ(doc.panX, 1.0e6f);
    EXPECT_EQ(doc.panY, 1.0e6f);
    EXPECT_FALSE(app.mNeedsRedraw);
    EXPECT_FALSE(app.mLightupGrid);
    // The controls follow the mode even while hidden.
    EXPECT_EQ(form->mWidthBox->text(), "0.70");

    panel->show();
    // Called after show(), so that whatever showing the panel does to the view is not taken for
    // the slider's effect.
    farAway();
    form->mWidthSlider->setValue(800);
    EXPECT_NEAR(mode->width, 0.8f * kEq, 1e-6);
    EXPECT_LT(doc.panX, 1.0e6f);
    EXPECT_LT(doc.panY, 1.0e6f);
    EXPECT_TRUE(app.mNeedsRedraw);
    EXPECT_TRUE(app.mLightupGrid);

    farAway();
    type(form->mOffsetBox, "0.5");
    EXPECT_NEAR(mode->rowOffset, 0.5f, 1e-6);
    EXPECT_TRUE(app.mNeedsRedraw);
    EXPECT_LT(doc.panX, 1.0e6f);
    panel->hide();
}

TEST_F(WedgelPanel, PanelWithoutItsModeIgnoresChanges) {
    // A mode given up (as its destructor does for a panel the Modes page owns) is never reached.
    panel->setDrawer(nullptr);
    EXPECT_EQ(panel->wedge, nullptr);
    // The controls still move, but there is no mode to write to. The mode object itself is alive,
    // so the checks below can read it.
    form->mWidthSlider->setValue(300);
    form->mRotateBox->setChecked(true);
    EXPECT_FLOAT_EQ(mode->width, kEq);
    EXPECT_FALSE(mode->rotate90);
    // Attaching the mode refreshes the controls from it: the slider goes from 300 back to 1000.
    panel->setDrawer(mode.get());
    EXPECT_EQ(form->mWidthSlider->value(), 1000);
    EXPECT_FALSE(form->mRotateBox->isChecked());
}

TEST_F(WedgelPanel, SliderPositionsRoundToNearest) {
    EXPECT_EQ(WedgelDrawerWidget::sliderPosition(0.29f), 290);
    EXPECT_EQ(WedgelDrawerWidget::sliderPosition(-0.29f), -290);
    EXPECT_EQ(WedgelDrawerWidget::widthSliderPosition(0.29f * kEq), 290);
    EXPECT_EQ(WedgelDrawerWidget::widthSliderPosition(kEq), 1000);
    // Values that are not finite have no nearest integer, and converting them to one is undefined,
    // so position 0 is expected.
    EXPECT_EQ(WedgelDrawerWidget::sliderPosition(std::nanf("")), 0);
    EXPECT_EQ(WedgelDrawerWidget::sliderPosition(INFINITY), 0);
    // Every position comes back to itself through the value it writes.
    for (int p = 100; p <= 2000; ++p) {
        // The value is narrowed to float twice, once before and once after the factor, so both
        // roundings are part of what must come back to p.
        const float width = static_cast<float>(static_cast<float>(p * 0.001) * 1.1547);
        // A fatal check, so a broken rounding stops at the first position instead of reporting up
        // to 1901 of them.
        ASSERT_EQ(WedgelDrawerWidget::widthSliderPosition(width), p);
    }
    for (int p = -1000; p <= 1000; ++p) ASSERT_EQ(WedgelDrawerWidget::sliderPosition(static_cast<float>(p * 0.001)), p);
}

}  // namespace
