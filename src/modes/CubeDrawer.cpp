// The "Cubes" display mode: lit isometric cubes, the light editor, the state blob, XML and SVG.

#include "modes/CubeDrawer.h"

#include "core/Texturer.h"
#include "core/Zonel.h"
#include "modes/CubeDrawerWidget.h"
#include "drawers/DrawerCore.h"
#include "foundation/Loggin.h"
#include "foundation/Settings.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilColor.h"
#include "foundation/UtilXML.h"

#include <tinyxml.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The corners of the three faces (indices into the hexagon's corners; -1 is the centre) and
// their normals.
constexpr int kFaces[3][4] = {{-1, 0, 1, 2}, {-1, 2, 3, 4}, {-1, 4, 5, 0}};
// These are slightly short of unit length (0.707, 0, 0.707 measures about 0.99985), which the
// canvas tolerates because drawBodiesBegin turns on GL_NORMALIZE.
const float kGLNormals[3][3] = {{0.0f, 1.0f, 0.0f}, {-0.707f, 0.0f, 0.707f}, {0.707f, 0.0f, 0.707f}};
// getZonelBodySVG takes the dot product with these directly and never normalises them, so they
// need the extra digits. Both tables must list the faces in the order of kFaces.
const float kSVGNormals[3][3] = {{0.0f, 1.0f, 0.0f}, {-0.70710677f, 0.0f, 0.70710677f}, {0.70710677f, 0.0f, 0.70710677f}};

// Any negative k gives the origin, the cell's centre; otherwise k indexes the hexagon's corners
// unchecked and must be a value found in kFaces.
QMath::Vec3 facePoint(int k) { return k < 0 ? QMath::Vec3() : Zonel::hexPoints[k]; }

// Clamps before converting, so a sum slightly over 1 can't spoil the digits, then keeps only the
// first six characters; the SVG writes opacity as a separate property.
std::string hex6(QMath::Vec4 c) {
    c.r = std::clamp(c.r, 0.0f, 1.0f);
    c.g = std::clamp(c.g, 0.0f, 1.0f);
    c.b = std::clamp(c.b, 0.0f, 1.0f);
    c.a = std::clamp(c.a, 0.0f, 1.0f);
    return c.toHex().substr(0, 6);
}

}  // namespace

// Where no panel widget can be made, the drawer is built with a null panel through the same
// constructor, so both cases share one setup.
CubeDrawer::CubeDrawer() : CubeDrawer(canMakePanelWidget() ? new CubeDrawerWidget() : nullptr) {}

// The lights must hold their starting values before the panel is refreshed at the end, since the
// refresh shows them.
CubeDrawer::CubeDrawer(DrawerUIBase* panel) : ZonelDrawer(panel) {
    currentLight = 0;
    draggingLight = false;
    currentLineWidth = 0.05f;
    resetToNew();
    // The base told the panel its mode while this was not yet a CubeDrawer; tell it again now.
    ui->setDrawer(this);
    ui->updateUI();
}

std::string CubeDrawer::getName() { return "Cubes"; }

// Brings every light back into range: locality and colour to 0..1, the editor position to -1..1.
// Non-finite values become 0 first, because std::clamp lets a NaN through. Only r and g of a
// position are touched, as lightDirection reads no others.
void CubeDrawer::clampLights() {
    for (int i = 0; i < 3; ++i) {
        lightLocality[i] = std::clamp(QMath::finiteOr(lightLocality[i], 0.0f), 0.0f, 1.0f);
        lightPos[i].r = std::clamp(QMath::finiteOr(lightPos[i].r, 0.0f), -1.0f, 1.0f);
        lightPos[i].g = std::clamp(QMath::finiteOr(lightPos[i].g, 0.0f), -1.0f, 1.0f);
        float* c[4] = {&lightColor[i].r, &lightColor[i].g, &lightColor[i].b, &lightColor[i].a};
        for (float* v : c) *v = std::clamp(QMath::finiteOr(*v, 0.0f), 0.0f, 1.0f);
    }
}

