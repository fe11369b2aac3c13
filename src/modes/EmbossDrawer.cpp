// The "Bevel" display mode: shading, the bevelled body with its texture mappings, the SVG cell,
// the state blob and the XML element.

#include "foundation/GLIncludes.h"

#include "modes/EmbossDrawer.h"

#include "core/Texturer.h"
#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Loggin.h"
#include "foundation/Settings.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilColor.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilXML.h"
#include "modes/EmbossDrawerWidget.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Three floats and a four-float colour take 28 bytes, which leaves 5 for what startStateBlob puts
// in front. A field added to saveState must raise this number too.
constexpr int kBlobLength = 33;

// Extra texture mappings of this mode (mapping bytes).
constexpr std::uint8_t kWrappedLocal = 129;
constexpr std::uint8_t kWrappedGlobal = 130;
constexpr std::uint8_t kRefractedLocal = 131;
constexpr std::uint8_t kRefractedGlobal = 132;

// A NaN would pass through std::clamp unchanged, so each caller tests std::isfinite before it
// calls this.
float clampAmount(float a) { return std::clamp(a, 0.0f, 1.0f); }

QMath::Vec3 lerp(const QMath::Vec3& a, const QMath::Vec3& b, float t) { return a + (b - a) * t; }

// format must hold exactly two floating-point conversions, x first. Text beyond 95 characters is
// cut off by snprintf, not written past the buffer.
void appendPoint(std::string& out, const char* format, float x, float y) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, x, y);
    out += buf;
}

}  // namespace

EmbossDrawer::EmbossDrawer() : EmbossDrawer(canMakePanelWidget() ? new EmbossDrawerWidget() : nullptr) {}

EmbossDrawer::EmbossDrawer(DrawerUIBase* panel) : ZonelDrawer(panel) {
    lightVector = QMath::Vec4(0, 0, 0, 0);
    lightColor = QMath::Vec4(0, 0, 0, 0);
    for (QMath::Vec3& p : innerPoints) p = QMath::Vec3(0, 0, 0);
    // The base told the panel its mode while this was not yet an EmbossDrawer; now the panel
    // pushes its form's values (30, 45, 45) in.
    ui->setDrawer(this);
    // Assigned after the panel's push, so that these values win over the form's; the settings read
    // below win over both.
    amount = 0.3f;
    lightColor = QMath::Vec4(1, 1, 1, 1);

    // Built before the settings file was read (tools, tests): the built-in values stay.
    Settings& settings = Settings::instance();
    if (settings.loadAttempted) {
        std::string text;
        if (settings.getValue("bevelColor", text)) {
            if (Util::isColorText(text))
                lightColor = Util::colorFromHex(text);
            else
                Loggin::instance()(LogLevel::Warn, "The setting %s is not a colour: %s\n", "bevelColor", text.c_str());
        }
        float value = amount;
        if (settings.getValue("bevelAmount", value) && std::isfinite(value)) amount = clampAmount(value);
        value = theta;
        if (settings.getValue("bevelLightAngle", value) && std::isfinite(value)) theta = value;
        value = phi;
        if (settings.getValue("bevelLightHeight", value) && std::isfinite(value)) phi = value;
    }
    ui->updateUI();
    // The settings went straight into the fields, past the setters, so the values derived from
    // them are built here.
    recalcHighlights();
}

std::string EmbossDrawer::getName() { return "Bevel"; }

// Listed in the order of the mapping bytes, from kWrappedLocal (129) to kRefractedGlobal (132).
std::vector<std::string> EmbossDrawer::getExtraMappingModes() {
    return {"Wrapped Edges--Local", "Wrapped Edges--Global", "Refracted Edges--Local", "Refracted Edges--Global"};
}

// ---- Settings -----------------------------------------------------------------------------

QMath::Vec4 EmbossDrawer::getLightColor() { return lightColor; }
QMath::Vec4 EmbossDrawer::getLightVector() { return lightVector; }
float EmbossDrawer::getAmount() { return amount; }
float EmbossDrawer::getTheta() { return theta; }
float EmbossDrawer::getPhi() { return phi; }

