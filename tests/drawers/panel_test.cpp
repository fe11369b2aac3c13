// The link between a display mode and its settings panel, with a real QApplication and the
// shared colour dialog (run under Xvfb).

#include "support/GLHarness.h"

#include "drawers/DrawerFixture.h"
#include "drawers/PanelFixture.h"

#include "drawers/DrawerGLWidget.h"
#include "drawers/DrawerHost.h"
#include "drawers/ZonelDrawer.h"
#include "drawers/ZonelDrawerWidget.h"

#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// A mode that remembers the colours its panel hands it.
class RecordingMode : public ZonelDrawer {
public:
    RecordingMode() : ZonelDrawer(canMakePanelWidget() ? new ZonelDrawerWidget() : nullptr) {}
    void colorChanged(QMath::Vec4 c) override { colors.push_back(c); }
    std::vector<QMath::Vec4> colors;
};

class Panels : public dt::ColorTargetTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ColorTargetTest::SetUp());
        dialog->setOption(QColorDialog::ShowAlphaChannel, true);
        DrawerHost::setKeyboardHandler([this](int key, bool down) { keys.push_back({key, down}); });
        DrawerHost::setFocusOnZonelsHandler([this] { ++refocused; });
    }
    void TearDown() override {
        DrawerHost::setKeyboardHandler({});
        DrawerHost::setFocusOnZonelsHandler({});
        ColorTargetTest::TearDown();
    }

    static ZonelDrawerWidget* panelOf(ZonelDrawer& mode) { return dynamic_cast<ZonelDrawerWidget*>(mode.getUI()); }
    // The mode's panel, 200 x 200, with a preview at `preview`.
    static ZonelDrawerWidget* panelWithPreview(ZonelDrawer& mode, QRect preview) {
        ZonelDrawerWidget* panel = panelOf(mode);
        if (!panel) return nullptr;
        panel->resize(200, 200);
        panel->glWidget = new DrawerGLWidget(panel);
        panel->glWidget->setGeometry(preview);
        return panel;
    }

    int refocused = 0;
    std::vector<std::pair<int, bool>> keys;
};

TEST_F(Panels, StandardModeGetsAPlainPanel) {
    ZonelDrawer mode;
    ZonelDrawerWidget* panel = panelOf(mode);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(mode.getUIWidget(), panel);
    EXPECT_EQ(panel->drawer, &mode);
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(panel->colorDialog, dialog.get());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->getGLWidget(), nullptr);
    EXPECT_EQ(panel->getMousePosInGLWidget(true), QMath::Vec3(0, 0, 0));
}

TEST_F(Panels, ColoursReachOnlyTheTarget) {
    RecordingMode a, b;
    ZonelDrawerWidget* panelA = panelOf(a);
    ASSERT_NE(panelA, nullptr);

    // The window is the target: no mode hears the dialog.
    dialog->setCurrentColor(QColor(10, 20, 30, 40));
    EXPECT_TRUE(a.colors.empty());
    EXPECT_TRUE(b.colors.empty());

    panelA->showColorPicker();
    EXPECT_EQ(DrawerHost::colorTarget(), panelA);
    EXPECT_EQ(pickerShown, 1);
    dialog->setCurrentColor(QColor(255, 0, 0, 128));
    // (The dialog may report a change more than once: once per component group it updates.)
    ASSERT_FALSE(a.colors.empty());
    EXPECT_EQ(a.colors.back(), QMath::Vec4(1, 0, 0, 1));  // the dialog's alpha is not passed on
    EXPECT_TRUE(b.colors.empty());

    // Cancel puts back the colour saved when the dialog was opened.
    panelA->savedColor = QColor(0, 255, 0);
    a.colors.clear();
    dialog->reject();
    ASSERT_EQ(a.colors.size(), 1u);
    EXPECT_EQ(a.colors[0], QMath::Vec4(0, 1, 0, 1));
    EXPECT_TRUE(b.colors.empty());

    // Once the window takes the dialog back, the panel stops listening.
    DrawerHost::setColorTarget(&window);
    a.colors.clear();
    dialog->setCurrentColor(QColor(0, 0, 255));
    dialog->reject();
    EXPECT_TRUE(a.colors.empty());
}