void CubeDrawer::resetToNew() {
    // With the built-in positions each light faces one side of the cube: (0, 1) points straight up
    // at the top face, (1, 0) gives about (0.707, 0, 0.707), the normal of the third face, and
    // (-1, 0) mirrors that onto the second.
    lightPos[0] = QMath::Vec4(0, 1, 1, 0);
    lightColor[0] = QMath::Vec4(1, 1, 1, 1);
    lightPos[1] = QMath::Vec4(1, 0, 1, 0);
    lightColor[1] = QMath::Vec4(0.2f, 0, 0, 1);
    lightPos[2] = QMath::Vec4(-1, 0, 1, 0);
    useColorPreview = false;
    // Built before the settings file was read (tools, tests): the built-in values stay.
    Settings& settings = Settings::instance();
    if (settings.loadAttempted) {
        const char* keys[3] = {"isolight0color", "isolight1color", "isolight2color"};
        for (int i = 0; i < 3; ++i) {
            std::string text;
            // A missing key leaves the light's colour as it was; text that is no colour does the
            // same but is logged.
            if (!settings.getValue(keys[i], text)) continue;
            if (Util::isColorText(text))
                lightColor[i] = Util::colorFromHex(text);
            else
                Loggin::instance()(LogLevel::Warn, "The setting %s is not a colour: %s\n", keys[i], text.c_str());
        }
        bool preview = false;
        if (settings.getValue("previewForegroundColor", preview)) useColorPreview = preview;
    }
    // Settings can carry any values, so the ranges are restored here, after the last of them is
    // read.
    clampLights();
}

// ---- Lights -----------------------------------------------------------------------------

QMath::Vec3 CubeDrawer::lightDirection(int i) const {
    // The editor's square maps to angles: g of -1..1 becomes an elevation of about -90 to 90
    // degrees, r an azimuth of about -45 to 45. The result has unit length. For r = 1, g = 0 it is
    // sin 45, 0, cos 45, so a light can't go behind the cubes.
    const float a = static_cast<float>(static_cast<double>(lightPos[i].g) * 1.570795);
    const float b = static_cast<float>(static_cast<double>(lightPos[i].r) * 0.7853975);
    return {std::sin(b) * std::cos(a), std::sin(a), std::cos(b) * std::cos(a)};
}

// Returns a homogeneous position as GL_POSITION expects it. Locality 0 gives the bare direction
// with w 0, a directional light; locality 1 gives the point P with w 1. Between them both parts
// blend: at 0.5 the w is 0.5 and dividing by it puts the light at D + P, so it comes in from
// infinity as locality grows.
QMath::Vec4 CubeDrawer::lightPosition(int i) const {
    const DocData& d = DrawerCore::doc();
    const QMath::Vec3 D = lightDirection(i);
    const float X0 = static_cast<float>(d.cropX0), X1 = static_cast<float>(d.cropX1);
    const float Y0 = static_cast<float>(d.cropY0), Y1 = static_cast<float>(d.cropY1);
    const float midX = (X0 + X1) * 0.5f, dX = X1 - X0, midY = (Y0 + Y1) * 0.5f, dY = Y1 - Y0;
    const float area = dX * dY;
    // P is spread over the crop area. Crop rows count downward and world y upward, hence the minus
    // on midY. For a crop of 0..10 by 0..4 and a light pointing straight up, P is x 5, y 4 - 2 =
    // 2, and z near 0. The depth scales with the square root of the area, held at 0 so that a
    // negative area can't yield a NaN.
    const QMath::Vec4 P(midX + dX * D.x, dY * D.y - midY, std::sqrt(std::max(0.0f, area)) * D.z, 1.0f);
    const float t = lightLocality[i];
    return {D.x + (P.r - D.x) * t, D.y + (P.g - D.y) * t, D.z + (P.b - D.z) * t, P.a * t};
}

void CubeDrawer::drawBodiesBegin(bool exporting) {
    glEnable(GL_LIGHTING);
    // Black ambient and specular terms leave each light only its diffuse part. getZonelBodySVG
    // reproduces exactly this sum, so a term added here has to be added there too.
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const GLenum light = static_cast<GLenum>(GL_LIGHT0 + i);
        glEnable(light);
        const GLfloat diffuse[4] = {lightColor[i].r, lightColor[i].g, lightColor[i].b, lightColor[i].a};
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_AMBIENT, black);
        glLightfv(light, GL_SPECULAR, black);
        const QMath::Vec4 L = lightPosition(i);
        const GLfloat position[4] = {L.r, L.g, L.b, L.a};
        // OpenGL transforms the position by the modelview matrix current at this call, so the view
        // must be set up before drawBodiesBegin runs.
        glLightfv(light, GL_POSITION, position);
    }
    // Lets the vertex colour act as the material, so each cell's own colour is what the lights
    // shade.
    glEnable(GL_COLOR_MATERIAL);
    // The view's scaling would otherwise stretch the normals and change the brightness with the
    // zoom.
    glEnable(GL_NORMALIZE);
    ZonelDrawer::drawBodiesBegin(exporting);
}

