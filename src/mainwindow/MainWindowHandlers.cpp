// The window's event handlers, the in-app link handler and the launchers of the dialogs.
#include "mainwindow/MainWindow.h"

#include "ui_MainWindow.h"

#include "core/ZonelApp.h"
#include "drawers/DrawerHost.h"
#include "foundation/BusyWork.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/Profiler.h"
#include "foundation/UtilPlatform.h"
#include "foundation/UtilVersion.h"
#include "mainwindow/GLWidget.h"
#include "panels/ColorAdjustmentDialog.h"
#include "panels/DocumentSettingsWidget.h"
#include "panels/FeedbackForm.h"
#include "panels/PrefsWidget.h"
#include "panels/RGBPicker.h"
#include "panels/ProTipsWindow.h"
#include "panels/RQColorDialog.h"
#include "panels/RenderOptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>

#include <cstdio>

void MainWindow::showPrefs() {
    auto* prefs = new PrefsWidget(this);
    prefs->show();
}

void MainWindow::showStartupTips() {
    if (!mTipsWindow) mTipsWindow = new ProTipsWindow(this);
    mTipsWindow->show();
    mTipsWindow->activateWindow();
    // Shown while a question of the start-up is open, the window takes the keyboard when the
    // question has been answered, not the main window behind it.
    if (QApplication::activeModalWidget()) mTipsWindow->mActivateWhenUnblocked = true;
}

void MainWindow::showColorAdjustmentDialog() {
    if (!mColorAdjustmentDialog) mColorAdjustmentDialog = new ColorAdjustmentDialog(this);
    mColorAdjustmentDialog->show();
    mColorAdjustmentDialog->begin();
}

void MainWindow::openCanvasSizeWindow() {
    auto* dialog = new DocumentSettingsWidget(this);
    dialog->show();
}

void MainWindow::updateInterfaceForCurrentVersion() {
    ScopedBlock block("updateInterfaceForCurrentVersion");
    Loggin::instance()(LogLevel::Info, "Redoing UI for current version (%s)\n", Util::getVersionString().c_str());
    ZonelApp::instance().updateInterfaceForCurrentVersion();
    // The sample picker is built anew at its next showing.
    delete mSampleDialog;  // its form's record goes with it
    mSampleDialog = nullptr;
    mSampleDialogUi = nullptr;
    if (mRenderOptions) mRenderOptions->updateInterfaceForCurrentVersion();
    reloadGUIValues(true);
}

void MainWindow::focusOnZonels(bool inFront) {
    if (!inFront && !Util::weAreFrontApp()) return;
    // A modal dialog keeps the keyboard (the pointer leaving the panel as a file dialog opens
    // over it would otherwise hand the front back to this window, which the dialog blocks); the
    // canvas takes it back once the dialog has closed.
    if (QApplication::activeModalWidget()) return;
    if (!(mColorDialog && mColorDialog->isVisible())) activateWindow();
    if (GLWidget* canvas = getGLWidget()) canvas->setFocus(Qt::MouseFocusReason);
}

void MainWindow::colorRejected() {
    ScopedBlock block("colorRejected");
    if (DrawerHost::colorTarget() != this) return;
    Loggin::instance()(LogLevel::Echo, "Color Rejected!\n");
    colorChanged(QColor());
}

void MainWindow::handleURL(const QUrl& url) {
    ScopedBlock block("handleURL");
    const QString text = url.toString();
    Loggin::instance()(LogLevel::Info, "Handling in-app URL:  %s\n", text.toLocal8Bit().constData());
    if (text != "zonels://sendfeedback") return;
    std::printf("Feedback form!\n");
    std::fflush(stdout);
    if (!mFeedbackForm) mFeedbackForm = new FeedbackForm(this);
    mFeedbackForm->show();
}

void MainWindow::keyWasPressed() {
    const float t = now();
    if (t < 15.0f) return;
    if (mKeyPressCount++ > 0) {
        std::printf("Key presses:  %i\n", mKeyPressCount);
        std::fflush(stdout);
    }
    mLastKeyPressTime = t;
}

