#pragma once
// The core's notifications to the main window. Each does its own part (such as asking the core
// for a redraw) and then reaches the window; while no main window exists the window's part is
// skipped. They are defined by the application layer (src/app/UtilBridge.cpp), which knows the
// window, so that nothing here depends on it.

#include <functional>

class QWidget;

namespace Util {

// With core, asks the core for a full redraw first; then the canvas repaints, at once with force.
void redrawMainViewport(bool core = true, bool force = false);
// Pictures the user just gave (a texture, the canvas image, the glow pattern) go to the GL now,
// as part of the wait for them (BusyWork::runHere: busy cursor, input made meanwhile dropped):
// `refresh` (the panels that show them, which may paint a hidden preview), then the frames of the
// canvas and of the Texture page's preview. A large picture's upload holds the window for seconds,
// and input made then must not act afterwards on what it changed.
void showPicturesNow(const std::function<void()>& refresh = nullptr);
// The window's widgets show the core's current values.
void updateGUIValues(bool full);
// The scroll bars follow the core's zoom, pan and canvas size.
void updateScrollBars();
// tool is a ZonelApp::ClickMode value; temporary marks a tool held only while a key is down.
void toolWasChanged(int tool, bool temporary);
// The Modes page shows the display mode the core made current.
void rendererChanged();
// Panels refresh after a document or texture set was loaded.
void fileWasLoaded();
// The Open Recent menu is rebuilt.
void recentFilesChanged();
// Full screen when on, else the window's normal state.
void setFullScreen(bool on);
// Whether the main window is full screen now, however it got there (Tab, or the window
// manager's own key); false while no window exists.
bool isFullScreen();
// The interface follows the experimental features: the window's rebuild (the core's display-mode
// list among it), or the core's alone while no window exists.
void updateInterfaceForCurrentVersion();
// The main window as the parent of alerts; null while none exists.
QWidget* mainWindowWidget();
// The splash screen while it shows at start-up; null otherwise.
QWidget* splashWidget();

}  // namespace Util
