// The Bevel, Starburst and Plus modes drawn by the render pipeline and read back: facet shades,
// texture mappings, rings, the selection tint, halftone, and their settings in a saved document.

#include "core/render_fixture.h"

#include "core/Texturer.h"
#include "core/Zonel.h"
#include "drawers/VertexBatch.h"
#include "modes/EmbossDrawer.h"
#include "modes/GemDrawer.h"
#include "modes/PlusDrawer.h"

#include <QColor>
#include <QImage>

#include <cmath>
#include <string>
#include <vector>

namespace {

using rt::RenderTest;

class ModeRender : public RenderTest {
protected:
    template <class Mode>
    Mode* select(const char* name) {
        ZonelApp& a = rt::app();
        a.setCurrentDrawer(std::string(name));
        DocData& d = a.docData();
        d.gridDisabled = true;
        d.HideGrid = true;
        d.glowDisabled = true;
        return dynamic_cast<Mode*>(a.getCurrentDrawer());
    }

    void TearDown() override {
        rt::app().setCurrentDrawer(0);
        RenderTest::TearDown();
    }

    // A view at zoom 64 centred on cell (col, row).
    static rt::View viewOn(int col, int row, float zoom = 64.0f) {
        rt::View v;
        v.width = 256;
        v.height = 192;
        v.zoom = zoom;
        const QMath::Vec3 c = centreOf(col, row);
        v.centreX = c.x;
        v.centreY = c.y;
        return v;
    }

    // A small frame whose middle pixel has its centre at world point p.
    static rt::View viewAround(const QMath::Vec3& p, float zoom) {
        rt::View v;
        v.width = 64;
        v.height = 64;
        v.zoom = zoom;
        v.centreX = p.x - 0.5f / zoom;
        v.centreY = p.y - 0.5f / zoom;
        return v;
    }

    // The pixel whose centre is world point p, in a small frame rendered around it.
    static zt::Rgba8 sample(const QMath::Vec3& p, float zoom = 64.0f) {
        const rt::View v = viewAround(p, zoom);
        return pixelAtWorld(render(v, 1), v, p.x, p.y);
    }

    // The same pixel in a frame that is not an export (what the canvas shows).
    static zt::Rgba8 sampleShown(const QMath::Vec3& p, float zoom = 64.0f) {
        const rt::View v = viewAround(p, zoom);
        RenderData rd = exportFrame(v, 1);
        rd.exporting = false;
        rt::Frame f;
        f.width = v.width;
        f.height = v.height;
        if (unsigned char* buffer = rt::app().drawToBuffer(rd)) {
            f.pixels.assign(buffer, buffer + static_cast<std::size_t>(v.width) * v.height * 4);
            delete[] buffer;
        }
        return pixelAtWorld(f, v, p.x, p.y);
    }

    // A texture of a horizontal black-to-white gradient, with the given mapping byte.
    static int gradientTexture(std::uint8_t mapping) {
        QImage image(64, 4, QImage::Format_ARGB32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor(x * 4, x * 4, x * 4, 255));
        const std::string path = rt::environment().dir.file("gradient.png");
        image.save(QString::fromStdString(path), "PNG");
        ZonelApp& a = rt::app();
        Texturer& library = *a.mTexturer;
        library.addImage(path);
        const int index = static_cast<int>(library.textures.size()) - 1;
        library.textures[static_cast<std::size_t>(index)].tileMode = mapping;
        library.calcXforms();
        a.docData().Zonturing = true;
        a.refreshZonture();
        a.setGLContext(ZonelApp::ContextMain);
        return index;
    }
};

// The centre of facet k of a bevelled cell at amount 0.3.
QMath::Vec3 facetCentroid(const QMath::Vec3& P, int k) {
    const int j = (k + 1) % 6;
    return P + (Zonel::hexPoints[k] + Zonel::hexPoints[j]) * ((1.0f + 0.7f) / 4.0f);
}

TEST_F(ModeRender, BevelFacetShades) {
    auto* mode = select<EmbossDrawer>("Bevel");
    ASSERT_NE(mode, nullptr);
    makeCanvas(0, 0, 2, 2, [](int, int) { return zt::Rgba8{128, 128, 128, 255}; });
    mode->setAmount(0.3f);
    mode->setTheta(45.0f);
    mode->setPhi(45.0f);
    mode->setLightColor(QMath::Vec4(1, 1, 1, 1));
    const rt::View v = viewOn(0, 0);
    const QMath::Vec3 P = centreOf(0, 0);
    const rt::Frame f = render(v, 1);
    const int fills[6] = {0xa5, 0x81, 0x5a, 0x50, 0x6c, 0x93};
    for (int k = 0; k < 6; ++k) {
        const QMath::Vec3 c = facetCentroid(P, k);
        EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, c.x, c.y), {fills[k], fills[k], fills[k], 255}, 2)) << "facet " << k;
    }
    EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, P.x + 0.1f, P.y + 0.1f), {0x80, 0x80, 0x80, 255}, 2));

    // Amount 0: the facets have no area, the top face covers the cell.
    mode->setAmount(0.0f);
    const rt::Frame flat = render(v, 1);
    for (int k = 0; k < 6; ++k) {
        const QMath::Vec3 c = facetCentroid(P, k);
        EXPECT_TRUE(zt::pixelNear(pixelAtWorld(flat, v, c.x, c.y), {0x80, 0x80, 0x80, 255}, 2)) << "facet " << k;
    }
    mode->setAmount(0.3f);
}

