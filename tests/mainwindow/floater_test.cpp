// The floating panel in-process with the whole main window under Xvfb (1280 x 1024): building and
// rebuilding it, its size and place, the Modes page hosting the display modes' panels, the style
// sheets, the refresh that must not write into the document, dropped files and keys.
#include "core/render_fixture.h"

#include "core/DocData.h"
#include "drawers/DrawerUIBase.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/Prefs.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "mainwindow/WindowFixture.h"
#include "panels/GridWidget.h"
#include "panels/PNLItem.h"
#include "panels/RGBPicker.h"
#include "panels/RQColorDialog.h"
#include "panels/RQComboBox.h"
#include "panels/RQGridComboBox.h"
#include "panels/RenderOptions.h"
#include "panels/TextureTab.h"
#include "ui_BrushToolWidget.h"
#include "ui_FillToolWidget.h"
#include "ui_GlowWidget.h"
#include "ui_GridToolWidget.h"
#include "ui_MainWindow.h"
#include "ui_TextureWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using rt::app;
using wt::window;

// Qt's warnings of this process, for the style sheets' parse check.
std::string& qtWarnings() {
    // Built on first use and shared by the message handler, which appends to it, and the style
    // sheet test, which clears it before the load it wants to judge.
    static std::string text;
    return text;
}
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info messages are left out; every other kind is kept as one line of text. An
    // installed handler replaces Qt's own output, so a warning is seen in this string or not at
    // all.
    if (type != QtDebugMsg && type != QtInfoMsg) qtWarnings() += message.toStdString() + "\n";
}

// The shipped style sheets, copied into the working folder's resources for the whole run.
void installShippedSheets() {
    // The copies, not the shipped files, are what the tests may delete and overwrite. The style
    // sheet test does so and calls this again at its end, so that the tests after it run with the
    // shipped look.
    for (const char* name : {"stylesheet.qss", "MacStylesheet.qss", "RGBPicker.qss"})
        zt::writeFile(rt::environment().work + "/resources/" + name,
                      zt::readFile(rt::shippedResources() + "/" + name));
}

// One main window is built for the whole suite and never deleted here, so whatever a test changes
// in it stays for the next one. SetUp brings back only a few things: the auto answer, the quitting
// flag, a shown panel and the Color tab. A test that changes anything else, such as a swapped page
// pointer or a tool, has to undo it itself.
class Floater : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite's set-up may run more than once in a process; the window made the first time
        // is then used again.
        if (window()) return;
        // On an X server of its own, for a returning user (no start-up windows), nothing else
        // takes the front from the window.
        ASSERT_TRUE(wt::useOwnDisplay()) << "Xvfb did not start";
        // The display is chosen and the user's state written before the application and the window
        // exist, since both are read while those are made. A failed assertion above only leaves
        // this function: the window stays null and SetUp then fails each test.
        wt::returningUser();
        installShippedSheets();
        std::string why;
        // Without an application no window is made; the tests then fail in SetUp on the null
        // window instead of crashing here.
        if (!zt::application(&why)) return;
        qInstallMessageHandler(collectWarnings);
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        // The handler is installed before this, so warnings raised while the window is being built
        // are collected too.
        window() = new MainWindow(nullptr);
        MainWindow* w = window();
        // Place, size and visibility are taken before the window is shown and before a test can
        // move the panel, so they are the values of the first build. Later tests work out their
        // expected places from this size.
        firstPlace() = w->mFloater->pos();
        firstSize() = w->mFloater->size();
        firstVisible() = w->mFloater->isVisible();
        w->show();
        // The result is not looked at here: if the panel never comes up whole, the fit text taken
        // next says what is wrong, and the first test compares that text with an empty one.
        wt::waitFor([&] { return w->getGLWidget()->isValid() && wt::shownWhole(w->mFloater); });
        firstShown() = fitFault(w->mFloater, w->mRGBPicker);
    }
    // These values live in function statics returned by reference, so set-up can assign to them
    // and no definition outside the class is needed.
    static QPoint& firstPlace() { static QPoint p; return p; }
    // The panel's size as made at the first start, for the Color page.
    static QSize& firstSize() { static QSize s; return s; }
    static bool& firstVisible() { static bool v = false; return v; }
    static std::string& firstShown() { static std::string s; return s; }

    // What keeps the page from showing as it should in the shown panel: empty when the page
    // shows whole at its own minimum size below the whole tab row, and the panel's frame is
    // alike left, right and below the page (no empty band, nothing cut).
    static std::string fitFault(ROWindow* panel, QWidget* page) {
        // Page and tab row are both mapped into the panel's coordinates, so that they can be
        // compared with the panel's own rectangle and with each other.
        const QRect shown(page->mapTo(panel, QPoint(0, 0)), page->size());
        const QTabBar* bar = window()->mFloaterTabs->tabBar();
        const QRect row(bar->mapTo(panel, QPoint(0, 0)), bar->size());
        std::ostringstream out;
        const auto rect = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                   std::to_string(r.height());
        };
        if (!page->isVisible()) out << "the page is hidden; ";
        // A page larger than its minimum size has been stretched by the panel, a smaller one
        // squeezed; both count as a fault.
        if (page->size() != page->minimumSize())
            out << "the page shows at " << rect(shown) << ", its size is " << page->minimumWidth() << "x"
                << page->minimumHeight() << "; ";
        if (!panel->rect().contains(shown) || !panel->rect().contains(row)) out << "cut by the panel; ";
        if (row.isEmpty() || row.top() >= shown.top()) out << "the tab row " << rect(row) << " is not above the page; ";
        // The left margin is the measure for the other two; the top is left out because the tab
        // row lies there. QRect's right() and bottom() are the last pixel inside, hence the extra
        // 1: a page at x = 5 and 295 wide has right() = 299, and in a panel 305 wide 305 - 299 - 1
        // = 5 is left over, the same as on the left.
        const int frame = shown.left();
        if (panel->width() - shown.right() - 1 != frame || panel->height() - shown.bottom() - 1 != frame)
            out << "the panel " << panel->width() << "x" << panel->height() << " leaves a band around the page at "
                << rect(shown) << "; ";
        return out.str();
    }
    // The shown panel fitted to its page and laid out (or the hidden panel).
    bool settled() const {
        // A panel fitted to its page has its maximum size set to its current size, so the two
        // being equal marks the end of the resize. A hidden panel counts as settled at once,
        // because waiting for its layout could last until the time limit.
        return !w->mFloater->isVisible() ||
               (w->mFloater->size() == w->mFloater->maximumSize() && wt::laidOut(w->mFloater));
    }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        // Remembers how long the session log is now. logged() returns what comes after this point,
        // so lines from earlier tests cannot satisfy or spoil a check.
        mark = Loggin::instance().sessionLog.size();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        rt::writeSettings("");
        gQuitting = false;
        ASSERT_NE(w->mFloater, nullptr);
        // Earlier tests may have left the panel hidden or on another page. Every test starts with
        // it shown on the Color tab, the state in which the expected sizes were recorded.
        w->mFloater->show();
        showTab(0);
    }

    std::string logged() const { return Loggin::instance().sessionLog.substr(mark); }

    void showTab(int index) {
        w->mFloaterTabs->setCurrentIndex(index);
        // A failed ASSERT in a helper returns from the helper only. The test is marked as failed
        // but goes on with its next line.
        ASSERT_TRUE(wt::waitFor([&] { return settled(); })) << "tab " << index;
    }
    // Gives the mode's place in the drawer list, or -1 for an unknown name. The same number serves
    // as the row in the mode box, so the two must stay in the same order.
    int drawerIndex(const std::string& name) {
        for (std::size_t i = 0; i < app().mDrawers.size(); ++i)
            if (app().mDrawers[i]->getName() == name) return static_cast<int>(i);
        return -1;
    }
    // Picks a mode in the Modes page's box, as the user does.
    void pickMode(const std::string& name) {
        const int index = drawerIndex(name);
        ASSERT_GE(index, 0) << name;
        // Going through the box rather than setDrawer also tests the connection from the box to
        // the page. The wait is needed because the panel may take a new size for the new mode's
        // controls.
        w->mRenderOptions->mModeBox->setCurrentIndex(index);
        ASSERT_TRUE(wt::waitFor([&] { return settled(); })) << name;
    }
    std::vector<QWidget*> hostedPanels() {
        std::vector<QWidget*> out;
        QVBoxLayout* layout = w->mRenderOptions->verticalLayout;
        // Collects the widgets in layout order. Spacers and nested layouts give a null widget and
        // are passed over, so comparing with a list of one panel proves that no second panel is
        // left in the layout.
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* item = layout->itemAt(i)->widget()) out.push_back(item);
        return out;
    }
    // Waits for the rebuild that follows a close.
    void waitForRebuild(ROWindow* old) {
        // Only the pointer is compared and the old panel is never touched, as it may be gone by
        // then. A timeout is not reported here; callers assert that the pointer changed.
        wt::waitFor([&] { return w->mFloater != old; });
    }

    MainWindow* w = nullptr;
    std::size_t mark = 0;
};

