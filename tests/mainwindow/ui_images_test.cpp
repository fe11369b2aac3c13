// The images the main window, its style sheet and its tool cursors read from resources/ui/:
// every file is there, loads, has its size, and shows something; a button's three states differ;
// cursors are see-through around their drawing, and the dropper's tip pixel is solid.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Read the way the program reads them: relative to the working directory.
QString uiPath(const std::string& name) {
    return QString::fromStdString("./resources/ui/" + name);
}

struct ImageCase {
    std::string name;
    QSize size;
};

// Left-column tool buttons (36 x 36) and top-strip buttons (32 x 32), by image base.
const std::vector<std::string> kToolBases = {"brush", "line",   "fill",    "erase",
                                             "select", "wand", "marquee", "dropper",
                                             "pan",   "outline", "zoom"};
const std::vector<std::string> kStripBases = {"zonel", "picker", "render"};
const std::vector<std::string> kStates = {"normal", "over", "press"};

const std::vector<std::string> kCursors = {"fill",      "colorDrop",  "pan",        "erase",
                                           "deselect",  "plusSelect", "wand",       "wand_plus",
                                           "wand_minus", "zoomIn",    "zoomOut",    "move"};

std::vector<ImageCase> allImages() {
    std::vector<ImageCase> cases;
    for (const auto& base : kToolBases)
        for (const auto& state : kStates) cases.push_back({base + "_" + state + ".png", {36, 36}});
    for (const auto& base : kStripBases)
        for (const auto& state : kStates) cases.push_back({base + "_" + state + ".png", {32, 32}});
    const std::vector<ImageCase> styleSheet = {
        {"handle.png", {15, 19}},
        {"arrow.png", {9, 5}},
        {"arrow_up_sm.png", {7, 4}},
        {"arrow_down_sm.png", {7, 4}},
        {"radiobutton_unchecked.png", {18, 18}},
        {"radiobutton_unchecked_pressed.png", {18, 18}},
        {"radiobutton_checked.png", {18, 18}},
        {"checkbox_unchecked.png", {15, 15}},
        {"checkbox_pressed.png", {15, 15}},
        {"checkbox_unchecked_disabled.png", {15, 15}},
        {"checkbox_checked.png", {15, 15}},
        {"checkbox_checked_disabled.png", {15, 15}},
    };
    cases.insert(cases.end(), styleSheet.begin(), styleSheet.end());
    for (const auto& cursor : kCursors) cases.push_back({cursor + ".png", {32, 32}});
    return cases;
}

QImage load(const std::string& name) {
    return QImage(uiPath(name)).convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) ++count;
    return count;
}

TEST(UiImages, EveryImageLoadsAtItsSizeAndShowsSomething) {
    const auto cases = allImages();
    ASSERT_EQ(cases.size(), 33u + 9u + 12u + 12u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = load(c.name);
        ASSERT_FALSE(image.isNull()) << "cannot load " << uiPath(c.name).toStdString();
        EXPECT_EQ(image.size(), c.size);
        EXPECT_GT(opaquePixels(image), 0) << "nothing drawn";
    }
}

TEST(UiImages, ButtonStatesLookDifferent) {
    std::vector<std::string> bases = kToolBases;
    bases.insert(bases.end(), kStripBases.begin(), kStripBases.end());
    for (const auto& base : bases) {
        SCOPED_TRACE(base);
        const QImage normal = load(base + "_normal.png");
        const QImage over = load(base + "_over.png");
        const QImage press = load(base + "_press.png");
        ASSERT_FALSE(normal.isNull() || over.isNull() || press.isNull());
        EXPECT_NE(normal, over);
        EXPECT_NE(normal, press);
        EXPECT_NE(over, press);
    }
    // And the glyphs differ from tool to tool.
    for (size_t i = 0; i < bases.size(); ++i)
        for (size_t j = i + 1; j < bases.size(); ++j)
            EXPECT_NE(load(bases[i] + "_normal.png"), load(bases[j] + "_normal.png"))
                << bases[i] << " and " << bases[j];
}

TEST(UiImages, CursorsAreSeeThroughAroundTheirDrawing) {
    for (const auto& cursor : kCursors) {
        SCOPED_TRACE(cursor);
        const QImage image = load(cursor + ".png");
        ASSERT_EQ(image.size(), QSize(32, 32));
        // Not a filled box: most of the square shows what lies under the cursor.
        int clear = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(image.pixel(x, y)) == 0) ++clear;
        EXPECT_GT(clear, 32 * 32 / 3);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        // Dark drawing with a light rim, so it reads on any colour.
        bool dark = false, light = false;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) < 255) continue;
                if (qGray(p) < 40) dark = true;
                if (qGray(p) > 215) light = true;
            }
        EXPECT_TRUE(dark);
        EXPECT_TRUE(light);
    }
}

TEST(UiImages, ColorDropTipIsItsSolidHotSpot) {
    const QImage image = load("colorDrop.png");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(qAlpha(image.pixel(2, 20)), 255);
    EXPECT_LT(qGray(image.pixel(2, 20)), 64) << "the tip is drawn in the dark ink";
    // The tip is the lowest point of the drawing: nothing but its rim lies below it.
    for (int y = 24; y < 32; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << ", " << y;
}

}  // namespace
