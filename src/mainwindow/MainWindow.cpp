#include "mainwindow/MainWindow.h"

#include "ui_BrushToolWidget.h"
#include "ui_ColorDropToolWidget.h"
#include "ui_FillToolWidget.h"
#include "ui_GridToolWidget.h"
#include "ui_MainWindow.h"
#include "ui_ZoomToolWidget.h"

#include "core/ZonelApp.h"
#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/Settings.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilPlatform.h"
#include "foundation/UtilVersion.h"
#include "mainwindow/AwesomeScreen.h"
#include "mainwindow/EditWatch.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/ROWindow.h"
#include "mainwindow/ScreenFit.h"
#include "panels/PNLItem.h"
#include "panels/ProTipsWindow.h"
#include "panels/RGBPicker.h"
#include "panels/RQColorDialog.h"
#include "panels/RenderOptions.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QColorDialog>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QToolButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

bool gAwesomePrimed = false;

namespace {

MainWindow* gMW = nullptr;
std::function<float()> gClock;

void stage(int line) {
    Loggin::instance()(LogLevel::Info, "setup line %i: time %f\n", line, double(MainWindow::now()));
}

// Runs `then` once, from the event loop, after the first event of the given type reached
// `watched`; nothing when `watched` or `context` goes first.
class AfterFirstEvent : public QObject {
public:
    AfterFirstEvent(QObject* watched, QEvent::Type type, QObject* context, std::function<void()> then)
        : QObject(watched), mType(type), mContext(context), mThen(std::move(then)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == mType && mThen) {
            watched->removeEventFilter(this);
            if (mContext) QTimer::singleShot(0, mContext, std::move(mThen));
            mThen = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    QEvent::Type mType;
    QPointer<QObject> mContext;
    std::function<void()> mThen;
};

// How often the window manager's active window is looked at while a closing is owed the keyboard.
constexpr auto kKeyboardOwedCheckInterval = std::chrono::milliseconds(20);

}  // namespace

MainWindow* MainWindow::getMW() { return gMW; }

float MainWindow::now() { return gClock ? gClock() : quickprof::Profiler::processSeconds(); }

void MainWindow::setClock(std::function<float()> clock) { gClock = std::move(clock); }

// ---- Construction ---------------------------------------------------------------------------------

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui_MainWindow()) {
    ScopedBlock block("MainWindow");
    Loggin& log = Loggin::instance();
    ZonelApp& core = ZonelApp::instance();
    log(LogLevel::Echo, "Zonels was compiled with QT Version %s, and is running with QT Version %s\n", QT_VERSION_STR,
        qVersion());
    core.earlyInit();

    log(LogLevel::Echo, "Initing main window at %f\n", double(now()));
    mKeyPressCount = 0;
    mUpdatingGUI = false;
    mFlattenAfterExport = false;
    mCurrentFileName = "Untitled.znl";
    gMW = this;

    stage(199);
    try {
        ui->setupUi(this);
    } catch (...) {
        log(LogLevel::Error, "Caught an exception while setting up the UI!\n");
        std::exit(1);
    }
    stage(210);

    // The shared colour dialog exists before the display modes make their panels, which
    // connect to it.
    mColorDialog = nullptr;
    stage(213);
    showColorPicker();
    stage(215);
    mColorDialog->hide();
    stage(217);
    DrawerHost::setShowColorPickerHandler([this] { showColorPicker(); });
    DrawerHost::setFocusOnZonelsHandler([this] { focusOnZonels(); });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::keyboardMoved);
    mKeyboardOwedCheck.setInterval(kKeyboardOwedCheckInterval);
    connect(&mKeyboardOwedCheck, &QTimer::timeout, this, &MainWindow::checkKeyboardOwed);
    Platform::watchCloseRequests();
    Platform::watchWindowClosings();
    DrawerHost::setKeyboardHandler([](int key, bool down) { ZonelApp::instance().keyboard(key, down); });

    core.init();
    mEditingCanvasColor = false;
    mUpdateDownloader = nullptr;
    stage(227);

    setupMenuBar();

    connect(ui->mZonelButton, &QToolButton::clicked, this, &MainWindow::showAwesomeScreen);
    connect(ui->mZonelButton, &QToolButton::pressed, this, &MainWindow::awesomeClickDown);
    for (const ToolButton& entry : toolButtons()) {
        connect(entry.button, &QToolButton::clicked, this, &MainWindow::changeTool);
        // Its key chooses the tool at once (see eventFilter).
        entry.button->installEventFilter(this);
    }
    connect(ui->mGridButton, &QToolButton::clicked, this, &MainWindow::hitMiniWindowButton);
    connect(ui->mRenderOptionsButton, &QToolButton::clicked, this, &MainWindow::hitMiniWindowButton);
    connect(ui->mScrollbarX, &QScrollBar::valueChanged, this, &MainWindow::toolSliderChanged);
    connect(ui->mScrollbarY, &QScrollBar::valueChanged, this, &MainWindow::toolSliderChanged);
    connect(ui->mColorButton, &QToolButton::clicked, this, &MainWindow::clickColorBoxForeground);
    connect(ui->mBGColorButton, &QToolButton::clicked, this, &MainWindow::clickColorBoxBackground);
    mEditingGridColor = false;
    stage(249);

    installEventFilter(this);

    mForegroundButton = ui->mColorButton;
    mBackgroundButton = ui->mBGColorButton;
    mActiveColorButton = mForegroundButton;
    stage(256);

    DrawerHost::setColorTarget(this);
    setAcceptDrops(true);
    setWindowTitle("Untitled");
    stage(266);

    mExportDialog = nullptr;
    stage(271);

    mExportTimer = new QTimer(this);
    connect(mExportTimer, &QTimer::timeout, this, &MainWindow::renderNextFrame);
    mExportTimer->start(100);
    auto* tickTimer = new QTimer(this);
    connect(tickTimer, &QTimer::timeout, this, &MainWindow::tick);
    tickTimer->start(10);

    setupToolOptionsWindow();
    setupCursors();
    stage(282);

    core.setTool(ZonelApp::Paint);
    stage(286);
    stage(290);

    mRenderOptions = new RenderOptions(nullptr);
    mRenderOptions->hide();
    mRGBPicker = new RGBPicker(nullptr);
    mFloater = nullptr;
    remakeFloatingWindow();
    mRenderOptions->setStyleSheet(styleSheet());
    grabGesture(Qt::PinchGesture);

    reloadStyleSheet();
    // The Color page shows inside the floating panel; without the panel it stays hidden
    // rather than open as a window of its own.
    if (mRGBPicker->parentWidget()) mRGBPicker->setVisible(true);
    stage(310);

    ui->actionSave_Stylesheet->setEnabled(false);
    ui->actionReload_Stylesheet->setEnabled(false);

    reloadGUIValues(true);
    mRenderOptions->updateGlowImage();
    stage(337);

    // The form's minimum, less where the screen is smaller: the whole window, frame included,
    // fits on it. Fitted first, so that the size decided here can give way too.
    auto* screenFit = new ScreenFit(this);
    const QMath::Vec3 screen = Util::getScreenSize(true);
    std::printf("screen size:  %.2f, %.2f\n", double(screen.x), double(screen.y));
    // The window opens at (100, 100), and no bigger than the screen leaves from there, on
    // whichever side the form is too big (a window manager restores it to this size).
    if (height() > screen.y - 100.0f || width() > screen.x - 100.0f) {
        std::printf("window too big!\n");
        resize(std::min(width(), static_cast<int>(screen.x - 100.0f)),
               std::min(height(), static_cast<int>(screen.y - 100.0f)));
    }
    std::fflush(stdout);

    quickprof::Profiler& profiler = quickprof::Profiler::instance();
    profiler.endCycle();
    log(LogLevel::Echo, "Startup profile:%s\n", profiler.getSortedSummary(quickprof::TimeFormat::Percent, 0.02f).c_str());

    move(100, 100);
    // The window manager restores the window to this place from maximised: where the frame would
    // run off a small screen from here, the window goes where it fits.
    screenFit->keepOnScreen();

    if (!Util::fileExists("Resources/HDR2SDR.frag")) {
        Util::showAlert("Zonels couldn't load some required files!  Working directory is " +
                            QDir::currentPath().toStdString(),
                        false, false);
        std::fflush(stdout);
        std::exit(0);
    }

    // The update question is asked over the window, once its canvas has been painted on the
    // screen; the check itself follows the answer.
    new AfterFirstEvent(ui->mGLWidget, QEvent::Paint, this, [this] { checkForUpdates(); });
    updateShortcuts();
    core.checkForAutosavedData();
    ui->mGLWidget->setVisible(true);
    core.checkForFirstLaunchOfVersion();

    if (Prefs::instance().showTipsAtStartup) {
        QTimer::singleShot(500, this, [this] {
            // The sample picker is modal: tips shown under it could not be reached, so they
            // come when it closes.
            if (mSampleDialog && mSampleDialog->isVisible()) {
                Loggin::instance()(LogLevel::Info, "The tips wait for the sample picker\n");
                new AfterFirstEvent(mSampleDialog, QEvent::Hide, this, [this] { showStartupTips(); });
            } else {
                showStartupTips();
            }
        });
    }

    QDesktopServices::setUrlHandler("zonels", this, "handleURL");
    fileWasLoaded();
    mWasFrontApp = Util::weAreFrontApp();

    // The sample picker opens on a person's first launch and on the first launch of a newer
    // version. Every run stores its version as it starts, so a second instance started while the
    // first still runs (whose launch is counted only when it quits) does not open it again; nor
    // does a start after a first run that never quit.
    if (core.mFirstLaunchOfVersion) showSamplePicker();

    // The Modes page's lists and every widget follow the new document (again at the first paint).
    mRenderOptions->updateInterfaceForCurrentVersion();
    reloadGUIValues(true);

    // What the settings file gave the document at start-up is no edit of it; from here on every
    // user action is followed by a look at what the file stores.
    core.keepStoredSettings();
    mEditWatch = new EditWatch(this);

    // Test hook: quit through the normal quit path after the given number of milliseconds.
    if (const char* ms = std::getenv("ZONELS_QUIT_AFTER_MS")) {
        QTimer::singleShot(std::atoi(ms), this, &MainWindow::hitQuit);
    }
}

