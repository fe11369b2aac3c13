#pragma once
// The main window. A plain window for now: it holds the place of the editor's window in the
// start-up sequence, loads settings and preferences, and quits cleanly.

#include <QMainWindow>

#include <string>

class RenderOptions;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The one main window; null until the window registers itself.
    static MainWindow* getMW();

    void openFile(std::string path, bool fromRecent);
    void keyWasPressed();

    // Targets of the core's notifications (Util's window bridge); empty until the window is built.
    void repaintGL(bool force);
    void reloadGUIValues(bool full);
    void updateScrollBars();
    void toolChanged(int tool, bool temporary);
    void fileWasLoaded();
    void recentFilesChanged();

    // The Modes page of the floating panel; null until it is made.
    RenderOptions* mRenderOptions = nullptr;

public slots:
    // Quit, Close Window and the close box: stores the preferences and exits with status 0.
    void hitQuit();

protected:
    void closeEvent(QCloseEvent* event) override;
};
