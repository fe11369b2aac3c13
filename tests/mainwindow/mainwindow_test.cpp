// The main window in-process, one window for the whole program under Xvfb: the menus and their
// shortcuts, the tool keys from the settings, the tick on a clock of the test's own, focus loss
// and return with the colour dialog, the event filter while the About screen shows, the
// dispatcher's commands, the handlers and launchers, and the images the form names.
#include "core/render_fixture.h"

#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/QTFileDownloader.h"
#include "foundation/Settings.h"
#include "foundation/UtilPlatform.h"
#include "mainwindow/AwesomeScreen.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ScreenFit.h"
#include "mainwindow/WindowFixture.h"
#include "panels/ColorAdjustmentDialog.h"
#include "panels/ExportDialog.h"
#include "panels/FeedbackForm.h"
#include "panels/PrefsWidget.h"
#include "panels/RQColorDialog.h"
#include "panels/ProTipsWindow.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QCursor>
#include <QGestureEvent>
#include <QImage>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPinchGesture>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace {

using rt::app;

// Titles of the Edit menu right after construction and after the first three ticks.
std::vector<QString> gEditTitles;

// Seconds, as returned by the clock that SetUpTestSuite installs. It is a global because that
// lambda captures nothing. The value carries over from one test to the next, so a test either sets
// its own times or steps on from whatever is there.
float gNow = 0.0f;

using wt::window;

// Fixture around the one main window. The window is made once and outlives the single test, so
// whatever a test changes on it, on the core or in the settings is still there for the next one.
// That is why many tests end by putting things back.
class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // FocusedWindow inherits this function, and the test framework runs it once more for that
        // suite. The early return keeps the program at one window.
        if (window()) return;
        // The focus tests move the keyboard between windows: on an X server of its own nothing
        // else takes it, and a returning user gets no start-up windows.
        ASSERT_TRUE(wt::useOwnDisplay()) << "Xvfb did not start";
        wt::returningUser();
        std::string why;
        // A failed start leaves window() null, and SetUp then fails each test with a message
        // instead of letting it use a missing window.
        if (!zt::application(&why)) return;
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        window() = new MainWindow(nullptr);
        MainWindow* w = window();
        // Installed on the application, not on one widget, so the window's filter sees events
        // meant for any object, the canvas included. The About screen and key count tests depend
        // on it.
        qApp->installEventFilter(w);
        // The Edit menu's title before the event loop and at each of the first three ticks.
        MainWindow::setClock([] { return gNow; });
        // This makes four titles in all: one before any tick and one after each of the three
        // ticks. They have to be taken here, because later ticks would already have passed the
        // third and the early titles could not be seen any more.
        gEditTitles.push_back(w->ui->menuEdit->title());
        for (int i = 0; i < 3; ++i) {
            w->tick();
            gEditTitles.push_back(w->ui->menuEdit->title());
        }
        w->show();
        // The canvas becomes valid only once its OpenGL context exists, and that needs the window
        // to be shown. Tests that grab its picture rely on this wait.
        wt::waitFor([w] { return w->getGLWidget()->isValid(); });
    }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        // Length of the session log as the test starts, so that logged() leaves out what earlier
        // tests wrote. A test that looks at one step alone moves the mark forward itself.
        mark = Loggin::instance().sessionLog.size();
        // Set again for each test because the flatten test changes the answer to "cancel" and then
        // to "yes".
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        rt::writeSettings("");
    }

    // Copies the log from the mark to its end. The log must not get shorter during a test: substr
    // throws when the mark lies past the end.
    std::string logged() const { return Loggin::instance().sessionLog.substr(mark); }

    MainWindow* w = nullptr;
    std::size_t mark = 0;
};

// ---- Menus, actions and shortcuts ----------------------------------------------------------------

struct Entry {
    // The three pointers do not own their text. In the expected tables they point at literals, in
    // the result of entriesOf at strings kept in its static storage.
    const char* object;  // "-" for a separator
    const char* text;
    const char* shortcut;
};

// Reads a menu into the same form as the expected tables, so that the two can be compared entry by
// entry.
std::vector<Entry> entriesOf(QMenu* menu) {
    std::vector<Entry> out;
    static std::vector<std::string> storage;
    // The entries keep c_str() pointers into this vector, and a reallocation would leave them
    // dangling. The room is therefore reserved up front. Each action takes three strings, so the
    // 46 actions of the four menus need 138 of the 10000 places. Many more calls would need
    // another way of keeping the text.
    storage.reserve(10000);
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out.push_back({"-", "", ""});
            continue;
        }
        // The action that opens a submenu is known by the submenu's name, which is how
        // menuOpen_Recent comes to stand in the File table.
        const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
        storage.push_back(name.toStdString());
        const char* object = storage.back().c_str();
        storage.push_back(a->text().toStdString());
        const char* text = storage.back().c_str();
        // The portable form does not depend on language or platform, so the tables can spell keys
        // as "Ctrl+Shift+S".
        storage.push_back(a->shortcut().toString(QKeySequence::PortableText).toStdString());
        out.push_back({object, text, storage.back().c_str()});
    }
    return out;
}

// Compares order, object names, texts and shortcuts. The size check comes first and ends the
// function on a mismatch, since the loop uses one index for both lists.
void expectMenu(QMenu* menu, const std::vector<Entry>& expected) {
    const std::vector<Entry> got = entriesOf(menu);
    ASSERT_EQ(got.size(), expected.size()) << menu->title().toStdString();
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_STREQ(got[i].object, expected[i].object) << "entry " << i << " of " << menu->title().toStdString();
        // For a separator the "-" is all there is to compare.
        if (std::string(expected[i].object) == "-") continue;
        EXPECT_STREQ(got[i].text, expected[i].text) << expected[i].object;
        EXPECT_STREQ(got[i].shortcut, expected[i].shortcut) << expected[i].object;
    }
}