// ---- Build and rebuild ------------------------------------------------------------------------------

TEST_F(Floater, FirstStartShowsTheColorPageAtTheDefaultPlace) {
    // Visibility, fit and place come from the values recorded at set-up, so these checks hold even
    // if other tests have moved the panel before this one runs.
    EXPECT_TRUE(firstVisible());
    EXPECT_EQ(w->mRGBPicker->minimumSize(), QSize(295, 300));
    EXPECT_EQ(firstShown(), "");
    // 20 from the right edge, 200 from the top.
    EXPECT_EQ(firstPlace(), QPoint(1280 - firstSize().width() - 20, 200));

    std::vector<std::string> texts;
    for (int i = 0; i < w->mFloaterTabs->count(); ++i) texts.push_back(w->mFloaterTabs->tabText(i).toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"Color", "Modes", "Glow", "Document", "Texture"}));
    EXPECT_EQ(w->mFloater->mCurrentPage, static_cast<PNLItem*>(w->mRGBPicker));
    EXPECT_EQ(w->mFloaterTabs->tabBar()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(w->mFloater->isFloating());
}

TEST_F(Floater, EachTabShowsItsPageAndFitsThePanelToIt) {
    // The order is that of the tabs, so a tab's index is also the index of its page here.
    const std::vector<PNLItem*> pages = {w->mRGBPicker, w->mRenderOptions, w->mRenderOptions->mGlowPage,
                                         w->mRenderOptions->mGridWidget, w->mRenderOptions->mTextureTab};
    // The round starts at 1 because SetUp left tab 0 on show, which makes every step a real
    // change. It ends on the Color page, so the size can be compared with the first one after all
    // the growing and shrinking.
    for (int i : {1, 2, 3, 4, 0}) {
        showTab(i);
        PNLItem* page = pages[static_cast<std::size_t>(i)];
        EXPECT_EQ(w->mFloater->mCurrentPage, page) << i;
        EXPECT_TRUE(page->isVisible()) << i;
        EXPECT_EQ(fitFault(w->mFloater, page), "") << i;
        for (PNLItem* other : pages)
            if (other != page) {
                EXPECT_FALSE(other->isVisible()) << i;
            }
    }
    EXPECT_EQ(w->mFloater->size(), firstSize());
}

TEST_F(Floater, CloseHidesAndRebuildsHiddenWithTheSamePages) {
    // A tab other than the first, so that a rebuild which fell back to tab 0 would be noticed
    // below.
    showTab(3);
    ROWindow* old = w->mFloater;
    const QPoint place = old->pos();
    RGBPicker* picker = w->mRGBPicker;
    // A mark on the object itself. The pointer alone could be equal for a new picker made at the
    // same address; the property shows that it is the same one.
    picker->setProperty("kept", 42);
    RenderOptions* modes = w->mRenderOptions;

    testing::internal::CaptureStdout();
    old->close();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("winder closed"), std::string::npos);
    EXPECT_FALSE(old->isVisible());

    // The new panel is made after close() has returned, so the events have to run before the
    // window's pointer is read again.
    waitForRebuild(old);
    ASSERT_NE(w->mFloater, old);
    EXPECT_FALSE(w->mFloater->isVisible());
    EXPECT_FALSE(w->ui->mRenderOptionsButton->isChecked());
    EXPECT_EQ(w->mRGBPicker, picker);
    EXPECT_EQ(w->mRenderOptions, modes);
    EXPECT_EQ(picker->property("kept").toInt(), 42);
    EXPECT_EQ(w->mFloaterTabs->currentIndex(), 3);
    EXPECT_EQ(w->mFloater->mCurrentPage, static_cast<PNLItem*>(modes->mGridWidget));

    // Three hidden rebuilds in a row leave the place alone.
    for (int i = 0; i < 3; ++i) w->remakeFloatingWindow();
    w->mFloater->show();
    ASSERT_TRUE(wt::waitFor([&] { return wt::shownWhole(w->mFloater); }));
    EXPECT_EQ(w->mFloater->pos(), place);
}

// Stands in for a page and counts its steps and their total time. It is never put into the panel's
// layout; the tests only point mCurrentPage at it.
struct CountingPage : PNLItem {
    int steps = 0;
    float seconds = 0.0f;
    void steppedUpdate(float dt) override {
        ++steps;
        seconds += dt;
    }
};

TEST_F(Floater, ShownPageIsSteppedEveryTickWhileThePanelIsHidden) {
    // Static, so the lambda can read it without a capture and it outlives the clock function that
    // refers to it. The test moves this time on by hand before each tick.
    static float now = 100.0f;
    MainWindow::setClock([] { return now; });
    CountingPage page;
    PNLItem* saved = w->mFloater->mCurrentPage;
    w->mFloater->hide();
    // The page lives on the stack of this test. The saved pointer has to go back before the test
    // ends, or the next tick would call into a destroyed object.
    w->mFloater->mCurrentPage = &page;
    for (int i = 0; i < 4; ++i) {
        now += 0.01f;
        w->tick();
    }
    w->mFloater->mCurrentPage = saved;
    // An empty function takes the place of the test's clock, so later tests do not run on a time
    // that stands still.
    MainWindow::setClock({});
    EXPECT_EQ(page.steps, 4);
    EXPECT_GT(page.seconds, 0.0f);
    // A page that overrides nothing takes the calls as a plain widget.
    PNLItem plain;
    // These calls pass if they return without harm; there is no result to check.
    plain.activated();
    plain.steppedUpdate(0.01f);
}

TEST_F(Floater, TabChangeAfterQuittingBeganChangesNothing) {
    showTab(0);
    gQuitting = true;
    // The handler is called directly and the tab bar stays on tab 0, so the only thing that could
    // change is what the handler does. The flag is dropped right after, since a window believing
    // it is quitting would spoil every later check.
    w->miniWindowTabChanged(2);
    gQuitting = false;
    EXPECT_EQ(w->mFloater->mCurrentPage, static_cast<PNLItem*>(w->mRGBPicker));
}

// Another program in front keeps the panel shown, the same window at the same place, so that
// files dragged from that program can reach its pages.
TEST_F(Floater, FocusLossKeepsThePanelShownAndUnbuilt) {
    ASSERT_TRUE(wt::activate(w));
    const QPoint place = w->mFloater->pos();
    ROWindow* old = w->mFloater;
    // The focus handlers are called by hand instead of bringing another program to the front,
    // which keeps the test independent of the window system's timing.
    w->ZonelsLostFocus();
    EXPECT_EQ(w->mFloater, old);
    EXPECT_TRUE(w->mFloater->isVisible());
    w->ZonelsGotFocus();
    ASSERT_TRUE(wt::waitFor([&] { return wt::shownWhole(w->mFloater); }));
    EXPECT_EQ(w->mFloater->pos(), place);
    // The missing log line rules out a rebuild during the whole test, which the pointer comparison
    // alone covers only up to the moment it was made.
    EXPECT_EQ(logged().find("Remake floating window!"), std::string::npos);
}

// ---- Size and place ----------------------------------------------------------------------------------

struct SizedPage : PNLItem {
    explicit SizedPage(int h) { setMinimumSize(295, h); }
};

// The panel grows and shrinks by what the page's height changes, from the Color page's panel
// (whose fit the tab tests check).
TEST_F(Floater, PanelFollowsThePageHeight) {
    // The expected sizes below are differences from a page 300 high, so that starting height is
    // checked first.
    ASSERT_EQ(w->mRGBPicker->minimumSize(), QSize(295, 300));
    const QSize colour = w->mFloater->size();
    for (int pageHeight : {300, 400, 260}) {
        SizedPage page(pageHeight);
        PNLItem* saved = w->mFloater->mCurrentPage;
        // resizeFloatingWindow takes the page's size through this pointer, so a page that is not
        // in the panel at all is enough. The real page goes back before the local one is
        // destroyed.
        w->mFloater->mCurrentPage = &page;
        w->resizeFloatingWindow();
        w->mFloater->mCurrentPage = saved;
        // A page of 400 makes the panel 100 higher than the Color page's, one of 260 makes it 40
        // lower, and 300 leaves it alone.
        EXPECT_EQ(w->mFloater->size(), colour + QSize(0, pageHeight - 300)) << pageHeight;
    }
    // The last test page left the panel 40 too low; this fits it to the Color page again.
    w->resizeFloatingWindow();
}

