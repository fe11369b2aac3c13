// The XML, SVG and CSV exports: the texts of a small fixture, edge lines limited to a cell's own
// slots, the SVG drawing, and failed writes that leave the earlier file whole.

#include "core/DocumentFixture.h"
#include "foundation/UtilXML.h"

#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>


using namespace documents;

namespace {

// A mode that reports as many outline points as a custom shape can have.
class FortyPointDrawer : public ZonelDrawer {
public:
    std::string getName() override { return "Forty"; }
    int getNumPoints() override { return 40; }
};

class TextExportTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ZonelApp& a = app();
        a.setCurrentDrawer(0);
        a.mExportPath.clear();
    }

    // A 2 x 1 canvas at (5, 7): an opaque cell with a texture, a transparent one, a drawn line,
    // a line of alpha 0 and a line of negative width.
    static void makeFixture() {
        ZonelApp& a = app();
        DocData& d = a.docData();
        d.cropX0 = 5;
        d.cropX1 = 7;
        d.cropY0 = 7;
        d.cropY1 = 8;
        d.glowInvert = true;
        a.mFilename = "art.znl";
        paint(5, 7, 255, 128, 0, 255, 3);
        paint(6, 7, 10, 20, 30, 0);
        setLine(slotOf(5, 7, 0), 51, 0xff0000ffu);   // red, opaque
        setLine(slotOf(5, 7, 1), 24, 0x00ffffffu);   // alpha 0: not exported
        setLine(slotOf(6, 7, 2), -102, 0x8000ff00u); // green, half alpha, inner side
    }
    static void setLine(std::size_t slot, signed char width, std::uint32_t color) {
        app().mLineWidths[slot] = width;
        app().mLineColors[slot] = color;
    }
};