TEST_F(Window, MenusHoldTheirActionsInOrderWithTextsAndShortcuts) {
    Ui_MainWindow* ui = w->ui;
    std::vector<std::string> order;
    for (QAction* a : ui->menuBar->actions()) order.push_back(a->menu()->objectName().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"menuFile", "menuEdit", "menuView", "menuHelp"}));

    expectMenu(ui->menuFile, {{"actionNoo", "New", "Ctrl+N"},
                              {"actionOpen", "Open...", "Ctrl+O"},
                              {"actionExample_Files", "Example Files...", ""},
                              {"menuOpen_Recent", "Open Recent", ""},
                              {"-", "", ""},
                              {"actionSave", "Save", "Ctrl+S"},
                              {"actionSave_Ass", "Save As...", "Ctrl+Shift+S"},
                              {"actionExport", "Export...", "Ctrl+E"},
                              {"actionExport_Again", "Export Again", "Ctrl+Shift+E"},
                              {"actionImport_Canvas_Image", "Import Canvas Image...", ""},
                              {"actionQuick_Export", "Quick Export", "Meta+Ctrl+E"},
                              {"actionImport_Image", "Import Image...", "Ctrl+Alt+I"},
                              {"actionAbout_Zonels", "About Zonels", ""},
                              {"actionPreferences", "Preferences...", ""},
                              {"-", "", ""},
                              {"actionQuit", "Quit", "Ctrl+Q"},
                              {"actionClose_Window", "Close Window", "Ctrl+W"}});
    expectMenu(ui->menuEdit, {{"actionUndoo", "Undo", "Ctrl+Z"},
                              {"actionRedoo", "Redo", "Ctrl+Shift+Z"},
                              {"-", "", ""},
                              {"actionCut", "Cut", "Ctrl+X"},
                              {"actionCopy", "Copy", "Ctrl+C"},
                              {"actionPaste", "Paste", "Ctrl+V"},
                              {"actionSelect_All", "Select All", "Ctrl+A"},
                              {"actionSelect_None", "Select None", "Ctrl+D"},
                              {"actionInvert_Selection", "Invert Selection", "Ctrl+Shift+I"},
                              {"actionInvert", "Invert", "Ctrl+I"},
                              {"-", "", ""},
                              {"actionFill", "Fill", "Ctrl+F"},
                              {"actionHFlip", "Flip Horizontally", ""},
                              {"actionVFlip", "Flip Vertically", ""},
                              {"-", "", ""},
                              {"actionFlattenCanvas", "Flatten To Canvas Image...", ""},
                              {"actionAdjustColors", "Adjust Colors...", ""},
                              {"actionFlattenTransparency", "Flatten Transparency", ""}});
    expectMenu(ui->menuView, {{"actionZoom_In", "Zoom In", "Ctrl+="},
                              {"actionZoom_Out", "Zoom Out", "Ctrl+-"},
                              {"actionZoom_Standard", "Zoom Standard", "Ctrl+0"},
                              {"actionGrid", "Grid", "O"},
                              {"-", "", ""},
                              {"actionColorPicker", "Color Picker", "Ctrl+1"},
                              {"actionModes", "Modes and Shapes", "Ctrl+2"},
                              {"actionGlow", "Glow", "Ctrl+3"},
                              {"actionDocSettings", "Document Settings", "Ctrl+4"},
                              {"actionTexturing", "Texturing", "Ctrl+5"},
                              {"actionShow_Histogram", "Show Histogram", ""}});
    expectMenu(ui->menuHelp, {{"actionZonels_Tips", "Zonels Tips", ""},
                              {"actionZonels_Support", "Zonels Support Website", ""},
                              {"actionOakrim_Studios_Website", "Oakrim Studios Website", ""},
                              {"actionReveal_Log_File", "Reveal Log File", ""},
                              {"actionSubmitFeedback", "Send Feedback/Bug Report", ""},
                              {"actionLegal_Stuff", "Legal Stuff...", ""}});

    // Open Recent: ten entries (hidden while empty), a rule, and Clear.
    const QList<QAction*> recent = ui->menuOpen_Recent->actions();
    // A hard check, because the lines below index up to 11.
    ASSERT_EQ(recent.size(), 12);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(recent[i], w->mRecentFileActions[i]);
        EXPECT_FALSE(recent[i]->isVisible());
    }
    EXPECT_TRUE(recent[10]->isSeparator());
    EXPECT_EQ(recent[11], ui->actionClearRecents);
    EXPECT_TRUE(ui->actionClearRecents->isVisible());

    // Quick Export is hidden (and with it its shortcut); the style-sheet actions are disabled.
    EXPECT_FALSE(ui->actionQuick_Export->isVisible());
    EXPECT_FALSE(ui->actionSave_Stylesheet->isEnabled());
    EXPECT_FALSE(ui->actionReload_Stylesheet->isEnabled());
    EXPECT_TRUE(ui->actionGrid->isCheckable());
    EXPECT_TRUE(ui->actionShow_Histogram->isCheckable());
    EXPECT_FALSE(ui->actionShow_Histogram->isChecked());

    // Only the zoom and grid shortcuts work from every window of the application.
    const std::set<QAction*> appWide = {ui->actionZoom_In, ui->actionZoom_Out, ui->actionZoom_Standard, ui->actionGrid};
    for (QAction* a : w->findChildren<QAction*>()) {
        if (a->objectName().isEmpty()) continue;
        EXPECT_EQ(a->shortcutContext(), appWide.count(a) ? Qt::ApplicationShortcut : Qt::WindowShortcut)
            << a->objectName().toStdString();
    }
}

// Reads only what SetUpTestSuite recorded: entry 0 is from before any tick, entries 1 and 2 follow
// the first two ticks, and entry 3 follows the third, where the title changes.
TEST_F(Window, EditMenuIsRetitledAtTheThirdTick) {
    EXPECT_EQ(gEditTitles, (std::vector<QString>{"NotEdit", "NotEdit", "NotEdit", "Edit"}));
}

TEST_F(Window, StartsUntitledWithThePaintToolAndTheWindowAsColourTarget) {
    // Qt shows the modified mark in place of "[*]", but windowTitle() returns the text with the
    // placeholder still in it.
    EXPECT_EQ(w->windowTitle(), "Zonels - Untitled[*]");
    EXPECT_EQ(MainWindow::getMW(), w);
    EXPECT_EQ(DrawerHost::colorTarget(), w);
    EXPECT_EQ(DrawerHost::colorDialog(), static_cast<QColorDialog*>(w->mColorDialog));
    EXPECT_EQ(w->mForegroundButton, w->ui->mColorButton);
    EXPECT_EQ(w->mActiveColorButton, w->ui->mColorButton);
    EXPECT_EQ(w->mBackgroundButton, w->ui->mBGColorButton);
    EXPECT_EQ(w->mCurrentFileName, "Untitled.znl");
    EXPECT_TRUE(w->ui->mPaintButton->isChecked());
    EXPECT_EQ(app().mTool, ZonelApp::Paint);
    EXPECT_TRUE(w->acceptDrops());
    // The foreground swatch lies over the background swatch.
    const QObjectList swatches = w->ui->ColorsFrame->children();
    // Qt stacks sibling widgets in the order of the child list, so the higher index is the one on
    // top.
    EXPECT_LT(swatches.indexOf(w->ui->mBGColorButton), swatches.indexOf(w->ui->mColorButton));
}

// ---- Tool keys from the settings -----------------------------------------------------------------

struct KeyedControl {
    // Name of the key in the settings file.
    const char* key;
    // Start of the expected tool tip, before the key in brackets. It is empty for the grid, whose
    // tip sits on a separate button and begins with "Toggle Grid".
    const char* whatsThis;
    const char* formKey;  // the form's own shortcut
};
// The position of a row matters: the three lambdas in the test below pick their control by this
// index. Row 1, the grid, is the odd one, with its shortcut on an action and its tip on
// mGridButton. A new row needs a matching place in all three lambdas and in the loop's limit of 9.
const KeyedControl kKeyed[] = {
    {"FillToolKey", "Fill", "G"},        {"ToggleGridKey", "", "O"},         {"ColorPickerKey", "Foreground Color", ""},
    {"ColorDropKey", "Color Drop", ""},  {"OutlineToolKey", "Outline Paint", "Shift+G"},
    {"BrushToolKey", "Brush", "B"},      {"LineToolKey", "Line", "L"},      {"MarqueeToolKey", "Marquee Selection", "M"},
    {"ZoomToolKey", "Zoom", "Z"},
};

struct KeyCase {
    const char* line;  // the settings line; null for an absent key
    bool applies;      // the value names a key
};
// A plain key, a key with a modifier, a key present without a value, no line at all, and a value
// that names no key. Only the last one should also bring a warning.
const KeyCase kKeyCases[] = {{"B", true}, {"Ctrl+B", true}, {"", false}, {nullptr, false}, {"Ctrl+Nonsense", false}};

