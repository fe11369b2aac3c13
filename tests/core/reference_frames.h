#pragma once
// The reference frames: a table of documents and views that together exercise every drawing
// pass of the Standard, Cubes, Wedgel, Bevel, Starburst, Plus, Voronoi and Custom modes (bodies,
// grid lines at low and high zoom, glow, textures under and on top of cells, painted edge lines,
// a floating selection, a wrapped and a transparent canvas), each rendered through the frame pipeline into a small frame.
//
// tools/reference_frames.cpp records them as PNG files (scripts/make_reference_frames.sh);
// tests/core/render_reference_test.cpp renders them again and compares with the files.
//
// Include first: it brings in the GL headers in the right order.

#include "core/render_fixture.h"

#include "core/Texturer.h"
#include "core/Zonel.h"
#include "modes/CustomDrawer.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

namespace rf {

constexpr int kFrameWidth = 256;
constexpr int kFrameHeight = 192;

struct FrameCase {
    const char* name;
    const char* mode;      // "Standard", "Cubes", "Wedgel", "Bevel", "Starburst", "Plus", "Voronoi" or "Custom"
    int side;              // canvas side in cells
    float zoom;            // pixels per row
    int aa;                // anti-aliasing factor
    bool glow;
    bool grid;             // grid lines drawn (the document's grid switch)
    bool textures;         // a texture under some cells and one drawn on top of others
    bool edgeLines;        // painted edge lines
    bool selection;        // a floating selection, moved off its place
    bool wrapped;
    bool transparent;      // transparent canvas
    bool onScreen;         // the canvas's own frame description instead of an export tile
};

inline const std::vector<FrameCase>& frameCases() {
    // name, mode, side, zoom, aa, glow, grid, textures, edge lines, selection, wrapped,
    // transparent, on screen
    static const std::vector<FrameCase> cases = {
        {"std_36_z6_aa1", "Standard", 36, 6.0f, 1, false, true, false, false, false, false, false, false},
        {"std_36_z6_aa2_glow", "Standard", 36, 6.0f, 2, true, true, false, false, false, false, false, false},
        {"std_36_z1.5_aa1_glow", "Standard", 36, 1.5f, 1, true, true, false, false, false, false, false, false},
        {"std_512_z1.5_aa1", "Standard", 512, 1.5f, 1, false, true, false, false, false, false, false, false},
        {"std_512_z1.5_aa2_glow", "Standard", 512, 1.5f, 2, true, true, false, false, false, false, false, false},
        {"std_128_z6_aa1_nogrid_glow", "Standard", 128, 6.0f, 1, true, false, false, false, false, false, false, false},
        {"std_36_z32_aa1_glow", "Standard", 36, 32.0f, 1, true, true, false, false, false, false, false, false},
        {"std_36_z32_aa2_lines", "Standard", 36, 32.0f, 2, false, true, false, true, false, false, false, false},
        {"std_36_z32_aa1_textures", "Standard", 36, 32.0f, 1, true, true, true, false, false, false, false, false},
        {"std_36_z6_aa2_textures_lines", "Standard", 36, 6.0f, 2, false, true, true, true, false, false, false, false},
        {"std_36_z32_aa1_selection", "Standard", 36, 32.0f, 1, true, true, false, false, true, false, false, false},
        {"std_36_z6_aa2_selection", "Standard", 36, 6.0f, 2, false, true, false, true, true, false, false, false},
        {"std_36_z6_aa1_wrapped_glow", "Standard", 36, 6.0f, 1, true, true, false, false, true, true, false, false},
        {"std_36_z32_aa2_wrapped", "Standard", 36, 32.0f, 2, false, true, false, true, false, true, false, false},
        {"std_36_z6_aa1_transparent_glow", "Standard", 36, 6.0f, 1, true, true, false, false, false, false, true, false},
        {"std_36_z32_aa2_transparent", "Standard", 36, 32.0f, 2, true, true, true, false, true, false, true, false},
        {"std_36_z6_aa2_screen_glow", "Standard", 36, 6.0f, 2, true, true, false, true, true, false, false, true},
        {"std_36_z32_aa1_screen", "Standard", 36, 32.0f, 1, false, true, true, false, false, false, false, true},
        {"cubes_36_z6_aa1", "Cubes", 36, 6.0f, 1, false, true, false, false, false, false, false, false},
        {"cubes_36_z32_aa2_glow", "Cubes", 36, 32.0f, 2, true, true, false, true, true, false, false, false},
        {"cubes_512_z1.5_aa1_glow", "Cubes", 512, 1.5f, 1, true, true, false, false, false, false, false, false},
        {"cubes_36_z32_aa1_textures_wrapped", "Cubes", 36, 32.0f, 1, false, true, true, false, false, true, false, false},
        {"cubes_36_z6_aa2_screen", "Cubes", 36, 6.0f, 2, true, true, false, false, true, false, false, true},
        {"wedgel_36_z6_aa1", "Wedgel", 36, 6.0f, 1, false, true, false, false, false, false, false, false},
        {"wedgel_36_z32_aa2_glow", "Wedgel", 36, 32.0f, 2, true, true, false, true, true, false, false, false},
        {"wedgel_512_z1.5_aa2", "Wedgel", 512, 1.5f, 2, false, true, false, false, false, false, false, false},
        {"wedgel_36_z32_aa1_textures_wrapped", "Wedgel", 36, 32.0f, 1, true, true, true, false, false, true, false, false},
        {"wedgel_36_z6_aa2_transparent_screen", "Wedgel", 36, 6.0f, 2, true, false, false, false, true, false, true, true},
        {"bevel_36_z6_aa2_glow", "Bevel", 36, 6.0f, 2, true, true, false, false, false, false, false, false},
        {"bevel_36_z32_aa1_textures_lines", "Bevel", 36, 32.0f, 1, false, true, true, true, false, false, false, false},
        {"bevel_36_z32_aa2_selection_transparent", "Bevel", 36, 32.0f, 2, true, true, false, false, true, false, true, false},
        {"starburst_36_z6_aa1", "Starburst", 36, 6.0f, 1, false, true, false, false, false, false, false, false},
        {"starburst_36_z32_aa2_selection_glow", "Starburst", 36, 32.0f, 2, true, true, false, true, true, false, false, false},
        {"starburst_36_z32_aa1_textures_wrapped", "Starburst", 36, 32.0f, 1, false, true, true, false, false, true, false, false},
        {"plus_36_z6_aa2_glow", "Plus", 36, 6.0f, 2, true, true, false, false, false, false, false, false},
        {"plus_36_z32_aa1_lines_selection", "Plus", 36, 32.0f, 1, false, true, false, true, true, false, false, false},
        {"plus_36_z32_aa2_textures_wrapped_screen", "Plus", 36, 32.0f, 2, true, true, true, false, false, true, false, true},
        {"voronoi_36_z6_aa1", "Voronoi", 36, 6.0f, 1, false, true, false, false, false, false, false, false},
        {"voronoi_36_z32_aa2_glow", "Voronoi", 36, 32.0f, 2, true, true, false, true, true, false, false, false},
        {"voronoi_512_z1.5_aa1", "Voronoi", 512, 1.5f, 1, false, true, false, false, false, false, false, false},
        {"voronoi_36_z32_aa1_textures_wrapped", "Voronoi", 36, 32.0f, 1, true, true, true, false, false, true, false, false},
        {"voronoi_36_z6_aa2_transparent_screen", "Voronoi", 36, 6.0f, 2, true, true, false, false, true, false, true, true},
        {"custom_36_z6_aa1", "Custom", 36, 6.0f, 1, false, true, false, false, false, false, false, false},
        {"custom_36_z32_aa2_glow_houndstooth", "Custom", 36, 32.0f, 2, true, true, false, true, true, false, false, false},
        {"custom_36_z32_aa1_textures_wrapped_diamond", "Custom", 36, 32.0f, 1, false, true, true, false, false, true, false, false},
        {"custom_512_z1.5_aa1_pixels", "Custom", 512, 1.5f, 1, false, true, false, false, false, false, false, false},
        {"custom_36_z32_aa1_halftone_turned", "Custom", 36, 32.0f, 1, false, true, false, false, false, false, false, false},
    };
    return cases;
}

// A small hash of a cell place, for colours that do not repeat in any obvious way.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    h ^= h >> 13;
    return h;
}

