// A shape file the Custom mode refuses, reached as the user reaches it: dropped on the floating
// panel's Modes page, or picked with the Custom panel's Load button. Each gives one alert that
// names the reason. Files that are no shape (a picture) or no file at all (a pipe, a folder)
// dropped on any page or picked with the panel's buttons are refused the same way, and change
// neither the mode nor the document.

#include "mainwindow/WindowFixture.h"

#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "panels/GridWidget.h"
#include "panels/RenderOptions.h"
#include "ui_MainWindow.h"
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
    const std::size_t mark = zt::logMark();
    if (!wt::dropFile(target, path)) return false;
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
        app().setCurrentDrawer(std::string("Standard"));
        const std::size_t mark = zt::logMark();
        ASSERT_TRUE(dropFile(w->mFloater, *c.path)) << *c.path;
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(zt::countOf(log, "ALERT: "), 1) << log;
        EXPECT_NE(log.find(c.alert), std::string::npos) << log;
        // A shape that did not load leaves the mode as it was.
        ASSERT_NE(app().getCurrentDrawer(), nullptr);
        EXPECT_EQ(app().getCurrentDrawer()->getName(), "Standard");
    }
}

// A picture dropped on a page that sends files to the Custom mode is no shape: one alert naming
// it, and neither the mode nor the document changes.
TEST_F(ShapeAlerts, APictureDroppedOnTheModesOrDocumentPageIsNoShape) {
    const std::string photo = dir.file("photo.jpg");
    zt::writeFile(photo, "\xff\xd8\xff\xe0 not much of a picture");
    for (int tab : {1, 3}) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(wt::showPanelPage(tab));
        app().setCurrentDrawer(std::string("Standard"));
        app().mNeedsSave = false;
        const std::size_t mark = zt::logMark();
        ASSERT_TRUE(dropFile(w->mFloater, photo));
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(zt::countOf(log, "ALERT: "), 1) << log;
        EXPECT_NE(log.find("ALERT: " + photo + " is not a shape file."), std::string::npos) << log;
        EXPECT_EQ(app().getCurrentDrawer()->getName(), "Standard");
        EXPECT_FALSE(app().mNeedsSave);
    }
}

// A pipe, a folder, a link to nothing or an unreadable file, dropped on any page of the panel that
// takes files or picked with its buttons and the Import menu: one alert naming it and its reason,
// the mode and the document as they were, and nothing waits on the pipe. The Color page refuses
// the drag without a word.
TEST_F(ShapeAlerts, FilesThatAreNoRegularFilesAreRefusedOnEveryPage) {
    zt::TempDir special;
    const zt::Watchdog watchdog(90000, "special files on the panel");
    GridWidget* grid = w->mRenderOptions->mGridWidget;
    ASSERT_NE(grid, nullptr);
    auto button = [this](const char* name) {
        auto* found = w->mFloater->findChild<QPushButton*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    struct Way {
        const char* label;
        int tab;                      // the page on show
        const char* button = nullptr;  // clicked with the file as the dialog's answer, else a drop
        bool import = false;           // File > Import Image
        bool named = true;             // "Zonels can't open", else the picture loaders' alert
        bool refused = false;          // the page takes no file: the drag is refused, nothing said
    };
    const std::vector<Way> ways = {
        {"drop on Modes", 1},
        {"drop on Glow", 2},
        {"drop on Document", 3},
        {"drop on Texture", 4},
        {"drop on Color", 0, nullptr, false, true, true},
        {"glow Load", 2, "mLoadGlowButton", false, false},
        {"canvas image", 3, "mChooseCanvasImageButton", false, false},
        {"Import Image", 3, nullptr, true, false},
    };
    app().docData().canvasType = ZonelApp::ImageColor;  // the canvas image button shows
    grid->updateUI();
    app().keepStoredSettings();  // the canvas type set here is no edit the tick would notice
    std::string missing;
    for (const char* extension : {"png", "zsp"}) {
        const zt::SpecialFiles specials = zt::makeSpecialFiles(special, extension);
        missing = specials.missing;
        for (const zt::SpecialFile& file : specials) {
            for (const Way& way : ways) {
                SCOPED_TRACE(file.path + " " + way.label);
                ASSERT_TRUE(wt::showPanelPage(way.tab));
                app().setCurrentDrawer(std::string("Standard"));
                wt::runPostedEvents();
                app().mNeedsSave = false;
                const int glowWidth = app().docData().mGlowPatternWidth;
                const std::size_t mark = zt::logMark();
                const zt::Unprivileged reader(file.asOtherUser);
                if (way.button) {
                    QPushButton* b = button(way.button);
                    ASSERT_NE(b, nullptr);
                    zt::answerNextFileDialog(file.path);
                    QTest::mouseClick(b, Qt::LeftButton);
                } else if (way.import) {
                    zt::answerNextFileDialog(file.path);
                    w->ui->actionImport_Image->trigger();
                } else if (way.refused) {
                    EXPECT_FALSE(dropFile(w->mFloater, file.path)) << "the drag was taken";
                } else {
                    ASSERT_TRUE(dropFile(w->mFloater, file.path));
                }
                unsetenv("ZONELS_FILE_ANSWER");
                wt::runPostedEvents();
                const std::string log = zt::logSince(mark);
                EXPECT_EQ(zt::countOf(log, "ALERT: "), way.refused ? 0 : 1) << log;
                const std::string alert =
                    way.named ? "ALERT: Zonels can't open " + file.path + ":  " + file.reason + "."
                              : "ALERT: There was a problem opening the file " + file.path +
                                    ".  It can't be read:  " + file.reason + ".";
                if (!way.refused) EXPECT_NE(log.find(alert), std::string::npos) << log;
                EXPECT_EQ(app().getCurrentDrawer()->getName(), "Standard");
                EXPECT_FALSE(app().mNeedsSave);
                EXPECT_EQ(app().docData().mGlowPatternWidth, glowWidth);
            }
        }
    }
    app().docData().canvasType = ZonelApp::Color;
    if (!missing.empty()) GTEST_SKIP() << missing;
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
    zt::TempDir special;
    const zt::Watchdog watchdog(60000, "special files in the Load button");
    const zt::SpecialFiles specials = zt::makeSpecialFiles(special, "zsp");
    for (const zt::SpecialFile& file : specials) {
        zt::answerNextFileDialog(file.path);
        const std::size_t mark = zt::logMark();
        const zt::Unprivileged reader(file.asOtherUser);
        QTest::mouseClick(load, Qt::LeftButton);
        wt::runPostedEvents();
        const std::string log = zt::logSince(mark);
        EXPECT_EQ(zt::countOf(log, "ALERT: "), 1) << file.path << "\n" << log;
        EXPECT_NE(log.find("ALERT: Zonels can't open " + file.path + ":  " + file.reason + "."), std::string::npos)
            << log;
    }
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
    if (!specials.missing.empty()) GTEST_SKIP() << specials.missing;
}

}  // namespace
