// The SVG export of every display mode that writes one, as a viewer shows it: the root's size
// and view box are the export area of the PNG, rsvg-convert draws every cell whole where the
// area shows it, and the drawing is the PNG export's picture: the same size, the same cell
// colours and the same outlines.

#include "core/render_fixture.h"
#include "modes/CubeDrawer.h"
#include "modes/CustomDrawer.h"
#include "modes/WedgelDrawer.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace rt;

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
    bool shapes = false;  // a Custom preset: compared with the PNG only
    // What the SVG has in common with the PNG: the cell colours (not where the PNG shades the
    // cells in ways an SVG polygon does not, or where the mode writes standard hexagons), and
    // the outlines, widths included.
    bool sameCells = true;
    bool sameLines = true;
    bool opaqueCanvas = false;  // a canvas colour under the cells (its rectangle in the SVG)
};

WedgelDrawer* wedgel(ZonelApp& a) { return dynamic_cast<WedgelDrawer*>(a.getCurrentDrawer()); }

CubeDrawer* cubes(ZonelApp& a) { return dynamic_cast<CubeDrawer*>(a.getCurrentDrawer()); }

CustomDrawer* custom(ZonelApp& a) { return dynamic_cast<CustomDrawer*>(a.getCurrentDrawer()); }

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"Standard", "Standard", false, nullptr},
        {"Standard with borders", "Standard", true, nullptr},
        {"Standard on a coloured canvas", "Standard", true, nullptr, true, true, true, true},
        {"Wedgel", "Wedgel", false, nullptr},
        {"Wedgel with borders", "Wedgel", true, nullptr},
        {"Wedgel sheared", "Wedgel", false,
         [](ZonelApp& a) {
             wedgel(a)->pitch = 0.5f;
             wedgel(a)->recalcLines();
         }},
        {"Wedgel rotated", "Wedgel", false,
         [](ZonelApp& a) {
             wedgel(a)->rotate90 = true;
             wedgel(a)->recalcLines();
         }},
        {"Cubes", "Cubes", false, nullptr},
        {"Cubes with borders and point lights", "Cubes", true,
         [](ZonelApp& a) {
             CubeDrawer* m = cubes(a);
             const float locality[3] = {1.0f, 0.5f, 0.0f};
             const QMath::Vec4 pos[3] = {{0.3f, 0.6f, 1, 0}, {0.8f, -0.2f, 1, 0}, {-0.6f, 0.1f, 1, 0}};
             const QMath::Vec4 color[3] = {{0.9f, 0.8f, 0.7f, 1}, {0.6f, 0.2f, 0.1f, 1}, {0.1f, 0.3f, 0.7f, 1}};
             for (int i = 0; i < 3; ++i) {
                 m->lightLocality[i] = locality[i];
                 m->lightPos[i] = pos[i];
                 m->lightColor[i] = color[i];
             }
         }},
        {"Starburst", "Starburst", false, nullptr, false, false, false},
        {"Bevel", "Bevel", false, nullptr},
        {"Plus", "Plus", false, nullptr},
        {"Voronoi", "Voronoi", false, nullptr},
        {"Custom", "Custom", false, nullptr},
        {"Custom with borders", "Custom", true, nullptr},
        {"Custom Pixels", "Custom", false, [](ZonelApp& a) { custom(a)->loadPreset("Pixels"); }, true},
        {"Custom Diamond", "Custom", false, [](ZonelApp& a) { custom(a)->loadPreset("Diamond"); }, true},
        {"Custom Circles", "Custom", true, [](ZonelApp& a) { custom(a)->loadPreset("Circles"); }, true},
        {"Custom Zeez", "Custom", false, [](ZonelApp& a) { custom(a)->loadPreset("Zeez"); }, true},
    };
    return all;
}

class SvgExportTest : public RenderTest {
protected:
    static constexpr int kCols = 6, kRows = 5;

