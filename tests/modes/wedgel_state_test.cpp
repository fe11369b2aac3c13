// The Wedgel mode's state blob, XML element and SVG cells.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "modes/WedgelDrawer.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using dt::TestGrid;

using dt::loadState;
using dt::putFloat;
using dt::stateBytes;

// Initialised for its side effect before any test runs, because a mode reads the settings while it
// is being built.
const bool kSettingsReady = dt::settingsWithoutFile();

TEST(WedgelBlob, DefaultBytes) {
    TestGrid grid;
    WedgelDrawer mode;
    // The layout is the total length 20 in little-endian order, the version 3, then width, row
    // offset and pitch as big-endian floats at 5, 9 and 13 (3F 93 CD 36 is 1.1547). Three flag
    // bytes follow, the last of them the alignment, which is on by default.
    const std::vector<unsigned char> expected{0x14, 0, 0, 0, 3, 0x3F, 0x93, 0xCD, 0x36, 0x3F, 0x80, 0x00, 0x00,
                                              0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(stateBytes(mode), expected);
}

// Settings-file values: unreadable text keeps the built-in value, numbers are held to range.
TEST(WedgelBlob, SettingsFileValues) {
    struct Case {
        const char* text;
        float width, offset;
        bool deskew;
    };
    // A value that is not finite counts as unreadable and gives the default, while a finite one is
    // held to the nearest limit: width 99 becomes kMaxWidth and offset -3 becomes 0.
    const Case cases[] = {
        {"wedgelWidth = 0.8\nwedgelOffset = 0.25\ndeskewByDefault = true", 0.8f, 0.25f, true},
        {"wedgelWidth = abc\nwedgelOffset = ?", WedgelDrawer::kDefaultWidth, 1.0f, false},
        {"wedgelWidth = nan\nwedgelOffset = inf", WedgelDrawer::kDefaultWidth, 1.0f, false},
        {"wedgelWidth = 99\nwedgelOffset = -3", WedgelDrawer::kMaxWidth, 0.0f, false},
        {"wedgelWidth = 0", WedgelDrawer::kMinWidth, 1.0f, false},
    };
    TestGrid grid;
    for (const Case& c : cases) {
        dt::useSettingsText(c.text);
        // The settings are read during construction, so the text must be in place before this
        // line.
        WedgelDrawer mode;
        dt::useSettingsText("");
        EXPECT_FLOAT_EQ(mode.width, c.width) << c.text;
        EXPECT_FLOAT_EQ(mode.rowOffset, c.offset) << c.text;
        EXPECT_EQ(mode.deskew, c.deskew) << c.text;
    }
}

TEST(WedgelBlob, RoundTripOfEverySetting) {
    TestGrid grid;
    WedgelDrawer a;
    // Each value differs from its default, so a setting left out of the blob would show up in b.
    a.width = 2.0f;
    a.rowOffset = 0.29f;
    a.pitch = -0.35f;
    a.deskew = true;
    a.rotate90 = true;
    a.align = false;
    a.recalcLines();
    const auto blob = stateBytes(a);
    WedgelDrawer b;
    int position = 0;
    ASSERT_TRUE(loadState(b, blob, &position));
    // The read position has moved past the whole blob, so data stored after it would be read from
    // the right place.
    EXPECT_EQ(position, 20);
    // Compared exactly, since the floats are stored bit for bit.
    EXPECT_EQ(b.width, 2.0f);
    EXPECT_EQ(b.rowOffset, 0.29f);
    EXPECT_EQ(b.pitch, -0.35f);
    EXPECT_TRUE(b.deskew);
    EXPECT_TRUE(b.rotate90);
    EXPECT_FALSE(b.align);
    EXPECT_EQ(stateBytes(b), blob);
}

TEST(WedgelBlob, OlderVersionsAndShortBlobs) {
    TestGrid grid;
    WedgelDrawer base;
    base.width = 2.0f;
    base.rowOffset = 0.5f;
    base.pitch = 0.5f;
    base.deskew = true;
    base.rotate90 = true;
    base.align = false;
    base.recalcLines();
    const auto full = stateBytes(base);

    // Version 1: width and offset; pitch, rotation and de-skew reset; alignment kept.
    {
        WedgelDrawer m;
        // Set away from the defaults, to tell a field that the load resets from one that it leaves
        // alone.
        m.pitch = 0.7f;
        m.rotate90 = true;
        m.deskew = true;
        m.align = false;
        // 13 bytes are the length, the version and two floats. Only the version byte is changed,
        // so the length at the front still reads 20, and the load is expected to succeed all the
        // same.
        std::vector<unsigned char> v1(full.begin(), full.begin() + 13);
        v1[4] = 1;
        ASSERT_TRUE(loadState(m, v1));
        EXPECT_EQ(m.width, 2.0f);
        EXPECT_EQ(m.rowOffset, 0.5f);
        EXPECT_EQ(m.pitch, 0.0f);
        EXPECT_FALSE(m.rotate90);
        EXPECT_FALSE(m.deskew);
        EXPECT_FALSE(m.align);
    }
    // Version 2 keeps alignment too.
    {
        WedgelDrawer m;
        // 19 bytes add the pitch and two flags but stop before the alignment byte. The blob came
        // from a mode with alignment off, so true here is m's own value.
        std::vector<unsigned char> v2(full.begin(), full.begin() + 19);
        v2[4] = 2;
        ASSERT_TRUE(loadState(m, v2));
        EXPECT_EQ(m.pitch, 0.5f);
        EXPECT_TRUE(m.rotate90);
        EXPECT_TRUE(m.align);
    }
    // One byte short of what the version needs: refused, nothing changes.
    const struct {
        unsigned char version;
        // Versions 1, 2 and 3 need 13, 19 and 20 bytes. The last case ends before the version
        // byte.
        std::size_t size;
    } shortCases[] = {{1, 12}, {2, 18}, {3, 19}, {3, 4}};
    for (const auto& c : shortCases) {
        WedgelDrawer m;
        std::vector<unsigned char> blob(full.begin(), full.begin() + static_cast<long>(c.size));
        if (blob.size() > 4) blob[4] = c.version;
        EXPECT_FALSE(loadState(m, blob)) << int(c.version) << "/" << c.size;
        // Compared with a newly built mode, so a load that fails halfway must not leave some
        // fields written.
        EXPECT_EQ(stateBytes(m), stateBytes(*std::make_unique<WedgelDrawer>())) << int(c.version) << "/" << c.size;
    }
}

TEST(WedgelBlob, HostileValues) {
    TestGrid grid;
    WedgelDrawer m;
    const auto good = stateBytes(m);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The offsets are those of width, row offset and pitch. One value that is not finite makes the
    // load fail as a whole, unlike values that are merely out of range.
    for (auto [at, v] : {std::pair<std::size_t, float>{5, nan}, {9, inf}, {13, -inf}}) {
        auto blob = good;
        putFloat(blob, at, v);
        EXPECT_FALSE(loadState(m, blob)) << at;
    }
    // Out of range: held to the panel's ranges.
    auto blob = good;
    putFloat(blob, 5, 0.0f);
    putFloat(blob, 9, -3.0f);
    putFloat(blob, 13, 1e-12f);
    ASSERT_TRUE(loadState(m, blob));
    EXPECT_FLOAT_EQ(m.width, WedgelDrawer::kMinWidth);
    EXPECT_EQ(m.rowOffset, 0.0f);
    EXPECT_EQ(m.deskewPeriod, 0);
    // Even at the smallest width and a tiny pitch, a lookup has to give -1 or an index.
    EXPECT_EQ(m.getZonelIndex({1.0f, 1.0f, 0.0f}) >= -1, true);
    // The same blob is used again, so the offset of -3 is still in it while width and pitch now
    // exceed their upper limits.
    putFloat(blob, 5, 1e9f);
    putFloat(blob, 13, 7.0f);
    ASSERT_TRUE(loadState(m, blob));
    EXPECT_FLOAT_EQ(m.width, WedgelDrawer::kMaxWidth);
    EXPECT_EQ(m.pitch, 1.0f);
}

TEST(WedgelText, XmlElement) {
    TestGrid grid;
    WedgelDrawer m;
    m.pitch = 0.5f;
    m.recalcLines();
    // The caller owns the element that toXML returns.
    std::unique_ptr<TiXmlElement> e(m.toXML());
    EXPECT_STREQ(e->Value(), "Wedgel");
    // The element has its own version number, separate from the blob's version 3.
    EXPECT_STREQ(e->Attribute("version"), "1");
    std::vector<std::string> names;
    for (TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) names.push_back(c->Value());
    // Names and order are both fixed. The pitch is set to 0.5 above but has no element of its own
    // here.
    EXPECT_EQ(names, (std::vector<std::string>{"rowOffset", "width", "points"}));
    int points = 0;
    for (TiXmlElement* p = e->FirstChildElement("points")->FirstChildElement("point"); p; p = p->NextSiblingElement()) {
        EXPECT_TRUE(p->FirstChildElement("x") && p->FirstChildElement("y") && p->FirstChildElement("z"));
        ++points;
    }
    EXPECT_EQ(points, 3);
}

TEST(WedgelText, SvgCells) {
    TestGrid grid;
    WedgelDrawer m;
    m.recalcLines();
    RenderData rd;
    // With a line width of 0 the body gets a stroke of width 1.00 in its own colour. Alpha 128
    // gives 128 / 255, written as 0.50.
    rd.zoom = 10.0f;
    rd.lineWidth = 0.0f;
    grid.paint(1, 1, 0x12, 0x34, 0x56, 128);
    const std::string cell = m.getZonelBodySVG(&grid.cell(1, 1), rd);
    EXPECT_NE(cell.find("<polygon points=\""), std::string::npos) << cell;
    EXPECT_NE(cell.find("fill:#123456;fill-opacity:0.50;stroke:#123456;stroke-width:1.00;stroke-opacity:0.50"),
              std::string::npos)
        << cell;

    // An empty cell has no body; without a grid nothing, with a grid its outline: a band
    // inward from each of the three edges. A painted cell's body has no stroke then.
    EXPECT_EQ(m.getZonelBodySVG(&grid.cell(2, 2), rd), "");
    EXPECT_EQ(m.getZonelOutlineSVG(&grid.cell(2, 2), rd), "");
    rd.lineWidth = 0.05f;
    EXPECT_EQ(m.getZonelBodySVG(&grid.cell(2, 2), rd), "");
    const std::string bands = m.getZonelOutlineSVG(&grid.cell(2, 2), rd);
    // Each band is a closed path ending in one Z, so three of them mean three edges.
    EXPECT_EQ(std::count(bands.begin(), bands.end(), 'Z'), 3) << bands;
    EXPECT_EQ(m.getZonelBodySVG(&grid.cell(1, 1), rd).find("stroke"), std::string::npos);

    // Halftone: an empty cell shrinks to its centre at fill opacity 1.
    grid.app.docData().halftone = true;
    rd.lineWidth = 0.0f;
    std::string half = m.getZonelBodySVG(&grid.cell(0, 0), rd);
    // Tiny negative coordinates print as "-0.00". Removing the sign lets one expected text match
    // either form; each pass removes one, so the loop ends.
    for (std::size_t at = half.find("-0.00"); at != std::string::npos; at = half.find("-0.00")) half.erase(at, 1);
    EXPECT_NE(half.find("\"0.00,0.00 0.00,0.00 0.00,0.00 \""), std::string::npos) << half;
    EXPECT_NE(half.find("fill-opacity:1.00"), std::string::npos) << half;
}

}  // namespace
