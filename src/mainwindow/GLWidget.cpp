#include "foundation/GLIncludes.h"

#include "mainwindow/GLWidget.h"

#include "core/GLContextResources.h"
#include "core/ZonelApp.h"
#include "foundation/InputHold.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "app/Startup.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilGL.h"
#include "mainwindow/MainWindow.h"
#include "panels/RenderOptions.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWheelEvent>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>

// ---- The core as the canvas's input ------------------------------------------------------------

void CanvasInput::setShift(bool down) { ZonelApp::instance().setShift(down); }
void CanvasInput::setUsingTabletEraser(bool eraser) { ZonelApp::instance().setUsingTabletEraser(eraser); }
void CanvasInput::setPenPressure(float pressure) { ZonelApp::instance().mPenPressure = pressure; }
void CanvasInput::setPenPressureActive(bool fromTablet) { ZonelApp::instance().mPenPressureActive = fromTablet; }
void CanvasInput::mouseMotion(int x, int y) { ZonelApp::instance().mouseMotion(x, y); }
void CanvasInput::placePointer(int x, int y) { ZonelApp::instance().placePointer(x, y); }
void CanvasInput::mouseClick(bool right, bool down) { ZonelApp::instance().mouseClick(right, down); }
void CanvasInput::mouseWheel(int dx, int dy) { ZonelApp::instance().mouseWheel(dx, dy); }
void CanvasInput::keyboard(int key, bool down) { ZonelApp::instance().keyboard(key, down); }
void CanvasInput::releaseHeldInput() { ZonelApp::instance().releaseHeldInput(); }
bool CanvasInput::leftButtonDown() { return ZonelApp::instance().mLeftButtonDown; }
void CanvasInput::setPointerOverCanvas(bool over) { ZonelApp::instance().mPointerOverCanvas = over; }

namespace {

CanvasInput gCoreInput;
CanvasInput* gInput = &gCoreInput;

float now() { return quickprof::Profiler::processSeconds(); }

}  // namespace

void GLWidget::setInput(CanvasInput* input) { gInput = input ? input : &gCoreInput; }

// ---- Construction -------------------------------------------------------------------------------

GLWidget::GLWidget(QWidget* parent) : QOpenGLWidget(parent) {
    QSurfaceFormat surface = format();
    surface.setSwapInterval(0);
    setFormat(surface);
    setAttribute(Qt::WA_NoSystemBackground);
    // A paint that draws nothing keeps the picture of the last one.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setMouseTracking(true);
    setAcceptDrops(false);
    // Until the pointer comes over the canvas, the tool's outline is nowhere.
    gInput->setPointerOverCanvas(false);
    Loggin::instance()(LogLevel::Echo, "GLWidget constructor done\n");
}

GLWidget::~GLWidget() {
    // The window framebuffer and context sources name this widget; they must not outlive it.
    RenderTarget::setWindowFramebufferSource({});
    RenderTarget::setCanvasContextSource({});
}

QPoint GLWidget::devicePoint(const QPointF& p) const {
    const qreal ratio = devicePixelRatioF();
    return QPoint(static_cast<int>(std::floor(p.x() * ratio)), static_cast<int>(std::floor(p.y() * ratio)));
}

bool GLWidget::spinBoxHasFocus() { return qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget()) != nullptr; }

void GLWidget::refresh(bool scheduleUpdate) {
    const float t = now();
    if (t - mLastRefresh < 1.0f / mMaxRefreshRate) return;
    mNeedsPaint = true;
    if (scheduleUpdate) update();
    mLastRefresh = t;
}

// ---- GL callbacks -------------------------------------------------------------------------------

void GLWidget::initializeGL() {
    const Util::AlertsWait alertsWait;
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "GLWIDGET INIT GL\n");
    Util::initGLEW();
    RenderTarget::setWindowFramebufferSource([this] { return static_cast<unsigned>(defaultFramebufferObject()); });
    RenderTarget::setCanvasContextSource([this] {
        makeCurrent();
        return context() && context()->isValid();
    });
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    ZonelApp::instance().setGLContext(ZonelApp::ContextMain);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    log(LogLevel::Info, "GL Format: Direct:  %i, swap interval: %i\n", 0, format().swapInterval());
    CHECK_GL_ERRORS();
}

