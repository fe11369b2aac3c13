// The Bevel, Starburst and Plus modes' state blobs, XML elements, settings-file values and the
// Bevel mode's SVG cells.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "modes/EmbossDrawer.h"
#include "modes/GemDrawer.h"
#include "modes/PlusDrawer.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using dt::loadState;
using dt::putFloat;
using dt::stateBytes;
using dt::TestGrid;

// Nothing here reads the value. The initialiser is there for its call, which runs during static
// initialisation, ahead of the test bodies that build drawers.
const bool kSettingsReady = dt::settingsWithoutFile();

// Spaces are dropped first, so the groups in the blob strings only help the reader. Bytes come out
// in written order, and std::stoi throws on a pair that does not start with a hex digit.
std::vector<unsigned char> fromHex(std::string hex) {
    std::vector<unsigned char> out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    // The bound i + 1 makes an odd last digit fall away instead of forming half a byte.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// One mode of the table: how to make it (with a do-nothing panel), its default blob, and how to
// give it values other than the defaults.
struct ModeCase {
    const char* name;
    std::function<std::unique_ptr<ZonelDrawer>()> make;
    // Layout: a four-byte length, low byte first and counting itself, then a version byte, then
    // floats with the high byte first. For Bevel 21 hex is 33 = 4 + 1 + 7 * 4, and 3E99999A is the
    // amount 0.3 at offset 5.
    const char* defaults;
    std::function<void(ZonelDrawer&)> change;
};

// The list is built once, on first use. Each name also serves as the expected getName() result, so
// it has to match the mode's own spelling.
const std::vector<ModeCase>& modeCases() {
    static const std::vector<ModeCase> cases = {
        {"Bevel", [] { return std::unique_ptr<ZonelDrawer>(new EmbossDrawer(nullptr)); },
         "21000000 01 3E99999A 42340000 42340000 3F800000 3F800000 3F800000 3F800000",
         [](ZonelDrawer& m) {
             // A cast to a reference throws std::bad_cast if make and change of one row name
             // different classes.
             auto& b = dynamic_cast<EmbossDrawer&>(m);
             b.setAmount(0.123456f);
             b.setTheta(-371.25f);
             b.setPhi(12.3456789f);
             b.setLightColor(QMath::Vec4(0.3f, 0.1234567f, 0.9f, 0.5f));
         }},
        {"Starburst", [] { return std::unique_ptr<ZonelDrawer>(new GemDrawer(nullptr)); },
         "2D000000 02 3F800000 3F800000 3F800000 3F800000 3EB33333 3DCCCCCD 00000000 00000000 00000000 3F800000",
         [](ZonelDrawer& m) {
             auto& g = dynamic_cast<GemDrawer&>(m);
             g.setBand(1.7f);
             g.setWidth(0.0123f);
             g.innerColor = QMath::Vec4(0.3f, 0.2f, 0.1f, 0.7f);
             g.outerColor = QMath::Vec4(0.01f, 0.99f, 0.333f, 0.25f);
         }},
        {"Plus", [] { return std::unique_ptr<ZonelDrawer>(new PlusDrawer(nullptr)); }, "0D000000 01 3F000000 00000000",
         [](ZonelDrawer& m) {
             auto& p = dynamic_cast<PlusDrawer&>(m);
             p.amount = 1.337f;
             p.shift = 2.0f;
             // amount and shift are plain fields, so writing them leaves the outline points as
             // they were until recalc() runs.
             p.recalc();
         }},
    };
    return cases;
}

// Each mode passes through three drawers: a supplies changed bytes, b loads them, and c2 takes the
// refused input. Results are compared as saved bytes, so no tolerance can hide a lost bit.
TEST(ModeBlobs, DefaultsRoundTripsVersionsAndBadInput) {
    TestGrid grid;
    for (const ModeCase& c : modeCases()) {
        SCOPED_TRACE(c.name);
        auto fresh = c.make();
        EXPECT_EQ(fresh->getName(), c.name);
        const auto defaults = fromHex(c.defaults);
        ASSERT_EQ(stateBytes(*fresh), defaults);

        // Changed values come back exactly.
        auto a = c.make();
        c.change(*a);
        const auto changed = stateBytes(*a);
        // Without this difference the round trip below would prove nothing, since a load that did
        // no work would also pass.
        ASSERT_NE(changed, defaults);
        auto b = c.make();
        int position = -1;
        auto copy = changed;
        ASSERT_TRUE(loadState(*b, copy, &position));
        EXPECT_EQ(position, static_cast<int>(changed.size()));
        EXPECT_EQ(stateBytes(*b), changed);

        // Version 0 keeps the values and reads only its frame.
        auto v0 = changed;
        // Offset 4 is the version byte, right after the four length bytes.
        v0[4] = 0;
        std::vector<unsigned char> five(v0.begin(), v0.begin() + 5);
        // Only five bytes are handed over, although the length field still gives the full size,
        // such as 33 for Bevel. position also still holds that size from the load above, so the 5
        // expected next shows that this call wrote it.
        ASSERT_TRUE(b->loadData(reinterpret_cast<char*>(five.data()), position, 5));
        EXPECT_EQ(position, 5);
        // The load writes into the buffer it is given: the length bytes end up zero. That is why
        // it works on the copy in five; a caller cannot expect its buffer back unchanged.
        EXPECT_EQ(std::vector<unsigned char>(five.begin(), five.begin() + 4), std::vector<unsigned char>(4, 0));
        EXPECT_EQ(stateBytes(*b), changed);

        // Refused, and nothing changes: one byte short, fewer than 5 bytes, a NaN or an infinity
        // in any field.
        auto c2 = c.make();
        const auto before = stateBytes(*c2);
        // -7 is neither a valid offset nor the -1 expected on refusal, so the check shows that a
        // refused load sets the position.
        position = -7;
        EXPECT_FALSE(loadState(*c2, std::vector<unsigned char>(changed.begin(), changed.end() - 1), &position));
        EXPECT_EQ(position, -1);
        EXPECT_FALSE(loadState(*c2, std::vector<unsigned char>(changed.begin(), changed.begin() + 4)));
        EXPECT_FALSE(loadState(*c2, {}));
        // Fields start at offset 5 and are four bytes each, so Bevel is tried at 5, 9 and so on up
        // to 29, and Plus at 5 and 9.
        for (std::size_t at = 5; at + 4 <= changed.size(); at += 4) {
            for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
                // Starting again from the good blob leaves one bad field at a time, so a refusal
                // can only come from the field at this offset.
                auto hostile = changed;
                putFloat(hostile, at, bad);
                EXPECT_FALSE(loadState(*c2, hostile)) << "field at " << at;
            }
        }
        // c2 has not had one successful load, so a single check at the end catches a partial write
        // by any of the refused ones.
        EXPECT_EQ(stateBytes(*c2), before);
    }
}

