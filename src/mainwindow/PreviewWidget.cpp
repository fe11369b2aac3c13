#include "foundation/GLIncludes.h"

#include "mainwindow/PreviewWidget.h"

#include "core/GLContextResources.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/TamFBO.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilGL.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Report GL errors of a stage of the preview's frame as the function "draw".
void checkErrors(int line) {
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        Util::glErrorCallback(int(error), __FILE__, line, "draw");
}

// Puts the canvas's framebuffer back as the window framebuffer after the preview drew.
void restoreCanvasFramebuffer() {
    MainWindow* window = MainWindow::getMW();
    QPointer<GLWidget> canvas = window ? window->getGLWidget() : nullptr;
    if (!canvas) {
        RenderTarget::setWindowFramebufferSource({});
        return;
    }
    RenderTarget::setWindowFramebufferSource(
        [canvas] { return canvas ? static_cast<unsigned>(canvas->defaultFramebufferObject()) : 0u; });
}

}  // namespace

PreviewWidget::PreviewWidget(QWidget* parent) : QOpenGLWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::ClickFocus);
}

PreviewWidget::~PreviewWidget() {
    if (QOpenGLContext* own = context()) {
        // The context outlives this part of the widget: it must not call back into it.
        disconnect(own, nullptr, this, nullptr);
        makeCurrent();
        contextGoing();
        doneCurrent();
    }
}

void PreviewWidget::initializeGL() {
    const Util::AlertsWait alertsWait;
    Util::initGLEW();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PreviewWidget::contextGoing, Qt::DirectConnection);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    mTexture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, previewTexSize, previewTexSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    checkErrors(__LINE__);
}

void PreviewWidget::contextGoing() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current || current != context()) makeCurrent();
    if (mTexture) {
        GLuint texture = mTexture;
        glDeleteTextures(1, &texture);
        mTexture = 0;
    }
    // The core's preview set lived in this context: it is prepared again in the next one.
    ZonelApp& app = ZonelApp::instance();
    GLContextResources& set = app.mContexts[ZonelApp::ContextPreview];
    if (set.initialized) {
        for (TamFBO** fbo : {&set.zonelFBO, &set.glowFBO, &set.combinedFBO, &set.aaFBO}) {
            delete *fbo;
            *fbo = nullptr;
        }
        GLuint names[3] = {set.glowTexture, set.backgroundTexture, set.canvasTexture};
        glDeleteTextures(3, names);
        set.glowTexture = set.backgroundTexture = set.canvasTexture = 0;
        if (!set.zontureTextures.empty())
            glDeleteTextures(GLsizei(set.zontureTextures.size()), set.zontureTextures.data());
        set.zontureTextures.clear();
        set.initialized = false;
    }
    mHasFrame = false;
}

void PreviewWidget::resizeGL(int w, int h) {
    const Util::AlertsWait alertsWait;
    const qreal ratio = devicePixelRatioF();
    mWidth = int(std::lround(w * ratio));
    mHeight = int(std::lround(h * ratio));
    redraw();
}

void PreviewWidget::draw(float zoom, int aa, bool glowOnly) {
    if (!ZonelApp::instance().mGLReady) return;
    mGlowOnly = glowOnly;
    mZoom = zoom;
    mAA = aa;
    mHasFrame = true;
    update();
}