TEST_F(Floater, PanelIsKeptOnItsScreenExceptPastTheLeftEdge) {
    // The places below are worked out for this screen, so a display of another size stops the test
    // here instead of giving misleading differences.
    const QRect screen = QGuiApplication::screens().first()->geometry();
    ASSERT_EQ(screen.size(), QSize(1280, 1024));
    struct Case {
        QPoint dragged;
        QPoint kept;
    };
    // Where a place is corrected the panel's first size decides: with a panel 360 high, a drag to
    // y = 900 would end at 1024 - 360 = 664. Each correction touches one axis and leaves the other
    // as it was dragged.
    const std::vector<Case> cases = {
        {{900, 300}, {900, 300}},    // inside
        {{900, 900}, {900, 1024 - firstSize().height()}},   // partly below: up until it fits
        {{1100, 300}, {1280 - firstSize().width(), 300}},  // partly past the right edge: back in
        {{500, -50}, {500, 0}},      // above the top: to y = 0
        {{-100, 300}, {-100, 300}},  // past the left edge: stays
    };
    showTab(0);
    for (const Case& c : cases) {
        // The move may put the panel anywhere; the correction comes with the resize that follows,
        // not with the move itself.
        w->mFloater->move(c.dragged);
        w->resizeFloatingWindow();
        EXPECT_EQ(w->mFloater->pos(), c.kept) << c.dragged.x() << "," << c.dragged.y();
    }
}

TEST_F(Floater, PlaceIsStoredFromTheRightEdgeAndComesBack) {
    showTab(0);
    w->mFloater->move(900, 300);
    w->remakeFloatingWindow();
    // The distance between the panel's right edge and the screen's. A panel 305 wide at x = 900
    // gives 1280 - 305 - 900 = 75.
    const int fromRight = 1280 - firstSize().width() - 900;
    EXPECT_EQ(Prefs::instance().renderOptionsX, fromRight);
    EXPECT_EQ(Prefs::instance().renderOptionsY, 300);
    QSettings& store = Platform::preferencesStore();
    // Makes the store write out what is pending and take in the file's state, so the values read
    // next are the stored ones.
    store.sync();
    EXPECT_EQ(store.value("RenderOptionsX").toInt(), fromRight);
    EXPECT_EQ(store.value("RenderOptionsY").toInt(), 300);
    EXPECT_EQ(w->mFloater->pos(), QPoint(900, 300));
    // A stored place read back at the next start.
    Prefs::instance().read();
    w->remakeFloatingWindow();
    EXPECT_EQ(w->mFloater->pos(), QPoint(900, 300));
}

TEST_F(Floater, StoredPlaceOnNoScreenGivesTheDefaultPlace) {
    showTab(0);
    struct Stored {
        int x;
        int y;
    };
    // The pairs miss the screen in different ways: far to the right, below, at the ends of int,
    // and far to the left (with a width of 305, 5000 from the right edge is x = -4025).
    // Subtracting INT_MIN from a screen position does not fit into an int, so that pair also tries
    // the arithmetic.
    for (const Stored s : {Stored{-100000, 200}, Stored{20, 5000}, Stored{INT_MIN, 0}, Stored{INT_MAX, INT_MAX},
                           Stored{5000, 200}}) {
        // A build from scratch, as at start-up, reads the stored place.
        Prefs::instance().renderOptionsX = s.x;
        Prefs::instance().renderOptionsY = s.y;
        ROWindow* old = w->mFloater;
        // With no panel to take a place from, the rebuild has to use the preferences. The tabs
        // pointer belongs to the same panel and is cleared with it.
        w->mFloater = nullptr;
        w->mFloaterTabs = nullptr;
        w->remakeFloatingWindow();
        // The old panel is deleted only after the rebuild. Qt deletes child widgets with their
        // parent, so the pages that are kept must have moved into the new panel first.
        delete old;
        EXPECT_EQ(w->mFloater->pos(), QPoint(1280 - firstSize().width() - 20, 200)) << s.x << "," << s.y;
    }
}

// ---- The Modes page hosts the current mode's panel --------------------------------------------------------

TEST_F(Floater, PickingAModeHostsItsPanelAlone) {
    showTab(1);
    // Cubes comes twice with another mode in between, so a panel that was taken out and hidden
    // before has to come back and be visible again.
    for (const char* name : {"Wedgel", "Cubes", "Standard", "Cubes"}) {
        pickMode(name);
        const int index = drawerIndex(name);
        EXPECT_EQ(app().mCurrentDrawer, index) << name;
        QWidget* panel = app().mDrawers[static_cast<std::size_t>(index)]->getUIWidget();
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_EQ(hostedPanels(), std::vector<QWidget*>{panel}) << name;
        EXPECT_TRUE(panel->isVisible()) << name;
        EXPECT_EQ(panel->parentWidget(), w->mRenderOptions->mDrawerOptions) << name;
        // The page is as wide as the panel but never below 295, and 65 higher than the panel. A
        // panel of 280 x 200 would give a page of 295 x 265.
        const QSize wanted(std::max(295, panel->minimumWidth()), panel->minimumHeight() + 65);
        EXPECT_EQ(w->mRenderOptions->minimumSize(), wanted) << name;
        EXPECT_EQ(fitFault(w->mFloater, w->mRenderOptions), "") << name;
        // Some modes may have no panel at the moment, so the null check comes before the
        // visibility check.
        for (ZonelDrawer* other : app().mDrawers)
            if (other->getUIWidget() && other->getUIWidget() != panel) {
                EXPECT_FALSE(other->getUIWidget()->isVisible());
            }
    }
    // Choosing the shown mode again re-hosts nothing.
    const std::size_t before = logged().size();
    QWidget* cubes = app().mDrawers[static_cast<std::size_t>(drawerIndex("Cubes"))]->getUIWidget();
    w->mRenderOptions->setDrawer(drawerIndex("Cubes"));
    EXPECT_EQ(hostedPanels(), std::vector<QWidget*>{cubes});
    // The first and the last match being at the same position means the line was logged at most
    // once; if it was not logged at all both are npos and equal too.
    EXPECT_EQ(logged().substr(before).find("Set current drawer"), logged().substr(before).rfind("Set current drawer"));
}

TEST_F(Floater, ModeChosenWhileTheModesPageIsHiddenIsHostedForItsShowing) {
    showTab(1);
    pickMode("Standard");
    showTab(0);
    // The mode is changed behind the hidden page, so there is no box click and no visible layout
    // to help; the panel must already be in place when the tab is shown.
    w->mRenderOptions->setDrawer(drawerIndex("Wedgel"));
    QWidget* wedgel = app().mDrawers[static_cast<std::size_t>(drawerIndex("Wedgel"))]->getUIWidget();
    EXPECT_EQ(hostedPanels(), std::vector<QWidget*>{wedgel});
    // isVisible() would be false here whatever the panel's own state, because its page is hidden.
    // isHidden() tells whether the panel was hidden itself, and so whether it will appear together
    // with the page.
    EXPECT_FALSE(wedgel->isHidden());
    EXPECT_EQ(w->mRenderOptions->mModeBox->currentIndex(), drawerIndex("Wedgel"));
    showTab(1);
    EXPECT_TRUE(wedgel->isVisible());
}

// A mode whose interface object offers no panel, which the page must cope with as a valid choice.
struct PanelLessMode : ZonelDrawer {
    PanelLessMode() : ZonelDrawer(new DrawerUIDummy()) {}
    std::string getName() override { return "PanelLess"; }
};

TEST_F(Floater, ModeWithoutAPanelKeepsThePanelShownSoFar) {
    showTab(1);
    pickMode("Cubes");
    const QSize size = w->mRenderOptions->minimumSize();
    QWidget* cubes = app().mDrawers[static_cast<std::size_t>(drawerIndex("Cubes"))]->getUIWidget();
    auto* mode = new PanelLessMode();
    // Added at the end, so the indices of the existing modes stay valid while it is in the list.
    app().mDrawers.push_back(mode);
    const int index = static_cast<int>(app().mDrawers.size()) - 1;
    testing::internal::CaptureStdout();
    w->mRenderOptions->setDrawer(index);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app().mCurrentDrawer, index);
    EXPECT_NE(out.find("no drawer widget"), std::string::npos);
    EXPECT_EQ(w->mRenderOptions->minimumSize(), size);
    EXPECT_EQ(hostedPanels(), std::vector<QWidget*>{cubes});
    // A real mode has to be current again before the added one is removed, as mCurrentDrawer would
    // otherwise point past the end of the list.
    w->mRenderOptions->setDrawer(drawerIndex("Cubes"));
    app().mDrawers.pop_back();
    delete mode;
    w->mRenderOptions->updateInterfaceForCurrentVersion();
}

