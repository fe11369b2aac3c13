// The floating panel under a real window manager (openbox, and xfwm4 in a D-Bus session of its
// own), the program driven from outside on an X server of its own: the panel stays above the main
// window from the first start on and through a restore and a maximise of it, the keyboard stays
// with the canvas when the tips close and after clicks on the canvas (a "5" sets the brush to half
// opacity instead of landing in a panel box), and files dragged from another program in front,
// through the X11 drag protocol, reach the panel's pages: a picture the Glow page, a shape file
// the Custom mode on the Modes page, a picture the Texture page's palette. This test process is
// that other program: its own window is the drag source, and it reads the screen back through its
// own connection.
// Under metacity as well: the window and its panel with other programs, the keyboard after a
// dialog closes, the dialogs opening again where they closed, and Space held through a click on
// the panel, which still pans the canvas.
#include "mainwindow/BlackBoxRig.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDrag>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMargins>
#include <QMimeData>
#include <QMouseEvent>
#include <QPoint>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// A screen point in a failure's message.
inline void PrintTo(const QPoint& point, std::ostream* out) { *out << point.x() << "," << point.y(); }

namespace {

using blackbox::kTimeout;
using blackbox::waitFor;
using blackbox::windowIds;

class PanelUnderAWindowManager : public blackbox::Rig, public ::testing::WithParamInterface<std::string> {
protected:
    PanelUnderAWindowManager() = default;
    explicit PanelUnderAWindowManager(std::shared_ptr<blackbox::Place> at) : blackbox::Rig(std::move(at)) {}

    void SetUp() override {
        blackbox::Rig::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The painted cells are discarded at the quit. The tips window opens at start-up: closing
        // it is the first dialog to close.
        env["ZONELS_AUTO_ANSWER"] = "no";
        wm = std::make_unique<blackbox::WindowManager>(GetParam(), env);
        ASSERT_TRUE(wm->ready()) << wm->problem();
    }
    void TearDown() override {
        reader.reset();
        wm.reset();
    }

