// ZonelApp: the frame pipeline (scene into frame buffers with anti-aliasing sub-tiles, the glow
// layer at an adaptive resolution, the composite, presenting and reading frames back) and what
// is drawn around a frame (background pattern, canvas image, tool overlay, canvas mask).

#include "foundation/GLIncludes.h"

#include "core/ZonelApp.h"

#include "core/FrameKeeper.h"
#include "core/Histogram.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/HeapTrim.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/TamFBO.h"
#include "foundation/TamShader.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilStrings.h"
#include "foundation/ImageData.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

// Turns the document into a picture, which a paint shows in the window and an export or preview
// gets back as bytes. A paint runs draw, drawPaint and drawToFBO, which renders the scene tile by
// tile into zonelFBO, has drawGlow fill glowFBO and finishRender merge both into combinedFBO;
// drawToBuffer takes the same path and reads combinedFBO back. Without frame buffers, both go
// through drawToScreen. Measured pass times in mSceneTime and mGlowTime steer later frames.
// drawFBOToViewport replaces the GL matrices, so drawing through the drawer afterwards needs
// setupView again. gaaa counts tiles along one axis: 2 gives four scene passes.
int gaaa = 2;
// Request for turbo mode: turboCheck raises it, drawPaint turns it into mTurbo at the next redraw
// and lowers it, and PreviewTargets puts it back so that a slow preview does not push the canvas
// into turbo.
bool gStickTurbo = false;

namespace {

using Clock = std::chrono::steady_clock;

// The clock is a steady one, so a change of the system time during a pass cannot give a negative
// or huge pass time.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Gives a pointer the type that the log's %lx expects.
unsigned long addressOf(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }

bool opaqueCanvas(std::uint8_t type) { return type == ZonelApp::Color || type == ZonelApp::ImageColor; }
// An image canvas belongs to one of the two groups as well: ImageColor counts as opaque,
// ImageTransparent as transparent.
bool transparentCanvas(std::uint8_t type) {
    return type == ZonelApp::Transparent || type == ZonelApp::ImageTransparent;
}

// ceil(a / b) for positive b.
int ceilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : a; }

// The export size and zoom helpers of the document preview. They ask the current display mode
// (mode 0 when the index is not valid) exactly as the export does.
ZonelDrawer* exportDrawer(ZonelApp& app) {
    if (app.mCurrentDrawer >= 0 && app.mCurrentDrawer < static_cast<int>(app.mDrawers.size()))
        return app.mDrawers[static_cast<std::size_t>(app.mCurrentDrawer)];
    // Null when there are no display modes at all, so callers have to test the result.
    return app.mDrawers.empty() ? nullptr : app.mDrawers.front();
}

QMath::Vec3 exportSizeFor(ZonelApp& app, float zoom) {
    ZonelDrawer* drawer = exportDrawer(app);
    return drawer ? drawer->getExportSizeForResolution(zoom) : QMath::Vec3();
}

// Finds the zoom at which the export is about the given number of pixels high. It measures the
// height at zoom 1000, scales in proportion and then corrects once for the rounding of the real
// size: for 300 pixels and a height of 1500 at zoom 1000 the first guess is 200.
float zoomForCanvasPixelHeight(ZonelApp& app, float pixels) {
    const float h1000 = exportSizeFor(app, 1000.0f).y;
    // Written as a negated comparison so that a NaN height is caught along with tiny ones; both
    // would spoil the division below.
    if (!(h1000 >= 10.0f)) return 10.0f;
    float z = std::max(1.0f, 1000.0f * pixels / h1000);
    // The picture gets a whole number of pixels, so the height is cut down before comparing. If
    // zoom 200 yields 299 of 300 wanted pixels, the zoom becomes 200 * 300 / 299, about 200.67.
    const float e = std::trunc(exportSizeFor(app, z).y);
    if (pixels > e && e > 0.0f) z = z * pixels / e;
    return std::min(z, 1024.0f);
}

// Set while the document preview renders into its own frame buffers: the canvas's frame, the
// frame kept for partial redraws and the canvas's redraw state are not touched.
bool gRenderingPreview = false;

// For the span of one document preview: the current set's four frame buffers are exchanged for
// the preview's own (made when missing, of the same kind), and the state the canvas's frames
// adapt to (pass times, the turbo request) is put back afterwards. Without the set's frame
// buffers nothing is exchanged and the preview renders as any frame does.
class PreviewTargets {
public:
    explicit PreviewTargets(ZonelApp& app)
        : mApp(app),
          mSet(app.mContexts[app.mCurrentContext]),
          mSceneTime(app.mSceneTime),
          mGlowTime(app.mGlowTime),
          mStickTurbo(gStickTurbo) {
        // When one of the four is missing, mActive stays false and the destructor swaps nothing
        // back, but it still restores the times and the turbo request.
        if (!mSet.zonelFBO || !mSet.glowFBO || !mSet.combinedFBO || !mSet.aaFBO) return;
        const int n = app.mCurrentContext;
        make(mSet.previewZonelFBO, *mSet.zonelFBO, Util::stringWithFormat("Preview Zonel FBO context %i", n));
        make(mSet.previewGlowFBO, *mSet.glowFBO, Util::stringWithFormat("Preview Glow FBO, context %i", n));
        make(mSet.previewCombinedFBO, *mSet.combinedFBO, Util::stringWithFormat("Preview Combined FBO context %i", n));
        make(mSet.previewAaFBO, *mSet.aaFBO, Util::stringWithFormat("Preview AA FBO context %i", n));
        // The preview's buffers now stand in the ordinary members, so drawToFBO, finishRender and
        // drawToBuffer use them without knowing about previews.
        exchange();
        mActive = true;
        gRenderingPreview = true;
    }
    ~PreviewTargets() {
        if (mActive) {
            // The same swap a second time undoes the first, so the preview pointers used below
            // name the preview's own buffers again and the canvas's are not resized.
            exchange();
            gRenderingPreview = false;
            // A large picture's frame buffers are not kept at its size between previews.
            for (TamFBO* own : {mSet.previewZonelFBO, mSet.previewGlowFBO, mSet.previewCombinedFBO, mSet.previewAaFBO})
                if (own && (own->width > kKeptSide || own->height > kKeptSide))
                    own->setSize(std::min(own->width, kKeptSide), std::min(own->height, kKeptSide));
        }
        // The preview's pass was measured at another size; left in the running averages, it would
        // change the canvas's glow resolution and could start turbo.
        mApp.mSceneTime = mSceneTime;
        mApp.mGlowTime = mGlowTime;
        gStickTurbo = mStickTurbo;
    }
    // A copy would run the destructor twice and so exchange the buffers once too often.
    PreviewTargets(const PreviewTargets&) = delete;
    PreviewTargets& operator=(const PreviewTargets&) = delete;

private:
    // Both the side a new preview buffer starts with and the longest side kept after a preview:
    // one of 2000 x 500 shrinks to 1024 x 500.
    static constexpr int kKeptSide = 1024;