TEST_F(Floater, ModeChangedByTheCoreComesToThePageThroughItsReport) {
    showTab(1);
    pickMode("Standard");
    testing::internal::CaptureStdout();
    // The mode is set on the core and not through the page, so the box and the hosted panel can be
    // right only if the core's report reached the page. The output is captured to see that the
    // change also ran to its end.
    app().setCurrentDrawer(drawerIndex("Wedgel"));
    const std::string out = testing::internal::GetCapturedStdout();
    QWidget* wedgel = app().mDrawers[static_cast<std::size_t>(drawerIndex("Wedgel"))]->getUIWidget();
    EXPECT_EQ(hostedPanels(), std::vector<QWidget*>{wedgel});
    EXPECT_TRUE(wedgel->isVisible());
    EXPECT_EQ(w->mRenderOptions->mModeBox->currentIndex(), drawerIndex("Wedgel"));
    EXPECT_NE(out.find("done setting drawer"), std::string::npos);
}

TEST_F(Floater, DocumentReadInCubesModeShowsTheCubesPanel) {
    showTab(1);
    zt::TempDir dir;
    const std::string path = dir.file("cubes.znl");
    pickMode("Cubes");
    ASSERT_TRUE(app().save(path));
    // Another mode is made current after saving, so Cubes being current afterwards can only come
    // from the document.
    pickMode("Wedgel");
    // The flag is on for the read alone and is taken back before the result is asserted, so that a
    // failed read cannot leave the following tests headless. The page is then told of the new
    // document by hand.
    app().mHeadless = true;
    const bool read = app().read(path, false);
    app().mHeadless = false;
    ASSERT_TRUE(read);
    ASSERT_EQ(app().mCurrentDrawer, drawerIndex("Cubes"));
    w->mRenderOptions->fileWasLoaded();
    QWidget* cubes = app().mDrawers[static_cast<std::size_t>(drawerIndex("Cubes"))]->getUIWidget();
    EXPECT_EQ(hostedPanels(), std::vector<QWidget*>{cubes});
    EXPECT_TRUE(cubes->isVisible());
    EXPECT_EQ(w->mRenderOptions->mModeBox->currentIndex(), drawerIndex("Cubes"));
    EXPECT_EQ(w->mRenderOptions->minimumSize(), QSize(std::max(295, cubes->minimumWidth()), cubes->minimumHeight() + 65));
}

// ---- Style sheets ---------------------------------------------------------------------------------------------

TEST_F(Floater, StyleSheetsAreAppliedWhereTheyBelong) {
    const std::string res = rt::environment().work + "/resources/";
    const std::string mainSheet = "QLabel { color: #123456; }\n";
    const std::string platform = "QLabel { font-size: 9pt; }\n";
    const std::string picker = "QSlider { height: 20px; }\n";
    struct Case {
        bool main, platform;
        const char* logLine;  // expected in the log, or ""
        bool missingMessage;  // "Couldn't find the stylesheet file" on standard output
    };
    // The three cases are both sheets present, the platform sheet missing, and the main sheet
    // missing. The picker's own sheet is written in each of them and must be applied regardless of
    // the other two.
    for (const Case c : {Case{true, true, "Loaded the platform stylesheet:", false},
                         Case{true, false, "Couldn't open the platform stylesheet", false},
                         Case{false, true, "", true}}) {
        // Both files go first, so a case starts without those of the case before it and a missing
        // sheet is really missing. Removing a file that is not there is no error.
        std::filesystem::remove(res + "stylesheet.qss");
        std::filesystem::remove(res + "MacStylesheet.qss");
        if (c.main) zt::writeFile(res + "stylesheet.qss", mainSheet);
        if (c.platform) zt::writeFile(res + "MacStylesheet.qss", platform);
        zt::writeFile(res + "RGBPicker.qss", picker);
        const QString before = "QWidget { color: #111; }";
        // A sheet that none of the files contains. If the main sheet is missing the window must
        // still have exactly this text, which shows that the failed load replaced nothing.
        w->setStyleSheet(before);
        w->mRGBPicker->setStyleSheet("");
        // Clears the platform text held by the window, so that one loaded earlier cannot pass for
        // a file that is missing in this case.
        w->mMacStylesheet.clear();
        const std::size_t from = Loggin::instance().sessionLog.size();
        testing::internal::CaptureStdout();
        w->reloadStyleSheet();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string log = Loggin::instance().sessionLog.substr(from);
        if (c.main) {
            // The platform sheet follows the main one. In a style sheet the later of two equally
            // specific rules wins, so the order decides which of them has the last word.
            const QString expected = QString::fromStdString(mainSheet + (c.platform ? platform : ""));
            EXPECT_EQ(w->styleSheet(), expected);
            EXPECT_EQ(w->mRenderOptions->styleSheet(), expected);
        } else {
            EXPECT_EQ(w->styleSheet(), before);
        }
        if (*c.logLine) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << c.logLine;
        }
        // Comparing the two truth values checks both ways: the message has to appear when the
        // sheet is missing and must not appear otherwise.
        EXPECT_EQ(out.find("Couldn't find the stylesheet file") != std::string::npos, c.missingMessage);
        EXPECT_EQ(w->mRGBPicker->styleSheet(), QString::fromStdString(picker));
    }
    // The shipped sheets again, applied to every widget without a parse warning.
    installShippedSheets();
    // Warnings from start-up and from the small test sheets are dropped, so that what is found
    // below belongs to the shipped sheets.
    qtWarnings().clear();
    w->reloadStyleSheet();
    // A page takes its style when it is first shown with it, so every tab has its turn before the
    // warnings are looked at.
    for (int i : {1, 2, 3, 4, 0}) showTab(i);
    // Widgets take their sheets when polished, which is posted.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(wt::waitFor([&] { return wt::shownWhole(w) && wt::shownWhole(w->mFloater); }));
    EXPECT_EQ(qtWarnings().find("parse"), std::string::npos) << qtWarnings();
    EXPECT_EQ(w->styleSheet(), QString::fromLatin1(zt::readFile(rt::shippedResources() + "/stylesheet.qss").c_str()) +
                                   QString::fromLatin1(zt::readFile(rt::shippedResources() + "/MacStylesheet.qss").c_str()));
}

TEST_F(Floater, ShippedSheetsArePlainAsciiAndNameOnlyExistingImages) {
    // Captures what stands between the parentheses of url(...), up to the first closing one.
    // Quotation marks would stay part of the path.
    const QRegularExpression url(R"(url\(([^)]*)\))");
    for (const char* name : {"stylesheet.qss", "MacStylesheet.qss", "RGBPicker.qss"}) {
        const std::string text = zt::readFile(rt::shippedResources() + "/" + name);
        ASSERT_FALSE(text.empty()) << name;
        // The bytes are read as unsigned: with a signed char, those from 0x80 up would be negative
        // and pass as less than 0x80.
        for (unsigned char ch : text) EXPECT_LT(ch, 0x80) << name;
        auto it = url.globalMatch(QString::fromLatin1(text.c_str()));
        while (it.hasNext()) {
            const std::string path = it.next().captured(1).trimmed().toStdString();
            // A leading "./" is taken off, so "./images/a.png" is looked up as images/a.png below
            // the source folder; other paths are used as written.
            std::string relative = path.rfind("./", 0) == 0 ? path.substr(2) : path;
            EXPECT_TRUE(zt::fileExists(std::string(ZONELS_SOURCE_DIR) + "/" + relative)) << name << ": " << path;
        }
    }
}

// ---- A refresh writes nothing back -------------------------------------------------------------------------