    // The window manager's stacking order, bottom first.
    std::vector<unsigned long> stacking() { return windowIds(xprop({"-root", "_NET_CLIENT_LIST_STACKING"})); }
    unsigned long focused() {
        const std::string out = xdo({"getwindowfocus"}).out;
        return out.empty() ? 0 : std::stoul(out);
    }
    // The panel: the unnamed window that is a transient of the main window.
    unsigned long findPanel() {
        for (unsigned long id : stacking()) {
            const std::string name = xprop({"-id", std::to_string(id), "WM_NAME"});
            const std::string props = xprop({"-id", std::to_string(id), "WM_TRANSIENT_FOR"});
            const std::size_t transient = props.find("WM_TRANSIENT_FOR(WINDOW)");
            if (transient != std::string::npos && name.find('"') == std::string::npos &&
                windowIds(props.substr(transient)) == std::vector<unsigned long>{mainId})
                return id;
        }
        return 0;
    }
    bool panelAboveMain() {
        const std::vector<unsigned long> order = stacking();
        std::size_t mainAt = order.size(), panelAt = order.size();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] == mainId) mainAt = i;
            if (order[i] == panelId) panelAt = i;
        }
        return mainAt < order.size() && panelAt < order.size() && panelAt > mainAt;
    }
    bool keyboardWithMain() { return active() == mainId && focused() == mainId; }
    std::string where() {
        std::ostringstream out;
        out << std::hex << "main 0x" << mainId << ", panel 0x" << panelId << ", active 0x" << active() << ", focus 0x"
            << focused() << ", stacking";
        for (unsigned long id : stacking()) out << " 0x" << id;
        return out.str();
    }
    // The brightness of a few pixels around a point of the screen.
    int brightness(QPoint at) {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x() - 1, at.y() - 1, 3, 3).toImage();
        int sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) sum += qGray(shot.pixel(x, y));
        return shot.isNull() ? -1 : sum / (shot.width() * shot.height());
    }
    // Blue minus red, averaged over a few pixels around a point of the screen: a ticked box of the
    // panel is filled blue, an unticked one is white.
    int blueness(QPoint at) {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x() - 2, at.y() - 2, 5, 5).toImage();
        int sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) sum += qBlue(shot.pixel(x, y)) - qRed(shot.pixel(x, y));
        return shot.isNull() ? -1 : sum / (shot.width() * shot.height());
    }
    // The outer top-left corner of the window's frame on the screen; none while the window is not
    // on the screen or not framed.
    std::optional<QPoint> framePlace(unsigned long id) {
        const std::string info =
            zt::runProcess("/usr/bin/xwininfo", {"-id", std::to_string(id)}, {{"DISPLAY", display.name()}}, 30000).out;
        if (info.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
        const std::optional<QMargins> frame = frameExtents(id);
        if (!frame) return std::nullopt;
        return clientRect(id).topLeft() - QPoint(frame->left(), frame->top());
    }
    // The frame's place once the window manager is done placing the window: on the screen and
    // unchanged for a moment.
    QPoint settledFrame(unsigned long id) {
        std::optional<QPoint> last;
        auto since = std::chrono::steady_clock::now();
        const bool settled = waitFor([&] {
            const std::optional<QPoint> now = framePlace(id);
            if (now != last) since = std::chrono::steady_clock::now();
            last = now;
            return last && std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(300);
        });
        EXPECT_TRUE(settled) << "the window's frame did not settle";
        return last.value_or(QPoint(-100000, -100000));
    }
    // Drags the window by the middle of its title bar, by `by`, in a few steps at a hand's pace.
    void dragByTheTitleBar(unsigned long id, QPoint by) {
        const QRect inside = clientRect(id);
        const QPoint from(inside.center().x(), inside.top() - titleBarHeight(id) / 2);
        std::vector<std::string> args{"mousemove", "--sync", std::to_string(from.x()), std::to_string(from.y()),
                                      "mousedown", "1"};
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + by * step / 4;
            args.insert(args.end(), {"sleep", "0.1", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())});
        }
        args.insert(args.end(), {"sleep", "0.1", "mouseup", "1"});
        EXPECT_EQ(xdo(args).exitCode, 0);
        EXPECT_EQ(xdo({"mousemove", "--sync", "20", "1000"}).exitCode, 0);
    }
    bool maximised(unsigned long id) {
        return xprop({"-id", std::to_string(id), "_NET_WM_STATE"}).find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
    }
    // A double click on the main window's title bar, which both window managers take for
    // maximise or restore.
    void doubleClickTitle() {
        const QRect client = clientRect(mainId);
        const int title = titleBarHeight(mainId);
        ASSERT_GT(title, 0) << "the main window has no title bar";
        EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(client.x() + client.width() / 2),
                       std::to_string(client.y() - title / 2), "click", "--repeat", "2", "--delay", "120", "1"})
                      .exitCode,
                  0);
        EXPECT_EQ(xdo({"mousemove", "--sync", "20", "1000"}).exitCode, 0);
    }
    // The panel's place on the screen.
    QRect panelRect() {
        const std::string geometry = xdo({"getwindowgeometry", "--shell", std::to_string(panelId)}).out;
        auto value = [&](const std::string& key) {
            const std::size_t at = geometry.find(key + "=");
            return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + key.size() + 1));
        };
        return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    }

    // Waits in an event loop of this process until done() holds, as a program's own loop runs:
    // its windows answer the window system, and what Qt deletes later is deleted. False when the
    // time ran out first.
    bool waitRunning(const std::function<bool()>& done, int ms = kTimeout) {
        if (done()) return true;
        const QDeadlineTimer end(ms);
        bool held = false;
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            held = done();
            if (held || end.hasExpired()) loop.quit();
        });
        look.start(20);
        loop.exec();
        return held;
    }

    // The user goes to the other program (the drag source comes to the front), presses on it and
    // drags the file to the screen point, a pixel back and forth there until the window under
    // the pointer takes the drag, and lets go. True when the drop was taken and the program's log
    // then shows `landed` (the program asks this process for the dropped data). With `taken`
    // false the window under the pointer is to refuse the drag: the pointer stays there until
    // the program's log shows `landed` (its refusal) and two more moves, and true when the drag's
    // cursor then says it will not land and the drop comes back refused.
    // The source behaves as a program's: its event loop runs all through the drag (xdotool moves
    // the pointer beside it), and on until the drag has ended and Qt has deleted the drag object;
    // the user stays in it until the program has seen that it is no longer in front.
    bool dragFromAnotherProgram(QWidget& source, const std::string& file, QPoint target, const std::string& landed,
                                bool taken = true) {
        const std::size_t mark = log().size();
        source.show();
        const unsigned long found = visibleWindow("Drag Source");
        EXPECT_NE(found, 0u) << "the drag source did not show";
        if (found == 0) return false;
        const std::string sourceId = std::to_string(found);
        // The program hands the keyboard to its canvas when the pointer leaves the panel; on a
        // busy machine that can come after the source was brought to the front, which then goes
        // back behind. As a person would, the test brings it to the front again until it stays:
        // it is in front, and the program has last seen the keyboard go to another program.
        const auto keyboardLastWentElsewhere = [&] {
            const std::string text = log();
            const std::string went = "The keyboard went to ", elsewhere = "another program";
            const std::size_t last = text.rfind(went);
            return last != std::string::npos && last >= mark &&
                   text.compare(last + went.size(), elsewhere.size(), elsewhere) == 0;
        };
        auto lastTry = std::chrono::steady_clock::now() - std::chrono::hours(1);
        EXPECT_TRUE(waitFor([&] {
            if (active() == std::stoul(sourceId) && keyboardLastWentElsewhere()) return true;
            if (std::chrono::steady_clock::now() - lastTry > std::chrono::seconds(2)) {
                xdo({"windowactivate", sourceId});
                lastTry = std::chrono::steady_clock::now();
            }
            return false;
        })) << where();
        bool pressed = false;
        struct PressWatch : QObject {
            bool* pressed;
            explicit PressWatch(bool* p) : pressed(p) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::MouseButtonPress) *pressed = true;
                return false;
            }
        } watch(&pressed);
        source.installEventFilter(&watch);
        EXPECT_EQ(xdo({"mousemove", "--window", sourceId, "80", "80", "mousedown", "1"}).exitCode, 0);
        const bool wasPressed = waitFor([&] { return pressed; });
        source.removeEventFilter(&watch);
        EXPECT_TRUE(wasPressed) << "the drag source was not pressed";
        if (!wasPressed) return false;

        // Qt owns the drag once it runs: it deletes it when the drop has ended.
        auto* drag = new QDrag(&source);
        const QPointer<QDrag> dragAlive(drag);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
        drag->setMimeData(data);
        // xdotool moves the pointer beside the drag's event loop, one step at a time.
        QProcess pointer;
        pointer.setProgram("/usr/bin/xdotool");
        QProcessEnvironment pointerEnv = QProcessEnvironment::systemEnvironment();
        pointerEnv.insert("DISPLAY", QString::fromStdString(display.name()));
        pointer.setProcessEnvironment(pointerEnv);
        auto step = [&](const QStringList& args) {
            pointer.setArguments(args);
            pointer.start();
        };
        bool letGo = false;
        // The drag's cursor says when the window under the pointer takes the drag.
        bool accepted = false;
        int steps = 0;
        int movesAfterRefusal = -1;
        QTimer drive;
        QObject::connect(&drive, &QTimer::timeout, [&] {
            if (pointer.state() != QProcess::NotRunning) return;
            const QCursor* cursor = QGuiApplication::overrideCursor();
            accepted = cursor && cursor->shape() == Qt::DragCopyCursor;
            if (!taken && movesAfterRefusal < 0 && log().find(landed, mark) != std::string::npos)
                movesAfterRefusal = 0;
            const bool over = taken ? accepted : movesAfterRefusal > 2;
            if (over || ++steps > kTimeout / 50) {
                drive.stop();
                letGo = true;
                step({"mouseup", "1"});
                return;
            }
            if (movesAfterRefusal >= 0) ++movesAfterRefusal;
            step({"mousemove", QString::number(target.x() + steps % 2), QString::number(target.y())});
        });
        drive.start(50);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        // The drop has ended once the program has the data it asked for (or has refused the drag)
        // and has told this process so: Qt then deletes the drag object. The user looks at the
        // other program's window until then, and until the program has seen it is in front.
        const auto dropEnded = [&] {
            return letGo && pointer.state() == QProcess::NotRunning && !dragAlive &&
                   log().find(landed, mark) != std::string::npos &&
                   log().find("Lost focus!", mark) != std::string::npos;
        };
        const bool ended = waitRunning(dropEnded);
        EXPECT_TRUE(ended) << "the drop did not end: the pointer " << (letGo ? "was let go" : "was not let go")
                           << ", the drag object " << (dragAlive ? "is still there" : "was deleted") << ", the log "
                           << (log().find(landed, mark) != std::string::npos ? "shows" : "does not show") << " \""
                           << landed << "\" and "
                           << (log().find("Lost focus!", mark) != std::string::npos ? "shows" : "does not show")
                           << " that the program saw another program in front";
        if (pointer.state() != QProcess::NotRunning) pointer.waitForFinished(30000);
        source.hide();
        if (!taken) {
            EXPECT_GE(movesAfterRefusal, 0) << "the log does not show \"" << landed << "\"";
            EXPECT_FALSE(accepted) << "the drag's cursor says the drop will land";
            EXPECT_EQ(done, Qt::IgnoreAction) << "the drop was taken";
            return ended && movesAfterRefusal >= 0 && !accepted && done == Qt::IgnoreAction;
        }
        EXPECT_TRUE(accepted) << "the drop target did not take the drag";
        EXPECT_EQ(done, Qt::CopyAction);
        return ended && accepted;
    }

    // Clicks the screen point, then takes the pointer off the canvas so that the brush outline
    // covers nothing.
    void clickAt(QPoint at) {
        EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}).exitCode, 0);
        EXPECT_EQ(xdo({"mousemove", "--sync", "20", "1000"}).exitCode, 0);
    }

    // This process's own connection to the test's display, for windows of "another program"
    // and for reading the screen back.
    void connectReader() {
        const std::string savedDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        setenv("DISPLAY", display.name().c_str(), 1);
        // QApplication keeps references to both for its whole life.
        static int argc = 1;
        static char name[] = "panel_wm_blackbox";
        static char* argv[] = {name, nullptr};
        reader = std::make_unique<QApplication>(argc, argv);
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
    // Shows this process's window titled `title` and brings it to the front as the user does
    // from the task bar (a window under a full-screen one cannot be clicked); its id, 0 when it
    // did not come to the front.
    unsigned long otherProgramInFront(QWidget& other, const std::string& title) {
        other.setWindowTitle(QString::fromStdString(title));
        other.resize(240, 160);
        other.move(60, 600);
        other.show();
        const unsigned long id = visibleWindow(title);
        if (id == 0) return 0;
        EXPECT_EQ(xdo({"windowactivate", std::to_string(id)}).exitCode, 0);
        return waitFor([&] { return active() == id; }) ? id : 0;
    }
    bool fullScreen(unsigned long id) {
        return xprop({"-id", std::to_string(id), "_NET_WM_STATE"}).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
    }
    // The program started for a returning user who turned the start-up tips off; its main window
    // and panel found, the panel above the window and the keyboard with it.
    void startWithoutTips(std::unique_ptr<zt::ChildProcess>& child) {
        withoutStartupTips();
        // Activated as from the task bar: metacity refuses a plain focus change.
        mainId = std::stoul(start(child, ZONELS_EXECUTABLE, true));
        ASSERT_NE(mainId, 0u);
        EXPECT_EQ(xdo({"windowactivate", std::to_string(mainId)}).exitCode, 0);
        ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Hiding main GSS!", kTimeout));
        ASSERT_TRUE(waitFor([&] { return (panelId = findPanel()) != 0; })) << where();
        ASSERT_TRUE(waitFor([&] { return panelAboveMain(); })) << where();
    }

    std::unique_ptr<blackbox::WindowManager> wm;
    std::unique_ptr<QApplication> reader;
    unsigned long mainId = 0;
    unsigned long panelId = 0;
};

