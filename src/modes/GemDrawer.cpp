// The "Starburst" display mode: the rings, the state blob and the XML element.

#include "foundation/GLIncludes.h"

#include "modes/GemDrawer.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Loggin.h"
#include "foundation/Settings.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilColor.h"
#include "foundation/UtilXML.h"
#include "modes/GemDrawerWidget.h"

#include <tinyxml.h>

#include <cmath>
#include <cstring>

namespace {

// The ten floats saveState writes take 40 bytes; the other 5 are for what startStateBlob puts in
// front. A new field must raise this length too.
constexpr int kBlobLength = 45;

}  // namespace

GemDrawer::GemDrawer() : GemDrawer(canMakePanelWidget() ? new GemDrawerWidget() : nullptr) {}

GemDrawer::GemDrawer(DrawerUIBase* panel) : ZonelDrawer(panel) {
    for (QMath::Vec3& p : points) p = QMath::Vec3(0, 0, 0);
    innerColor = QMath::Vec4(0, 0, 0, 0);
    outerColor = QMath::Vec4(0, 0, 0, 0);
    // The base told the panel its mode while this was not yet a GemDrawer; tell it again now.
    ui->setDrawer(this);
    innerColor = QMath::Vec4(1, 1, 1, 1);
    band = 0.35f;
    width = 0.10f;

    // Built before the settings file was read (tools, tests): the built-in values stay.
    Settings& settings = Settings::instance();
    if (settings.loadAttempted) {
        std::string text;
        if (settings.getValue("gemsColor", text)) {
            if (Util::isColorText(text))
                innerColor = Util::colorFromHex(text);
            else
                Loggin::instance()(LogLevel::Warn, "The setting %s is not a colour: %s\n", "gemsColor", text.c_str());
        }
        // A missing or non-finite setting leaves the default. A band too near an edge is accepted,
        // because recalcPoints moves only its own copy inward.
        float value = band;
        if (settings.getValue("gemsBandValue", value) && std::isfinite(value)) band = value;
        value = width;
        if (settings.getValue("gemsWidthValue", value) && std::isfinite(value)) width = value;
    }
    outerColor = QMath::Vec4(0, 0, 0, 1);
    ui->updateUI();
    editingOuterColor = false;
    // Comes last because the corners, all zero until now, depend on the final band and width.
    recalcPoints();
}

std::string GemDrawer::getName() { return "Starburst"; }
bool GemDrawer::supportsSVG() { return false; }

float GemDrawer::getBand() { return band; }
float GemDrawer::getWidth() { return width; }
QMath::Vec4 GemDrawer::getInnerColor() { return innerColor; }
QMath::Vec4 GemDrawer::getOuterColor() { return outerColor; }

void GemDrawer::setBand(float value) {
    if (std::isfinite(value)) band = value;
    recalcPoints();
}

void GemDrawer::setWidth(float value) {
    if (std::isfinite(value)) width = value;
    recalcPoints();
}

void GemDrawer::colorChanged(QMath::Vec4 color) {
    // The panel sets this flag before it opens the dialog. Colours are looked up at draw time and
    // are not part of `points`, so the rings need no rebuild.
    if (editingOuterColor)
        outerColor = color;
    else
        innerColor = color;
    ui->updateUI();
}

// Turns distances from the outline into scale factors for the unit hexagon's corners. With band
// 0.35 and width 0.10 the band runs from r1 = 0.30 to r2 = 0.40, so the rings span scales 1 to
// 0.7, 0.7 to 0.6 and 0.6 to 0.
void GemDrawer::recalcPoints() {
    const double hw = static_cast<double>(width) / 2.0;
    double b = band;
    // Shifts the band so that it fits whole: with width 0.10, a band of 0.98 is drawn at 0.95 and
    // one of 0.02 at 0.05. The member keeps the requested value, which takes effect again once a
    // narrower width leaves room.
    if (b + hw > 1.0) b = 1.0 - hw;
    if (hw > b) b = hw;
    const double r1 = b - hw;
    const double r2 = static_cast<double>(width) + r1;
    const double spans[3][2] = {{0.0, r1}, {r1, r2}, {r2, 1.0}};
    for (int ring = 0; ring < 3; ++ring) {
        const float s0 = static_cast<float>(1.0 - spans[ring][0]);
        const float s1 = static_cast<float>(1.0 - spans[ring][1]);
        for (int k = 0; k < 6; ++k) {
            const int j = (k + 1) % 6;
            // Corners 0 and 1 lie on the ring's outer edge, 2 and 3 on its inner edge;
            // drawZonelBody picks colours by this order. In the last ring 2 and 3 both fall on the
            // centre, leaving a triangle.
            QMath::Vec3* q = &points[(ring * 6 + k) * 4];
            q[0] = Zonel::hexPoints[k] * s0;
            q[1] = Zonel::hexPoints[j] * s0;
            q[2] = Zonel::hexPoints[j] * s1;
            q[3] = Zonel::hexPoints[k] * s1;
        }
    }
}