TEST_F(Floater, RefreshShowsTheCoresValuesAndWritesNothingBack) {
    struct Case {
        int tool;
        float tolerance;
        int eraseSize, brushSize;
        signed char lineWidth;
        bool gridDisabled, halftone, contiguous;
        // The tool sizes differ within each case, so a slider that shows the wrong one of the two
        // is caught.
        int shownSize;  // the brush slider: erase size while erasing
    };
    const std::vector<Case> cases = {
        {ZonelApp::Erase, 0.257f, 7, 3, 24, false, false, true, 7},
        {ZonelApp::Paint, 0.5f, 7, 3, 10, true, true, false, 3},
        {ZonelApp::Fill, 0.0f, 2, 5, 0, false, true, true, 5},
    };
    ZonelApp& core = app();
    for (const Case& c : cases) {
        core.setTool(static_cast<ZonelApp::ClickMode>(c.tool));
        // The values go straight into the core's fields. The window hears nothing of them until
        // the refresh below, so what the controls show then was read from the core.
        core.mFillTolerance = c.tolerance;
        core.mEraseSize = c.eraseSize;
        core.mBrushSize = c.brushSize;
        core.mGridLineWidth = c.lineWidth;
        core.docData().gridDisabled = c.gridDisabled;
        core.docData().halftone = c.halftone;
        core.mContiguousFill = c.contiguous;
        w->reloadGUIValues(true);
        EXPECT_EQ(w->mBrushToolUi->mBrushSizeSlider->value(), c.shownSize) << c.tool;
        // The controls hold whole hundredths, cut off and not rounded: 0.257 is shown as 25. If
        // the refresh wrote the shown value back, the core would end up with 0.25, which the
        // comparison further down would reveal.
        EXPECT_EQ(w->mFillToolUi->mTolBox->value(), static_cast<int>(c.tolerance * 100.0f)) << c.tool;
        EXPECT_EQ(w->mFillToolUi->mTolerance->value(), static_cast<int>(c.tolerance * 100.0f)) << c.tool;
        EXPECT_EQ(w->mGridToolUi->mLineWidthSlider->value(), c.lineWidth) << c.tool;
        EXPECT_EQ(w->mGridToolUi->mLineWidthSpinner->value(), c.lineWidth) << c.tool;
        EXPECT_EQ(w->ui->mGridButton->isChecked(), !c.gridDisabled) << c.tool;
        EXPECT_EQ(w->ui->actionGrid->isChecked(), !c.gridDisabled) << c.tool;
        EXPECT_EQ(w->mFillToolUi->mContiguousBox->isChecked(), c.contiguous) << c.tool;
        // Asks whether the box would show if its parent did, so the answer does not depend on the
        // tool panel being on screen. The box is meant to show for halftone documents unless the
        // tool works without alpha.
        EXPECT_EQ(w->mBrushToolUi->mBlendModeBox->isVisibleTo(w->mBrushToolUi->mBlendModeBox->parentWidget()),
                  !core.usingNoAlphaTool() && c.halftone)
            << c.tool;
        EXPECT_EQ(w->ui->mRenderOptionsButton->isChecked(), w->mFloater->isVisible());
        EXPECT_EQ(w->mRenderOptions->mModeBox->currentIndex(), core.mCurrentDrawer);
        // The core as it was.
        EXPECT_EQ(core.mFillTolerance, c.tolerance) << c.tool;
        EXPECT_EQ(core.mEraseSize, c.eraseSize) << c.tool;
        EXPECT_EQ(core.mBrushSize, c.brushSize) << c.tool;
        EXPECT_EQ(core.mGridLineWidth, c.lineWidth) << c.tool;
        EXPECT_EQ(core.docData().gridDisabled, c.gridDisabled) << c.tool;
        EXPECT_EQ(core.mContiguousFill, c.contiguous) << c.tool;
        EXPECT_EQ(core.mTool, c.tool);
    }
    // The last case leaves the Fill tool and its own grid state; the tests that follow expect the
    // grid on and the Paint tool.
    core.docData().gridDisabled = false;
    core.setTool(ZonelApp::Paint);
}

TEST_F(Floater, RefreshWhileTheGridColourIsEditedLeavesTheGridColour) {
    ZonelApp& core = app();
    // Four different bytes, the last one below full opacity, so that a swapped channel or a lost
    // alpha would show as well as a plain overwrite.
    const unsigned char grid[4] = {100, 150, 200, 128};
    std::memcpy(core.docData().gridColor, grid, 4);
    // Opens the colour dialog for the grid colour. While it is open a refresh also sets colours in
    // the interface, and these must not come back as an edit of the grid.
    w->changeGridColor();
    ASSERT_TRUE(w->mColorDialog->isVisible());
    w->reloadGUIValues(true);
    w->refreshGUINow();
    EXPECT_EQ(std::memcmp(core.docData().gridColor, grid, 4), 0)
        << int(core.docData().gridColor[0]) << " " << int(core.docData().gridColor[3]);
    // The edit is ended by hand: dialog hidden, flag cleared, foreground button active. Otherwise
    // colour changes in later tests would still be taken for the grid.
    w->mColorDialog->hide();
    w->mEditingGridColor = false;
    w->mActiveColorButton = w->mForegroundButton;
}

// ---- Drops and keys ---------------------------------------------------------------------------------------------

QMimeData* filesData(const std::vector<std::string>& paths) {
    auto* data = new QMimeData();
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    data->setUrls(urls);
    return data;
}

QMimeData* textData() {
    auto* data = new QMimeData();
    // The text looks like a path to a picture but there is no URL with it, so accepting it would
    // mean that plain text is taken for a file.
    data->setText("/tmp/some.png");
    return data;
}

using wt::dragAccepted;
using wt::drop;

// The format is given and not derived from the name, so odd spellings of the extension can be
// tested. The 8 x 8 size turns up again as the expected size of the glow pattern. The path is
// returned for use in the same expression.
std::string writeImage(const std::string& path, const char* format) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    image.save(QString::fromStdString(path), format);
    return path;
}

TEST_F(Floater, WindowTakesUsableFilesOnlyAndRoutesThemByExtension) {
    zt::TempDir dir;
    // Mixed and upper case extensions are on purpose: "a.JPEG" and "e.Psd" have to be recognised
    // like their lower case forms.
    writeImage(dir.file("a.JPEG"), "JPG");
    writeImage(dir.file("b.png"), "PNG");
    zt::writeFile(dir.file("c.znl"), "not really");
    zt::writeFile(dir.file("d.svg"), "<svg/>");
    zt::writeFile(dir.file("e.Psd"), "8BPS");
    zt::writeFile(dir.file("f.txt"), "text");
    struct Case {
        const char* name;
        bool accepted;
        bool canvasImage;  // else openFile
    };
    // A file is refused for either of two reasons: an extension that is not used (f.txt) or a file
    // that does not exist (missing.png), even though its extension would do.
    for (const Case c : {Case{"a.JPEG", true, true}, Case{"b.png", true, true}, Case{"c.znl", true, false},
                         Case{"d.svg", true, false}, Case{"e.Psd", true, true}, Case{"f.txt", false, false},
                         Case{"missing.png", false, false}}) {
        const std::string path = dir.file(c.name);
        std::unique_ptr<QMimeData> data(filesData({path}));
        EXPECT_EQ(dragAccepted(w, data.get()), c.accepted) << c.name;
        if (!c.accepted) continue;
        // Set back before every drop, so that ImageColor afterwards is due to this drop and not to
        // the one before it.
        app().docData().canvasType = ZonelApp::Color;
        const std::size_t from = Loggin::instance().sessionLog.size();
        EXPECT_TRUE(drop(w, data.get())) << c.name;
        const std::string log = Loggin::instance().sessionLog.substr(from);
        // The log line with the full path is the sign that the file went to openFile. That the
        // contents are no real document does not matter, as only the route is checked.
        const bool opened = log.find("got request for file open " + path) != std::string::npos;
        EXPECT_EQ(opened, !c.canvasImage) << c.name;
        // The Psd file consists of four bytes and holds no picture, so for it only the route is
        // checked and not the resulting canvas type.
        if (c.canvasImage && std::string(c.name) != "e.Psd") {
            EXPECT_EQ(app().docData().canvasType, ZonelApp::ImageColor) << c.name;
        }
    }
    // Text is refused; of two files only the first counts.
    std::unique_ptr<QMimeData> text(textData());
    EXPECT_FALSE(dragAccepted(w, text.get()));
    std::unique_ptr<QMimeData> two(filesData({dir.file("f.txt"), dir.file("a.JPEG")}));
    EXPECT_FALSE(dragAccepted(w, two.get()));
    // Here the usable document comes first and the picture second: the document is opened, and the
    // canvas type staying Color shows that the picture was ignored.
    std::unique_ptr<QMimeData> twoOk(filesData({dir.file("c.znl"), dir.file("a.JPEG")}));
    const std::size_t from = Loggin::instance().sessionLog.size();
    app().docData().canvasType = ZonelApp::Color;
    EXPECT_TRUE(drop(w, twoOk.get()));
    EXPECT_NE(Loggin::instance().sessionLog.substr(from).find("got request for file open " + dir.file("c.znl")), std::string::npos);
    EXPECT_EQ(app().docData().canvasType, ZonelApp::Color);
}

