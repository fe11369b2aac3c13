// One journey through the real program on an X server of its own: start, open a sample, File >
// Export (Ctrl+E) to a .png name, press OK with the mouse and wait for the export to finish. The
// file is a clean PNG whose pixels are the core's own export of that document at that zoom.
#include "core/render_fixture.h"
#include "support/ImageFixtures.h"

#include "mainwindow/BlackBoxRig.h"
#include "panels/ExportDialog.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QWidget>
#include <QPushButton>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using blackbox::kTimeout;

using ImageFixtures::decodePng;

// The core of this process on its off-screen context, as the render tests start it.
struct CoreExport : rt::RenderTest {
    // Exports the document at the zoom with the dialog's "Best" quality; false without GL.
    static bool run(const std::string& document, const std::string& png, float zoom) {
        SetUpTestSuite();
        if (!harness() || !harness()->ready() || !harness()->makeCurrent()) return false;
        harness()->bindScreen();
        rt::resetCoreState(false);
        ZonelApp& a = rt::app();
        a.mShadersDisabled = shadersDisabledAtStart();
        a.setGLContext(ZonelApp::ContextMain);
        if (!a.read(document, true)) return false;
        a.mExportGlowSampling = 1;  // "Best (Slower)"
        if (!a.exportImage(png, zoom, 2, false)) return false;
        for (int ticks = 0; ticks < 20000; ++ticks) {
            if (!a.exportNextPiece()) break;
            if (a.mSavingImage.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !a.mExportFailed.load();
    }
    void TestBody() override {}

    // Where the Export dialog's OK button sits in a dialog of that size, for a .png: the program's
    // own dialog with the program's style sheets, laid out at that size in this process.
    static QPoint okButtonAt(QSize size) {
        SetUpTestSuite();
        ExportDialog form(nullptr);
        QString sheets;
        for (const char* name : {"stylesheet.qss", "MacStylesheet.qss"})
            sheets += QString::fromStdString(zt::readFile(rt::shippedResources() + "/" + name));
        form.setStyleSheet(sheets);
        form.reconfigure(false);
        form.ensurePolished();
        form.resize(size);
        // Hidden, each layout places its widgets when asked: the dialog's first, then the ones inside.
        form.layout()->activate();
        for (QWidget* inner : form.findChildren<QWidget*>())
            if (inner->layout()) inner->layout()->activate();
        auto* box = form.findChild<QDialogButtonBox*>("mButtonBox");
        QPushButton* ok = box ? box->button(QDialogButtonBox::Ok) : nullptr;
        return ok ? ok->mapTo(&form, ok->rect().center()) : QPoint(-1, -1);
    }
};

class ExportJourney : public blackbox::Rig {};

TEST_F(ExportJourney, SampleExportedToPngWithTheMouse) {
    const std::string sample = rt::shippedResources() + "/Samples/Hex Flower.znl";
    const std::string png = root.path() + "/flower.png";
    // The two file dialogs, in order: Open, then Export.
    env["ZONELS_FILE_ANSWER"] = sample + "\n" + png;
    std::unique_ptr<zt::ChildProcess> child;
    const std::string id = start(child);

    EXPECT_EQ(xdo({"key", "ctrl+o"}).exitCode, 0);
    ASSERT_EQ(xdo({"search", "--sync", "--name", "^Zonels - Hex Flower$"}, kTimeout).exitCode, 0);
    EXPECT_EQ(xdo({"windowfocus", "--sync", id}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "ctrl+e"}).exitCode, 0);
    const zt::ProcessResult found = xdo({"search", "--sync", "--onlyvisible", "--name", "^Export$"}, kTimeout);
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::string dialog = found.out.substr(0, found.out.find('\n'));

    int width = 0, height = 0;
    {
        std::istringstream shape(xdo({"getwindowgeometry", "--shell", dialog}).out);
        for (std::string line; std::getline(shape, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
    }
    ASSERT_GT(width, 200);
    ASSERT_GT(height, 100);
    const QPoint ok = CoreExport::okButtonAt(QSize(width, height));
    ASSERT_TRUE(QRect(0, 0, width, height).contains(ok)) << "no OK button in the dialog's form";
    EXPECT_EQ(xdo({"mousemove", "--window", dialog, std::to_string(ok.x()), std::to_string(ok.y()), "click", "1"})
                  .exitCode,
              0);
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "export...accepted!", kTimeout)) << log();
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Export finished!", kTimeout)) << log();
    EXPECT_NE(log().find("at zoom 32.000000"), std::string::npos) << "the first export of a run is at zoom 32";

    EXPECT_EQ(xdo({"windowfocus", "--sync", id}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
    const zt::ProcessResult quit = child->wait(kTimeout);
    EXPECT_EQ(quit.exitCode, 0) << quit.err;

    ASSERT_TRUE(zt::fileExists(png));
    const zt::ProcessResult check = zt::runProcess("/usr/bin/pngcheck", {png}, {}, 30000);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;

    const std::string own = root.path() + "/core.png";
    ASSERT_TRUE(CoreExport::run(sample, own, 32.0f)) << "no GL in the test process";
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<unsigned char> exported = decodePng(png, w1, h1);
    const std::vector<unsigned char> expected = decodePng(own, w2, h2);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < std::min(exported.size(), expected.size()); ++i) differing += exported[i] != expected[i];
    EXPECT_EQ(exported.size(), expected.size());
    EXPECT_EQ(differing, 0u);
}

}  // namespace