TEST_F(ModeRender, BevelTextureMappings) {
    auto* mode = select<EmbossDrawer>("Bevel");
    ASSERT_NE(mode, nullptr);
    mode->setAmount(0.3f);
    makeCanvas(0, 0, 2, 2, [](int, int) { return zt::Rgba8{255, 255, 255, 255}; });
    // The same point of facet 2 of cells (0, 0) and (1, 0).
    const QMath::Vec3 a = facetCentroid(centreOf(0, 0), 2);
    const QMath::Vec3 b = facetCentroid(centreOf(1, 0), 2);
    struct Case {
        std::uint8_t mapping;
        bool alike;
    };
    for (const Case& c : {Case{131, true}, Case{132, false}, Case{129, true}, Case{130, false}}) {
        SCOPED_TRACE(int(c.mapping));
        const int texture = gradientTexture(c.mapping);
        for (int col = 0; col < 2; ++col)
            for (int row = 0; row < 2; ++row)
                rt::app().mZonels[col + row * ZonelApp::ZONEL_WIDTH].texID = static_cast<unsigned char>(texture);
        const zt::Rgba8 pa = sample(a, 40.0f);
        const zt::Rgba8 pb = sample(b, 40.0f);
        if (c.alike)
            EXPECT_TRUE(zt::pixelNear(pa, pb, 2));
        else
            EXPECT_GT(std::abs(pa.r - pb.r), 10) << pa.r << " " << pb.r;
    }

    // Strips per facet: int(zoom x 0.05 + 1) for the wrapped and refracted mappings, 1 else.
    mode->renderData.zoom = 100.0f;
    mode->renderData.noTextures = false;
    struct Strips {
        std::uint8_t mapping;
        int strips;
    };
    for (const Strips& s : {Strips{129, 6}, Strips{130, 6}, Strips{131, 6}, Strips{132, 6}, Strips{0, 1}, Strips{1, 1}}) {
        const int texture = gradientTexture(s.mapping);
        Zonel& cell = rt::app().mZonels[0];
        cell.texID = static_cast<unsigned char>(texture);
        VertexBatch& batch = VertexBatch::shared();
        batch.verticesDrawn = 0;
        batch.begin(GL_QUADS);
        ZonelDrawer::TileDrawRef ref;
        ref.zonel = &cell;
        mode->drawZonelBody(ref);
        batch.end();
        EXPECT_EQ(batch.verticesDrawn, static_cast<std::uint64_t>(6 * (s.strips + 1) * 4)) << int(s.mapping);
    }
}

// Along the apothem of edge 0, at fraction t of the way from the outline to the centre.
QMath::Vec3 apothem(const QMath::Vec3& P, float t) {
    return P + (Zonel::hexPoints[0] + Zonel::hexPoints[1]) * (0.5f * (1.0f - t));
}