MainWindow::~MainWindow() {
    QDesktopServices::unsetUrlHandler("zonels");
    DrawerHost::setShowColorPickerHandler({});
    DrawerHost::setFocusOnZonelsHandler({});
    DrawerHost::setKeyboardHandler({});
    if (DrawerHost::colorTarget() == this) DrawerHost::setColorTarget(nullptr);
    delete mColorDialog;
    mColorDialog = nullptr;
    // The pages made without a parent; the program itself ends before the window goes.
    delete mRenderOptions;
    mRenderOptions = nullptr;
    delete mRGBPicker;
    mRGBPicker = nullptr;
    // The page forms' records; their widgets belong to the form.
    delete mFillToolUi;
    delete mBrushToolUi;
    delete mGridToolUi;
    delete mZoomToolUi;
    delete mColorDropToolUi;
    mFillToolUi = nullptr;
    mBrushToolUi = nullptr;
    mGridToolUi = nullptr;
    mZoomToolUi = nullptr;
    mColorDropToolUi = nullptr;
    delete mAwesomeScreen;
    mAwesomeScreen = nullptr;
    delete ui;
    ui = nullptr;
    if (gMW == this) gMW = nullptr;
}

void MainWindow::setWindowTitle(const QString& name) { QMainWindow::setWindowTitle("Zonels - " + name + "[*]"); }

