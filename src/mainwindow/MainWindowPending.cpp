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
void MainWindow::importImage() { stub("importImage"); }
