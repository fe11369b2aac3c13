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
void MainWindow::importImage() { stub("importImage"); }

// ---- Sample picker and update check ----
void MainWindow::showSamplePicker() { stub("showSamplePicker"); }
void MainWindow::sampleSelectionChanged(QTableWidgetItem*, QTableWidgetItem*) { stub("sampleSelectionChanged"); }
void MainWindow::sampleFileDoubleClicked(QTableWidgetItem*) { stub("sampleFileDoubleClicked"); }
void MainWindow::sampleDialogOkay() { stub("sampleDialogOkay"); }
void MainWindow::closeSampleWindow() { stub("closeSampleWindow"); }
void MainWindow::checkForUpdates() { stub("checkForUpdates"); }
