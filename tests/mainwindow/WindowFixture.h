#pragma once
// The one main window of a window test program: made once, before any test runs, and deleted
// after the last (so LeakSanitizer sees a clean exit).
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace wt
