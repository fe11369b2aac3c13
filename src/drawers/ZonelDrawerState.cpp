// The display mode's state blob (framing and payload primitives shared by every mode), its XML
// element, and the SVG picture of the canvas.

#include "drawers/ZonelDrawer.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/UtilBytes.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// printf into a std::string (numbers use the process's LC_NUMERIC, "C" in this program).
__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
    } else {
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, copy);
        out.append(big.data(), static_cast<std::size_t>(n));
    }
    va_end(copy);
}

// The first six hex digits (red, green, blue) of colour bytes.
std::string hexRGB(const unsigned char rgba[4]) {
    const QMath::Vec4 c(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
    return c.toHex().substr(0, 6);
}

std::string hexRGB(std::uint32_t packed) {
    const unsigned char rgba[4] = {static_cast<unsigned char>(packed & 0xFF), static_cast<unsigned char>((packed >> 8) & 0xFF),
                                   static_cast<unsigned char>((packed >> 16) & 0xFF),
                                   static_cast<unsigned char>((packed >> 24) & 0xFF)};
    return hexRGB(rgba);
}

// The rectangle the SVG drawing covers, in its own coordinates.
struct SvgBounds {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    bool empty() const { return x0 > x1 || y0 > y1; }
};

// Widens bounds by every point of every points="..." list in the drawing, and by half the widest
// stroke, which is drawn centred on the outline.
void addDrawing(const std::string& body, SvgBounds& bounds) {
    SvgBounds points;
    double widestStroke = 0.0;
    static const std::string kPoints = "points=\"";
    for (std::size_t at = body.find(kPoints); at != std::string::npos; at = body.find(kPoints, at)) {
        at += kPoints.size();
        const std::size_t end = body.find('"', at);
        if (end == std::string::npos) break;
        const std::string list = body.substr(at, end - at);
        const char* p = list.c_str();
        double pair[2] = {0.0, 0.0};
        int have = 0;
        while (*p) {
            if (*p == ' ' || *p == ',') {
                ++p;
                continue;
            }
            char* next = nullptr;
            const double v = std::strtod(p, &next);
            if (next == p) break;
            p = next;
            pair[have++] = v;
            if (have == 2) {
                points.add(pair[0], pair[1]);
                have = 0;
            }
        }
        at = end;
    }
    static const std::string kStroke = "stroke-width:";
    for (std::size_t at = body.find(kStroke); at != std::string::npos; at = body.find(kStroke, at)) {
        at += kStroke.size();
        const double w = std::strtod(body.c_str() + at, nullptr);
        if (std::isfinite(w)) widestStroke = std::max(widestStroke, w);
    }
    if (points.empty()) return;
    const double half = widestStroke * 0.5;
    bounds.add(points.x0 - half, points.y0 - half);
    bounds.add(points.x1 + half, points.y1 + half);
}

}  // namespace

// ---- Payload primitives -------------------------------------------------------------------

void ZonelDrawer::write(float value, char* buffer, int& pos) { Util::writeFloat32(value, buffer, pos); }
void ZonelDrawer::write(int value, char* buffer, int& pos) { Util::oldWriteInt32(value, buffer, pos); }
void ZonelDrawer::write(unsigned char value, char* buffer, int& pos) {
    Util::writeByte(static_cast<char>(value), buffer, pos);
}
void ZonelDrawer::write(QMath::Vec4 value, char* buffer, int& pos) {
    Util::writeFloat32(value.r, buffer, pos);
    Util::writeFloat32(value.g, buffer, pos);
    Util::writeFloat32(value.b, buffer, pos);
    Util::writeFloat32(value.a, buffer, pos);
}

bool ZonelDrawer::read(float& value, BlobReader& in) {
    const float v = Util::readFloat32(in);
    if (in.failed()) return false;
    value = v;
    return true;
}

bool ZonelDrawer::read(int& value, BlobReader& in) {
    const int v = Util::oldReadInt32(in);
    if (in.failed()) return false;
    value = v;
    return true;
}

bool ZonelDrawer::read(unsigned int& value, BlobReader& in) {
    const unsigned int v = Util::readUInt32(in);
    if (in.failed()) return false;
    value = v;
    return true;
}

bool ZonelDrawer::read(unsigned char& value, BlobReader& in) {
    const unsigned char v = static_cast<unsigned char>(Util::readByte(in));
    if (in.failed()) return false;
    value = v;
    return true;
}

