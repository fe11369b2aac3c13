// The export preview under Xvfb, read back with grabFramebuffer(): the frame the core renders
// for the preview, shown the right way up over the checkerboard, sharp when magnified; panning
// within the canvas, the wheel's scale, keys left to the dialog, and view sizes it cannot draw.
#include "core/render_fixture.h"

#include "foundation/Loggin.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PreviewWidget.h"
#include "mainwindow/WindowFixture.h"
#include "support/Mouse.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using rt::app;
using wt::window;

// The one slot for the preview widget, handed out by reference so that suite set-up, the tests and
// the final clean-up all see a replacement made by any of them.
PreviewWidget*& preview() {
    static PreviewWidget* made = nullptr;
    return made;
}

// Deletes the shared widget once, after all tests. If the suite never made one the slot is still
// null, and deleting null does nothing.
struct PreviewCleanup : testing::Environment {
    void TearDown() override {
        delete preview();
        preview() = nullptr;
    }
};
// Registered after the window's cleanup, so torn down before it.
testing::Environment* const gPreviewCleanup = testing::AddGlobalTestEnvironment(new PreviewCleanup);

// The tests share one preview widget and one application, so what a test changes in either lasts
// until SetUp() puts it back.
class Preview : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (window() || !wt::showWindow()) return;
        preview() = new PreviewWidget(nullptr);
        preview()->resize(480, 370);
        preview()->show();
        // The widget gets its GL context only once it is shown, so this waits for it; the result
        // is checked by the assertion in SetUp().
        wt::waitFor([] { return preview()->isValid(); });
    }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        ASSERT_TRUE(app().mGLReady);
        ASSERT_TRUE(preview()->isValid());
        p = preview();
        // Cleared before newFile(), so that the document a previous test painted does not count as
        // unsaved when it is replaced.
        app().mNeedsSave = false;
        window()->newFile();
        // Set after newFile(), since it belongs to the new document's data. Without glow, the
        // pixels depend on cells and canvas alone.
        app().mData.glowDisabled = true;
        p->mViewScale = 1.0f;
        p->mCenterX = 1.6666666f;
        p->mCenterY = 0.8333334f;
        p->mSVGMode = false;
        // Written directly, because the last test changes these two fields without resizing the
        // widget.
        p->mWidth = 480;
        p->mHeight = 370;
        // Taken last, so that messages logged by the set-up itself stay out of logged().
        mark = Loggin::instance().sessionLog.size();
    }

    // The session log from mark onwards. It must not shrink during a test: substr() throws when
    // mark lies past the end.
    std::string logged() const { return Loggin::instance().sessionLog.substr(mark); }

    // The preview's frame as the core renders it, rows top-down.
    std::vector<std::uint8_t> reference(float zoom, int aa) {
        // The core draws into whichever GL context is current, so the widget's own is made current
        // first and the core is then told which context it is working in.
        p->makeCurrent();
        app().setGLContext(ZonelApp::ContextPreview);
        const DocData& d = app().mData;
        RenderData rd;
        rd.width = p->mWidth;
        rd.height = p->mHeight;
        rd.zoom = zoom;
        // Turns the centre into a pan relative to the view. With the set-up values and zoom 16,
        // panX is 2 * 1.6667 * 16 / 480 = 0.111 and panY is 2 * 0.8333 * 16 / (0.75 * 370) =
        // 0.096.
        rd.panX = 2.0f * p->mCenterX * zoom / float(p->mWidth);
        rd.panY = 2.0f * p->mCenterY * zoom / (0.75f * float(p->mHeight));
        rd.lineWidth = d.outlineWidth;
        rd.aaFactor = aa;
        rd.exporting = true;
        rd.texturing = d.Zonturing;
        rd.canvasColor = QMath::Vec4(0.0f, 0.0f, 0.0f, 0.0f);
        rd.applyCanvasMask = true;
        // Transparency runs the other way from opacity: 0 gives 1.0, 51 gives 0.8 and 255 gives 0.
        rd.opacity = 1.0f - d.ZonelTransparency / 255.0f;
        unsigned char* buffer = app().drawToBuffer(rd);
        p->doneCurrent();
        std::vector<std::uint8_t> out;
        // With no buffer the result is empty, which a caller can tell from a frame by its size.
        if (!buffer) return out;
        const std::size_t row = std::size_t(rd.width) * 4;
        out.resize(row * std::size_t(rd.height));
        // The buffer starts with the bottom row, so rows are copied in reverse: for a height of
        // 370, output row 0 comes from buffer row 369.
        for (int y = 0; y < rd.height; ++y)
            std::copy(buffer + std::size_t(rd.height - 1 - y) * row, buffer + std::size_t(rd.height - y) * row,
                      out.begin() + std::ptrdiff_t(std::size_t(y) * row));
        // The buffer is the caller's to free, with the array form of delete.
        delete[] buffer;
        return out;
    }

    // Draws with the given zoom and antialiasing, without glow only, and reads back what the
    // widget displays, top row first like reference().
    QImage shown(float zoom, int aa) {
        p->draw(zoom, aa, false);
        return p->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
    }

    // Paints the canvas's top rows red and a green cell lower down: a picture that is not the
    // same upside down.
    static void paintPicture() {
        DocData& d = app().mData;
        d.canvasType = ZonelApp::Color;
        d.canvasColor[0] = 20;
        d.canvasColor[1] = 40;
        d.canvasColor[2] = 60;
        d.canvasColor[3] = 255;
        for (int col = 0; col < 36; ++col)
            for (int row = 0; row < 3; ++row) {
                // Cells are stored row by row, so the index is the column plus the row times the
                // full grid width, not the 36 columns painted here.
                unsigned char* c = app().mZonels[col + row * ZonelApp::ZONEL_WIDTH].color;
                c[0] = 230;
                c[1] = 10;
                c[2] = 10;
                c[3] = 255;
            }
        unsigned char* g = app().mZonels[4 + 9 * ZonelApp::ZONEL_WIDTH].color;
        g[0] = 10;
        g[1] = 220;
        g[2] = 30;
        g[3] = 255;
        // The cells and canvas were written straight into the core's data, so the redraw is
        // requested afterwards.
        app().postRedraw(true);
    }

    // Qt reports one ordinary wheel notch as 120; a positive delta scrolls away from the user.
    void wheel(int delta) { zt::wheel(p, QPoint(0, delta)); }

    PreviewWidget* p = nullptr;
    std::size_t mark = 0;
};