TEST_F(Floater, PanelRoutesDropsByThePageOnShow) {
    zt::TempDir dir;
    const std::string image = writeImage(dir.file("glow.png"), "PNG");
    std::unique_ptr<QMimeData> text(textData());
    std::unique_ptr<QMimeData> file(filesData({image}));

    // Glow: the file becomes the glow pattern; text is refused.
    showTab(2);
    EXPECT_FALSE(dragAccepted(w->mFloater, text.get()));
    EXPECT_TRUE(dragAccepted(w->mFloater, file.get()));
    DocData& doc = app().docData();
    const int widthBefore = doc.mGlowPatternWidth;
    EXPECT_TRUE(drop(w->mFloater, file.get()));
    // The width of the dropped picture; the old width is printed on failure, to tell a drop
    // without effect from a wrong size.
    EXPECT_EQ(doc.mGlowPatternWidth, 8) << widthBefore;
    EXPECT_EQ(doc.mGlowPatternHeight, 8);

    // Color: the drag is refused, with a log line.
    showTab(0);
    std::size_t from = Loggin::instance().sessionLog.size();
    EXPECT_FALSE(dragAccepted(w->mFloater, file.get()));
    EXPECT_NE(Loggin::instance().sessionLog.substr(from).find("can't send a file to the RGB picker"), std::string::npos);

    // Elsewhere a picture is no shape: the mode stays, the user is told.
    showTab(3);
    showTab(1);
    // A mode other than Custom is made current, so that both the mode staying and the later change
    // to Custom can be seen.
    pickMode("Cubes");
    showTab(3);
    from = Loggin::instance().sessionLog.size();
    EXPECT_TRUE(drop(w->mFloater, file.get()));
    EXPECT_NE(Loggin::instance().sessionLog.substr(from).find("ALERT: " + image + " is not a shape file."),
              std::string::npos);
    EXPECT_EQ(app().mCurrentDrawer, drawerIndex("Cubes"));
    // A shape makes the Custom mode current.
    const std::string shape = dir.file("shape.zsp");
    // The shape is an empty element. It is enough here, since the test looks at the mode that
    // becomes current and not at what is drawn.
    zt::writeFile(shape, "<shape/>");
    std::unique_ptr<QMimeData> shapeFile(filesData({shape}));
    EXPECT_TRUE(drop(w->mFloater, shapeFile.get()));
    EXPECT_EQ(app().mCurrentDrawer, drawerIndex("Custom"));
}

// A file dragged over the panel, delivered where the pointer is (over the page, the tab row or
// the panel's top edge): every page that does something with files takes it, and the drag source
// learns it landed. The Color page takes no file: the drag is refused there, so the pointer shows
// it will not land and the source learns nothing was taken, and nothing changes.
TEST_F(Floater, TheColorPageRefusesDraggedFilesAndThePagesThatTakeFilesTakeThem) {
    zt::TempDir dir;
    const std::string image = writeImage(dir.file("pattern.png"), "PNG");
    const std::string shape = dir.file("shape.zsp");
    zt::writeFile(shape, "<shape/>");
    struct Case {
        const char* page;
        int tab;
        const std::string* file;
    };
    // The Color page gets both a picture and a shape, so its refusal does not depend on the kind
    // of file. The other pages each get a file they can use.
    const Case cases[] = {
        {"Color", 0, &image}, {"Color", 0, &shape}, {"Modes", 1, &shape},
        {"Glow", 2, &image},  {"Document", 3, &shape}, {"Texture", 4, &shape},
    };
    for (const Case& c : cases) {
        showTab(c.tab);
        QWidget* page = w->mFloater->mCurrentPage;
        ASSERT_NE(page, nullptr);
        QTabBar* tabs = w->mFloaterTabs->tabBar();
        // The points are in the panel's coordinates, as the drag is delivered to the panel. They
        // are worked out after the tab is shown, because the page and the panel's width differ
        // from tab to tab.
        const struct {
            const char* name;
            QPoint at;
        } places[] = {
            {"the page", page->mapTo(w->mFloater, page->rect().center())},
            {"the tab row", tabs->mapTo(w->mFloater, tabs->tabRect(c.tab).center())},
            {"the panel's top", QPoint(w->mFloater->width() / 2, 2)},
        };
        const bool takes = c.tab != 0;
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(c.page) + " page, " + *c.file + " over " + place.name);
            // Every drop starts from the Standard mode, so a shape that was taken before leaves no
            // trace. The posted events run before the save flag is cleared, as late work from the
            // mode change could otherwise set it again.
            app().setCurrentDrawer(std::string("Standard"));
            wt::runPostedEvents();
            app().mNeedsSave = false;
            const int glowWidth = app().docData().mGlowPatternWidth;
            // Covers the fixture's member of the same name: the log is judged from this one drop
            // on, not from the start of the test.
            const std::size_t mark = zt::logMark();
            std::unique_ptr<QMimeData> data(filesData({*c.file}));
            const wt::DragOutcome outcome = wt::dragAndDropAt(w->mFloater, place.at, data.get());
            EXPECT_EQ(outcome.dragTaken, takes);
            EXPECT_EQ(outcome.dropTaken, takes);
            wt::runPostedEvents();
            // For the pages that take files, being taken is all that is checked here. The rest is
            // about a refusal having no effect: a log line but no alert, the same mode, the same
            // glow pattern and nothing to save.
            if (takes) continue;
            const std::string log = zt::logSince(mark);
            EXPECT_NE(log.find("can't send a file to the RGB picker"), std::string::npos) << log;
            EXPECT_EQ(zt::alertsSince(mark), 0) << log;
            EXPECT_EQ(app().getCurrentDrawer()->getName(), "Standard");
            EXPECT_EQ(app().docData().mGlowPatternWidth, glowWidth);
            EXPECT_FALSE(app().mNeedsSave);
            // A drop that comes without a drag taken first (the panel hands every drop to the
            // Modes page) is refused too.
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            // The flag is cleared explicitly, so that finding it set afterwards could only be the
            // work of a handler.
            drop.setAccepted(false);
            QApplication::sendEvent(w->mFloater, &drop);
            EXPECT_FALSE(drop.isAccepted());
            EXPECT_EQ(app().getCurrentDrawer()->getName(), "Standard");
            EXPECT_EQ(app().docData().mGlowPatternWidth, glowWidth);
        }
    }
}

TEST_F(Floater, DragOnAHostedModePanelReachesTheModesPage) {
    zt::TempDir dir;
    const std::string shape = dir.file("shape.zsp");
    zt::writeFile(shape, "<shape/>");
    showTab(1);
    pickMode("Cubes");
    QWidget* cubes = app().mDrawers[static_cast<std::size_t>(drawerIndex("Cubes"))]->getUIWidget();
    ASSERT_TRUE(cubes->isVisible());
    std::unique_ptr<QMimeData> file(filesData({shape}));
    // The drag is aimed at the mode's own panel, which covers most of what the user would hit on
    // this page. The mode changing to Custom shows that the page around it handled the drop.
    EXPECT_TRUE(dragAccepted(cubes, file.get()));
    EXPECT_TRUE(drop(cubes, file.get()));
    EXPECT_EQ(app().mCurrentDrawer, drawerIndex("Custom"));
    std::unique_ptr<QMimeData> text(textData());
    EXPECT_FALSE(dragAccepted(cubes, text.get()));
}

TEST_F(Floater, KeysOnThePanelReachTheCanvas) {
    ZonelApp& core = app();
    core.setTool(ZonelApp::Paint);
    // Red and blue have 1 and 0 in x, so a swap can be read from that one component, and the x of
    // one colour is always 1 minus the x of the other.
    core.mForegroundColor = QMath::Vec3(1.0f, 0.0f, 0.0f);
    core.mBackgroundColor = QMath::Vec3(0.0f, 0.0f, 1.0f);
    for (QWidget* target : {static_cast<QWidget*>(w->mFloater), static_cast<QWidget*>(w->mRenderOptions)}) {
        // Read anew in each round because the round before has swapped the colours. First x is 1
        // and ends as background 1, foreground 0; in the second round it is 0 and ends the other
        // way round.
        const QMath::Vec3 fg = core.mForegroundColor;
        QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(target, &x);
        QKeyEvent xUp(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(target, &xUp);
        EXPECT_EQ(core.mBackgroundColor.x, fg.x);
        EXPECT_EQ(core.mForegroundColor.x, 1.0f - fg.x);

        // Space switches to Pan only while it is held: the press changes the tool and the release
        // must bring Paint back. Without the release the second target would start with the wrong
        // tool.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(target, &space);
        EXPECT_EQ(core.mTool, ZonelApp::Pan);
        QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(target, &spaceUp);
        EXPECT_EQ(core.mTool, ZonelApp::Paint);
    }
}

}  // namespace

