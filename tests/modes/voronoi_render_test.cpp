// The Voronoi mode drawn by the render pipeline: each site shows its cell's colour (also after
// the canvas rectangle changed), halftone cells keep a full-width outline, the thin outline of a
// floating-selection copy is shifted by one pixel, and "Radially Normalized" stretches a
// texture's central disc over the whole cell.

#include "core/render_fixture.h"

#include "core/Texturer.h"
#include "modes/VoronoiDrawer.h"

#include <QColor>
#include <QImage>

#include <cmath>

namespace {

using rt::RenderTest;

// The tests share one application object, so this fixture has to undo what it changes.
// selectVoronoi makes the mode current and turns glow and grid off, setLattice fixes the cell
// shape, and TearDown puts the mode's saved state back to that of a new mode.
class VoronoiRender : public RenderTest {
protected:
    VoronoiDrawer* selectVoronoi() {
        ZonelApp& a = rt::app();
        a.setCurrentDrawer(std::string("Voronoi"));
        // The result is null if the current drawer is not a VoronoiDrawer, so callers assert on it
        // before use.
        auto* mode = dynamic_cast<VoronoiDrawer*>(a.getCurrentDrawer());
        a.docData().glowDisabled = true;
        a.docData().gridDisabled = true;
        a.docData().HideGrid = true;
        return mode;
    }
    void TearDown() override {
        ZonelApp& a = rt::app();
        if (auto* mode = dynamic_cast<VoronoiDrawer*>(a.getCurrentDrawer())) {
            // Back to the mode's defaults for the next test.
            char* data = nullptr;
            int length = 0;
            // A newly built mode saves its state, and the application's mode loads that buffer, so
            // the defaults need not be listed here. The buffer belongs to the caller and is
            // released with delete[].
            VoronoiDrawer fresh(nullptr);
            fresh.saveState(data, length);
            int position = 0;
            mode->loadData(data, position, length);
            delete[] data;
        }
        a.setCurrentDrawer(0);
        RenderTest::TearDown();
    }
    static void setLattice(VoronoiDrawer* m, float width, float diag, float row, float jitter) {
        // The pairs hold pointers, so the loop writes to the mode's own fields. Setting value and
        // target alike leaves no animation that could move the lattice during rendering.
        for (auto [v, x] : {std::pair{&m->width, width}, std::pair{&m->diagonalOffset, diag}, std::pair{&m->rowOffset, row}}) {
            v->value = v->target = x;
            v->speed = 1.0f;
        }
        m->jitter = jitter;
        // The fields are written directly, so the cells must be marked as out of date by hand.
        m->pointsDirty = true;
    }
};

TEST_F(VoronoiRender, EachSiteShowsItsCellAfterTheCanvasChanged) {
    VoronoiDrawer* mode = selectVoronoi();
    ASSERT_NE(mode, nullptr);
    setLattice(mode, 1.1547005f, 0.0f, 0.5f, 0.4f);
    auto colour = [](int col, int row) {
        // Neighbouring cells get clearly different colours, so a cell drawn in the wrong place
        // shows. Cell (2,3) gets (157, 15, 97) and cell (3,3) gets (210, 44, 104).
        return zt::Rgba8{(col * 53 + row * 17) % 256, (col * 29 + row * 71) % 256, (col * 7 + row * 113) % 256, 255};
    };
    // The same mode draws both sizes. Cells kept from the 5 by 5 canvas would be wrong or absent
    // on the 8 by 8 one.
    for (int size : {5, 8}) {
        SCOPED_TRACE(size);
        // The canvas starts at column 2 and row 3, so a mix-up of canvas-relative and absolute
        // cell positions would show too.
        makeCanvas(2, 3, size, size, colour);
        const rt::View v = viewOfCanvas(256, 256, 24.0f);
        const rt::Frame f = render(v, 1);
        ASSERT_FALSE(f.pixels.empty());
        for (int row = 3; row < 3 + size; ++row)
            for (int col = 2; col < 2 + size; ++col) {
                const QMath::Vec3 s = mode->getPosForZonel(col, row);
                // Fewer than three corners enclose no area, and the colour check below would then
                // have nothing to sample.
                ASSERT_GE(mode->cellAt(col, row)->numPoints, 3);
                const zt::Rgba8 want = colour(col, row);
                EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, s.x, s.y), {want.r, want.g, want.b, 255}, 3))
                    << col << "," << row;
            }
    }
}