GLWidget* MainWindow::getGLWidget() { return ui ? ui->mGLWidget : nullptr; }

// ---- The tick -------------------------------------------------------------------------------------

void MainWindow::tick() {
    ScopedBlock block("update");
    if (mTickCount < 3 && ++mTickCount == 3) fixEditMenu();
    quickprof::Profiler::instance().endCycle();

    const float t = now();
    if (mLastTickTime < 0.0f) mLastTickTime = t;
    float dt = t - mLastTickTime;
    if (dt > 0.04f) dt = 0.04f;

    ZonelApp& core = ZonelApp::instance();
    GLWidget* canvas = getGLWidget();
    if (dt != 0.0f) {
        bool partial = false;
        Settings::instance().getValue("alwaysDoPartialRedraw", partial);
        const bool changed = core.update(dt);
        if (canvas) {
            if (changed || partial) {
                canvas->mNeedsPaint = true;
                canvas->update();
            } else if (canvas->mNeedsPaint) {
                canvas->update();
            }
        }
        if (mTipsWindow && mTipsWindow->isVisible()) mTipsWindow->update(dt);
    }

    if (mEditWatch) mEditWatch->settle();
    if (isWindowModified() != core.mNeedsSave) setWindowModified(core.mNeedsSave);

    const bool front = Util::weAreFrontApp() || (mWasFrontApp && stillInFront());
    if (!front && mWasFrontApp) ZonelsLostFocus();
    if (front && !mWasFrontApp) ZonelsGotFocus();
    mWasFrontApp = front;

    mLastTickTime = t;
    // The shown page is stepped whether or not the panel is visible.
    if (mFloater && mFloater->mCurrentPage) mFloater->mCurrentPage->steppedUpdate(dt);
}