// Runs each of the nine controls through the five values, 45 combinations. Each time it sets the
// form's key, loads one settings line, calls updateShortcuts, and checks the shortcut, the tip and
// the log.
TEST_F(Window, ToolKeysFromTheSettingsSetShortcutsAndToolTips) {
    Ui_MainWindow* ui = w->ui;
    auto shortcutOf = [&](int i) -> QKeySequence {
        switch (i) {
        case 0: return ui->mFillButton->shortcut();
        case 1: return ui->actionGrid->shortcut();
        case 2: return ui->mColorButton->shortcut();
        case 3: return ui->mColorDropButton->shortcut();
        case 4: return ui->mGridPaintButton->shortcut();
        case 5: return ui->mPaintButton->shortcut();
        case 6: return ui->mLineButton->shortcut();
        case 7: return ui->mRectSelectButton->shortcut();
        default: return ui->mZoomButton->shortcut();
        }
    };
    auto tipOf = [&](int i) -> QString {
        // The empty place at index 1 keeps the buttons in step with kKeyed. It is never followed,
        // because index 1 is answered from mGridButton.
        QAbstractButton* buttons[] = {ui->mFillButton, nullptr, ui->mColorButton, ui->mColorDropButton,
                                      ui->mGridPaintButton, ui->mPaintButton, ui->mLineButton, ui->mRectSelectButton,
                                      ui->mZoomButton};
        return i == 1 ? ui->mGridButton->toolTip() : buttons[i]->toolTip();
    };
    // Puts the form's own shortcut back before each case. Without it a key applied by the case
    // before would remain, and the cases where nothing applies could not be told from a wrong
    // change.
    auto resetToForm = [&](int i) {
        const QKeySequence k(QString::fromLatin1(kKeyed[i].formKey));
        QAbstractButton* buttons[] = {ui->mFillButton, nullptr, ui->mColorButton, ui->mColorDropButton,
                                      ui->mGridPaintButton, ui->mPaintButton, ui->mLineButton, ui->mRectSelectButton,
                                      ui->mZoomButton};
        if (i == 1)
            ui->actionGrid->setShortcut(k);
        else
            buttons[i]->setShortcut(k);
    };

    for (int i = 0; i < 9; ++i) {
        for (const KeyCase& c : kKeyCases) {
            const std::string what = std::string(kKeyed[i].key) + " = " + (c.line ? c.line : "(absent)");
            resetToForm(i);
            Settings& settings = Settings::instance();
            // Emptied so that the absent case really has no such key. The line is then parsed
            // straight into the settings object without going through a file.
            settings.values.clear();
            if (c.line) settings.parse(std::string(kKeyed[i].key) + " = " + c.line + "\n");
            // A mark for this one case; logged() would also return the lines of all the cases
            // before it.
            const std::size_t before = Loggin::instance().sessionLog.size();
            w->updateShortcuts();
            const std::string log = Loggin::instance().sessionLog.substr(before);

            const QString value = c.line ? QString::fromLatin1(c.line) : QString();
            // For BrushToolKey, "Ctrl+B" is expected to give Ctrl+B, while the empty, absent and
            // unreadable values leave the form's "B".
            const QKeySequence expectedKey(c.applies ? value : QString::fromLatin1(kKeyed[i].formKey));
            EXPECT_EQ(shortcutOf(i), expectedKey) << what;
            QString tip = QString::fromLatin1(kKeyed[i].whatsThis);
            // With "Ctrl+B" the brush's tip is "Brush (Ctrl+B)", and where nothing applies it is
            // plain "Brush". The grid starts from empty text, so "B" gives " (B)" here and "Toggle
            // Grid (B)" after the next line.
            if (c.applies) tip += " (" + value + ")";
            if (i == 1) tip = "Toggle Grid" + tip;
            EXPECT_EQ(tipOf(i), tip) << what;
            // For an empty or absent value the search text is only "setting tool to ", so any such
            // line in the log fails the case, whatever key it names.
            EXPECT_EQ(log.find("setting tool to " + std::string(c.line ? c.line : "")) != std::string::npos, c.applies)
                << what << log;
            const bool warned = log.find("WARN") != std::string::npos && log.find(kKeyed[i].key) != std::string::npos;
            // The null test comes first because a std::string must not be made from a null
            // pointer.
            EXPECT_EQ(warned, c.line && std::string(c.line) == "Ctrl+Nonsense") << what << log;
        }
    }
    // With the shipped settings: "Brush (B)", and the grid button's "Toggle Grid (O)".
    rt::writeSettings("");
    // This call also brings the shared window back from the last table case to the shipped keys,
    // which later tests then find.
    w->updateShortcuts();
    EXPECT_EQ(ui->mPaintButton->toolTip(), "Brush (B)");
    EXPECT_EQ(ui->mGridButton->toolTip(), "Toggle Grid (O)");
    EXPECT_EQ(ui->mColorButton->shortcut(), QKeySequence("C"));
    EXPECT_EQ(ui->mColorDropButton->shortcut(), QKeySequence("I"));
    // Keys without a settings key keep the form's.
    EXPECT_EQ(ui->mEraseButton->toolTip(), "Erase (E)");
    EXPECT_EQ(ui->mPanButton->toolTip(), "Pan (Space Bar)");
}

// ---- The tick --------------------------------------------------------------------------------------

TEST_F(Window, TickPassesTheElapsedTimeCappedAt40ms) {
    ZonelApp& core = app();
    // With -1 the next tick counts as the first one and has no earlier time to measure from, so it
    // passes 0 and not the 100 seconds on the clock.
    w->mLastTickTime = -1.0f;
    // The second tick comes 0.01 s after the first and passes in full. The third comes 2 s later
    // and is cut to 0.04, so a long stall does not make the core jump.
    const float times[] = {100.0f, 100.01f, 102.01f};
    const float expected[] = {0.0f, 0.01f, 0.04f};
    for (int i = 0; i < 3; ++i) {
        gNow = times[i];
        const float before = core.mTime;
        w->tick();
        // Near 100 a float moves in steps of about 0.000008, so the difference of two clock values
        // is not exactly 0.01. The tolerance covers that.
        EXPECT_NEAR(core.mTime - before, expected[i], 1e-4f) << "tick at " << times[i];
    }
}

TEST_F(Window, TickKeepsTheModifiedMarkInStep) {
    ZonelApp& core = app();
    // Goes through both changes, on and off, twice, and ends at false so that later tests find an
    // unmodified document.
    for (bool modified : {true, false, true, false}) {
        core.mNeedsSave = modified;
        w->tick();
        EXPECT_EQ(w->isWindowModified(), modified);
        EXPECT_EQ(w->windowTitle(), "Zonels - Untitled[*]");
    }
}

TEST_F(Window, TickRequestsPaintsOnlyWhenNeededUnlessAlwaysDoPartialRedraw) {
    ZonelApp& core = app();
    GLWidget* canvas = w->getGLWidget();
    // One tick with nothing to do. It clears the core's redraw flag, the lightup values and the
    // canvas's own flag, moves the clock 10 ms on, and returns whether the tick asked for a paint.
    auto idleTick = [&] {
        core.mNeedsRedraw = false;
        core.mLightupAmount = 0.0f;
        core.mLightupHold = 0.0f;
        canvas->mNeedsPaint = false;
        gNow += 0.01f;
        w->tick();
        return canvas->mNeedsPaint;
    };
    for (int i = 0; i < 20; ++i) idleTick();  // the zoom settles
    EXPECT_FALSE(idleTick());
    // The same idle tick must now ask for a paint, and must stop doing so once the setting is
    // gone. This shows that the setting is read again while the program runs.
    rt::writeSettings("alwaysDoPartialRedraw = true\n");
    EXPECT_TRUE(idleTick());
    rt::writeSettings("");
    EXPECT_FALSE(idleTick());
    // A change in the core is painted.
    core.mNeedsRedraw = true;
    // The steps of idleTick are written out here because the lambda would clear the very redraw
    // request this part is about.
    canvas->mNeedsPaint = false;
    gNow += 0.01f;
    w->tick();
    EXPECT_TRUE(canvas->mNeedsPaint);
}