// A small picture for a texture: a checker of two colours with a soft diagonal.
inline std::string writeTexture(const std::string& name, QColor a, QColor b) {
    QImage image(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) image.setPixelColor(x, y, ((x / 2 + y / 2) % 2 == 0) ? a : b);
    const std::string path = rt::environment().dir.file(name);
    image.save(QString::fromStdString(path), "PNG");
    return path;
}

// Puts the core in the state a fresh test has (the render tests' own set-up).
inline void resetCore() {
    rt::resetCoreState(true);
    ZonelApp& a = rt::app();
    a.mLightupAmount = 0.0f;
    a.setGLContext(ZonelApp::ContextMain);
    RenderSeams::setMaxFrameSize(0);
}

// The Custom mode's tile of a case, by its name: a preset, mirrored or turned cells, halftone.
inline void prepareCustomShape(const FrameCase& c) {
    auto* mode = dynamic_cast<CustomDrawer*>(rt::app().getCurrentDrawer());
    if (!mode) return;
    const std::string name = c.name;
    const auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    if (has("houndstooth")) mode->loadPreset("Houndstooth");
    if (has("diamond")) mode->loadPreset("Diamond");
    if (has("pixels")) mode->loadPreset("Pixels");
    CustomShape shape = mode->getShape();
    if (has("houndstooth")) shape.colHFlip = 1;
    if (has("turned")) {
        shape.colAngleDelta = 30.0f;
        shape.rowVFlip = 1;
    }
    mode->setShape(shape, true);
    rt::app().docData().halftone = has("halftone");
}