void MainWindow::fixEditMenu() {
    if (ui && ui->menuEdit) ui->menuEdit->setTitle("Edit");
}

// ---- Focus ----------------------------------------------------------------------------------------

// How often the window system is asked who is in front while the toolkit sees no active window.
constexpr auto kFrontCheckInterval = std::chrono::milliseconds(50);

bool MainWindow::stillInFront() {
    // While one of the program's windows closes or opens, the toolkit has no active window until
    // the window manager has activated the next one: the program stays in front while the window
    // system names one of its windows, or nobody just after one of them closed. Another program's
    // window in front, or nobody beyond that moment (an empty workspace), is a switch away.
    const auto t = std::chrono::steady_clock::now();
    if (mFrontCheckedAt && t - *mFrontCheckedAt < kFrontCheckInterval) return true;
    mFrontCheckedAt = t;
    if (Platform::frontHolder() == Platform::Front::Program) return true;
    mFrontCheckedAt.reset();
    return false;
}

void MainWindow::ZonelsLostFocus() {
    Loggin::instance()(LogLevel::Echo, "Lost focus!\n");
    if (isFullScreen()) {
        setFullScreen(false);
        // Some window managers (xfwm4) stack a window that leaves full screen behind another
        // program over its own floating panel. The other program is in front: the window goes
        // behind it, and the window manager puts the panel back above the window on the way.
        lower();
    }
    // The colour dialog and the floating panel stay shown while another program is in front,
    // so that files dragged from it can reach the panel's pages.
}

void MainWindow::setFullScreen(bool on) {
    if (on == isFullScreen()) return;
    if (on) {
        mStateBeforeFullScreen = windowState() & Qt::WindowMaximized;
        // The maximised state is kept under full screen, so that leaving it needs no trip
        // through the window's normal size.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        activateWindow();
    } else {
        setWindowState((windowState() & ~Qt::WindowFullScreen) | mStateBeforeFullScreen);
    }
}

// How long after the user's click or key on a window, or the window manager's close request for
// it, the window's hiding is the user's closing of it.
constexpr float kClosingAfterInput = 0.5f;
// How long after a closing the window manager's moving of the keyboard is its answer to the
// closing, not to anything the user did since.
constexpr float kWindowManagerAnswers = 1.0f;

bool MainWindow::keyboardReturnsFrom(const QWidget* window) const {
    return window != this && window->isWindow() && window != mAwesomeScreen && window->windowType() != Qt::Popup &&
           window->windowType() != Qt::ToolTip;
}

bool MainWindow::closedByTheUser(const QWidget* window) const {
    return window && window == mLastInputWindow && now() - mLastInputAt < kClosingAfterInput;
}

QWidget* MainWindow::keyboardHomeAfter(QWidget* closed) {
    const QPointer<QWidget> from = mOpenedFrom.take(closed);
    if (!from || from == closed || from == this) return this;
    // A window that has gone, or is no longer where the user can type into it.
    if (!from->isVisible() || from->isMinimized()) return this;
    return from;
}

