// The SVG export of every display mode that writes one, as a viewer shows it: the root's size
// and view box hold every polygon, and rsvg-convert draws every cell whole, with the first and
// last rows and columns in their colours where the polygons put them.

#include "core/DocumentFixture.h"
#include "modes/WedgelDrawer.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace doctest;

namespace {

struct Polygon {
    std::vector<std::pair<double, double>> points;
    bool filled = false;
    int r = 0, g = 0, b = 0;
};

struct ViewBox {
    double x = 0, y = 0, w = 0, h = 0;
    int width = 0, height = 0;
};

std::vector<double> numbersOf(const std::string& list) {
    std::vector<double> out;
    const char* p = list.c_str();
    while (*p) {
        if (*p == ' ' || *p == ',') {
            ++p;
            continue;
        }
        char* next = nullptr;
        const double v = std::strtod(p, &next);
        if (next == p) break;
        out.push_back(v);
        p = next;
    }
    return out;
}

std::vector<Polygon> polygonsOf(const std::string& svg) {
    std::vector<Polygon> out;
    static const std::regex element("<polygon points=\"([^\"]*)\"\\s*style=\"([^\"]*)\"");
    static const std::regex fill("fill:#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2});fill-opacity:([0-9.]+)");
    for (std::sregex_iterator it(svg.begin(), svg.end(), element), end; it != end; ++it) {
        Polygon poly;
        const std::vector<double> n = numbersOf((*it)[1].str());
        for (std::size_t k = 0; k + 1 < n.size(); k += 2) poly.points.emplace_back(n[k], n[k + 1]);
        const std::string style = (*it)[2].str();
        std::smatch m;
        if (std::regex_search(style, m, fill) && std::stod(m[4].str()) > 0.99) {
            poly.filled = true;
            poly.r = std::stoi(m[1].str(), nullptr, 16);
            poly.g = std::stoi(m[2].str(), nullptr, 16);
            poly.b = std::stoi(m[3].str(), nullptr, 16);
        }
        out.push_back(poly);
    }
    return out;
}

bool inside(const Polygon& poly, double x, double y) {
    bool in = false;
    const auto& p = poly.points;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].second > y) != (p[j].second > y) &&
            x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
            in = !in;
    }
    return in;
}

double edgeDistance(const Polygon& poly, double x, double y) {
    double best = HUGE_VAL;
    const auto& p = poly.points;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const double ax = p[j].first, ay = p[j].second, bx = p[i].first, by = p[i].second;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
    return best;
}

double area(const Polygon& poly) {
    double twice = 0.0;
    const auto& p = poly.points;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        twice += p[j].first * p[i].second - p[i].first * p[j].second;
    return std::fabs(twice) * 0.5;
}

struct Case {
    const char* name;
    const char* mode;
    bool borders;
    std::function<void(ZonelApp&)> tweak;
};

class SvgExportTest : public DocumentTest {};