// The window's minimum on a screen: the form's, less where the free area less the frame is
// smaller.
TEST(ScreenFitSize, TheMinimumGivesWayOnlyWhereTheScreenIsSmaller) {
    // Width and height are worked out separately. On 1024 x 700 with a 19 high frame the width
    // stays 900, and the height becomes 700 - 19 = 681. Where the frame is larger than the area,
    // as with 20 less 40, the result stops at 0 instead of going negative.
    const struct {
        QSize available, frame, expected;
    } cases[] = {
        {{1920, 1080}, {0, 19}, {900, 700}},
        {{1024, 700}, {0, 19}, {900, 681}},
        {{1024, 700}, {0, 0}, {900, 700}},
        {{800, 600}, {8, 30}, {792, 570}},
        {{0, 0}, {0, 19}, {900, 700}},  // no screen known: the form's
        {{20, 20}, {40, 40}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenFit::fitted({900, 700}, c.available, c.frame), c.expected)
            << c.available.width() << " x " << c.available.height();
}

// A window's place within the free area, frame included: moved up and left as far as needed,
// shrunk only where the area is smaller than the window, never below its minimum.
TEST(ScreenFitPlace, TheFramedWindowIsMovedAndShrunkOntoTheFreeArea) {
    // Left, top, right and bottom. The 29 at the top is the title bar, so a client area at y = 29
    // has its frame exactly at the screen's edge.
    const QMargins frame(5, 29, 5, 5);
    const QRect area(0, 0, 1024, 700);
    // Client rectangles leave the frame out. In the second case the height that fits is 700 - 29 -
    // 5 = 666, and the right edge allows x = 1024 - 5 - 924 = 95. In the last case the minimum of
    // 980 x 700 cannot fit in height: y would be 700 - 5 - 700 = -5, and the top edge wins with
    // 29.
    const struct {
        QRect client, expected;
        QSize minimum;
    } cases[] = {
        {{100, 100, 600, 400}, {100, 100, 600, 400}, {0, 0}},      // fits: unchanged
        {{100, 100, 924, 700}, {95, 29, 924, 666}, {900, 600}},   // too tall: shrunk and moved up
        {{100, 100, 924, 600}, {95, 95, 924, 600}, {900, 600}},   // runs off the bottom and right
        {{-50, -20, 600, 400}, {5, 29, 600, 400}, {0, 0}},        // off the top left: back on
        {{100, 100, 924, 700}, {39, 29, 980, 700}, {980, 700}},   // larger minimum: the title bar on the area
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenFit::placed(c.client, frame, area, c.minimum), c.expected)
            << c.client.x() << ", " << c.client.y() << " " << c.client.width() << " x " << c.client.height();
    // An area not at the origin (a panel on the left and top of the screen).
    EXPECT_EQ(ScreenFit::placed({0, 0, 300, 200}, frame, {40, 30, 984, 670}, {0, 0}), QRect(45, 59, 300, 200));
}

// The brush outline follows the real pointer: drawn while it is over the canvas, gone while it
// is over the floating panel, and gone while a modal dialog is open though the pointer stays.
TEST_F(Window, TheBrushOutlineShowsOnlyWhileThePointerIsOverTheCanvas) {
    GLWidget* canvas = w->getGLWidget();
    ZonelApp& core = app();
    w->ui->mPaintButton->click();
    ASSERT_TRUE(wt::waitFor([&] { return wt::shownWhole(w); }));
    ASSERT_TRUE(wt::showPanelPage(0));
    const QPoint centre = canvas->rect().center();
    // The canvas around the pointer's place, as the next paint draws it.
    const auto around = [&] {
        canvas->mNeedsPaint = true;
        const QImage frame = canvas->grabFramebuffer();
        // The grabbed image is in device pixels while the widget's coordinates are not. At a ratio
        // of 2 the 80 x 80 square around the pointer is a 160 x 160 piece of the image.
        const qreal ratio = canvas->devicePixelRatioF();
        return frame.copy(QRect((centre - QPoint(40, 40)) * ratio, QSize(80, 80) * ratio));
    };
    // Moves the pointer and waits until the cursor is reported at that place, so that the next
    // check does not run ahead of the X server. It returns false when that does not happen in
    // time.
    const auto pointerAt = [](QWidget* widget, QPoint at) {
        QTest::mouseMove(widget, at);
        return wt::waitFor([&] { return QCursor::pos() == widget->mapToGlobal(at); });
    };

    // Away from every window of the program (the main window stands at 100, 100).
    QCursor::setPos(2, 2);
    // Guards the assumption of this step: were the window to cover this point, the picture taken
    // next would not be one without the pointer.
    ASSERT_FALSE(w->frameGeometry().contains(QPoint(2, 2)));
    ASSERT_TRUE(wt::waitFor([&] { return !core.mPointerOverCanvas; }));
    // The reference picture without an outline. The later steps compare with it, so nothing else
    // in this part of the canvas may change during the test.
    const QImage plain = around();

    ASSERT_TRUE(pointerAt(canvas, centre));
    ASSERT_TRUE(wt::waitFor([&] { return core.mPointerOverCanvas; })) << "the canvas never heard of the pointer";
    EXPECT_NE(around(), plain) << "no outline under the pointer";

    // Over the floating panel.
    ASSERT_TRUE(pointerAt(w->mFloater, w->mFloater->rect().center()));
    EXPECT_TRUE(wt::waitFor([&] { return !core.mPointerOverCanvas; }));
    EXPECT_EQ(around(), plain) << "the outline stayed while the pointer is over the panel";

    // Back over the canvas, then a modal dialog opens over the window.
    ASSERT_TRUE(pointerAt(canvas, centre));
    ASSERT_TRUE(wt::waitFor([&] { return core.mPointerOverCanvas; }));
    // The outline has to be back first, or the comparison after the dialog opens would pass
    // without showing anything.
    ASSERT_NE(around(), plain);
    QDialog dialog(w);
    dialog.setModal(true);
    dialog.resize(120, 80);
    // The small dialog goes to the window's top left corner, away from the pointer. What takes the
    // outline away is then the modal dialog being open, not the pointer landing on it.
    dialog.move(w->mapToGlobal(QPoint(0, 0)));
    dialog.show();
    ASSERT_TRUE(wt::waitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
    EXPECT_TRUE(wt::waitFor([&] { return !core.mPointerOverCanvas; }));
    EXPECT_EQ(around(), plain) << "the outline stayed while a dialog is open";
    dialog.hide();
    // The panel was brought up by showPanelPage at the start, and later tests share the window.
    w->mFloater->hide();
}

// ---- Focus -----------------------------------------------------------------------------------------

// A window of another client of the X server (a connection of its own), as another program's
// window is to the program.
class AnotherClientsWindow {
public:
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for. On failure mWindow stays XCB_NONE, and the other methods do nothing when they find
    // that.
    AnotherClientsWindow() : mConnection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(mConnection)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data;
        mWindow = xcb_generate_id(mConnection);
        // Created but not yet shown; takeKeyboard maps it.
        xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, mWindow, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    }
    // Closing the connection also makes the X server destroy the window made through it, so the
    // window needs no call of its own. It is equally the right call for a connection that failed.
    ~AnotherClientsWindow() { xcb_disconnect(mConnection); }
    // Shows the window and gives it the keyboard, away from the program's window `from`; false
    // when the X server refused.
    bool takeKeyboard(const QWidget* from) {
        if (mWindow == XCB_NONE) return false;
        // The request only goes into the connection's buffer here. Waiting for the first reply in
        // the loop below sends it.
        xcb_map_window(mConnection, mWindow);
        // The keyboard goes only to a window on the screen.
        const bool mapped = wt::waitFor([&] {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(mConnection, xcb_get_window_attributes(mConnection, mWindow), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            // Replies from xcb are allocated for the caller, who must free them. A null reply
            // counts as not yet viewable, and freeing null does nothing.
            std::free(a);
            return viewable;
        });
        if (!mapped) return false;
        // The X server takes a focus request only with a time no earlier than the last one's, and
        // the program asks with the latest time it has seen: the time of this request comes from
        // a property change on the program's window, which the program sees as well.
        const auto window = xcb_window_t(from->window()->winId());
        // An event mask belongs to the client that sets it, so choosing property changes here
        // leaves the program's own choice for the same window as it was.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(mConnection, window, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "ANOTHER_CLIENTS_MARK";
        // The 0 asks the server to create the atom when it does not exist yet, and sizeof less one
        // leaves out the closing zero byte of the name.
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(mConnection, xcb_intern_atom(mConnection, 0, sizeof name - 1, name), nullptr);
        if (!atom) return false;
        // The server reports a property change even when the new value equals the old one, so this
        // works each time the method is called.
        xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_STRING, 8, 1, "x");
        std::free(atom);
        xcb_flush(mConnection);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        // XCB_CURRENT_TIME is zero and means that no time has been seen yet. Events of other kinds
        // are read and dropped until the property change arrives. A null event means the
        // connection is broken, and the loop has to end there or it would never finish.
        while (time == XCB_CURRENT_TIME) {
            xcb_generic_event_t* event = xcb_wait_for_event(mConnection);
            if (!event) return false;
            // The top bit only tells whether another client sent the event; the lower seven bits
            // hold its type.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
        }
        // Stops the reports again, so that later property changes on the program's window do not
        // pile up unread on this connection.
        const uint32_t none = 0;
        xcb_change_window_attributes(mConnection, window, XCB_CW_EVENT_MASK, &none);
        // The checked form hands a refusal back here instead of putting it among the events. No
        // error means that the server took the request.
        return !xcb_request_check(mConnection,
                                  xcb_set_input_focus_checked(mConnection, XCB_INPUT_FOCUS_PARENT, mWindow, time));
    }
    // Takes the window off the screen but does not destroy it, so takeKeyboard can show it again.
    // The flush is needed because nothing here waits for a reply that would send the request.
    void hide() {
        if (mWindow == XCB_NONE) return;
        xcb_unmap_window(mConnection, mWindow);
        xcb_flush(mConnection);
    }

private:
    xcb_connection_t* mConnection;
    xcb_window_t mWindow = XCB_NONE;
};

// Fixture for tests that move the keyboard. Each test begins and ends with the main window active
// and one tick done, because it is in tick() that the window notices a change of focus. leave()
// and come() are the two halves of a trip to another program.
class FocusedWindow : public Window {
protected:
    void SetUp() override {
        Window::SetUp();
        ASSERT_TRUE(wt::activate(w));
        w->tick();
        // Moved past the lines that the activation above may have logged, so a test finds only the
        // focus messages it caused itself.
        mark = Loggin::instance().sessionLog.size();
    }
    // Puts the shared window back however the test ended. The other client's window is hidden
    // before the main window is activated, so it no longer holds the keyboard.
    void TearDown() override {
        DrawerHost::setColorTarget(w);
        if (w->mColorDialog) w->mColorDialog->hide();
        elsewhere.hide();
        ASSERT_TRUE(wt::activate(w));
        w->tick();
    }
    // The keyboard goes to another program's window.
    void leave() {
        ASSERT_TRUE(elsewhere.takeKeyboard(w));
        ASSERT_TRUE(wt::waitFor([] { return QApplication::activeWindow() == nullptr; }));
        // The window's tick notices that the application left the front.
        ASSERT_TRUE(wt::waitFor([&] {
            // Ticks again and again, since the news that another program is in front may arrive a
            // little after the keyboard has gone.
            w->tick();
            return !w->mWasFrontApp;
        }));
    }
    void come() {
        ASSERT_TRUE(wt::activate(w));
        w->tick();
    }
    // A new object for each test, with a connection of its own that closes when the test is over.
    AnotherClientsWindow elsewhere;
};

TEST_F(FocusedWindow, ColourDialogStaysShownWhileAwayAndCancelStillRestores) {
    // Checks the starting point: had the program not been in front, leaving would be no change and
    // nothing would be logged.
    ASSERT_TRUE(Util::weAreFrontApp());
    w->showColorPicker();
    ASSERT_TRUE(w->mColorDialog->isVisible());

    leave();
    EXPECT_TRUE(w->mColorDialog->isVisible());
    EXPECT_NE(logged().find("Lost focus!"), std::string::npos);

    come();
    EXPECT_TRUE(w->mColorDialog->isVisible());
    EXPECT_NE(logged().find("Got focus!"), std::string::npos);

    // Cancel after the return is the user's: the colour goes back.
    w->mColorDialog->reject();
    EXPECT_NE(logged().find("Color Rejected!"), std::string::npos);
    EXPECT_NE(logged().find("going back to olllld color"), std::string::npos);
}

// The window handles a cancel only while it is the colour target itself. Any other object will do
// as the target here. The panel is a local that dies with the test body, so TearDown has to set
// the target back to the window.
TEST_F(FocusedWindow, CancelWithAModePanelAsTargetLeavesTheWindowAlone) {
    QObject panel;
    DrawerHost::setColorTarget(&panel);
    w->showColorPicker();
    w->mColorDialog->reject();
    EXPECT_EQ(logged().find("Color Rejected!"), std::string::npos);
    EXPECT_EQ(logged().find("going back to olllld color"), std::string::npos);
}

TEST_F(FocusedWindow, AClosedColourDialogStaysClosed) {
    leave();
    come();
    EXPECT_FALSE(w->mColorDialog->isVisible());
}

// Leaving must also bring the Tab toggle up to date. If the toggle still counted the window as
// full screen, the first Tab after the return would be spent on leaving and a second one would be
// needed.
TEST_F(FocusedWindow, LeavingEndsFullScreenAndOneTabEntersItAgain) {
    ZonelApp& core = app();
    core.keyboard(Qt::Key_Tab, true);
    core.keyboard(Qt::Key_Tab, false);
    ASSERT_TRUE(w->isFullScreen());
    leave();
    EXPECT_FALSE(w->isFullScreen());
    come();
    EXPECT_FALSE(w->isFullScreen());
    core.keyboard(Qt::Key_Tab, true);
    core.keyboard(Qt::Key_Tab, false);
    EXPECT_TRUE(w->isFullScreen());
    core.keyboard(Qt::Key_Tab, true);
    core.keyboard(Qt::Key_Tab, false);
    EXPECT_FALSE(w->isFullScreen());
}

// In both halves Qt reports no active window. What differs is who has the keyboard: nobody in the
// first half, another client in the second. Only the second may count as leaving, or closing a
// dialog would throw the user out of full screen.
TEST_F(FocusedWindow, FullScreenStaysWhileNoWindowIsActiveAndEndsWhenAnotherProgramComes) {
    app().keyboard(Qt::Key_Tab, true);
    app().keyboard(Qt::Key_Tab, false);
    ASSERT_TRUE(w->isFullScreen());
    // The colour dialog from the swatch, with the keyboard; then it goes. With no window manager
    // to hand the keyboard on, no window has it, and none of the program's is active.
    QTest::mouseClick(w->ui->mColorButton, Qt::LeftButton);
    ASSERT_TRUE(w->mColorDialog->isVisible());
    ASSERT_TRUE(wt::activate(w->mColorDialog));
    w->tick();
    w->mColorDialog->hide();
    ASSERT_TRUE(wt::waitFor([] { return QApplication::activeWindow() == nullptr; }));
    w->tick();
    EXPECT_TRUE(w->isFullScreen());
    EXPECT_EQ(logged().find("Lost focus!"), std::string::npos);
    // Another program's window takes the keyboard: the window leaves full screen.
    leave();
    EXPECT_FALSE(w->isFullScreen());
    EXPECT_NE(logged().find("Lost focus!"), std::string::npos);
    come();
    EXPECT_FALSE(w->isFullScreen());
}

// Sets the window state directly, without the core's keyboard(), so a toggle that kept its own
// record would be wrong afterwards. The test enters and leaves full screen from both sides to show
// that the state itself decides.
TEST_F(FocusedWindow, LeavingEndsAFullScreenTheWindowManagerMade) {
    // Full screen by the window manager's own key, which the core's Tab toggle never saw.
    w->setWindowState(w->windowState() | Qt::WindowFullScreen);
    ASSERT_TRUE(w->isFullScreen());
    leave();
    EXPECT_FALSE(w->isFullScreen());
    come();
    EXPECT_FALSE(w->isFullScreen());
    // Tab goes from the window's state: one Tab enters full screen and the next leaves it.
    for (bool fullScreen : {true, false}) {
        app().keyboard(Qt::Key_Tab, true);
        app().keyboard(Qt::Key_Tab, false);
        EXPECT_EQ(w->isFullScreen(), fullScreen);
    }
    // A full screen the window manager made, left by Tab.
    w->setWindowState(w->windowState() | Qt::WindowFullScreen);
    app().keyboard(Qt::Key_Tab, true);
    app().keyboard(Qt::Key_Tab, false);
    EXPECT_FALSE(w->isFullScreen());
}

// ---- Event filter ---------------------------------------------------------------------------------

struct Recorder : CanvasInput {
    // Names of the calls in the order they came. Arguments are dropped, except that a click is
    // kept as press or release.
    std::vector<std::string> calls;
    void setShift(bool) override { calls.push_back("shift"); }
    void setUsingTabletEraser(bool) override { calls.push_back("eraser"); }
    void setPenPressure(float) override { calls.push_back("pressure"); }
    void setPenPressureActive(bool) override { calls.push_back("pressure active"); }
    void mouseMotion(int, int) override { calls.push_back("motion"); }
    void mouseClick(bool, bool down) override { calls.push_back(down ? "press" : "release"); }
    void mouseWheel(int, int) override { calls.push_back("wheel"); }
    void keyboard(int, bool) override { calls.push_back("key"); }
    bool leftButtonDown() override { return false; }
};

// Press, move and release over the canvas while the About screen shows: none may reach the
// canvas's input, and only the release may hide the screen. Afterwards the same press must get
// through again.
TEST_F(Window, AboutScreenTakesTheClicksAndHidesAtTheRelease) {
    Recorder recorder;
    // The input is static and shared by all canvases. It is taken out again before the recorder, a
    // local, goes away.
    GLWidget::setInput(&recorder);
    GLWidget* canvas = w->getGLWidget();
    w->mAwesomeScreen = new AwesomeScreen(QPixmap(64, 64));
    w->mAwesomeScreen->show();
    const QPoint at(40, 40);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(canvas, at + QPoint(5, 5));
    EXPECT_TRUE(w->mAwesomeScreen->isVisible());
    // Capturing starts just before the release, so the text is shown to come from the release
    // although it speaks of a press.
    testing::internal::CaptureStdout();
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at);
    const std::string out = testing::internal::GetCapturedStdout();
    // The text after << is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(recorder.calls.empty()) << recorder.calls.front();
    EXPECT_FALSE(w->mAwesomeScreen->isVisible());
    EXPECT_NE(out.find("mouse press with awesome screen!"), std::string::npos);

    // With the screen hidden the canvas has its clicks again.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(recorder.calls.empty());
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at);
    GLWidget::setInput(nullptr);
    // The test made this screen, so it deletes it and clears the pointer; the window would
    // otherwise keep the address of a deleted object.
    delete w->mAwesomeScreen;
    w->mAwesomeScreen = nullptr;
}