void CubeDrawer::drawBodiesEnd(bool exporting) {
    // The base finishes first, while lighting is still on, so that whatever it draws at this point
    // is lit like the rest.
    ZonelDrawer::drawBodiesEnd(exporting);
    for (int i = 0; i < 3; ++i) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
    glDisable(GL_LIGHTING);
}

void CubeDrawer::drawZonelBody(TileDrawRef ref) {
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    // The style carries the cell's scale and texture settings for all three faces, so it is
    // fetched once, ahead of any vertex.
    const BodyStyle style = beginBody(*cell);
    const float s = style.scale;
    const QMath::Vec3 O = getPosForZonel(ref.col, ref.row) + ref.offset;
    // The outer corners as the neighbours compute them, so that no pixel falls between two cubes.
    QMath::Vec3 corners[6];
    hexCorners(ref, s, corners);
    for (int f = 0; f < 3; ++f) {
        // One normal serves the four vertices that follow, which keeps the face flat. Each face
        // runs from the centre over three successive corners, so faces 0 and 1 share the edge from
        // the centre to corner 2.
        batch().normal(kGLNormals[f][0], kGLNormals[f][1], kGLNormals[f][2]);
        for (int k : kFaces[f]) {
            // The texture coordinate belongs to the next vertex and must be set before it. It is
            // taken from the unscaled face point, while the vertex uses the corner hexCorners
            // worked out.
            bodyTexCoord(style, facePoint(k), O);
            const QMath::Vec3 v = k < 0 ? O : corners[k];
            batch().vertex(v.x, v.y);
        }
    }
}

void CubeDrawer::drawZonelLines(TileDrawRef ref) {
    // The base draws the hexagon's outline; the code below adds the three inner edges, from the
    // centre to corners 0, 2 and 4.
    ZonelDrawer::drawZonelLines(ref);
    const Zonel* cell = ref.zonel;
    if (!cell) return;
    const DocData& doc = DrawerCore::doc();
    // In halftone mode the cell shrinks with its alpha, and its lines must shrink along: alpha 51
    // at opacity 1 gives a scale of 0.2.
    const float s = doc.halftone ? cell->color[3] / 255.0f * renderData.opacity : 1.0f;
    const QMath::Vec3 O = getPosForZonel(ref.col, ref.row) + ref.offset;
    auto at = [&](int k) { return facePoint(k) * s + O; };
    const QMath::Vec3 c = at(-1);
    // Without quads the edges go out as pairs of vertices, one pair a line, in whatever colour the
    // batch already has.
    if (!ref.quadLines) {
        for (int k : {0, 2, 4}) {
            const QMath::Vec3 p = at(k);
            batch().vertex(c.x, c.y);
            batch().vertex(p.x, p.y);
        }
        return;
    }
    const QMath::Vec4 grid = edgeColor(renderData.lightUpGrid ? renderData.lightUpAmount : renderData.opacity);
    const float w = currentLineWidth;
    // Unit vectors along two of the hexagon's sides; with straight down they are the directions in
    // which the bands are widened. The length check avoids dividing by zero.
    QMath::Vec3 dA = Zonel::hexPoints[1] - Zonel::hexPoints[2];
    QMath::Vec3 dB = Zonel::hexPoints[1] - Zonel::hexPoints[0];
    if (dA.length() != 0.0f) dA.normalize();
    if (dB.length() != 0.0f) dB.normalize();
    const QMath::Vec3 down(0.0f, -w, 0.0f);
    const QMath::Vec3 P0 = at(0), P2 = at(2), P4 = at(4);
    // Each inner edge gets two parallelograms, one reaching into each face that meets there, with
    // the edge as their common side. The width w is measured along the hexagon's side, not at
    // right angles to the edge.
    const QMath::Vec3 quads[6][4] = {{P2 + dA * w, P2, c, c + dA * w}, {P2 + down, P2, c, c + down},
                                     {P0 + dB * w, P0, c, c + dB * w}, {P0 + down, P0, c, c + down},
                                     {P4 + dB * w, P4, c, c + dB * w}, {P4 + dA * w, P4, c, c + dA * w}};
    // At least one pass is drawn even for a count of 0, and at most 16, which bounds the index
    // into jitterOffsets and jitterWeights.
    const int n = std::clamp(numJitterSamples, 1, 16);
    for (int j = 0; j < n; ++j) {
        // The weight thins the alpha of a pass only when ref.jitter is set; the pass's offset
        // moves all six quads together.
        batch().color(grid.r, grid.g, grid.b, grid.a * (ref.jitter ? jitterWeights[j] : 1.0f));
        const QMath::Vec3 o = jitterOffsets[j];
        for (const auto& q : quads)
            for (const QMath::Vec3& v : q) batch().vertex(v.x + o.x, v.y + o.y);
    }
}