void MainWindow::keyboardBackAtClosing(QWidget* closed) {
    QWidget* home = keyboardHomeAfter(closed);
    // The panel's keys are the canvas's.
    if (home == mFloater) home = this;
    // A modal dialog of this window or of a page of the panel leaves the keyboard to the canvas,
    // which takes it when its window is active again (the panel hands it over when the window
    // manager activates the panel instead).
    if (home == this && closed->isModal()) return;
    // A modal dialog that stays keeps the keyboard; the window behind it takes it back once the
    // dialog has closed.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != closed && modal != home) return;
    const QByteArray closedTitle = closed->windowTitle().toUtf8();
    if (home == this)
        Loggin::instance()(LogLevel::Info, "\"%s\" closed: the keyboard goes to the canvas\n", closedTitle.constData());
    else
        Loggin::instance()(LogLevel::Info, "\"%s\" closed: the keyboard goes to \"%s\"\n", closedTitle.constData(),
                           home->windowTitle().toUtf8().constData());
    // Asked once, with the time of the user's closing input: the window manager's answer to the
    // closing comes before the request and gives way to it, while a window it activates later
    // (another program's new window, one the user picks) keeps the keyboard.
    if (home != this) {
        Platform::activateForUserInput(home, mLastInputTime);
        mKeyboardOwedTo = home;
        mKeyboardOwedUntil = now() + kWindowManagerAnswers;
        mKeyboardOwedCheck.start();
        return;
    }
    mKeyboardOwedTo = nullptr;
    if (!(mColorDialog && mColorDialog->isVisible())) Platform::activateForUserInput(this, mLastInputTime);
    if (GLWidget* canvas = getGLWidget()) canvas->setFocus(Qt::MouseFocusReason);
}

void MainWindow::keyboardMoved(QWindow* focus) {
    if (focus == mLastKeyboardWindow) return;
    mLastKeyboardWindow = focus;
    if (focus)
        Loggin::instance()(LogLevel::Info, "The keyboard went to \"%s\"\n", focus->title().toUtf8().constData());
    else
        Loggin::instance()(LogLevel::Info, "The keyboard went to another program\n");
}

void MainWindow::checkKeyboardOwed() {
    if (!mKeyboardOwedTo || !mKeyboardOwedTo->isVisible() || now() > mKeyboardOwedUntil ||
        QApplication::activeModalWidget()) {
        mKeyboardOwedTo = nullptr;
        mKeyboardOwedCheck.stop();
        return;
    }
    // The window manager's word, not the toolkit's: the toolkit may still name the window the
    // program asked for when the window manager has moved on.
    const unsigned long active = Platform::windowManagersActiveWindow();
    if (active == 0 || active == mKeyboardOwedTo->winId()) return;
    bool ours = false;
    for (const QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && window->winId() == active) ours = true;
    // Another program's window keeps it; another window of the program is asked for once more,
    // with the time of the last event the program saw: a window manager that has moved the
    // keyboard on by itself refuses a request as old as the closing (xfwm4). Asked only while the
    // window manager names a window of the program, it takes the keyboard from no other program.
    if (ours) {
        Loggin::instance()(LogLevel::Info, "The keyboard goes back to \"%s\"\n",
                           mKeyboardOwedTo->windowTitle().toUtf8().constData());
        Platform::activateForUserInput(mKeyboardOwedTo, 0);
    }
    mKeyboardOwedTo = nullptr;
    mKeyboardOwedCheck.stop();
}

void MainWindow::ZonelsGotFocus() {
    Loggin::instance()(LogLevel::Echo, "Got focus!\n");
    if (mFloater && mFloater->isVisible() && mFloater->mCurrentPage) mFloater->mCurrentPage->activated();
}

// ---- The application's event filter ----------------------------------------------------------------

bool MainWindow::aboutScreenShown() const { return mAwesomeScreen && mAwesomeScreen->isVisible(); }

void MainWindow::closeAboutScreen() {
    const bool hadKeyboard = QApplication::activeWindow() == mAwesomeScreen;
    mAwesomeScreen->hide();
    // The keyboard comes back to this window, not to whatever the window manager picks.
    if (hadKeyboard) activateWindow();
}

bool MainWindow::blockedByModalDialog(QObject* receiver) const {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == this) return false;
    // The widget the receiver belongs to: an action belongs to the widget that made it.
    QObject* owner = receiver;
    while (owner && !owner->isWidgetType()) owner = owner->parent();
    if (!owner) return false;
    const QWidget* top = static_cast<QWidget*>(owner)->window();
    return top == this || (mFloater && top == mFloater);
}

