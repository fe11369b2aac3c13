// The canvas widget under Xvfb: which core calls its wheel and tablet events make (through a
// recording input), the paint gating with partial updates, a mouse drag that paints cells, and
// the program showing its canvas.
#include "core/render_fixture.h"

#include "core/Texturer.h"
#include "foundation/Profiler.h"
#include "mainwindow/GLWidget.h"
#include "support/Mouse.h"

#include <QApplication>
#include <QImage>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using rt::app;

struct Recorder : CanvasInput {
    std::vector<std::string> calls;
    bool left = false;

    void setShift(bool down) override { calls.push_back(down ? "shift" : "noshift"); }
    void setUsingTabletEraser(bool eraser) override { calls.push_back(eraser ? "eraser" : "pen"); }
    void setPenPressure(float) override { calls.push_back("pressure"); }
    void setPenPressureActive(bool) override {}
    void mouseMotion(int x, int y) override { calls.push_back("motion " + std::to_string(x) + " " + std::to_string(y)); }
    void mouseClick(bool right, bool down) override {
        calls.push_back(std::string(down ? "press" : "release") + (right ? " right" : ""));
        if (!right) left = down;
    }
    void mouseWheel(int dx, int dy) override { calls.push_back("wheel " + std::to_string(dx) + " " + std::to_string(dy)); }
    void keyboard(int key, bool down) override { calls.push_back("key " + std::to_string(key) + (down ? " down" : " up")); }
    bool leftButtonDown() override { return left; }

    bool has(const std::string& prefix) const {
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// The canvas goes before the process's exit handlers take Qt's thread data along.
struct CanvasCleanup : testing::Environment {
    void TearDown() override;
};

// The core started once, with a canvas widget shown in a window of its own.
class Canvas : public ::testing::Test {
protected:
    // One canvas for the whole run, as in the program: the core's GL objects belong to its
    // context.
    static std::unique_ptr<GLWidget>& canvas() {
        static std::unique_ptr<GLWidget> made;
        return made;
    }

    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        rt::environment();
        std::string why;
        if (!zt::application(&why)) return;
        app().earlyInit();
        app().init();
        canvas() = std::make_unique<GLWidget>();
        canvas()->resize(320, 240);
        canvas()->show();
        for (int i = 0; i < 200 && !canvas()->isValid(); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }


    void SetUp() override {
        std::string why;
        ASSERT_NE(zt::application(&why), nullptr) << why;
        widget = canvas().get();
        ASSERT_TRUE(widget && widget->isValid()) << "the canvas got no GL context";
        rt::writeSettings("");
        Prefs::instance().allowTurboMode = false;
        app().newFile();
        widget->mLastPressure = 0.0f;
        GLWidget::setInput(&recorder);
    }

    void TearDown() override { GLWidget::setInput(nullptr); }

public:
    static void dropCanvas() { canvas().reset(); }

protected:
    // Every canvas cell red (or empty), grid and glow off, so that a cell shows its own colour.
    static void makeRed(bool red) {
        DocData& d = app().docData();
        d.gridDisabled = true;
        d.glowDisabled = true;
        for (int row = d.cropY0; row < d.cropY1; ++row)
            for (int col = d.cropX0; col < d.cropX1; ++col) {
                Zonel& z = app().mZonels[col + row * ZonelApp::ZONEL_WIDTH];
                z.color[0] = red ? 255 : 0;
                z.color[1] = z.color[2] = 0;
                z.color[3] = red ? 255 : 0;
            }
    }

    // The widget pixel (y down) showing the centre of a cell.
    QPoint pixelOf(int col, int row) const {
        const ZonelApp& a = app();
        const QMath::Vec3 c = app().getPosForZonel(col, row);
        const float zoom = a.mData.zoom;
        const float x = (c.x + a.mData.panX) * zoom + a.mWindowWidth / 2;
        const float flippedY = (c.y + a.mData.panY) * zoom + a.mWindowHeight / 2;
        const qreal ratio = widget->devicePixelRatioF();
        return QPoint(static_cast<int>(x / ratio), static_cast<int>((a.mWindowHeight - flippedY) / ratio));
    }

    GLWidget* widget = nullptr;
    Recorder recorder;
};

void CanvasCleanup::TearDown() {
    GLWidget::setInput(nullptr);
    Canvas::dropCanvas();
}
testing::Environment* const gCleanup = testing::AddGlobalTestEnvironment(new CanvasCleanup);

TEST_F(Canvas, WheelStepsScrollTheView) {
    // The order matters: once a horizontal event was seen, Shift no longer turns a vertical
    // step sideways.
    const struct {
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    } steps[] = {
        {{0, 120}, Qt::NoModifier, "wheel 0 -120"},
        {{0, 120}, Qt::ShiftModifier, "wheel 120 0"},
        {{0, -240}, Qt::ShiftModifier, "wheel -240 0"},
        {{-60, 0}, Qt::NoModifier, "wheel -60 0"},     // horizontal: a trackpad
        {{0, 120}, Qt::ShiftModifier, "wheel 0 -120"},  // from now on Shift changes nothing
    };
    for (const auto& s : steps) {
        recorder.calls.clear();
        widget->mNeedsPaint = false;
        zt::wheel(widget, s.angle, s.modifiers);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0], s.expected);
        EXPECT_TRUE(widget->mNeedsPaint);
    }
}

