/*
 * Gives tests an OpenGL compatibility context with no window, whose screen is a framebuffer object
 * that can be drawn to and read back. GLTest builds a GLHarness for each test; its constructor
 * runs setUp, which first obtains the process-wide application and then makes surface, context and
 * framebuffer in that order. Failures travel as text, an empty string meaning success, so a test
 * can report why OpenGL was not available. The drawing and query helpers act on whichever context
 * and framebuffer are current, while the pixel readers take the framebuffer to read.
 */
#include "support/GLHarness.h"

#include "foundation/AppEnvironment.h"
#include "foundation/UtilGL.h"
#include "foundation/TypedNumbers.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QSurfaceFormat>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace zt {

namespace {

std::string glText(GLenum name) {
    // glGetString gives null when it fails, for instance with no current context, and a
    // std::string must not be built from null.
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "(none)";
}

}  // namespace

// Success is remembered in made and returned at once by later calls. A failure is not: the next
// call tries again, so it can succeed once DISPLAY has been set.
QApplication* application(std::string* failure) {
    static QApplication* made = nullptr;
    static std::string why;
    if (made) return made;
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        made = qobject_cast<QApplication*>(existing);
        if (!made) why = "an application object without widgets already exists";
    } else {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const char* display = std::getenv("DISPLAY");
        // An unset or empty platform counts as X11, as does any value beginning with "xcb";
        // "offscreen" does not. The check comes before the constructor because QApplication ends
        // the process when its platform plugin cannot reach a display, which would take the
        // remaining tests with it.
        const bool x11 = !platform || !*platform || std::string(platform).rfind("xcb", 0) == 0;
        if (x11 && (!display || !*display)) {
            why = "no X display (DISPLAY is not set): run the GL tests under xvfb-run";
        } else {
            // Mesa's on-disk shader cache (kept in the account's home, whatever HOME says) skips
            // compiles it has seen in earlier runs, and with them their info logs. Tests leave the
            // user's cache alone: they use one only when the run names a folder of its own
            // (scripts/test does, as llvmpipe's compiles are a good part of every GL test).
            if (!std::getenv("MESA_SHADER_CACHE_DIR")) setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
            prepareApplicationEnvironment();
            // QApplication keeps references to argc and argv, so they are static to outlive this
            // call.
            static int argc = 1;
            static char name[] = "zonels_test";
            static char* argv[] = {name, nullptr};
            made = new QApplication(argc, argv);  // lives as long as the process
            finishApplicationSetup();
            Util::installTypedNumberLimiter(*made);
        }
    }
    if (!made && failure) *failure = why;
    return made;
}

std::ostream& operator<<(std::ostream& out, const Rgba8& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

std::ostream& operator<<(std::ostream& out, const RgbaF& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// The tolerance applies to each channel separately and is inclusive: with tolerance 2, a channel
// of 102 matches 100 and 103 does not.
testing::AssertionResult pixelNear(const Rgba8& actual, const Rgba8& expected, int tolerance) {
    const int diffs[] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b, actual.a - expected.a};
    for (int d : diffs) {
        if (std::abs(d) > tolerance)
            return testing::AssertionFailure() << "pixel " << actual << " is not within " << tolerance << " of "
                                               << expected;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult pixelNear(const RgbaF& actual, const RgbaF& expected, float tolerance) {
    const float diffs[] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b, actual.a - expected.a};
    for (float d : diffs) {
        if (!(std::fabs(d) <= tolerance))  // NaN fails too
            return testing::AssertionFailure() << "pixel " << actual << " is not within " << tolerance << " of "
                                               << expected;
    }
    return testing::AssertionSuccess();
}

GLHarness::GLHarness(int width, int height) : mWidth(width), mHeight(height) {
    mFailure = setUp();
    mReady = mFailure.empty();
}

// Returns at the first failing step. Whatever was made by then stays in the members, and the
// destructor releases it.
std::string GLHarness::setUp() {
    std::string why;
    if (!application(&why)) return why;
    if (mWidth <= 0 || mHeight <= 0) return "the screen size must be positive";

    // Surface and context share one format, since makeCurrent needs the two to be compatible.
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    mSurface = std::make_unique<QOffscreenSurface>();
    mSurface->setFormat(format);
    mSurface->create();
    if (!mSurface->isValid()) return "the offscreen surface could not be made";

    mContext = std::make_unique<QOpenGLContext>();
    mContext->setFormat(format);
    // Sharing must be chosen before create to take effect. The global share context may be null,
    // which gives a context that shares with none.
    mContext->setShareContext(QOpenGLContext::globalShareContext());
    if (!mContext->create()) return "no OpenGL context could be made (QOpenGLContext::create failed)";
    // The format is checked after create because the driver may grant something other than what
    // was asked for. drawQuad and the matrix calls below need the fixed-function pipeline, which a
    // core profile lacks.
    if (mContext->isOpenGLES()) return "the context is OpenGL ES; the program needs desktop OpenGL";
    if (mContext->format().profile() == QSurfaceFormat::CoreProfile)
        return "the context has a core profile; the program needs the compatibility profile";
    if (!mContext->makeCurrent(mSurface.get())) return "the OpenGL context could not be made current";
    // GLEW looks up its function pointers through the current context, so this follows
    // makeCurrent. Entry points the driver lacks stay null, which the next check relies on.
    if (!Util::initGLEW()) return "GLEW could not be initialised (see the WARN line in the log)";
    if (!glGenFramebuffers || !glGenRenderbuffers)
        return "this OpenGL has no framebuffer objects (" + glText(GL_VERSION) + ")";

    glGenRenderbuffers(1, &mColorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, mColorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, mWidth, mHeight);
    glGenRenderbuffers(1, &mDepthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, mDepthBuffer);
    // Depth and stencil are packed in one buffer, which is why mDepthBuffer is attached at both
    // points below.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, mWidth, mHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &mScreen);
    glBindFramebuffer(GL_FRAMEBUFFER, mScreen);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepthBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mDepthBuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::ostringstream text;
        text << "the harness's screen framebuffer is incomplete (status 0x" << std::hex << status << ")";
        return text.str();
    }

    bindScreen();
    // With both matrices at identity, vertex coordinates are clip coordinates, which fillViewport
    // depends on.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    clear(0, 0, 0, 0);
    // GL holds errors until they are read, so this one check also covers the buffer calls above.
    const std::string errors = takeErrors();
    if (!errors.empty()) return "setting up the screen raised GL errors: " + errors;
    return {};
}

GLHarness::~GLHarness() {
    // Deletes act on the current context, and another may have become current since. The function
    // pointers are tested too, because setUp may have stopped before GLEW loaded them.
    if (mContext && mContext->isValid() && mSurface && mContext->makeCurrent(mSurface.get())) {
        if (glDeleteFramebuffers && mScreen) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &mScreen);
        }
        if (glDeleteRenderbuffers) {
            if (mColorBuffer) glDeleteRenderbuffers(1, &mColorBuffer);
            if (mDepthBuffer) glDeleteRenderbuffers(1, &mDepthBuffer);
        }
        mContext->doneCurrent();
    }
    // The context goes before the surface it was made current on.
    mContext.reset();
    if (mSurface) mSurface->destroy();
    mSurface.reset();
}

