// The file dialogs that the floating panel's pages open take the name a user types: the
// program runs under a window manager (openbox) on an X server of its own, the panel's button
// is clicked with the real pointer, the pointer moves onto the dialog and the name is typed a
// key every 250 ms through the X server, then Return.
#include "core/render_fixture.h"

#include "foundation/Loggin.h"
#include "mainwindow/BlackBoxRig.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "mainwindow/WindowFixture.h"
#include "panels/RQComboBox.h"
#include "panels/RenderOptions.h"
#include "support/TestUtil.h"
#include "ui_GlowWidget.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using rt::app;
using wt::waitFor;
using wt::window;


class PanelDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (window()) return;
        ASSERT_TRUE(wt::useOwnDisplay()) << "Xvfb did not start";
        // The window manager, up before the program's first window.
        static std::unique_ptr<zt::ChildProcess> manager;
        manager = std::make_unique<zt::ChildProcess>("/usr/bin/openbox", std::vector<std::string>{},
                                                     std::map<std::string, std::string>{});
        const auto managed = [] {
            const zt::ProcessResult root = zt::runProcess("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, {}, 5000);
            return root.out.find("window id") != std::string::npos;
        };
        ASSERT_TRUE(waitFor(managed)) << "openbox did not start";
        wt::showWindowAlone();
    }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        app().mZNLDirectory = dir.path();
        w->mFloater->show();
        ASSERT_TRUE(waitFor([&] { return w->mFloater->isVisible(); }));
    }

    void TearDown() override {
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        if (w) w->mFloater->hide();
    }

    // The panel's page with that tab index shown.
    void showTab(int index) {
        w->mFloaterTabs->setCurrentIndex(index);
        ASSERT_TRUE(waitFor([&] {
            return w->mFloaterTabs->currentIndex() == index && w->mFloater->size() == w->mFloater->maximumSize() &&
                   wt::shownWhole(w->mFloater);
        })) << "tab " << index << " did not show";
    }

    // Clicks the control with the real pointer; in the modal file dialog that opens, moves the
    // pointer onto the dialog and types the text a key every 250 ms, then Return. False when no
    // dialog closed on that Return within the time limit (a dialog still open is then closed).
    bool typeIntoTheDialogOf(QWidget* control, const QString& text) {
        unsetenv("ZONELS_AUTO_ANSWER");
        unsetenv("ZONELS_FILE_ANSWER");
        bool opened = false, closed = false;
        QProcess typist;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!opened && modal && modal->isVisible() && QApplication::activeWindow() == modal) {
                opened = true;
                const QPoint middle = modal->mapToGlobal(modal->rect().center());
                typist.start("sh", {"-c",
                                    "xdotool mousemove --sync \"$1\" \"$2\" && xdotool type --delay 250 \"$0\" && "
                                    "xdotool key Return",
                                    text, QString::number(middle.x()), QString::number(middle.y())});
            }
            if (opened && !modal) closed = true;
            if (modal && clock.elapsed() > 30000) static_cast<QDialog*>(modal)->reject();
        });
        poll.start();
        const QPoint at = control->mapToGlobal(control->rect().center());
        QProcess::startDetached("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()),
                                            "click", "1"});
        waitFor([&] { return closed || clock.elapsed() > 32000; }, 33000);
        poll.stop();
        typist.waitForFinished(5000);
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        return closed;
    }

    MainWindow* w = nullptr;
    const zt::TempDir dir;
};

TEST_F(PanelDialogs, LoadGlowMapTakesTheTypedName) {
    const std::string picture = dir.path() + "/glow map.png";
    QImage glow(32, 32, QImage::Format_ARGB32);
    glow.fill(Qt::white);
    ASSERT_TRUE(glow.save(QString::fromStdString(picture)));
    showTab(2);
    QPushButton* load = w->mRenderOptions->glowUi->mLoadGlowButton;
    ASSERT_TRUE(waitFor([&] { return load->isVisible(); }));
    const std::size_t mark = Loggin::instance().sessionLog.size();
    EXPECT_TRUE(typeIntoTheDialogOf(load, "glow map.png"));
    EXPECT_NE(Loggin::instance().sessionLog.find("Opened glow image " + picture, mark), std::string::npos);
}

TEST_F(PanelDialogs, CustomSaveWritesTheTypedName) {
    showTab(1);
    for (std::size_t i = 0; i < app().mDrawers.size(); ++i)
        if (app().mDrawers[i]->getName() == "Custom") w->mRenderOptions->mModeBox->setCurrentIndex(int(i));
    QPushButton* save = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QPushButton* b : w->mFloater->findChildren<QPushButton*>("mSaveButton"))
            if (b->isVisible()) save = b;
        return save != nullptr;
    }));
    // A name without extension is a shape file all the same.
    EXPECT_TRUE(typeIntoTheDialogOf(save, "my shape"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/my shape.zsp"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Custom Shape.zsp"));
}

}  // namespace
