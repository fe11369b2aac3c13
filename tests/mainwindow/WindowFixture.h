#pragma once
// The one main window of a window test program: made once, before any test runs, and deleted
// after the last (so LeakSanitizer sees a clean exit).
#include "core/render_fixture.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace wt {

inline MainWindow*& window() {
    static MainWindow* made = nullptr;
    return made;
}

struct WindowCleanup : testing::Environment {
    void TearDown() override {
        MainWindow::setClock({});
        GLWidget::setInput(nullptr);
        delete window();
        window() = nullptr;
    }
};
inline testing::Environment* const gCleanup = testing::AddGlobalTestEnvironment(new WindowCleanup);

inline void processEvents(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Makes the one window and shows it, then waits for its canvas. Questions answer themselves and
// file dialogs answer Cancel until a test gives answers. False when there is no application.
inline bool showWindow() {
    if (window()) return true;
    rt::environment();
    std::string why;
    if (!zt::application(&why)) return false;
    setenv("ZONELS_AUTO_ANSWER", "1", 1);
    unsetenv("ZONELS_FILE_ANSWER");
    window() = new MainWindow(nullptr);
    window()->show();
    for (int i = 0; i < 400 && !window()->getGLWidget()->isValid(); ++i) processEvents(5);
    return true;
}

}  // namespace wt