class Tablet : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        widget->setAttribute(Qt::WA_UnderMouse, true);
        widget->setFocus();
    }

    void send(QPointF pos, float pressure, const QPointingDevice* device = nullptr) {
        QTabletEvent e(QEvent::TabletMove, device ? device : &pen, pos, widget->mapToGlobal(pos), pressure, 0.0f, 0.0f,
                       0.0f, 0.0, 0.0f, Qt::NoModifier, Qt::NoButton, Qt::NoButton);
        widget->tabletEvent(&e);
    }
    // As if the last processed event was `seconds` ago.
    void lastRefreshAgo(float seconds) { widget->mLastRefresh = quickprof::Profiler::processSeconds() - seconds; }

    QPointingDevice pen{"pen", 1001, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3};
    QPointingDevice eraser{"eraser", 1002, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
                           QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3};
};

TEST_F(Tablet, EventsAreThinnedExceptWhereThePenTouchesOrLifts) {
    lastRefreshAgo(1.0f);
    send({50, 50}, 0.5f);
    EXPECT_TRUE(widget->mTabletSeen);
    EXPECT_TRUE(recorder.has("press"));
    EXPECT_TRUE(recorder.has("motion"));

    recorder.calls.clear();
    lastRefreshAgo(0.010f);
    send({60, 50}, 0.6f);
    EXPECT_TRUE(recorder.calls.empty()) << "10 ms after the last with pressure on both: dropped";
    EXPECT_FLOAT_EQ(widget->mLastPressure, 0.5f);

    lastRefreshAgo(0.010f);
    send({60, 50}, 0.0f);
    EXPECT_TRUE(recorder.has("release")) << "a fall to zero is never dropped";
    EXPECT_FLOAT_EQ(widget->mLastPressure, 0.0f);

    recorder.calls.clear();
    lastRefreshAgo(1.0f);
    send({70, 50}, 0.3f, &eraser);
    EXPECT_TRUE(recorder.has("eraser"));
    EXPECT_TRUE(recorder.has("press"));
}