namespace {

// The Cubes panel edits the Cubes drawing: its locality slider changes the cubes' shading.
TEST_F(Floater, CubesControlChangesTheCubesOnTheCanvas) {
    showTab(1);
    pickMode("Cubes");
    ZonelApp& core = app();
    const int cells = ZonelApp::ZONEL_WIDTH * ZonelApp::ZONEL_HEIGHT;
    // All cells get one colour, so the drawing is known and a difference between the two frames
    // comes from the slider and not from the contents.
    for (int i = 0; i < cells; ++i) core.setZonelColor(&core.mZonels[i], QMath::Vec4(0.8f, 0.5f, 0.2f, 1.0f), true);
    GLWidget* canvas = w->getGLWidget();
    // Both steps are needed: the core is told to draw anew and the canvas that it has something to
    // paint. Otherwise the grab could return the earlier picture and the two frames would be
    // equal.
    auto frame = [&] {
        core.postRedraw(true);
        canvas->mNeedsPaint = true;
        return canvas->grabFramebuffer();
    };
    QWidget* panel = core.getCurrentDrawer()->getUIWidget();
    // Looked up by object name, as the panel's type is not known here. A renamed slider gives null
    // and stops the test at the next line.
    auto* slider = panel->findChild<QSlider*>("mLocalitySlider");
    ASSERT_NE(slider, nullptr);
    slider->setValue(slider->minimum());
    const QImage before = frame();
    slider->setValue(slider->maximum());
    const QImage after = frame();
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    // Looks at every fourth pixel in both directions, one in sixteen. More than 100 changed
    // samples therefore stand for roughly 1600 changed pixels, well beyond a stray difference at
    // an edge.
    for (int y = 0; y < before.height(); y += 4)
        for (int x = 0; x < before.width(); x += 4)
            if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
    EXPECT_GT(changed, 100);
}

}  // namespace

namespace {

TEST_F(Floater, PanelAndGridButtonsShowThePanelAndTheGrid) {
    // The panel button: unchecked closes the panel (rebuilt hidden), checked shows it again.
    ROWindow* old = w->mFloater;
    // Puts the button into a known state first, because click() toggles: from checked it goes to
    // unchecked, which closes the panel.
    w->ui->mRenderOptionsButton->setChecked(true);
    w->ui->mRenderOptionsButton->click();
    EXPECT_FALSE(old->isVisible());
    // The second click has to act on the new panel, so the test waits until the rebuild has
    // replaced the old one.
    waitForRebuild(old);
    ASSERT_NE(w->mFloater, old);
    EXPECT_FALSE(w->mFloater->isVisible());
    w->ui->mRenderOptionsButton->click();
    EXPECT_TRUE(w->mFloater->isVisible());

    // The grid button: the grid follows it, and so does the View menu's entry.
    ZonelApp& core = app();
    for (bool shown : {false, true}) {
        // The opposite state is set first, so that the click ends in the wanted one. The document
        // stores the reverse of what the button shows: grid shown means gridDisabled is false.
        w->ui->mGridButton->setChecked(!shown);
        w->ui->mGridButton->click();
        EXPECT_EQ(core.docData().gridDisabled, !shown);
        EXPECT_EQ(w->ui->actionGrid->isChecked(), shown);
    }
}

// The active row of a menu, reached by the arrow keys or by the pointer, shows in the colour the
// program's lists give their chosen row, with text that stands out of it; the other rows do not.
// So do the menu bar's open title, a submenu's and the Texture page's "More Options..." menu.
TEST_F(Floater, TheActiveMenuRowShowsInTheListsSelectionColour) {
    Ui_MainWindow* ui = w->ui;
    ASSERT_TRUE(wt::activate(w));
    // The chosen row's colours of a list under the window's style sheet.
    QListWidget list(w);
    // The style sheet's colours enter the palette when the widget is polished, which normally
    // happens on first showing. Without this call the palette would still hold the default
    // colours.
    list.ensurePolished();
    const QColor highlight = list.palette().color(QPalette::Highlight);
    const QColor highlightText = list.palette().color(QPalette::HighlightedText);
    // With equal colours the search for text pixels below would find the background and prove
    // nothing.
    ASSERT_NE(highlight, highlightText);

    // Whether a row shows as chosen: its left end in the chosen colour, and some of its text in the
    // chosen text colour.
    const auto shownActive = [&](QMenu* menu, QAction* action) {
        // The menu is drawn into an image in device pixels while its geometry is in logical ones,
        // so every position is multiplied by the ratio: at a ratio of 2, x = 10 is read at pixel
        // 20.
        const QImage image = menu->grab().toImage();
        const qreal ratio = menu->devicePixelRatioF();
        const QRect row = menu->actionGeometry(action);
        const auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
        // Two pixels in from the left is clear of the text, so this pixel has the row's background
        // colour.
        if (at(row.left() + 2, row.center().y()) != highlight) return false;
        // Smoothed letters are mostly mixed colours; a single pixel of the pure text colour is
        // enough to show that the text is drawn in it.
        for (int x = row.left(); x < row.right(); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                if (at(x, y) == highlightText) return true;
        return false;
    };
    const auto open = [](QMenu* menu) {
        // Visible only means that showing was asked for. Exposed means the window system has
        // really put the menu on the screen, after which keys and pointer can reach it.
        return wt::waitFor([menu] { return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed(); });
    };
    const auto keyTo = [](QMenu* menu, Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(menu, key);
            wt::typingPause(40);
        }
    };
    const auto closeAll = [] {
        // Closes the top popup until none is left, so a submenu goes before the menu that opened
        // it.
        for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
            popup->close();
    };

    // A recent file whose name holds the menu's mnemonic mark.
    Prefs& prefs = Prefs::instance();
    prefs.clearRecentFiles();
    // In a menu text a single "&" marks the next letter as the shortcut and is not drawn. The name
    // has to be escaped to "&&" for the entry to read Salt&Pepper; unescaped it would read
    // SaltPepper.
    prefs.addRecentFile("/art/Salt&Pepper.znl");
    w->recentFilesChanged();
    EXPECT_EQ(w->mRecentFileActions[0]->iconText().toStdString(), "Salt&Pepper.znl") << "the name as the menu shows it";

    // File, opened by a click on its title.
    QMenuBar* bar = ui->menuBar;
    QMenu* file = ui->menuFile;
    const QRect title = bar->actionGeometry(file->menuAction());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, title.center());
    ASSERT_TRUE(open(file)) << "the File menu did not open";
    EXPECT_EQ(bar->grab().toImage().pixelColor(QPoint(title.left() + 2, title.center().y()) * bar->devicePixelRatioF()),
              highlight) << "the open menu's title";

    // The arrow keys: the third entry.
    keyTo(file, Qt::Key_Down, 3);
    ASSERT_EQ(file->activeAction(), ui->actionExample_Files);
    EXPECT_TRUE(shownActive(file, ui->actionExample_Files)) << "the row the keys reached";
    EXPECT_FALSE(shownActive(file, ui->actionOpen));
    EXPECT_FALSE(shownActive(file, ui->actionSave));

    // The pointer: Save.
    QTest::mouseMove(file, file->actionGeometry(ui->actionSave).center());
    ASSERT_TRUE(wt::waitFor([&] { return file->activeAction() == ui->actionSave; }));
    EXPECT_TRUE(shownActive(file, ui->actionSave)) << "the row under the pointer";
    EXPECT_FALSE(shownActive(file, ui->actionExample_Files));

    // A submenu, by the keys: Open Recent, then its first entry.
    keyTo(file, Qt::Key_Up);
    ASSERT_EQ(file->activeAction(), ui->menuOpen_Recent->menuAction());
    keyTo(file, Qt::Key_Right);
    QMenu* recent = ui->menuOpen_Recent;
    ASSERT_TRUE(open(recent)) << "Open Recent did not open";
    ASSERT_TRUE(wt::waitFor([&] { return recent->activeAction() == w->mRecentFileActions[0]; }));
    EXPECT_TRUE(shownActive(recent, w->mRecentFileActions[0])) << "the submenu's row";
    EXPECT_FALSE(shownActive(recent, ui->actionClearRecents));
    // The menus are closed before the recent files are cleared, as that changes the entries of the
    // submenu that is open.
    closeAll();
    prefs.clearRecentFiles();
    w->recentFilesChanged();

