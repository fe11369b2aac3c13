// The Custom mode's shape editor in its settings panel: the view's pixels, picking, dragging,
// snapping onto the neighbouring copies, moving the whole outline, panning, zooming, and the
// keys the panel handles for the editor (run under Xvfb).

#include "support/GLHarness.h"

#include "ui_CustomDrawer.h"  // made from the form for this program

#include "modes/CustomPanelFixture.h"

#include "core/Zonel.h"
#include "support/TestUtil.h"

#include <QColor>
#include <QImage>
#include <QPushButton>

#include <cmath>
#include <cstdlib>

namespace {

const bool kIsolated = zt::isolateProcessFolders();

using ct::CustomPanelTest;
using CustomEditor = CustomPanelTest;

// Half of a tile colour over the black background.
bool halfOf(const QImage& image, int x, int y, int r, int g, int b) {
    const QColor c = image.pixelColor(x, y);
    const bool near = std::abs(c.red() - r / 2.0) <= 2 && std::abs(c.green() - g / 2.0) <= 2 &&
                      std::abs(c.blue() - b / 2.0) <= 2;
    if (!near)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << c.red() << ", " << c.green() << ", " << c.blue()
                      << "; expected half of " << r << ", " << g << ", " << b;
    return near;
}

// The view shows cell (0, 0) in "customTile4" and cell (1, 0) in "customTile5", half over black;
// a pan and a zoom step move them by the view's mapping.
TEST_F(CustomEditor, ViewShowsTheTileAmongItsNeighbours) {
    showPanel();
    ASSERT_EQ(ui->mGLWidget->size(), QSize(266, 220));
    QImage image = viewImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), 266);
    EXPECT_TRUE(halfOf(image, 133, 110, 0x6c, 0xc4, 0x6a));
    EXPECT_TRUE(halfOf(image, 238, 110, 0x3f, 0xa7, 0xa3));

    // Panned by (-0.3, 0.2) world units: the tiles follow.
    mode->mEditorPanX = -0.3f;
    mode->mEditorPanY = 0.2f;
    image = viewImage();
    const QPointF home = viewPoint(-0.3, 0.2);
    const QPointF right = viewPoint(1.1547 - 0.3, 0.2);
    EXPECT_TRUE(halfOf(image, int(home.x()), int(home.y()), 0x6c, 0xc4, 0x6a));
    EXPECT_TRUE(halfOf(image, int(right.x()), int(right.y()), 0x3f, 0xa7, 0xa3));

    // One step out: everything 1.414 times smaller around the view's centre. Pixel 180 showed
    // cell (0, 0) and now shows cell (1, 0), whose centre moved to pixel 207.
    mode->mEditorPanX = 0.0f;
    mode->mEditorPanY = 0.0f;
    image = viewImage();
    EXPECT_TRUE(halfOf(image, 180, 110, 0x6c, 0xc4, 0x6a));
    ui->mMinusButton->click();
    image = viewImage();
    EXPECT_TRUE(halfOf(image, 180, 110, 0x3f, 0xa7, 0xa3));
    EXPECT_TRUE(halfOf(image, int(133 + 1.1547 / (kPixel * 1.414)), 110, 0x3f, 0xa7, 0xa3));
    EXPECT_TRUE(halfOf(image, 133, 110, 0x6c, 0xc4, 0x6a));

    // While another mode is current the view draws nothing: a pan shows only once Custom is
    // current again.
    CustomDrawer other;
    app().mDrawers = {&other, mode.get()};
    app().mCurrentDrawer = 0;
    mode->mEditorPanX = 0.5f;
    EXPECT_EQ(viewImage().pixelColor(180, 110), image.pixelColor(180, 110));
    app().mDrawers = {mode.get()};
    app().mCurrentDrawer = 0;
    EXPECT_NE(viewImage().pixelColor(180, 110), image.pixelColor(180, 110));
    panel->hide();
}