bool ZonelDrawer::read(QMath::Vec4& value, BlobReader& in) {
    const QMath::Vec4 v = Util::readVec4(in);
    if (in.failed()) return false;
    value = v;
    return true;
}

// ---- Blob framing -------------------------------------------------------------------------

int ZonelDrawer::startStateBlob(char*& data, std::int32_t length, unsigned char version) {
    data = new char[1024];
    std::memset(data, 0, 1024);
    std::memcpy(data, &length, 4);  // the length field is in the machine's byte order
    int pos = 4;
    write(version, data, pos);
    return pos;
}

bool ZonelDrawer::openStateBlob(const char* data, int size, BlobReader& in, unsigned char& version) {
    // A negative size is no blob at all; fewer than 5 bytes hold no version.
    if (!data || size < 5) return false;
    in = BlobReader(data, static_cast<std::size_t>(size), 4);
    version = static_cast<unsigned char>(Util::readByte(in));
    return in.ok();
}

void ZonelDrawer::closeStateBlob(char* data, const BlobReader& in, int& position) {
    std::memset(data, 0, 4);
    position = static_cast<int>(in.position());
}

void ZonelDrawer::saveState(char*& data, int& length) {
    length = 5;
    data = new char[5];
    const std::int32_t total = 5;
    std::memcpy(data, &total, 4);  // the length field is in the machine's byte order
    data[4] = 0;                   // version
}

bool ZonelDrawer::loadData(char* data, int& position, int size) {
    BlobReader in;
    unsigned char version = 0;
    if (!openStateBlob(data, size, in, version)) return false;
    closeStateBlob(data, in, position);
    return true;
}

std::vector<char> ZonelDrawer::stateRecord() {
    char* data = nullptr;
    int length = 0;
    saveState(data, length);
    std::vector<char> out;
    if (data && length > 0) out.assign(data, data + length);
    delete[] data;
    return out;
}

void ZonelDrawer::settingsChanged() {
    ZonelApp& app = DrawerCore::app();
    if (std::find(app.mDrawers.begin(), app.mDrawers.end(), this) != app.mDrawers.end()) app.setNeedsSave();
}

// ---- XML ----------------------------------------------------------------------------------

TiXmlElement* ZonelDrawer::toXML() {
    TiXmlElement* element = new TiXmlElement(getName().c_str());
    element->SetAttribute("version", "1");
    return element;
}

// ---- SVG ----------------------------------------------------------------------------------