TEST_F(Window, KeyEventsResetTheNativeKeyCount) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        w->mKeyPressCount = 5;
        QKeyEvent key(type, Qt::Key_Shift, Qt::NoModifier);
        // Sent to the canvas, not to the window, which sees it as the application's event filter.
        QApplication::sendEvent(w->getGLWidget(), &key);
        EXPECT_EQ(w->mKeyPressCount, 0);
    }
}

// At 10 s two native presses leave the count at 0. At 20 s the first press prints nothing and the
// second reports 2. The count is set to 0 at the start because it is a member of the shared
// window.
TEST_F(Window, NativeKeyPressesWithoutToolkitEventsAreCountedAfter15Seconds) {
    w->mKeyPressCount = 0;
    gNow = 10.0f;
    w->keyWasPressed();
    w->keyWasPressed();
    EXPECT_EQ(w->mKeyPressCount, 0);
    gNow = 20.0f;
    // Each press is captured separately, so the message can be tied to the second one.
    testing::internal::CaptureStdout();
    w->keyWasPressed();
    const std::string first = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    w->keyWasPressed();
    const std::string second = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first.find("Key presses:"), std::string::npos);
    EXPECT_NE(second.find("Key presses:  2"), std::string::npos) << second;
}

// ---- The dispatcher ----------------------------------------------------------------------------------

