// The Custom mode's settings panel: its form, how each control writes exactly what it names, the
// refresh that writes nothing back, the preset box with icons drawn from the preset records, and
// the shape files through the file-dialog hook (run under Xvfb).

#include "support/GLHarness.h"

#include "ui_CustomDrawer.h"  // made from the form for this program

#include "modes/CustomPanelFixture.h"

#include "core/Zonel.h"
#include "foundation/Prefs.h"
#include "support/TestUtil.h"

#include <QColor>
#include <QImage>
#include <QDoubleSpinBox>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

const bool kIsolated = zt::isolateProcessFolders();

using CustomPanel = ct::CustomPanelTest;

// Every value of the tiling and the points, for comparing two states of the mode.
struct ShapeState {
    CustomShape shape;
    std::vector<QMath::Vec3> points;
    int selected = 0;
    bool operator==(const ShapeState& o) const {
        auto same = [](const std::vector<QMath::Vec3>& a, const std::vector<QMath::Vec3>& b) {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
            return true;
        };
        const CustomShape& a = shape;
        const CustomShape& b = o.shape;
        return same(points, o.points) && same(a.points, b.points) && selected == o.selected &&
               a.rowOffset == b.rowOffset && a.columnAspect == b.columnAspect &&
               a.verticalSpacing == b.verticalSpacing && a.colHFlip == b.colHFlip && a.colVFlip == b.colVFlip &&
               a.rowHFlip == b.rowHFlip && a.rowVFlip == b.rowVFlip && a.colAngleDelta == b.colAngleDelta &&
               a.rowAngleDelta == b.rowAngleDelta;
    }
};

ShapeState stateOf(const CustomDrawer& m) {
    return {m.mShape, std::vector<QMath::Vec3>(m.mPoints, m.mPoints + m.mNumPoints), m.mSelectedPoint};
}

bool neighbourTableIsFresh(CustomDrawer& m) {
    int kept[2][2][CustomDrawer::kMaxPoints];
    std::memcpy(kept, m.mEdgeNeighbors, sizeof kept);
    m.recalcLines();
    return std::memcmp(kept, m.mEdgeNeighbors, sizeof kept) == 0;
}

TEST_F(CustomPanel, FormAndLink) {
    EXPECT_EQ(panel->mCustomDrawer, mode.get());
    EXPECT_EQ(panel->getGLWidget(), ui->mGLWidget);
    EXPECT_EQ(ui->mGLWidget->panel(), panel);
    EXPECT_EQ(panel->windowTitle(), "CustomDrawer");
    EXPECT_EQ(panel->minimumWidth(), 295);
    EXPECT_EQ(panel->maximumWidth(), 295);
    EXPECT_GE(panel->minimumHeight(), 500);
    EXPECT_LE(panel->minimumHeight(), 900);
    EXPECT_EQ(panel->font().pointSize(), 8);
    EXPECT_EQ(ui->label_3->font().pointSize(), 11);
    EXPECT_EQ(ui->mGLWidget->size(), QSize(266, 220));
    EXPECT_EQ(ui->mGLWidget->focusPolicy(), Qt::ClickFocus);
    // Moves without a button reach the editor (a held Space pans on them).
    EXPECT_TRUE(ui->mGLWidget->hasMouseTracking());
    EXPECT_TRUE(panel->hasMouseTracking());
    EXPECT_EQ(ui->mPointSpinner->minimum(), 3);
    EXPECT_EQ(ui->mPointSpinner->maximum(), 512);
    EXPECT_EQ(ui->mAspectSlider->mSnapValues, QList<int>({100, 116}));
    EXPECT_EQ(ui->mVSpacingSlider->mSnapValues, QList<int>({100}));
    EXPECT_EQ(ui->mColAngleSpinner->minimum(), -180);
    EXPECT_TRUE(ui->mColAngleSpinner->wrapping());
    // 76 in the form; the style sheet widens it to show "Preset..." whole beside its arrow.
    EXPECT_EQ(ui->mLoadBox->width(), 90);
    // The controls show the default hexagon: 6 points, spacing 1.155 (slider 115), offset 0.5.
    EXPECT_EQ(ui->mPointSpinner->value(), 6);
    EXPECT_EQ(ui->mAspectSlider->value(), 115);
    EXPECT_NEAR(ui->mAspectSpinner->value(), 1.155, 1e-9);
    EXPECT_EQ(ui->mRowOffsetSlider->value(), 50);
    EXPECT_EQ(ui->mVSpacingSlider->value(), 100);
    EXPECT_NEAR(ui->mXSpinner->value(), 0.577, 1e-9);
    EXPECT_NEAR(ui->mYSpinner->value(), 0.333, 1e-9);
}