// True for the two greys of the checkerboard, 204 and 153, give or take one step of rounding.
// (204, 203, 204) passes; the painted canvas (20, 40, 60) fails because its channels differ.
bool isCheckerGrey(QRgb c) {
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return std::abs(r - g) <= 1 && std::abs(g - b) <= 1 && (std::abs(r - 204) <= 1 || std::abs(r - 153) <= 1);
}

TEST_F(Preview, ShowsTheCoresFrameTheRightWayUpOverTheCheckerboard) {
    paintPicture();
    const QImage image = shown(16.0f, 1);
    const std::vector<std::uint8_t> ref = reference(16.0f, 1);
    ASSERT_EQ(image.width(), 480);
    ASSERT_EQ(image.height(), 370);
    ASSERT_EQ(ref.size(), std::size_t(480 * 370 * 4));
    int opaque = 0, transparent = 0, wrong = 0, notChecker = 0, notPeriodic = 0;
    for (int y = 0; y < 370; ++y) {
        for (int x = 0; x < 480; ++x) {
            const std::uint8_t* r = &ref[(std::size_t(y) * 480 + std::size_t(x)) * 4];
            const QRgb c = image.pixel(x, y);
            // The reference's alpha sorts the pixels: 255 must match the core's colour, 0 must
            // show the checkerboard. Values in between are blends of both and are not judged.
            if (r[3] == 255) {
                ++opaque;
                if (std::abs(qRed(c) - r[0]) > 1 || std::abs(qGreen(c) - r[1]) > 1 || std::abs(qBlue(c) - r[2]) > 1)
                    ++wrong;
            } else if (r[3] == 0) {
                ++transparent;
                if (!isCheckerGrey(c)) ++notChecker;
                // The neighbour 16 pixels to the right is compared only if it too lies inside the
                // view and is fully transparent; otherwise it shows the picture.
                if (x + 16 < 480 && ref[(std::size_t(y) * 480 + std::size_t(x + 16)) * 4 + 3] == 0 &&
                    image.pixel(x + 16, y) != c)
                    ++notPeriodic;
            }
        }
    }
    // Guards against passing on an empty frame: of the 177600 pixels, a good part must really have
    // been compared.
    EXPECT_GT(opaque, 20000);
    EXPECT_EQ(wrong, 0) << "of " << opaque;
    EXPECT_EQ(notChecker, 0) << "of " << transparent;
    EXPECT_EQ(notPeriodic, 0);
    EXPECT_EQ(logged().find("Detected OpenGL error"), std::string::npos) << logged();

    // A transparent canvas without cells: the checkerboard, repeating every 16 pixels.
    window()->newFile();
    app().mData.glowDisabled = true;
    app().mData.canvasType = ZonelApp::Transparent;
    app().mData.gridDisabled = true;
    app().postRedraw(true);
    const QImage empty = shown(16.0f, 1);
    const std::vector<std::uint8_t> clear = reference(16.0f, 1);
    auto see = [&](int x, int y) { return clear[(std::size_t(y) * 480 + std::size_t(x)) * 4 + 3] == 0; };
    notChecker = notPeriodic = transparent = 0;
    std::set<QRgb> greys;
    for (int y = 0; y < 370; ++y)
        for (int x = 0; x < 480; ++x) {
            if (!see(x, y)) continue;
            ++transparent;
            const QRgb c = empty.pixel(x, y);
            greys.insert(c);
            if (!isCheckerGrey(c)) ++notChecker;
            if (x + 16 < 480 && see(x + 16, y) && empty.pixel(x + 16, y) != c) ++notPeriodic;
            if (y + 16 < 370 && see(x, y + 16) && empty.pixel(x, y + 16) != c) ++notPeriodic;
        }
    EXPECT_GT(transparent, 20000);
    EXPECT_EQ(notChecker, 0);
    EXPECT_EQ(notPeriodic, 0);
    std::string colours;
    for (QRgb c : greys) colours += QString::number(c, 16).toStdString() + " ";
    // isCheckerGrey() tolerates neighbouring shades, so this count is the stricter check: exactly
    // two distinct colours, with no blend between squares.
    EXPECT_EQ(greys.size(), 2u) << colours;
}