// Fills the document of a case: a canvas of side x side cells starting at the grid's corner,
// cells in hashed colours (some transparent, some half transparent), and the case's extras.
inline void prepareDocument(const FrameCase& c) {
    resetCore();
    ZonelApp& a = rt::app();
    a.setCurrentDrawer(std::string(c.mode));
    DocData& d = a.docData();
    prepareCustomShape(c);
    d.cropX0 = 0;
    d.cropY0 = 0;
    d.cropX1 = c.side;
    d.cropY1 = c.side;
    const int W = ZonelApp::ZONEL_WIDTH;
    for (int row = 0; row < c.side; ++row)
        for (int col = 0; col < c.side; ++col) {
            Zonel& z = a.mZonels[col + row * W];
            const std::uint32_t h = mix(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row));
            z.color[0] = static_cast<unsigned char>(h);
            z.color[1] = static_cast<unsigned char>(h >> 8);
            z.color[2] = static_cast<unsigned char>(h >> 16);
            const int kind = static_cast<int>((h >> 24) % 8);
            z.color[3] = kind == 0 ? 0 : (kind == 1 ? 128 : 255);
            z.texID = 0;
        }
    d.glowDisabled = !c.glow;
    d.glowRadius = 2.0f;
    d.glowAmount = 0.08f;
    d.gridDisabled = !c.grid;
    d.outlineWidth = 0.06f;
    d.wrapped = c.wrapped;
    d.canvasType = c.transparent ? ZonelApp::Transparent : ZonelApp::Color;
    d.canvasColor[0] = 20;
    d.canvasColor[1] = 40;
    d.canvasColor[2] = 70;
    d.canvasColor[3] = 255;
    d.gridColor[0] = 230;
    d.gridColor[1] = 230;
    d.gridColor[2] = 200;
    d.gridColor[3] = 200;

    if (c.textures) {
        Texturer& library = *a.mTexturer;
        library.addImage(writeTexture("under.png", QColor(255, 255, 255, 255), QColor(90, 160, 220, 255)));
        library.addImage(writeTexture("ontop.png", QColor(255, 220, 60, 200), QColor(0, 0, 0, 0)));
        const int under = static_cast<int>(library.textures.size()) - 2;
        const int onTop = under + 1;
        library.textures[static_cast<std::size_t>(under)].tileMode = Texturer::Local;
        library.textures[static_cast<std::size_t>(onTop)].tileMode = Texturer::OnTop;
        library.calcXforms();
        for (int row = 0; row < c.side; ++row)
            for (int col = 0; col < c.side; ++col) {
                const std::uint32_t h = mix(static_cast<std::uint32_t>(row) + 7u, static_cast<std::uint32_t>(col));
                if (h % 3 == 1) a.mZonels[col + row * W].texID = static_cast<unsigned char>(under);
                if (h % 3 == 2) a.mZonels[col + row * W].texID = static_cast<unsigned char>(onTop);
            }
        d.Zonturing = true;
        a.refreshZonture();
        a.setGLContext(ZonelApp::ContextMain);
    }

    if (c.edgeLines && a.mLineWidths && a.mLineColors) {
        const int n = std::min(a.getCurrentDrawer()->numLines(), ZonelApp::kLinesPerZonel);
        for (int row = 0; row < c.side; ++row)
            for (int col = 0; col < c.side; ++col) {
                const std::uint32_t h = mix(static_cast<std::uint32_t>(col) * 3u, static_cast<std::uint32_t>(row) + 11u);
                if (h % 4 != 0) continue;
                const int k = static_cast<int>((h >> 8) % static_cast<std::uint32_t>(n));
                const std::size_t slot = static_cast<std::size_t>(col + row * W) * ZonelApp::kLinesPerZonel + k;
                a.mLineWidths[slot] = static_cast<signed char>(((h >> 12) % 2 == 0 ? 1 : -1) * (10 + (h >> 16) % 40));
                const unsigned char rgba[4] = {static_cast<unsigned char>(h >> 20), 255, static_cast<unsigned char>(h),
                                               static_cast<unsigned char>(160 + (h >> 24) % 96)};
                std::memcpy(&a.mLineColors[slot], rgba, 4);
            }
        a.mHasLines = true;
    }

    if (c.selection) {
        a.addUndoState(UndoField::Selection, "Select");
        for (int row = 3; row < 9; ++row)
            for (int col = 4; col < 10; ++col)
                if ((col + row) % 5 != 0) a.selectZonel(&a.mZonels[col + row * W], false);
        // One cell on the first column, so that the wrapped canvas shows its copy across the edge.
        a.selectZonel(&a.mZonels[0 + 5 * W], false);
        a.moveSelection(1, -1, true);
        if (ZonelDrawer* mode = a.getCurrentDrawer()) mode->calcSelectionOutline();
    }
}

