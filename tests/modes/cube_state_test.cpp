// The Cubes mode's state blob, XML element, SVG cells, light editor input and current light.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "modes/CubeDrawer.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dt::TestGrid;

using dt::loadState;
using dt::putFloat;
using dt::stateBytes;

const bool kSettingsReady = dt::settingsWithoutFile();

TEST(CubeBlob, LayoutAndFreshValues) {
    TestGrid grid;
    CubeDrawer mode;
    const auto blob = stateBytes(mode);
    ASSERT_EQ(blob.size(), 89u);
    EXPECT_EQ(std::vector<unsigned char>(blob.begin(), blob.begin() + 5), (std::vector<unsigned char>{0x59, 0, 0, 0, 1}));
    // Light 0: locality 0, x 0, y 1.
    EXPECT_EQ(std::vector<unsigned char>(blob.begin() + 5, blob.begin() + 17),
              (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0}));
    // Light 1 at 5 + 28: x 1.
    EXPECT_EQ(std::vector<unsigned char>(blob.begin() + 37, blob.begin() + 41), (std::vector<unsigned char>{0x3F, 0x80, 0, 0}));
}

// A fresh run reads the shipped settings file: three coloured lights, none left black.
TEST(CubeBlob, ShippedDefaultsGiveEveryLightAColour) {
    std::ifstream file(std::string(ZONELS_SOURCE_DIR) + "/resources/defaults.txt");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    dt::useSettingsText(text.str());
    TestGrid grid;
    CubeDrawer mode;
    dt::useSettingsText("");
    const QMath::Vec4 expected[3] = {{1, 1, 1, 1}, {0.2f, 0, 0, 1}, {0, 0, 0.2f, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(mode.lightColor[i].r, expected[i].r, 0.003) << i;
        EXPECT_NEAR(mode.lightColor[i].g, expected[i].g, 0.003) << i;
        EXPECT_NEAR(mode.lightColor[i].b, expected[i].b, 0.003) << i;
        EXPECT_NEAR(mode.lightColor[i].a, expected[i].a, 0.003) << i;
    }
    EXPECT_FALSE(mode.getUseColorPreview());
}

// Settings-file colours: text that is no colour keeps the built-in value.
TEST(CubeBlob, SettingsFileColours) {
    struct Case {
        const char* text;
        QMath::Vec4 light0;
    };
    const Case cases[] = {{"isolight0color = 336699ff", {0.2f, 0.4f, 0.6f, 1}},
                          {"isolight0color = 336699", {0.2f, 0.4f, 0.6f, 1}},
                          {"isolight0color = zz", {1, 1, 1, 1}},
                          {"isolight0color = 33669", {1, 1, 1, 1}},
                          {"isolight0color = 3366gg00", {1, 1, 1, 1}}};
    TestGrid grid;
    for (const Case& c : cases) {
        dt::useSettingsText(c.text);
        CubeDrawer mode;
        dt::useSettingsText("");
        EXPECT_NEAR(mode.lightColor[0].r, c.light0.r, 0.003) << c.text;
        EXPECT_NEAR(mode.lightColor[0].g, c.light0.g, 0.003) << c.text;
        EXPECT_NEAR(mode.lightColor[0].b, c.light0.b, 0.003) << c.text;
        EXPECT_NEAR(mode.lightColor[0].a, c.light0.a, 0.003) << c.text;
    }
}

TEST(CubeBlob, RoundTripVersionsAndBadInput) {
    TestGrid grid;
    CubeDrawer a;
    for (int i = 0; i < 3; ++i) {
        a.lightLocality[i] = 0.29f + 0.1f * i;
        a.lightPos[i].r = -0.3f * i;
        a.lightPos[i].g = 0.7f - 0.2f * i;
        a.lightColor[i] = QMath::Vec4(0.1f * i, 0.5f, 0.9f, 1.0f - 0.25f * i);
    }
    const auto blob = stateBytes(a);
    CubeDrawer b;
    int position = 0;
    ASSERT_TRUE(loadState(b, blob, &position));
    EXPECT_EQ(position, 89);
    EXPECT_EQ(stateBytes(b), blob);

    // Version 0 changes nothing; so does a blob one byte short or carrying NaN.
    CubeDrawer c;
    const auto fresh = stateBytes(c);
    auto v0 = blob;
    v0[4] = 0;
    ASSERT_TRUE(loadState(c, v0, &position));
    EXPECT_EQ(position, 5);
    EXPECT_EQ(stateBytes(c), fresh);
    EXPECT_FALSE(loadState(c, std::vector<unsigned char>(blob.begin(), blob.end() - 1)));
    EXPECT_FALSE(loadState(c, std::vector<unsigned char>(blob.begin(), blob.begin() + 4)));
    auto nan = blob;
    putFloat(nan, 5 + 28, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(loadState(c, nan));
    EXPECT_EQ(stateBytes(c), fresh);

    // Out of range: held to the editor's ranges.
    auto wild = blob;
    putFloat(wild, 5, -5.0f);
    putFloat(wild, 9, 3.0f);
    putFloat(wild, 17, 7.0f);
    ASSERT_TRUE(loadState(c, wild));
    EXPECT_EQ(c.lightLocality[0], 0.0f);
    EXPECT_EQ(c.lightPos[0].r, 1.0f);
    EXPECT_EQ(c.lightColor[0].r, 1.0f);
}

TEST(CubeText, XmlElement) {
    TestGrid grid;
    CubeDrawer m;
    std::unique_ptr<TiXmlElement> e(m.toXML());
    EXPECT_STREQ(e->Value(), "Cubes");
    int lights = 0;
    for (TiXmlElement* l = e->FirstChildElement("light"); l; l = l->NextSiblingElement("light")) {
        ASSERT_TRUE(l->FirstChildElement("locality") && l->FirstChildElement("pos") && l->FirstChildElement("color"));
        EXPECT_TRUE(l->FirstChildElement("pos")->FirstChildElement("r") && l->FirstChildElement("pos")->FirstChildElement("a"));
        const char* text = l->FirstChildElement("color")->GetText();
        ASSERT_TRUE(text);
        EXPECT_EQ(std::string(text).size(), 8u);
        ++lights;
    }
    EXPECT_EQ(lights, 3);
}

TEST(CubeText, SvgFaces) {
    TestGrid grid;
    CubeDrawer m;
    m.lightColor[1] = m.lightColor[2] = QMath::Vec4(0, 0, 0, 1);
    RenderData rd;
    rd.zoom = 10.0f;
    rd.lineWidth = 0.0f;
    auto fillsOf = [](const std::string& svg) {
        std::vector<std::string> fills;
        for (std::size_t at = svg.find("fill:#"); at != std::string::npos; at = svg.find("fill:#", at + 1))
            fills.push_back(svg.substr(at + 6, 6));
        return fills;
    };
    grid.paint(0, 0, 255, 255, 255, 255);
    const std::string svg = m.getZonelBodySVG(&grid.cell(0, 0), rd);
    EXPECT_EQ(fillsOf(svg), (std::vector<std::string>{"ffffff", "333333", "333333"})) << svg;
    EXPECT_NE(svg.find("<polygon points=\"0.00, -0.00 "), std::string::npos) << svg;
    // The ambient light takes the cell's colour as the canvas does: a dark red cell has black
    // green and blue, and the light from above is held to full red.
    grid.paint(0, 0, 230, 0, 0, 255);
    EXPECT_EQ(fillsOf(m.getZonelBodySVG(&grid.cell(0, 0), rd)), (std::vector<std::string>{"ff0000", "2e0000", "2e0000"}));

    // An empty cell has no faces; with a grid its outline is the hexagon's six bands and the
    // six halves of the three inner edges.
    EXPECT_EQ(m.getZonelBodySVG(&grid.cell(1, 1), rd), "");
    EXPECT_EQ(m.getZonelOutlineSVG(&grid.cell(1, 1), rd), "");
    rd.lineWidth = 0.05f;
    EXPECT_EQ(m.getZonelBodySVG(&grid.cell(1, 1), rd), "");
    const std::string outline = m.getZonelOutlineSVG(&grid.cell(1, 1), rd);
    std::size_t bands = 0;
    for (std::size_t at = outline.find('M'); at != std::string::npos; at = outline.find('M', at + 1)) ++bands;
    EXPECT_EQ(bands, 12u) << outline;
}

// A panel that records what the mode asks of it, with a mouse position to hand out.
struct FakePanel : DrawerUIBase {
    QMath::Vec3 mouse;
    int updates = 0, draws = 0, pickers = 0;
    void updateUI() override { ++updates; }
    bool isVisible() override { return false; }
    void drawGL() override { ++draws; }
    QMath::Vec3 getMousePosInGLWidget(bool clamp) override {
        QMath::Vec3 p = mouse;
        if (clamp) {
            p.x = std::clamp(p.x, -1.0f, 1.0f);
            p.y = std::clamp(p.y, -1.0f, 1.0f);
        }
        return p;
    }
    void showColorPicker() override { ++pickers; }
};

class TestCubes : public CubeDrawer {
public:
    explicit TestCubes(FakePanel* p) : CubeDrawer(p) {}
};

TEST(CubeEditor, PressDragAndRightPress) {
    TestGrid grid;
    auto* panel = new FakePanel;
    TestCubes m(panel);
    // Near light 1 at (1, 0): 1.2 x 0.8 = 0.96.
    panel->mouse = QMath::Vec3(0.8f, 0.05f, 0.0f);
    m.mousePressEvent(0, 0, false, false);
    EXPECT_EQ(m.currentLight, 1);
    EXPECT_TRUE(m.draggingLight);
    panel->mouse = QMath::Vec3(5.0f, -5.0f, 0.0f);
    m.mouseMoveEvent(0, 0);
    EXPECT_EQ(m.lightPos[1].r, 1.0f);
    EXPECT_EQ(m.lightPos[1].g, -1.0f);
    m.mouseReleaseEvent(0, 0, false);
    EXPECT_FALSE(m.draggingLight);
    // Far from every light: nothing changes, but the panel refreshes; right opens the dialog.
    panel->mouse = QMath::Vec3(-0.4f, -0.4f, 0.0f);
    const int updates = panel->updates;
    m.mousePressEvent(0, 0, true, false);
    EXPECT_EQ(m.currentLight, 1);
    EXPECT_FALSE(m.draggingLight);
    EXPECT_EQ(panel->updates, updates + 1);
    EXPECT_EQ(panel->pickers, 1);
    // Current-light operations outside 0..2 do nothing.
    m.currentLight = 5;
    m.setCurrentLocality(0.5f);
    EXPECT_EQ(m.getCurrentLocality(), 0.0f);
    m.currentLight = 0;
    m.setCurrentLocality(0.37f);
    EXPECT_FLOAT_EQ(m.getCurrentLocality(), 0.37f);
}

}  // namespace