void EmbossDrawer::setLightColor(QMath::Vec4 color) { lightColor = color; }

void EmbossDrawer::setLightVector(QMath::Vec4 vector) {
    lightVector = vector;
    recalcHighlights();
}

// An infinite or NaN value keeps the old amount. Like the other setters, this updates the derived
// values but neither the panel nor the viewport.
void EmbossDrawer::setAmount(float value) {
    if (std::isfinite(value)) amount = clampAmount(value);
    recalcHighlights();
}

void EmbossDrawer::setTheta(float value) {
    if (std::isfinite(value)) theta = value;
    recalcHighlights();
}

void EmbossDrawer::setPhi(float value) {
    if (std::isfinite(value)) phi = value;
    recalcHighlights();
}

void EmbossDrawer::colorChanged(QMath::Vec4 color) {
    lightColor = color;
    ui->updateUI();
    Util::redrawMainViewport(true, false);
}

void EmbossDrawer::recalcHighlights() {
    // 57.3 is the rounded number of degrees in a radian. The default angles of 45 and 45 give a
    // light vector of about (0.5, 0.5, 0.707).
    const float t = static_cast<float>(static_cast<double>(theta) / 57.3);
    const float p = static_cast<float>(static_cast<double>(phi) / 57.3);
    lightVector = QMath::Vec4(std::cos(t) * std::cos(p), std::sin(t) * std::cos(p), std::sin(p), 0.0f);

    QMath::Vec3 L(lightVector.r, lightVector.g, lightVector.b);
    if (L.length() != 0.0f) L.normalize();
    for (int k = 0; k < 7; ++k) {
        QMath::Vec3 N(0.0f, 0.0f, 1.0f);
        if (k < 6) {
            const QMath::Vec3& n = Zonel::hexFaceNormals[k];
            // The fixed z of 2 gives the facets one slope for shading, whatever amount is: a wider
            // bevel changes their size but not their brightness.
            N = QMath::Vec3(n.x, n.y, 2.0f);
            N.normalize();
        }
        const float d = N.dot(L);
        // The z part of the light mirrored about N, which is how directly it returns to a viewer
        // straight above. The lower clamp matters because the even power below would turn a
        // reflection pointing down into a highlight.
        const float reflectedZ = std::clamp(2.0f * N.z * d - L.z, 0.0f, 1.0f);
        // The high power keeps the highlight narrow: a reflectedZ of 0.99 still gives about 0.3,
        // while the top face under the default light, at 0.707, gives practically 0.
        const float s = std::pow(reflectedZ, 120.0f);
        // The 0.3 is a floor that keeps facets turned away from the light visible. The factor runs
        // from 0.3 to 1.3, so it can also brighten a cell's colour.
        shading[k] = {s, std::clamp(d, 0.0f, 1.0f) + 0.3f};
    }
    for (int k = 0; k < 6; ++k) innerPoints[k] = Zonel::hexPoints[k] * (1.0f - amount);
}

// Unwrapped, H is 1 - a and H x S is 1, so the texture lies on the bevel as on a flat cell: a =
// 0.3 gives H = 0.7 and S = 1.43. Wrapped, the same a gives H = 0.85 and H x S of about 1.64,
// which spreads more of the texture over the facets. The 0.005 floor keeps H above 0 at a = 1,
// where S would otherwise divide by zero.
EmbossDrawer::TextureScales EmbossDrawer::textureScales(float a, bool wrapped) {
    const float w = wrapped ? 1.0f : 0.0f;
    const float f = 1.0f - a / 2.0f;
    TextureScales out;
    out.H = f * std::max(((1.0f - a) / f) * (1.0f - w) + w, 0.005f);
    out.S = ((1.0f - w) + w * (1.44f * std::sqrt(a) * w + f)) / out.H;
    return out;
}

// The sum is not limited to 1, and the cell's alpha passes through untouched. An index outside
// 0..6 is clamped to the nearest face.
QMath::Vec4 EmbossDrawer::faceColor(int k, const QMath::Vec4& c) const {
    const Shading& f = shading[std::clamp(k, 0, 6)];
    return {c.r * f.diffuse + f.specular * lightColor.r, c.g * f.diffuse + f.specular * lightColor.g,
            c.b * f.diffuse + f.specular * lightColor.b, c.a};
}