TEST_P(PanelUnderAWindowManager, StaysAboveLeavesTheKeyboardWithTheCanvasAndTakesDropsFromAnotherProgram) {
    std::unique_ptr<zt::ChildProcess> child;
    mainId = std::stoul(start(child, ZONELS_EXECUTABLE, true));
    ASSERT_NE(mainId, 0u);
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Hiding main GSS!", kTimeout));
    const unsigned long tips = visibleWindow("Zonels Tips");
    ASSERT_NE(tips, 0u) << "no tips window";
    const std::string tipsId = std::to_string(tips);

    // From the first start on, the panel is a transient of the main window, above it.
    ASSERT_TRUE(waitFor([&] { return (panelId = findPanel()) != 0; })) << where();
    EXPECT_TRUE(waitFor([&] { return panelAboveMain(); })) << where();

    // The tips close with their Hide button: the keyboard goes back to the main window, not to
    // the panel on top of it.
    EXPECT_EQ(xdo({"mousemove", "--window", tipsId, "105", "332", "click", "1"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return xdo({"search", "--onlyvisible", "--name", "^Zonels Tips$"}).exitCode != 0; }));
    EXPECT_TRUE(waitFor([&] { return keyboardWithMain() && panelAboveMain(); })) << where();

    // Restored and maximised again from its title bar, the main window keeps the panel above it
    // and the keyboard.
    ASSERT_TRUE(maximised(mainId));
    doubleClickTitle();
    EXPECT_TRUE(waitFor([&] { return !maximised(mainId); })) << "the main window was not restored";
    EXPECT_TRUE(waitFor([&] { return panelAboveMain(); })) << where();
    doubleClickTitle();
    EXPECT_TRUE(waitFor([&] { return maximised(mainId); })) << "the main window was not maximised again";
    EXPECT_TRUE(waitFor([&] { return keyboardWithMain() && panelAboveMain(); })) << where();

    const std::string savedDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", display.name().c_str(), 1);
    int argc = 1;
    char name[] = "panel_wm_blackbox";
    char* argv[] = {name, nullptr};
    reader = std::make_unique<QApplication>(argc, argv);
    setenv("DISPLAY", savedDisplay.c_str(), 1);

    // A click on the canvas paints a cell black at full opacity and keeps the panel above.
    const QPoint full(400, 420), half(504, 420);
    const int untouchedFull = brightness(full), untouchedHalf = brightness(half);
    clickAt(full);
    EXPECT_TRUE(waitFor([&] { return brightness(full) < untouchedFull - 10; })) << "the first click painted nothing";
    EXPECT_TRUE(waitFor([&] { return keyboardWithMain() && panelAboveMain(); })) << where();
    // "5" reaches the canvas: the next cell is painted at half opacity.
    EXPECT_EQ(xdo({"key", "5"}).exitCode, 0);
    clickAt(half);
    EXPECT_TRUE(waitFor([&] { return brightness(half) < untouchedHalf - 5; })) << "the second click painted nothing";
    EXPECT_GT(brightness(half), brightness(full) + 8) << "the second cell is as dark as the first";
    EXPECT_TRUE(waitFor([&] { return keyboardWithMain() && panelAboveMain(); })) << where();

    // Files dragged from another program in front reach the pages they are dropped on; after
    // each drop a click on the canvas gives the canvas the keyboard again.
    const std::string picture = root.path() + "/pattern.png";
    QImage pattern(32, 32, QImage::Format_RGB32);
    pattern.fill(qRgb(200, 120, 40));
    ASSERT_TRUE(pattern.save(QString::fromStdString(picture)));
    // A four-cornered shape of the Custom mode, as its Save writes one.
    const std::string shape = root.path() + "/four corners.zsp";
    {
        std::string text = "<shape>\n";
        for (const char* field : {"offset", "spacing", "VSpacing"})
            text += std::string("<") + field + ">" + (field[0] == 'o' ? "0.5" : "1.0") + "</" + field + ">\n";
        for (const char* corner : {"-0.5 0.5", "-0.5 -0.5", "0.5 -0.5", "0.5 0.5"}) {
            std::istringstream xy(corner);
            std::string x, y;
            xy >> x >> y;
            text += "<point><x>" + x + "</x><y>" + y + "</y><z>0</z></point>\n";
        }
        zt::writeFile(shape, text + "</shape>\n");
    }
    QWidget source;
    source.setWindowTitle("Drag Source");
    source.resize(160, 160);
    source.move(60, 740);
    const std::size_t beforeDrops = log().size();
    auto backToTheCanvas = [&] {
        clickAt(QPoint(400, 700));
        EXPECT_TRUE(waitFor([&] { return keyboardWithMain() && panelAboveMain(); })) << where();
    };
    // A page picked (with its key or on its tab) is in the panel once the panel has taken the
    // page's height (each of the pages below is higher or lower than the one before it). A pick
    // made while the program still shows a dropped picture (busy cursor) is dropped: as a person
    // would, the test picks again after a while.
    auto showPage = [&](const std::string& how, const std::function<void()>& pick) {
        const int before = panelRect().height();
        auto lastPick = std::chrono::steady_clock::now() - std::chrono::hours(1);
        EXPECT_TRUE(waitFor([&] {
            if (panelRect().height() != before) return true;
            if (std::chrono::steady_clock::now() - lastPick > std::chrono::seconds(3)) {
                pick();
                lastPick = std::chrono::steady_clock::now();
            }
            return false;
        })) << how << " did not change the page";
    };
    auto key = [&](const char* keys) { return [this, keys] { EXPECT_EQ(xdo({"key", keys}).exitCode, 0); }; };
    auto middle = [](const QRect& r) { return r.center(); };

    // The Glow page (Ctrl+3) takes a dropped picture as the glow pattern.
    showPage("Ctrl+3", key("ctrl+3"));
    EXPECT_TRUE(dragFromAnotherProgram(source, picture, middle(panelRect()), "setting glow pattern to " + picture));
    EXPECT_TRUE(waitFor([&] { return log().find("Lost focus!", beforeDrops) != std::string::npos; }));
    backToTheCanvas();

    // The Color page (Ctrl+1) takes no file: the drag is refused there, and nothing is dropped.
    showPage("Ctrl+1", key("ctrl+1"));
    std::size_t mark = log().size();
    EXPECT_TRUE(dragFromAnotherProgram(source, picture, middle(panelRect()), "can't send a file to the RGB picker",
                                       false));
    EXPECT_EQ(log().find("drop event!", mark), std::string::npos) << "a drop reached the program";
    backToTheCanvas();

    // The Modes page (Ctrl+2) takes a dropped shape file: the Custom mode loads it, without an
    // alert.
    showPage("Ctrl+2", key("ctrl+2"));
    mark = log().size();
    EXPECT_TRUE(dragFromAnotherProgram(source, shape, middle(panelRect()), "Loading custom drawer shape named " + shape));
    EXPECT_EQ(log().find("ALERT:", mark), std::string::npos) << "the dropped shape was refused";

    // The Texture page, picked on its tab straight after the drop, with texturing switched on
    // takes a dropped picture into the palette cell it is dropped on, the second one.
    const QPoint panelAt = panelRect().topLeft();
    showPage("The Texture tab", [&] { clickAt(panelAt + QPoint(256, 28)); });
    const QPoint enabledBox = panelAt + QPoint(16, 54);
    EXPECT_TRUE(waitFor([&] { return brightness(enabledBox) > 230 && blueness(enabledBox) < 20; }))
        << "the Texture page's unticked \"Enabled\" box is not where it belongs";
    clickAt(enabledBox);
    EXPECT_TRUE(waitFor([&] { return blueness(enabledBox) > 60; })) << "texturing was not switched on";
    // The pointer has left the panel: the keyboard is the canvas's again.
    EXPECT_TRUE(waitFor([&] { return keyboardWithMain(); })) << where();
    mark = log().size();
    EXPECT_TRUE(dragFromAnotherProgram(source, picture, panelAt + QPoint(100, 103), "dropped " + picture + " at 0, 1"));
    EXPECT_EQ(log().find("ALERT:", mark), std::string::npos) << "the dropped picture was refused";

    // Back in the program, the keyboard is the canvas's again.
    backToTheCanvas();
    EXPECT_EQ(log().find("Remake floating window!", log().find("exec...")), std::string::npos);

    if (HasFailure()) {
        const std::string text = log();
        std::cout << "The program's log, to its end:\n" << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }
    reader.reset();
    // The keys go to the window that has the keyboard: the program's main window.
    EXPECT_TRUE(waitFor([&] { return keyboardWithMain(); })) << where();
    EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
    const zt::ProcessResult r = child->wait(kTimeout);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The window and its panel under every window manager, metacity included: it refuses focus moves
// the user did not ask for, as the big desktops do.
//
// A start costs an X server, a window manager, the program's start-up and its quit. The tests
// that need nothing of the program but its window share one run of it for each window manager:
// the first of them starts it, each next one goes on where the one before left it, one that
// fails ends it (the next starts it again), and the end of the suite quits it. A test that needs
// a real file dialog has a run of its own: the shared program answers its file dialogs unseen.
class PanelAndDialogsUnderAWindowManager : public PanelUnderAWindowManager {
protected:
    PanelAndDialogsUnderAWindowManager() : PanelUnderAWindowManager(placeOfThisTest()) {}

    void SetUp() override {
        if (!sharesTheRun() || !runs()[manager()].program) {
            PanelUnderAWindowManager::SetUp();
            return;
        }
        blackbox::Rig::SetUp();
        env["ZONELS_AUTO_ANSWER"] = "no";
        mainId = runs()[manager()].mainId;
        panelId = runs()[manager()].panelId;
    }
    void TearDown() override {
        if (!sharesTheRun()) {
            PanelUnderAWindowManager::TearDown();
            return;
        }
        reader.reset();
        if (!HasFailure()) return;
        const std::string text = log();
        std::cout << "The program's log, to its end:\n" << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
        SharedRun& run = runs()[manager()];
        if (run.program) {
            run.program->kill(SIGTERM);
            run.program->wait(kTimeout);
        }
        runs().erase(manager());
    }
    // Quits the shared runs with Ctrl+Q, as a user does: their edits are discarded at the question.
    static void TearDownTestSuite() {
        for (auto& [manager, run] : runs()) {
            if (!run.program) continue;
            EXPECT_EQ(zt::runProcess("/usr/bin/xdotool", {"key", "ctrl+q"}, {{"DISPLAY", run.place->display.name()}}, 30000)
                          .exitCode,
                      0);
            const zt::ProcessResult r = run.program->wait(kTimeout);
            EXPECT_EQ(r.exitCode, 0) << manager << ": " << r.err;
        }
        runs().clear();
    }

    // The shared run's program, started without the tips when this test is its first.
    std::unique_ptr<zt::ChildProcess>& sharedProgram() {
        SharedRun& run = runs()[manager()];
        if (!run.program) {
            // The export's file dialog answers with a picture's name at each opening.
            std::string answers;
            for (int opening = 0; opening < 10; ++opening) answers += root.path() + "/export.png\n";
            env["ZONELS_FILE_ANSWER"] = answers;
            run.wm = std::move(wm);
            startWithoutTips(run.program);
            run.mainId = mainId;
            run.panelId = panelId;
        }
        return run.program;
    }

private:
    struct SharedRun {
        std::shared_ptr<blackbox::Place> place;
        std::unique_ptr<blackbox::WindowManager> wm;
        std::unique_ptr<zt::ChildProcess> program;
        unsigned long mainId = 0;
        unsigned long panelId = 0;
    };
    // The shared runs, by window manager.
    static std::map<std::string, SharedRun>& runs() {
        static std::map<std::string, SharedRun> kept;
        return kept;
    }
    // The test's own name ("Case/openbox") says whether it shares the run and under which
    // window manager; both are needed before the fixture is made.
    static std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    static std::string manager() { return testName().substr(testName().rfind('/') + 1); }
    static bool sharesTheRun() { return testName().rfind("AfterADialogCloses", 0) != 0; }
    static std::shared_ptr<blackbox::Place> placeOfThisTest() {
        if (!sharesTheRun()) return std::make_shared<blackbox::Place>();
        SharedRun& run = runs()[manager()];
        if (!run.place) run.place = std::make_shared<blackbox::Place>();
        return run.place;
    }
};

TEST_P(PanelAndDialogsUnderAWindowManager, LeavingFullScreenForAnotherProgramKeepsTheWindowMaximisedUnderItsPanel) {
    sharedProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return maximised(mainId) && keyboardWithMain(); })) << where();
    connectReader();
    auto other = std::make_unique<QWidget>();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Tab on the canvas: full screen.
        clickAt(QPoint(700, 500));
        ASSERT_TRUE(waitFor([&] { return keyboardWithMain(); })) << where();
        EXPECT_EQ(xdo({"key", "Tab"}).exitCode, 0);
        ASSERT_TRUE(waitFor([&] { return fullScreen(mainId); })) << "Tab did not enter full screen";

        // Another program to the front: the window leaves full screen, maximised as before, with
        // its panel above it and the other program in front of both.
        const unsigned long otherId = otherProgramInFront(*other, "Other Program");
        ASSERT_NE(otherId, 0u) << where();
        EXPECT_TRUE(waitFor([&] { return !fullScreen(mainId) && maximised(mainId); }))
            << "the window did not come back maximised";
        EXPECT_TRUE(waitFor([&] { return panelAboveMain(); })) << where();
        EXPECT_EQ(active(), otherId) << where();
        const QRect client = clientRect(mainId);
        EXPECT_LE(client.bottom(), 1023) << "the window's bottom edge is off the screen";
        EXPECT_GE(client.width(), 1200) << "the window is not as wide as the screen";
        other->hide();
    }

    // Back in the program, the panel is still above and one Tab enters full screen again.
    clickAt(QPoint(700, 500));
    EXPECT_TRUE(waitFor([&] { return keyboardWithMain() && panelAboveMain(); })) << where();
    EXPECT_EQ(xdo({"key", "Tab"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return fullScreen(mainId); })) << "one Tab did not enter full screen again";
    EXPECT_EQ(xdo({"key", "Tab"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return !fullScreen(mainId) && maximised(mainId); }));
    other.reset();
}