// The first export after start-up, as SVG: a new preview whose resource set has never drawn a
// glow clears the glow layer it does not draw.
TEST_F(Preview, AFreshPreviewsFirstSVGFrameDrawsWithoutGLErrors) {
    paintPicture();
    delete preview();
    // Both the shared slot and p take the new widget. The old pointer is dead after the delete,
    // and later tests and the clean-up go through the slot.
    preview() = p = new PreviewWidget(nullptr);
    // Set before show(), so that no frame is drawn in the other mode first.
    p->mSVGMode = true;
    p->resize(480, 370);
    p->show();
    ASSERT_TRUE(wt::waitFor([&] { return p->isValid(); }));
    const QImage image = shown(16.0f, 1);
    EXPECT_EQ(logged().find("Detected OpenGL error"), std::string::npos) << logged();
    // And it shows the cells: the green one.
    EXPECT_EQ(image.pixelColor(270, 294), QColor(10, 220, 30));
}

// A document smaller than the preview: the checkerboard around it, with and without glow only.
TEST_F(Preview, ASmallDocumentShowsTheCheckerboardAroundIt) {
    paintPicture();
    DocData& d = app().mData;
    d.cropX0 = d.cropY0 = 0;
    d.cropX1 = d.cropY1 = 8;
    d.glowDisabled = false;
    for (const bool glowOnly : {false, true}) {
        SCOPED_TRACE(glowOnly ? "glow only" : "cells");
        p->draw(16.0f, 1, glowOnly);
        const QImage image = p->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
        // The document covers about x 187..325 and y 150..261 of the view.
        int around = 0, notChecker = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Leaves out the document plus a margin of 7 pixels on each side, so that its soft
                // edges are not taken for a faulty checkerboard.
                if (x >= 180 && x < 333 && y >= 143 && y < 269) continue;
                ++around;
                if (!isCheckerGrey(image.pixel(x, y))) ++notChecker;
            }
        EXPECT_EQ(notChecker, 0) << "of " << around;
        // The document itself is drawn: the canvas, or the glow on black.
        EXPECT_FALSE(isCheckerGrey(image.pixel(250, 240)));
        EXPECT_EQ(qAlpha(image.pixel(250, 240)), 255);
    }
}