TEST_F(SvgExportTest, EveryModeShowsEveryCellWholeWhenRendered) {
    if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
    auto wedgel = [](ZonelApp& a) { return dynamic_cast<WedgelDrawer*>(a.getCurrentDrawer()); };
    const Case cases[] = {
        {"Standard", "Standard", false, nullptr},
        {"Standard with borders", "Standard", true, nullptr},
        {"Wedgel", "Wedgel", false, nullptr},
        {"Wedgel with borders", "Wedgel", true, nullptr},
        {"Wedgel sheared", "Wedgel", false,
         [&](ZonelApp& a) {
             wedgel(a)->pitch = 0.5f;
             wedgel(a)->recalcLines();
         }},
        {"Wedgel rotated", "Wedgel", false,
         [&](ZonelApp& a) {
             wedgel(a)->rotate90 = true;
             wedgel(a)->recalcLines();
         }},
        {"Cubes", "Cubes", false, nullptr},
        {"Starburst", "Starburst", false, nullptr},
        {"Bevel", "Bevel", false, nullptr},
        {"Plus", "Plus", false, nullptr},
        {"Voronoi", "Voronoi", false, nullptr},
        {"Custom", "Custom", false, nullptr},
    };
    constexpr int kCols = 6, kRows = 5;
    constexpr float kZoom = 24.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZonelApp& a = app();
        a.newFile();
        DocData& d = a.docData();
        d.cropX0 = 0;
        d.cropX1 = kCols;
        d.cropY0 = 0;
        d.cropY1 = kRows;
        d.exportBorders = c.borders;
        d.gridDisabled = true;
        d.canvasType = ZonelApp::Transparent;
        a.setCurrentDrawer(std::string(c.mode));
        ASSERT_EQ(a.getCurrentDrawer()->getName(), c.mode);
        if (c.tweak) c.tweak(a);
        // Every cell its own colour; the corners stand out.
        for (int col = 0; col < kCols; ++col)
            for (int row = 0; row < kRows; ++row)
                paint(col, row, static_cast<unsigned char>(30 + col * 30), static_cast<unsigned char>(30 + row * 40), 120, 255);
        paint(0, 0, 255, 0, 0, 255);
        paint(kCols - 1, 0, 0, 255, 0, 255);
        paint(0, kRows - 1, 0, 0, 255, 255);
        paint(kCols - 1, kRows - 1, 255, 255, 0, 255);

        const std::string path = tmp.file(std::string(c.mode) + ".svg");
        ASSERT_TRUE(a.exportSVG(path, kZoom));
        const std::string svg = zt::readFile(path);

        // The root's size and view box, and every polygon point inside them.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(svg, m,
                                      std::regex("^<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"(\\d+)\" "
                                                 "height=\"(\\d+)\" viewBox=\"(-?\\d+) (-?\\d+) (\\d+) (\\d+)\">\n")))
            << svg.substr(0, 200);
        ViewBox vb{std::stod(m[3].str()), std::stod(m[4].str()), std::stod(m[5].str()), std::stod(m[6].str()),
                   std::stoi(m[1].str()), std::stoi(m[2].str())};
        EXPECT_EQ(vb.width, static_cast<int>(vb.w));
        EXPECT_EQ(vb.height, static_cast<int>(vb.h));
        const std::string mode = c.mode;
        const std::vector<Polygon> polygons = polygonsOf(svg);
        ASSERT_FALSE(polygons.empty());
        int filled = 0;
        for (const Polygon& poly : polygons) {
            filled += poly.filled ? 1 : 0;
            for (const auto& [x, y] : poly.points) {
                EXPECT_GE(x, vb.x);
                EXPECT_LE(x, vb.x + vb.w);
                EXPECT_GE(y, vb.y);
                EXPECT_LE(y, vb.y + vb.h);
            }
        }
        EXPECT_GE(filled, kCols * kRows);
        // Where every cell has the same outline, every cell polygon keeps its whole area (none is
        // squashed against the edge of the export area).
        if (mode == "Standard" || mode == "Wedgel" || mode == "Starburst" || mode == "Plus" || mode == "Custom") {
            double largest = 0.0;
            for (const Polygon& poly : polygons) largest = std::max(largest, area(poly));
            for (const Polygon& poly : polygons) EXPECT_NEAR(area(poly), largest, largest * 0.01);
        }
        // The corner cells' own colours are written (shaded modes write face colours instead).
        if (mode != "Cubes" && mode != "Bevel") {
            for (const char* corner : {"fill:#ff0000;", "fill:#00ff00;", "fill:#0000ff;", "fill:#ffff00;"})
                EXPECT_NE(svg.find(corner), std::string::npos) << corner;
        }

        // Rendered: the picture has the root's size, and near every corner of every filled
        // polygon (and at its middle) the pixel has the colour of the topmost polygon there.
        const std::string png = tmp.file(std::string(c.mode) + ".png");
        ASSERT_EQ(std::system(("rsvg-convert -o '" + png + "' '" + path + "'").c_str()), 0);
        QImage image(QString::fromStdString(png));
        ASSERT_FALSE(image.isNull());
        image = image.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.width(), vb.width);
        ASSERT_EQ(image.height(), vb.height);
        int checked = 0, wrong = 0;
        for (const Polygon& poly : polygons) {
            if (!poly.filled) continue;
            double cx = 0, cy = 0;
            for (const auto& [x, y] : poly.points) {
                cx += x;
                cy += y;
            }
            cx /= poly.points.size();
            cy /= poly.points.size();
            std::vector<std::pair<double, double>> samples{{cx, cy}};
            for (const auto& [x, y] : poly.points) samples.emplace_back(cx + (x - cx) * 0.7, cy + (y - cy) * 0.7);
            for (const auto& [x, y] : samples) {
                const Polygon* top = nullptr;
                bool nearEdge = false;
                for (const Polygon& other : polygons) {
                    if (edgeDistance(other, x, y) < 2.0) nearEdge = true;
                    if (other.filled && inside(other, x, y)) top = &other;
                }
                if (nearEdge || !top) continue;
                const int px = static_cast<int>(std::floor(x - vb.x)), py = static_cast<int>(std::floor(y - vb.y));
                ASSERT_TRUE(px >= 0 && py >= 0 && px < image.width() && py < image.height()) << x << ", " << y;
                const QRgb rgb = image.pixel(px, py);
                ++checked;
                if (qAlpha(rgb) < 250 || std::abs(qRed(rgb) - top->r) > 3 || std::abs(qGreen(rgb) - top->g) > 3 ||
                    std::abs(qBlue(rgb) - top->b) > 3) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << "pixel " << px << ", " << py << " is " << qRed(rgb) << "," << qGreen(rgb) << ","
                                      << qBlue(rgb) << "," << qAlpha(rgb) << ", not " << top->r << "," << top->g << ","
                                      << top->b;
                }
            }
        }
        EXPECT_GE(checked, kCols * kRows);
        EXPECT_EQ(wrong, 0);
        // The corner cells' colours lie in the picture's corner regions: the first and last rows
        // and columns are in view (for the modes that write the cell colour as it is).
        if (mode != "Cubes" && mode != "Bevel") {
            auto found = [&](int r, int g, int b, bool right, bool bottom) {
                const int w = image.width(), h = image.height();
                for (int y = bottom ? h / 2 : 0; y < (bottom ? h : h / 2); ++y)
                    for (int x = right ? w / 2 : 0; x < (right ? w : w / 2); ++x) {
                        const QRgb p = image.pixel(x, y);
                        if (qAlpha(p) == 255 && qRed(p) == r && qGreen(p) == g && qBlue(p) == b) return true;
                    }
                return false;
            };
            EXPECT_TRUE(found(255, 0, 0, false, false));
            EXPECT_TRUE(found(0, 255, 0, true, false));
            EXPECT_TRUE(found(0, 0, 255, false, true));
            EXPECT_TRUE(found(255, 255, 0, true, true));
        }
    }
}

}  // namespace
