// A shape file the Custom mode refuses, reached as the user reaches it: dropped on the floating
// panel's Modes page, or picked with the Custom panel's Load button. Each gives one alert that
// names the reason.

#include "mainwindow/WindowFixture.h"

#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "mainwindow/ROWindow.h"
#include "panels/RenderOptions.h"
#include "support/TestUtil.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using wt::waitFor;
using wt::window;
using rt::app;

// A drop goes to the widget that took the drag, as in a real drag; false when the widget did not
// take it. Every file dropped here is refused with an alert: the drop has been handled once one
// shows.
bool dropFile(QWidget* target, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    const std::size_t mark = zt::logMark();
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    waitFor([&] { return zt::alertsSince(mark) > 0; });
    wt::runPostedEvents();  // a second alert, if one came, is in the log too
    return true;
}

const char* kGroupReason = "The SVG file's shapes sit inside a group.";

class ShapeAlerts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { wt::showWindow(); }
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        unsetenv("ZONELS_FILE_ANSWER");
        ASSERT_NE(w->mFloater, nullptr);
        ASSERT_TRUE(wt::showPanelPage(1)) << "the Modes page is not shown";
        grouped = dir.file("grouped.svg");
        zt::writeFile(grouped, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">\n"
                               "<g id=\"layer1\"><path d=\"M0,0 L10,0 L10,10 Z\"/></g>\n</svg>\n");
        badShape = dir.file("bad.zsp");
        zt::writeFile(badShape, "<Shape><offset>1</offset></Shape>");
    }
    void TearDown() override { unsetenv("ZONELS_FILE_ANSWER"); }

    MainWindow* w = nullptr;
    zt::TempDir dir;
    std::string grouped;
    std::string badShape;
};

TEST_F(ShapeAlerts, DroppedOnTheModesPage) {
    struct Case {
        const std::string* path;
        const char* alert;
    };
    for (const Case& c : {Case{&grouped, kGroupReason}, Case{&badShape, "There was a problem loading the preset file "}}) {
        const std::size_t mark = zt::logMark();
        ASSERT_TRUE(dropFile(w->mFloater, *c.path)) << *c.path;
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(zt::countOf(log, "ALERT: "), 1) << log;
        EXPECT_NE(log.find(c.alert), std::string::npos) << log;
        ASSERT_NE(app().getCurrentDrawer(), nullptr);
        EXPECT_EQ(app().getCurrentDrawer()->getName(), "Custom");
    }
}

TEST_F(ShapeAlerts, PickedWithTheCustomPanelsLoadButton) {
    app().setCurrentDrawer(std::string("Custom"));
    ZonelDrawer* custom = app().getCurrentDrawer();
    ASSERT_EQ(custom->getName(), "Custom");
    custom->selected();
    ASSERT_TRUE(waitFor([&] { return custom->getUIWidget() && custom->getUIWidget()->isVisible(); }));
    QWidget* panel = custom->getUIWidget();
    auto* load = panel->findChild<QPushButton*>("mLoadButton");
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(load->isVisible());
    for (const std::string* path : {&grouped, &badShape}) {
        setenv("ZONELS_FILE_ANSWER", path->c_str(), 1);
        const std::size_t mark = zt::logMark();
        QTest::mouseClick(load, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return zt::alertsSince(mark) > 0; })) << *path;
        wt::runPostedEvents();  // a second alert, if one came, is in the log too
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(zt::countOf(log, "ALERT: "), 1) << *path << "\n" << log;
        EXPECT_NE(log.find(path == &grouped ? kGroupReason : "There was a problem loading the preset file "),
                  std::string::npos)
            << log;
    }
}

}  // namespace
