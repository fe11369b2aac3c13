// The glow of wrapped (tileable) canvases: documents with a glow radius no one could have set
// (or a settings file) open held to the Glow page's range and draw with a bounded copy list, and the glow a wrapped
// canvas shows is the glow of the canvas repeated without end, also where it reaches across
// several repeats of a small canvas.
#include "core/render_fixture.h"

#include "panels/RenderOptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using rt::app;
using rt::brightness;
using rt::Frame;
using rt::View;

const zt::Rgba8 kBlack{0, 0, 0, 255};
const zt::Rgba8 kWhite{255, 255, 255, 255};
const zt::Rgba8 kNone{0, 0, 0, 0};

class WrappedGlow : public rt::RenderTest {
protected:
    void SetUp() override {
        rt::RenderTest::SetUp();
        DocData& d = app().docData();
        d.glowDisabled = false;
        d.gridDisabled = true;
        setColor(d.canvasColor, 0, 0, 0, 255);
    }

    static float radiusIn(const std::vector<unsigned char>& file, std::size_t docDataAt) {
        float radius = 0.0f;
        std::memcpy(&radius, file.data() + docDataAt + 28, sizeof radius);
        return radius;
    }
};

std::vector<unsigned char> bytesOf(const std::string& path) {
    const std::string s = zt::readFile(path);
    return {s.begin(), s.end()};
}

// A wrapped 64 x 64 document whose stored glow radius is 1e6, -5 or NaN opens with the radius
// held (and a warning naming the value), draws a glow frame from a copy list of bounded size
// (unbounded, radius 1000 would make 4.26 million copies, about 170 MB, per frame) and saves
// the held value.
TEST_F(WrappedGlow, HostileRadiusInADocumentIsHeld) {
    zt::TempDir tmp;
    const int side = 64;
    // A few white cells along the edges, the rest empty: the copies of empty cells cast nothing,
    // so the frame stays quick to draw whatever the radius.
    makeCanvas(0, 0, side, side, [&](int col, int row) {
        const bool edge = col == 0 || row == 0 || col == side - 1 || row == side - 1;
        return edge && (col + row) % 21 == 0 ? kWhite : kNone;
    });
    app().docData().wrapped = true;
    app().docData().glowAmount = 1.75f;
    const std::string base = tmp.file("base.znl");
    ASSERT_TRUE(app().save(base));
    std::vector<unsigned char> bytes = bytesOf(base);
    const std::size_t docDataAt = 16 + 12 * std::size_t(side) * side;
    ASSERT_FLOAT_EQ(radiusIn(bytes, docDataAt), 6.0f);

    struct Case {
        float stored;
        float held;
        const char* named;
    };
    // Bound on the copies of one frame: eight times the cells of a 100 x 100 canvas, the most
    // any radius can ask for on this canvas.
    const std::size_t bound = 8u * 100 * 100;
    for (const Case& c : {Case{1.0e6f, 99.99f, "Glow radius 1e+06 from the document"},
                          Case{-5.0f, 0.0f, "Glow radius -5 from the document"},
                          Case{std::numeric_limits<float>::quiet_NaN(), 6.0f, "Glow radius nan from the document"}}) {
        SCOPED_TRACE(c.named);
        std::memcpy(bytes.data() + docDataAt + 28, &c.stored, sizeof c.stored);
        const std::string crafted = tmp.file("crafted.znl");
        zt::writeFile(crafted, std::string(bytes.begin(), bytes.end()));

        const std::size_t mark = Loggin::instance().sessionLog.size();
        ASSERT_TRUE(app().read(crafted, false));
        const std::string log = Loggin::instance().sessionLog.substr(mark);
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
        EXPECT_NE(log.find("WARN"), std::string::npos);
        ASSERT_TRUE(app().docData().wrapped);
        EXPECT_FLOAT_EQ(app().docData().glowRadius, c.held);

        const View v = viewOfCanvas(96, 96, 1.5f);
        const Frame f = render(v, 1);
        ASSERT_EQ(f.pixels.size(), std::size_t(96) * 96 * 4);
        const std::size_t copies = app().getCurrentDrawer()->getWrappedZonels(true).size();
        EXPECT_LE(copies, bound);
        EXPECT_GT(copies, std::size_t(4) * side);

        const std::string saved = tmp.file("saved.znl");
        ASSERT_TRUE(app().save(saved));
        const float kept = radiusIn(bytesOf(saved), docDataAt);
        EXPECT_EQ(std::memcmp(&kept, &c.held, sizeof kept), 0) << kept;
    }

    // A radius in range is read as it is, without a warning.
    const float fine = 12.5f;
    std::memcpy(bytes.data() + docDataAt + 28, &fine, sizeof fine);
    zt::writeFile(tmp.file("fine.znl"), std::string(bytes.begin(), bytes.end()));
    const std::size_t mark = Loggin::instance().sessionLog.size();
    ASSERT_TRUE(app().read(tmp.file("fine.znl"), false));
    EXPECT_FLOAT_EQ(app().docData().glowRadius, fine);
    EXPECT_EQ(Loggin::instance().sessionLog.substr(mark).find("Glow radius"), std::string::npos);
}

