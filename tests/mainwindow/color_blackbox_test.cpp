// The real program driven from outside on an X server of its own: on the floating panel's
// "Color" tab the user types a colour into the hex field, then clicks a cell of the canvas, which
// paints in that colour on the screen; a colour then clicked in the colour dialog of the
// foreground swatch, with no OK, is not what a quit signal stores. xdotool focuses and sends the
// input; the screen is read back through this process's own connection to the same server.
#include "mainwindow/BlackBoxRig.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

using blackbox::kTimeout;

class ColorBlackBox : public blackbox::Rig {
protected:
    void SetUp() override {
        blackbox::Rig::SetUp();
        env["ZONELS_AUTO_ANSWER"] = "no";
    }
};

// The screen as this process sees it on the test's display.
QImage screenShot() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 70 && qBlue(p) < 70; }

TEST_F(ColorBlackBox, HexTypedOnTheColorTabPaintsTheClickedCell) {
    std::unique_ptr<zt::ChildProcess> child;
    const std::string id = start(child);
    ASSERT_FALSE(id.empty());

    // This process reads the screen through a connection of its own to the program's display.
    const std::string savedDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", display.name().c_str(), 1);
    int argc = 1;
    char name[] = "color_blackbox";
    char* argv[] = {name, nullptr};
    auto reader = std::make_unique<QApplication>(argc, argv);

    // Where things stand on a first start: the panel at its default place on its "Color" tab,
    // the canvas's cells under the left part of the window.
    const QPoint hexField(1066, 481), swatch(1190, 482), cell(260, 830);
    // The red pixels within 16 pixels of a point (a cell is about 26 x 30 pixels here), and
    // their middle.
    auto redAround = [](const QImage& shot, QPoint at, QPoint* middle = nullptr) {
        int n = 0, sx = 0, sy = 0;
        for (int y = at.y() - 16; y <= at.y() + 16; ++y)
            for (int x = at.x() - 16; x <= at.x() + 16; ++x)
                if (isRed(shot.pixel(x, y))) {
                    ++n;
                    sx += x;
                    sy += y;
                }
        if (middle && n > 0) *middle = QPoint(sx / n, sy / n);
        return n;
    };
    // Looks at the screen until the condition holds or the time runs out.
    auto waitForScreen = [&](const std::function<bool(const QImage&)>& done) {
        return blackbox::waitFor([&] { return done(screenShot()); });
    };
    const QImage before = screenShot();
    ASSERT_EQ(before.size(), QSize(1280, 1024));
    EXPECT_EQ(redAround(before, cell), 0);
    EXPECT_EQ(redAround(before, swatch), 0);

    // The panel's window is the one under the hex field; it takes the keyboard, the field the click.
    EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(hexField.x()), std::to_string(hexField.y())}).exitCode, 0);
    const std::string under = xdo({"getmouselocation", "--shell"}).out;
    const std::size_t at = under.find("WINDOW=");
    ASSERT_NE(at, std::string::npos) << under;
    const std::string panel = under.substr(at + 7, under.find('\n', at) - at - 7);
    EXPECT_NE(panel, id);
    EXPECT_EQ(xdo({"windowfocus", "--sync", panel}).exitCode, 0);
    EXPECT_EQ(xdo({"click", "1"}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "--delay", "60", "ctrl+a"}).exitCode, 0);
    EXPECT_EQ(xdo({"type", "--delay", "60", "ff0000"}).exitCode, 0);
    // The swatch beside the field shows the colour.
    EXPECT_TRUE(waitForScreen([&](const QImage& shot) { return shot.pixel(swatch) == qRgb(255, 0, 0); }))
        << "the typed colour did not reach the page";

    // A click on a cell (left of and below the tips window) paints it; the pointer then leaves
    // the window so that no brush outline covers the cell.
    EXPECT_EQ(xdo({"windowfocus", "--sync", id}).exitCode, 0);
    EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(cell.x()), std::to_string(cell.y()), "click", "1"}).exitCode, 0);
    EXPECT_EQ(xdo({"mousemove", "--sync", "40", "1000"}).exitCode, 0);
    EXPECT_TRUE(waitForScreen([&](const QImage& shot) { return redAround(shot, cell) >= 300; }))
        << "the clicked cell is not red on the screen";
    const QImage after = screenShot();
    // One red cell around the click: its middle near the click, full red there (the glow adds
    // a trace of the others).
    QPoint middle;
    redAround(after, cell, &middle);
    EXPECT_LE((middle - cell).manhattanLength(), 24) << middle.x() << ", " << middle.y();
    const QRgb p = after.pixel(middle);
    EXPECT_TRUE(qRed(p) == 255 && qGreen(p) <= 8 && qBlue(p) <= 8) << std::hex << p;
    if (::testing::Test::HasFailure()) after.save(QString::fromStdString(root.path() + "/../color_blackbox.png"));

    // The foreground swatch (red now) opens the colour dialog; a basic colour clicked there, the
    // pure blue one, shows in the swatch. No OK: a quit signal stores the red of before.
    const QPoint client = clientRect(std::stoul(id)).topLeft();
    const QPoint foreground = client + QPoint(24, 592);
    EXPECT_EQ(screenShot().pixel(foreground), qRgb(255, 0, 0)) << "no red swatch at the foot of the tool bar";
    EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(foreground.x()), std::to_string(foreground.y()), "click", "1"})
                  .exitCode,
              0);
    const unsigned long dialog = visibleWindow("Select Color");
    ASSERT_NE(dialog, 0u) << "the swatch did not open the colour dialog";
    const QRect inDialog = clientRect(dialog);
    QPoint blue;
    ASSERT_TRUE(waitForScreen([&](const QImage& shot) {
        int n = 0, sx = 0, sy = 0;
        for (int y = inDialog.top(); y <= inDialog.bottom(); ++y)
            for (int x = inDialog.left(); x <= inDialog.right(); ++x)
                if (shot.valid(x, y) && shot.pixel(x, y) == qRgb(0, 0, 255)) {
                    ++n;
                    sx += x;
                    sy += y;
                }
        if (n < 20) return false;
        blue = QPoint(sx / n, sy / n);
        return true;
    })) << "no blue basic colour in the dialog";
    EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(blue.x()), std::to_string(blue.y()), "click", "1"}).exitCode, 0);
    EXPECT_TRUE(waitForScreen([&](const QImage& shot) { return shot.pixel(foreground) == qRgb(0, 0, 255); }))
        << "the swatch does not show the colour clicked";

    reader.reset();
    setenv("DISPLAY", savedDisplay.c_str(), 1);
    child->kill(SIGTERM);
    const zt::ProcessResult r = child->wait(kTimeout);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string stored = zt::readFile(conf());
    const std::size_t key = stored.find("ForegroundColor=");
    ASSERT_NE(key, std::string::npos) << stored;
    EXPECT_EQ(stored.substr(key, 22), "ForegroundColor=ff0000") << "the colour only previewed was stored";
}

}  // namespace