void MainWindow::pinchStep(double lastScale, double scale) {
    const int before = static_cast<int>(10.0 * lastScale + 0.5);
    const int after = static_cast<int>(10.0 * scale + 0.5);
    if (after > before)
        ZonelApp::instance().zoomIn();
    else if (after < before)
        ZonelApp::instance().zoomOut();
}

bool MainWindow::event(QEvent* event) {
    ScopedBlock block("event");
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (QGesture* gesture = gestures->gesture(Qt::PinchGesture)) {
            auto* pinch = static_cast<QPinchGesture*>(gesture);
            pinchStep(pinch->lastScaleFactor(), pinch->scaleFactor());
            gestures->accept(gesture);
        }
        gestures->accept();
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        // Touchpad pinches: the value is the change of scale since the previous event.
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            mNativePinchScale = 1.0;
            break;
        case Qt::ZoomNativeGesture: {
            const double last = mNativePinchScale;
            mNativePinchScale *= 1.0 + gesture->value();
            pinchStep(last, mNativePinchScale);
            break;
        }
        default:
            break;
        }
        gesture->accept();
        return true;
    }
    // The window manager stacks the main window as it maps it: on a busy machine, with other
    // copies' windows mapping meanwhile, it may hand it the keyboard under them (metacity). Until
    // the user's first click or key in the program, the main window comes in front as it gets the
    // keyboard. (Without a window manager nothing would keep the floating panel above it then.)
    // Only while the keyboard is still in the program, and no other copy asks in front: the
    // activation may be heard late, and a window manager may take a raise for a request to
    // activate (xfwm4), which would take the keyboard back from another program or from the
    // question the user is answering.
    if (event->type() == QEvent::WindowActivate && !mInputSeen && Platform::windowManagerRuns() &&
        Platform::keyboardInProgram() && !Platform::anotherCopyAsksInFront())
        raise();
    return QMainWindow::event(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }

void MainWindow::focusInEvent(QFocusEvent*) {}

void MainWindow::closeEvent(QCloseEvent* event) {
    hitQuit();
    event->ignore();
}

bool MainWindow::hitQuit() {
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "Quit!\n");
    if (!askToSave()) return false;
    storePanelPlace();

    quickprof::Profiler& profiler = quickprof::Profiler::instance();
    const std::string gl = profiler.getFilteredSummary("GLProf", quickprof::TimeFormat::Milliseconds);
    if (gl.size() < 2000) log(LogLevel::Echo, "GL Summary:%s\n", gl.c_str());
    const std::string rest = profiler.getSortedFilteredSummary("GLProf", true, quickprof::TimeFormat::Percent);
    if (rest.size() > 9999)
        std::printf("Summary was huge!  %i bytes\n:%s\n", int(rest.size()), rest.c_str());
    else
        log(LogLevel::Echo, "Final Summary:%s\n", rest.c_str());

    gQuitting = true;
    ZonelApp::instance().quit(false);
    log(LogLevel::Echo, "quitting:  line %i\n", 1064);
    delete mRenderOptions;
    mRenderOptions = nullptr;
    log(LogLevel::Echo, "quitting:  line %i\n", 1066);
    delete mRGBPicker;
    mRGBPicker = nullptr;
    log(LogLevel::Echo, "quitting:  line %i\n", 1068);
    endProcess();
    return true;
}

void MainWindow::quitOnSignal() {
    ZonelApp& core = ZonelApp::instance();
    // What the colour dialog only previews is neither autosaved nor stored.
    core.endPreview();
    // The save question was answered Discard for the document being read: the changes are
    // discarded, as the close box takes them at this moment, and no autosave keeps them.
    const bool keepAutosave = !mDiscardHolds && core.autosaveForQuit();
    if (mDiscardHolds) Loggin::instance()(LogLevel::Info, "The changes were discarded for the document being read\n");
    finishQuit(keepAutosave);
}

void MainWindow::finishQuit(bool keepAutosave) {
    ZonelApp::instance().quit(keepAutosave);
    endProcess();
}

void MainWindow::endProcess() {
    QDesktopServices::unsetUrlHandler("zonels");
    // A picture still being read (a quit during the wait) is read to its end first: the worker
    // must not run beside the destructors std::exit runs. The document it was for is already
    // saved or autosaved as it was before.
    BusyWork::finishBeforeExit();
    std::fflush(stdout);
    std::exit(0);
}