TEST_F(VoronoiRender, HalftoneCellIsOpaqueAtHalfSizeWithAFullWidthOutline) {
    VoronoiDrawer* mode = selectVoronoi();
    ASSERT_NE(mode, nullptr);
    setLattice(mode, 1.0f, 0.0f, 0.0f, 0.0f);  // unit squares around the sites
    // In halftone, alpha sets the size instead of the opacity: 128 / 255 is about 0.502, so the
    // unit square shrinks to roughly half its side and is drawn in solid red.
    makeCanvas(0, 0, 5, 5, [](int, int) { return zt::Rgba8{255, 0, 0, 128}; });
    ZonelApp& a = rt::app();
    a.docData().halftone = true;
    a.docData().gridDisabled = false;
    a.docData().HideGrid = false;
    a.docData().outlineWidth = 0.1f;
    a.docData().gridColor[0] = 0;
    a.docData().gridColor[1] = 255;
    a.docData().gridColor[2] = 0;
    a.docData().gridColor[3] = 255;
    a.docData().canvasColor[0] = a.docData().canvasColor[1] = a.docData().canvasColor[2] = 0;
    rt::View v = viewOfCanvas(256, 256, 80.0f);
    // The view is centred on a site before anything is rendered, so the cells have to be
    // recomputed for the new lattice first.
    mode->bringCellsUpToDate();
    const QMath::Vec3 s = mode->getPosForZonel(2, 2);
    v.centreX = s.x;
    v.centreY = s.y;
    const rt::Frame f = render(v, 1);
    ASSERT_FALSE(f.pixels.empty());
    // This is about 0.251. The green band, 0.1 wide, therefore covers distances from 0.151 to
    // 0.251 from the site.
    const float half = 0.5f * 128 / 255.0f;  // half the side of the shrunken square
    // Opaque red inside the band; the band green and 0.1 wide; nothing beyond the half cell.
    const zt::Rgba8 inside = pixelAtWorld(f, v, s.x + half - 0.2f, s.y);
    EXPECT_GT(inside.r, 240);
    EXPECT_LT(inside.g, 15);
    // These samples lie at about 0.221 and 0.181 from the site, one near each side of the band. An
    // outline scaled down with the cell would be only 0.05 wide and miss the second.
    for (float d : {0.03f, 0.07f}) {
        const zt::Rgba8 band = pixelAtWorld(f, v, s.x + half - d, s.y);
        EXPECT_GT(band.g, 200) << d;
        EXPECT_LT(band.r, 40) << d;
    }
    // At 0.4 the sample is outside the shrunken square but inside the full one, whose half side is
    // 0.5. It must show the black canvas.
    const zt::Rgba8 beyond = pixelAtWorld(f, v, s.x + 0.4f, s.y);
    EXPECT_LT(beyond.r, 15);
    EXPECT_LT(beyond.g, 15);
    a.docData().halftone = false;
}