    // The Texture page's menu, from its button.
    showTab(4);
    TextureTab* page = w->mRenderOptions->mTextureTab;
    QMenu* more = page->mActionMenu;
    // Its button works while texturing is on.
    QCheckBox* enabled = page->ui->mTextureEnabledBox;
    const bool wasEnabled = enabled->isChecked();
    // The click goes to the left end, where the check mark is; the middle of a wide check box may
    // lie outside its box and text, where a click does nothing.
    if (!wasEnabled) QTest::mouseClick(enabled, Qt::LeftButton, Qt::NoModifier, QPoint(8, enabled->height() / 2));
    ASSERT_TRUE(wt::waitFor([&] { return page->ui->mOptionsButton->isEnabled(); }));
    // The button's menu runs a loop of its own until it closes: it is looked at from inside it.
    bool shown = false, active = false;
    QString first;
    // Queued before the click, because the click below does not return while the menu is open. The
    // menu's own event loop runs this function, which notes what it sees; the checks come after
    // the loop has ended.
    QTimer::singleShot(0, w, [&] {
        shown = open(more);
        if (shown) {
            keyTo(more, Qt::Key_Down);
            if (QAction* a = more->activeAction()) {
                first = a->text();
                active = shownActive(more, a);
            }
        }
        // The menu must be closed on every path, also when it seemed not to open, or the mouse
        // click below would never return.
        closeAll();
        more->close();
    });
    QTest::mouseClick(page->ui->mOptionsButton, Qt::LeftButton);
    ASSERT_TRUE(wt::waitFor([&] { return !more->isVisible(); }));
    EXPECT_TRUE(shown) << "\"More Options...\" did not open";
    EXPECT_FALSE(first.isEmpty()) << "no row is active after Down";
    EXPECT_TRUE(active) << first.toStdString();
    if (!wasEnabled) enabled->click();
}

// The drop-down icon grids (Preset Glow, Texture Library, the Custom mode's presets) show the
// cell under the pointer in the lists' chosen colour, as the menus show their row, and only that
// cell; it is the one Return would pick.
TEST_F(Floater, TheGridCellUnderThePointerShowsInTheListsSelectionColour) {
    // The expected colour is written out here and compared exactly, so a change of the selection
    // colour in the style sheets has to be made here too.
    const QColor highlight(0x00, 0x71, 0x9e);
    TextureTab* textures = w->mRenderOptions->mTextureTab;
    // The library box works while texturing is on.
    QCheckBox* texturing = textures->ui->mTextureEnabledBox;
    const bool wasTexturing = texturing->isChecked();
    // Six pictures for the preset and library folders of the working folder, made here and gone
    // again however the test ends, the lists and texturing as they were.
    const std::string folders[] = {rt::environment().work + "/resources/Glows",
                                   rt::environment().work + "/resources/Textures"};
    // The clean-up removes these folders with all they contain, so the test refuses to start if
    // they already exist.
    for (const std::string& dir : folders) ASSERT_FALSE(std::filesystem::exists(dir)) << "the working folder's own";
    // Runs its function when it goes out of scope. A failed ASSERT returns from the test at once,
    // and the destructor still runs then.
    struct PutBack {
        std::function<void()> run;
        ~PutBack() { run(); }
    } putBack{[&] {
        for (const std::string& dir : folders) std::filesystem::remove_all(dir);
        w->mRenderOptions->updateInterfaceForCurrentVersion();
        textures->loadLibrary();
        if (texturing->isChecked() != wasTexturing) texturing->click();
    }};
    for (const std::string& dir : folders) {
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 6; ++i) {
            QImage picture(16, 16, QImage::Format_RGB32);
            // Six different colours, none of them the selection colour, so a picture cannot be
            // mistaken for a chosen cell.
            picture.fill(QColor(30 * i, 200 - 20 * i, 90));
            ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/p" + std::to_string(i) + ".png")));
        }
    }
    // The pictures were made after the window was built, so both lists have to be loaded again to
    // contain them.
    w->mRenderOptions->updateInterfaceForCurrentVersion();
    textures->loadLibrary();
    struct Case {
        const char* name;
        int tab;
        // A function and not a pointer, because finding the box can take steps that need its page
        // on show: switching texturing on with a click, or choosing the Custom mode.
        std::function<RQGridComboBox*()> box;
    };
    const Case cases[] = {
        {"Preset Glow", 2, [&] { return w->mRenderOptions->glowUi->mTemplatesBox; }},
        {"Texture Library", 4, [&] {
             if (!texturing->isChecked())
                 QTest::mouseClick(texturing, Qt::LeftButton, Qt::NoModifier, QPoint(8, texturing->height() / 2));
             return textures->ui->mLibraryBox;
         }},
        {"Custom presets", 1, [&]() -> RQGridComboBox* {
             pickMode("Custom");
             QWidget* panel = app().mDrawers[std::size_t(drawerIndex("Custom"))]->getUIWidget();
             return panel ? panel->findChild<RQGridComboBox*>("mLoadBox") : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showTab(c.tab);
        RQGridComboBox* box = c.box();
        ASSERT_NE(box, nullptr);
        ASSERT_GE(box->count(), 7) << "a caption and six items at least";
        ASSERT_TRUE(wt::waitFor([&] { return box->isEnabled(); }));
        QTableWidget* grid = box->table();
        ASSERT_TRUE(wt::openPopup(box, grid)) << "the grid did not open";
        // The grid has four columns and its row 0 holds the caption, so item k is in row k / 4 + 1
        // and column k % 4. Item 5 is in row 2, column 1.
        const auto cell = [&](int k) { return grid->visualRect(grid->model()->index(k / 4 + 1, k % 4)); };
        // A cell's margin beside its icon, as drawn.
        const auto lit = [&](int k) {
            const QImage image = grid->viewport()->grab().toImage();
            const qreal ratio = grid->viewport()->devicePixelRatioF();
            const QRect r = cell(k);
            return image.pixelColor(QPoint(r.left() + 2, r.center().y()) * ratio) == highlight;
        };
        // The pointer moves between the two rows, so a cell that stays lit after the pointer has
        // left it is found by the loop over the others.
        for (int k : {5, 2, 4}) {
            QTest::mouseMove(grid->viewport(), cell(k).center());
            EXPECT_TRUE(wt::waitFor([&] { return lit(k); })) << "cell " << k << " under the pointer";
            for (int other = 0; other < 6; ++other)
                if (other != k) EXPECT_FALSE(lit(other)) << "cell " << other << " with the pointer on " << k;
            // The selection is counted without the caption, so it equals the item's number.
            EXPECT_EQ(box->getGridSelection(), k);
        }
        // Escape closes the grid without choosing, so the case changes nothing in the document
        // before the next box is opened.
        QTest::keyClick(grid, Qt::Key_Escape);
        ASSERT_TRUE(wt::waitFor([&] { return !grid->isVisible(); }));
    }
}

// The View menu's five panel entries show the panel on their own tab, even a hidden panel.
TEST_F(Floater, ViewMenuEntriesShowThePanelOnTheirTab) {
    // In the order of the tabs, so that an entry's index is the index of the tab it must show.
    QAction* const entries[] = {w->ui->actionColorPicker, w->ui->actionModes, w->ui->actionGlow,
                                w->ui->actionDocSettings, w->ui->actionTexturing};
    // Starts away from the Color tab that SetUp left on show, so every entry has to change the tab
    // as well as show the panel, which is hidden anew each time.
    for (int tab : {2, 0, 4, 1, 3}) {
        w->mFloater->hide();
        entries[tab]->trigger();
        EXPECT_TRUE(w->mFloater->isVisible()) << tab;
        EXPECT_EQ(w->mFloaterTabs->currentIndex(), tab);
    }
}

TEST_F(Floater, ForcedRepaintPaintsTheCanvasAtOnce) {
    GLWidget* canvas = w->getGLWidget();
    // The paint already asked for done, so that only the forced one counts.
    ASSERT_TRUE(wt::waitFor([&] { return !canvas->mNeedsPaint; }));
    // Cleared so that a repaint which waits for this mark would not count; the forced one has to
    // paint without it.
    canvas->mNeedsPaint = false;
    const int before = canvas->mPaintCount;
    // No events run between this call and the check, so a higher count means the painting happened
    // inside the call and was not merely scheduled.
    w->repaintGL(true);
    EXPECT_GT(canvas->mPaintCount, before);
    EXPECT_FALSE(canvas->mNeedsPaint);
    // An unforced request marks the paint, so the scheduled paint is not skipped.
    w->repaintGL(false);
    EXPECT_TRUE(canvas->mNeedsPaint);
}

}  // namespace