void GemDrawer::drawZonelBody(TileDrawRef ref) {
    // At width 1 the band fills the cell and both gradients have no area, whatever the band value.
    // The exact comparison works for the slider, whose position 100 gives exactly 1.
    if (width == 1.0f) {
        ZonelDrawer::drawZonelBody(ref);
        return;
    }
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    const DocData& doc = DrawerCore::doc();
    // The texture part of the body style; the colours and the halftone size are the rings' own
    // (the layer opacity does not shrink a halftone cell here).
    const BodyStyle style = beginBody(*cell);
    QMath::Vec4 c = cell->getColor();
    float scale = 1.0f;
    // Halftone shows alpha as size: a cell with alpha 0.5 is drawn opaque at half size. The size
    // is taken before the selection tint, which therefore cannot change it.
    if (doc.halftone) {
        scale = c.a;
        c.a = 1.0f;
    }
    // The pulsing tint marks a floating selection on the screen; an export shows the cells as
    // the document holds them.
    if (ref.inSelection && !renderData.exporting) c = modColorToSelected(c);
    const float A = c.a * renderData.opacity;
    // All three colours share the cell's alpha; the alpha stored in the mode's inner and outer
    // colours is not used.
    const QMath::Vec4 K(c.r, c.g, c.b, A);
    const QMath::Vec4 O(outerColor.r, outerColor.g, outerColor.b, A);
    const QMath::Vec4 I(innerColor.r, innerColor.g, innerColor.b, A);
    const QMath::Vec3 P = getPosForZonel(ref.col, ref.row) + ref.offset;

    auto setColor = [](const QMath::Vec4& v) { batch().color(v.r, v.g, v.b, v.a); };
    auto send = [&](const QMath::Vec3& q) {
        bodyTexCoord(style, q, P);
        batch().vertex(P.x + scale * q.x, P.y + scale * q.y);
    };
    for (int ring = 0; ring < 3; ++ring) {
        for (int k = 0; k < 6; ++k) {
            const QMath::Vec3* q = &points[(ring * 6 + k) * 4];
            setColor(ring == 0 ? O : K);
            send(q[0]);
            send(q[1]);
            setColor(ring == 2 ? I : K);
            send(q[2]);
            send(q[3]);
        }
    }
}

// ---- State blob and XML -------------------------------------------------------------------

void GemDrawer::saveState(char*& data, int& length) {
    // loadData reads the fields in this same order. The outer colour stands last, so the fields
    // before it are laid out as in a version 1 blob.
    int pos = startStateBlob(data, kBlobLength, 2);
    write(innerColor, data, pos);
    write(band, data, pos);
    write(width, data, pos);
    write(outerColor, data, pos);
    length = kBlobLength;
}

bool GemDrawer::loadData(char* data, int& position, int size) {
    Loggin::instance()(LogLevel::Info, "loading %i bytes to the %s drawer\n", size, getName().c_str());
    BlobReader in;
    unsigned char version = 0;
    if (!openStateBlob(data, size, in, version)) return false;
    if (version >= 1) {
        // Values are read into locals and stored only when all are present and finite, so a bad
        // blob leaves the settings untouched. A version 1 blob has no outer colour and keeps the
        // current one; version 0 changes no setting yet still succeeds.
        QMath::Vec4 inner;
        QMath::Vec4 outer = outerColor;
        float b = 0.0f, w = 0.0f;
        read(inner, in);
        read(b, in);
        read(w, in);
        if (version >= 2) read(outer, in);
        if (!in.ok()) return false;
        for (float v : {inner.r, inner.g, inner.b, inner.a, b, w, outer.r, outer.g, outer.b, outer.a})
            if (!std::isfinite(v)) return false;
        innerColor = inner;
        band = b;
        width = w;
        outerColor = outer;
    }
    closeStateBlob(data, in, position);
    ui->updateUI();
    recalcPoints();
    return true;
}

// Children linked here belong to the element, and the caller takes over the element itself. Its
// version attribute is separate from the blob's version 2.
TiXmlElement* GemDrawer::toXML() {
    TiXmlElement* element = new TiXmlElement("Starburst");
    element->SetAttribute("version", "1");
    element->LinkEndChild(Util::makeElementWithNameAndValue("innerColor", innerColor.toHex()));
    element->LinkEndChild(Util::makeElementWithNameAndValue("band", band));
    element->LinkEndChild(Util::makeElementWithNameAndValue("width", width));
    return element;
}