std::string ZonelDrawer::saveSVG(RenderData frame) {
    ZonelApp& app = DrawerCore::app();
    const DocData& d = DrawerCore::doc();
    const float s = frame.zoom;
    std::string out;

    if (frame.canvasColor.a != 0.0f) {
        const QMath::Vec3 tl = getExportTopLeft();
        const QMath::Vec3 size = getExportSizeForResolution(s);
        appendf(out,
                "<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\" style=\"fill:#%s;stroke-width:0;stroke:rgb(0,0,0)\" "
                "/>\n",
                static_cast<int>(tl.x * s), -static_cast<int>(tl.y * s), static_cast<int>(size.x),
                static_cast<int>(size.y), hexRGB(d.canvasColor).c_str());
    }

    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    if (app.mZonels) {
        for (int col = cv.x0; col < cv.x1; ++col)
            for (int row = cv.y0; row < cv.y1; ++row) out += getZonelBodySVG(DrawerCore::zonelAt(col, row), frame);
    }
    for (Zonel& copy : app.mSelection) out += getZonelBodySVG(&copy, frame);

    if (app.mLineWidths && app.mLineColors) {
        const int n = std::min(numLines(), kLinesPerZonel);
        const int nl = numLines();
        for (int col = cv.x0; col < cv.x1; ++col) {
            for (int row = cv.y0; row < cv.y1; ++row) {
                const std::int64_t cell = static_cast<std::int64_t>(col) + static_cast<std::int64_t>(row) * ZonelApp::ZONEL_WIDTH;
                for (int k = 0; k < n; ++k) {
                    const std::int64_t slot = cell * kLinesPerZonel + k;
                    const signed char width = app.mLineWidths[slot];
                    if (width == 0) continue;
                    QMath::Vec3 p0, p1, d0, d1;
                    getZonelLine(col, row, k, p0, p1, d0, d1);
                    const QMath::Vec3 c = getPosForZonel(col, row);
                    const QMath::Vec3 P0((p0.x + c.x) * s, -(p0.y + c.y) * s, 0.0f);
                    const QMath::Vec3 P1((p1.x + c.x) * s, -(p1.y + c.y) * s, 0.0f);
                    const QMath::Vec3 D0(d0.x * s, -d0.y * s, 0.0f);
                    const QMath::Vec3 D1(d1.x * s, -d1.y * s, 0.0f);
                    if ((P0 - P1).length() < 0.01f) continue;
                    const float w = width / 255.0f;
                    const float w0 = std::min(w, lineOffsetLimits[k]);
                    const float w1 = std::min(w, lineOffsetLimits[nl > 0 ? (k + 1) % nl : 0]);
                    const QMath::Vec3 A = P0 + D0 * w0;
                    const QMath::Vec3 B = P1 + D1 * w1;
                    appendf(out, "<polygon points=\"%.2f, %.2f  %.2f, %.2f, %.2f, %.2f,  %.2f, %.2f\"", P0.x, P0.y, A.x,
                            A.y, B.x, B.y, P1.x, P1.y);
                    const std::uint32_t color = app.mLineColors[slot];
                    appendf(out, " style=\"fill:#%s;fill-opacity:%.2f\"/>\n", hexRGB(color).c_str(),
                            ((color >> 24) & 0xFF) / 255.0f);
                }
            }
        }
    }

    // The root's size and view box take in the export area and every polygon whole, so that a
    // viewer shows the cells of the first and last rows and columns (which reach past the area,
    // and to negative coordinates) without cutting them.
    SvgBounds bounds;
    {
        const QMath::Vec3 tl = getExportTopLeft();
        const QMath::Vec3 size = getExportSizeForResolution(s);
        bounds.add(static_cast<double>(tl.x) * s, -static_cast<double>(tl.y) * s);
        bounds.add(static_cast<double>(tl.x) * s + size.x, -static_cast<double>(tl.y) * s + size.y);
    }
    addDrawing(out, bounds);
    if (bounds.empty()) bounds.add(0.0, 0.0);
    const double left = std::floor(bounds.x0) + 0.0, top = std::floor(bounds.y0) + 0.0;
    const double width = std::max(1.0, std::ceil(bounds.x1) - left), height = std::max(1.0, std::ceil(bounds.y1) - top);
    std::string svg;
    appendf(svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"%.0f %.0f %.0f %.0f\">\n",
            width, height, left, top, width, height);
    svg += out;
    svg += "</svg>";
    std::printf("File string:  %i bytes\n", static_cast<int>(svg.size()));
    return svg;
}

std::string ZonelDrawer::getZonelBodySVG(Zonel* zonel, RenderData frame) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    float a = zonel->color[3] / 255.0f * renderData.opacity;
    if (a == 0.0f) {
        if (d.HideGrid || frame.lineWidth == 0.0f) return {};
        a = 0.0f;
    }
    const float s = frame.zoom;
    const QMath::Vec3 c = getPosForZonel(zonel->idx, zonel->idy);

    std::string out = "<polygon points=\"";
    const int count = getNumPoints();
    for (int i = 0; i < count; ++i) {
        QMath::Vec3 p = getZonelPoint(i, 0, 0);
        if (d.halftone) {
            p.x *= a;
            p.y *= a;
        }
        // Whole cells: the root's view box takes in cells that reach past the export area.
        const float X = (c.x + p.x) * s;
        const float Y = -((p.y + c.y) * s);
        appendf(out, "%.2f,%.2f ", X, Y);
    }
    float strokeWidth = 2.0f * s * frame.lineWidth;
    float fillOpacity = a;
    if (d.halftone) {
        strokeWidth = a * 0.5f * strokeWidth;
        fillOpacity = 1.0f;
    }
    appendf(out, "\" style=\"fill:#%s;fill-opacity:%.2f", hexRGB(zonel->color).c_str(), fillOpacity);
    if (strokeWidth != 0.0f) {
        const QMath::Vec4 grid = DrawerCore::app().getGridColor();
        appendf(out, ";stroke:#%s;stroke-width:%.2f;stroke-opacity:%.2f", grid.toHex().substr(0, 6).c_str(), strokeWidth,
                grid.a);
    }
    out += "\" />\n";
    return out;
}
