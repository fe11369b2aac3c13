/*
 * Passes calls to the Util functions on to the main window, its panels and the application object,
 * so that callers need to know none of those types. Functions that need the window look it up anew
 * on every call and skip its part when there is none. Some work goes on without it: a core redraw
 * is still posted to ZonelApp, and the interface update for the current version falls back on it.
 */
#include "foundation/UtilBridge.h"

#include "core/ZonelApp.h"
#include "foundation/BusyWork.h"
#include "foundation/Profiler.h"
#include "app/Startup.h"
#include "mainwindow/MainWindow.h"
#include "panels/RenderOptions.h"
#include "panels/TextureTab.h"
#include "panels/TexturePreviewWidget.h"
#include "ui_TextureWidget.h"

namespace Util {

void redrawMainViewport(bool core, bool force) {
    if (core) ZonelApp::instance().postRedraw(true);
    if (MainWindow* window = MainWindow::getMW()) window->repaintGL(force);
}

void showPicturesNow(const std::function<void()>& refresh) {
    // The refresh runs before the repaints, so that the viewport and the texture preview both show
    // what it changed. The preview is repainted only while visible.
    BusyWork::runHere([&refresh] {
        if (refresh) refresh();
        redrawMainViewport(true, true);
        MainWindow* window = MainWindow::getMW();
        TextureTab* page = window && window->mRenderOptions ? window->mRenderOptions->mTextureTab : nullptr;
        if (page && page->ui->mGLWidget->isVisible()) page->ui->mGLWidget->repaint();
    });
}

void updateGUIValues(bool full) {
    ScopedBlock block("updateGUIValues");
    if (MainWindow* window = MainWindow::getMW()) window->reloadGUIValues(full);
}

void updateScrollBars() {
    ScopedBlock block("updateScrollBars");
    if (MainWindow* window = MainWindow::getMW()) window->updateScrollBars();
}

void toolWasChanged(int tool, bool temporary) {
    if (MainWindow* window = MainWindow::getMW()) window->toolChanged(tool, temporary);
}

void rendererChanged() {
    const int index = ZonelApp::instance().mCurrentDrawer;
    MainWindow* window = MainWindow::getMW();
    if (!window || !window->mRenderOptions) return;
    // An index of -1 leaves the panel's drawer as it is; its other values are refreshed either
    // way.
    if (index != -1) window->mRenderOptions->setDrawer(index);
    window->mRenderOptions->updateGUI();
}

void fileWasLoaded() {
    if (MainWindow* window = MainWindow::getMW()) window->fileWasLoaded();
}

void recentFilesChanged() {
    if (MainWindow* window = MainWindow::getMW()) window->recentFilesChanged();
}

void setFullScreen(bool on) {
    MainWindow* window = MainWindow::getMW();
    if (!window) return;
    window->setFullScreen(on);
}

bool isFullScreen() {
    const MainWindow* window = MainWindow::getMW();
    return window && window->isFullScreen();
}

void updateInterfaceForCurrentVersion() {
    if (MainWindow* window = MainWindow::getMW())
        window->updateInterfaceForCurrentVersion();
    else
        ZonelApp::instance().updateInterfaceForCurrentVersion();
}

QWidget* mainWindowWidget() { return MainWindow::getMW(); }

QWidget* splashWidget() {
    QWidget* splash = getMainGSS();
    // A hidden splash screen counts as none.
    return splash && splash->isVisible() ? splash : nullptr;
}

}  // namespace Util
