// The saved document's picture, as a user makes it: Save As from the keyboard in the shown
// window writes the file and its thumbnails in the desktop's shared cache, rendered from the
// canvas's own GL context.
//
// The window lives on an X server of its own, so that the keyboard focus is its own.
#include "core/render_fixture.h"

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
};

TEST_F(SavedPicture, SaveAsFromTheKeyboardWritesTheDocumentsThumbnails) {
    ASSERT_NE(window(), nullptr) << "no application";
    MainWindow* w = window();
    GLWidget* canvas = w->getGLWidget();
    ASSERT_TRUE(canvas->isValid());

    // The document: every cell of the canvas orange, no glow, no grid.
    ZonelApp& a = app();
    DocData& d = a.docData();
    d.glowDisabled = true;
    d.gridDisabled = true;
    for (int row = d.cropY0; row < d.cropY1; ++row)
        for (int col = d.cropX0; col < d.cropX1; ++col) {
            Zonel& z = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
            z.color[0] = 250;
            z.color[1] = 120;
            z.color[2] = 10;
            z.color[3] = 255;
        }
    a.setNeedsSave();
    w->repaintGL(true);

    zt::TempDir dir;
    const std::string path = dir.file("orange.znl");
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

}  // namespace