// The keyboard after a window of the program closes while another program was in front: the
// colour dialog's OK, Cancel or close box leaves it with the canvas for good, however the window
// manager answers the closing (openbox can hand it back to the other program after the program
// has taken it: a race, hence the rounds); and a page's dialog closed by its close box leaves it
// where the user then clicks, in a box of the panel.
TEST_P(PanelAndDialogsUnderAWindowManager, AfterADialogClosesTheKeyboardGoesWhereTheUserPutsIt) {
    // The Texture page's Add... opens a real file dialog.
    env.erase("ZONELS_AUTO_ANSWER");
    std::unique_ptr<zt::ChildProcess> child;
    startWithoutTips(child);
    ASSERT_TRUE(waitFor([&] { return maximised(mainId) && keyboardWithMain(); })) << where();
    connectReader();
    auto grab = [](const QRect& r) { return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage(); };
    auto gone = [&](const std::string& title) {
        return waitFor([&] { return xdo({"search", "--onlyvisible", "--name", "^" + title + "$"}).exitCode != 0; });
    };
    auto click = [&](QPoint at) {
        EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}).exitCode, 0);
    };

    // The swatch under the tools and the brush's opacity box above the canvas. The other program
    // is a process of its own: a window of this test process would answer the window manager only
    // while the test waits, which hides the race.
    const QPoint client = clientRect(mainId).topLeft();
    const QPoint swatch = client + blackbox::kForegroundSwatch;
    const QRect opacityBox(client + QPoint(474, 30), QSize(36, 16));
    zt::ChildProcess message("/usr/bin/xmessage", {"-title", "Message", "-geometry", "300x100+60+700", "Another program"},
                             {{"DISPLAY", display.name()}});
    const unsigned long messageId = visibleWindow("Message");
    ASSERT_NE(messageId, 0u) << "xmessage did not start";
    auto messageInFront = [&] {
        EXPECT_EQ(xdo({"windowactivate", std::to_string(messageId)}).exitCode, 0);
        return waitFor([&] { return active() == messageId; });
    };
    // A click that opens the dialog titled `title`; its id once it is in front and the program
    // has seen it take the keyboard. The user goes to another program only after that: until
    // the program has handled the dialog's showing it may still bring the dialog to the front
    // (the toolkit asks the window manager to activate a modal dialog once its window is on the
    // screen, and to move the keyboard from a window the dialog blocks to the dialog).
    auto openDialog = [&](QPoint at, const std::string& title) -> unsigned long {
        const std::size_t mark = log().size();
        click(at);
        const unsigned long id = visibleWindow(title);
        if (id == 0) return 0;
        const bool inFront = waitFor([&] {
            return log().find("The keyboard went to \"" + title + "\"", mark) != std::string::npos && active() == id;
        });
        EXPECT_TRUE(inFront) << title << " did not take the keyboard; " << where();
        return inFront ? id : 0;
    };
    // Openbox, where the race shows, gets two rounds of each way of closing the dialog; the others
    // get one. (Metacity refuses the program's request for the keyboard unless it carries the time
    // of the close box's click, which the window manager saw itself.)
    const char* const closings[] = {"Cancel", "OK", "the close box"};
    const int rounds = GetParam() == "openbox" ? 6 : 3;
    for (int round = 0; round < rounds; ++round) {
        const std::string closing = closings[round % 3];
        SCOPED_TRACE(closing + ", round " + std::to_string(round));
        const std::size_t mark = log().size();
        const unsigned long dialog = openDialog(swatch, "Select Color");
        ASSERT_NE(dialog, 0u) << "the swatch did not open the colour dialog";
        ASSERT_GT(clientRect(dialog).width(), 400) << "the colour dialog is not where it was";
        // The dialog's buttons: OK, then Cancel.
        QPoint button = closeBox(dialog);
        if (closing != "the close box") {
            const std::vector<QRect> row = buttonRow(dialog);
            ASSERT_EQ(row.size(), 2u) << "the colour dialog does not show its two buttons";
            button = (closing == "OK" ? row.front() : row.back()).center();
        }
        ASSERT_TRUE(messageInFront()) << where();
        // At a person's pace: a moment passes before the click, and the next key comes a while
        // after it, once the window manager has answered the closing (a test that clicks at once,
        // rests the pointer on the button first, or looks at the screen all the while shifts the
        // timing and hides the race).
        EXPECT_EQ(xdo({"sleep", "0.5", "mousemove", "--sync", std::to_string(button.x()), std::to_string(button.y()),
                       "click", "1", "sleep", "1.5"})
                      .exitCode,
                  0);
        ASSERT_TRUE(gone("Select Color")) << "the colour dialog did not close";
        // OK keeps the colour; Cancel and the close box reject the dialog.
        EXPECT_EQ(log().find("Color Rejected!", mark) == std::string::npos, closing == "OK")
            << "the dialog was not closed by " << closing;
        EXPECT_TRUE(waitFor([&] { return keyboardWithMain(); }, 5000)) << where();
        // "5" reaches the canvas: the brush's opacity is 50 %; "0" makes it full again.
        const QImage fullOpacity = grab(opacityBox);
        EXPECT_EQ(xdo({"key", "5"}).exitCode, 0);
        EXPECT_TRUE(waitFor([&] { return grab(opacityBox) != fullOpacity; }, 5000)) << "5 did not set the opacity";
        EXPECT_EQ(xdo({"key", "0"}).exitCode, 0);
        EXPECT_TRUE(waitFor([&] { return grab(opacityBox) == fullOpacity; })) << "0 did not set the opacity";
        if (HasFatalFailure()) break;
    }

    // The Texture page with texturing on; Add... opens the file dialog.
    const QPoint panelAt = panelRect().topLeft();
    click(panelAt + QPoint(256, 28));
    const QPoint enabledBox = panelAt + QPoint(16, 54);
    ASSERT_TRUE(waitFor([&] { return brightness(enabledBox) > 230 && blueness(enabledBox) < 20; }))
        << "the Texture page's unticked \"Enabled\" box is not where it belongs";
    click(enabledBox);
    ASSERT_TRUE(waitFor([&] { return blueness(enabledBox) > 60; })) << "texturing was not switched on";
    const QPoint rotationBox = panelAt + QPoint(246, 231);
    const unsigned long files = openDialog(panelAt + QPoint(231, 151), "Load Texture");
    ASSERT_NE(files, 0u) << "Add... opened no file dialog";
    // Another program in front; the dialog closed by its title bar's close box.
    ASSERT_TRUE(messageInFront()) << where();
    click(closeBox(files));
    ASSERT_TRUE(gone("Load Texture")) << "the close box did not close the dialog";
    // A click into the Rotation box, Ctrl+A, 30 and Tab: the box takes them, not the canvas.
    click(rotationBox);
    EXPECT_TRUE(waitFor([&] { return active() == panelId && focused() == panelId; })) << where();
    const QImage opacityBefore = grab(opacityBox);
    EXPECT_EQ(xdo({"key", "--delay", "80", "ctrl+a"}).exitCode, 0);
    EXPECT_EQ(xdo({"type", "--delay", "80", "30"}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "Tab"}).exitCode, 0);  // a typed number is taken once confirmed
    EXPECT_TRUE(waitFor([&] { return log().find("Rotation:  30.00") != std::string::npos; }, 5000))
        << "the Rotation box did not take 30";
    EXPECT_EQ(grab(opacityBox), opacityBefore) << "the digits reached the canvas";
    EXPECT_EQ(active(), panelId) << where();
    EXPECT_EQ(focused(), panelId) << where();

    message.kill(SIGTERM);
    message.wait(kTimeout);
    reader.reset();
    if (HasFailure()) {
        const std::string text = log();
        std::cout << "The program's log, to its end:\n" << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }
    // The edits would be met by the save question: a quit signal ends the program.
    child->kill(SIGTERM);
    EXPECT_EQ(child->wait(kTimeout).exitCode, 0);
}