TEST_F(ModeRender, StarburstRings) {
    auto* mode = select<GemDrawer>("Starburst");
    ASSERT_NE(mode, nullptr);
    mode->innerColor = QMath::Vec4(1, 1, 1, 1);
    mode->outerColor = QMath::Vec4(0, 0, 0, 1);
    makeCanvas(0, 0, 2, 2, [](int, int) { return zt::Rgba8{255, 0, 0, 255}; });
    const QMath::Vec3 P = centreOf(0, 0);
    const zt::Rgba8 dark{128, 0, 0, 255}, red{255, 0, 0, 255}, pale{255, 128, 128, 255};
    struct Sample {
        float t;
        zt::Rgba8 colour;
    };
    struct Case {
        float band, width;
        std::vector<Sample> samples;
    };
    const std::vector<Case> cases = {
        {0.35f, 0.10f, {{0.15f, dark}, {0.35f, red}, {0.7f, pale}}},
        {0.0f, 0.10f, {{0.05f, red}, {0.55f, pale}}},             // drawn as band 0.05
        {1.0f, 0.10f, {{0.45f, dark}, {0.95f, red}, {0.99f, red}}},  // drawn as band 0.95
        {0.98f, 0.10f, {{0.45f, dark}, {0.95f, red}}},             // drawn as band 0.95
        {0.35f, 0.0f, {{0.175f, dark}, {0.675f, pale}}},
        {0.35f, 1.0f, {{0.02f, red}, {0.5f, red}, {0.98f, red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.band << ", width " << c.width);
        mode->setBand(c.band);
        mode->setWidth(c.width);
        for (const Sample& s : c.samples) EXPECT_TRUE(zt::pixelNear(sample(apothem(P, s.t)), s.colour, 2)) << "t " << s.t;
    }
    mode->setBand(0.35f);
    mode->setWidth(0.10f);
}

TEST_F(ModeRender, StarburstSelectionAndHalftone) {
    auto* mode = select<GemDrawer>("Starburst");
    ASSERT_NE(mode, nullptr);
    mode->setBand(0.35f);
    mode->setWidth(0.10f);
    mode->innerColor = QMath::Vec4(1, 1, 1, 1);
    mode->outerColor = QMath::Vec4(0, 0, 1, 1);
    makeCanvas(0, 0, 2, 2, [](int, int) { return zt::Rgba8{255, 0, 0, 255}; });
    ZonelApp& a = rt::app();
    a.mTime = 0.0f;
    a.addUndoState(UndoField::Selection, "Select");
    a.selectZonel(&a.mZonels[0], false);
    const QMath::Vec4 tint = mode->modColorToSelected(QMath::Vec4(1, 0, 0, 1));
    const zt::Rgba8 tinted{static_cast<int>(tint.r * 255.0f + 0.5f), static_cast<int>(tint.g * 255.0f + 0.5f),
                           static_cast<int>(tint.b * 255.0f + 0.5f), 255};
    ASSERT_FALSE(zt::pixelNear(tinted, {255, 0, 0, 255}, 4));
    const QMath::Vec3 P = centreOf(0, 0);
    // On the canvas the band is in the tint; the outline's outer colour and the centre's inner
    // colour untinted; halfway through each gradient, the mean of its ends.
    EXPECT_TRUE(zt::pixelNear(sampleShown(apothem(P, 0.35f)), tinted, 2));
    EXPECT_TRUE(zt::pixelNear(sampleShown(apothem(P, 0.005f)), {4, 0, 251, 255}, 6));
    EXPECT_TRUE(zt::pixelNear(sampleShown(P), {255, 255, 255, 255}, 3));
    const zt::Rgba8 outerMid{tinted.r / 2, tinted.g / 2, (tinted.b + 255) / 2, 255};
    EXPECT_TRUE(zt::pixelNear(sampleShown(apothem(P, 0.15f)), outerMid, 2));
    const zt::Rgba8 innerMid{(tinted.r + 255) / 2, (tinted.g + 255) / 2, (tinted.b + 255) / 2, 255};
    EXPECT_TRUE(zt::pixelNear(sampleShown(apothem(P, 0.7f)), innerMid, 2));
    // An export shows the cell's own colour.
    EXPECT_TRUE(zt::pixelNear(sample(apothem(P, 0.35f)), {255, 0, 0, 255}, 2));
    a.deselectZonel(0, 0);

    // Halftone: a half-transparent cell at half size, opaque at the layer opacity.
    a.docData().halftone = true;
    a.mZonels[0].color[3] = 128;
    const float s = 128 / 255.0f;
    const QMath::Vec3 band = P + (apothem(P, 0.35f) - P) * s;
    EXPECT_TRUE(zt::pixelNear(sample(band), {255, 0, 0, 255}, 2));
    // Inside the full cell, outside the half one: the canvas.
    const zt::Rgba8 canvas = sample(apothem(P, 0.3f));
    const zt::Rgba8 corner = sample(P + QMath::Vec3(3.0f, 3.0f, 0.0f));
    EXPECT_TRUE(zt::pixelNear(canvas, corner, 1));
    a.docData().halftone = false;
}

TEST_F(ModeRender, PlusBodies) {
    auto* mode = select<PlusDrawer>("Plus");
    ASSERT_NE(mode, nullptr);
    makeCanvas(0, 0, 3, 3, [](int col, int row) {
        return (col == 1 && row == 1) ? zt::Rgba8{255, 0, 0, 255} : zt::Rgba8{0, 0, 255, 255};
    });
    const rt::View v = viewOn(1, 1);
    const QMath::Vec3 P = centreOf(1, 1);
    const rt::Frame f = render(v, 1);
    // The arms of the red plus reach up and down into the neighbouring rows; beside the arms
    // there the neighbours' blue.
    for (float y : {0.0f, 0.6f, -0.6f})
        EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, P.x, P.y + y), {255, 0, 0, 255}, 2)) << y;
    EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, P.x + 0.45f, P.y + 0.1f), {255, 0, 0, 255}, 2));
    EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, P.x + 0.45f, P.y + 0.6f), {0, 0, 255, 255}, 2));
    EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, P.x - 0.45f, P.y - 0.6f), {0, 0, 255, 255}, 2));
}