// The settings file's "glowRadius", which the Modes page applies when it is made, is held the
// same way.
TEST_F(WrappedGlow, RadiusFromTheSettingsFileIsHeld) {
    std::string why;
    ASSERT_NE(zt::application(&why), nullptr) << why;
    struct Case {
        const char* text;
        float held;
        const char* named;  // the warning, or null when the value is used as it is
    };
    for (const Case& c : {Case{"1e6", 99.99f, "Glow radius 1e+06 from the settings key \"glowRadius\""},
                          Case{"-5", 0.0f, "Glow radius -5 from the settings key \"glowRadius\""},
                          Case{"inf", 99.99f, "from the settings key \"glowRadius\""}, Case{"12.5", 12.5f, nullptr}}) {
        SCOPED_TRACE(c.text);
        rt::writeSettings(std::string("glowRadius = ") + c.text);
        app().newFile();
        const std::size_t mark = Loggin::instance().sessionLog.size();
        RenderOptions page;
        EXPECT_FLOAT_EQ(app().docData().glowRadius, c.held);
        const std::string log = Loggin::instance().sessionLog.substr(mark);
        if (c.named)
            EXPECT_NE(log.find(c.named), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("Glow radius"), std::string::npos) << log;
    }
    rt::writeSettings("");
}

// The glow on a wrapped canvas equals the glow in the middle of the same canvas laid out as
// tiles around itself, for radii that reach across the wrap edge once and several times over
// (a 4 x 4 or 2 x 2 canvas with the default radius 6).
TEST_F(WrappedGlow, WrappedGlowIsTheGlowOfTheRepeatedCanvas) {
    struct Case {
        int cols, rows;
        float radius;
        float amount;  // small enough that the sums stay well below white, so a missing copy shows
    };
    for (const Case& c : {Case{8, 10, 9.0f, 0.4f}, Case{4, 4, 6.0f, 0.1f}, Case{2, 2, 6.0f, 0.03f},
                          Case{16, 12, 3.0f, 0.4f}}) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " radius " << c.radius);
        DocData& d = app().docData();
        d.glowRadius = c.radius;
        d.glowAmount = c.amount;
        const auto colour = [&](int col, int row) {
            const int x = col % c.cols;
            const int y = row % c.rows;
            if (x == 0 && y == 1) return kWhite;
            if (x == c.cols - 1 && y == c.rows - 1) return zt::Rgba8{255, 128, 0, 255};
            return kBlack;
        };
        const float zoom = 10.0f;

        // The canvas wrapped.
        makeCanvas(0, 0, c.cols, c.rows, colour);
        d.wrapped = true;
        ZonelDrawer* mode = app().getCurrentDrawer();
        const View wrappedView = viewOfCanvas(static_cast<int>(mode->getXWrapShift() * zoom) + 24,
                                              static_cast<int>(mode->getYWrapShift() * zoom) + 24, zoom);
        const Frame wrapped = render(wrappedView, 1);

        // The same canvas repeated (2k + 1) x (2k + 1) times, far enough for the radius, not wrapped.
        const float period = std::min(mode->getXWrapShift(), mode->getYWrapShift());
        const int k = static_cast<int>(std::ceil(c.radius / period)) + 1;
        const int n = 2 * k + 1;
        ASSERT_LE(n * c.cols, ZonelApp::ZONEL_WIDTH);
        ASSERT_LE(n * c.rows, ZonelApp::ZONEL_HEIGHT);
        makeCanvas(0, 0, n * c.cols, n * c.rows, colour);
        d.wrapped = false;
        const int dx = k * c.cols;
        const int dy = k * c.rows;
        View tiledView = wrappedView;
        const QMath::Vec3 shift = centreOf(dx, dy) - centreOf(0, 0);
        tiledView.centreX += shift.x;
        tiledView.centreY += shift.y;
        const Frame tiled = render(tiledView, 1);

        int glowing = 0;
        int brightest = 0;
        for (int row = 0; row < c.rows; ++row) {
            for (int col = 0; col < c.cols; ++col) {
                const QMath::Vec3 a = centreOf(col, row);
                const QMath::Vec3 b = centreOf(col + dx, row + dy);
                const zt::Rgba8 pa = pixelAtWorld(wrapped, wrappedView, a.x + 0.3f, a.y);
                const zt::Rgba8 pb = pixelAtWorld(tiled, tiledView, b.x + 0.3f, b.y);
                ASSERT_TRUE(pa.a >= 0 && pb.a >= 0) << "cell " << col << "," << row << " is in both frames";
                EXPECT_LE(std::abs(brightness(pa) - brightness(pb)), 4) << "cell " << col << "," << row;
                if (colour(col, row).r != 0) continue;
                if (brightness(pa) > 10) ++glowing;
                brightest = std::max(brightest, brightness(pa));
            }
        }
        EXPECT_GT(glowing, 0) << "the glow reaches the black cells";
        EXPECT_LT(brightest, 200) << "the glow stays below white, where missing copies would not show";
    }
}

}  // namespace
