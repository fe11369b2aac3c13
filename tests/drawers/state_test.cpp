// The state blob and its framing, the XML element and the SVG picture.

#include "drawers/DrawerFixture.h"

#include "core/Zonel.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/UtilBytes.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using dt::TestGrid;

std::vector<char> blobOf(ZonelDrawer& mode) {
    char* data = nullptr;
    int length = 0;
    mode.saveState(data, length);
    std::vector<char> out(data, data + length);
    delete[] data;
    return out;
}

TEST(StateBlob, StandardBlobIsFiveBytes) {
    ZonelDrawer mode;
    EXPECT_EQ(blobOf(mode), (std::vector<char>{5, 0, 0, 0, 0}));
}

TEST(StateBlob, StandardLoad) {
    ZonelDrawer mode;
    const std::vector<char> original{5, 0, 0, 0, 0};

    std::vector<char> buffer = original;
    int position = 77;
    EXPECT_FALSE(mode.loadData(buffer.data(), position, 4));
    EXPECT_EQ(buffer, original);
    EXPECT_EQ(position, 77);

    for (int size : {0, -1, -2147483647 - 1}) {
        EXPECT_FALSE(mode.loadData(buffer.data(), position, size)) << size;
        EXPECT_EQ(buffer, original);
    }
    EXPECT_FALSE(mode.loadData(nullptr, position, 5));

    EXPECT_TRUE(mode.loadData(buffer.data(), position, 5));
    EXPECT_EQ(buffer, (std::vector<char>{0, 0, 0, 0, 0}));
    EXPECT_EQ(position, 5);
}

// A mode with a payload, as the other modes build theirs on the shared framing: version 1 has a
// float, version 2 adds a colour and a count.
class PayloadMode : public ZonelDrawer {
public:
    PayloadMode() : ZonelDrawer(nullptr) {}
    std::string getName() override { return "Payload"; }
    void saveState(char*& data, int& length) override {
        length = 5 + 4 + 16 + 4;
        data = new char[length];
        std::memcpy(data, &length, 4);
        data[4] = 2;
        int pos = 5;
        write(amount, data, pos);
        write(color, data, pos);
        write(count, data, pos);
    }
    bool loadData(char* data, int& position, int size) override {
        BlobReader in;
        unsigned char version = 0;
        if (!openStateBlob(data, size, in, version)) return false;
        float a = amount;
        QMath::Vec4 c = color;
        int n = count;
        read(a, in);
        if (version >= 2) {
            read(c, in);
            read(n, in);
        }
        if (!in.ok()) return false;
        amount = a;
        color = c;
        count = n;
        closeStateBlob(data, in, position);
        return true;
    }
    float amount = 0.5f;
    QMath::Vec4 color{0.1f, 0.2f, 0.3f, 0.4f};
    int count = -3;
};

TEST(StateBlob, FramingCommitsOnlyWholeBlobs) {
    PayloadMode source;
    source.amount = 2.5f;
    source.color = QMath::Vec4(1, 0, 0.5f, 1);
    source.count = -123456;
    const std::vector<char> blob = blobOf(source);
    ASSERT_EQ(blob.size(), 29u);

    // Every truncation is refused and changes neither the mode nor the buffer.
    for (int size = 0; size < 29; ++size) {
        PayloadMode target;
        std::vector<char> buffer = blob;
        int position = -1;
        EXPECT_FALSE(target.loadData(buffer.data(), position, size)) << size;
        EXPECT_EQ(target.amount, 0.5f);
        EXPECT_EQ(target.count, -3);
        EXPECT_EQ(buffer, blob);
        EXPECT_EQ(position, -1);
    }

    PayloadMode target;
    std::vector<char> buffer = blob;
    int position = 0;
    ASSERT_TRUE(target.loadData(buffer.data(), position, 29));
    EXPECT_EQ(position, 29);
    EXPECT_EQ(target.amount, 2.5f);
    EXPECT_EQ(target.color, source.color);
    EXPECT_EQ(target.count, -123456);

    // A version 1 blob keeps the newer fields; a longer buffer is read only as far as needed.
    std::vector<char> old = blob;
    old[4] = 1;
    PayloadMode older;
    ASSERT_TRUE(older.loadData(old.data(), position, 29));
    EXPECT_EQ(position, 9);
    EXPECT_EQ(older.amount, 2.5f);
    EXPECT_EQ(older.count, -3);
}

