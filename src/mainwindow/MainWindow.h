#pragma once
// The main window. A plain window for now: it holds the place of the editor's window in the
// start-up sequence, loads settings and preferences, and quits cleanly.

#include <QMainWindow>

#include <string>

class QColorDialog;
class RenderOptions;
class GLWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The one main window; null until the window registers itself.
    static MainWindow* getMW();

    void openFile(std::string path, bool fromRecent);
    void keyWasPressed();
    // Quit without a question, for a program told to end by a signal: unsaved changes go to the
    // autosave file, kept for the next start's offer; then the quit runs as usual.
    void quitOnSignal();

    // Targets of the core's notifications (Util's window bridge); empty until the window is built.
    void repaintGL(bool force);
    void reloadGUIValues(bool full);
    void updateScrollBars();
    void toolChanged(int tool, bool temporary);
    void fileWasLoaded();
    void recentFilesChanged();
    // Shows the pen-pressure controls once a tablet is seen (they come with the tool pages).
    void weHaveATablet();
    GLWidget* getGLWidget() { return mGLWidget; }

    // The canvas, the central widget.
    GLWidget* mGLWidget = nullptr;

    // The Modes page of the floating panel; null until it is made.
    RenderOptions* mRenderOptions = nullptr;
    QColorDialog* mColorDialog = nullptr;

public slots:
    // Quit, Close Window and the close box: stores the preferences and exits with status 0.
    void hitQuit();
    // The 10 ms tick: advances the core and asks the canvas to repaint when the core says so.
    void tick();

protected:
    void closeEvent(QCloseEvent* event) override;
};