// The view: the canvas's top-left corner region at the case's zoom (the whole frame covered by
// cells at low zoom), shifted a little so that cells do not sit on whole pixels.
inline rt::View viewOf(const FrameCase& c) {
    rt::View v;
    v.width = kFrameWidth;
    v.height = kFrameHeight;
    v.zoom = c.zoom;
    const float visibleW = kFrameWidth / c.zoom;
    const float visibleH = kFrameHeight / c.zoom;
    v.centreX = std::min(visibleW * 0.5f - 1.3f, c.side * 0.5f) + 0.37f;
    v.centreY = -std::min(visibleH * 0.5f - 1.1f, c.side * 0.5f) - 0.21f;
    return v;
}

// The frame description: an export tile, or for on-screen cases the canvas's own description
// (no pixel snapping of the pan, on-screen grid and glow choices) of the same view.
inline RenderData frameOf(const FrameCase& c) {
    const rt::View v = viewOf(c);
    const QMath::Vec3 topLeft = rt::app().getCurrentDrawer()->getExportTopLeft();
    RenderData rd;
    rd.width = v.width;
    rd.height = v.height;
    rd.zoom = v.zoom;
    rd.panX = (v.centreX - topLeft.x) * v.zoom / v.width;
    rd.panY = (topLeft.y - v.centreY) * v.zoom / v.height;
    const DocData& d = rt::app().docData();
    rd.lineWidth = d.gridDisabled ? 0.0f : d.outlineWidth;
    rd.aaFactor = c.aa;
    rd.exporting = !c.onScreen;
    rd.onScreen = c.onScreen;
    rd.lightUpGrid = false;
    rd.texturing = d.Zonturing;
    rd.noPixelSnap = true;
    rd.canvasColor = QMath::Vec4();
    rd.noTextures = rd.directGlow = rd.applyCanvasMask = rd.glowOnly = false;
    rd.opacity = 1.0f;
    rd.lightUpAmount = 1.0f;
    rd.turbo = false;
    return rd;
}