void GLWidget::resizeGL(int w, int h) {
    const Util::AlertsWait alertsWait;
    const qreal ratio = devicePixelRatioF();
    ZonelApp::instance().setWindowSize(static_cast<int>(std::lround(w * ratio)), static_cast<int>(std::lround(h * ratio)));
    mNeedsPaint = true;
}

void GLWidget::paintEvent(QPaintEvent* e) { QOpenGLWidget::paintEvent(e); }

void GLWidget::paintGL() {
    const Util::AlertsWait alertsWait;
    if (!mNeedsPaint && mPaintCount > 10) return;
    mNeedsPaint = false;
    ZonelApp& app = ZonelApp::instance();
    const bool debug = app.mShowDebugInfo;
    ScopedBlock block("paintGL");
    if (app.mHeadless) return;

    {
        QPainter painter(this);
        painter.setPen(Qt::gray);
        painter.setFont(font());
        painter.beginNativePainting();
        // The painter may leave clipping on; the frame covers the whole widget.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        app.setGLContext(ZonelApp::ContextMain);
        app.draw();
        painter.endNativePainting();
        painter.end();
    }
    if (debug) {
        QPainter painter(this);
        painter.setPen(Qt::gray);
        const int h = height();
        Util::drawText(painter, 20, h - 195, "Tablet Pressure: %.2f", double(mLastPressure));
        Util::drawText(painter, 20, h - 215, "Undo States %i", static_cast<int>(app.mUndoStates.size()));
        painter.end();
    }

    if (mPaintCount == 2) {
        Loggin::instance()(LogLevel::Info, "Hiding main GSS!\n");
        if (QWidget* splash = getMainGSS()) splash->hide();
    }
    ++mPaintCount;
    static bool firstTime = false;
    if (!firstTime) {
        Loggin::instance()(LogLevel::Info, "GLWIDGET Paint first time\n");
        app.refreshZonture();
        firstTime = true;
        // The panels and widgets follow the state the first frame shows.
        if (MainWindow* window = MainWindow::getMW()) {
            if (window->mRenderOptions) window->mRenderOptions->updateInterfaceForCurrentVersion();
            window->reloadGUIValues(true);
        }
    }
    Util::checkGLErrors(__FILE__, __LINE__, "paintGL");
}

// ---- Mouse ---------------------------------------------------------------------------------------

void GLWidget::pointerOver(bool over) {
    gInput->setPointerOverCanvas(over);
    if (over == mPointerOver) return;
    mPointerOver = over;
    mNeedsPaint = true;
    update();
}

// The brush outline shows where a click would paint: only while the pointer is over the canvas,
// not while it is over the floating panel or another window, nor while a dialog blocks the canvas.
void GLWidget::enterEvent(QEnterEvent* e) {
    pointerOver(true);
    findPointer();
    QOpenGLWidget::enterEvent(e);
}

void GLWidget::findPointer() {
    // A drag in progress follows its own moves.
    if (!mPointerOver || QGuiApplication::mouseButtons() != Qt::NoButton || gInput->leftButtonDown()) return;
    const QPoint local = mapFromGlobal(QCursor::pos());
    if (!rect().contains(local)) return;
    const QPoint p = devicePoint(local);
    gInput->placePointer(p.x(), p.y());
    mNeedsPaint = true;
    update();
}

void GLWidget::leaveEvent(QEvent* e) {
    pointerOver(false);
    QOpenGLWidget::leaveEvent(e);
}

void GLWidget::mousePressEvent(QMouseEvent* e) {
    pointerOver(rect().contains(e->position().toPoint()));
    gInput->setShift(e->modifiers().testFlag(Qt::ShiftModifier));
    gInput->setPenPressure(1.0f);
    gInput->setUsingTabletEraser(false);
    gInput->setPenPressureActive(false);
    setFocus(Qt::MouseFocusReason);
    const QPoint p = devicePoint(e->position());
    gInput->mouseMotion(p.x(), p.y());
    gInput->mouseClick(e->button() == Qt::RightButton, true);
    refresh(true);
    Util::updateGUIValues(false);
}