// Collects the colours of the view at scale 1, then magnifies. Sampling without interpolation can
// only repeat those colours, so a new one means that neighbouring pixels were blended.
TEST_F(Preview, MagnificationShowsSharpPixels) {
    paintPicture();
    app().mData.canvasColor[3] = 255;
    std::set<QRgb> whole;
    const QImage atOne = shown(16.0f, 2);
    for (int y = 0; y < atOne.height(); ++y)
        for (int x = 0; x < atOne.width(); ++x) whole.insert(atOne.pixel(x, y));
    p->mViewScale = 0.25f;
    const QImage magnified = shown(16.0f, 2);
    int foreign = 0;
    std::set<QRgb> seen;
    // The middle of the view: no checkerboard there at scale 1 or 0.25.
    for (int y = 150; y < 220; ++y)
        for (int x = 180; x < 300; ++x) {
            seen.insert(magnified.pixel(x, y));
            if (!whole.count(magnified.pixel(x, y))) ++foreign;
        }
    EXPECT_EQ(foreign, 0) << "blended colours in a magnified view";
    // A single flat colour would pass the check above without proving anything.
    EXPECT_GT(seen.size(), 1u);
    // Each texel covers four view pixels across.
    int runs = 0, shortRuns = 0;
    for (int x = 181; x < 299; ++x) {
        if (magnified.pixel(x, 180) == magnified.pixel(x - 1, 180)) continue;
        ++runs;
    }
    for (int x = 185, start = 185; x < 295; ++x) {
        if (magnified.pixel(x, 180) != magnified.pixel(x - 1, 180)) {
            // At scale 0.25 a texel is 1 / 0.25 = 4 pixels wide, so a shorter run is wrong. The
            // run starting at 185 is exempt, as the scan may begin in the middle of a texel; the
            // last run never ends and is not measured.
            if (x - start < 4 && start != 185) ++shortRuns;
            start = x;
        }
    }
    EXPECT_EQ(shortRuns, 0) << runs << " runs";
}

// A mode of narrow columns, where the canvas's lower x bound can pass its upper one.
struct NarrowMode : ZonelDrawer {
    float getColumnWidth() override { return 0.5f; }
};