// Each control writes exactly what it names; the tiling controls also rebuild the neighbour
// table, so that fills and the selection outline follow the new tiling at once.
TEST_F(CustomPanel, ControlsWriteWhatTheyName) {
    showPanel();  // the snapping sliders measure their reach in pixels
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<void()> check;
    };
    CustomDrawer& m = *mode;
    const std::vector<Case> cases = {
        {"offset 37 without Shift lands on 25", [&] { ui->mRowOffsetSlider->setValue(37); },
         [&] {
             EXPECT_EQ(ui->mRowOffsetSlider->value(), 25);
             EXPECT_FLOAT_EQ(m.mShape.rowOffset, 0.25f);
         }},
        {"offset 38 without Shift lands on 50", [&] { ui->mRowOffsetSlider->setValue(38); },
         [&] {
             EXPECT_EQ(ui->mRowOffsetSlider->value(), 50);
             EXPECT_FLOAT_EQ(m.mShape.rowOffset, 0.5f);
         }},
        {"offset 37 with Shift stays",
         [&] {
             app().mShiftDown = true;
             ui->mRowOffsetSlider->setValue(37);
             app().mShiftDown = false;
         },
         [&] {
             EXPECT_EQ(ui->mRowOffsetSlider->value(), 37);
             EXPECT_FLOAT_EQ(m.mShape.rowOffset, 0.37f);
             EXPECT_NEAR(ui->mRowOffsetSpinner->value(), 0.37, 1e-9);
         }},
        {"offset typed", [&] { ui->mRowOffsetSpinner->setValue(-1.25); },
         [&] {
             EXPECT_FLOAT_EQ(m.mShape.rowOffset, -1.25f);
             EXPECT_EQ(ui->mRowOffsetSlider->value(), 0);  // held to the slider's range
         }},
        {"spacing typed 2", [&] { ui->mAspectSpinner->setValue(2.0); },
         [&] {
             EXPECT_NEAR(m.mShape.columnAspect, 1.732051, 1e-6);
             EXPECT_EQ(ui->mAspectSlider->value(), 200);
         }},
        {"spacing slid near 100", [&] { ui->mAspectSlider->setValue(104); },
         [&] {
             EXPECT_EQ(ui->mAspectSlider->value(), 100);
             EXPECT_NEAR(m.mShape.columnAspect, 0.866025404, 1e-6);
         }},
        {"spacing slid near 116", [&] { ui->mAspectSlider->setValue(120); },
         [&] {
             EXPECT_EQ(ui->mAspectSlider->value(), 116);
             EXPECT_NEAR(m.mShape.columnAspect, 1.16 * 0.866025404, 1e-6);
             EXPECT_NEAR(ui->mAspectSpinner->value(), 1.16, 1e-9);
         }},
        {"spacing slid far from both", [&] { ui->mAspectSlider->setValue(300); },
         [&] { EXPECT_NEAR(m.mShape.columnAspect, 3.0 * 0.866025404, 1e-6); }},
        {"height slid", [&] { ui->mVSpacingSlider->setValue(150); },
         [&] {
             EXPECT_FLOAT_EQ(m.mShape.verticalSpacing, 1.5f);
             EXPECT_NEAR(ui->mVSpacingSpinner->value(), 1.5, 1e-9);
         }},
        {"height typed", [&] { ui->mVSpacingSpinner->setValue(0.5); },
         [&] {
             EXPECT_FLOAT_EQ(m.mShape.verticalSpacing, 0.5f);
             EXPECT_EQ(ui->mVSpacingSlider->value(), 50);
         }},
        {"columns flipped", [&] { ui->mColHFlipBox->setChecked(true); },
         [&] {
             EXPECT_EQ(m.mShape.colHFlip, 1);
             const QMath::Vec3 p = m.mPoints[0];
             EXPECT_EQ(m.getZonelPoint(0, 1, 0).x, -p.x);
             EXPECT_EQ(m.getZonelPoint(0, 3, 4).x, -p.x);
             EXPECT_EQ(m.getZonelPoint(0, 2, 0).x, p.x);
             EXPECT_EQ(m.getZonelPoint(0, 1, 0).y, p.y);
         }},
        {"rows flipped", [&] { ui->mRowVFlipBox->setChecked(true); },
         [&] {
             EXPECT_EQ(m.mShape.rowVFlip, 1);
             EXPECT_EQ(m.getZonelPoint(0, 0, 1).y, -m.mPoints[0].y);
         }},
        {"column rotation clears the row rotation",
         [&] {
             m.mShape.rowAngleDelta = 30.0f;
             ui->mColAngleSpinner->setValue(90);
         },
         [&] {
             EXPECT_EQ(m.mShape.colAngleDelta, 90.0f);
             EXPECT_EQ(m.mShape.rowAngleDelta, 0.0f);
             EXPECT_FALSE(m.mIdentityTransforms);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode->loadPreset("Pixels");
        panel->updateUI();
        const auto pointsBefore = points();
        c.act();
        c.check();
        // Only the tiling changed, and the neighbour table follows it.
        EXPECT_EQ(points().size(), pointsBefore.size());
        EXPECT_TRUE(neighbourTableIsFresh(*mode));
    }
    panel->hide();
}

// The point spinner grows the shape by midpoints after the selected point; X and Y move the
// selected point.
TEST_F(CustomPanel, PointsAndCoordinates) {
    mode->mSelectedPoint = 2;
    const QMath::Vec3 a = mode->mPoints[2];
    const QMath::Vec3 b = mode->mPoints[3];
    ui->mPointSpinner->setValue(7);
    ASSERT_EQ(mode->mNumPoints, 7);
    EXPECT_EQ(mode->mSelectedPoint, 3);
    EXPECT_FLOAT_EQ(mode->mPoints[3].x, (a.x + b.x) / 2);
    EXPECT_FLOAT_EQ(mode->mPoints[3].y, (a.y + b.y) / 2);
    EXPECT_NEAR(ui->mXSpinner->value(), (a.x + b.x) / 2, 5e-4);

    app().mNeedsSave = false;
    ui->mXSpinner->setValue(0.25);
    ui->mYSpinner->setValue(-0.125);
    EXPECT_EQ(mode->mPoints[3].x, 0.25f);
    EXPECT_EQ(mode->mPoints[3].y, -0.125f);
    EXPECT_EQ(mode->mShape.points[3].y, -0.125f);
    EXPECT_TRUE(app().mNeedsSave);
    EXPECT_TRUE(neighbourTableIsFresh(*mode));
    // Typed values are held to the boxes' ranges.
    ui->mXSpinner->setValue(1.0e6);
    EXPECT_EQ(mode->mPoints[3].x, 99.0f);
}

// A count typed up to 512 and back to 6 gives the tile back: the points the growth added lie on
// one edge and go first, not the corners from the selected one on.
TEST_F(CustomPanel, ACountRaisedAndLoweredAgainKeepsTheTile) {
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    panel->activateWindow();
    ui->mPointSpinner->setFocus();
    mode->setSelectedPoint(0);
    const auto before = points();
    ASSERT_EQ(before.size(), 6u);
    for (const char* typed : {"512", "6"}) {
        ui->mPointSpinner->selectAll();
        QTest::keyClicks(ui->mPointSpinner, typed);
        QTest::keyClick(ui->mPointSpinner, Qt::Key_Return);
        EXPECT_EQ(mode->mNumPoints, std::atoi(typed)) << typed;
    }
    const auto after = points();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_FLOAT_EQ(after[i].x, before[i].x) << "point " << i;
        EXPECT_FLOAT_EQ(after[i].y, before[i].y) << "point " << i;
    }
    // Without such points the selected corner goes.
    auto expected = before;
    expected.erase(expected.begin() + mode->mSelectedPoint);
    ui->mPointSpinner->selectAll();
    QTest::keyClicks(ui->mPointSpinner, "5");
    QTest::keyClick(ui->mPointSpinner, Qt::Key_Return);
    ASSERT_EQ(points().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(points()[i].x, expected[i].x) << "point " << i;
    panel->hide();
}

// Below three points the spinner shows its minimum; moving another control must not regrow the
// shape to three.
TEST_F(CustomPanel, OtherControlsKeepATileOfFewerThanThreePoints) {
    for (int n = 0; n < 4; ++n) mode->removePoint(mode->mSelectedPoint);
    ASSERT_EQ(mode->mNumPoints, 2);
    const auto before = points();
    ui->mRowOffsetSlider->setValue(75);
    ui->mColHFlipBox->setChecked(true);
    ui->mColAngleSpinner->setValue(45);
    ui->mAspectSpinner->setValue(1.5);
    EXPECT_EQ(mode->mNumPoints, 2);
    EXPECT_EQ(mode->mPoints[0].x, before[0].x);
    EXPECT_EQ(mode->mPoints[1].x, before[1].x);
    EXPECT_FLOAT_EQ(mode->mShape.rowOffset, 0.75f);
    // The spinner itself still sets the count.
    ui->mPointSpinner->setValue(4);
    EXPECT_EQ(mode->mNumPoints, 4);
}

// A refresh shows the mode's values and writes none of them back, whatever they are.
TEST_F(CustomPanel, RefreshWritesNothingBack) {
    CustomShape odd = mode->getShape();
    odd.rowOffset = 0.373f;
    odd.columnAspect = 1.2345f;
    odd.verticalSpacing = 1.1111f;
    odd.colVFlip = 1;
    odd.rowHFlip = 1;
    odd.colAngleDelta = 45.5f;
    odd.rowAngleDelta = 12.0f;
    odd.points = {{0.12345f, 0.5f, 0}, {-0.6f, 0.1f, 0}, {0.2f, -0.7f, 0}, {0.4f, -0.1f, 0}};
    ASSERT_TRUE(mode->setShape(odd, true));
    mode->mSelectedPoint = 0;
    app().mNeedsSave = false;
    const ShapeState before = stateOf(*mode);
    for (int n = 0; n < 3; ++n) panel->updateUI();
    showPanel();
    panel->updateInterfaceForCurrentVersion();
    panel->updateUI();
    EXPECT_TRUE(stateOf(*mode) == before);
    EXPECT_FALSE(app().mNeedsSave);
    EXPECT_EQ(ui->mRowOffsetSlider->value(), 37);
    EXPECT_EQ(ui->mColAngleSpinner->value(), 45);
    EXPECT_TRUE(ui->mColVFlipBox->isChecked());
    EXPECT_FALSE(ui->mColHFlipBox->isChecked());
    EXPECT_NEAR(ui->mXSpinner->value(), 0.123, 1e-9);
    panel->hide();
}

// The preset icons are drawn from the preset records: showing the panel for the first time
// leaves the document clean and the shape and its selected point as they were.
TEST_F(CustomPanel, PresetIconsLeaveTheDocumentAlone) {
    mode->mSelectedPoint = 4;
    app().mNeedsSave = false;
    const ShapeState before = stateOf(*mode);
    mode->updateInterfaceForCurrentVersion();
    EXPECT_TRUE(panel->mPresetIconsPending);
    ASSERT_EQ(ui->mLoadBox->count(), 13);
    EXPECT_EQ(ui->mLoadBox->itemText(0), "Preset...");
    EXPECT_EQ(ui->mLoadBox->itemText(8), "Diamond");
    showPanel();
    viewImage();
    EXPECT_FALSE(panel->mPresetIconsPending);
    ASSERT_EQ(panel->mPresetIcons.size(), 12u);
    EXPECT_FALSE(app().mNeedsSave);
    EXPECT_TRUE(stateOf(*mode) == before);
    EXPECT_EQ(ui->mLoadBox->count(), 13);
    EXPECT_EQ(ui->mLoadBox->currentIndex(), 0);
    const QTableWidgetItem* diamond = ui->mLoadBox->table()->item(2, 3);
    ASSERT_NE(diamond, nullptr);
    EXPECT_EQ(diamond->toolTip(), "Diamond");
    const QIcon icon = diamond->data(Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(128, 128));

    // "Pixels": unit squares, so grey lines along columns and rows 32 and 96, black inside.
    const QImage& pixels = panel->mPresetIcons[10];
    ASSERT_EQ(pixels.size(), QSize(128, 128));
    for (const QPoint p : {QPoint(32, 64), QPoint(96, 64), QPoint(64, 32), QPoint(64, 96), QPoint(32, 10),
                           QPoint(10, 96)}) {
        const QColor c = pixels.pixelColor(p);
        EXPECT_NEAR(c.red(), 179, 2) << p.x() << ", " << p.y();
        EXPECT_NEAR(c.green(), 179, 2) << p.x() << ", " << p.y();
    }
    for (const QPoint p : {QPoint(64, 64), QPoint(48, 80), QPoint(10, 10)})
        EXPECT_EQ(pixels.pixelColor(p), QColor(0, 0, 0)) << p.x() << ", " << p.y();
    // "Crystals" stands upright: its tall points reach the top and bottom of the icon alike.
    const QImage& crystals = panel->mPresetIcons[11];
    EXPECT_EQ(crystals.pixelColor(64, 64), QColor(0, 0, 0));

    // The core rebuilds its modes: the box is filled again and the icons drawn again.
    mode->updateInterfaceForCurrentVersion();
    EXPECT_TRUE(panel->mPresetIconsPending);
    EXPECT_EQ(ui->mLoadBox->count(), 13);
    viewImage();
    EXPECT_FALSE(panel->mPresetIconsPending);
    EXPECT_EQ(ui->mLoadBox->count(), 13);
    EXPECT_FALSE(app().mNeedsSave);
    panel->hide();
}

// Picking "Diamond" in the grid loads it, shows its spacing and returns the box to its caption;
// a pick the grid cannot resolve changes nothing.
TEST_F(CustomPanel, PresetPicks) {
    mode->updateInterfaceForCurrentVersion();
    ui->mLoadBox->table()->setCurrentCell(2, 3);
    ui->mLoadBox->setCurrentIndex(8);
    EXPECT_EQ(mode->mNumPoints, 4);
    EXPECT_FLOAT_EQ(mode->mShape.columnAspect, 1.73f);
    EXPECT_NEAR(ui->mAspectSpinner->value(), 1.998, 1e-9);
    EXPECT_EQ(ui->mLoadBox->currentIndex(), 0);
    EXPECT_EQ(ui->mPointSpinner->value(), 4);

    const ShapeState before = stateOf(*mode);
    ui->mLoadBox->table()->setCurrentCell(0, 1);  // the spacer row
    ui->mLoadBox->setCurrentIndex(3);
    EXPECT_TRUE(stateOf(*mode) == before);
    EXPECT_EQ(ui->mLoadBox->currentIndex(), 0);
    EXPECT_NE(logSinceStart().find("hey that shouldn't happen..."), std::string::npos);
}

class CustomPanelFiles : public ct::CustomPanelTest {
protected:
    void SetUp() override {
        ct::CustomPanelTest::SetUp();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
    }
    void TearDown() override {
        unsetenv("ZONELS_FILE_ANSWER");
        unsetenv("ZONELS_AUTO_ANSWER");
        Prefs::instance().expOn = false;
        ct::CustomPanelTest::TearDown();
    }
    // The answers of the next file dialogs, one a line (an empty line is Cancel).
    static void answers(const std::vector<std::string>& paths) {
        std::string value;
        for (const std::string& p : paths) value += p + "\n";
        setenv("ZONELS_FILE_ANSWER", value.c_str(), 1);
    }
    zt::TempDir dir;
};

TEST_F(CustomPanelFiles, SaveLoadCancelAndBrokenFiles) {
    // A tiling worth saving.
    mode->loadPreset("Houndstooth");
    ui->mColHFlipBox->setChecked(true);
    ui->mVSpacingSpinner->setValue(1.25);
    const ShapeState saved = stateOf(*mode);
    const std::string path = dir.path() + "/tile.zsp";
    const std::string broken = dir.path() + "/broken.zsp";
    const std::string blocked = dir.path() + "/tile.zsp/inside.zsp";
    answers({path, path, "", broken, blocked});
    ui->mSaveButton->click();
    ASSERT_TRUE(zt::fileExists(path));

    mode->resetToNew();
    ui->mLoadButton->click();
    ShapeState loaded = stateOf(*mode);
    loaded.selected = saved.selected;
    loaded.shape.name = saved.shape.name;  // a file keeps no preset name
    EXPECT_TRUE(loaded == saved);
    EXPECT_TRUE(ui->mColHFlipBox->isChecked());
    EXPECT_NEAR(ui->mVSpacingSpinner->value(), 1.25, 1e-9);

    // Cancel: nothing written, only logged.
    ui->mSaveButton->click();
    EXPECT_NE(logSinceStart().find("custom shape save canceled"), std::string::npos);

    // A broken file: the alert, and the shape as it was.
    std::ofstream(broken) << "<shape><offset>0.3</offset><point><x>1";
    ui->mLoadButton->click();
    EXPECT_NE(logSinceStart().find("ALERT: There was a problem loading the preset file " + broken), std::string::npos);
    loaded = stateOf(*mode);
    loaded.selected = saved.selected;
    loaded.shape.name = saved.shape.name;
    EXPECT_TRUE(loaded == saved);

    // A target that cannot be written: the alert, and no file.
    ui->mSaveButton->click();
    EXPECT_FALSE(zt::fileExists(blocked));
    EXPECT_NE(logSinceStart().find("ALERT: We're sorry, there was an error saving the file " + blocked),
              std::string::npos);
}

// SVG shapes are offered, with their hint icon, only with the experimental features on.
TEST_F(CustomPanelFiles, SvgOnlyWithExperimentalFeatures) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        Prefs::instance().expOn = on;
        mode->updateInterfaceForCurrentVersion();
        EXPECT_EQ(ui->mZonpIcon->isVisibleTo(panel), on);
        EXPECT_EQ(CustomDrawerWidget::loadFilters().find("SVG files (*.svg)") != std::string::npos, on);
    }
    EXPECT_NE(ui->mZonpIcon->styleSheet().indexOf("./resources/ui/QV.png"), -1);
    const std::string svg = dir.path() + "/square.svg";
    std::ofstream(svg) << "<svg><polygon points=\"0,0 10,0 10,10 0,10\"/></svg>";
    answers({svg});
    ui->mLoadButton->click();
    EXPECT_EQ(mode->mNumPoints, 4);
    EXPECT_EQ(ui->mPointSpinner->value(), 4);
}

// Typing one coordinate of the selected point changes only that coordinate: the other keeps its
// full value in the shape file, not the three decimals its box shows.
TEST_F(CustomPanelFiles, ATypedCoordinateChangesOnlyItself) {
    showPanel();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }, 30000));
    struct Case {
        QDoubleSpinBox* Ui_CustomDrawer::*box;
        const char* typed;
        const char* x;  // the point as the file must hold it
        const char* y;
    };
    const Case cases[] = {
        {&Ui_CustomDrawer::mXSpinner, "0.6", "0.600000", "0.333333"},
        {&Ui_CustomDrawer::mYSpinner, "-0.25", "0.577350", "-0.250000"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        mode->resetToNew();  // the hexagon, first corner (0.57735026, 0.33333334) selected
        panel->updateUI();
        ASSERT_EQ(mode->mSelectedPoint, 0);
        QDoubleSpinBox* box = ui->*c.box;
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 30000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

        const std::string path = dir.path() + "/typed" + std::to_string(++n) + ".zsp";
        answers({path});
        ui->mSaveButton->click();
        const std::string saved = zt::readFile(path);
        const std::string point = std::string("<point>\n        <x>") + c.x + "</x>\n        <y>" + c.y + "</y>";
        EXPECT_NE(saved.find(point), std::string::npos) << saved;
    }
}

}  // namespace
