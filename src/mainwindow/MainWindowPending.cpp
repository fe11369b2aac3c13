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
// Answers "go on" until the save question exists.
bool MainWindow::askToSave() {
    stub("askToSave");
    return true;
}
// Hides the ten entries until they are filled from the preferences.
void MainWindow::recentFilesChanged() {
    for (int i = 0; i < kRecentEntries; ++i)
        if (mRecentFileActions[i]) mRecentFileActions[i]->setVisible(false);
}
void MainWindow::fileWasLoaded() { stub("fileWasLoaded"); }
void MainWindow::newFile() { stub("newFile"); }
void MainWindow::openFile() { stub("openFile"); }
void MainWindow::openFile(std::string path, bool fromRecent) {
    Loggin::instance()(LogLevel::Info, "STUB: openFile %s (recent %i)\n", path.c_str(), int(fromRecent));
}
void MainWindow::saveFile() { stub("saveFile"); }
void MainWindow::saveAs() { stub("saveAs"); }
void MainWindow::exportAs(bool) { stub("exportAs"); }
void MainWindow::exportImage(std::string) { stub("exportImage"); }
void MainWindow::setupExportStuff() { stub("setupExportStuff"); }
void MainWindow::reconfigureExportDialog() { stub("reconfigureExportDialog"); }
void MainWindow::finishExport() { stub("finishExport"); }
// The export tick; idle until the export progress window exists.
void MainWindow::renderNextFrame() {}

// ---- Sample picker and update check ----
void MainWindow::showSamplePicker() { stub("showSamplePicker"); }
void MainWindow::sampleSelectionChanged(QTableWidgetItem*, QTableWidgetItem*) { stub("sampleSelectionChanged"); }
void MainWindow::sampleFileDoubleClicked(QTableWidgetItem*) { stub("sampleFileDoubleClicked"); }
void MainWindow::sampleDialogOkay() { stub("sampleDialogOkay"); }
void MainWindow::closeSampleWindow() { stub("closeSampleWindow"); }
void MainWindow::checkForUpdates() { stub("checkForUpdates"); }