TEST_F(Window, UndoAndRedoReachTheDocument) {
    ZonelApp& core = app();
    core.newFile();
    const DocData& d = core.docData();
    // Zonels lie row after row, so the index is x + y * width. Three to the right of and below the
    // crop's corner is a place inside the document.
    const int index = (d.cropX0 + 3) + (d.cropY0 + 3) * ZonelApp::ZONEL_WIDTH;
    core.setTool(ZonelApp::Paint);
    core.modifyZonels({index}, true);
    // The stroke is finished before the undo is triggered.
    core.finishStroke();
    const unsigned char painted = core.mZonels[index].color[3];
    // With nothing painted, the check for 0 after the undo would pass without an undo.
    ASSERT_GT(painted, 0);
    w->ui->actionUndoo->trigger();
    EXPECT_EQ(core.mZonels[index].color[3], 0);
    w->ui->actionRedoo->trigger();
    EXPECT_EQ(core.mZonels[index].color[3], painted);
}

// Compares for a change only, so the test does not depend on whether zooming in raises or lowers
// the index. It ends at the standard zoom for the tests that follow.
TEST_F(Window, ZoomInAndOutStepTheCoresZoom) {
    ZonelApp& core = app();
    core.zoomStandard();
    const int standard = core.mZoomIndex;
    w->ui->actionZoom_In->trigger();
    EXPECT_NE(core.mZoomIndex, standard);
    w->ui->actionZoom_Standard->trigger();
    EXPECT_EQ(core.mZoomIndex, standard);
    w->ui->actionZoom_Out->trigger();
    EXPECT_NE(core.mZoomIndex, standard);
    w->ui->actionZoom_Standard->trigger();
}