inline rt::Frame renderCase(const FrameCase& c) {
    prepareDocument(c);
    rt::Frame f;
    f.width = kFrameWidth;
    f.height = kFrameHeight;
    unsigned char* buffer = rt::app().drawToBuffer(frameOf(c));
    if (buffer) {
        f.pixels.assign(buffer, buffer + static_cast<std::size_t>(f.width) * f.height * 4);
        delete[] buffer;
    }
    return f;
}

// A frame as an image, top row first; and back.
inline QImage toImage(const rt::Frame& f) {
    QImage image(f.width, f.height, QImage::Format_RGBA8888);
    for (int y = 0; y < f.height; ++y)
        std::memcpy(image.scanLine(f.height - 1 - y), f.pixels.data() + static_cast<std::size_t>(y) * f.width * 4,
                    static_cast<std::size_t>(f.width) * 4);
    return image;
}

inline rt::Frame fromImage(const QImage& loaded) {
    const QImage image = loaded.convertToFormat(QImage::Format_RGBA8888);
    rt::Frame f;
    f.width = image.width();
    f.height = image.height();
    f.pixels.resize(static_cast<std::size_t>(f.width) * f.height * 4);
    for (int y = 0; y < f.height; ++y)
        std::memcpy(f.pixels.data() + static_cast<std::size_t>(y) * f.width * 4, image.constScanLine(f.height - 1 - y),
                    static_cast<std::size_t>(f.width) * 4);
    return f;
}

inline std::string referenceFolder() { return std::string(ZONELS_SOURCE_DIR) + "/tests/core/reference_frames"; }

// The core started once in its own environment with an off-screen context standing for the
// canvas (what RenderTest's suite set-up does), for programs outside GoogleTest.
inline bool startCore(zt::GLHarness& harness) {
    if (!harness.ready()) return false;
    RenderTarget::setWindowFramebufferSource([&harness] { return static_cast<unsigned>(harness.screenFramebuffer()); });
    ZonelApp& a = rt::app();
    a.earlyInit();
    a.init();
    a.setGLContext(ZonelApp::ContextMain);
    return true;
}

// Renders one case on the harness's screen into folder/<name>.png; false (with a message) when
// the picture could not be made or written. Prints the path it wrote.
inline bool writeCase(zt::GLHarness& harness, const FrameCase& c, const std::string& folder) {
    harness.makeCurrent();
    harness.bindScreen();
    const rt::Frame frame = renderCase(c);
    const std::string path = folder + "/" + c.name + ".png";
    if (frame.pixels.empty() || !toImage(frame).save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "%s: not written\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace rf
