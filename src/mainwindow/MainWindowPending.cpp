// Operations whose behaviour arrives with the floating panel, the document and export flows and
// the sample picker. Until then each logs its name and returns, unless its comment says otherwise.
#include "mainwindow/MainWindow.h"

#include "ui_MainWindow.h"

#include "core/ZonelApp.h"
#include "foundation/Loggin.h"
#include "mainwindow/GLWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>

namespace {
void stub(const char* name) { Loggin::instance()(LogLevel::Info, "STUB: %s\n", name); }
}  // namespace

// ---- Floating panel, style sheets, refresh ----
void MainWindow::remakeFloatingWindow() { stub("remakeFloatingWindow"); }
void MainWindow::miniWindowTabChanged(const int&) { stub("miniWindowTabChanged"); }
void MainWindow::resizeFloatingWindow() { stub("resizeFloatingWindow"); }
void MainWindow::hitMiniWindowButton() { stub("hitMiniWindowButton"); }
void MainWindow::reloadStyleSheet() { stub("reloadStyleSheet"); }
void MainWindow::reloadGUIValues(bool) { stub("reloadGUIValues"); }
void MainWindow::refreshGUINow() { reloadGUIValues(true); }
void MainWindow::refreshGUIInAMoment() { stub("refreshGUIInAMoment"); }
// The canvas repaints at its next paint.
void MainWindow::repaintGL(bool) {
    GLWidget* canvas = getGLWidget();
    if (!canvas) return;
    canvas->mNeedsPaint = true;
    canvas->update();
}
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    stub("dragEnterEvent");
    QMainWindow::dragEnterEvent(event);
}
void MainWindow::dropEvent(QDropEvent* event) {
    stub("dropEvent");
    QMainWindow::dropEvent(event);
}

// ---- Documents and exports ----
void MainWindow::importImage() { stub("importImage"); }