TEST_F(Panels, SpaceAndShiftReachTheCore) {
    ZonelDrawer mode;
    ZonelDrawerWidget* panel = panelOf(mode);
    ASSERT_NE(panel, nullptr);
    for (int key : {int(Qt::Key_Space), int(Qt::Key_A), int(Qt::Key_Shift), int(Qt::Key_Escape)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(panel, &press);
        QApplication::sendEvent(panel, &release);
    }
    EXPECT_EQ(keys, (std::vector<std::pair<int, bool>>{
                        {Qt::Key_Space, true}, {Qt::Key_Space, false}, {Qt::Key_Shift, true}, {Qt::Key_Shift, false}}));
}

TEST_F(Panels, LeavingGivesTheFocusBack) {
    ZonelDrawer mode;
    ZonelDrawerWidget* panel = panelOf(mode);
    ASSERT_NE(panel, nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel, &leave);
    EXPECT_EQ(refocused, 1);
}

TEST_F(Panels, MouseInTheGLPreview) {
    RecordingMode mode;
    ZonelDrawerWidget* panel = panelWithPreview(mode, QRect(20, 30, 100, 50));
    ASSERT_NE(panel, nullptr);

    // A press in the panel goes to the mode, with the Control modifier.
    QTest::mouseClick(panel, Qt::RightButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(mode.getMousePos(), QMath::Vec3(10, 10, 0));
    EXPECT_TRUE(mode.controlDown);
    EXPECT_EQ(panel->getMousePosInGLWidget(true), QMath::Vec3(-1, 1, 0));
    const QMath::Vec3 free = panel->getMousePosInGLWidget(false);
    EXPECT_FLOAT_EQ(free.x, -1.2f);
    EXPECT_FLOAT_EQ(free.y, 1.8f);

    mode.mouseMoveEvent(70, 55);
    EXPECT_EQ(panel->getMousePosInGLWidget(true), QMath::Vec3(0, 0, 0));
    mode.mouseMoveEvent(120, 80);
    EXPECT_EQ(panel->getMousePosInGLWidget(true), QMath::Vec3(1, -1, 0));
}

// The preview draws through its mode in its own paint, with its size in device pixels; mouse
// events over it reach the mode in panel coordinates.
class PreviewMode : public ZonelDrawer {
public:
    PreviewMode() : ZonelDrawer(canMakePanelWidget() ? new ZonelDrawerWidget() : nullptr) {}
    void drawInterfaceGL() override {
        ++draws;
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        lastViewportWidth = viewport[2];
    }
    int draws = 0;
    int lastViewportWidth = 0;
};

TEST_F(Panels, PreviewDrawsThroughItsMode) {
    PreviewMode mode;
    ZonelDrawerWidget* panel = panelWithPreview(mode, QRect(20, 30, 80, 60));
    ASSERT_NE(panel, nullptr);
    panel->show();
    const QImage image = panel->glWidget->grabFramebuffer();
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(mode.draws, 1);
    const qreal ratio = panel->glWidget->devicePixelRatioF();
    EXPECT_EQ(mode.glViewportWidth, static_cast<int>(80 * ratio));
    EXPECT_EQ(mode.glViewportHeight, static_cast<int>(60 * ratio));
    EXPECT_EQ(mode.lastViewportWidth, static_cast<int>(80 * ratio));

    QTest::mouseClick(panel->glWidget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(mode.getMousePos(), QMath::Vec3(25, 35, 0));
    EXPECT_EQ(panel->getMousePosInGLWidget(true), QMath::Vec3(-1.0f + 2.0f * 5 / 80, 1.0f - 2.0f * 5 / 60, 0));
    panel->hide();
}

TEST_F(Panels, SelectedShowsThePanelOnceGLIsReady) {
    dt::TestGrid grid;
    ZonelDrawer mode;
    ZonelDrawerWidget* panel = panelOf(mode);
    ASSERT_NE(panel, nullptr);
    ZonelApp& app = ZonelApp::instance();
    const bool wasReady = app.mContexts[app.mCurrentContext].initialized;
    app.mContexts[app.mCurrentContext].initialized = false;
    mode.selected();
    EXPECT_FALSE(panel->isVisible());
    app.mContexts[app.mCurrentContext].initialized = true;
    mode.selected();
    EXPECT_TRUE(panel->isVisible());
    app.mContexts[app.mCurrentContext].initialized = wasReady;
    panel->hide();
}

// The panel belongs to its mode until the Modes page takes it, and to the page from then.
TEST_F(Panels, PanelLifetime) {
    {  // Destroyed before any page took it: the mode deletes it.
        auto mode = std::make_unique<ZonelDrawer>();
        QPointer<QWidget> panel = mode->getUIWidget();
        ASSERT_TRUE(panel);
        mode.reset();
        EXPECT_TRUE(panel.isNull());
    }
    {  // The page is destroyed first (as at quit), then the mode.
        auto mode = std::make_unique<ZonelDrawer>();
        auto page = std::make_unique<QWidget>();
        mode->getUIWidget()->setParent(page.get());
        page.reset();
        EXPECT_EQ(mode->getUIWidget(), nullptr);
        mode->updateInterfaceForCurrentVersion();
        mode.reset();  // must not touch the destroyed panel
    }
    {  // The mode goes first: the page keeps the panel, which no longer reaches the mode.
        auto mode = std::make_unique<ZonelDrawer>();
        auto page = std::make_unique<QWidget>();
        QPointer<QWidget> panel = mode->getUIWidget();
        panel->setParent(page.get());
        mode.reset();
        ASSERT_TRUE(panel);
        QTest::mouseClick(panel.data(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        EXPECT_EQ(dynamic_cast<ZonelDrawerWidget*>(panel.data())->drawer, nullptr);
    }
}

}  // namespace