std::string expectedCellsAndLines() {
    const int w = ZonelApp::ZONEL_WIDTH;
    const std::string i5 = std::to_string(5 + 7 * w), i6 = std::to_string(6 + 7 * w);
    return "    <zonels>\n"
           "        <zonel>\n"
           "            <pos>\n"
           "                <x>POS5X</x>\n"
           "                <y>POS5Y</y>\n"
           "                <z>0</z>\n"
           "            </pos>\n"
           "            <color>ff8000ff</color>\n"
           "            <index>" + i5 + "</index>\n"
           "            <idx>5</idx>\n"
           "            <idy>7</idy>\n"
           "            <texID>3</texID>\n"
           "        </zonel>\n"
           "        <zonel>\n"
           "            <pos>\n"
           "                <x>POS6X</x>\n"
           "                <y>POS6Y</y>\n"
           "                <z>0</z>\n"
           "            </pos>\n"
           "            <color>0a141e00</color>\n"
           "            <index>" + i6 + "</index>\n"
           "            <idx>6</idx>\n"
           "            <idy>7</idy>\n"
           "            <texID>0</texID>\n"
           "        </zonel>\n"
           "    </zonels>\n"
           "    <GridLines>\n"
           "        <GridLine>\n"
           "            <hexIndex>" + i5 + "</hexIndex>\n"
           "            <idx>5</idx>\n"
           "            <idy>7</idy>\n"
           "            <lineIndex>0</lineIndex>\n"
           "            <width>0.2</width>\n"
           "            <color>ff0000ff</color>\n"
           "        </GridLine>\n"
           "        <GridLine>\n"
           "            <hexIndex>" + i6 + "</hexIndex>\n"
           "            <idx>6</idx>\n"
           "            <idy>7</idy>\n"
           "            <lineIndex>2</lineIndex>\n"
           "            <width>-0.4</width>\n"
           "            <color>00ff0080</color>\n"
           "        </GridLine>\n"
           "    </GridLines>\n";
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

TEST_F(TextExportTest, XmlOfTheFixtureIsTheExpectedText) {
    makeFixture();
    ZonelApp& a = app();
    const std::string path = tmp.file("art.xml");
    ASSERT_TRUE(a.exportToXML(path));
    EXPECT_EQ(a.mExportPath, path);

    const DocData& d = a.docData();
    const std::string head = "<zonport version=\"1\">\n"
                             "    <document>\n"
                             "        <filename>art.znl</filename>\n"
                             "        <cropX0>5</cropX0>\n"
                             "        <cropX1>7</cropX1>\n"
                             "        <cropY0>7</cropY0>\n"
                             "        <cropY1>8</cropY1>\n"
                             "        <outlineWidth>" + Util::floatToString(d.outlineWidth) + "</outlineWidth>\n"
                             "        <gridColor>2b2b2bff</gridColor>\n"
                             "        <glowRadius>" + Util::floatToString(d.glowRadius) + "</glowRadius>\n"
                             "        <glowAmount>" + Util::floatToString(d.glowAmount) + "</glowAmount>\n"
                             "        <canvasColor>" + QMath::Vec4(d.canvasColor[0] / 255.0f, d.canvasColor[1] / 255.0f,
                                                                   d.canvasColor[2] / 255.0f, d.canvasColor[3] / 255.0f)
                                                           .toHex() + "</canvasColor>\n"
                             "        <glowInvert>1</glowInvert>\n"
                             "        <renderer>" + a.getCurrentDrawer()->getName() + "</renderer>\n"
                             "    </document>\n";
    std::string body = expectedCellsAndLines();
    const QMath::Vec3 p5 = a.getCurrentDrawer()->getPosForZonel(5, 7), p6 = a.getCurrentDrawer()->getPosForZonel(6, 7);
    body = replaceAll(body, "POS5X", Util::floatToString(p5.x));
    body = replaceAll(body, "POS5Y", Util::floatToString(p5.y));
    body = replaceAll(body, "POS6X", Util::floatToString(p6.x));
    body = replaceAll(body, "POS6Y", Util::floatToString(p6.y));

    const std::string text = zt::readFile(path);
    const std::size_t renderers = text.find("    <renderers");
    ASSERT_NE(renderers, std::string::npos) << text;
    EXPECT_EQ(text.substr(0, renderers), head + body);

    // The modes' elements follow, one per mode in list order.
    TiXmlDocument parsed;
    parsed.Parse(text.c_str());
    ASSERT_FALSE(parsed.Error()) << parsed.ErrorDesc();
    TiXmlElement* list = parsed.RootElement()->FirstChildElement("renderers");
    ASSERT_NE(list, nullptr);
    std::size_t i = 0;
    for (TiXmlElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement(), ++i) {
        ASSERT_LT(i, a.mDrawers.size());
        EXPECT_EQ(e->ValueStr(), a.mDrawers[i]->getName());
    }
    EXPECT_EQ(i, a.mDrawers.size());
    EXPECT_EQ(text.substr(text.size() - 11), "</zonport>\n");

    // Exactly what TinyXML prints for the whole tree.
    TiXmlPrinter printer;
    parsed.Accept(&printer);
    EXPECT_EQ(printer.Str(), text);
}

TEST_F(TextExportTest, XmlOfAnEmptyCanvas) {
    makeFixture();
    ZonelApp& a = app();
    a.docData().cropX1 = a.docData().cropX0;
    const std::string path = tmp.file("empty.xml");
    ASSERT_TRUE(a.exportToXML(path));
    const std::string text = zt::readFile(path);
    EXPECT_NE(text.find("\n    <zonels />\n    <GridLines />\n    <renderers>\n"), std::string::npos) << text;
    TiXmlDocument parsed;
    parsed.Parse(text.c_str());
    ASSERT_FALSE(parsed.Error()) << parsed.ErrorDesc();
    TiXmlPrinter printer;
    parsed.Accept(&printer);
    EXPECT_EQ(printer.Str(), text);
}

TEST_F(TextExportTest, CsvOfTheFixtureIsTheExpectedText) {
    makeFixture();
    const std::string path = tmp.file("art.csv");
    ASSERT_TRUE(app().exportCSV(path));
    EXPECT_EQ(app().mExportPath, path);
    EXPECT_EQ(zt::readFile(path),
              "#Zonels CSV Export of art.znl\n"
              "#Size\n"
              "2, 1\n"
              "#Zonel data: (column), (row), (R), (G), (B), (A)\n"
              "5, 7, 255, 128, 0, 255\n"
              "6, 7, 10, 20, 30, 0\n");
}

// With more outline points than a cell has line slots, the lines of the next cell (slots 30..)
// must not come out again as lines of this one.
TEST_F(TextExportTest, XmlReadsOnlyTheCellsOwnLineSlots) {
    ZonelApp& a = app();
    DocData& d = a.docData();
    d.cropX0 = 5;
    d.cropX1 = 6;
    d.cropY0 = 7;
    d.cropY1 = 8;
    paint(5, 7, 1, 2, 3, 255);
    for (int k = 0; k < 10; ++k) {
        a.mLineWidths[slotOf(6, 7, k)] = 24;
        a.mLineColors[slotOf(6, 7, k)] = 0xffffffffu;
    }
    a.mLineWidths[slotOf(5, 7, 29)] = 24;
    a.mLineColors[slotOf(5, 7, 29)] = 0xffffffffu;

    FortyPointDrawer forty;
    ZonelDrawer* saved = a.mDrawers[std::size_t(a.mCurrentDrawer)];
    a.mDrawers[std::size_t(a.mCurrentDrawer)] = &forty;
    const std::string path = tmp.file("forty.xml");
    const bool written = a.exportToXML(path);
    a.mDrawers[std::size_t(a.mCurrentDrawer)] = saved;
    ASSERT_TRUE(written);

    TiXmlDocument parsed;
    parsed.Parse(zt::readFile(path).c_str());
    ASSERT_FALSE(parsed.Error());
    std::vector<std::string> indices;
    for (TiXmlElement* e = parsed.RootElement()->FirstChildElement("GridLines")->FirstChildElement("GridLine"); e;
         e = e->NextSiblingElement("GridLine"))
        indices.push_back(e->FirstChildElement("lineIndex")->GetText());
    EXPECT_EQ(indices, std::vector<std::string>{"29"});
}

// A failed write reports it, keeps what was at the path whole, leaves no temporary file and
// leaves the export path alone. Both failures stop root too: a folder where the file should be
// (refused on opening) and a disk that fills after a few bytes (the write itself fails).
TEST_F(TextExportTest, FailedWritesKeepTheEarlierFileAndThePath) {
    makeFixture();
    ZonelApp& a = app();
    struct Export {
        const char* name;
        bool (*write)(const std::string&);
        const char* error;
    } exports[] = {
        {"a.xml", [](const std::string& p) { return app().exportToXML(p); }, "XML"},
        {"a.svg", [](const std::string& p) { return app().exportSVG(p, 10.0f); }, "SVG"},
        {"a.csv", [](const std::string& p) { return app().exportCSV(p); }, "CSV"},
    };
    for (const bool folderInThePlace : {true, false}) {
        for (const Export& e : exports) {
            const std::string folder = tmp.file(std::string(folderInThePlace ? "folder-" : "full-") + e.name);
            SCOPED_TRACE(folder);
            std::filesystem::create_directories(folder);
            const std::string path = folder + "/" + e.name;
            // The earlier content: a file at the path, or a file inside the folder at the path.
            const std::string earlier = folderInThePlace ? path + "/earlier" : path;
            std::filesystem::create_directories(std::filesystem::path(earlier).parent_path());
            zt::writeFile(earlier, "earlier");
            a.mExportPath = "before";
            const std::size_t mark = logMark();
            if (folderInThePlace) {
                EXPECT_FALSE(e.write(path));
            } else {
                zt::FileSizeLimit full(4);
                ASSERT_TRUE(full.set());
                EXPECT_FALSE(e.write(path));
            }
            EXPECT_EQ(zt::readFile(earlier), "earlier");
            EXPECT_EQ(std::filesystem::is_directory(path), folderInThePlace);
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
            EXPECT_EQ(left, std::vector<std::string>{e.name});
            EXPECT_EQ(a.mExportPath, "before");
            EXPECT_NE(logSince(mark).find(e.error), std::string::npos) << logSince(mark);
            EXPECT_EQ(alertsSince(mark), 0);
        }
    }
}

// A path in a folder that does not exist cannot be written, even by root.
TEST_F(TextExportTest, MissingFolderIsAFailedWrite) {
    makeFixture();
    ZonelApp& a = app();
    const std::string path = tmp.file("missing/x");
    a.mExportPath = "before";
    EXPECT_FALSE(a.exportToXML(path + ".xml"));
    EXPECT_FALSE(a.exportSVG(path + ".svg", 10.0f));
    EXPECT_FALSE(a.exportCSV(path + ".csv"));
    EXPECT_EQ(a.mExportPath, "before");
    EXPECT_FALSE(std::filesystem::exists(tmp.file("missing")));
}

// The SVG of a small canvas without edge lines: one polygon per cell, and a drawing that an
// SVG renderer accepts.
TEST_F(TextExportTest, SvgHoldsOnePolygonPerCellAndRenders) {
    ZonelApp& a = app();
    DocData& d = a.docData();
    d.cropX0 = 2;
    d.cropX1 = 6;
    d.cropY0 = 3;
    d.cropY1 = 6;
    for (int c = 2; c < 6; ++c)
        for (int r = 3; r < 6; ++r) paint(c, r, static_cast<unsigned char>(c * 40), static_cast<unsigned char>(r * 40), 90, 255);
    const std::string path = tmp.file("art.svg");
    ASSERT_TRUE(a.exportSVG(path, 20.0f));
    EXPECT_EQ(a.mExportPath, path);
    const std::string text = zt::readFile(path);
    EXPECT_EQ(countOf(text, "<polygon"), 12) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');

    // scripts/packages.txt installs it: a machine without it fails here instead of skipping the check.
    ASSERT_EQ(std::system("command -v rsvg-convert > /dev/null 2>&1"), 0) << "rsvg-convert is not installed";
    const std::string png = tmp.file("art.png");
    const std::string command = "rsvg-convert -o '" + png + "' '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0u, 0u);
}

}  // namespace