// ---- Drawing ------------------------------------------------------------------------------

void EmbossDrawer::drawBodiesBegin(bool exporting) {
    Util::checkGLErrors(__FILE__, __LINE__, "EmbossDrawer::drawBodiesBegin");
    const GLfloat diffuse[4] = {lightColor.r, lightColor.g, lightColor.b, lightColor.a};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    Util::checkGLErrors(__FILE__, __LINE__, "EmbossDrawer::drawBodiesBegin diffuse");
    const GLfloat specular[4] = {3.0f * lightColor.r, 3.0f * lightColor.g, 3.0f * lightColor.b, 3.0f * lightColor.a};
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    Util::checkGLErrors(__FILE__, __LINE__, "EmbossDrawer::drawBodiesBegin specular");
    // The w of 0 makes this a direction, not a place. GL transforms it by the modelview matrix
    // current at this call, so that matrix must be set before.
    const GLfloat position[4] = {lightVector.r, lightVector.g, lightVector.b, lightVector.a};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    Util::checkGLErrors(__FILE__, __LINE__, "EmbossDrawer::drawBodiesBegin position");
    const GLfloat ambient[4] = {0.025f, 0.025f, 0.025f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    Util::checkGLErrors(__FILE__, __LINE__, "EmbossDrawer::drawBodiesBegin ambient");
    glMaterialf(GL_FRONT, GL_SHININESS, 120.0f);
    Util::checkGLErrors(__FILE__, __LINE__, "EmbossDrawer::drawBodiesBegin shininess");
    glEnable(GL_NORMALIZE);
    Util::checkGLErrors(__FILE__, __LINE__, "EmbossDrawer::drawBodiesBegin normalize");
    ZonelDrawer::drawBodiesBegin(exporting);
}

void EmbossDrawer::drawBodiesEnd(bool exporting) { ZonelDrawer::drawBodiesEnd(exporting); }

// Sends each cell as quads: per corner k, facet k in Q strips from the outer edge inwards, then a
// sixth of the top face. That makes 24 x (Q + 1) vertices, 48 for a single strip. The vertex order
// and the groups of four must stay intact, or the quads that follow in the batch go wrong.
void EmbossDrawer::drawZonelBody(TileDrawRef ref) {
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    const DocData& doc = DrawerCore::doc();
    // The texture part of the body style; the colours are the facets' own.
    BodyStyle style = beginBody(*cell);
    // Stays 0 for an untextured cell or without a texture library, which leaves w and r at 0 and
    // the plain mapping in force.
    std::uint8_t mapping = 0;
    if (style.textured) {
        if (Texturer* library = DrawerCore::app().mTexturer) mapping = library->getTileMode(cell->texID);
    }
    // w and r are switches of 0 or 1, never both 1, so one set of formulas serves the plain,
    // wrapped and refracted mappings without branches.
    const float w = (mapping == kWrappedLocal || mapping == kWrappedGlobal) ? 1.0f : 0.0f;
    const float r = (mapping == kRefractedLocal || mapping == kRefractedGlobal) ? 1.0f : 0.0f;
    style.global = mapping == Texturer::Global || mapping == kWrappedGlobal || mapping == kRefractedGlobal;

    const QMath::Vec4 c = cell->getColor();
    const float o = renderData.opacity;
    // In halftone, opacity becomes size: a cell alpha of 0.5 at full opacity is drawn opaque at
    // half size, otherwise at full size with alpha 0.5.
    const float alpha = doc.halftone ? 1.0f : c.a * o;
    const float scale = doc.halftone ? c.a * o : 1.0f;

    const QMath::Vec3 P = getPosForZonel(ref.col, ref.row) + ref.offset;
    const float a = amount;
    const TextureScales scales = textureScales(a, w != 0.0f);
    const float H = scales.H;
    const float S = scales.S;
    // The plain mapping scales texture and facet alike, so one quad is exact. The wrapped and
    // refracted ones do not, and interpolation within a quad's triangles would show a bend, so the
    // strips grow with the zoom: zoom 100 gives 6. The clamp bounds the vertices sent per cell.
    const double strips = static_cast<double>(renderData.zoom) * 0.05 * (w + r) + 1.0;
    const int Q = std::clamp(DrawerCore::truncToInt(strips), 1, 4096);

    auto setColor = [&](int k) {
        const QMath::Vec4 fc = faceColor(k, c);
        batch().color(fc.r, fc.g, fc.b, alpha);
    };
    auto send = [&](const QMath::Vec3& texPoint, const QMath::Vec3& position) {
        bodyTexCoord(style, texPoint, P);
        batch().vertex(position.x, position.y);
    };

    // The outer corners as the neighbours compute them, so that no pixel falls between two cells.
    QMath::Vec3 outer[6];
    hexCorners(ref, scale, outer);
    for (int k = 0; k < 6; ++k) {
        const int j = (k + 1) % 6;
        setColor(k);
        const int corners[2] = {k, j};
        QMath::Vec3 O[2], I[2], T[2], U[2];
        for (int n = 0; n < 2; ++n) {
            const QMath::Vec3& hp = Zonel::hexPoints[corners[n]];
            O[n] = outer[corners[n]];
            I[n] = P + innerPoints[corners[n]] * scale;
            T[n] = hp * (H * S);
            // T is the texture point at the outer edge, U the one at the inner edge. With a = 0.3
            // a refracted facet runs from 1 to 0.4 of the hexagon while the top face starts at
            // 0.7, a deliberate jump at the edge; wrapped, U meets the top face at 0.85.
            U[n] = hp * H - hp * (r * a);
        }
        for (int s = 1; s <= Q; ++s) {
            const float t1 = static_cast<float>(s) / static_cast<float>(Q);
            // Computed like t1 of the strip before, so neighbouring strips share exact corners.
            // The last t1 is exactly 1, where the top face begins.
            const float t0 = static_cast<float>(s - 1) / static_cast<float>(Q);
            send(lerp(T[0], U[0], t1), lerp(O[0], I[0], t1));
            send(lerp(T[0], U[0], t0), lerp(O[0], I[0], t0));
            send(lerp(T[1], U[1], t0), lerp(O[1], I[1], t0));
            send(lerp(T[1], U[1], t1), lerp(O[1], I[1], t1));
        }
        // This corner's share of the top face: a triangle sent as a quad.
        setColor(6);
        send(Zonel::hexPoints[k] * H, I[0]);
        send(QMath::Vec3(0, 0, 0), P);
        send(QMath::Vec3(0, 0, 0), P);
        send(Zonel::hexPoints[j] * H, I[1]);
    }
}

// ---- SVG ----------------------------------------------------------------------------------

std::string EmbossDrawer::getZonelBodySVG(Zonel* zonel, RenderData rd) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    const QMath::Vec4 c = zonel->getColor();
    // A fully clear cell is still written when the grid shows, because its outline is part of this
    // body.
    if (c.a == 0.0f && (d.HideGrid || rd.lineWidth == 0.0f)) return {};
    const float alpha = c.a * renderData.opacity;
    const float F = d.halftone ? 1.0f : alpha;
    const float scale = d.halftone ? alpha : 1.0f;
    const float zoom = rd.zoom;
    // Whole cells: the SVG root's view box, the export area, cuts them as the PNG does.
    const QMath::Vec3 P = getPosForZonel(zonel->idx, zonel->idy);
    // Scales about the cell's centre and then by the zoom: centre 2, point 3, scale 0.5 and zoom
    // 100 give 250. Y is negated because SVG's y axis points down.
    auto X = [&](const QMath::Vec3& q) { return (P.x + (q.x - P.x) * scale) * zoom; };
    auto Y = [&](const QMath::Vec3& q) { return -(P.y + (q.y - P.y) * scale) * zoom; };
    auto fill = [&](std::string& out, int k) {
        char buf[96];
        // Closes the points attribute the caller left open, and the element with it. Only the six
        // colour digits are kept, since the opacity goes into fill-opacity.
        std::snprintf(buf, sizeof buf, "\" style=\"fill:#%s;fill-opacity:%.2f", faceColor(k, c).toHex().substr(0, 6).c_str(),
                      F);
        out += buf;
        out += "\" />\n";
    };

    std::string out;
    const float inner = 1.0f - amount;
    for (int k = 0; k < 6; ++k) {
        const int j = (k + 1) % 6;
        const QMath::Vec3 pts[4] = {P + Zonel::hexPoints[k], P + Zonel::hexPoints[j], P + Zonel::hexPoints[j] * inner,
                                    P + Zonel::hexPoints[k] * inner};
        out += "<polygon points=\"";
        for (const QMath::Vec3& q : pts) appendPoint(out, "%.4f, %.4f ", X(q), Y(q));
        fill(out, k);
    }
    out += "<polygon points=\"";
    for (int k = 0; k < 6; ++k) {
        const QMath::Vec3 q = P + Zonel::hexPoints[k] * inner;
        appendPoint(out, "%.4f, %.4f ", X(q), Y(q));
    }
    fill(out, 6);

    out += "<polygon points=\"";
    const int count = std::clamp(getNumPoints(), 0, kMaxOutlinePoints);
    for (int i = 0; i < count; ++i) {
        // Relative to the cell's centre, unlike the facet corners above, so P is added outside the
        // scaling here.
        const QMath::Vec3 p = getZonelPoint(i, zonel->idx, zonel->idy);
        appendPoint(out, "%.2f,%.2f ", (P.x + p.x * scale) * zoom, -(P.y + p.y * scale) * zoom);
    }
    out += "\" style=\"fill:none;fill-opacity:0";
    const float sw = rd.lineWidth * zoom * 2.0f;
    if (sw != 0.0f) {
        const QMath::Vec4 grid = DrawerCore::app().getGridColor();
        char buf[128];
        std::snprintf(buf, sizeof buf, ";stroke:#%s;stroke-width:%.2f;stroke-opacity:%.2f", grid.toHex().substr(0, 6).c_str(),
                      sw, grid.a);
        out += buf;
    }
    out += "\" />\n";
    return out;
}