TEST_F(Tablet, PenLiftedOutsideTheCanvasEndsTheStroke) {
    lastRefreshAgo(1.0f);
    send({50, 50}, 0.5f);
    ASSERT_TRUE(recorder.left);

    // Lifted while outside the widget: released there, without a move to the outside point.
    recorder.calls.clear();
    lastRefreshAgo(1.0f);
    send({-40, 50}, 0.0f);
    EXPECT_EQ(recorder.calls, std::vector<std::string>({"pressure", "release"}));
    EXPECT_FALSE(recorder.left);

    // Back inside, the pen starts a new stroke instead of drawing a line from the old one.
    recorder.calls.clear();
    lastRefreshAgo(1.0f);
    send({200, 120}, 0.4f);
    ASSERT_TRUE(recorder.has("press"));
    EXPECT_FALSE(recorder.has("release"));
    std::size_t motionAt = recorder.calls.size(), pressAt = recorder.calls.size();
    for (std::size_t i = 0; i < recorder.calls.size(); ++i) {
        if (recorder.calls[i].rfind("motion", 0) == 0 && motionAt == recorder.calls.size()) motionAt = i;
        if (recorder.calls[i].rfind("press", 0) == 0) pressAt = i;
    }
    EXPECT_LT(motionAt, pressAt);

    // Lifted inside, then hovering outside without pressure: nothing reaches the core.
    lastRefreshAgo(1.0f);
    send({200, 120}, 0.0f);
    ASSERT_FALSE(recorder.left);
    recorder.calls.clear();
    lastRefreshAgo(1.0f);
    send({-40, 50}, 0.0f);
    lastRefreshAgo(1.0f);
    send({-40, 60}, 0.0f);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(Canvas, PaintsAfterTheEleventhNeedARequest) {
    GLWidget::setInput(nullptr);
    // grabFramebuffer() paints first, as a paint event would.
    widget->mPaintCount = 0;
    for (int i = 0; i < 15; ++i) {
        widget->mNeedsPaint = false;
        widget->grabFramebuffer();
    }
    EXPECT_EQ(widget->mPaintCount, 11);

    // A skipped paint keeps the picture; a requested one shows the change.
    makeRed(true);
    widget->mNeedsPaint = true;
    app().postRedraw(false);
    const QImage red = widget->grabFramebuffer();
    const QPoint centre(widget->width() / 2, widget->height() / 2);
    EXPECT_EQ(red.pixelColor(centre), QColor(255, 0, 0));

    makeRed(false);
    app().postRedraw(false);
    widget->mNeedsPaint = false;
    EXPECT_EQ(widget->grabFramebuffer().pixelColor(centre), QColor(255, 0, 0)) << "unrequested: old picture";
    widget->mNeedsPaint = true;
    EXPECT_NE(widget->grabFramebuffer().pixelColor(centre), QColor(255, 0, 0));
}

// A drag across three cells with the Paint tool paints them, in the document and on screen, as
// one undo state.
TEST_F(Canvas, DragPaintsThreeCells) {
    GLWidget::setInput(nullptr);
    ZonelApp& a = app();
    makeRed(false);
    a.mForegroundColor = QMath::Vec3(0.0f, 1.0f, 0.0f);
    a.mPaintOpacity = 1.0f;
    a.mBrushSize = 1;
    a.mTool = a.mBaseTool = ZonelApp::Paint;
    const std::size_t undoBefore = a.mUndoStates.size();

    const int row = 10;
    const int cols[3] = {20, 21, 22};
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, pixelOf(cols[0], row));
    QTest::mouseMove(widget, pixelOf(cols[1], row));
    QTest::mouseMove(widget, pixelOf(cols[2], row));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pixelOf(cols[2], row));

    for (int col : cols) {
        const Zonel& z = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
        EXPECT_EQ(z.color[0], 0) << col;
        EXPECT_EQ(z.color[1], 255) << col;
        EXPECT_EQ(z.color[2], 0) << col;
        EXPECT_EQ(z.color[3], 255) << col;
    }
    EXPECT_EQ(a.mZonels[19 + row * ZonelApp::ZONEL_WIDTH].color[3], 0);
    EXPECT_EQ(a.mZonels[23 + row * ZonelApp::ZONEL_WIDTH].color[3], 0);
    ASSERT_EQ(a.mUndoStates.size(), undoBefore + 1);
    EXPECT_EQ(a.mUndoStates.back()->label, "Paint");

    widget->mNeedsPaint = true;
    const QImage shown = widget->grabFramebuffer();
    const qreal ratio = widget->devicePixelRatioF();
    for (int col : cols) {
        const QPoint p = pixelOf(col, row) * ratio;
        EXPECT_EQ(shown.pixelColor(p), QColor(0, 255, 0)) << col;
    }
}

// The program itself: the canvas initialises GL, paints with the composite shader and raises
// no GL error.
TEST(Program, ShowsTheCanvas) {
    zt::TempDir root;
    auto env = zt::isolatedEnvironment(root.path());
    env["ZONELS_QUIT_AFTER_MS"] = "4000";
    env["ZONELS_AUTO_ANSWER"] = "1";
    const zt::ProcessResult r = zt::runProcess(ZONELS_EXECUTABLE, {}, env, 60000);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string log = zt::readFile(root.path() + "/state/Zonels/zonels-log.txt");
    EXPECT_NE(log.find("GLWIDGET INIT GL"), std::string::npos) << log;
    EXPECT_NE(log.find("GLWIDGET Paint first time"), std::string::npos) << log;
    EXPECT_NE(log.find("DRAWING WITH SHADERS"), std::string::npos) << log;
    EXPECT_EQ(log.find("Detected OpenGL error"), std::string::npos) << log;
}

}  // namespace