    void TearDown() override {
        ZonelApp& a = app();
        for (int i = 0; i < 2000 && a.mSavingImage.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        a.cancelExport();
        RenderTest::TearDown();
    }

    // A kCols x kRows canvas in the case's mode, every cell its own colour (hole(col, row):
    // left empty), no glow, on a transparent canvas.
    static void prepare(const Case& c, bool grid, const std::function<bool(int, int)>& hole = nullptr) {
        ZonelApp& a = app();
        a.newFile();
        DocData& d = a.docData();
        d.exportBorders = c.borders;
        d.gridDisabled = !grid;
        d.outlineWidth = 0.1f;  // lines a few pixels wide, so that a doubled width shows
        d.glowDisabled = true;
        d.canvasType = c.opaqueCanvas ? ZonelApp::Color : ZonelApp::Transparent;
        const unsigned char canvas[4] = {40, 60, 200, 255};
        std::copy(std::begin(canvas), std::end(canvas), std::begin(d.canvasColor));
        a.setCurrentDrawer(std::string(c.mode));
        ASSERT_EQ(a.getCurrentDrawer()->getName(), c.mode);
        // The Wedgel settings outlive a new document.
        if (WedgelDrawer* w = wedgel(a)) {
            w->pitch = 0.0f;
            w->rotate90 = false;
            w->recalcLines();
        }
        if (c.tweak) c.tweak(a);
        makeCanvas(0, 0, kCols, kRows, [&](int col, int row) {
            if (hole && hole(col, row)) return zt::Rgba8{0, 0, 0, 0};
            // The corners stand out.
            if (col == 0 && row == 0) return zt::Rgba8{255, 0, 0, 255};
            if (col == kCols - 1 && row == 0) return zt::Rgba8{0, 255, 0, 255};
            if (col == 0 && row == kRows - 1) return zt::Rgba8{0, 0, 255, 255};
            if (col == kCols - 1 && row == kRows - 1) return zt::Rgba8{255, 255, 0, 255};
            return zt::Rgba8{30 + col * 30, 30 + row * 40, 120, 255};
        });
    }

    // The SVG export drawn by rsvg-convert.
    QImage rasterise(const std::string& svgPath) {
        const std::string png = svgPath + ".png";
        EXPECT_EQ(std::system(("rsvg-convert -o '" + png + "' '" + svgPath + "'").c_str()), 0);
        return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // The PNG export, every tile rendered and the file written.
    QImage exportPng(const std::string& path, float zoom) {
        ZonelApp& a = app();
        EXPECT_TRUE(a.exportImage(path, zoom, 2, false));
        for (int ticks = 0; ticks < 20000 && a.exportNextPiece(); ++ticks)
            if (a.mSavingImage.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (int i = 0; i < 2000 && a.mSavingImage.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(a.mExportFailed.load());
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    zt::TempDir tmp;
};

TEST_F(SvgExportTest, EveryModeShowsEveryCellWholeWhenRendered) {
    // scripts/packages.txt installs it: a machine without it fails here instead of skipping the check.
    ASSERT_EQ(std::system("command -v rsvg-convert > /dev/null 2>&1"), 0) << "rsvg-convert is not installed";
    constexpr float kZoom = 24.0f;
    for (const Case& c : cases()) {
        if (c.shapes) continue;
        SCOPED_TRACE(c.name);
        prepare(c, false);
        ZonelApp& a = app();
        const std::string path = tmp.file(std::string(c.name) + ".svg");
        ASSERT_TRUE(a.exportSVG(path, kZoom));
        const std::string svg = zt::readFile(path);

        // The root's size and view box are the export area of the PNG.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            svg, m,
            std::regex("^<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"(\\d+)\" "
                       "height=\"(\\d+)\" viewBox=\"(-?[0-9.]+) (-?[0-9.]+) ([0-9.]+) ([0-9.]+)\">\n")))
            << svg.substr(0, 200);
        ViewBox vb{std::stod(m[3].str()), std::stod(m[4].str()), std::stod(m[5].str()), std::stod(m[6].str()),
                   std::stoi(m[1].str()), std::stoi(m[2].str())};
        ZonelDrawer* drawer = a.getCurrentDrawer();
        const QMath::Vec3 tl = drawer->getExportTopLeft();
        const QMath::Vec3 size = drawer->getExportSizeForResolution(kZoom);
        EXPECT_EQ(vb.width, static_cast<int>(size.x));
        EXPECT_EQ(vb.height, static_cast<int>(size.y));
        EXPECT_NEAR(vb.x, tl.x * kZoom, 0.01);
        EXPECT_NEAR(vb.y, -tl.y * kZoom, 0.01);
        EXPECT_EQ(vb.w, vb.width);
        EXPECT_EQ(vb.h, vb.height);
        const std::string mode = c.mode;
        const std::vector<Polygon> polygons = polygonsOf(svg);
        ASSERT_FALSE(polygons.empty());
        int filled = 0;
        for (const Polygon& poly : polygons) filled += poly.filled ? 1 : 0;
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
        // polygon (and at its middle) that the picture shows, the pixel has the colour of the
        // topmost polygon there.
        const QImage image = rasterise(path);
        ASSERT_FALSE(image.isNull());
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
                bool nearEdge = x < vb.x + 2.0 || y < vb.y + 2.0 || x > vb.x + vb.w - 2.0 || y > vb.y + vb.h - 2.0;
                for (const Polygon& other : polygons) {
                    if (edgeDistance(other, x, y) < 2.0) nearEdge = true;
                    if (other.filled && inside(other, x, y)) top = &other;
                }
                if (nearEdge || !top) continue;
                const QRgb rgb = image.pixel(static_cast<int>(std::floor(x - vb.x)), static_cast<int>(std::floor(y - vb.y)));
                ++checked;
                if (qAlpha(rgb) < 250 || std::abs(qRed(rgb) - top->r) > 3 || std::abs(qGreen(rgb) - top->g) > 3 ||
                    std::abs(qBlue(rgb) - top->b) > 3) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x - vb.x << ", " << y - vb.y << " is " << qRed(rgb) << ","
                                      << qGreen(rgb) << "," << qBlue(rgb) << "," << qAlpha(rgb) << ", not " << top->r
                                      << "," << top->g << "," << top->b;
                }
            }
        }
        EXPECT_GE(checked, kCols * kRows);
        EXPECT_EQ(wrong, 0);
        // With the borders in the export area, the corner cells' colours lie in the picture's
        // corner regions: the first and last rows and columns are in view (for the modes that
        // write the cell colour as it is).
        if (c.borders && mode != "Cubes" && mode != "Bevel") {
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

// The SVG drawn by a viewer is the PNG export's picture at the same zoom: the same size, every
// cell's colour at its centre, and the outlines (of filled and of empty cells) where the PNG has
// them, with nothing of the cells beyond the export area.
TEST_F(SvgExportTest, EveryModeDrawsThePictureOfThePngExport) {
    // scripts/packages.txt installs it: a machine without it fails here instead of skipping the check.
    ASSERT_EQ(std::system("command -v rsvg-convert > /dev/null 2>&1"), 0) << "rsvg-convert is not installed";
    constexpr float kZoom = 40.0f;
    const auto hole = [](int col, int row) { return (col == 2 && row == 2) || (col == 4 && row == 1) || (col == 3 && row == 4); };
    for (const Case& c : cases()) {
        for (const bool grid : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (grid ? " with the grid" : ""));
            prepare(c, grid, hole);
            ZonelApp& a = app();
            const std::string stem = tmp.file(std::string(c.name) + (grid ? " grid" : ""));
            ASSERT_TRUE(a.exportSVG(stem + ".svg", kZoom));
            const QImage drawn = rasterise(stem + ".svg");
            const QImage png = exportPng(stem + ".png", kZoom);
            ASSERT_FALSE(drawn.isNull());
            ASSERT_FALSE(png.isNull());
            ASSERT_EQ(drawn.size(), png.size());
            const int W = png.width(), H = png.height();

            auto differs = [](QRgb p, QRgb q, int tolerance) {
                return std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                       std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance;
            };
            if (!c.sameCells) continue;
            // Cell by cell at the centre.
            ZonelDrawer* drawer = a.getCurrentDrawer();
            const QMath::Vec3 tl = drawer->getExportTopLeft();
            int cells = 0, wrongCells = 0;
            // A cube's three faces meet at its centre: each face is looked at in its own middle.
            std::vector<QMath::Vec3> spots{QMath::Vec3()};
            if (std::string(c.mode) == "Cubes")
                spots = {Zonel::hexPoints[1] * 0.5f, Zonel::hexPoints[3] * 0.5f, Zonel::hexPoints[5] * 0.5f};
            for (int col = 0; col < kCols; ++col)
                for (int row = 0; row < kRows; ++row)
                    for (const QMath::Vec3& spot : spots) {
                        const QMath::Vec3 centre = drawer->getPosForZonel(col, row) + spot;
                        const int x = static_cast<int>(std::floor((centre.x - tl.x) * kZoom));
                        const int y = static_cast<int>(std::floor((tl.y - centre.y) * kZoom));
                        if (x < 2 || y < 2 || x >= W - 2 || y >= H - 2) continue;
                        ++cells;
                        const QRgb p = png.pixel(x, y), q = drawn.pixel(x, y);
                        if (differs(p, q, 12) && ++wrongCells <= 5)
                            ADD_FAILURE() << "cell " << col << ", " << row << " at " << x << ", " << y << ": PNG "
                                          << qRed(p) << "," << qGreen(p) << "," << qBlue(p) << "," << qAlpha(p) << ", SVG "
                                          << qRed(q) << "," << qGreen(q) << "," << qBlue(q) << "," << qAlpha(q);
                    }
            EXPECT_GE(cells, (kCols - 2) * (kRows - 2));
            if (grid && !c.sameLines) continue;
            // The whole picture: a pixel differs when neither picture has the other's colour
            // within a pixel of it, so that only a shape or line out of place counts, not the
            // rims that the two renderers smooth differently.
            auto found = [&](const QImage& image, int x, int y, QRgb p) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (image.valid(x + dx, y + dy) && !differs(image.pixel(x + dx, y + dy), p, 40)) return true;
                return false;
            };
            // Rims against transparency are left out: the PNG darkens them where the SVG does not.
            auto partial = [](QRgb p) { return qAlpha(p) > 8 && qAlpha(p) < 247; };
            int differing = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    if (partial(png.pixel(x, y)) || partial(drawn.pixel(x, y))) continue;
                    if (!found(drawn, x, y, png.pixel(x, y)) && !found(png, x, y, drawn.pixel(x, y))) ++differing;
                }
            EXPECT_LT(differing, W * H / 300) << differing << " of " << W * H << " pixels differ";
        }
    }
}

}  // namespace