void MainWindow::keyboardBackAfterNumberBox(QObject* receiver) {
    // The key reaches the box itself or the line edit inside it.
    auto* box = qobject_cast<QAbstractSpinBox*>(receiver);
    if (!box && receiver) box = qobject_cast<QAbstractSpinBox*>(receiver->parent());
    if (!box) return;
    const QWidget* top = box->window();
    if (top != this && !(mFloater && top == mFloater)) return;
    // Return has committed the value (the box handles the key first): the canvas takes the
    // keyboard back, so that menu shortcuts and tool keys act again instead of editing the box.
    QTimer::singleShot(0, this, [this, box = QPointer<QAbstractSpinBox>(box)] {
        if (!box || !box->hasFocus() || QApplication::activeModalWidget()) return;
        box->clearFocus();
        focusOnZonels();
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The user's click puts the keyboard where the user wants it: no closing is owed it any more.
    if (event->type() == QEvent::MouseButtonPress && event->spontaneous()) mKeyboardOwedTo = nullptr;
    // The user's click or key on a window, or the window manager's close request for it (its close
    // box), may close it.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress ||
        (event->type() == QEvent::Close && event->spontaneous()))
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            mLastInputWindow = widget->window();
            mLastInputAt = now();
            mInputSeen = true;
            // Only the window system's own events carry its time.
            mLastInputTime = !event->spontaneous()            ? 0
                             : event->type() == QEvent::Close ? Platform::closeRequestTime()
                                                              : static_cast<QInputEvent*>(event)->timestamp();
        }
    switch (event->type()) {
    case QEvent::FileOpen:
        openFile(static_cast<QFileOpenEvent*>(event)->file().toStdString(), false);
        return false;
    case QEvent::MouseButtonRelease:
        if (mAwesomeScreen && mAwesomeScreen->isVisible()) {
            std::printf("mouse press with awesome screen!\n");
            closeAboutScreen();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return mAwesomeScreen && mAwesomeScreen->isVisible();
    case QEvent::ShortcutOverride:
        // While the About screen shows, every key is its own: no shortcut of the window acts.
        if (aboutScreenShown()) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        mKeyPressCount = 0;
        if (aboutScreenShown()) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Escape:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                closeAboutScreen();
                break;
            default:
                break;
            }
            return true;
        }
        if (const int key = static_cast<QKeyEvent*>(event)->key(); key == Qt::Key_Return || key == Qt::Key_Enter)
            keyboardBackAfterNumberBox(watched);
        return false;
    case QEvent::KeyRelease:
        mKeyPressCount = 0;
        return aboutScreenShown();
    case QEvent::Show:
        // The window the user was in as this one opens: where the keyboard goes back when it closes.
        if (auto* top = qobject_cast<QWidget*>(watched); top && keyboardReturnsFrom(top) && !event->spontaneous()) {
            QWidget* active = QApplication::activeWindow();
            mOpenedFrom.insert(top, active != top ? active : nullptr);
        }
        return false;
    case QEvent::Hide:
        // A window of the program that the user closed with its own button or key or with its
        // close box (an alert's OK or Return, the colour dialog's Cancel or OK, Escape, a window's
        // close box): the keyboard goes back to the window the user was in when it opened rather
        // than to whichever window the window manager picks, maybe another program's. The
        // toolkit may already have let go of the window as the active one while the window
        // system still has the keyboard on it: the program is in front. A window the program
        // hides on its own, a menu, a drop-down list or a tooltip leaves the keyboard where it is
        // (a list of a panel page leaves it in its box).
        if (auto* top = qobject_cast<QWidget*>(watched); top && keyboardReturnsFrom(top) && !event->spontaneous()) {
            if (closedByTheUser(top))
                keyboardBackAtClosing(top);
            else
                mOpenedFrom.remove(top);
        }
        return false;
    case QEvent::Shortcut:
        // A modal dialog holds the keyboard: the tool keys and menu shortcuts of the window
        // behind it wait until it has closed (a list dropped down in the dialog would otherwise
        // let them through).
        if (blockedByModalDialog(watched)) return true;
        // A tool button's key clicks it now, not after the 100 ms the toolkit's animated click
        // takes: a press on the canvas right after the key (or a dialog opened meanwhile) would
        // otherwise act with the old tool while the new button already shows pressed.
        if (auto* button = qobject_cast<QToolButton*>(watched);
            button && toolOfButton(button) >= 0 && button->isCheckable() &&
            !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            if (button->isEnabled()) button->click();
            return true;
        }
        return false;
    default:
        break;
    }
    return false;
}
