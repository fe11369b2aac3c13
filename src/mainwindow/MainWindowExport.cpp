// The window's side of exporting: Export and Export Again pick the file and dispatch by its
// extension; XML and CSV are written at once, SVG and images go through the export dialog; an
// image renders one tile per tick of the export timer under a progress window and is written by
// the core's saving thread. The flatten command rides on the same export into a scratch file.
#include "mainwindow/MainWindow.h"

#include "ui_MainWindow.h"

#include "core/PreparedPicture.h"
#include "core/ZonelApp.h"
#include "foundation/DialogPlaces.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/Profiler.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilPaths.h"
#include "mainwindow/GLWidget.h"
#include "panels/ExportDialog.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr const char* kExportFilters =
    "PNG Image (*.png);;XML File(*.xml);;SVG Image(*.svg);;Comma-Separated Values(*.csv)";

// The progress window. Escape and the window's close box cancel the export like the Cancel
// button (which the window ignores while the image is being written: it stays).
class ExportProgressWindow : public QDialog {
public:
    ExportProgressWindow(QWidget* parent, std::function<void()> cancel)
        : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint),
          mCancel(std::move(cancel)) {}

    void reject() override { mCancel(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        mCancel();
    }

private:
    std::function<void()> mCancel;
};

bool extensionIs(const std::string& path, const char* extension) {
    return QString::fromStdString(Util::getFileExtension(path)).compare(extension, Qt::CaseInsensitive) == 0;
}

void textExportFailed(const std::string& path) {
    Util::showAlert("We're sorry, there was an error saving the file " + path + ".");
}

}  // namespace

void MainWindow::exportAs(bool again) {
    ScopedBlock block("exportAs");
    Loggin& log = Loggin::instance();
    ZonelApp& core = ZonelApp::instance();
    std::string name = core.mExportPath;
    mFlattenAfterExport = false;
    const bool repeat = again && !name.empty();
    if (!repeat) {
        const std::string folder = core.mZNLDirectory;
        std::string document = core.mFilename.empty() ? "Untitled" : Util::getFileSansDirectory(core.mFilename);
        if (document.size() >= 4 && QString::fromStdString(document.substr(document.size() - 4))
                                            .compare(".znl", Qt::CaseInsensitive) == 0)
            document.erase(document.size() - 4);
        log(LogLevel::Echo, "Directory:  %s.  File:  %s\n", folder.c_str(), document.c_str());
        name = Util::runFileDialog(this, Util::FileDialogKind::Save, "Export Document",
                                   folder + "/" + document + ".png", kExportFilters);
    }
    std::printf("got export name %s\n", name.c_str());
    std::fflush(stdout);
    if (name.empty()) return;

    // Export Again writes the last export's own file in its own format, whatever a dialog
    // cancelled since then left behind.
    if (repeat) mExportFileName = name;
    if (extensionIs(name, "xml")) {
        log(LogLevel::Echo, "Export to XML!\n");
        if (!core.exportToXML(name)) textExportFailed(name);
    } else if (extensionIs(name, "svg")) {
        log(LogLevel::Echo, "We gon export SVG\n");
        mExportAsSVG = true;
        if (repeat) {
            if (!mExportDialog) setupExportStuff();
            finishExport();
        } else {
            exportImage(name);
        }
    } else if (extensionIs(name, "csv")) {
        log(LogLevel::Echo, "Export CSV~1!\n");
        if (!core.exportCSV(name)) textExportFailed(name);
    } else {
        mExportAsSVG = false;
        if (repeat) {
            if (!mExportDialog) setupExportStuff();
            finishExport();
        } else {
            exportImage(name);
        }
        log(LogLevel::Echo, "Export PNG!\n");
    }
    activateWindow();
    repaintGL(true);
}

void MainWindow::exportImage(std::string fileName) {
    mExportFileName = fileName;
    if (fileName.empty()) return;
    reconfigureExportDialog();
    mExportDialog->show();
}