// "Flip H" of the columns mirrors every odd column at once in the view; even columns stay.
TEST_F(CustomEditor, ColumnFlipShowsInTheView) {
    // A triangle pointing right: mirrored, it points left.
    CustomShape triangle = mode->getShape();
    triangle.points = {{-0.4f, -0.4f, 0}, {0.5f, 0.0f, 0}, {-0.4f, 0.4f, 0}};
    ASSERT_TRUE(mode->setShape(triangle, false));
    showPanel();
    // Near the wide end of the triangle in cells (-1, 0), (0, 0) and (1, 0).
    auto lit = [&](const QImage& image, int col) {
        const QPointF p = viewPoint(col * 1.1547 - 0.3, 0.2);
        return image.pixelColor(int(p.x()), int(p.y())) != QColor(0, 0, 0);
    };
    QImage image = viewImage();
    EXPECT_TRUE(lit(image, -1));
    EXPECT_TRUE(lit(image, 0));
    EXPECT_TRUE(lit(image, 1));
    ui->mColHFlipBox->setChecked(true);
    image = viewImage();
    EXPECT_FALSE(lit(image, -1));
    EXPECT_TRUE(lit(image, 0));
    EXPECT_FALSE(lit(image, 1));
    // The mirrored wide end is on the other side.
    const QPointF p = viewPoint(1.1547 + 0.2, 0.2);
    EXPECT_TRUE(halfOf(image, int(p.x()), int(p.y()), 0x3f, 0xa7, 0xa3));
    panel->hide();
}

// A press picks the nearest point strictly within 0.2 world units, whatever the zoom of the view.
TEST_F(CustomEditor, PressPicksOnlyNearPoints) {
    struct Case {
        double distance;
        bool picked;
    };
    for (const Case c : {Case{0.19, true}, Case{0.21, false}}) {
        SCOPED_TRACE(c.distance);
        mode->resetToNew();
        mode->mSelectedPoint = 3;
        const QPoint press(153, 110);
        const QMath::Vec3 at = worldAt(press);
        mode->mPoints[0] = QMath::Vec3(at.x + static_cast<float>(c.distance), at.y, 0.0f);
        mode->syncShape();
        QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, press);
        EXPECT_EQ(mode->mSelectedPoint, c.picked ? 0 : 3);
        EXPECT_EQ(mode->mDragging, c.picked);
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, press);
        EXPECT_FALSE(mode->mDragging);
    }
}

// Point 0 of the hexagon dragged near the corner it shares with cells (1, 0) and (1, -1) lands
// exactly on their copies.
TEST_F(CustomEditor, DragSnapsOntoTheNeighboursCopy) {
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0.5782, 0.3382));
    ASSERT_TRUE(mode->mDragging);
    ASSERT_EQ(mode->mSelectedPoint, 0);
    QTest::mouseMove(view(), viewPixel(0.60, 0.36));
    const QMath::Vec3 p = mode->mPoints[0];
    EXPECT_NEAR(p.x, 0.57735, 1e-5);
    EXPECT_NEAR(p.y, 0.33333, 1e-5);
    const QMath::Vec3 a = mode->getPosForZonel(1, 0) + mode->getZonelPoint(2, 1, 0);
    const QMath::Vec3 b = mode->getPosForZonel(1, -1) + mode->getZonelPoint(4, 1, -1);
    EXPECT_NEAR(p.x, a.x, 1e-5);
    EXPECT_NEAR(p.y, a.y, 1e-5);
    EXPECT_NEAR(p.x, b.x, 1e-5);
    EXPECT_NEAR(p.y, b.y, 1e-5);
    // The drag is an edit: the shape copy follows and the document is changed.
    EXPECT_EQ(mode->mShape.points[0].x, p.x);
    EXPECT_TRUE(app().mNeedsSave);

    // A release ends the drag: later moves change nothing.
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0.60, 0.36));
    zt::mouseMove(view(), viewPixel(0.1, 0.1));
    EXPECT_EQ(mode->mPoints[0].x, p.x);
    EXPECT_EQ(mode->mPoints[0].y, p.y);

    // Away from every copy the point follows the mouse.
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0.57735, 0.33333));
    QTest::mouseMove(view(), viewPixel(0.4, 0.2));
    EXPECT_NEAR(mode->mPoints[0].x, 0.4, kPixel);
    EXPECT_NEAR(mode->mPoints[0].y, 0.2, kPixel);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0.4, 0.2));
}