// ---- The current light --------------------------------------------------------------------

void CubeDrawer::setCurrentLocality(float locality) {
    // A non-finite value is refused here because the clamp below would store a NaN unchanged.
    if (currentLight < 0 || currentLight > 2 || !std::isfinite(locality)) return;
    lightLocality[currentLight] = std::clamp(locality, 0.0f, 1.0f);
}

float CubeDrawer::getCurrentLocality() {
    if (currentLight < 0 || currentLight > 2) return 0.0f;
    return lightLocality[currentLight];
}

void CubeDrawer::setCurrentColor(QMath::Vec4 color) {
    if (currentLight < 0 || currentLight > 2) return;
    lightColor[currentLight] = color;
    // The colour is stored raw and put in range here, with non-finite parts becoming 0.
    clampLights();
}

QMath::Vec4 CubeDrawer::getCurrentColor() {
    if (currentLight < 0 || currentLight > 2) return {};
    return lightColor[currentLight];
}

bool CubeDrawer::getUseColorPreview() { return useColorPreview; }
void CubeDrawer::setUseColorPreview(bool use) { useColorPreview = use; }

// A colour change reaches whichever light is selected, the one last picked in the editor.
void CubeDrawer::colorChanged(QMath::Vec4 color) { setCurrentColor(color); }

// ---- Light editor ---------------------------------------------------------------------------

void CubeDrawer::mousePressEvent(float x, float y, bool rightButton, bool) {
    // Converting a float beyond the range of int32_t is undefined, so the value is made finite and
    // held to a billion either way first.
    mouseX = static_cast<int32_t>(std::clamp(QMath::finiteOr(x, 0.0f), -1.0e9f, 1.0e9f));
    mouseY = static_cast<int32_t>(std::clamp(QMath::finiteOr(y, 0.0f), -1.0e9f, 1.0e9f));
    const QMath::Vec3 p = ui->getMousePosInGLWidget(false);
    // Written as a negated test so that a NaN position, for which every comparison is false, is
    // turned away as well.
    if (!(p.x >= -1.0f && p.x <= 1.0f && p.y >= -1.0f && p.y <= 1.0f)) return;
    // The preview shows -1.2..1.2 (see glOrtho in drawInterfaceGL), so widget positions of -1..1
    // are scaled by the same factor. The two must change together.
    const float ex = 1.2f * p.x;
    const float ey = 1.2f * p.y;
    // The starting value is the reach of a pick. The nearest light within 0.2 wins, the lower
    // index on a tie; with none in reach the selection stays. A press at 0.75, 0 becomes 0.9, 0
    // and picks a light at 1, 0, which is 0.1 away.
    float best = 0.2f;
    for (int i = 0; i < 3; ++i) {
        const float dx = lightPos[i].r - ex;
        const float dy = lightPos[i].g - ey;
        const float dist = std::sqrt(dx * dx + dy * dy);
        if (dist < best) {
            best = dist;
            currentLight = i;
            draggingLight = true;
        }
    }
    ui->updateUI();
    // The right button picks a light without dragging it, and the picker opens even when the press
    // hit none, for the light already selected. Dragging ends before the picker opens, so pointer
    // moves don't shift the light.
    if (rightButton) {
        draggingLight = false;
        ui->showColorPicker();
    }
    ui->drawGL();
}