TEST(StateBlob, XmlElement) {
    ZonelDrawer mode;
    std::unique_ptr<TiXmlElement> element(mode.toXML());
    ASSERT_TRUE(element);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    element->Accept(&printer);
    EXPECT_EQ(std::string(printer.CStr()), "<Standard version=\"1\" />");
}

// ---- SVG -----------------------------------------------------------------------------------

class Svg : public testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_NUMERIC, "C");
        grid.setCanvas(0, 0, 1, 1);
        DocData& d = grid.app.docData();
        d.exportBorders = true;
        d.canvasColor[0] = d.canvasColor[1] = d.canvasColor[2] = 63;
        d.canvasColor[3] = 255;
        d.gridColor[0] = d.gridColor[1] = d.gridColor[2] = 0;
        d.gridColor[3] = 255;
        frame.zoom = 10.0f;
        frame.lineWidth = 0.05f;
        frame.canvasColor = QMath::Vec4(63 / 255.0f, 63 / 255.0f, 63 / 255.0f, 1.0f);
        grid.paint(0, 0, 255, 0, 0, 255);
    }
    TestGrid grid{128, 128};
    ZonelDrawer mode;
    RenderData frame;

    static constexpr const char* kRect =
        "<rect x=\"-6\" y=\"-7\" width=\"18\" height=\"14\" style=\"fill:#3f3f3f;stroke-width:0;stroke:rgb(0,0,0)\" />\n";
    static constexpr const char* kPoints =
        "<polygon points=\"5.77,-3.33 0.00,-6.67 -5.77,-3.33 -5.77,3.33 0.00,6.67 5.77,3.33 \"";
    // The outline: each edge's band from the edge 0.5 units (0.05 at zoom 10) inward.
    static constexpr const char* kOutline =
        "<path d=\"M5.77,-3.33 L0.00,-6.67 L0.00,-6.09 L5.27,-3.04 Z M0.00,-6.67 L-5.77,-3.33 L-5.27,-3.04 L0.00,-6.09 Z "
        "M-5.77,-3.33 L-5.77,3.33 L-5.27,3.04 L-5.27,-3.04 Z M-5.77,3.33 L0.00,6.67 L0.00,6.09 L-5.27,3.04 Z "
        "M0.00,6.67 L5.77,3.33 L5.27,3.04 L0.00,6.09 Z M5.77,3.33 L5.77,-3.33 L5.27,-3.04 L5.27,3.04 Z\" "
        "style=\"fill:#000000;fill-opacity:1.00;fill-rule:nonzero\" />\n";
    static constexpr const char* kRoot = "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"17\" "
                                         "height=\"13\" viewBox=\"-5.774 -6.667 17 13\">\n";
};

TEST_F(Svg, OneRedCell) {
    // The root's size and view box are the export area, whose whole pixels the background
    // covers; the body, then the outline inside it.
    const std::string expected =
        std::string(kRoot) + kRect + kPoints + " style=\"fill:#ff0000;fill-opacity:1.00\" />\n" + kOutline + "</svg>";
    EXPECT_EQ(mode.saveSVG(frame), expected);
}

TEST_F(Svg, TransparentCanvasHasNoBackground) {
    frame.canvasColor = QMath::Vec4(0, 0, 0, 0);
    const std::string svg = mode.saveSVG(frame);
    EXPECT_EQ(svg.find("<rect"), std::string::npos);
    EXPECT_NE(svg.find("<polygon"), std::string::npos);
}