void GLWidget::mouseReleaseEvent(QMouseEvent* e) {
    gInput->mouseClick(e->button() == Qt::RightButton, false);
    mNeedsPaint = true;
}

void GLWidget::mouseMoveEvent(QMouseEvent* e) {
    // A drag goes on beyond the canvas's edge; the outline stays inside.
    pointerOver(rect().contains(e->position().toPoint()));
    const QPoint p = devicePoint(e->position());
    gInput->mouseMotion(p.x(), p.y());
    gInput->setUsingTabletEraser(false);
    mNeedsPaint = true;
    update();
}

void GLWidget::wheelEvent(QWheelEvent* e) {
    static bool foundTrackpad = false;
    const QPoint delta = e->angleDelta();
    const bool horizontal = delta.x() != 0;
    const int d = horizontal ? delta.x() : delta.y();
    if (horizontal) foundTrackpad = true;
    mNeedsPaint = true;
    if (horizontal || (e->modifiers().testFlag(Qt::ShiftModifier) && !foundTrackpad))
        gInput->mouseWheel(d, 0);
    else
        gInput->mouseWheel(0, -d);
}

// ---- Keys -----------------------------------------------------------------------------------------

namespace {

// A digit typed with Ctrl, Alt or Meta held: a menu shortcut's key (View > Glow is Ctrl+3,
// Zoom Standard Ctrl+0), never an opacity.
bool isCommandDigit(const QKeyEvent* e) {
    const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9 && (e->modifiers() & command);
}

}  // namespace

void GLWidget::keyPressEvent(QKeyEvent* e) {
    mNeedsPaint = true;
    if (spinBoxHasFocus()) return;
    // A held key's repeats neither end nor take again what it holds (the Pan tool for Space).
    if (ZonelApp::isHeldKey(e->key()) && Util::isKeyRepeat(*e)) return;
    if (isCommandDigit(e)) return;
    if (ZonelApp::isHeldKey(e->key())) mHeldKeys[e->key()] = {e->nativeScanCode(), false};
    gInput->keyboard(e->key(), true);
}

void GLWidget::keyReleaseEvent(QKeyEvent* e) {
    mNeedsPaint = true;
    if (spinBoxHasFocus()) return;
    if (ZonelApp::isHeldKey(e->key()) && Util::isKeyRepeat(*e)) return;
    if (isCommandDigit(e)) return;
    mHeldKeys.erase(e->key());
    gInput->keyboard(e->key(), false);
}

// ---- Focus ----------------------------------------------------------------------------------------

// Keys and buttons released while the canvas does not have the keyboard never reach it: whatever
// it believes held ends when it loses the keyboard, and when a modal window blocks it (a dialog
// may take the keyboard without the canvas ever being told). A held key still down when the
// keyboard comes back holds again.
void GLWidget::focusOutEvent(QFocusEvent* e) {
    releaseHeldInput();
    QOpenGLWidget::focusOutEvent(e);
}

void GLWidget::focusInEvent(QFocusEvent* e) {
    takeUpHeldKeys();
    QOpenGLWidget::focusInEvent(e);
}

void GLWidget::releaseHeldInput() {
    gInput->releaseHeldInput();
    for (auto& [key, held] : mHeldKeys) held.ended = true;
    mNeedsPaint = true;
}

// A held key ended with the keyboard's loss and still down when the keyboard comes back takes up
// its state again, as its press did: its release, its press and its repeats (which the X server
// goes on sending, as releases and presses that Util::isKeyRepeat passes over) went elsewhere or
// are of no use. One let go meanwhile ends for good.
void GLWidget::takeUpHeldKeys() {
    if (std::none_of(mHeldKeys.begin(), mHeldKeys.end(), [](const auto& held) { return held.second.ended; })) return;
    const std::bitset<256> down = Util::keysShownDown();
    for (auto at = mHeldKeys.begin(); at != mHeldKeys.end();) {
        auto& [key, held] = *at;
        if (!held.ended) {
            ++at;
        } else if (held.code > 0 && held.code < down.size() && down[held.code]) {
            held.ended = false;
            gInput->keyboard(key, true);
            mNeedsPaint = true;
            ++at;
        } else {
            at = mHeldKeys.erase(at);
        }
    }
}