void PreviewWidget::paintGL() {
    const Util::AlertsWait alertsWait;
    ZonelApp& app = ZonelApp::instance();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!mHasFrame || !app.mGLReady || !mTexture) return;
    // The view is never larger than the texture; below a pixel there is nothing to draw.
    const int width = std::min(mWidth, previewTexSize);
    const int height = std::min(mHeight, previewTexSize);
    if (width < 1 || height < 1 || !(mZoom > 0.0f)) return;

    // Without framebuffer objects the core renders into "the window": this widget while it draws.
    RenderTarget::setWindowFramebufferSource([this] { return static_cast<unsigned>(defaultFramebufferObject()); });
    app.setGLContext(ZonelApp::ContextPreview);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    checkErrors(__LINE__);

    const DocData& d = app.mData;
    RenderData rd;
    rd.width = width;
    rd.height = height;
    rd.zoom = mZoom;
    rd.panX = 2.0f * mCenterX * mZoom / float(width);
    rd.panY = 2.0f * mCenterY * mZoom / (0.75f * float(height));
    rd.lineWidth = d.outlineWidth;
    rd.aaFactor = mAA;
    rd.exporting = true;
    rd.lightUpGrid = false;
    rd.texturing = d.Zonturing;
    rd.noPixelSnap = false;
    rd.aaPassX = rd.aaPassY = 0;
    rd.canvasColor = QMath::Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    rd.noTextures = mSVGMode;
    rd.directGlow = false;
    // An SVG has no glow: its preview shows the cells, whatever the Glow Only box (hidden in
    // SVG mode) last said for a PNG.
    rd.glowOnly = mGlowOnly && !mSVGMode;
    rd.applyCanvasMask = true;
    rd.opacity = 1.0f - d.ZonelTransparency / 255.0f;
    rd.lightUpAmount = 1.0f;
    rd.turbo = false;
    unsigned char* buffer = app.drawToBuffer(rd);
    checkErrors(__LINE__);

    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    if (glUseProgram) glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    if (buffer) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, previewTexSize / 2 - width / 2, previewTexSize / 2 - height / 2, width, height,
                        GL_RGBA, GL_UNSIGNED_BYTE, buffer);
        delete[] buffer;
    }
    checkErrors(__LINE__);

    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    auto quad = [](float s0, float t0, float s1, float t1) {
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t0);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(s1, t0);
        glVertex2f(1.0f, 0.0f);
        glTexCoord2f(s1, t1);
        glVertex2f(1.0f, 1.0f);
        glTexCoord2f(s0, t1);
        glVertex2f(0.0f, 1.0f);
        glEnd();
    };

    // The checkerboard, repeating every 16 view pixels.
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, app.mContexts[ZonelApp::ContextPreview].backgroundTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    quad(0.0f, 0.0f, float(width) / 16.0f, float(height) / 16.0f);
    checkErrors(__LINE__);

    // The picture over it: the middle width x height texels at scale 1, fewer when magnified.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    const float hw = 0.5f * float(width) * mViewScale / float(previewTexSize);
    const float hh = 0.5f * float(height) * mViewScale / float(previewTexSize);
    // The picture sits at whole texels (integer halves): its centre is not always the texture's.
    const float cx = (float(previewTexSize / 2 - width / 2) + 0.5f * float(width)) / float(previewTexSize);
    const float cy = (float(previewTexSize / 2 - height / 2) + 0.5f * float(height)) / float(previewTexSize);
    quad(cx - hw, cy - hh, cx + hw, cy + hh);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    checkErrors(__LINE__);

    restoreCanvasFramebuffer();
}

void PreviewWidget::mousePressEvent(QMouseEvent* event) {
    mLastX = int(event->position().x());
    mLastY = int(event->position().y());
    redraw();
    mDragging = true;
    setCursor(Qt::ClosedHandCursor);
}

void PreviewWidget::mouseReleaseEvent(QMouseEvent*) {
    mDragging = false;
    setCursor(Qt::OpenHandCursor);
    redraw();
}

void PreviewWidget::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    const int y = int(event->position().y());
    if (mDragging && mZoom > 0.0f) {
        const int dx = x - mLastX;
        const int dy = y - mLastY;
        mCenterX -= 1.5f * float(dx) * mViewScale / mZoom;
        mCenterY -= 1.5f * float(dy) * mViewScale / mZoom;
        ZonelApp& app = ZonelApp::instance();
        const DocData& d = app.mData;
        ZonelDrawer* drawer = app.getCurrentDrawer();
        const float columnWidth = drawer ? drawer->getColumnWidth() : 1.0f;
        // Upper bound first, then the lower: when they cross, the lower bound wins.
        mCenterX = std::min(mCenterX, 0.6062177828f * float(d.cropX1) * columnWidth);
        mCenterX = std::max(mCenterX, 0.58f * float(d.cropX0));
        mCenterY = std::min(mCenterY, 0.37f * float(d.cropY1));
        mCenterY = std::max(mCenterY, 0.37f * float(d.cropY0));
        redraw();
    }
    mLastX = x;
    mLastY = y;
}

void PreviewWidget::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        // 3 % per notch, the same in both directions.
        mViewScale *= std::pow(0.97f, float(delta) / 120.0f);
        if (!(mViewScale >= 0.01f))
            mViewScale = 0.01f;
        else if (mViewScale > 1.0f)
            mViewScale = 1.0f;
    }
    redraw();
}

// The preview sits in a modal dialog: no key typed there may change the document or the tools
// behind it. Keys go on to the dialog (Escape cancels it, Return exports).
void PreviewWidget::keyPressEvent(QKeyEvent* event) { event->ignore(); }

void PreviewWidget::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }
