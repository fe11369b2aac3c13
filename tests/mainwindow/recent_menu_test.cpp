// The window's Open Recent menu under Xvfb, opened as a user opens it (a click on File in the menu
// bar, then one on Open Recent) while another copy of the program, on the same preferences, opens
// files: the menu shows the stored list, its Clear holds for the other copy, and a time another
// build stored ahead of the clock does not keep a file on top.
#include "core/render_fixture.h"

#include "foundation/Prefs.h"
#include "foundation/recent_files.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowFixture.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using rt::app;
using wt::window;
using recent::Paths;

class RecentMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start"; }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        if (w->mFloater) w->mFloater->hide();
    }
    void TearDown() override { closeMenus(); }

    static void closeMenus() {
        for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
            popup->close();
    }
    static bool shown(QMenu* menu) {
        return wt::waitFor([menu] { return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed(); });
    }

    // Opens File > Open Recent by two clicks, as a user does.
    ::testing::AssertionResult openRecentMenu() {
        closeMenus();
        if (!wt::activate(w)) return ::testing::AssertionFailure() << "the window did not get the keyboard";
        QMenuBar* bar = w->ui->menuBar;
        QMenu* file = w->ui->menuFile;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file->menuAction()).center());
        if (!shown(file)) return ::testing::AssertionFailure() << "the File menu did not open";
        QMenu* recent = w->ui->menuOpen_Recent;
        QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, file->actionGeometry(recent->menuAction()).center());
        if (!shown(recent)) return ::testing::AssertionFailure() << "Open Recent did not open";
        return ::testing::AssertionSuccess();
    }

    // The files the open Open Recent menu shows, top to bottom (their full paths).
    Paths shownFiles() const {
        Paths files;
        QMenu* recent = w->ui->menuOpen_Recent;
        for (QAction* action : recent->actions())
            for (int i = 0; i < MainWindow::kRecentEntries; ++i)
                if (action == w->mRecentFileActions[i] && !recent->actionGeometry(action).isEmpty())
                    files.push_back(action->toolTip().toStdString());
        return files;
    }

    // Clicks the row of the open Open Recent menu that holds the action.
    void choose(QAction* action) {
        QMenu* recent = w->ui->menuOpen_Recent;
        QTest::mouseClick(recent, Qt::LeftButton, Qt::NoModifier, recent->actionGeometry(action).center());
        wt::waitFor([recent] { return !recent->isVisible(); });
    }

    QAction* entryFor(const std::string& path) const {
        for (int i = 0; i < MainWindow::kRecentEntries; ++i)
            if (w->mRecentFileActions[i]->toolTip().toStdString() == path) return w->mRecentFileActions[i];
        return nullptr;
    }

    zt::TempDir folder;
    MainWindow* w = nullptr;
};

TEST_F(RecentMenu, ShowsTheListBothCopiesShare) {
    const std::string one = folder.file("one.znl"), two = folder.file("two.znl"), three = folder.file("three.znl");
    app().newFile();
    ASSERT_TRUE(app().save(one));
    std::filesystem::copy_file(one, two);
    std::filesystem::copy_file(one, three);
    Prefs::instance().clearRecentFiles();
    w->openFile(one, false);
    ASSERT_EQ(Prefs::instance().recentFiles[0], one);

    // The other copy, started now, opens a file: this copy's menu shows it on top.
    Prefs other;
    other.setDefaults();
    other.read();
    recent::opened(other, two);
    ASSERT_TRUE(openRecentMenu());
    EXPECT_EQ(shownFiles(), (Paths{two, one})) << "the file the other copy opened last";

    // Clear here; the other copy, which still lists both, opens a third file: only that one shows.
    choose(w->ui->actionClearRecents);
    ASSERT_TRUE(openRecentMenu());
    EXPECT_EQ(shownFiles(), Paths{});
    closeMenus();
    recent::opened(other, three);
    ASSERT_TRUE(openRecentMenu());
    EXPECT_EQ(shownFiles(), Paths{three}) << "the files cleared came back";

    // A build with its clock a day ahead stores a file; this copy opens a document from its menu
    // now, which goes on top.
    closeMenus();
    const std::string ahead = folder.file("ahead.znl");
    recent::storeOpenedAhead(ahead);
    ASSERT_TRUE(openRecentMenu());
    ASSERT_EQ(shownFiles(), (Paths{ahead, three}));
    QAction* entry = entryFor(three);
    ASSERT_NE(entry, nullptr);
    choose(entry);
    EXPECT_EQ(w->mCurrentFileName.toStdString(), three);
    ASSERT_TRUE(openRecentMenu());
    EXPECT_EQ(shownFiles(), (Paths{three, ahead})) << "the file opened now";
}

}  // namespace