void CubeDrawer::mouseMoveEvent(float x, float y) {
    mouseX = static_cast<int32_t>(std::clamp(QMath::finiteOr(x, 0.0f), -1.0e9f, 1.0e9f));
    mouseY = static_cast<int32_t>(std::clamp(QMath::finiteOr(y, 0.0f), -1.0e9f, 1.0e9f));
    if (!draggingLight || currentLight < 0 || currentLight > 2) return;
    const QMath::Vec3 p = ui->getMousePosInGLWidget(true);
    // A drag past the edge stops there: 0.9 scales to 1.08 and is held at 1.
    lightPos[currentLight].r = std::clamp(QMath::finiteOr(1.2f * p.x, 0.0f), -1.0f, 1.0f);
    lightPos[currentLight].g = std::clamp(QMath::finiteOr(1.2f * p.y, 0.0f), -1.0f, 1.0f);
    ui->updateUI();
    ui->drawGL();
    // The cubes on the canvas are lit by the same lights, so the canvas is redrawn along with the
    // preview.
    Util::redrawMainViewport(true, false);
}

void CubeDrawer::mouseReleaseEvent(float x, float y, bool) {
    mouseX = static_cast<int32_t>(std::clamp(QMath::finiteOr(x, 0.0f), -1.0e9f, 1.0e9f));
    mouseY = static_cast<int32_t>(std::clamp(QMath::finiteOr(y, 0.0f), -1.0e9f, 1.0e9f));
    draggingLight = false;
    ui->updateUI();
    ui->drawGL();
}