// ---- State blob and XML -------------------------------------------------------------------

void EmbossDrawer::saveState(char*& data, int& length) {
    int pos = startStateBlob(data, kBlobLength, 1);
    write(amount, data, pos);
    write(theta, data, pos);
    write(phi, data, pos);
    write(lightColor, data, pos);
    length = kBlobLength;
}

// Reads into locals and assigns only when all the values have arrived and are finite, so a
// rejected blob leaves the settings as they were. Version 0 carries no values: the current ones
// stay and the load succeeds.
bool EmbossDrawer::loadData(char* data, int& position, int size) {
    Loggin::instance()(LogLevel::Info, "loading %i bytes to the %s drawer\n", size, getName().c_str());
    BlobReader in;
    unsigned char version = 0;
    if (!openStateBlob(data, size, in, version)) return false;
    if (version != 0) {
        float a = 0.0f, t = 0.0f, p = 0.0f;
        QMath::Vec4 color;
        read(a, in);
        read(t, in);
        read(p, in);
        read(color, in);
        if (!in.ok()) return false;
        for (float v : {a, t, p, color.r, color.g, color.b, color.a})
            if (!std::isfinite(v)) return false;
        amount = clampAmount(a);
        theta = t;
        phi = p;
        lightColor = color;
    }
    closeStateBlob(data, in, position);
    // The fields were set directly, so the derived values are rebuilt before the panel is
    // refreshed.
    recalcHighlights();
    ui->updateUI();
    return true;
}

// The caller receives the new element and must link or delete it; LinkEndChild hands the children
// over to it.
TiXmlElement* EmbossDrawer::toXML() {
    TiXmlElement* element = new TiXmlElement("Bevel");
    element->SetAttribute("version", "1");
    element->LinkEndChild(Util::makeElementWithNameAndValue("lightColor", lightColor.toHex()));
    element->LinkEndChild(Util::makeElementWithNameAndValue("amount", amount));
    element->LinkEndChild(Util::makeElementWithNameAndValue("theta", theta));
    element->LinkEndChild(Util::makeElementWithNameAndValue("phi", phi));
    return element;
}