void MainWindow::reconfigureExportDialog() {
    ScopedBlock block("reconfigureExportDialog");
    if (!mExportDialog) setupExportStuff();
    mExportDialog->reconfigure(mExportAsSVG);
}

void MainWindow::setupExportStuff() {
    ScopedBlock block("setupExportStuff");
    std::printf("************CREATE EXPORT DIALOG*********\n");
    std::fflush(stdout);
    if (!mExportDialog) mExportDialog = new ExportDialog(this);
    if (mExportProgressWindow) return;

    // Owned by the window, so that it goes with it; a dialog of its own on screen all the same.
    auto* progress = new ExportProgressWindow(this, [this] { cancelExport(); });
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setFixedSize(300, 150);
    DialogPlaces::keep(progress, "ExportProgressWindow");
    mExportProgressBar = new QProgressBar(progress);
    mExportProgressBar->setGeometry(50, 50, 200, 30);
    mExportProgressBar->setRange(0, 100);
    auto* cancel = new QPushButton("Cancel", progress);
    cancel->setObjectName("Cancel");
    cancel->setGeometry(95, 110, 110, 32);
    cancel->setDefault(false);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &MainWindow::cancelExport);
    mExportProgressLabel = new QLabel("Exporting Your Zonels....", progress);
    mExportProgressLabel->move(50, 15);
    mExportProgressLabel->setMinimumWidth(264);
    progress->hide();
    mExportProgressWindow = progress;
}

void MainWindow::finishExport() {
    ZonelApp& core = ZonelApp::instance();
    Loggin& log = Loggin::instance();
    if (!mExportDialog) setupExportStuff();
    const float zoom = mExportDialog->mZoom;
    log(LogLevel::Info, "Export %s at zoom %f, line width %f\n", mExportFileName.c_str(), double(zoom),
        double(core.mData.outlineWidth));

    if (mExportAsSVG) {
        log(LogLevel::Info, "Exported SVG to %s!\n", mExportFileName.c_str());
        if (!core.exportSVG(mExportFileName, zoom)) textExportFailed(mExportFileName);
        return;
    }

    if (mFlattenAfterExport) {
        // The flatten's scratch file: an old one must never become the canvas.
        mExportPathBeforeFlatten = core.mExportPath;
        mFlattenExportStarted = true;
        QFile::remove(QString::fromStdString(mExportFileName));
    }
    GLWidget* canvas = getGLWidget();
    repaintGL(false);
    if (canvas) canvas->makeCurrent();
    const bool ok = core.exportImage(mExportFileName, zoom, mExportDialog->getAA(), mExportDialog->glowOnly());
    if (canvas) canvas->doneCurrent();
    if (!ok) {
        if (mFlattenExportStarted) {
            core.mExportPath = mExportPathBeforeFlatten;
            mFlattenExportStarted = false;
        }
        mExportDialog->show();
        return;
    }
    if (mExportProgressWindow) {
        mExportProgressWindow->show();
        mProgressShownAt = now();
        updateProgressBar(0.0f, "Zonporting...");
    }
}

