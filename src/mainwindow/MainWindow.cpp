#include "mainwindow/MainWindow.h"

#include "core/ZonelApp.h"
#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/Settings.h"
#include "mainwindow/GLWidget.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
MainWindow* gMainWindow = nullptr;  // stays null until the editor's window registers itself
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Zonels - Untitled");
    resize(1024, 768);
    ZonelApp& core = ZonelApp::instance();
    core.earlyInit();
    // The one colour dialog every settings panel shares; made before the modes and their panels.
    mColorDialog = new QColorDialog(this);
    mColorDialog->setOption(QColorDialog::DontUseNativeDialog);
    mColorDialog->setOption(QColorDialog::ShowAlphaChannel);
    mColorDialog->hide();
    DrawerHost::setColorDialog(mColorDialog);
    core.init();

    // The canvas, and the 10 ms tick that advances the core and repaints it when due.
    mGLWidget = new GLWidget(this);
    setCentralWidget(mGLWidget);
    auto* tickTimer = new QTimer(this);
    connect(tickTimer, &QTimer::timeout, this, &MainWindow::tick);
    tickTimer->start(10);

    // Panels pass keys to the core and hand the focus back to the canvas.
    DrawerHost::setKeyboardHandler([](int key, bool down) { ZonelApp::instance().keyboard(key, down); });
    DrawerHost::setFocusOnZonelsHandler([this] {
        if (mGLWidget) mGLWidget->setFocus(Qt::OtherFocusReason);
    });

    // Offer the work a crashed run left behind, then welcome a new version.
    core.checkForAutosavedData();
    core.checkForFirstLaunchOfVersion();

    // Test hook: quit through the normal quit path after the given number of milliseconds.
    if (const char* ms = std::getenv("ZONELS_QUIT_AFTER_MS")) {
        QTimer::singleShot(std::atoi(ms), this, &MainWindow::hitQuit);
    }
}

MainWindow::~MainWindow() = default;

MainWindow* MainWindow::getMW() { return gMainWindow; }

void MainWindow::openFile(std::string path, bool fromRecent) {
    Loggin::instance()(LogLevel::Info, "openFile %s (recent %i)\n", path.c_str(), int(fromRecent));
}

void MainWindow::keyWasPressed() {}

void MainWindow::repaintGL(bool) {}
void MainWindow::reloadGUIValues(bool) {}
void MainWindow::updateScrollBars() {}
void MainWindow::toolChanged(int, bool) {}
void MainWindow::fileWasLoaded() {}
void MainWindow::recentFilesChanged() {}
void MainWindow::weHaveATablet() {}

void MainWindow::tick() {
    static float previous = -1.0f;
    const float now = quickprof::Profiler::processSeconds();
    if (previous < 0.0f) previous = now;
    const float dt = std::min(now - previous, 0.04f);
    if (dt != 0.0f && mGLWidget) {
        bool partial = false;
        Settings::instance().getValue("alwaysDoPartialRedraw", partial);
        const bool changed = ZonelApp::instance().update(dt);
        if (changed || partial) {
            mGLWidget->mNeedsPaint = true;
            mGLWidget->update();
        } else if (mGLWidget->mNeedsPaint) {
            mGLWidget->update();
        }
    }
    previous = now;
}

void MainWindow::hitQuit() {
    ZonelApp::instance().quit(false);
    std::fflush(stdout);
    std::exit(0);
}

void MainWindow::quitOnSignal() {
    ZonelApp& core = ZonelApp::instance();
    core.quit(core.autosaveForQuit());
    std::fflush(stdout);
    std::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    hitQuit();
    event->ignore();
}
