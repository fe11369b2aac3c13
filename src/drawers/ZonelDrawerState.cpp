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

    // The picture is the PNG export's: the export area at the export zoom, its top-left corner
    // at tl in world units, as many whole pixels wide and high as the PNG has.
    const QMath::Vec3 tl = getExportTopLeft();
    const QMath::Vec3 size = getExportSizeForResolution(s);
    const double left = static_cast<double>(tl.x) * s, top = -static_cast<double>(tl.y) * s;
    const int width = std::max(1, static_cast<int>(size.x)), height = std::max(1, static_cast<int>(size.y));

    if (frame.canvasColor.a != 0.0f) {
        // Whole units that cover the whole area (its corner lies between pixels of the grid).
        const int x0 = static_cast<int>(std::floor(left)), y0 = static_cast<int>(std::floor(top));
        appendf(out,
                "<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\" style=\"fill:#%s;stroke-width:0;stroke:rgb(0,0,0)\" "
                "/>\n",
                x0, y0, static_cast<int>(std::ceil(left + width)) - x0, static_cast<int>(std::ceil(top + height)) - y0,
                hexRGB(d.canvasColor).c_str());
    }

    // The cells that stand at the places of the canvas once the floating selection is dropped,
    // as the document file holds them.
    const DrawerCore::CanvasRect cv = DrawerCore::canvas();
    const StandingCopies standing;
    if (app.mZonels) {
        for (int col = cv.x0; col < cv.x1; ++col)
            for (int row = cv.y0; row < cv.y1; ++row) out += getZonelBodySVG(standing.cellAt(col, row), frame);
    }
    // The outlines after every body, as the line pass draws them, all in one path: bands of
    // neighbouring cells that meet show no seam.
    if (frame.lineWidth != 0.0f) {
        std::string bands;
        if (app.mZonels) {
            for (int col = cv.x0; col < cv.x1; ++col)
                for (int row = cv.y0; row < cv.y1; ++row) bands += getZonelOutlineSVG(standing.cellAt(col, row), frame);
        }
        if (!bands.empty()) {
            bands.pop_back();
            const QMath::Vec4 grid = app.getGridColor();
            // The path data may be far longer than a formatted piece can hold.
            out += "<path d=\"";
            out += bands;
            appendf(out, "\" style=\"fill:#%s;fill-opacity:%.2f;fill-rule:nonzero\" />\n", grid.toHex().substr(0, 6).c_str(),
                    grid.a * renderData.opacity);
        }
    }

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

    // The root's view box is the export area: a viewer cuts what lies outside it, as the PNG
    // export does with the cells that reach past the area.
    std::string svg;
    appendf(svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%i\" height=\"%i\" "
            "viewBox=\"%.3f %.3f %i %i\">\n",
            width, height, left + 0.0, top + 0.0, width, height);
    svg += out;
    svg += "</svg>";
    std::printf("File string:  %i bytes\n", static_cast<int>(svg.size()));
    return svg;
}

// A cell is its body without a stroke; its outline follows once every body is written, as the
// band the line pass draws inside the cell from each edge inward by the line width. (A stroke
// would be centred on the outline and reach past the canvas's border cells into the margin.)
std::string ZonelDrawer::getZonelBodySVG(Zonel* zonel, RenderData frame) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    const float a = zonel->color[3] / 255.0f * renderData.opacity;
    if (a == 0.0f) return {};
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
        // Whole cells: the root's view box cuts those that reach past the export area.
        const float X = (c.x + p.x) * s;
        const float Y = -((p.y + c.y) * s);
        appendf(out, "%.2f,%.2f ", X, Y);
    }
    appendf(out, "\" style=\"fill:#%s;fill-opacity:%.2f\" />\n", hexRGB(zonel->color).c_str(), d.halftone ? 1.0f : a);
    return out;
}

std::string ZonelDrawer::getZonelOutlineSVG(Zonel* zonel, RenderData frame) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    const float a = zonel->color[3] / 255.0f * renderData.opacity;
    // The line pass outlines every canvas cell, or with the grid hidden or halftone only the
    // painted ones.
    if (a == 0.0f && (d.HideGrid || d.halftone)) return {};
    const float w = frame.lineWidth;
    const int n = std::clamp(numLines(), 0, kMaxOutlinePoints);
    if (w == 0.0f || n < 2) return {};
    const float s = frame.zoom;
    const float scale = d.halftone ? a : 1.0f;
    const QMath::Vec3 c = getPosForZonel(zonel->idx, zonel->idy);
    std::vector<QMath::Vec3> corners;
    corners.reserve(static_cast<std::size_t>(n) * 4);
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const QMath::Vec3 o0 = getZonelPoint(i, zonel->idx, zonel->idy) * scale + c;
        const QMath::Vec3 o1 = getZonelPoint(j, zonel->idx, zonel->idy) * scale + c;
        corners.insert(corners.end(), {o0, o0 + lineOffsetDirs[i] * w, o1 + lineOffsetDirs[j] * w, o1});
    }
    return outlineBandsSVG(corners, s);
}

std::string ZonelDrawer::outlineBandsSVG(const std::vector<QMath::Vec3>& corners, float zoom) {
    std::string d;
    for (std::size_t q = 0; q + 3 < corners.size(); q += 4) {
        QMath::Vec3 p[4] = {corners[q], corners[q + 1], corners[q + 2], corners[q + 3]};
        double twice = 0.0;
        for (int k = 0; k < 4; ++k)
            twice += double(p[k].x) * p[(k + 1) % 4].y - double(p[(k + 1) % 4].x) * p[k].y;
        if (twice == 0.0) continue;
        // Every band turns the same way, so that the non-zero rule fills their union.
        if (twice < 0.0) std::swap(p[1], p[3]);
        appendf(d, "M%.2f,%.2f L%.2f,%.2f L%.2f,%.2f L%.2f,%.2f Z ", p[0].x * zoom, -p[0].y * zoom, p[1].x * zoom,
                -p[1].y * zoom, p[2].x * zoom, -p[2].y * zoom, p[3].x * zoom, -p[3].y * zoom);
    }
    return d;
}