void MainWindow::updateProgressBar(float fraction, std::string text) {
    ScopedBlock block("updateProgressBar");
    if (!mExportProgressWindow || mExportProgressWindow->isHidden()) return;
    if (!(fraction > 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    mExportProgressBar->setValue(int(fraction * 100.0f));
    mExportProgressLabel->setText(QString::fromStdString(text));
    repaint();
}

// How long the first tile waits for the progress window to be on the screen.
constexpr float kProgressWindowMapWait = 1.0f;

void MainWindow::renderNextFrame() {
    if (!mExportProgressWindow) return;
    // The toolkit gives a modal window the keyboard once it has handled the window's mapping. A
    // tile holds the event loop for a while: the first one waits until the window is on the
    // screen, so that the window takes the keyboard right after the user's OK, not a tile later,
    // from another program that took it meanwhile.
    if (QWindow* progress = mExportProgressWindow->windowHandle();
        mExportProgressWindow->isVisible() && progress && !progress->isExposed() &&
        now() - mProgressShownAt < kProgressWindowMapWait)
        return;
    const bool running = mExportTimer && mExportTimer->isActive();
    ScopedBlock block("renderNextFrame");
    ZonelApp& core = ZonelApp::instance();
    Loggin& log = Loggin::instance();
    core.mHeadless = true;
    GLWidget* canvas = getGLWidget();
    if (canvas) canvas->makeCurrent();
    if (mExportTimer) mExportTimer->stop();
    const float t0 = now();

    const bool more = core.exportNextPiece();
    bool flatten = false;
    if (!more) {
        if (mExportProgressWindow->isVisible()) {
            log(LogLevel::Info, "Export finished!\n");
            flatten = mFlattenAfterExport;
            mFlattenAfterExport = false;
        }
        if (mFlattenExportStarted) {
            core.mExportPath = mExportPathBeforeFlatten;
            mFlattenExportStarted = false;
        }
        mExportProgressWindow->hide();
    }

    const float p = core.getExportProgress();
    if (p <= 1.0f)
        updateProgressBar(p * 0.9f, "Zonporting...");
    else
        updateProgressBar(0.95f, "Saving Image");

    const float t = now() - t0;
    if (mExportProgressWindow->isVisible()) log(LogLevel::Echo, "Render frame took %.3fs\n", double(t));
    if (canvas) canvas->doneCurrent();
    core.mHeadless = false;
    if (flatten) {
        // The written picture becomes the canvas image, read on a worker like any picture the
        // user gives (the window goes on painting meanwhile), once the export's tiles are done
        // with the GL and the export timer is stopped.
        log(LogLevel::Echo, "Finished exporting to canvas.  Loading background image\n");
        const bool wasTransparent = core.mData.canvasType == ZonelApp::Transparent ||
                                    core.mData.canvasType == ZonelApp::ImageTransparent;
        // Only a written picture that became the canvas image replaces the cells; any failure
        // was told once (by the export or by the image loading) and keeps them. A picture
        // dropped once read (a document opened meanwhile, or the process ending) leaves the
        // document there as it is.
        if (!core.mExportFailed.load(std::memory_order_acquire) &&
            PreparedPictures::giveCanvasImage(core, mExportFileName)) {
            core.clear(true, true, false);
            core.setCanvasMode(wasTransparent ? ZonelApp::ImageTransparent : ZonelApp::ImageColor);
        }
        // The flatten changed the document long after its menu command refreshed the widgets:
        // the panels show the canvas type it left (Image+Color) now, as after any menu command.
        reloadGUIValues(false);
    }
    if (running) mExportTimer->start(std::max(100, int(t * 1000.0f)));
    // The progress window takes the keyboard only from another window of the program, and asks
    // nothing while it has it. The toolkit hears of the keyboard's moves only between tiles: the
    // window system is asked where it is, and the request carries the window system's time from
    // before the last asking, so that a window the window manager activates after it (another
    // program's new window, mapped while the window manager was slow) keeps the keyboard.
    if (mExportProgressWindow->isVisible() && Platform::keyboardOnAnotherWindowOfProgram(mExportProgressWindow)) {
        const unsigned long asked = Platform::windowSystemTimeNow();
        if (Platform::keyboardOnAnotherWindowOfProgram(mExportProgressWindow))
            Platform::activateForUserInput(mExportProgressWindow, asked);
    }
}

void MainWindow::cancelExport() {
    Loggin& log = Loggin::instance();
    ZonelApp& core = ZonelApp::instance();
    log(LogLevel::Echo, "Clicked cancel export!\n");
    // The file is being written: it will be completed.
    if (core.mSavingImage.load(std::memory_order_acquire)) return;
    if (mExportProgressWindow) mExportProgressWindow->hide();
    core.cancelExport();
    mFlattenAfterExport = false;
    if (mFlattenExportStarted) {
        core.mExportPath = mExportPathBeforeFlatten;
        mFlattenExportStarted = false;
    }
    log(LogLevel::Echo, "Export canceled!\n");
}