// Called by the panel's preview from its own paint, with the preview's context current.
void CubeDrawer::drawInterfaceGL() {
    if (!ui || !ui->isVisible()) return;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, glViewportWidth, glViewportHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The margin beyond 1 leaves room for the handles: a light at the edge has a square that
    // reaches 1.15.
    glOrtho(-1.2, 1.2, -1.2, 1.2, -5.0, 5.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    Zonel sample;
    sample.setIndex(0, 0, 0);
    sample.texID = 0;
    // A white, opaque cell shows the lights' own colours; the foreground colour replaces only the
    // first three channels below, so the sample stays opaque.
    sample.color[0] = sample.color[1] = sample.color[2] = sample.color[3] = 255;
    if (useColorPreview) {
        const QMath::Vec3 fg = DrawerCore::app().mForegroundColor;
        sample.color[0] = static_cast<unsigned char>(std::clamp(fg.x, 0.0f, 1.0f) * 255.0f);
        sample.color[1] = static_cast<unsigned char>(std::clamp(fg.y, 0.0f, 1.0f) * 255.0f);
        sample.color[2] = static_cast<unsigned char>(std::clamp(fg.z, 0.0f, 1.0f) * 255.0f);
    }
    // Goes through this class's own light setup, so the sample is shaded by the same calls as the
    // canvas.
    drawBodiesBegin(true);
    ZonelDrawer::drawZonelBody(&sample, true, false, false);
    drawBodiesEnd(true);

    // The handles are flat markers: with lighting off they keep their exact colours, and with the
    // depth test off the cube can't hide them.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    batch().begin(GL_QUADS);
    for (int i = 0; i < 3; ++i) {
        const float x = lightPos[i].r;
        const float y = lightPos[i].g;
        const float grey = i == currentLight ? 1.0f : 0.5f;
        // The first pass lays a grey square, white for the selected light, and the second a
        // smaller one in the light's colour, leaving a rim 0.04 wide. Alpha is fixed at 1 so that
        // a light of low alpha still shows.
        for (int pass = 0; pass < 2; ++pass) {
            const float h = pass == 0 ? 0.15f : 0.11f;
            if (pass == 0)
                batch().color(grey, grey, grey, 1.0f);
            else
                batch().color(lightColor[i].r, lightColor[i].g, lightColor[i].b, 1.0f);
            batch().vertex(x + h, y + h);
            batch().vertex(x - h, y + h);
            batch().vertex(x - h, y - h);
            batch().vertex(x + h, y - h);
        }
    }
    batch().end();
}

// ---- State blob and XML ----------------------------------------------------------------------

void CubeDrawer::saveState(char*& data, int& length) {
    // Each light stores seven floats, 28 bytes, so three take 84 of the 89 and the rest is the
    // blob's opening. A change of fields must change both uses of 89 and the read order in
    // loadData.
    int pos = startStateBlob(data, 89, 1);
    for (int i = 0; i < 3; ++i) {
        write(lightLocality[i], data, pos);
        write(lightPos[i].r, data, pos);
        write(lightPos[i].g, data, pos);
        write(lightColor[i], data, pos);
    }
    length = 89;
}

bool CubeDrawer::loadData(char* data, int& position, int size) {
    Loggin::instance()(LogLevel::Info, "loading %i bytes to the %s drawer\n", size, getName().c_str());
    BlobReader in;
    unsigned char version = 0;
    if (!openStateBlob(data, size, in, version)) return false;
    // A blob of version 0 is accepted without reading any lights, and the present ones stay.
    if (version != 0) {
        // Everything is read into locals first, so a short or damaged blob is refused with the
        // drawer's lights untouched.
        float locality[3] = {};
        float x[3] = {}, y[3] = {};
        QMath::Vec4 color[3];
        for (int i = 0; i < 3; ++i) {
            read(locality[i], in);
            read(x[i], in);
            read(y[i], in);
            read(color[i], in);
        }
        if (!in.ok()) return false;
        for (int i = 0; i < 3; ++i) {
            const float values[7] = {locality[i], x[i], y[i], color[i].r, color[i].g, color[i].b, color[i].a};
            // One non-finite value refuses the whole blob, where clampLights would quietly have
            // made it 0.
            for (float v : values)
                if (!std::isfinite(v)) return false;
        }
        for (int i = 0; i < 3; ++i) {
            lightLocality[i] = locality[i];
            lightPos[i].r = x[i];
            lightPos[i].g = y[i];
            lightColor[i] = color[i];
        }
        // Finite values out of range are accepted and pulled in: a locality of 1.5 becomes 1.
        clampLights();
    }
    // Only a blob that was accepted gets here; the early returns above leave position as the
    // caller passed it.
    closeStateBlob(data, in, position);
    ui->updateUI();
    ui->drawGL();  // the light editor shows the document's lights
    return true;
}

TiXmlElement* CubeDrawer::toXML() {
    // The caller receives the element and must link or delete it; LinkEndChild hands each child
    // over to its parent.
    TiXmlElement* element = new TiXmlElement("Cubes");
    element->SetAttribute("version", "1");
    for (int i = 0; i < 3; ++i) {
        TiXmlElement* light = new TiXmlElement("light");
        light->LinkEndChild(Util::makeElementWithNameAndValue("locality", lightLocality[i]));
        light->LinkEndChild(Util::makeElementWithNameAndValue("pos", lightPos[i]));
        light->LinkEndChild(Util::makeElementWithNameAndValue("color", lightColor[i].toHex()));
        element->LinkEndChild(light);
    }
    return element;
}

// ---- SVG --------------------------------------------------------------------------------------

// Each face is one polygon in the colour the canvas gives it: the lighting of the body pass
// (the global ambient 0.2 and each light's diffuse term, both times the cell's colour, the sum
// held to 1), worked out at the face's four corners as the pass does and averaged. The view
// scales all three axes alike, so world-space vectors give the pass's angles.
std::string CubeDrawer::getZonelBodySVG(Zonel* zonel, RenderData rd) {
    if (!zonel) return {};
    const DocData& d = DrawerCore::doc();
    const float cellAlpha = zonel->color[3] / 255.0f;
    // A cell that would be invisible adds no polygons at all.
    if (cellAlpha * renderData.opacity == 0.0f) return {};
    const float z = rd.zoom;
    // Whole cells: the SVG root's view box, the export area, cuts them as the PNG does.
    const float s = d.halftone ? cellAlpha * renderData.opacity : 1.0f;
    // Alpha shows either as size or as opacity, not both. Alpha 51 at opacity 1 gives a solid cube
    // of a fifth the size in halftone mode, otherwise a full-size one with fill-opacity 0.20.
    const float f = d.halftone ? 1.0f : cellAlpha * renderData.opacity;
    const QMath::Vec3 Q = getPosForZonel(zonel->idx, zonel->idy);
    const QMath::Vec4 cell = zonel->getColor();
    QMath::Vec4 lights[3];
    for (int i = 0; i < 3; ++i) lights[i] = lightPosition(i);

    std::string out;
    char buf[200];
    for (int face = 0; face < 3; ++face) {
        const QMath::Vec3 N(kSVGNormals[face][0], kSVGNormals[face][1], kSVGNormals[face][2]);
        QMath::Vec3 sum;
        for (int k : kFaces[face]) {
            const QMath::Vec3 p = facePoint(k) * s + Q;
            QMath::Vec3 lit = QMath::Vec3(cell.r, cell.g, cell.b) * 0.2f;
            for (int i = 0; i < 3; ++i) {
                const QMath::Vec4& L = lights[i];
                // A directional light (w 0) or a point light at L / w.
                QMath::Vec3 v = L.a == 0.0f ? QMath::Vec3(L.r, L.g, L.b)
                                            : QMath::Vec3(L.r / L.a - p.x, L.g / L.a - p.y, L.b / L.a - p.z);
                // A point light exactly at the corner leaves a zero vector, which is kept as it
                // is; its dot product is 0 and the light adds nothing.
                if (v.length() != 0.0f) v.normalize();
                const float dot = N.dot(v);
                // A light behind the face is skipped, since a negative term would darken what the
                // others give.
                if (dot > 0.0f) {
                    lit.x += lightColor[i].r * cell.r * dot;
                    lit.y += lightColor[i].g * cell.g * dot;
                    lit.z += lightColor[i].b * cell.b * dot;
                }
            }
            // Each corner is capped before averaging, as OpenGL caps vertex colours. Corners of
            // 1.2, 1.2, 0.6 and 0.6 give 0.8; capping afterwards would give 0.9.
            sum.x += std::min(lit.x, 1.0f);
            sum.y += std::min(lit.y, 1.0f);
            sum.z += std::min(lit.z, 1.0f);
        }
        // A quarter of the sum, for the four corners. A white cell under a directional red light
        // of 0.2 that faces it squarely, with no other light reaching it, comes to 0.4, 0.2, 0.2.
        const QMath::Vec4 fill(sum.x * 0.25f, sum.y * 0.25f, sum.z * 0.25f, 1.0f);
        out += "<polygon points=\"";
        for (int k : kFaces[face]) {
            const QMath::Vec3 p = facePoint(k) * s + Q;
            // SVG counts y downward, so the world's y is negated; zoom turns world units into the
            // drawing's.
            std::snprintf(buf, sizeof buf, "%.2f, %.2f ", p.x * z, -p.y * z);
            out += buf;
        }
        std::snprintf(buf, sizeof buf, "\" style=\"fill:#%s;fill-opacity:%.2f\" />\n", hex6(fill).c_str(), f);
        out += buf;
    }
    return out;
}

// The line pass's lines: the hexagon's outline band, then the three inner edges, each widened
// into both faces that meet at it.
std::string CubeDrawer::getZonelOutlineSVG(Zonel* zonel, RenderData rd) {
    std::string out = ZonelDrawer::getZonelOutlineSVG(zonel, rd);
    // A cell the base gives no outline gets no inner edges either, and zonel is read only past
    // this point.
    if (out.empty()) return out;
    const DocData& d = DrawerCore::doc();
    const float s = d.halftone ? zonel->color[3] / 255.0f * renderData.opacity : 1.0f;
    const QMath::Vec3 O = getPosForZonel(zonel->idx, zonel->idy);
    auto at = [&](int k) { return facePoint(k) * s + O; };
    // The width comes from the export's render data, while the canvas pass uses currentLineWidth.
    const float w = rd.lineWidth;
    QMath::Vec3 dA = Zonel::hexPoints[1] - Zonel::hexPoints[2];
    QMath::Vec3 dB = Zonel::hexPoints[1] - Zonel::hexPoints[0];
    if (dA.length() != 0.0f) dA.normalize();
    if (dB.length() != 0.0f) dB.normalize();
    const QMath::Vec3 down(0.0f, -w, 0.0f);
    const QMath::Vec3 c = at(-1), P0 = at(0), P2 = at(2), P4 = at(4);
    // A flat list in which every four points form one band, in the same order as the quads in
    // drawZonelLines; a change to the one shape needs the same change in the other.
    const std::vector<QMath::Vec3> quads = {P2 + dA * w, P2, c, c + dA * w, P2 + down, P2, c, c + down,
                                            P0 + dB * w, P0, c, c + dB * w, P0 + down, P0, c, c + down,
                                            P4 + dB * w, P4, c, c + dB * w, P4 + dA * w, P4, c, c + dA * w};
    return out + outlineBandsSVG(quads, rd.zoom);
}