TEST_F(Preview, PanningStopsAtTheCanvasAndTheLowerBoundWins) {
    p->draw(16.0f, 1, false);
    app().mData.cropX0 = 100;
    app().mData.cropX1 = 110;
    app().mData.cropY0 = 0;
    app().mData.cropY1 = 36;
    // A reference into the core's table, so assigning to it swaps the drawer the core uses.
    ZonelDrawer*& slot = app().mDrawers[std::size_t(app().mCurrentDrawer)];
    ZonelDrawer* kept = slot;
    NarrowMode narrow;
    slot = &narrow;
    // Puts the real drawer back even when an assertion leaves the test early. Declared after
    // narrow, it is destroyed first, so the table never points to a dead object.
    struct Restore {
        ZonelDrawer*& slot;
        ZonelDrawer* kept;
        ~Restore() { slot = kept; }
    } restore{slot, kept};
    // The upper bound is 0.6062 * 110 * 0.5 = 33.3, below the lower bound of 0.58 * 100 = 58. The
    // centre must therefore stay at 58 whichever way it is dragged.
    const float upper = 0.6062177828f * 110.0f * narrow.getColumnWidth();
    ASSERT_LT(upper, 0.58f * 100.0f);
    QTest::mousePress(p, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(p->mDragging);
    // Dragging up and left moves the centre down and right, here far past the canvas, so y stops
    // at 0.37 * 36 = 13.32. The opposite drag below brings y to 0.
    QTest::mouseMove(p, QPoint(-5000, -5000));
    EXPECT_FLOAT_EQ(p->mCenterX, 58.0f);
    EXPECT_FLOAT_EQ(p->mCenterY, 0.37f * 36.0f);
    QTest::mouseMove(p, QPoint(9000, 9000));
    EXPECT_FLOAT_EQ(p->mCenterX, 58.0f);
    EXPECT_FLOAT_EQ(p->mCenterY, 0.0f);
    QTest::mouseRelease(p, Qt::LeftButton, Qt::NoModifier, QPoint(9000, 9000));
    EXPECT_FALSE(p->mDragging);
    // Without a button held the view stays.
    zt::mouseMove(p, QPoint(0, 0));
    EXPECT_FLOAT_EQ(p->mCenterX, 58.0f);
}

TEST_F(Preview, TheWheelScalesByThreePercentPerNotchWithinItsLimits) {
    p->draw(16.0f, 1, false);
    wheel(120);
    EXPECT_FLOAT_EQ(p->mViewScale, 0.97f);
    // Starts from the middle, because from 1.0 a notch outwards would be stopped by the upper
    // limit.
    p->mViewScale = 0.5f;
    wheel(-120);
    EXPECT_NEAR(p->mViewScale, 0.5f / 0.97f, 1e-5);
    // More than enough notches to reach either limit: about 130 lead from here down to 0.01, and
    // about 152 from there back to 1.
    for (int i = 0; i < 400; ++i) wheel(120);
    EXPECT_FLOAT_EQ(p->mViewScale, 0.01f);
    for (int i = 0; i < 400; ++i) wheel(-120);
    EXPECT_FLOAT_EQ(p->mViewScale, 1.0f);
}

TEST_F(Preview, KeysGoToTheDialogNotToTheCore) {
    app().setTool(ZonelApp::Paint);
    const QMath::Vec3 foreground = app().mForegroundColor;
    const float opacity = app().mPaintOpacity;
    // The first element names std::pair and so fixes the type for the others, which are plain
    // braces.
    for (auto [key, text] : {std::pair{Qt::Key_Space, " "}, {Qt::Key_X, "x"}, {Qt::Key_3, "3"}, {Qt::Key_E, "e"}}) {
        SCOPED_TRACE(text);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(p, &press);
        // A key event starts out accepted, so the widget has to ignore it explicitly for it to
        // travel on to a parent.
        EXPECT_FALSE(press.isAccepted()) << "the dialog around the preview does not get the key";
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(p, &release);
        EXPECT_EQ(app().mTool, int(ZonelApp::Paint));
    }
    // Tool, colour and opacity are compared with their values from before the keys, to show that
    // none of them reached the core.
    EXPECT_EQ(app().mForegroundColor, foreground);
    EXPECT_FLOAT_EQ(app().mPaintOpacity, opacity);
}

TEST_F(Preview, DrawsNothingBeforeTheFirstGLSetupOrForAViewItCannotShow) {
    p->draw(16.0f, 1, false);
    // While the core is not ready, draw() must return before storing its arguments, so the values
    // from the first call, 16, 1 and false, have to survive.
    app().mGLReady = false;
    p->draw(5.0f, 2, true);
    app().mGLReady = true;
    EXPECT_FLOAT_EQ(p->mZoom, 16.0f);
    EXPECT_EQ(p->mAA, 1);
    EXPECT_FALSE(p->mGlowOnly);

    // An empty width, an empty height, then one too wide and one too high. Only the fields change;
    // the widget itself keeps its size, and SetUp() restores them for the next test.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 370}, {480, 0}, {2000, 370}, {480, 3000}}) {
        p->mWidth = width;
        p->mHeight = height;
        p->draw(16.0f, 1, false);
        // Forces a paint with the impossible size, so that any GL error it causes is in the log
        // before the check below.
        p->grabFramebuffer();
    }
    EXPECT_EQ(logged().find("Detected OpenGL error"), std::string::npos) << logged();
}

}  // namespace