TEST(ModeBlobs, StarburstVersionOneKeepsTheOuterColour) {
    TestGrid grid;
    GemDrawer m(nullptr);
    // This colour differs from the default black that source keeps, so an overwritten field would
    // show.
    m.outerColor = QMath::Vec4(0.25f, 0.5f, 0.75f, 1.0f);
    GemDrawer source(nullptr);
    source.setBand(0.6f);
    source.setWidth(0.2f);
    source.innerColor = QMath::Vec4(0.1f, 0.2f, 0.3f, 1.0f);
    auto blob = stateBytes(source);
    // Version 1 ends after the inner colour, band and width: 5 + 6 * 4 = 29. The cut removes the
    // sixteen bytes of the outer colour from the 45-byte blob.
    blob.resize(29);
    // Setting the low byte is enough, because the other three length bytes of a 45-byte blob are
    // already zero.
    blob[0] = 29;
    blob[4] = 1;
    int position = 0;
    ASSERT_TRUE(loadState(m, blob, &position));
    EXPECT_EQ(position, 29);
    EXPECT_EQ(m.band, 0.6f);
    EXPECT_EQ(m.width, 0.2f);
    EXPECT_EQ(m.innerColor, QMath::Vec4(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(m.outerColor, QMath::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
    // A version-2 blob of 29 bytes is short: refused.
    blob[4] = 2;
    EXPECT_FALSE(loadState(m, blob));
    // Versions above 2 read the version-2 fields.
    auto later = stateBytes(source);
    later[4] = 7;
    ASSERT_TRUE(loadState(m, later, &position));
    EXPECT_EQ(position, 45);
    EXPECT_EQ(m.outerColor, source.outerColor);
}

// What a document or the settings file holds outside the panels' ranges is kept, except the
// bevel width, which is held to 0..1 on every way in.
TEST(ModeBlobs, OutOfRangeValues) {
    TestGrid grid;
    EmbossDrawer bevel(nullptr);
    auto blob = stateBytes(bevel);
    // Offsets 5, 9 and 13 are amount, theta and phi, in the order of the Bevel blob.
    putFloat(blob, 5, 2.0f);
    putFloat(blob, 9, 1.0e30f);
    putFloat(blob, 13, -720.0f);
    ASSERT_TRUE(loadState(bevel, blob));
    EXPECT_EQ(bevel.amount, 1.0f);
    EXPECT_EQ(bevel.theta, 1.0e30f);
    EXPECT_EQ(bevel.phi, -720.0f);
    putFloat(blob, 5, -3.0f);
    ASSERT_TRUE(loadState(bevel, blob));
    EXPECT_EQ(bevel.amount, 0.0f);
    bevel.setAmount(7.0f);
    EXPECT_EQ(bevel.amount, 1.0f);

    // Every texture coordinate scale stays finite over the held range.
    for (float a : {0.0f, 0.5f, 1.0f})
        for (bool wrapped : {false, true}) {
            // Amount 1 without wrapping is the tight case. By the numbers in the BevelShading
            // tests H is 0.0025 there and H * S is 1, so S is about 400; an H of 0 could not give
            // that product.
            const auto s = EmbossDrawer::textureScales(a, wrapped);
            EXPECT_TRUE(std::isfinite(s.H) && std::isfinite(s.S) && s.H > 0.0f) << a << " " << wrapped;
        }

    GemDrawer gem(nullptr);
    auto g = stateBytes(gem);
    // The inner colour fills offsets 5 to 20, which puts band at 21 and width at 25.
    putFloat(g, 21, -4.0f);
    putFloat(g, 25, 3.5f);
    ASSERT_TRUE(loadState(gem, g));
    EXPECT_EQ(gem.band, -4.0f);
    EXPECT_EQ(gem.width, 3.5f);

    PlusDrawer plus(nullptr);
    auto p = stateBytes(plus);
    putFloat(p, 5, -1.5f);
    putFloat(p, 9, 2.0f);
    ASSERT_TRUE(loadState(plus, p));
    EXPECT_EQ(plus.amount, -1.5f);
    EXPECT_EQ(plus.shift, 2.0f);
}

TEST(ModeSettings, SettingsFileValues) {
    TestGrid grid;
    struct Case {
        const char* text;
        float bevelAmount, theta, phi;
        QMath::Vec4 light;
        float band, width;
        QMath::Vec4 inner;
        float plusAmount, shift;
    };
    const QMath::Vec4 white(1, 1, 1, 1);
    // Colours are two hex digits each for red, green, blue and alpha: 336699ff gives 51/255 = 0.2,
    // 0.4, 0.6 and 1. A key missing from the text leaves its built-in value, as the empty first
    // row shows for all of them.
    const Case cases[] = {
        {"", 0.3f, 45, 45, white, 0.35f, 0.10f, white, 0.5f, 0.0f},
        {"bevelAmount = 0.6\nbevelLightAngle = 100\nbevelLightHeight = 20\nbevelColor = 336699ff\n"
         "gemsBandValue = 0.5\ngemsWidthValue = 0.25\ngemsColor = ff000080\nplusAmount = 0.8\nplusShift = -0.4",
         0.6f, 100, 20, QMath::Vec4(0.2f, 0.4f, 0.6f, 1), 0.5f, 0.25f, QMath::Vec4(1, 0, 0, 128 / 255.0f), 0.8f, -0.4f},
        // Text that is no number or no colour keeps the built-in value.
        {"bevelAmount = wide\nbevelLightAngle = \nbevelColor = 3366gg00\ngemsBandValue = x\ngemsColor = fff\n"
         "plusAmount = many\nplusShift = none",
         0.3f, 45, 45, white, 0.35f, 0.10f, white, 0.5f, 0.0f},
        // Out of range: kept, but the bevel width is held to 0..1.
        {"bevelAmount = 5\nbevelLightAngle = 1e30\ngemsBandValue = 9\ngemsWidthValue = -2\nplusAmount = 7\nplusShift = 3",
         1.0f, 1e30f, 45, white, 9.0f, -2.0f, white, 7.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text must be in place before the drawers are built, because they take their values
        // while being constructed. It is emptied straight after, so the checks see what the
        // drawers hold and the next test starts without these settings.
        dt::useSettingsText(c.text);
        EmbossDrawer bevel(nullptr);
        GemDrawer gem(nullptr);
        PlusDrawer plus(nullptr);
        dt::useSettingsText("");
        EXPECT_FLOAT_EQ(bevel.amount, c.bevelAmount);
        EXPECT_FLOAT_EQ(bevel.theta, c.theta);
        EXPECT_FLOAT_EQ(bevel.phi, c.phi);
        for (int k = 0; k < 4; ++k) {
            const float got[4] = {bevel.lightColor.r, bevel.lightColor.g, bevel.lightColor.b, bevel.lightColor.a};
            const float want[4] = {c.light.r, c.light.g, c.light.b, c.light.a};
            // The tolerance is below one colour step, 1/255 or about 0.0039, so a channel that is
            // one step off fails.
            EXPECT_NEAR(got[k], want[k], 0.003) << k;
            const float gotInner[4] = {gem.innerColor.r, gem.innerColor.g, gem.innerColor.b, gem.innerColor.a};
            const float wantInner[4] = {c.inner.r, c.inner.g, c.inner.b, c.inner.a};
            EXPECT_NEAR(gotInner[k], wantInner[k], 0.003) << k;
        }
        EXPECT_FLOAT_EQ(gem.band, c.band);
        EXPECT_FLOAT_EQ(gem.width, c.width);
        // No row has a key for the outer colour, so it stays opaque black throughout.
        EXPECT_EQ(gem.outerColor, QMath::Vec4(0, 0, 0, 1));
        EXPECT_FLOAT_EQ(plus.amount, c.plusAmount);
        EXPECT_FLOAT_EQ(plus.shift, c.shift);
    }
}

std::vector<std::string> childNames(const TiXmlElement* e) {
    std::vector<std::string> out;
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) out.push_back(c->Value());
    return out;
}

// A missing child and a child without text both give an empty string, so comparing with "" could
// not tell them apart.
std::string childText(const TiXmlElement* e, const char* name) {
    const TiXmlElement* c = e->FirstChildElement(name);
    return c && c->GetText() ? c->GetText() : "";
}

TEST(ModeText, XmlElements) {
    TestGrid grid;
    EmbossDrawer bevel(nullptr);
    // toXML() returns a raw pointer that the caller owns; the unique_ptr deletes the element
    // together with its children.
    std::unique_ptr<TiXmlElement> b(bevel.toXML());
    EXPECT_STREQ(b->Value(), "Bevel");
    EXPECT_STREQ(b->Attribute("version"), "1");
    EXPECT_EQ(childNames(b.get()), (std::vector<std::string>{"lightColor", "amount", "theta", "phi"}));
    EXPECT_EQ(childText(b.get(), "lightColor"), "ffffffff");
    EXPECT_EQ(childText(b.get(), "amount"), "0.3");
    EXPECT_EQ(childText(b.get(), "theta"), "45");
    EXPECT_EQ(childText(b.get(), "phi"), "45");

    GemDrawer gem(nullptr);
    std::unique_ptr<TiXmlElement> g(gem.toXML());
    EXPECT_STREQ(g->Value(), "Starburst");
    EXPECT_EQ(childNames(g.get()), (std::vector<std::string>{"innerColor", "band", "width"}));
    EXPECT_EQ(childText(g.get(), "innerColor"), "ffffffff");
    EXPECT_EQ(childText(g.get(), "band"), "0.35");
    EXPECT_EQ(childText(g.get(), "width"), "0.1");

    PlusDrawer plus(nullptr);
    std::unique_ptr<TiXmlElement> p(plus.toXML());
    EXPECT_STREQ(p->Value(), "Plus");
    // The element names differ from the fields: xShift carries shift, and width carries amount,
    // 0.5 by default.
    EXPECT_EQ(childNames(p.get()), (std::vector<std::string>{"xShift", "width", "points"}));
    EXPECT_EQ(childText(p.get(), "xShift"), "0");
    EXPECT_EQ(childText(p.get(), "width"), "0.5");
    const TiXmlElement* points = p->FirstChildElement("points");
    ASSERT_NE(points, nullptr);
    const std::vector<std::string> names = childNames(points);
    // This has to stop the test on failure, since the next statement steps through three siblings
    // without checking for null.
    ASSERT_EQ(names, std::vector<std::string>(14, "point"));
    // The third point is points[2] of the outline, the top of the vertical bar on the centre line,
    // hence x 0.
    const TiXmlElement* p2 = points->FirstChildElement("point")->NextSiblingElement()->NextSiblingElement();
    EXPECT_EQ(childNames(p2), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(childText(p2, "x"), "0");
    EXPECT_EQ(childText(p2, "y"), "0.750006");
}

// The polygons of an SVG cell: their fills and their points.
struct SvgPolygon {
    std::vector<float> points;  // x, y pairs
    // Holds all the text from the quote that closes the points up to the closing "/>", so it
    // includes the style attribute's own name and quotes, which some searches below rely on.
    std::string style;
};

// A plain text scan, not an XML parser: it needs points to be the first attribute, after exactly
// one space, and each polygon to close itself with "/>".
std::vector<SvgPolygon> polygons(const std::string& svg) {
    std::vector<SvgPolygon> out;
    std::size_t at = 0;
    while ((at = svg.find("<polygon points=\"", at)) != std::string::npos) {
        // 17 is the length of the search text, so at now stands on the first coordinate.
        at += 17;
        const std::size_t end = svg.find('"', at);
        SvgPolygon p;
        std::string text = svg.substr(at, end - at);
        for (char& ch : text)
            if (ch == ',') ch = ' ';
        const char* s = text.c_str();
        char* next = nullptr;
        // strtof leaves next equal to s when it finds no further number, and that ends the loop.
        // Commas were turned into spaces because strtof skips only white space.
        for (float v = std::strtof(s, &next); next != s; v = std::strtof(s, &next)) {
            p.points.push_back(v);
            s = next;
        }
        const std::size_t close = svg.find("/>", end);
        p.style = svg.substr(end + 1, close - end - 1);
        out.push_back(p);
        at = close;
    }
    return out;
}

// k is 0, 1 or 2 for red, green and blue. In "fill:#102030" k = 1 reads two digits from at + 8,
// giving 20 hex. A style without a hex fill gives -1, which lies outside the tolerance of the
// fills expected below.
int channel(const std::string& style, int k) {
    const std::size_t at = style.find("fill:#");
    if (at == std::string::npos) return -1;
    return std::stoi(style.substr(at + 6 + 2 * k, 2), nullptr, 16);
}

TEST(ModeText, BevelSvg) {
    TestGrid grid;
    EmbossDrawer m(nullptr);
    RenderData rd;
    rd.zoom = 10.0f;
    rd.lineWidth = 0.05f;
    grid.paint(1, 1, 128, 128, 128, 255);
    const std::string svg = m.getZonelBodySVG(&grid.cell(1, 1), rd);
    const auto polys = polygons(svg);
    ASSERT_EQ(polys.size(), 8u) << svg;
    // Facets 0 to 5, then the top face. The numbers agree with the BevelShading factors for white
    // light: facet 0 is 128 * 1.2379 + 255 * 0.0281, about 165.6, or a5 after dropping the
    // fraction.
    const int fills[7] = {0xa5, 0x81, 0x5a, 0x50, 0x6c, 0x93, 0x80};
    for (int k = 0; k < 7; ++k)
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(channel(polys[k].style, ch), fills[k], 1) << k << " " << svg;
    EXPECT_NE(polys[7].style.find("style=\"fill:none;fill-opacity:0;stroke:#"), std::string::npos) << polys[7].style;
    // The width works out as twice lineWidth times zoom: 2 * 0.05 * 10 = 1.00.
    EXPECT_NE(polys[7].style.find(";stroke-width:1.00"), std::string::npos);
    // Facet 0 reaches from the outline to the top face's corners.
    const QMath::Vec3 P = m.getPosForZonel(1, 1);
    ASSERT_EQ(polys[0].points.size(), 8u);
    EXPECT_NEAR(polys[0].points[0], (P.x + Zonel::hexPoints[0].x) * 10.0f, 1e-3);
    // y is negated because SVG's y axis points down while the grid's points up.
    EXPECT_NEAR(polys[0].points[1], -(P.y + Zonel::hexPoints[0].y) * 10.0f, 1e-3);
    // Index 4 is the x of the third corner. The factor 0.7 is 1 minus the default amount 0.3, the
    // scale of the top face.
    EXPECT_NEAR(polys[0].points[4], (P.x + 0.7f * Zonel::hexPoints[1].x) * 10.0f, 1e-3);
    EXPECT_EQ(polys[6].points.size(), 12u);
    EXPECT_EQ(polys[7].points.size(), 12u);

    // An empty cell: nothing without a grid, else all eight with transparent fills.
    const std::string empty = m.getZonelBodySVG(&grid.cell(2, 2), rd);
    const auto emptyPolys = polygons(empty);
    ASSERT_EQ(emptyPolys.size(), 8u);
    for (int k = 0; k < 7; ++k) EXPECT_NE(emptyPolys[k].style.find("fill-opacity:0.00"), std::string::npos) << k;
    grid.app.docData().HideGrid = true;
    EXPECT_EQ(m.getZonelBodySVG(&grid.cell(2, 2), rd), "");
    // The grid is shown again first, so that the zero line width alone accounts for the next empty
    // result.
    grid.app.docData().HideGrid = false;
    rd.lineWidth = 0.0f;
    EXPECT_EQ(m.getZonelBodySVG(&grid.cell(2, 2), rd), "");
    // A painted cell still writes its outline polygon at line width 0, so index 7 exists here.
    EXPECT_NE(polygons(m.getZonelBodySVG(&grid.cell(1, 1), rd))[7].style.find("style=\"fill:none;fill-opacity:0\""),
              std::string::npos);

    // Halftone: opaque fills, the cell shrunk about its centre by its alpha.
    grid.app.docData().halftone = true;
    grid.paint(1, 1, 128, 128, 128, 128);
    const auto half = polygons(m.getZonelBodySVG(&grid.cell(1, 1), rd));
    ASSERT_EQ(half.size(), 8u);
    for (int k = 0; k < 7; ++k) EXPECT_NE(half[k].style.find("fill-opacity:1.00"), std::string::npos) << k;
    // Alpha 128 becomes a scale of about 0.502 applied to the corner offsets but not to P, so the
    // cell's centre stays in place.
    const float s = 128 / 255.0f;
    EXPECT_NEAR(half[0].points[0], (P.x + s * Zonel::hexPoints[0].x) * 10.0f, 1e-3);
    EXPECT_NEAR(half[0].points[1], -(P.y + s * Zonel::hexPoints[0].y) * 10.0f, 1e-3);
    EXPECT_NEAR(half[7].points[0], (P.x + s * Zonel::hexPoints[0].x) * 10.0f, 0.01);
    grid.app.docData().halftone = false;
}

}  // namespace