bool GLWidget::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::WindowBlocked:
        mFocusAfterDialog = false;
        pointerOver(false);
        releaseHeldInput();
        break;
    case QEvent::WindowUnblocked:
        // The dialog has closed: the keyboard comes back to the canvas once the window is in
        // front again (the window manager may activate it a little later).
        mFocusAfterDialog = true;
        QMetaObject::invokeMethod(this, &GLWidget::focusAfterDialog, Qt::QueuedConnection);
        break;
    case QEvent::WindowActivate:
        findPointer();
        if (mFocusAfterDialog) QMetaObject::invokeMethod(this, &GLWidget::focusAfterDialog, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QOpenGLWidget::event(e);
}

void GLWidget::focusAfterDialog() {
    // Another modal window may have followed (a save question is often followed by a file
    // dialog); its closing brings the keyboard back instead.
    if (!mFocusAfterDialog || QApplication::activeModalWidget()) return;
    // Another window came to the front (of this program or another): the canvas waits for its
    // own window to be activated, and never takes the front from another program.
    if (QApplication::activeWindow() != window()) return;
    mFocusAfterDialog = false;
    setFocus(Qt::OtherFocusReason);
    mNeedsPaint = true;
}

// ---- Tablet ---------------------------------------------------------------------------------------

void GLWidget::tabletEvent(QTabletEvent* e) {
    e->accept();  // no mouse events are made from tablet input
    const float p = static_cast<float>(e->pressure());
    if (!mTabletSeen) {
        mTabletSeen = true;
        if (MainWindow* window = MainWindow::getMW()) window->weHaveATablet();
    }
    const float t = now();
    const float elapsed = t - mLastRefresh;
    const float period = 1.0f / mMaxRefreshRate;
    if (elapsed <= period && (p == 0.0f) == (mLastPressure == 0.0f)) return;
    mLastPressure = p;

    // A lifted pen ends the stroke wherever it is, without moving it first: a stroke left open
    // would be continued by a line to wherever the pen comes down again.
    if (p == 0.0f && gInput->leftButtonDown()) {
        gInput->setPenPressureActive(true);
        gInput->setPenPressure(p);
        gInput->mouseClick(false, false);
        mNeedsPaint = true;
        if (elapsed > period) mLastRefresh = t;
        return;
    }

    const QPoint position = devicePoint(e->position());
    if (!underMouse()) {
        if (!spinBoxHasFocus()) {
            QWidget* focus = QApplication::focusWidget();
            std::printf("current focus is on %s\n", focus ? focus->objectName().toLocal8Bit().constData() : "");
            setFocus(Qt::OtherFocusReason);
        }
        Loggin::instance()(LogLevel::Info, "not under mouse (%i, %i)!\n", position.x(), position.y());
        if (!hasFocus()) return;
    }
    const QPointF local = e->position();
    if (local.x() < 0 || local.y() < 0 || local.x() > width() || local.y() > height()) return;

    setFocus(Qt::OtherFocusReason);
    pointerOver(true);
    gInput->setUsingTabletEraser(e->pointerType() == QPointingDevice::PointerType::Eraser);
    const QPoint cursor = devicePoint(QPointF(mapFromGlobal(QCursor::pos())));
    gInput->setPenPressureActive(true);
    gInput->mouseMotion(cursor.x(), cursor.y());
    gInput->setPenPressure(p);
    const bool down = gInput->leftButtonDown();
    if (p > 0.0f && !down) gInput->mouseClick(false, true);
    if (elapsed > period) {
        mNeedsPaint = true;
        mLastRefresh = t;
    }
}

void GLWidget::dropEvent(QDropEvent*) {
    Loggin::instance()(LogLevel::Info, "drop event on GLWidget!\n");
    mNeedsPaint = true;
}