// The thin outline of a floating-selection copy moves one pixel along the line offsets.
TEST_F(VoronoiRender, SelectionCopyThinOutlineShiftsByOnePixel) {
    VoronoiDrawer* mode = selectVoronoi();
    ASSERT_NE(mode, nullptr);
    setLattice(mode, 1.1547005f, 0.0f, 0.5f, 0.2f);
    makeCanvas(0, 0, 6, 6, [](int, int) { return zt::Rgba8{255, 255, 255, 255}; });
    mode->bringCellsUpToDate();
    // With 20 pixels to a unit, a shift of one pixel is 0.05 units.
    mode->viewZoom = 20.0f;
    VoronoiDrawer::DrawingData d;
    d.cell = mode->cellAt(2, 2);
    d.color = QMath::Vec4(1, 1, 1, 1);
    ASSERT_GE(d.cell->numPoints, 3);
    // While recording is set, the shared batch stores the vertices, which are returned here as one
    // flat list of x, y and z. The pointer must be cleared before the local recording goes out of
    // scope.
    auto outline = [&](bool inSelection) {
        VertexBatch::Recording rec;
        VertexBatch& b = VertexBatch::shared();
        b.recording = &rec;
        b.begin(GL_LINES);
        mode->drawCellLines(d, false, inSelection, false);
        b.end();
        b.recording = nullptr;
        std::vector<float> all;
        for (const auto& p : rec.positions) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<float> plain = outline(false);
    const std::vector<float> moved = outline(true);
    ASSERT_EQ(plain.size(), moved.size());
    // Each edge gives two vertices of three floats, so a cell with six corners gives 36 numbers.
    ASSERT_EQ(plain.size(), static_cast<std::size_t>(d.cell->numPoints) * 2 * 3);
    for (std::size_t i = 0; i + 2 < plain.size(); i += 3) {
        const std::size_t vertex = i / 3;
        // Vertex number / 2 is the edge, and the remainder tells its start from its end. With six
        // corners, vertex 11 is the end of edge 5, and (5 + 1) % 6 leads back to corner 0.
        const int k = static_cast<int>((vertex / 2 + vertex % 2) % d.cell->numPoints);
        const QMath::Vec3 dir = mode->lineOffsetDirs[k % mode->numLines()];
        EXPECT_NEAR(moved[i] - plain[i], dir.x / 20.0f, 1e-5);
        EXPECT_NEAR(moved[i + 1] - plain[i + 1], dir.y / 20.0f, 1e-5);
    }
    // Wide outlines draw a copy like any other cell.
    auto quads = [&](bool inSelection) {
        VertexBatch::Recording rec;
        VertexBatch& b = VertexBatch::shared();
        b.recording = &rec;
        b.begin(GL_QUADS);
        mode->drawCellLines(d, true, inSelection, false);
        b.end();
        b.recording = nullptr;
        return rec.positions;
    };
    EXPECT_EQ(quads(true), quads(false));
}

TEST_F(VoronoiRender, RadiallyNormalizedStretchesTheCentralDisc) {
    VoronoiDrawer* mode = selectVoronoi();
    ASSERT_NE(mode, nullptr);
    setLattice(mode, 1.1547005f, 0.0f, 0.5f, 0.4f);
    ZonelApp& a = rt::app();
    // Red inside the inscribed disc, blue outside.
    QImage image(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = x + 0.5f - 32.0f, dy = y + 0.5f - 32.0f;
            // Distances are taken from pixel centres. The red disc has radius 31 of a possible 32,
            // so a thin blue rim remains even where the disc comes closest to the border.
            image.setPixelColor(x, y, std::hypot(dx, dy) < 31.0f ? QColor(255, 0, 0) : QColor(0, 0, 255));
        }
    const std::string path = rt::environment().dir.file("disc.png");
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    // The new texture is appended, so the old count is its index. The assertion on the size makes
    // sure that the image was really added.
    const std::size_t before = a.mTexturer->textures.size();
    a.mTexturer->addImage(path);
    ASSERT_EQ(a.mTexturer->textures.size(), before + 1);
    const int tex = static_cast<int>(before);
    a.mTexturer->textures[static_cast<std::size_t>(tex)].tileMode = 0x81;
    makeCanvas(0, 0, 6, 6, [](int, int) { return zt::Rgba8{255, 255, 255, 255}; });
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col) a.mZonels[col + row * ZonelApp::ZONEL_WIDTH].texID = static_cast<unsigned char>(tex);
    a.docData().Zonturing = true;
    a.setGLContext(ZonelApp::ContextMain);
    // The site goes to the texture's centre, unit distances to the texture's size.
    QMath::Matrix m;
    m.m[12] = 0.5f;
    m.m[13] = 0.5f;
    a.mTexturer->textures[static_cast<std::size_t>(tex)].texMatrix = m;
    EXPECT_EQ(mode->getExtraMappingModes(), std::vector<std::string>{"Radially Normalized"});

    const rt::View v = viewOfCanvas(256, 256, 40.0f);
    const rt::Frame f = render(v, 1);
    ASSERT_FALSE(f.pixels.empty());
    // Only the four middle cells are checked; they have neighbours on all sides.
    for (int row = 2; row < 4; ++row)
        for (int col = 2; col < 4; ++col) {
            const VoronoiDrawer::VoronoiCell& cell = *mode->cellAt(col, row);
            const zt::Rgba8 centre = pixelAtWorld(f, v, cell.site.x, cell.site.y);
            EXPECT_GT(centre.r, 200) << col << "," << row;
            EXPECT_LT(centre.b, 60) << col << "," << row;
            for (int k = 0; k < cell.numPoints; ++k) {
                // Corners are stored relative to the site, so scaling one by 0.5 gives the point
                // halfway from the site to that corner.
                const QMath::Vec3 p = cell.site + cell.points[static_cast<std::size_t>(k)] * 0.5f;
                const zt::Rgba8 halfway = pixelAtWorld(f, v, p.x, p.y);
                EXPECT_GT(halfway.r, 200) << col << "," << row << " point " << k;
                EXPECT_LT(halfway.b, 60) << col << "," << row << " point " << k;
                // Near the outline too, where a plain mapping would reach beyond the disc.
                const QMath::Vec3 q = cell.site + cell.points[static_cast<std::size_t>(k)] * 0.85f;
                const zt::Rgba8 near = pixelAtWorld(f, v, q.x, q.y);
                EXPECT_GT(near.r, 200) << col << "," << row << " point " << k;
            }
        }
    // The flag lives in the shared application and would otherwise stay on for later tests.
    a.docData().Zonturing = false;
}

}  // namespace
