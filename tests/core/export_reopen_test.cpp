// An exported picture depends only on the document: the PNG a session exports is the PNG the
// same document exports once it is saved and read back, in every display mode, after a history
// of edits (strokes in several colours, a fill, the Line tool, edge lines, two glow amounts, a
// library texture, undo and redo, a floating selection, mode switches); and the PNG and SVG of a
// session with a selection floating anywhere on a plain or wrapped canvas are those of the
// document read back. A document with a canvas image exports the same bytes every time: the first
// export after the image came, the later ones, and those of the document read back.

#include "core/render_fixture.h"

#include "core/Texturer.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace rt;

namespace {

class ExportAfterReopen : public RenderTest {
protected:
    // Renders every tile of a PNG export and reads the file back: by default at resolution 8 with
    // the Best quality (oversampling 2, the glow at full resolution); the Good quality draws
    // without oversampling and the glow at a quarter of the resolution.
    QImage exportPng(const std::string& name, float zoom = 8.0f, bool best = true) {
        ZonelApp& a = app();
        a.mExportGlowSampling = best ? 1 : 4;
        const std::string path = tmp.file(name);
        EXPECT_TRUE(a.exportImage(path, zoom, best ? 2 : 1, false));
        for (int ticks = 0; ticks < 20000; ++ticks) {
            if (!a.exportNextPiece()) break;
            if (a.mSavingImage.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(a.mExportFailed.load());
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGBA8888);
    }

    static int cell(int col, int row) { return col + row * ZonelApp::ZONEL_WIDTH; }

    // Applies the current tool with the foreground colour to the cells, as one stroke.
    static void stroke(ZonelApp::ClickMode tool, QMath::Vec3 colour, const std::vector<int>& cells) {
        ZonelApp& a = app();
        a.mTool = a.mBaseTool = tool;
        a.mForegroundColor = colour;
        for (std::size_t i = 0; i < cells.size(); ++i) a.modifyZonels({cells[i]}, i == 0);
        a.finishStroke();
    }

    // A small document built up the way a user does, ending in the given mode with a floating
    // selection: the whole canvas, or two cells moved over others.
    void buildHistory(const std::string& mode, bool wholeCanvas) {
        ZonelApp& a = app();
        DocData& d = a.docData();
        d.cropX0 = d.cropY0 = 0;
        d.cropX1 = 10;
        d.cropY1 = 8;
        a.setCurrentDrawer("Standard");
        a.clearUndoHistory();

        // With two cells moved, the two that move are half transparent: over a painted cell the
        // copy stands alone once dropped, and shows so.
        const QMath::Vec3 colours[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
        for (int s = 0; s < 4; ++s) {
            a.mPaintOpacity = !wholeCanvas && s < 2 ? 0.5f : 1.0f;
            stroke(ZonelApp::Paint, colours[s], {cell(1 + s, 1), cell(1 + s, 2)});
        }
        a.mPaintOpacity = 1.0f;
        stroke(ZonelApp::Fill, {0.5f, 0.2f, 0.8f}, {cell(6, 1), cell(7, 1), cell(6, 2), cell(7, 2)});
        stroke(ZonelApp::Line, {0.9f, 0.9f, 0.9f}, {cell(1, 4), cell(2, 4), cell(3, 4), cell(4, 4)});

        a.setGlow(0.4f * 0.4f);
        a.setGlow(0.12f * 0.12f);

        // A library texture with the settings the library gives it, on two cells.
        Texturer& library = *a.mTexturer;
        ASSERT_TRUE(library.addImage(shippedResources() + "/Textures/Bricks.png"));
        library.loadDefaultsForTexture(int(library.textures.size()) - 1);
        d.Zonturing = true;
        stroke(ZonelApp::Paint, {1, 1, 1}, {cell(6, 5), cell(7, 5)});

        // Edge lines with the grid tool.
        a.mTool = a.mBaseTool = ZonelApp::GridPaint;
        a.mForegroundColor = {1.0f, 0.6f, 0.1f};
        const int first = cell(3, 6) * ZonelApp::kLinesPerZonel;
        a.modifyLines({first, first + 1, first + 2}, true);
        a.finishStroke();

        a.undo();
        a.undo();
        a.redo();

        if (wholeCanvas) {
            a.mTool = a.mBaseTool = ZonelApp::Paint;
            a.selectAll();
        } else {
            // Two painted cells lifted and moved one column on, over painted cells (the second
            // over a blue one).
            a.mTool = a.mBaseTool = ZonelApp::Select;
            a.modifyZonels({cell(1, 1)}, true);
            a.modifyZonels({cell(2, 1)}, false);
            a.finishStroke();
            a.moveSelection(1, 0, false);
            a.mTool = a.mBaseTool = ZonelApp::Paint;
        }
        ASSERT_FALSE(a.mSelection.empty());

        a.setCurrentDrawer("Wedgel");
        a.setCurrentDrawer("Cubes");
        a.setCurrentDrawer(mode);
        ASSERT_EQ(a.getCurrentDrawer()->getName(), mode);
    }

    // Pixels that differ by more than one level in some channel (the rasteriser may round a
    // pixel or two where edges meet one level apart); -1 for pictures of different sizes.
    // most: the largest difference of a channel.
    static int differing(const QImage& x, const QImage& y, int& most) {
        most = 0;
        if (x.size() != y.size()) return -1;
        int n = 0;
        for (int j = 0; j < x.height(); ++j)
            for (int i = 0; i < x.width(); ++i) {
                const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
                const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                most = std::max(most, d);
                if (d > 1) ++n;
            }
        return n;
    }

    // The text of an SVG export.
    std::string exportSvg(const std::string& name, float zoom) {
        const std::string path = tmp.file(name);
        EXPECT_TRUE(app().exportSVG(path, zoom));
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }

    zt::TempDir tmp;
};

// Where two half-transparent cells float once moved (the older case moves two in the middle):
// over opaque painted cells on an edge of the canvas, one of them past the right edge, or the
// whole canvas one column on.
enum class Floats { Left, Right, Top, Bottom, Corner, PastRight, WholeCanvasOn };

struct Floating {
    int col, row;  // the first of the two cells lifted (the second is the next column)
    int dx, dy;    // the move (moveSelection's: dy up)
    const char* name;
};

Floating floatingFor(Floats where) {
    switch (where) {
        case Floats::Left: return {3, 2, -3, 0, "on the left edge"};
        case Floats::Right: return {5, 3, 3, 0, "on the right edge"};
        case Floats::Top: return {4, 2, 0, 2, "on the top edge"};
        case Floats::Bottom: return {4, 5, 0, -2, "on the bottom edge"};
        case Floats::Corner: return {2, 2, -2, 2, "in the top left corner"};
        case Floats::PastRight: return {7, 2, 2, 0, "one past the right edge"};
        case Floats::WholeCanvasOn: return {0, 0, 1, 0, "the whole canvas one column on"};
    }
    return {};
}

TEST_F(ExportAfterReopen, AFloatingSelectionAnywhereExportsAsTheDocumentReadBack) {
    ZonelApp& a = app();
    const struct {
        const char* mode;
        bool wrapped;
        Floats where;
        bool best;  // the Best quality, else Good
    } cases[] = {
        {"Standard", true, Floats::Right, true},    {"Wedgel", true, Floats::Left, false},
        {"Cubes", false, Floats::PastRight, false}, {"Starburst", true, Floats::Bottom, false},
        {"Bevel", true, Floats::Corner, true},      {"Plus", true, Floats::PastRight, false},
        {"Voronoi", true, Floats::Top, false},      {"Custom", true, Floats::WholeCanvasOn, false},
    };
    constexpr float kZoom = 4.0f;
    int row = 0;
    for (const auto& c : cases) {
        const Floating f = floatingFor(c.where);
        const std::string name = std::string(c.mode) + "-" + std::to_string(row++);
        SCOPED_TRACE(name + (c.wrapped ? ", wrapped, " : ", plain, ") + f.name + (c.best ? ", Best" : ", Good"));
        a.newFile();
        DocData& d = a.docData();
        d.cropX0 = d.cropY0 = 0;
        d.cropX1 = 10;
        d.cropY1 = 8;
        d.wrapped = c.wrapped;
        d.glowAmount = 0.15f;
        d.glowRadius = 2.0f;
        a.setCurrentDrawer(c.mode);
        ASSERT_EQ(a.getCurrentDrawer()->getName(), c.mode);

        // Every cell opaque in two colours, but the two that float: those half transparent.
        const int lifted[2] = {cell(f.col, f.row), cell(f.col + 1, f.row)};
        std::vector<int> brown, green;
        for (int col = 0; col < 10; ++col)
            for (int r = 0; r < 8; ++r) {
                const int i = cell(col, r);
                if (c.where == Floats::WholeCanvasOn || (i != lifted[0] && i != lifted[1]))
                    ((col + r) % 3 ? brown : green).push_back(i);
            }
        stroke(ZonelApp::Paint, {0.6f, 0.35f, 0.25f}, brown);
        stroke(ZonelApp::Paint, {0.2f, 0.5f, 0.25f}, green);
        a.mPaintOpacity = 0.5f;
        stroke(ZonelApp::Paint, {0.2f, 0.5f, 1.0f}, {lifted[0], lifted[1]});
        a.mPaintOpacity = 1.0f;

        if (c.where == Floats::WholeCanvasOn) {
            a.selectAll();
        } else {
            a.mTool = a.mBaseTool = ZonelApp::Select;
            a.modifyZonels({lifted[0]}, true);
            a.modifyZonels({lifted[1]}, false);
            a.finishStroke();
        }
        a.moveSelection(f.dx, f.dy, false);
        a.mTool = a.mBaseTool = ZonelApp::Paint;
        ASSERT_FALSE(a.mSelection.empty());

        const QImage session = exportPng(name + "-session.png", kZoom, c.best);
        ASSERT_FALSE(session.isNull());
        const bool svg = a.getCurrentDrawer()->supportsSVG();
        const std::string sessionSvg = svg ? exportSvg(name + "-session.svg", kZoom) : std::string();

        const std::string document = tmp.file(name + ".znl");
        ASSERT_TRUE(a.save(document));
        a.newFile();
        ASSERT_TRUE(a.read(document, false));
        ASSERT_EQ(a.getCurrentDrawer()->getName(), c.mode);
        const QImage reopened = exportPng(name + "-reopened.png", kZoom, c.best);

        int most = 0;
        EXPECT_EQ(differing(session, reopened, most), 0)
            << "of " << session.width() << " x " << session.height() << " pixels; at most " << most << " a channel";
        if (svg) EXPECT_EQ(sessionSvg, exportSvg(name + "-reopened.svg", kZoom));
    }
}

TEST_F(ExportAfterReopen, EveryModeExportsTheSamePictureOnceSavedAndRead) {
    ZonelApp& a = app();
    const struct {
        const char* mode;
        bool wholeCanvas;  // the floating selection: the whole canvas, or two cells moved
    } cases[] = {{"Standard", true}, {"Wedgel", false}, {"Cubes", true},   {"Starburst", false},
                 {"Bevel", true},    {"Plus", false},   {"Voronoi", true}, {"Custom", false}};
    for (const auto& c : cases) {
        const std::string mode = c.mode;
        SCOPED_TRACE(mode + (c.wholeCanvas ? ", the whole canvas floating" : ", two cells moved"));
        a.newFile();
        buildHistory(mode, c.wholeCanvas);
        if (HasFatalFailure()) return;
        const QImage session = exportPng(mode + "-session.png");
        ASSERT_FALSE(session.isNull());

        const std::string document = tmp.file(mode + ".znl");
        ASSERT_TRUE(a.save(document));
        a.newFile();
        ASSERT_TRUE(a.read(document, false));
        ASSERT_EQ(a.getCurrentDrawer()->getName(), mode);
        const QImage reopened = exportPng(mode + "-reopened.png");

        int most = 0;
        EXPECT_EQ(differing(session, reopened, most), 0)
            << "of " << session.width() << " x " << session.height() << " pixels; at most " << most << " a channel";
    }
}

// A canvas image larger than the exported canvas, with sides that are no powers of two: smooth
// gradients, and one-pixel stripes that show at once how the image is sampled where it is drawn
// smaller than it is.
std::string writeCanvasPicture(const std::string& path) {
    QImage picture(1201, 903, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const bool stripes = x > 600 && y > 450;
            const int stripe = (x + y) % 2 ? 255 : 0;
            picture.setPixel(x, y, stripes ? qRgba(stripe, stripe / 2, 255 - stripe, 255)
                                           : qRgba(x * 255 / 1200, y * 255 / 902, (x ^ y) & 255, 255));
        }
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    return path;
}

TEST_F(ExportAfterReopen, ACanvasImageExportsTheSameBytesEveryTime) {
    ZonelApp& a = app();
    a.newFile();
    DocData& d = a.docData();
    d.cropX0 = d.cropY0 = 0;
    d.cropX1 = 10;
    d.cropY1 = 8;
    a.setCurrentDrawer("Standard");
    stroke(ZonelApp::Paint, {1, 0, 0}, {cell(2, 2), cell(3, 2), cell(3, 3)});
    a.loadCanvasImage(writeCanvasPicture(tmp.file("canvas.png")));
    ASSERT_EQ(d.canvasType, ZonelApp::ImageColor);
    const std::string document = tmp.file("canvas.znl");
    ASSERT_TRUE(a.save(document));

    // What comes before each export: each must give the bytes of the first export after the
    // image came (that one draws with the textures just made in every resource set).
    const View canvasView = viewOfCanvas(240, 200, 20.0f);
    const struct {
        const char* before;
        std::function<void()> step;
    } cases[] = {
        {"the image just loaded", [] {}},
        {"an export", [] {}},
        {"a frame of the canvas", [&] { render(canvasView, 2); }},
        {"the document read again", [&] {
             a.newFile();
             ASSERT_TRUE(a.read(document, false));
         }},
        {"an export of the document read again", [] {}},
    };
    std::string first;
    QImage firstPicture;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("after ") + c.before);
        c.step();
        if (HasFatalFailure()) return;
        const std::string name = "canvas-" + std::to_string(n++) + ".png";
        const QImage picture = exportPng(name);
        ASSERT_FALSE(picture.isNull());
        const std::string bytes = zt::readFile(tmp.file(name));
        if (first.empty()) {
            first = bytes;
            firstPicture = picture;
            continue;
        }
        int most = 0;
        EXPECT_TRUE(bytes == first) << differing(firstPicture, picture, most) << " pixels of " << picture.width()
                                    << " x " << picture.height() << " differ by more than one level, at most "
                                    << most << " a channel";
    }
}

}  // namespace