// Every dialog opens again where it was when it closed: its frame, as the window manager has it,
// is where it was at the first opening (not centred anew with another guess at the frame's size,
// nor a title bar higher under metacity) or where the user dragged it by its title bar. A click
// on the swatch while the colour dialog shows brings it to the front where it is. And the About
// screen shows above the panel.
TEST_P(PanelAndDialogsUnderAWindowManager, DialogsOpenAgainWhereTheyClosedAndAboutShowsAboveThePanel) {
    sharedProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return maximised(mainId) && keyboardWithMain(); })) << where();
    const QRect main = clientRect(mainId);

    // Opens the dialog titled `title` with `open`; its id once it is in front.
    const auto openDialog = [&](const std::function<void()>& open, const std::string& title) -> unsigned long {
        EXPECT_TRUE(waitFor([&] { return keyboardWithMain(); })) << where();
        open();
        const unsigned long id = visibleWindow(title);
        EXPECT_TRUE(id != 0 && waitFor([&] { return active() == id; }))
            << title << " did not come to the front; " << where();
        return id;
    };
    const auto closeDialog = [&](const std::string& title) {
        EXPECT_EQ(xdo({"key", "Escape"}).exitCode, 0);
        EXPECT_TRUE(waitFor([&] { return xdo({"search", "--onlyvisible", "--name", "^" + title + "$"}).exitCode != 0; }))
            << "Escape did not close " << title;
    };
    const auto exportOptions = [&] { EXPECT_EQ(xdo({"key", "ctrl+e"}).exitCode, 0); };
    const auto visibleWindows = [&] {
        const std::string out = xdo({"search", "--onlyvisible", "--name", ".*"}).out;
        return std::count(out.begin(), out.end(), '\n');
    };
    const auto adjustColors = [&] {
        // The File menu by a click, then Edit > Adjust Colors..., next to last in its menu.
        const auto before = visibleWindows();
        clickAt(main.topLeft() + QPoint(20, 10));
        EXPECT_TRUE(waitFor([&] { return visibleWindows() > before; })) << "the File menu did not open";
        EXPECT_EQ(xdo({"key", "--delay", "120", "Right", "Up", "Up", "Return"}).exitCode, 0);
    };
    // The foreground swatch at the foot of the tool bar opens the colour dialog.
    const QPoint swatch = main.topLeft() + blackbox::kForegroundSwatch;
    const auto colourDialog = [&] { clickAt(swatch); };

    struct Case {
        std::string title;
        std::function<void()> open;
    };
    const Case exportCase{"Export", exportOptions}, colourCase{"Select Color", colourDialog};
    for (const Case& c : {exportCase, Case{"Adjustments", adjustColors}, colourCase}) {
        SCOPED_TRACE(c.title);
        QPoint first;
        for (int opening = 1; opening <= 3; ++opening) {
            const unsigned long id = openDialog(c.open, c.title);
            ASSERT_NE(id, 0ul);
            const QPoint frame = settledFrame(id);
            if (opening == 1) first = frame;
            EXPECT_EQ(frame, first) << "opening " << opening;
            closeDialog(c.title);
        }
    }

    // Dragged by its title bar, a dialog opens again where the user left it: the export options,
    // a modal dialog, and the colour dialog, which three clicks on the swatch while it shows leave
    // where it is.
    const auto swatchClicks = [&] {
        std::size_t clicks = 0;
        for (std::size_t at = log().find("clicked color box"); at != std::string::npos;
             at = log().find("clicked color box", at + 1))
            ++clicks;
        return clicks;
    };
    for (const Case& c : {exportCase, colourCase}) {
        SCOPED_TRACE(c.title + ", dragged");
        unsigned long id = openDialog(c.open, c.title);
        ASSERT_NE(id, 0ul);
        const QPoint before = settledFrame(id);
        dragByTheTitleBar(id, QPoint(120, 90));
        ASSERT_TRUE(waitFor([&] {
            const std::optional<QPoint> now = framePlace(id);
            return now && *now != before;
        })) << "the drag did not move " << c.title;
        const QPoint moved = settledFrame(id);
        EXPECT_GT((moved - before).manhattanLength(), 100) << "the drag moved " << c.title << " too little";
        if (c.title == colourCase.title) {
            for (int click = 1; click <= 3; ++click) {
                const std::size_t done = swatchClicks();
                clickAt(swatch);
                EXPECT_TRUE(waitFor([&] { return swatchClicks() > done && active() == id; }))
                    << "the click on the swatch did not bring the dialog to the front; " << where();
                EXPECT_EQ(settledFrame(id), moved) << "click " << click << " on the swatch";
            }
        }
        closeDialog(c.title);
        id = openDialog(c.open, c.title);
        ASSERT_NE(id, 0ul);
        EXPECT_EQ(settledFrame(id), moved) << "not where it was dragged to";
        closeDialog(c.title);
    }
    EXPECT_TRUE(waitFor([&] { return keyboardWithMain(); })) << where();

    // The logo opens the About screen, a splash window above everything of the program.
    clickAt(main.topLeft() + QPoint(16, 40));
    unsigned long about = 0;
    ASSERT_TRUE(waitFor([&] {
        for (unsigned long id : stacking())
            if (xprop({"-id", std::to_string(id), "_NET_WM_WINDOW_TYPE"}).find("_NET_WM_WINDOW_TYPE_SPLASH") !=
                std::string::npos)
                about = id;
        return about != 0;
    })) << "the About screen did not show";
    EXPECT_TRUE(waitFor([&] {
        const std::vector<unsigned long> order = stacking();
        return !order.empty() && order.back() == about;
    })) << "the About screen is not on top; " << where();
    EXPECT_TRUE(panelAboveMain()) << where();
    EXPECT_EQ(xdo({"key", "Escape"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return active() == mainId; })) << where();
}