// Changed settings of the three modes survive a saved document exactly.
TEST_F(ModeRender, SettingsComeBackFromADocument) {
    ZonelApp& a = rt::app();
    auto* bevel = dynamic_cast<EmbossDrawer*>(a.mDrawers[4]);
    auto* gem = dynamic_cast<GemDrawer*>(a.mDrawers[3]);
    auto* plus = dynamic_cast<PlusDrawer*>(a.mDrawers[5]);
    ASSERT_TRUE(bevel && gem && plus);
    auto blobOf = [](ZonelDrawer* m) {
        char* data = nullptr;
        int length = 0;
        m->saveState(data, length);
        std::vector<char> out(data, data + length);
        delete[] data;
        return out;
    };
    auto setAll = [&](float k) {
        bevel->setAmount(0.123f + k);
        bevel->setTheta(271.3f + k);
        bevel->setPhi(33.3f - k);
        bevel->lightColor = QMath::Vec4(0.3f, 0.7f - k, 0.1f, 0.9f);
        gem->setBand(0.66f + k);
        gem->setWidth(0.03f + k);
        gem->innerColor = QMath::Vec4(0.3f, 0.2f + k, 0.1f, 1.0f);
        gem->outerColor = QMath::Vec4(0.01f + k, 0.5f, 0.9f, 0.4f);
        plus->amount = 0.357f + k;
        plus->shift = -0.41f + k;
        plus->recalc();
    };
    setAll(0.0f);
    const std::vector<char> b = blobOf(bevel), g = blobOf(gem), p = blobOf(plus);
    const std::string file = rt::environment().dir.file("modes.znl");
    ASSERT_TRUE(a.save(file));
    setAll(0.1f);
    ASSERT_TRUE(a.read(file, false));
    EXPECT_EQ(blobOf(bevel), b);
    EXPECT_EQ(blobOf(gem), g);
    EXPECT_EQ(blobOf(plus), p);
    EXPECT_EQ(plus->points[0].y, 0.75f * (0.357f * 0.66665f));
    a.newFile();
}

}  // namespace
