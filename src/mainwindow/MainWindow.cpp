#include "mainwindow/MainWindow.h"

#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Settings.h"

#include <QCloseEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
MainWindow* gMainWindow = nullptr;  // stays null until the editor's window registers itself
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Zonels - Untitled");
    resize(1024, 768);
    Settings::load("resources/defaults.txt");
    Prefs::instance().setDefaults();
    Prefs::instance().read();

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

void MainWindow::hitQuit() {
    Prefs::instance().write();
    std::fflush(stdout);
    std::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    hitQuit();
    event->ignore();
}