// Space held through a click on the panel: the panel takes the keyboard and gives it back to the
// canvas as the pointer leaves it, and the drag that follows pans the picture (its top edge moves
// with the pointer) and paints nothing, as before the click.
TEST_P(PanelAndDialogsUnderAWindowManager, SpaceHeldThroughAClickOnThePanelPansTheCanvas) {
    sharedProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return maximised(mainId) && keyboardWithMain(); })) << where();
    const QRect main = clientRect(mainId);
    // The drag, away from the cells the tests before painted; a column through its start crosses
    // the picture's top edge below the tool bar.
    const QPoint from = main.topLeft() + QPoint(330, 620), by(60, 90), to = from + by;
    const QRect column(from.x(), main.top() + 70, 1, 500);
    const QRect path = QRect(from, to).adjusted(-40, -40, 40, 40);
    // Where the picture starts down the column: the first pixel unlike the background above it.
    const auto pictureEdge = [&]() -> int {
        const QImage shown = blackbox::grabScreen(display.name(), column);
        if (shown.isNull()) return -1;
        const int background = qGray(shown.pixel(0, 0));
        for (int y = 1; y < shown.height(); ++y)
            if (std::abs(qGray(shown.pixel(0, y)) - background) > 20) return column.top() + y;
        return -1;
    };
    // Pixels of a painted cell (black at full opacity) along the drag.
    const auto paintedAlongThePath = [&] {
        const QImage shown = blackbox::grabScreen(display.name(), path);
        int painted = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) < 12) ++painted;
        return shown.isNull() ? -1 : painted;
    };
    // The picture as the program shows it at the window's size: found, and unchanged for a moment.
    int edge = -1;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] {
        const int now = pictureEdge();
        if (now != edge) since = std::chrono::steady_clock::now();
        edge = now;
        return edge > column.top() && std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(300);
    })) << "the column does not cross the picture's top edge";
    ASSERT_LT(edge + by.y(), column.bottom());
    ASSERT_EQ(paintedAlongThePath(), 0) << "cells along the drag are painted already";

    const QPoint modesTab = panelRect().topLeft() + QPoint(75, 28);
    const auto moveTo = [](QPoint p) {
        return std::vector<std::string>{"mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y())};
    };
    const auto then = [](std::vector<std::string> steps, const std::vector<std::string>& more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    const std::size_t mark = log().size();
    // Space held over the canvas, then a click on the panel's Modes tab, at a person's pace.
    EXPECT_EQ(xdo(then(then(then(moveTo(from), {"sleep", "0.3", "keydown", "space", "sleep", "0.3"}), moveTo(modesTab)),
                       {"sleep", "0.3", "click", "1"}))
                  .exitCode,
              0);
    struct LetGo {
        std::function<void()> go;
        ~LetGo() { go(); }
    } letGo{[this] { xdo({"keyup", "space"}); }};  // whatever fails
    EXPECT_TRUE(waitFor([&] { return log().find("The keyboard went to \"\"", mark) != std::string::npos; }))
        << "the panel did not take the keyboard; " << where();
    // Back on the canvas, Space still held: a drag in a few steps, then Space let go.
    std::vector<std::string> drag = then(moveTo(from), {"sleep", "0.5", "mousedown", "1"});
    for (int step = 1; step <= 3; ++step) drag = then(then(drag, {"sleep", "0.15"}), moveTo(from + by * step / 3));
    EXPECT_EQ(xdo(then(drag, {"sleep", "0.2", "mouseup", "1", "sleep", "0.2", "keyup", "space"})).exitCode, 0);
    // The drag shown to its end (a pan on its way is shown step by step), or a cell painted.
    EXPECT_TRUE(waitFor([&] { return std::abs(pictureEdge() - (edge + by.y())) <= 3 || paintedAlongThePath() != 0; },
                        30000))
        << "the drag did not pan the picture to its end, nor did it paint";
    EXPECT_NEAR(pictureEdge(), edge + by.y(), 3) << "the drag did not pan the picture with the pointer";
    EXPECT_EQ(paintedAlongThePath(), 0) << "the drag painted";
    EXPECT_TRUE(waitFor([&] { return keyboardWithMain(); })) << where();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PanelAndDialogsUnderAWindowManager,
                         ::testing::Values("openbox", "xfwm4", "metacity"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(WindowManagers, PanelUnderAWindowManager, ::testing::Values("openbox", "xfwm4"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
