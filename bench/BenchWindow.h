#pragma once
// The real main window for the benchmarks that measure it under Xvfb: the application and the
// window made and shown once, and a way to let its event loop run for a while.

#include "core/ZonelApp.h"
#include "foundation/AppEnvironment.h"
#include "foundation/HeapTrim.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace bench {

// Runs the event loop for about ms milliseconds.
inline void processEvents(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A new application (named name) and main window, shown, its canvas ready to draw; null when
// there is no display. Called once a program.
inline MainWindow* showMainWindow(const char* name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    HeapTrim::keepLargeBlocksApart();  // as the program starts
    prepareApplicationEnvironment();
    new QApplication(argc, argv);
    finishApplicationSetup();
    auto* w = new MainWindow(nullptr);
    w->show();
    for (int i = 0; i < 2000 && !w->getGLWidget()->isValid(); ++i) processEvents(5);
    if (!w->getGLWidget()->isValid() || !ZonelApp::instance().mGLReady) return nullptr;
    return w;
}

}  // namespace bench
