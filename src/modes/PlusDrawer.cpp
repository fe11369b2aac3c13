// The "Plus" display mode: the outline, the body, the hit test, the state blob and the XML
// element. Lines, the selection outline and the SVG cell are the framework's, over this outline.

#include "foundation/GLIncludes.h"

#include "modes/PlusDrawer.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "foundation/Loggin.h"
#include "foundation/Settings.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilXML.h"
#include "modes/PlusDrawerWidget.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kBlobLength = 13;

}  // namespace

PlusDrawer::PlusDrawer() : PlusDrawer(canMakePanelWidget() ? new PlusDrawerWidget() : nullptr) {}

PlusDrawer::PlusDrawer(DrawerUIBase* panel) : ZonelDrawer(panel) {
    for (QMath::Vec3& p : points) p = QMath::Vec3(0, 0, 0);
    // The base told the panel its mode while this was not yet a PlusDrawer; now the panel
    // pushes its form's values (0.5 and 0) in.
    ui->setDrawer(this);

    // Built before the settings file was read (tools, tests): the built-in values stay.
    Settings& settings = Settings::instance();
    if (settings.loadAttempted) {
        float value = amount;
        if (settings.getValue("plusAmount", value) && std::isfinite(value)) amount = value;
        value = shift;
        if (settings.getValue("plusShift", value) && std::isfinite(value)) shift = value;
    }
    ui->updateUI();
    recalc();
    // The one time the line offsets are computed for this outline.
    ZonelDrawer::recalcLines();
}

std::string PlusDrawer::getName() { return "Plus"; }
int PlusDrawer::numLines() { return 14; }
int PlusDrawer::getNumPoints() { return 14; }
void PlusDrawer::recalcLines() {}

QMath::Vec3 PlusDrawer::getZonelPoint(int i, int, int) {
    const int k = i % 14;
    return points[k < 0 ? k + 14 : k];
}

int PlusDrawer::getNeighborForLine(int, int, int edge) { return edge >= 0 && edge < 14 ? naze[edge] : -1; }

void PlusDrawer::recalc() {
    const float a = amount;
    const float s = shift;
    const float K = kHalfBar;
    const float X = kHalfLength;
    const float e = 0.75f * (a * 0.66665f);
    const float f = 1.0f - e;
    float d = s * K;
    if (d + K > X) d = K;
    if (d - K < -X) d = -K;
    const float g = d + K;
    const float dl = d - K;
    const float c = static_cast<float>(0.5 * static_cast<double>(s) + 0.5);
    const float split = (1.0f - c) * g + c * dl;
    const QMath::Vec3 P[14] = {{g, e, 0},      {g, f, 0},   {split, f, 0}, {dl, f, 0},  {dl, e, 0},
                               {-X, e, 0},     {-X, -e, 0}, {dl, -e, 0},   {dl, -f, 0}, {split, -f, 0},
                               {g, -f, 0},     {g, -e, 0},  {X, -e, 0},    {X, e, 0}};
    std::copy(std::begin(P), std::end(P), std::begin(points));
    calcSelectionOutline();
    if (!isHidden()) Util::redrawMainViewport(true, false);
}

void PlusDrawer::drawZonelBody(TileDrawRef ref) {
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    const BodyStyle style = beginBody(*cell);
    const float scale = style.scale;
    const QMath::Vec3 P = getPosForZonel(ref.col, ref.row) + ref.offset;
    static const int kQuads[12] = {0, 1, 3, 4, 13, 5, 6, 12, 7, 8, 10, 11};
    for (int k : kQuads) {
        const QMath::Vec3& q = points[k];
        bodyTexCoord(style, q, P);
        batch().vertex(P.x + scale * q.x, P.y + scale * q.y);
    }
}

int PlusDrawer::getZonelIndex(QMath::Vec3 p) {
    // Far off any canvas (and not a number): no cell. Keeps every conversion below defined.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1.0e7f || std::fabs(p.y) > 1.0e7f) return -1;
    const DocData& d = DrawerCore::doc();
    int row = static_cast<int>(p.y + 0.5f);
    if (row < d.cropY0 || row >= d.cropY1) return -1;
    int col = static_cast<int>(p.x + 0.5f - 0.5f * static_cast<float>(row % 2));
    if (col < d.cropX0 || col >= d.cropX1) return -1;
    col = std::clamp(col, 0, ZonelApp::ZONEL_WIDTH - 1);
    row = std::clamp(row, 0, ZonelApp::ZONEL_HEIGHT - 1);
    if (!pointIntersectsZonel(p, col, row)) {
        // The arms of the neighbours reach into this cell's slot.
        bool found = false;
        for (int dc = -1; dc <= 1 && !found; ++dc)
            for (int dr = -1; dr <= 1 && !found; ++dr)
                if (pointIntersectsZonel(p, col + dc, row + dr)) {
                    col += dc;
                    row += dr;
                    found = true;
                }
    }
    return col + row * ZonelApp::ZONEL_WIDTH;
}

// ---- State blob and XML -------------------------------------------------------------------

void PlusDrawer::saveState(char*& data, int& length) {
    int pos = startStateBlob(data, kBlobLength, 1);
    write(amount, data, pos);
    write(shift, data, pos);
    length = kBlobLength;
}

bool PlusDrawer::loadData(char* data, int& position, int size) {
    Loggin::instance()(LogLevel::Info, "loading %i bytes to the %s drawer\n", size, getName().c_str());
    BlobReader in;
    unsigned char version = 0;
    if (!openStateBlob(data, size, in, version)) return false;
    if (version != 0) {
        float a = 0.0f, s = 0.0f;
        read(a, in);
        read(s, in);
        if (!in.ok() || !std::isfinite(a) || !std::isfinite(s)) return false;
        amount = a;
        shift = s;
    }
    closeStateBlob(data, in, position);
    recalc();
    ui->updateUI();
    ui->drawGL();
    return true;
}

TiXmlElement* PlusDrawer::toXML() {
    TiXmlElement* element = new TiXmlElement("Plus");
    element->SetAttribute("version", "1");
    element->LinkEndChild(Util::makeElementWithNameAndValue("xShift", shift));
    element->LinkEndChild(Util::makeElementWithNameAndValue("width", amount));
    TiXmlElement* list = new TiXmlElement("points");
    for (const QMath::Vec3& p : points) list->LinkEndChild(Util::makeElementWithNameAndValue("point", p));
    element->LinkEndChild(list);
    return element;
}
