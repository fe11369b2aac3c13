// The saved document's picture, as a user makes it: Save As from the keyboard in the shown
// window writes the file and its thumbnails in the desktop's shared cache, rendered from the
// canvas's own GL context.
//
// The window lives on an X server of its own, so that the keyboard focus is its own.
#include "core/render_fixture.h"

#include "core/GLContextResources.h"
#include "foundation/TamFBO.h"
#include "foundation/Thumbnails.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowFixture.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using rt::app;
using wt::waitFor;
using wt::window;


class SavedPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start"; }

    // Every cell of the canvas in one colour, no glow; then redrawn.
    static void paintCanvas(int red, int green, int blue, bool grid) {
        ZonelApp& a = app();
        DocData& d = a.docData();
        d.glowDisabled = true;
        d.gridDisabled = !grid;
        for (int row = d.cropY0; row < d.cropY1; ++row)
            for (int col = d.cropX0; col < d.cropX1; ++col) {
                Zonel& z = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
                z.color[0] = static_cast<unsigned char>(red);
                z.color[1] = static_cast<unsigned char>(green);
                z.color[2] = static_cast<unsigned char>(blue);
                z.color[3] = 255;
            }
        a.setNeedsSave();
        window()->repaintGL(true);
    }

    // Save As from the keyboard in the shown window, to the name in a folder of the test's own
    // (then in `path`); waits for both thumbnails.
    void saveAs(const char* name) {
        path = dir.file(name);
        MainWindow* w = window();
        GLWidget* canvas = w->getGLWidget();
        setenv("ZONELS_FILE_ANSWER", path.c_str(), 1);
        ASSERT_TRUE(wt::activate(w)) << "the main window did not come to the front";
        canvas->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitFor([&] { return canvas->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        const std::string large = Thumbnails::thumbnailPath(path, "large");
        const std::string normal = Thumbnails::thumbnailPath(path, "normal");
        ASSERT_TRUE(waitFor([&] { return zt::fileExists(large) && zt::fileExists(normal); }))
            << "no thumbnail at " << large;
        unsetenv("ZONELS_FILE_ANSWER");
    }

    std::string thumbnail(const char* size) const { return Thumbnails::thumbnailPath(path, size); }

    zt::TempDir dir;
    std::string path;
};

TEST_F(SavedPicture, SaveAsFromTheKeyboardWritesTheDocumentsThumbnails) {
    ASSERT_NE(window(), nullptr) << "no application";
    MainWindow* w = window();
    GLWidget* canvas = w->getGLWidget();
    ASSERT_TRUE(canvas->isValid());

    // The document: every cell of the canvas orange, no glow, no grid.
    ZonelApp& a = app();
    paintCanvas(250, 120, 10, false);
    saveAs("orange.znl");
    if (HasFatalFailure()) return;
    const std::string large = thumbnail("large");
    const std::string normal = thumbnail("normal");
    EXPECT_TRUE(zt::fileExists(path));

    const std::string bytes = zt::readFile(large);
    EXPECT_NE(bytes.find(std::string("tEXtThumb::URI") + '\0' + Thumbnails::uriFor(path)), std::string::npos);
    const QImage picture = QImage(QString::fromStdString(large)).convertToFormat(QImage::Format_RGBA8888);
    // The large one is the document's picture as rendered (a little under 256 pixels, never
    // enlarged); the normal one is scaled down to 128.
    EXPECT_EQ(picture.size(), QSize(a.mPreviewWidth, a.mPreviewHeight));
    EXPECT_GT(std::max(picture.width(), picture.height()), 128);
    EXPECT_LE(std::max(picture.width(), picture.height()), 256);
    EXPECT_EQ(std::max(QImage(QString::fromStdString(normal)).width(), QImage(QString::fromStdString(normal)).height()),
              128);
    // The picture is the cells' orange (but for the edges of the canvas).
    int orange = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - 250) <= 8 && std::abs(c.green() - 120) <= 8 && std::abs(c.blue() - 10) <= 8 &&
                c.alpha() == 255)
                ++orange;
        }
    EXPECT_GT(orange, picture.width() * picture.height() * 9 / 10);
}

// A document 512 cells wide with the grid shown, one colour all over: its large thumbnail is
// flat, with no stripes across from grid lines thinner than a pixel beating against the pixel
// grid. (128 rows show the stripes as 512 do, in a quarter of the time.)
TEST_F(SavedPicture, ALargeGridsThumbnailIsFlat) {
    ASSERT_NE(window(), nullptr) << "no application";
    DocData& d = app().docData();
    d.cropX0 = d.cropY0 = 0;
    d.cropX1 = std::min(512, ZonelApp::ZONEL_WIDTH);
    d.cropY1 = std::min(128, ZonelApp::ZONEL_HEIGHT);
    paintCanvas(200, 200, 200, true);
    saveAs("grid.znl");
    if (HasFatalFailure()) return;

    const QImage picture = QImage(QString::fromStdString(thumbnail("large"))).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_GT(picture.width(), 200);
    ASSERT_GT(picture.height(), 40);
    // The middle half: the mean of each column over its middle rows, next to its neighbours.
    std::vector<double> columns;
    for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x) {
        double sum = 0.0;
        for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y) sum += qGreen(picture.pixel(x, y));
        columns.push_back(sum / (picture.height() / 2));
    }
    double low = 255.0, high = 0.0, step = 0.0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        low = std::min(low, columns[i]);
        high = std::max(high, columns[i]);
        if (i > 0) step = std::max(step, std::abs(columns[i] - columns[i - 1]));
    }
    EXPECT_LE(step, 6.0) << "columns from " << low << " to " << high;
    EXPECT_LE(high - low, 8.0) << "columns from " << low << " to " << high;
    // The preview's own frame buffers are not kept larger than the canvas's usual ones.
    for (const TamFBO* own : {app().mContexts[ZonelApp::ContextMain].previewZonelFBO,
                              app().mContexts[ZonelApp::ContextMain].previewCombinedFBO})
        if (own) EXPECT_LE(std::max(own->width, own->height), 1024);
}

}  // namespace