// Runs the same action with both answers. Cancel must stop before anything is set, and even before
// the dispatcher's closing refresh. Yes must set the flag, the PNG format and the file name, and
// open the export dialog.
TEST_F(Window, FlattenStopsAtCancelAndGoesOnAtYes) {
    w->mFlattenAfterExport = false;
    w->mExportFileName.clear();
    setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
    // The dispatcher's tail refreshes the widgets, which empties the zoom label.
    w->ui->mZoomText->setText("tail");
    w->ui->actionFlattenCanvas->trigger();
    std::string log = logged();
    EXPECT_NE(log.find("ALERT: This will export your current image"), std::string::npos);
    EXPECT_EQ(log.find("Flatten to canvas!"), std::string::npos);
    EXPECT_EQ(w->ui->mZoomText->text(), "tail") << "the tail ran";
    EXPECT_FALSE(w->mFlattenAfterExport);
    EXPECT_TRUE(w->mExportFileName.empty());

    setenv("ZONELS_AUTO_ANSWER", "yes", 1);
    ZonelApp::instance().mNeedsSave = false;  // no save question in between
    // From here logged() covers the second run alone.
    mark = Loggin::instance().sessionLog.size();
    w->ui->actionFlattenCanvas->trigger();
    log = logged();
    EXPECT_NE(log.find("Flatten to canvas!"), std::string::npos);
    ASSERT_NE(w->mExportDialog, nullptr);
    EXPECT_TRUE(w->mExportDialog->isVisible());  // the export dialog asks how to render it
    // Closes the dialog without exporting. What the action had set before opening it stays set, as
    // the checks below show.
    w->mExportDialog->reject();
    EXPECT_EQ(w->ui->mZoomText->text(), "");
    EXPECT_TRUE(w->mFlattenAfterExport);
    EXPECT_FALSE(w->mExportAsSVG);
    EXPECT_EQ(w->mExportFileName, Loggin::logDirectory() + "tempExport.png");
    // Still set after the rejected dialog, so it is cleared for the tests that follow.
    w->mFlattenAfterExport = false;
}

// The entry's text goes only into the log, while the file to open comes from the tool tip. No file
// exists under this path, so the request ends in the alert, which names the path that was tried.
TEST_F(Window, RecentEntryOpensItsToolTipsPath) {
    QAction* entry = w->mRecentFileActions[2];
    entry->setText("drawing.znl");
    entry->setToolTip("/somewhere/drawing.znl");
    entry->trigger();
    EXPECT_NE(logged().find("Opening recent item drawing.znl"), std::string::npos);
    EXPECT_NE(logged().find("got request for file open /somewhere/drawing.znl"), std::string::npos);
    EXPECT_NE(logged().find("ALERT: Zonels can't open the file /somewhere/drawing.znl.  Sorry!"), std::string::npos);
    w->recentFilesChanged();
}

TEST_F(Window, HelpEntriesOpenTheirAddresses) {
    struct Case {
        const char* settings;
        // A pointer to a member, so the table can name an action without a window; the loop
        // applies it to the form.
        QAction* Ui_MainWindow::*action;
        std::string url;
    };
    const std::string logFolder = QUrl::fromLocalFile(QString::fromStdString(Loggin::logDirectory())).toString().toStdString();
    // A settings key without a value must act like an absent one and give the built-in address.
    // The "%s%n" row shows that an address goes through as plain text and is not read as a format.
    const Case cases[] = {
        {"", &Ui_MainWindow::actionZonels_Support, "https://zonels.example.org/support/"},
        {"SupportURL = https://elsewhere.example.org/help\n", &Ui_MainWindow::actionZonels_Support,
         "https://elsewhere.example.org/help"},
        {"SupportURL =\n", &Ui_MainWindow::actionZonels_Support, "https://zonels.example.org/support/"},
        {"", &Ui_MainWindow::actionOakrim_Studios_Website, "https://oakrim.example.org/"},
        {"MakerURL = %s%n\n", &Ui_MainWindow::actionOakrim_Studios_Website, "%s%n"},
        {"MakerURL =\n", &Ui_MainWindow::actionOakrim_Studios_Website, "https://oakrim.example.org/"},
        {"", &Ui_MainWindow::actionReveal_Log_File, logFolder},
    };
    ASSERT_EQ(logFolder.rfind("file:///", 0), 0u);
    for (const Case& c : cases) {
        rt::writeSettings(c.settings);
        mark = Loggin::instance().sessionLog.size();
        (w->ui->*c.action)->trigger();
        // The line break is part of the search text, so an address with something added at its end
        // does not match.
        EXPECT_NE(logged().find("OPEN URL: " + c.url + "\n"), std::string::npos) << c.settings << logged();
    }
}

// ---- Handlers and launchers ----------------------------------------------------------------------------

TEST_F(Window, PinchZoomsByTenths) {
    // One pinch step: the scale factor before and after it, and the zoom step it should cause.
    struct Case {
        double last, scale;
        int step;  // +1 in, -1 out, 0 none
    };
    // Factors are compared after rounding to tenths. From 1.0 to 1.1 is 10 to 11 and zooms in.
    // From 1.01 to 1.04 both round to 10, so nothing happens. From 1.0 to 1.06 the 10.6 rounds to
    // 11 and zooms in, although the fingers moved less than a full tenth.
    const Case cases[] = {{1.0, 1.1, 1}, {1.01, 1.04, 0}, {1.1, 1.0, -1}, {1.0, 1.04, 0}, {1.0, 1.06, 1}};
    ZonelApp& core = app();
    for (const Case& c : cases) {
        core.zoomStandard();
        const int before = core.mZoomIndex;
        // Finds out which index one step in leads to, then goes back to standard, so the test
        // needs no fixed numbers for the zoom levels.
        core.zoomIn();
        const int in = core.mZoomIndex;
        core.zoomStandard();
        QPinchGesture pinch;
        pinch.setLastScaleFactor(c.last);
        pinch.setScaleFactor(c.scale);
        QGestureEvent event({&pinch});
        // Events start out accepted, so the acceptance is cleared first; otherwise the checks
        // below would not show that the window took the gesture.
        event.ignore();
        EXPECT_TRUE(QApplication::sendEvent(w, &event));
        EXPECT_TRUE(event.isAccepted(&pinch));
        // A step out is expected to change the index as much as a step in, in the other direction.
        const int expected = c.step == 0 ? before : (c.step > 0 ? in : before - (in - before));
        EXPECT_EQ(core.mZoomIndex, expected) << c.last << " -> " << c.scale;
    }
    core.zoomStandard();
}

TEST_F(Window, TouchpadPinchZoomsByTenthsOfTheScaleSinceItsStart) {
    ZonelApp& core = app();
    core.zoomStandard();
    const int standard = core.mZoomIndex;
    const QPointingDevice* device = QPointingDevice::primaryPointingDevice();
    // The value of a zoom event is the change since the last event, not the whole scale. The scale
    // is the product of the changes: 1.02, then 1.02 * 1.03 = 1.0506, then 1.0506 * 1.01 = 1.0611.
    auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, device, 2, QPointF(50, 50), QPointF(50, 50), QPointF(50, 50), value, QPointF());
        return QApplication::sendEvent(w, &event);
    };
    EXPECT_TRUE(send(Qt::BeginNativeGesture, 0.0));
    EXPECT_TRUE(send(Qt::ZoomNativeGesture, 0.02));  // 1.02: still 10 tenths
    EXPECT_EQ(core.mZoomIndex, standard);
    EXPECT_TRUE(send(Qt::ZoomNativeGesture, 0.03));  // 1.0506: 11 tenths
    const int in = core.mZoomIndex;
    EXPECT_NE(in, standard);
    EXPECT_TRUE(send(Qt::ZoomNativeGesture, 0.01));  // 1.061: 11 tenths
    EXPECT_EQ(core.mZoomIndex, in);
    EXPECT_TRUE(send(Qt::EndNativeGesture, 0.0));
    // A new gesture starts from 1 again: a small shrink zooms out at once.
    EXPECT_TRUE(send(Qt::BeginNativeGesture, 0.0));
    EXPECT_TRUE(send(Qt::ZoomNativeGesture, -0.06));  // 0.94: 9 tenths
    // The first gesture left the zoom one step in. The new one counts from 10 tenths again and
    // falls to 9, one step out, which is the standard zoom. Carried on from 1.0611, the scale
    // would be 0.997, still 10 tenths.
    EXPECT_EQ(core.mZoomIndex, standard);
    EXPECT_TRUE(send(Qt::EndNativeGesture, 0.0));
    core.zoomStandard();
}