    // Takes the pointer by reference, because the buffer it creates or replaces has to land in the
    // context's own member, where it stays for the next preview.
    static void make(TamFBO*& own, const TamFBO& like, std::string name) {
        // Frame buffers of a context that has gone are made again in the current one.
        if (own && !own->usableInCurrentContext()) {
            delete own;
            own = nullptr;
        }
        if (own) return;
        own = new TamFBO(kKeptSide, kKeptSide, like.floats, like.depth);
        own->name = std::move(name);
    }

    // Swaps pointers, not pixels, so it costs nothing and the canvas's finished frame stays intact
    // in the preview members meanwhile.
    void exchange() {
        std::swap(mSet.zonelFBO, mSet.previewZonelFBO);
        std::swap(mSet.glowFBO, mSet.previewGlowFBO);
        std::swap(mSet.combinedFBO, mSet.previewCombinedFBO);
        std::swap(mSet.aaFBO, mSet.previewAaFBO);
    }

    ZonelApp& mApp;
    // Bound to the set that was current at construction, so the swap back reaches the same set.
    GLContextResources& mSet;
    const float mSceneTime;
    const float mGlowTime;
    const bool mStickTurbo;
    bool mActive = false;
};

// The frame's texture on unit 0 with linear filtering, for a copy or the composite quad.
void bindFrameTexture(TamFBO* fbo) {
    const GLenum target = fbo->textureTarget;
    glEnable(target);
    glBindTexture(target, fbo->getTexID());
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

}  // namespace

// ---- The colour matrix ------------------------------------------------------------------------

QMath::Matrix getPostProcessMatrix(float degrees) {
    // The matrix turns colours about the grey axis. The entries of a row add up to c + 3d = 1, so
    // greys keep their value. At 0 degrees it is the identity; at 120 degrees c is -0.5 and s and
    // d are 0.5, which turns pure red (1, 0, 0) into pure green (0, 1, 0).
    const float theta = degrees / 180.0f * 3.14159f;
    const float c = std::cos(theta);
    const float s = 0.57735f * std::sin(theta);
    const float d = 0.333333f * (1.0f - c);
    const float rows[4][4] = {{c + d, d - s, d + s, 0.0f},
                              {d + s, c + d, d - s, 0.0f},
                              {d - s, d + s, c + d, 0.0f},
                              {0.0f, 0.0f, 0.0f, 1.0f}};
    QMath::Matrix m;
    // Stored column by column, as OpenGL expects a matrix that is not transposed.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i + 4 * j] = rows[i][j];
    return m;
}

// ---- Capabilities -----------------------------------------------------------------------------

bool ZonelApp::usingFBOs() {
    // Either switch forces the window path, whatever the driver offers.
    if (mFBOsDisabled || Prefs::instance().noFBO) return false;
    return GLEW_EXT_framebuffer_object || GLEW_ARB_framebuffer_object;
}

// Decides between the shader and the fixed-function composite. It looks at the main context's
// shader, so finishRender tests the current set's own pointer as well before using it.
bool ZonelApp::shadersLoaded() {
    if (!usingFBOs() || mShadersDisabled) return false;
    const TamShader* shader = mContexts[ContextMain].hdrShader;
    return shader && !shader->hasErrors && (shader->hasVertex || shader->hasFragment);
}

// A slow frame during a running turbo timer asks the next full redraw to enter turbo.
void ZonelApp::turboCheck() {
    // Once in turbo there is nothing left to ask for.
    if (mTurbo) return;
    // The two averages are in seconds: a scene of 0.02 and a glow of 0.012 make 0.032 and pass the
    // limit of 0.03, though only while the turbo timer still runs.
    if (mGlowTime + mSceneTime >= 0.03f && mTurboTimer > 0.0f) gStickTurbo = true;
}

// How many frame pixels one glow pixel spans along an axis. drawGlow sizes glowFBO with it and
// finishRender passes it to the shader, so both calls within one frame have to get the same
// answer. Exports come first, then a factor the keeper holds, then the adaptive one.
int ZonelApp::glowFactorFor(const RenderData& rd) {
    if (rd.exporting) return mExportGlowSampling;
    if (const int held = FrameKeeper::instance().heldGlowFactor(); held > 0) return held;
    if (!Prefs::instance().hqGlow || mTurbo) {
        int f = mGlowDownsample;
        // While the timer runs the glow is drawn at half the adapted resolution per axis: a factor
        // of 2 becomes 4, a quarter of the pixels.
        if (mTurboTimer > 0.0f) f *= 2;
        return f;
    }
    return 1;
}

// ---- One paint --------------------------------------------------------------------------------

void ZonelApp::draw() {
    // Remembers whether the block was begun with the profiler on, so that switching the profiler
    // on between two paints does not end a block that was never opened.
    static bool betweenDrawsOpen = false;
    quickprof::Profiler& profiler = quickprof::Profiler::instance();
    if (betweenDrawsOpen) profiler.endBlock("betweenDraws");
    betweenDrawsOpen = false;
    {
        ScopedBlock block("ZonelApp::draw");
        drawPaint();
    }
    // The GL has let go of the textures the document dropped before this frame.
    HeapTrim::frameDrawn();
    profiler.beginBlock("betweenDraws");
    betweenDrawsOpen = profiler.enabled;
}

