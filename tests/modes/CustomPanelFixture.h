#pragma once
// For the tests of the Custom mode's settings panel and shape editor: a real QApplication with
// the shared colour dialog, a small cell grid, the mode with its panel made current in the core,
// and helpers that send mouse and key events the way the window system does (run under Xvfb).

#include "support/GLHarness.h"

#include "drawers/DrawerFixture.h"
#include "drawers/PanelFixture.h"
#include "mainwindow/BlackBoxRig.h"

#include "core/ZonelApp.h"
#include "drawers/DrawerGLWidget.h"
#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "modes/CustomDrawer.h"
#include "modes/CustomDrawerWidget.h"
#include "support/Mouse.h"

#include "ui_CustomDrawer.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ct {

class CustomPanelTest : public testing::Test {
protected:
    // The editor view is 266 x 220 pixels; at zoom 1 it shows y from -1.2 to 1.2.
    static constexpr double kPixel = 2.4 / 220.0;

    // The panel takes the keyboard and the front: on an X server of its own, where no other test
    // program running beside this one takes them away.
    static void SetUpTestSuite() {
        static blackbox::OwnDisplay display;
        if (!QApplication::instance() && !display.name().empty()) setenv("DISPLAY", display.name().c_str(), 1);
    }

    void SetUp() override {
        std::string why;
        dialog = dt::makeSharedColorDialog(&why);
        ASSERT_NE(dialog, nullptr) << why;
        // The tiles of the editor take their colours from the settings.
        dt::useSettingsText("customTile4 = 6cc46aff\ncustomTile5 = 3fa7a3ff\n");
        grid = std::make_unique<dt::TestGrid>();
        mode = std::make_unique<CustomDrawer>();
        panel = dynamic_cast<CustomDrawerWidget*>(mode->getUI());
        ASSERT_NE(panel, nullptr);
        ui = panel->ui;
        ZonelApp& a = app();
        savedDrawers = a.mDrawers;
        savedCurrent = a.mCurrentDrawer;
        a.mDrawers = {mode.get()};
        a.mCurrentDrawer = 0;
        a.mShiftDown = false;
        a.mSpaceDown = false;
        a.mNeedsSave = false;
        DrawerHost::setKeyboardHandler([](int key, bool down) { ZonelApp::instance().keyboard(key, down); });
        mark = Loggin::instance().sessionLog.size();
    }

    void TearDown() override {
        ZonelApp& a = app();
        if (a.mSpaceDown) a.keyboard(Qt::Key_Space, false);
        if (a.mShiftDown) a.keyboard(Qt::Key_Shift, false);
        a.mDrawers = savedDrawers;
        a.mCurrentDrawer = savedCurrent;
        DrawerHost::setKeyboardHandler({});
        mode.reset();
        grid.reset();
        DrawerHost::setColorDialog(nullptr);
        dt::settingsWithoutFile();
    }

    static ZonelApp& app() { return ZonelApp::instance(); }

    // The view pixel over world point (x, y) at zoom 1 without pan.
    static QPointF viewPoint(double x, double y) { return {133.0 + x / kPixel, 110.0 - y / kPixel}; }
    // The world point under view pixel p at zoom 1 without pan.
    static QMath::Vec3 worldAt(QPointF p) {
        return {static_cast<float>((p.x() - 133.0) * kPixel), static_cast<float>((110.0 - p.y()) * kPixel), 0.0f};
    }

    // The whole view pixel nearest world point (x, y) at zoom 1 without pan: the mouse is there.
    static QPoint viewPixel(double x, double y) { return viewPoint(x, y).toPoint(); }
    // The editor view, which passes the mouse on to the panel.
    QWidget* view() const { return ui->mGLWidget; }
    void key(QEvent::Type type, int k, bool autoRepeat = false) {
        QKeyEvent event(type, k, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(panel, &event);
    }
    void tap(int k) {
        key(QEvent::KeyPress, k);
        key(QEvent::KeyRelease, k);
    }

    // Shows the panel at its size and lets the window system paint it.
    void showPanel() {
        panel->show();
        QApplication::processEvents();
    }
    // The editor view as drawn now.
    QImage viewImage() { return ui->mGLWidget->grabFramebuffer(); }

    // The log written since the test began.
    std::string logSinceStart() const {
        const std::string& log = Loggin::instance().sessionLog;
        return mark <= log.size() ? log.substr(mark) : log;
    }

    std::vector<QMath::Vec3> points() const { return {mode->mPoints, mode->mPoints + mode->mNumPoints}; }

    std::unique_ptr<QColorDialog> dialog;
    std::unique_ptr<dt::TestGrid> grid;
    std::unique_ptr<CustomDrawer> mode;
    CustomDrawerWidget* panel = nullptr;
    Ui_CustomDrawer* ui = nullptr;
    std::vector<ZonelDrawer*> savedDrawers;
    int savedCurrent = 0;
    std::size_t mark = 0;
};

}  // namespace ct