TEST_F(Window, UpdateReplyIsTextUpToItsFirstZeroByte) {
    zt::TempDir dir;
    const std::string reply = "<zonels_version_mac>1.2.0</zonels_version_mac>";
    // The zero byte is added as a one-character string, because inside a literal it would end the
    // text. What follows it must not show up in the log, percent signs included.
    zt::writeFile(dir.file("version.znv"), reply + std::string(1, '\0') + "%s%s%n trailing");
    auto* downloader = new QTFileDownloader(QUrl::fromLocalFile(QString::fromStdString(dir.file("version.znv"))), w);
    w->mUpdateDownloader = downloader;
    // Connected before waitFor runs the event loop, and with the window's member already pointing
    // at this downloader, so both are in place when the reply arrives.
    QObject::connect(downloader, &QTFileDownloader::downloaded, w, &MainWindow::menuItem);
    EXPECT_TRUE(wt::waitFor([&] { return logged().find("Data download returned!") != std::string::npos; }));
    const std::string log = logged();
    EXPECT_NE(log.find("Download data string;  " + reply + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("trailing"), std::string::npos);
    // Cleared before the deletion, so the window is not left with a pointer to a deleted object.
    w->mUpdateDownloader = nullptr;
    delete downloader;
}

TEST_F(Window, FeedbackLinkMakesOneFormAndOtherLinksAreOnlyLogged) {
    // An earlier test may already have made the form, so the count is taken first.
    const int before = int(w->findChildren<FeedbackForm*>().size());
    w->handleURL(QUrl("zonels://other"));
    EXPECT_EQ(int(w->findChildren<FeedbackForm*>().size()), before);
    EXPECT_NE(logged().find("Handling in-app URL:  zonels://other"), std::string::npos);
    w->handleURL(QUrl("zonels://sendfeedback"));
    FeedbackForm* form = w->mFeedbackForm;
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    form->hide();
    w->handleURL(QUrl("zonels://sendfeedback"));
    EXPECT_EQ(w->mFeedbackForm, form);
    EXPECT_TRUE(form->isVisible());
    // Whether the form was there before or not, exactly one is expected: from 0 the link makes it,
    // from 1 it is used again.
    EXPECT_EQ(int(w->findChildren<FeedbackForm*>().size()), std::max(before, 1));
    // The Help menu's entry shows the same form.
    form->hide();
    w->ui->actionSubmitFeedback->trigger();
    EXPECT_EQ(w->mFeedbackForm, form);
    EXPECT_TRUE(form->isVisible());
    form->hide();
}

TEST_F(Window, PreferencesAreNewEachTimeTipsAndAdjustmentsAreMadeOnce) {
    const auto prefsBefore = w->findChildren<PrefsWidget*>().size();
    w->showPrefs();
    w->ui->actionPreferences->trigger();
    const QList<PrefsWidget*> prefs = w->findChildren<PrefsWidget*>();
    // One from the direct call and one from the menu entry. The count is relative to the start,
    // because hiding these widgets does not delete them.
    EXPECT_EQ(prefs.size(), prefsBefore + 2);
    for (PrefsWidget* p : prefs) p->hide();

    w->showStartupTips();
    ProTipsWindow* tips = w->mTipsWindow;
    ASSERT_NE(tips, nullptr);
    w->ui->actionZonels_Tips->trigger();
    EXPECT_EQ(w->mTipsWindow, tips);
    EXPECT_EQ(w->findChildren<ProTipsWindow*>().size(), 1);
    EXPECT_TRUE(tips->isVisible());
    tips->hide();

    w->ui->actionAdjustColors->trigger();
    auto* adjust = w->mColorAdjustmentDialog;
    ASSERT_NE(adjust, nullptr);
    w->showColorAdjustmentDialog();
    EXPECT_EQ(w->mColorAdjustmentDialog, adjust);
    // Opening began an adjustment: autosave is held off until it ends.
    EXPECT_TRUE(app().mBlockAutosave);
    // Closing the dialog ends the adjustment. Without this step autosave would stay held off for
    // the rest of the program.
    adjust->reject();
    EXPECT_FALSE(app().mBlockAutosave);
}

// ---- Images the form names -------------------------------------------------------------------------

TEST_F(Window, EveryImageTheFormNamesLoadsAtItsSize) {
    QRegularExpression url("url\\(([^)]+)\\)");
    // A set, so an image that several style sheets name is counted and loaded once.
    std::set<QString> named;
    auto collect = [&](const QString& sheet) {
        for (const auto& m : url.globalMatch(sheet)) named.insert(m.captured(1));
    };
    // A second form on a bare window that is never shown. Its style sheets are as the form sets
    // them, untouched by what the main window's own code may have changed.
    Ui_MainWindow fresh;
    QMainWindow host;
    fresh.setupUi(&host);
    collect(host.styleSheet());
    for (QWidget* child : host.findChildren<QWidget*>()) collect(child->styleSheet());
    // 33 images for the eleven tool buttons, 9 for the three smaller buttons and 12 others, 54 in
    // all. It is a lower limit, there to catch a pattern that stops matching, since the loops
    // below would then have little to check.
    EXPECT_GE(named.size(), 11u * 3 + 3 * 3 + 12);

    auto expectSize = [&](QToolButton* button, int side) {
        std::set<QString> own;
        for (const auto& m : url.globalMatch(button->styleSheet())) own.insert(m.captured(1));
        // Three different images for each button; one named twice would count once and fail.
        EXPECT_EQ(own.size(), 3u) << button->objectName().toStdString();
        for (const QString& path : own) {
            const QImage image(path);
            // A file that does not load gives an image of size 0 x 0, so this also catches a
            // missing one. The paths are relative, so the test has to run from the folder that
            // holds resources.
            EXPECT_EQ(image.size(), QSize(side, side)) << path.toStdString();
        }
    };
    for (QToolButton* b : {fresh.mPaintButton, fresh.mLineButton, fresh.mFillButton, fresh.mEraseButton,
                           fresh.mSelectButton, fresh.mMagicWandButton, fresh.mRectSelectButton, fresh.mColorDropButton,
                           fresh.mPanButton, fresh.mGridPaintButton, fresh.mZoomButton})
        expectSize(b, 36);
    for (QToolButton* b : {fresh.mZonelButton, fresh.mRenderOptionsButton, fresh.mGridButton}) expectSize(b, 32);

    const std::vector<std::pair<QString, QSize>> sized = {
        {"./resources/ui/handle.png", {15, 19}},
        {"./resources/ui/radiobutton_unchecked.png", {18, 18}},
        {"./resources/ui/radiobutton_unchecked_pressed.png", {18, 18}},
        {"./resources/ui/radiobutton_checked.png", {18, 18}},
        {"./resources/ui/checkbox_unchecked.png", {15, 15}},
        {"./resources/ui/checkbox_pressed.png", {15, 15}},
        {"./resources/ui/checkbox_unchecked_disabled.png", {15, 15}},
        {"./resources/ui/checkbox_checked.png", {15, 15}},
        {"./resources/ui/checkbox_checked_disabled.png", {15, 15}},
    };
    for (const auto& [path, size] : sized) {
        // Also checks that the form still names the image, so this list cannot go on testing files
        // that are no longer used.
        EXPECT_TRUE(named.count(path)) << path.toStdString();
        EXPECT_EQ(QImage(path).size(), size) << path.toStdString();
    }
    // Covers the images without an expected size as well: these only have to load.
    for (const QString& path : named) EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
}

}  // namespace