TEST_F(Svg, EmptyCells) {
    // An empty cell has no body, only its outline; none with the grid hidden or without lines.
    grid.paint(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(mode.getZonelBodySVG(&grid.cell(0, 0), frame), "");
    EXPECT_EQ(mode.saveSVG(frame), std::string(kRoot) + kRect + kOutline + "</svg>");
    grid.app.docData().HideGrid = true;
    EXPECT_EQ(mode.saveSVG(frame), std::string(kRoot) + kRect + "</svg>");
    grid.app.docData().HideGrid = false;
    frame.lineWidth = 0.0f;
    EXPECT_EQ(mode.saveSVG(frame), std::string(kRoot) + kRect + "</svg>");
    // A painted cell without grid lines is its body alone.
    grid.paint(0, 0, 255, 0, 0, 255);
    EXPECT_EQ(mode.saveSVG(frame), std::string(kRoot) + kRect + kPoints + " style=\"fill:#ff0000;fill-opacity:1.00\" />\n</svg>");
}

TEST_F(Svg, HalftoneDrawsOpacityAsSize) {
    grid.app.docData().halftone = true;
    grid.paint(0, 0, 255, 0, 0, 128);
    EXPECT_EQ(mode.getZonelBodySVG(&grid.cell(0, 0), frame),
              "<polygon points=\"2.90,-1.67 0.00,-3.35 -2.90,-1.67 -2.90,1.67 0.00,3.35 2.90,1.67 \""
              " style=\"fill:#ff0000;fill-opacity:1.00\" />\n");
    // The outline shrinks with the cell; its band keeps the line width.
    EXPECT_NE(mode.saveSVG(frame).find("<path d=\"M2.90,-1.67 L0.00,-3.35 L0.00,-2.77 L2.40,-1.38 Z "), std::string::npos);
    // An empty cell has no outline in halftone.
    grid.paint(0, 0, 255, 0, 0, 0);
    EXPECT_EQ(mode.saveSVG(frame).find("<path"), std::string::npos);
}

TEST_F(Svg, LayerOpacityOfTheLastFrame) {
    mode.renderData.opacity = 0.5f;
    EXPECT_NE(mode.getZonelBodySVG(&grid.cell(0, 0), frame).find("fill-opacity:0.50"), std::string::npos);
    EXPECT_NE(mode.saveSVG(frame).find("style=\"fill:#000000;fill-opacity:0.50;fill-rule:nonzero\""), std::string::npos);
}

TEST_F(Svg, PaintedLineBand) {
    frame.canvasColor = QMath::Vec4(0, 0, 0, 0);
    grid.paint(0, 0, 0, 0, 0, 0);
    grid.app.docData().HideGrid = true;
    grid.setLine(0, 0, 5, 0xFF0000FFu, 51);  // red, opaque, 0.2 wide, on the right edge
    const std::string svg = mode.saveSVG(frame);
    EXPECT_EQ(svg, std::string(kRoot) +
                       "<polygon points=\"5.77, 3.33  3.77, 2.18, 3.77, -2.18,  5.77, -3.33\" style=\"fill:#ff0000;fill-opacity:1.00\"/>\n"
                       "</svg>");
    // A width past the limit is capped at the cell centre; a negative one widens outward.
    grid.setLine(0, 0, 5, 0x800000FFu, -51);
    EXPECT_NE(mode.saveSVG(frame).find("<polygon points=\"5.77, 3.33  7.77, 4.49, 7.77, -4.49,  5.77, -3.33\" "
                                       "style=\"fill:#ff0000;fill-opacity:0.50\"/>"),
              std::string::npos);
}

TEST_F(Svg, EachPlaceShowsWhatItHoldsOnceTheSelectionIsDropped) {
    grid.setCanvas(0, 0, 2, 1);
    grid.paint(1, 0, 0, 255, 0, 128);
    grid.select(1, 0);
    auto bandsOf = [](const std::string& svg) {
        int bands = 0;
        for (std::size_t at = svg.find(" Z", svg.find("<path d=\"")); at != std::string::npos; at = svg.find(" Z", at + 1))
            ++bands;
        return bands;
    };
    auto moveCopy = [&](int col) {
        grid.app.mSelection[0].setIndex(col, 0, col >= 0 ? grid.index(col, 0) : -1);
        grid.updateSLUT();
    };
    const std::string red = "fill:#ff0000;fill-opacity:1.00", green = "fill:#00ff00;fill-opacity:0.50";

    // The copy stands at its own place, in the order of the places; one outline a place.
    std::string svg = mode.saveSVG(frame);
    ASSERT_NE(svg.find(red), std::string::npos);
    ASSERT_NE(svg.find(green), std::string::npos);
    EXPECT_LT(svg.find(red), svg.find(green));
    EXPECT_LT(svg.find(green), svg.find("<path d=\""));
    EXPECT_EQ(bandsOf(svg), 12);

    // Moved over the red cell, the half-transparent copy stands there alone.
    moveCopy(0);
    svg = mode.saveSVG(frame);
    EXPECT_EQ(svg.find(red), std::string::npos);
    EXPECT_NE(svg.find(green), std::string::npos);
    EXPECT_EQ(bandsOf(svg), 12);

    // Off the canvas it is lost once dropped: the red cell is back and the copy is not drawn.
    moveCopy(-1);
    svg = mode.saveSVG(frame);
    EXPECT_NE(svg.find(red), std::string::npos);
    EXPECT_EQ(svg.find(green), std::string::npos);
    EXPECT_EQ(bandsOf(svg), 12);
}

}  // namespace