void ZonelApp::drawPaint() {
    // Leaves before touching the GL; mNeedsRedraw keeps its value.
    if (mHeadless) return;
    RenderData rd = getCurrentRenderData();
    const bool fbos = usingFBOs();
    if (mCopyToClipboard) {
        mCopyToClipboard = false;
        std::printf("Copy to clipboard!\n");
    }

    ZonelDrawer* drawer = getCurrentDrawer();
    GLContextResources& set = mContexts[mCurrentContext];
    // Without frame buffers nothing is redrawn here: the scene goes straight into the window
    // further down, at each paint.
    if ((mNeedsRedraw || mAlwaysDoFullRedraw) && fbos && set.combinedFBO) {
        // The document preview is not rendered here: on a large canvas it costs as much as a full
        // frame. A named save renders it for the file's thumbnail (updatePreview).
        if (gStickTurbo) mTurbo = true;
        // Lowered before drawing, so that a request raised while this frame is drawn survives
        // until the next redraw. rd was filled earlier, so this frame keeps its anti-aliasing
        // factor even if turbo has just begun; the glow reads mTurbo itself and reacts at once.
        gStickTurbo = false;
        FrameKeeper& keeper = FrameKeeper::instance();
        // The keeper is asked first whether it can bring the frame up to date by redrawing just
        // what changed; the full redraw is the fallback, or forced by mAlwaysDoFullRedraw, in
        // which case the keeper is not asked.
        if (mAlwaysDoFullRedraw || !keeper.redrawChanged(*this, rd)) {
            ScopedBlock full("Full Redraw");
            // A frame that drawToFBO refused is not kept, since a later partial redraw would build
            // on it.
            if (drawToFBO(rd)) keeper.keep(*this, rd);
        }
        // Cleared even when drawToFBO refused the frame, so a window beyond the size limit does
        // not repeat the attempt at each paint.
        mNeedsRedraw = false;
    }

    // The redraw above may have left another target and viewport set, so both are chosen again
    // before anything goes to the window.
    RenderTarget::bindWindow();
    glViewport(0, 0, mWindowWidth, mWindowHeight);
    const QMath::Vec4 canvas = getCanvasColor();
    glClearColor(canvas.r, canvas.g, canvas.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (drawer) {
        // The pattern is laid once over the whole window, so its view is set up without tiles; the
        // frame's own view follows for what comes next.
        RenderData single = rd;
        single.aaFactor = 1;
        drawer->setupView(single);
        // Has to come before the frame: the composite is blended over the pattern, which then
        // shows where the picture's alpha is below 1.
        if (transparentCanvas(mData.canvasType)) drawBackground();
        drawer->setupView(rd);
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!fbos) {
        drawToScreen(rd);
    } else if (set.combinedFBO) {
        // The frame may be narrower than the window because its size was rounded down to a
        // multiple of the tile count; it is shown at its own size, not stretched.
        drawFBOToViewport(set.combinedFBO, rd.width, rd.height, 1, 0, 0, 1.0f);
    }

    // Overlay and mask are drawn once, directly into the window, so no tile view may be in force.
    rd.aaFactor = 1;
    drawOverlay(rd);
    drawCanvasMask(rd);

    if (mShowHistogram) {
        Histogram histogram;
        ZonelList* cells = getAllEditableZonels();
        const ZonelListScope emptied(cells);
        histogram.fromData(cells ? &cells->zonels : nullptr);
        histogram.draw();
    }
    Util::checkGLErrors(__FILE__, __LINE__, "draw");
}

RenderData ZonelApp::getCurrentRenderData() {
    RenderData rd;
    rd.aaFactor = (Prefs::instance().previewAA && !mTurbo) ? gaaa : 1;
    // Rounded down so that the tiles divide the frame evenly: with two tiles per axis a 1921 pixel
    // window gives a 1920 pixel frame.
    rd.width = mWindowWidth - mWindowWidth % rd.aaFactor;
    rd.height = mWindowHeight - mWindowHeight % rd.aaFactor;
    rd.zoom = mData.zoom;
    rd.panX = mData.panX;
    rd.panY = mData.panY;
    rd.lineWidth = mData.gridDisabled ? 0.0f : mData.outlineWidth;
    rd.exporting = false;
    // The lit-up grid replaces an absent one, so it is considered just when no grid line has a
    // width, and amounts up to 0.05 count as none.
    if (rd.lineWidth == 0.0f && mLightupAmount > 0.05f) {
        rd.lightUpGrid = true;
        rd.lightUpAmount = mLightupAmount;
    } else {
        rd.lightUpGrid = false;
        rd.lightUpAmount = 1.0f;
    }
    rd.texturing = mData.Zonturing;
    rd.noPixelSnap = true;
    rd.aaPassX = rd.aaPassY = 0;
    rd.onScreen = true;
    rd.canvasColor = transparentCanvas(mData.canvasType) ? QMath::Vec4() : getCanvasColor();
    rd.noTextures = rd.directGlow = rd.glowOnly = rd.applyCanvasMask = false;
    // Transparency runs from 0 to 255 and is turned round: 0 gives opacity 1, 51 gives 0.8 and 255
    // gives 0.
    rd.opacity = 1.0f - mData.ZonelTransparency / 255.0f;
    rd.turbo = mTurbo;
    if (!mTurbo) turboCheck();
    CHECK_GL_ERRORS();
    return rd;
}

// ---- Full redraw into the frame buffers -------------------------------------------------------

bool ZonelApp::drawToFBO(RenderData rd) {
    // Becomes true after the first completed redraw, so despite its name false marks the first
    // draw. Until then the steps are logged, which shows how far a failing start got.
    static bool firstDraw = false;
    Loggin& log = Loggin::instance();
    GLContextResources& set = mContexts[mCurrentContext];
    // The four buffers are needed together; false tells the callers that no new frame exists.
    if (!set.zonelFBO || !set.aaFBO || !set.combinedFBO || !set.glowFBO) return false;
    auto trace = [&](int line) {
        if (!firstDraw) log(LogLevel::Info, "First Draw:  line %i\n", line);
    };
    auto traceStatus = [&](int line, TamFBO* fbo) {
        if (!firstDraw) log(LogLevel::Info, "First Draw:  line %i, FBO status:  %s\n", line, fbo->getStatusString().c_str());
    };

    trace(__LINE__);
    // Whatever this draws into the surface's frame buffers, the frame kept for partial redraws
    // is gone (the document preview draws into its own).
    if (!gRenderingPreview) FrameKeeper::instance().forget();
    // Tested before any buffer is resized, so a refused size leaves the previous frame's buffers
    // as they were.
    const int limit = RenderSeams::maxFrameSize();
    if (limit < rd.width || limit < rd.height || rd.width <= 0 || rd.height <= 0) {
        std::printf("Max FBO size is %i x %i and we're trying to draw to a bigger one (%i x %i)\n", limit, limit,
                    rd.width, rd.height);
        return false;
    }
    const int aa = std::max(1, rd.aaFactor);
    rd.aaFactor = aa;

    // zonelFBO collects the finished tiles, aaFBO holds the tile being drawn and combinedFBO takes
    // the composite. The three have the same size, so a tile is drawn as large as the whole frame
    // and then shrunk.
    set.zonelFBO->setSize(rd.width, rd.height);
    set.aaFBO->setSize(rd.width, rd.height);
    set.combinedFBO->setSize(rd.width, rd.height);
    trace(__LINE__);
    const Clock::time_point start = Clock::now();
    const bool opaque = opaqueCanvas(mData.canvasType) && !rd.glowOnly;
    const QMath::Vec4 canvas = getCanvasColor();

    // With two tiles per axis the scene is drawn four times, and each result is reduced to a
    // quarter of the frame. One final pixel then averages 2 x 2 drawn ones through the linear
    // filter, which is what smooths the edges.
    for (int x = 0; x < aa; ++x) {
        for (int y = 0; y < aa; ++y) {
            ScopedBlock panel("Draw single panel");
            rd.aaPassX = x;
            rd.aaPassY = y;

            set.aaFBO->enable();
            set.aaFBO->capture(0);
            traceStatus(__LINE__, set.aaFBO);
            // The canvas colour goes in with alpha 0: blended cell edges then mix towards the
            // canvas instead of black, while the alpha still says that no cell is there.
            if (opaque)
                glClearColor(canvas.r, canvas.g, canvas.b, 0.0f);
            else
                glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            drawScene(rd);
            glClear(GL_DEPTH_BUFFER_BIT);
            set.aaFBO->disable();

            set.zonelFBO->enable();
            set.zonelFBO->capture(0);
            traceStatus(__LINE__, set.zonelFBO);
            // A clear ignores the viewport and would wipe tiles already placed, so zonelFBO is
            // cleared just before the first one.
            if (x == 0 && y == 0) {
                glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
            // Plain copying. With the usual blending the colours would be multiplied by their
            // alpha and mixed with what is below.
            glBlendFunc(GL_ONE, GL_ZERO);
            drawFBOToViewport(set.aaFBO, rd.width, rd.height, aa, x, y, 1.0f);
            glClear(GL_DEPTH_BUFFER_BIT);
            set.zonelFBO->disable();
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
    // Waits for the GPU; without it the clock would measure how long it took to hand over the
    // commands, not to draw.
    glFinish();
    const double scene = RenderSeams::passSeconds(RenderSeams::Pass::Scene, 1, secondsSince(start));
    // A running average that moves three tenths of the way to the new time: from 0.010 s a frame
    // of 0.020 s leads to 0.013 s, so one slow frame does not upset the adaptation.
    mSceneTime += 0.3f * (static_cast<float>(scene) - mSceneTime);
    trace(__LINE__);

    // The tiles are joined now, so glow and composite treat the frame as one. The view is set up
    // again because copying the last tile replaced the matrices.
    rd.aaPassX = rd.aaPassY = 0;
    rd.aaFactor = 1;
    if (ZonelDrawer* drawer = getCurrentDrawer()) drawer->setupView(rd);

    if (rd.noTextures) {
        // Its texture attached first: until a glow pass has drawn into it, the frame buffer has
        // nothing to clear, and clearing it would be an invalid framebuffer operation.
        set.glowFBO->enable();
        set.glowFBO->capture(0);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        set.glowFBO->disable();
    } else {
        drawGlow(rd);
    }
    trace(__LINE__);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Comes last, as it reads both zonelFBO and glowFBO.
    finishRender(rd);
    trace(__LINE__);
    CHECK_GL_ERRORS();
    firstDraw = true;
    return true;
}

void ZonelApp::drawScene(RenderData rd) {
    if (rd.zoom < 1.0f) {
        std::printf("****Skip drawscene because view is too low (%.2f)\n", double(rd.zoom));
        return;
    }
    // A glow-only frame leaves the tile as it was cleared, so nothing but the glow reaches the
    // composite.
    if (rd.glowOnly) return;
    ZonelDrawer* drawer = getCurrentDrawer();
    // A frame without textures needs a mode that supports SVG; when the current one does not, the
    // first mode draws it instead.
    if (drawer && !drawer->supportsSVG() && rd.noTextures && !mDrawers.empty()) drawer = mDrawers.front();
    if (drawer) drawer->drawScene(rd);
    CHECK_GL_ERRORS();
}

void ZonelApp::drawGlow(RenderData rd) {
    Loggin& log = Loggin::instance();
    GLContextResources& set = mContexts[mCurrentContext];
    float g = mGlowTime;
    const float t = g + mSceneTime;
    // The glow's part of the whole frame time, guarded against the first frame, when both averages
    // may be 0.
    const float share = t > 0.0f ? g / t : 0.0f;

    if (!mTurbo) turboCheck();
    // Adapts the factor from the averages of earlier frames, before this frame's glow is drawn.
    // Exports use a fixed factor and must not disturb it.
    if (!mData.glowDisabled && !rd.exporting) {
        // In turbo the limits are halved, so the glow has to be cheaper still before a finer one
        // is tried.
        const float lowShare = mTurbo ? 0.035f : 0.07f;
        const float lowTime = mTurbo ? 0.0075f : 0.015f;
        // Two limits: above 0.05 s the glow is too slow if it also takes over 30 percent of the
        // frame, above 0.1 s it is too slow in any case. A glow of 0.06 s beside a scene of 0.1 s
        // has a share of 0.375 and counts as too slow.
        auto tooSlow = [&](float glow) {
            const float total = glow + mSceneTime;
            const float part = total > 0.0f ? glow / total : 0.0f;
            return (glow > 0.05f && part > 0.3f) || glow > 0.1f;
        };
        // Twice the resolution is up to four times the glow's pixels. A finer glow that would be
        // too slow at once is not tried: it would be made coarser again by the next full redraw,
        // and the factor would swing between two levels for as long as frames are drawn (a
        // large picture, whose slow scene keeps the glow's share small, did so while idle).
        // The margin keeps the measured times' noise from starting a swing.
        const bool finerFits = !tooSlow(4.0f * 1.2f * g);
        // Starting from 1 the factor goes through 2 and 4 to 8 and stops there, as 8 is past the
        // limit of 7.
        if (tooSlow(g) && mGlowDownsample <= 7) {
            mGlowDownsample *= 2;
            log(LogLevel::Echo, "Decreasing glow sampling to %i (avg draw:  %.4f ms), %.2f%%\n", mGlowDownsample,
                double(g * 1000.0f), double(share * 100.0f));
            // The average follows slowly, so it is moved at once towards what the new factor
            // should cost. Otherwise the old time would trigger the same step again in the next
            // frames.
            g *= 0.5f;
        } else if ((share < lowShare || g < lowTime) && mGlowDownsample >= 2 && finerFits) {
            mGlowDownsample /= 2;
            log(LogLevel::Echo, "Increasing glow sampling to %i (avg draw:  %.4f ms, %.2f%%)\n", mGlowDownsample,
                double(g * 1000.0f), double(share * 100.0f));
            g *= 2.0f;
        }
        mGlowTime = g;
    }

    if (Prefs::instance().hqGlow && !mTurbo) turboCheck();
    int f = glowFactorFor(rd);
    // Drawn straight into the window, the glow has no smaller buffer to be enlarged from, so it
    // uses full resolution.
    if (rd.directGlow) f = 1;
    if (f <= 0) return;
    if (rd.zoom < 1.0f) {
        std::printf("****Skip drawGlow because view is too low\n");
        return;
    }

    const Clock::time_point start = Clock::now();
    if (!rd.directGlow && set.glowFBO) {
        // Rounded up so that the last columns and rows are covered too: a frame 1001 pixels wide
        // at factor 4 gets 251 glow pixels, where rounding down would cover 1000.
        set.glowFBO->setSize(ceilDiv(rd.width, f), ceilDiv(rd.height, f));
        set.glowFBO->enable();
        set.glowFBO->capture(0);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The drawer gets the full frame size together with the factor; the reduced size exists just
    // in glowFBO.
    if (ZonelDrawer* drawer = getCurrentDrawer())
        drawer->drawGlow(rd.width, rd.height, rd.zoom, rd.panX, rd.panY, rd.exporting, f, rd.directGlow);
    if (!rd.directGlow && set.glowFBO) set.glowFBO->disable();
    glFinish();
    // An export's size and factor differ from the canvas's, so its time stays out of the average
    // that drives the adaptation.
    if (!rd.exporting) {
        const double glow = RenderSeams::passSeconds(RenderSeams::Pass::Glow, f, secondsSince(start));
        // Follows more slowly than the scene's average: a tenth of the difference per frame.
        mGlowTime += 0.1f * (static_cast<float>(glow) - mGlowTime);
    }
    CHECK_GL_ERRORS();
}

// ---- The composite ------------------------------------------------------------------------------

void ZonelApp::finishRender(RenderData rd) {
    static bool firstDraw = false;
    Loggin& log = Loggin::instance();
    GLContextResources& set = mContexts[mCurrentContext];
    TamFBO* zonel = set.zonelFBO;
    TamFBO* glow = set.glowFBO;
    TamFBO* combined = set.combinedFBO;
    if (!zonel || !glow || !combined) return;
    if (!mTurbo) turboCheck();

    const bool opaque = opaqueCanvas(mData.canvasType);
    const bool imageCanvas = mData.canvasType == ImageColor || mData.canvasType == ImageTransparent;
    const QMath::Vec4 canvas = getCanvasColor();
    ZonelDrawer* drawer = getCurrentDrawer();

    if (shadersLoaded() && set.hdrShader) {
        // Sized after zonelFBO rather than rd, so that the composite matches the cell layer pixel
        // for pixel.
        combined->setSize(zonel->width, zonel->height);
        combined->enable();
        combined->capture(0);
        glDisable(GL_DEPTH_TEST);
        TamShader* shader = set.hdrShader;
        shader->enable();

        QMath::Matrix matrix = getPostProcessMatrix(-108.0f);
        // The sampler values are texture units: the cell layer on 0, the glow on 1 and the canvas
        // image on 2. The binds below have to match them.
        shader->setIntParameter("inputTex", 0);
        shader->setMatrixParameter("colorMatrix", matrix.m);
        shader->setFloatParameter("saturation", 1.0f);
        // Glow-only frames are set on opaque black whatever the canvas type; a transparent canvas
        // passes a colour that adds nothing.
        if (rd.glowOnly)
            shader->setFloat4Parameter("canvasColor", 0.0f, 0.0f, 0.0f, 1.0f);
        else if (transparentCanvas(mData.canvasType))
            shader->setFloat4Parameter("canvasColor", 0.0f, 0.0f, 0.0f, 0.0f);
        else
            shader->setFloat4Parameter("canvasColor", canvas.r, canvas.g, canvas.b, 1.0f);
        shader->setFloatParameter("testMode", mShaderTestMode ? 1.0f : 0.0f);
        shader->setIntParameter("glowTex", 1);
        shader->setIntParameter("canvasTex", 2);
        shader->setInt2Parameter("viewportSize", zonel->width, zonel->height);
        shader->setIntParameter("glowSizeFactor", std::max(1, glowFactorFor(rd)));
        shader->setFloatParameter("zonelOpacity", 1.0f - mData.ZonelTransparency / 255.0f);
        shader->setFloatParameter("SDRConversionAmount", mUseHDR ? 1.0f : 0.0f);
        // An inverted glow is taken away instead of added, as the reversed subtraction does in the
        // fixed-function path.
        shader->setFloatParameter("glowMult", mData.glowInvert ? -1.0f : 1.0f);

        const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(glow->textureTarget, glow->getTexID());
        glTexParameteri(glow->textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(glow->textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // With a black, fully transparent border, samples beyond the glow's edge add nothing;
        // clamping to the edge would smear its outermost pixels outwards.
        glTexParameteri(glow->textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(glow->textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        glTexParameterfv(glow->textureTarget, GL_TEXTURE_BORDER_COLOR, border);
        if (imageCanvas) {
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_2D, set.canvasTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        }
        // drawFBOToViewport binds the cell layer to whichever unit is active, so unit 0 has to be
        // active again before the call.
        glActiveTexture(GL_TEXTURE0);

        // The shader does the mixing, so its result is written unblended, alpha included.
        glBlendFunc(GL_ONE, GL_ZERO);
        if (opaque)
            glClearColor(canvas.r, canvas.g, canvas.b, 1.0f);
        else
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        drawFBOToViewport(zonel, zonel->width, zonel->height, 1, 0, 0, 1.0f);

        shader->disable();
        // Units 2 and 1 are released and unit 0 is left active, because the fixed-function drawing
        // that follows binds its textures without choosing a unit.
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(glow->textureTarget, 0);
        glDisable(glow->textureTarget);
        glActiveTexture(GL_TEXTURE0);

        if (rd.applyCanvasMask && drawer) {
            // The full-frame quad replaced the matrices, and the mask is drawn in the drawer's
            // coordinates.
            drawer->setupView(rd);
            drawCanvasMask(rd);
        }
        combined->disable();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (!firstDraw) {
            log(LogLevel::Info, "DRAWING WITH SHADERS:  line %i\n", __LINE__);
            log(LogLevel::Info, "First Draw:  line %i\n", __LINE__);
        }
        firstDraw = true;
        CHECK_GL_ERRORS();
        return;
    }

    // Fixed-function composite.
    if (!firstDraw) log(LogLevel::Info, "DRAWING WITHOUT SHADERS\n");
    firstDraw = true;
    combined->setSize(zonel->width, zonel->height);
    combined->enable();
    combined->capture(0);
    const bool opaqueResult = opaque || rd.glowOnly;
    if (rd.glowOnly)
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    else if (opaque)
        glClearColor(canvas.r, canvas.g, canvas.b, 1.0f);
    else
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);

    // The cell layer is copied first, colour and alpha, as the base that the glow is then added
    // to.
    glBlendFunc(GL_ONE, GL_ZERO);
    drawFBOToViewport(zonel, zonel->width, zonel->height, 1, 0, 0, 1.0f);

    // The glow is added to (or, inverted, taken from) the colour only: the picture's alpha is
    // the cell layer's, or opaque below.
    if (mData.glowInvert) RenderGL::blendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    glBlendFunc(GL_ONE, GL_ONE);
    // With alpha writes off, the glow brightens the colour without making a transparent canvas
    // opaque around the cells.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    drawFBOToViewport(glow, zonel->width, zonel->height, 1, 0, 0, 1.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Colour is added again, while alpha takes the larger of source and destination: 0.4 drawn
    // over 0.7 leaves 0.7. GL_MAX ignores the blend factors.
    RenderGL::blendEquationSeparate(GL_FUNC_ADD, GL_MAX);

    if (opaqueResult) {
        // Opaque canvases and glow-only frames are opaque wherever no cell was drawn, too.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // A clear obeys the colour mask, so this sets alpha to 1 over the whole frame and leaves
        // the colours alone.
        glClear(GL_COLOR_BUFFER_BIT);
        // Masks stay in force until changed; without this the later drawing would reach nothing
        // but alpha.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (rd.applyCanvasMask && drawer) {
        drawer->setupView(rd);
        drawCanvasMask(rd);
    }
    combined->disable();
    RenderGL::blendEquationSeparate(GL_FUNC_ADD, GL_MAX);
    CHECK_GL_ERRORS();
}

// ---- Without frame buffers --------------------------------------------------------------------

void ZonelApp::drawToScreen(RenderData rd) {
    // Tiles need buffers to be collected in, so the window path draws the scene in one pass.
    rd.aaFactor = 1;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const Clock::time_point start = Clock::now();
    drawScene(rd);
    const double scene = RenderSeams::passSeconds(RenderSeams::Pass::Scene, 1, secondsSince(start));
    // Half the difference per frame, a quicker average than the one drawToFBO keeps.
    mSceneTime += 0.5f * (static_cast<float>(scene) - mSceneTime);
    // A frame without textures (an SVG's preview) has no glow, as in the frame buffers.
    if (rd.noTextures) return;
    rd.directGlow = true;
    // The scene's depth values must not hide the glow, which is drawn over the same places.
    glClear(GL_DEPTH_BUFFER_BIT);
    drawGlow(rd);
}

// Draws the used part of a frame's texture into tile (passX, passY) of an aaFactor x aaFactor grid
// on the viewport; factor 1 fills it. Viewport and matrices are replaced and not put back, the
// blend state is the caller's, and a null frame draws nothing.
void ZonelApp::drawFBOToViewport(TamFBO* fbo, int width, int height, int aaFactor, int passX, int passY,
                                 float alpha) {
    if (!fbo) return;
    const int aa = std::max(1, aaFactor);
    bindFrameTexture(fbo);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    float s = 1.0f;
    float t = 1.0f;
    // Rectangle textures are addressed in texels, the others from 0 to 1.
    if (fbo->textureTarget == GL_TEXTURE_RECTANGLE_ARB) {
        s = static_cast<float>(fbo->width);
        t = static_cast<float>(fbo->height);
    } else if (fbo->allocatedWidth > 0 && fbo->allocatedHeight > 0) {
        // The texture may be larger than the frame in it: 600 used columns of 1024 end at 0.586,
        // and going on to 1 would show stale columns.
        s = static_cast<float>(fbo->width) / fbo->allocatedWidth;
        t = static_cast<float>(fbo->height) / fbo->allocatedHeight;
    }
    // With two tiles per axis, pass 1 covers 0.5 to 1.0 and pass 0 the half before it, so the
    // tiles meet without a gap.
    const float x0 = static_cast<float>(passX) / aa;
    const float x1 = static_cast<float>(passX + 1) / aa;
    const float y0 = static_cast<float>(passY) / aa;
    const float y1 = static_cast<float>(passY + 1) / aa;
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x0, y0);
    glTexCoord2f(s, 0.0f);
    glVertex2f(x1, y0);
    glTexCoord2f(s, t);
    glVertex2f(x1, y1);
    glTexCoord2f(0.0f, t);
    glVertex2f(x0, y1);
    glEnd();
    glDisable(fbo->textureTarget);
}

// ---- Frames into memory -----------------------------------------------------------------------

unsigned char* ZonelApp::drawToBuffer(RenderData rd) {
    Loggin& log = Loggin::instance();
    ZonelDrawer* drawer = getCurrentDrawer();
    const QMath::Vec3 topLeft = drawer ? drawer->getExportTopLeft() : QMath::Vec3();
    // Turns the fraction into document units: 800 pixels at zoom 10 span 80 units, so 0.5 gives
    // -40, less the export's left edge. The vertical sign is opposite because y points up.
    rd.panX = -(rd.width / rd.zoom) * rd.panX - topLeft.x;
    rd.panY = (rd.height / rd.zoom) * rd.panY - topLeft.y;
    if (mData.gridDisabled) rd.lineWidth = 0.0f;
    rd.onScreen = false;

    // A size of 0 bytes stands for dimensions that cannot be rendered, and it is tested before
    // anything is allocated or any GL state is changed.
    const std::size_t bytes = ImageLimits::bufferBytes(rd.width, rd.height);
    if (bytes == 0) {
        log(LogLevel::Warn, "Can't render a %i x %i frame into memory\n", rd.width, rd.height);
        return nullptr;
    }
    // Zeroed, so that a frame the GL refuses to render comes back empty, never uninitialised.
    unsigned char* buffer = new (std::nothrow) unsigned char[bytes]();
    if (!buffer) {
        log(LogLevel::Error, "Couldn't allocate %zu bytes for a %i x %i frame\n", bytes, rd.width, rd.height);
        return nullptr;
    }

    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // Rows are packed without gaps. Under an alignment of 8, a row of 3 pixels, 12 bytes, would be
    // padded to 16 and the read would run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!usingFBOs()) {
        rd.aaFactor = 1;
        log(LogLevel::Info, "using the framebuffer to export\n");
        RenderTarget::bindWindow();
        glViewport(0, 0, rd.width, rd.height);
        const QMath::Vec4 canvas = getCanvasColor();
        if (opaqueCanvas(mData.canvasType) && !rd.glowOnly)
            glClearColor(canvas.r, canvas.g, canvas.b, 1.0f);
        else
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawToScreen(rd);
        // In this path nothing else applies the mask; with frame buffers finishRender has done it
        // already.
        if (rd.applyCanvasMask) drawCanvasMask(rd);
        // OpenGL delivers the bottom row first, so the buffer holds the picture from the bottom
        // up.
        glReadPixels(0, 0, rd.width, rd.height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    } else if (drawToFBO(rd)) {
        TamFBO* combined = mContexts[mCurrentContext].combinedFBO;
        // drawToFBO leaves combinedFBO disabled, so it is enabled again as the source of the read.
        combined->enable();
        glReadPixels(0, 0, rd.width, rd.height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
        combined->disable();
    }
    // The setting is global to the context, so the former value is put back for other readers.
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    CHECK_GL_ERRORS();

    // The canvas must be drawn again in its own frame buffers; not after a document preview,
    // which leaves them alone.
    if (!gRenderingPreview) {
        if (Prefs::instance().allowTurboMode) mTurboTimer = 0.1f;
        mNeedsRedraw = true;
    }
    return buffer;
}

// Replaces the stored preview, which the app owns. If rendering gives no buffer, mPreview is null
// and both sizes are 0, so pointer and sizes never disagree.
void ZonelApp::updatePreview() {
    if (mPreview) {
        Loggin::instance()(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "mPreview.buffer", addressOf(mPreview),
                           "updatePreview");
        delete[] mPreview;
        mPreview = nullptr;
    }
    int width = 0;
    int height = 0;
    mPreview = drawPreview(256, width, height);
    mPreviewWidth = mPreview ? width : 0;
    mPreviewHeight = mPreview ? height : 0;
    mPreviewAge = 0.0f;
}

// Renders the document to fit a square of the given size and reports the real size in width and
// height. The caller owns the returned buffer, as with drawToBuffer.
unsigned char* ZonelApp::drawPreview(int size, int& width, int& height) {
    // With frame buffers the preview is rendered into its own (PreviewTargets below) and the
    // canvas keeps its frame; without, it is drawn in the window, which must be drawn again.
    if (!usingFBOs()) Util::redrawMainViewport(true, false);
    int target = size;
    if (size > 512 && !usingFBOs()) target = 512;
    const QMath::Vec3 size100 = exportSizeFor(*this, 100.0f);
    const float aspect = size100.y > 0.0f ? size100.x / size100.y : 1.0f;
    // The zoom has to satisfy both sides. A picture twice as wide as high, for 256 pixels, may be
    // 128 high by its width and 256 by its height; the smaller zoom wins, giving about 256 x 128.
    float zoom = std::min(1024.0f, zoomForCanvasPixelHeight(*this, target / aspect));
    // Cut down to a whole zoom so that the picture does not outgrow the target, but not below 1,
    // where drawScene and drawGlow skip their work.
    zoom = std::max(1.0f, std::trunc(zoom));
    zoom = std::min(zoom, std::trunc(zoomForCanvasPixelHeight(*this, static_cast<float>(target))));
    zoom = std::max(zoom, 1.0f);
    const QMath::Vec3 extent = exportSizeFor(*this, zoom);
    width = static_cast<int>(extent.x);
    height = static_cast<int>(extent.y);
    Loggin::instance()(LogLevel::Echo, "draw preview at %i, %i, zoom = %i\n", width, height, static_cast<int>(zoom));

    // A large canvas comes out at under a few pixels a cell. Its grid lines would be slivers
    // thinner than a pixel, each drawn whole where it happens to cover a pixel's centre and not
    // at all elsewhere, so they would beat against the pixel grid into stripes; such a picture
    // is drawn at its own size as with the grid hidden, and a flat area stays flat.
    constexpr float kFewCellPixels = 3.0f;
    // An empty crop counts as one cell, which keeps the divisions below away from zero.
    const int columns = std::max(1, mData.cropX1 - mData.cropX0);
    const int rows = std::max(1, mData.cropY1 - mData.cropY0);
    const float cellPixels = std::min(extent.x / float(columns), extent.y / float(rows));

    RenderData rd;
    rd.width = width;
    rd.height = height;
    rd.zoom = zoom;
    // Fractions, not document units: drawToBuffer converts them, and a half centres the picture.
    rd.panX = 0.5f;
    rd.panY = 0.5f;
    // 100 columns in 256 pixels leave 2.56 pixels a cell, below the limit of 3, so the lines are
    // dropped.
    rd.lineWidth = cellPixels < kFewCellPixels ? 0.0f : 0.05f;
    rd.aaFactor = 1;
    rd.exporting = true;
    rd.texturing = false;
    rd.noPixelSnap = false;
    rd.canvasColor = QMath::Vec4();
    rd.noTextures = rd.directGlow = rd.glowOnly = rd.applyCanvasMask = false;
    rd.opacity = 1.0f;
    rd.lightUpAmount = 1.0f;
    rd.turbo = false;
    if (!usingFBOs()) return drawToBuffer(rd);
    // Has to live until drawToBuffer has returned: the pixels are read from the exchanged buffers,
    // and the destructor swaps them back just after that.
    const PreviewTargets own(*this);
    return drawToBuffer(rd);
}

// ---- Canvas image ------------------------------------------------------------------------------

bool ZonelApp::hasCanvasImage() {
    return mData.mCanvasImageBuffer && (mData.canvasType == ImageColor || mData.canvasType == ImageTransparent);
}

// Fits the image into the export area without distorting it and centres it. The result packs the
// left edge, top edge, width and height into r, g, b and a.
QMath::Vec4 ZonelApp::getCanvasImageOriginAndSize() {
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!hasCanvasImage() || !drawer || mData.mCanvasImageWidth <= 0 || mData.mCanvasImageHeight <= 0)
        return QMath::Vec4();
    const QMath::Vec3 topLeft = drawer->getExportTopLeft();
    const QMath::Vec3 size = drawer->getExportSizeForResolution(1.0f);
    const float W = size.x;
    const float H = size.y;
    const float a = static_cast<float>(mData.mCanvasImageWidth) / static_cast<float>(mData.mCanvasImageHeight);
    // The area is wider than the image, so the height decides: an area of 20 x 10 and a square
    // image give 10 x 10, moved 5 to the right.
    if (H > 0.0f && W / H > a) return {topLeft.x + (W - a * H) * 0.5f, topLeft.y, a * H, H};
    // Here the width decides, and the image moves down by half the spare height; y points up,
    // hence the subtraction.
    return {topLeft.x, topLeft.y - (H - W / a) * 0.5f, W, W / a};
}

void ZonelApp::drawCanvasImage() {
    if (!hasCanvasImage()) return;
    const QMath::Vec4 placement = getCanvasImageOriginAndSize();
    const float x = placement.r;
    const float y = placement.g;
    const float w = placement.b;
    const float h = placement.a;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mContexts[mCurrentContext].canvasTexture);
    // Drawn smaller than it is, the image is sampled from its levels, as genCanvasTexture set it
    // up. The composite binds the same texture with plain linear filtering (finishRender), which
    // would otherwise hold for every later frame and export of the set: the first one after the
    // image came would be sampled from the levels and the later ones not.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Set at each drawing too, because finishRender leaves the same texture clamped to a border,
    // which would let the image fade out along its edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // The texture's t = 0 edge goes to the top, and the quad grows downwards from there.
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x, y);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x + w, y);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x + w, y - h);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x, y - h);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    Util::checkGLErrors(__FILE__, __LINE__, "drawCanvasImage");
}

// ---- Background pattern ------------------------------------------------------------------------

void ZonelApp::drawBackground() {
    // At least 1, since both values divide below.
    const float pw = static_cast<float>(std::max(1, mBGPatternWidth));
    const float ph = static_cast<float>(std::max(1, mBGPatternHeight));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mContexts[mCurrentContext].backgroundTexture);
    glDisable(GL_LIGHTING);
    glClear(GL_DEPTH_BUFFER_BIT);

    const float zoom = mData.zoom;
    // Just the remainder matters, as the pattern repeats: a pan of 70 pixels with a 32 pixel tile
    // leaves 6, which the step below turns into -26.
    float ox = std::fmod(mData.panX * zoom, pw);
    float oy = std::fmod(zoom * mData.panY, ph);
    // A pan or zoom that is not finite would make the whole quad vanish; the pattern then simply
    // starts at the corner.
    if (!std::isfinite(ox)) ox = 0.0f;
    if (!std::isfinite(oy)) oy = 0.0f;
    // Same phase, one period over: the tiles then always reach the left and top edges.
    if (ox > 0.0f) ox -= pw;
    // The vertical counterpart: y points up, so the first row has to start at or above the top
    // edge.
    if (oy < 0.0f) oy += ph;
    const int nx = mWindowWidth / static_cast<int>(pw);
    const int ny = mWindowHeight / static_cast<int>(ph);
    // One extra tile for the division's remainder and one for the shift. A window of 100 with 32
    // pixel tiles gets 5, reaching from -26 to 134.
    const float ex = static_cast<float>(nx + 2);
    const float ey = static_cast<float>(ny + 2);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(ox, oy, 0.0f);
    glTranslatef(-0.5f * mWindowWidth, 0.5f * mWindowHeight, 0.0f);
    // One unit becomes one tile, so the quad's corners and its texture coordinates use the same
    // numbers.
    glScalef(pw, ph, 1.0f);
    auto quad = [&](float z, float repeat) {
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(0.0f, 0.0f, z);
        glTexCoord2f(ex * repeat, 0.0f);
        glVertex3f(ex, 0.0f, z);
        glTexCoord2f(ex * repeat, ey * repeat);
        glVertex3f(ex, -ey, z);
        glTexCoord2f(0.0f, ey * repeat);
        glVertex3f(0.0f, -ey, z);
        glEnd();
    };
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    quad(0.0f, 1.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
    // While zooming in, a pattern ten times as fine fades in over the first. A speed of 0.02 gives
    // an alpha of 0.4, and from 0.05 on it is opaque.
    if (mZoomSpeed != 0.0f) {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f - std::max(0.0f, 1.0f - 20.0f * mZoomSpeed));
        quad(0.1f, 10.0f);
    }
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}

// ---- Tool overlay and canvas mask -------------------------------------------------------------

void ZonelApp::drawOverlay(RenderData rd) {
    ZonelDrawer* drawer = getCurrentDrawer();
    if (!drawer) return;
    drawer->setupView(rd);
    drawer->drawSelectionOutline();

    // The tool's feedback follows the pointer: where it has left the canvas it shows nothing.
    Zonel* cell = mPointerOverCanvas ? zonelUnderMouse() : nullptr;
    if (cell) {
        const int size = usingSingleZonelTool() ? 1 : getModifiedBrushSize();
        ZonelList* footprint = getZonelgon(cell, size);
        const ZonelListScope emptied(footprint);
        const float lw = 2.0f * rd.aaFactor;
        const float passColors[2] = {0.0f, 0.5f};
        const float passWidths[2] = {3.0f, 1.0f};
        for (int pass = 0; pass < 2; ++pass) {
            const float grey = passColors[pass];
            glColor4f(grey, grey, grey, 1.0f);
            glEnable(GL_LINE_SMOOTH);
            glEnable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glLineWidth(passWidths[pass]);
            if (mTool != GridPaint && mTool != GridPaintInverse) {
                // The footprint's edges in the pass's colour, not the grid's: over the grid they
                // would not show.
                glLineWidth(lw);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                drawer->drawOutlines(footprint->zonels, QMath::Vec4(grey, grey, grey, 1.0f));
            } else {
                const int slot = drawer->lineIndexAtPos(getLocalMousePos());
                // -1 means that no grid line is near the pointer.
                if (slot != -1) {
                    // A slot is (row * ZONEL_WIDTH + col) * kLinesPerZonel + k; the divisions and
                    // remainders take it apart again.
                    const int index = slot / kLinesPerZonel;
                    const int k = slot % kLinesPerZonel;
                    const int col = index % ZONEL_WIDTH;
                    const int row = index / ZONEL_WIDTH;
                    QMath::Vec3 p0, p1, q0, q1;
                    drawer->getZonelLine(col, row, k, p0, p1, q0, q1);
                    const QMath::Vec3 c = drawer->getPosForZonel(col, row);
                    // The end points come relative to the cell, so its position is added before
                    // drawing.
                    p0 += c;
                    p1 += c;
                    // Scales 0 to 255 to 0 to 1; the sign chooses the side of the edge on which
                    // the line lies. The inverse tool and the outside setting each flip it, so
                    // together they cancel out.
                    float w = mGridLineWidth / 255.0f;
                    if (mTool == GridPaintInverse) w = -w;
                    if (mGridLinesOutside) w = -w;
                    if (mGridToolMode == EraseLines) {
                        const signed char existing =
                            (mLineWidths && static_cast<std::size_t>(slot) < lineSlotCount()) ? mLineWidths[slot] : 0;
                        // Erasing marks the side where the existing line lies, at a fixed width;
                        // with no line there the width is 0 and the quad has no area.
                        w = existing < 0 ? -0.25f : (existing > 0 ? 0.25f : 0.0f);
                        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
                        glBegin(GL_QUADS);
                    } else {
                        glBegin(GL_LINE_STRIP);
                    }
                    // The width is laid off along q0 and q1 from the two ends. The four points
                    // form an open bracket as a line strip and a filled strip as a quad.
                    const QMath::Vec3 a = p0 + q0 * w;
                    const QMath::Vec3 b = p1 + q1 * w;
                    glVertex3f(a.x, a.y, a.z);
                    glVertex3f(p0.x, p0.y, p0.z);
                    glVertex3f(p1.x, p1.y, p1.z);
                    glVertex3f(b.x, b.y, b.z);
                    glEnd();
                }
            }
        }

        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        const QMath::Vec3 mouse =
            (mTool == ColorDrop && hasCanvasImage()) ? getRawLocalMousePos() : getLocalMousePos();
        glTranslatef(mouse.x / 0.866025404f, -mouse.y, 0.0f);
        // Cancels the view's zoom, so the cross keeps its size on screen: at zoom 20 an arm of 30
        // shrinks to 1.5 units, which is again 30 pixels.
        const float inverse = rd.zoom != 0.0f ? 1.0f / rd.zoom : 1.0f;
        glScalef(inverse, inverse, 1.0f);
        glLineWidth(lw);
        if (mTool == ColorDrop) {
            glColor4f(mForegroundColor.x, mForegroundColor.y, mForegroundColor.z, 1.0f);
            glBegin(GL_LINES);
            glVertex2f(-30.0f, 0.0f);
            glVertex2f(30.0f, 0.0f);
            glVertex2f(0.0f, -30.0f);
            glVertex2f(0.0f, 30.0f);
            glEnd();
        }
        glPopMatrix();
    }
    CHECK_GL_ERRORS();
}

// Draws in whatever view is in force. finishRender calls setupView just before, and in a paint
// drawOverlay has done so.
void ZonelApp::drawCanvasMask(RenderData rd) {
    glProfCheckpoint("Canvas Mask");
    if (ZonelDrawer* drawer = getCurrentDrawer()) drawer->drawCanvasMask(rd);
    Util::checkGLErrors(__FILE__, __LINE__, "drawCanvasMask");
}