// With Shift the dragged point stays under the mouse and the points whose copies lay within
// reach are pulled so that their copies sit on it: the tiling stays seamless.
TEST_F(CustomEditor, ShiftPullsTheNeighboursCopies) {
    tap(Qt::Key_Shift);  // a tap leaves Shift up; hold it below
    key(QEvent::KeyPress, Qt::Key_Shift);
    ASSERT_TRUE(app().mShiftDown);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0.5782, 0.3382));
    QTest::mouseMove(view(), viewPixel(0.60, 0.36));
    const QMath::Vec3 p = mode->mPoints[0];
    EXPECT_NEAR(p.x, 0.60, 1e-5);
    EXPECT_NEAR(p.y, 0.36, 1e-5);
    for (auto [col, row, point] : {std::tuple{1, 0, 2}, std::tuple{1, -1, 4}}) {
        const QMath::Vec3 copy = mode->getPosForZonel(col, row) + mode->getZonelPoint(point, col, row);
        EXPECT_NEAR(copy.x, p.x, 1e-5) << col << ", " << row;
        EXPECT_NEAR(copy.y, p.y, 1e-5) << col << ", " << row;
    }
    // The points far from it stayed.
    EXPECT_EQ(mode->mPoints[1].x, Zonel::hexPoints[1].x);
    EXPECT_EQ(mode->mPoints[5].y, Zonel::hexPoints[5].y);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0.60, 0.36));
    key(QEvent::KeyRelease, Qt::Key_Shift);
    EXPECT_FALSE(app().mShiftDown);
}

// With Ctrl at the press the whole outline moves with the mouse and nothing snaps.
TEST_F(CustomEditor, CtrlMovesTheWholeOutline) {
    const std::vector<QMath::Vec3> before = points();
    const QPoint press = viewPixel(0.57735, 0.33333);
    QTest::mousePress(view(), Qt::LeftButton, Qt::ControlModifier, press);
    ASSERT_TRUE(mode->mDragging);
    // Two pixels: point 0 would snap back onto the neighbour's corner if it snapped.
    QTest::mouseMove(view(), press + QPoint(2, -3));
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(mode->mPoints[i].x, before[i].x + 2 * kPixel, 1e-5) << i;
        EXPECT_NEAR(mode->mPoints[i].y, before[i].y + 3 * kPixel, 1e-5) << i;
    }
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, press + QPoint(2, -3));
}

// With Space held the mouse pans the view, even when the press lands on a point, and keeps
// panning through the auto-repeat of the held key until its real release.
TEST_F(CustomEditor, SpacePansUntilTheRealRelease) {
    const std::vector<QMath::Vec3> before = points();
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(app().mSpaceDown);
    const QPoint press = viewPixel(0.57735, 0.33333);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_TRUE(mode->mPanning);
    // X11 repeats a held key as release-press pairs.
    for (int n = 0; n < 3; ++n) {
        key(QEvent::KeyRelease, Qt::Key_Space, true);
        key(QEvent::KeyPress, Qt::Key_Space, true);
        EXPECT_TRUE(app().mSpaceDown);
        QTest::mouseMove(view(), press + QPoint(11 * (n + 1), -5 * (n + 1)));
    }
    EXPECT_NEAR(mode->mEditorPanX, 33 * kPixel, 1e-5);
    EXPECT_NEAR(mode->mEditorPanY, 15 * kPixel, 1e-5);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(mode->mPoints[i].x, before[i].x) << i;
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, press + QPoint(33, -15));

    // Still held, with no button: the view pans as the mouse passes over it.
    zt::mouseMove(view(), press + QPoint(43, -15));
    EXPECT_NEAR(mode->mEditorPanX, 43 * kPixel, 1e-5);

    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(app().mSpaceDown);
    EXPECT_FALSE(mode->mPanning);
    // Without Space a move over the empty view does nothing.
    zt::mouseMove(view(), press);
    EXPECT_NEAR(mode->mEditorPanX, 43 * kPixel, 1e-5);

    // At another zoom a pixel is a different distance.
    mode->mEditorPanX = mode->mEditorPanY = 0.0f;
    ui->mMinusButton->click();
    key(QEvent::KeyPress, Qt::Key_Space);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(view(), QPoint(20, 10));
    EXPECT_NEAR(mode->mEditorPanX, 10 * kPixel * 1.414, 1e-5);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    key(QEvent::KeyRelease, Qt::Key_Space);
}

TEST_F(CustomEditor, ZoomStopsAtItsLimits) {
    for (int n = 0; n < 12; ++n) ui->mPlusButton->click();
    EXPECT_NEAR(mode->mEditorZoom, std::pow(1.414, -12), 1e-6);
    EXPECT_NEAR(mode->mEditorZoom, 0.01565, 1e-5);
    const float deepest = mode->mEditorZoom;
    ui->mPlusButton->click();
    EXPECT_EQ(mode->mEditorZoom, deepest);

    mode->mEditorZoom = 1.0f;
    ui->mMinusButton->click();
    ui->mMinusButton->click();
    EXPECT_NEAR(mode->mEditorZoom, 1.414 * 1.414, 1e-5);
    ui->mMinusButton->click();
    EXPECT_NEAR(mode->mEditorZoom, 1.414 * 1.414, 1e-5);

    // The pick reach does not change with the zoom; the snap reach does.
    mode->mEditorZoom = 0.5f;
    mode->mSelectedPoint = 3;
    const QPoint beside =
        QPointF(133 + 0.15 / (kPixel * 0.5) + 0.57735 / (kPixel * 0.5), 110 - 0.33333 / (kPixel * 0.5)).toPoint();
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_EQ(mode->mSelectedPoint, 0);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, beside);
}

// Every key is logged; Delete and Backspace remove the selected point down to none, and a
// Delete during a drag ends it.
TEST_F(CustomEditor, DeleteRemovesPointsDownToNone) {
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0.57735, 0.33333));
    ASSERT_TRUE(mode->mDragging);
    tap(Qt::Key_Delete);
    EXPECT_EQ(mode->mNumPoints, 5);
    EXPECT_FALSE(mode->mDragging);
    const std::vector<QMath::Vec3> afterDelete = points();
    QTest::mouseMove(view(), viewPixel(0.1, 0.1));
    EXPECT_EQ(points().size(), afterDelete.size());
    for (std::size_t i = 0; i < afterDelete.size(); ++i) EXPECT_EQ(mode->mPoints[i].x, afterDelete[i].x) << i;
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0.1, 0.1));

    for (int expected = 4; expected >= 0; --expected) {
        tap(expected % 2 ? Qt::Key_Backspace : Qt::Key_Delete);
        EXPECT_EQ(mode->mNumPoints, expected);
        EXPECT_EQ(mode->mShape.points.size(), static_cast<std::size_t>(expected));
    }
    EXPECT_EQ(mode->mMeshVertexCount, 0);
    // Once more on an empty shape: nothing happens.
    tap(Qt::Key_Delete);
    EXPECT_EQ(mode->mNumPoints, 0);
    // Neither X and Y nor a press act without a point.
    ui->mXSpinner->setValue(0.5);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0, 0));
    QTest::mouseMove(view(), viewPixel(0.1, 0));
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, viewPixel(0.1, 0));
    EXPECT_EQ(mode->mNumPoints, 0);
    // The view still draws.
    showPanel();
    EXPECT_FALSE(viewImage().isNull());
    panel->hide();

    const std::string log = logSinceStart();
    EXPECT_NE(log.find("[custom drawer widget]key down " + std::to_string(Qt::Key_Delete)), std::string::npos);
    EXPECT_NE(log.find("[custom drawer widget]key up " + std::to_string(Qt::Key_Backspace)), std::string::npos);
    EXPECT_NE(log.find("dlete"), std::string::npos);
}

// S snaps every point in turn: corners that nearly meet close exactly.
TEST_F(CustomEditor, KeySClosesNearlyMeetingCorners) {
    mode->mPoints[0] = mode->mPoints[0] + QMath::Vec3(0.03f, 0.04f, 0.0f);  // 0.05 away
    mode->mPoints[3] = mode->mPoints[3] + QMath::Vec3(-0.2f, 0.0f, 0.0f);   // out of reach
    mode->syncShape();
    const QMath::Vec3 far = mode->mPoints[3];
    tap(Qt::Key_S);
    const QMath::Vec3 copy = mode->getPosForZonel(1, 0) + mode->getZonelPoint(2, 1, 0);
    EXPECT_NEAR(mode->mPoints[0].x, copy.x, 1e-6);
    EXPECT_NEAR(mode->mPoints[0].y, copy.y, 1e-6);
    EXPECT_EQ(mode->mPoints[3].x, far.x);
    EXPECT_EQ(mode->mShape.points[0].x, mode->mPoints[0].x);
    EXPECT_TRUE(app().mNeedsSave);
}

}  // namespace