bool GLHarness::makeCurrent() { return mContext && mSurface && mContext->makeCurrent(mSurface.get()); }

// Sets the viewport as well, since a test that drew to a framebuffer of another size may have
// changed it.
void GLHarness::bindScreen() {
    glBindFramebuffer(GL_FRAMEBUFFER, mScreen);
    glViewport(0, 0, mWidth, mHeight);
}

void GLHarness::clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GLHarness::drawQuad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y1);
    glEnd();
}

void GLHarness::fillViewport() { drawQuad(-1, -1, 1, 1); }

namespace {

// Reads a rectangle of the framebuffer with the given pixel type into out (4 values a pixel).
template <typename T>
std::vector<T> readPixels(GLuint framebuffer, int x, int y, int w, int h, GLenum type) {
    // A rejected rectangle gives an empty vector, which pixel8 and pixelF turn into their failure
    // values. The right and top edges are not checked here, so the caller keeps the rectangle
    // inside the framebuffer.
    if (w <= 0 || h <= 0 || x < 0 || y < 0) return {};
    std::vector<T> out(size_t(w) * size_t(h) * 4);
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    // Rows must be packed tightly to fit out. With an alignment of 8, a byte read 1 pixel wide and
    // 2 high would pad its first 4-byte row to 8 and write 12 bytes into a vector of 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, type, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    return out;
}

}  // namespace

std::vector<std::uint8_t> GLHarness::readBytes(GLuint framebuffer, int x, int y, int w, int h) const {
    return readPixels<std::uint8_t>(framebuffer, x, y, w, h, GL_UNSIGNED_BYTE);
}

std::vector<float> GLHarness::readFloats(GLuint framebuffer, int x, int y, int w, int h) const {
    return readPixels<float>(framebuffer, x, y, w, h, GL_FLOAT);
}

Rgba8 GLHarness::pixel8(GLuint framebuffer, int x, int y) const {
    const std::vector<std::uint8_t> p = readBytes(framebuffer, x, y, 1, 1);
    // No byte channel can be -1, so a failed read is distinct from every real pixel.
    if (p.size() < 4) return {-1, -1, -1, -1};
    return {p[0], p[1], p[2], p[3]};
}

RgbaF GLHarness::pixelF(GLuint framebuffer, int x, int y) const {
    const std::vector<float> p = readFloats(framebuffer, x, y, 1, 1);
    // NaN makes pixelNear fail whatever the tolerance.
    if (p.size() < 4) return {NAN, NAN, NAN, NAN};
    return {p[0], p[1], p[2], p[3]};
}

GLint GLHarness::boundFramebuffer() {
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return binding;
}

std::array<GLint, 4> GLHarness::viewport() {
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

GLint GLHarness::currentProgram() {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

std::string GLHarness::takeErrors() {
    std::string text;
    // Reading an error clears it, so the loop empties the queue. The limit of 32 guarantees an end
    // where glGetError keeps reporting one, as it can without a current context.
    for (int i = 0; i < 32; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        const GLubyte* name = gluErrorString(error);
        if (!text.empty()) text += ", ";
        text += name ? reinterpret_cast<const char*>(name) : "unknown GL error";
    }
    return text;
}

void GLTest::SetUp() {
    gl = std::make_unique<GLHarness>();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so bodies can use gl
    // unchecked.
    ASSERT_TRUE(gl->ready()) << "No OpenGL for this test: " << gl->failure();
}

void GLTest::TearDown() { gl.reset(); }

}  // namespace zt
