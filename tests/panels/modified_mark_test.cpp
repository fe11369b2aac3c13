// The document's modified mark, as a user meets it on the floating panel: every change that the
// saved file stores (the display mode, a mode's settings, the glow, the document settings, a
// paste) marks the document, so that opening another file asks first; refreshing the controls,
// a preference, a new and a loaded document do not. And the mode box can be walked with the
// arrow keys without losing the focus.
#include "panels/PanelWindow.h"

#include "mainwindow/BlackBoxRig.h"

#include "drawers/ZonelDrawer.h"
#include "mainwindow/ROWindow.h"
#include "modes/VoronoiDrawer.h"
#include "panels/GridWidget.h"
#include "panels/RQComboBox.h"
#include "panels/RenderOptions.h"
#include "support/TestUtil.h"
#include "ui_MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using pw::app;
using pw::processEvents;

enum Tab { kColorTab = 0, kModesTab = 1, kGlowTab = 2, kDocumentTab = 3 };

zt::TempDir& folder() {
    static zt::TempDir dir;
    return dir;
}

std::string otherDocument() { return folder().file("other.znl"); }

class ModifiedMark : public pw::WindowTest {
protected:
    static void SetUpTestSuite() {
        // The keyboard focus belongs to the whole display: on a server of its own no other test
        // program takes the front while the mode box is walked with its keys. The server lives
        // as long as the process.
        if (!pw::window()) {
            ASSERT_TRUE(wt::useOwnDisplay()) << "Xvfb did not start";
        }
        pw::WindowTest::SetUpTestSuite();
        if (!pw::window()) return;
        app().newFile();
        app().save(otherDocument());
    }

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ro = w->mRenderOptions;
        ASSERT_NE(w->mFloater, nullptr);
        // The first start's sample picker and tips window take the activation; a user closes
        // them first, once the start-up is over.
        pw::waitFor([] { return Loggin::instance().startupDone; }, 10000);
        ASSERT_TRUE(activate(w));  // the application stays at the front meanwhile
        // Twice: the tips come when the sample picker closes.
        for (int pass = 0; pass < 2; ++pass) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top != w && top != w->mFloater) top->hide();
            processEvents(100);
        }
        w->mFloater->show();
        freshDocument();
    }

    void TearDown() override { setenv("ZONELS_AUTO_ANSWER", "1", 1); }

    // A new, clean document in the Standard mode, on show in the window.
    void freshDocument() {
        app().mNeedsSave = false;
        w->newFile();
        processEvents(20);
        ASSERT_FALSE(app().mNeedsSave);
        ASSERT_EQ(app().mCurrentDrawer, 0);
    }

    void showTab(int tab) {
        w->mFloater->show();
        w->mFloaterTabs->setCurrentIndex(tab);
        processEvents(20);
    }

    // Makes the window active, as a click on it does under a window manager.
    static bool activate(QWidget* window) {
        window->activateWindow();
        if (pw::waitFor([&] { return QApplication::activeWindow() == window; }, 1000)) return true;
        QApplication::setActiveWindow(window);  // no window manager to pass the activation on
        return pw::waitFor([&] { return QApplication::activeWindow() == window; }, 1000);
    }

    int drawerIndex(const std::string& name) {
        for (std::size_t i = 0; i < app().mDrawers.size(); ++i)
            if (app().mDrawers[i]->getName() == name) return static_cast<int>(i);
        return -1;
    }

    // The Modes page showing the named mode's panel, with the document clean again.
    QWidget* showMode(const std::string& name) {
        showTab(kModesTab);
        const int index = drawerIndex(name);
        EXPECT_GE(index, 0) << name;
        app().setCurrentDrawer(index);
        processEvents(20);
        app().mNeedsSave = app().mNeedsAutosave = false;
        processEvents(20);
        QWidget* panel = app().mDrawers[static_cast<std::size_t>(index)]->getUIWidget();
        EXPECT_TRUE(panel && panel->isVisible()) << name;
        return panel;
    }

    template <class T>
    static T* child(QWidget* parent, const char* name) {
        T* found = parent ? parent->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A click on the groove of a shown slider, on the side away from its handle.
    static void clickSlider(QSlider* slider) {
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(slider->isVisible()) << slider->objectName().toStdString();
        const bool low = slider->value() - slider->minimum() < (slider->maximum() - slider->minimum()) / 2;
        const int x = low ? slider->width() * 9 / 10 : slider->width() / 10;
        const int before = slider->value();
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
        processEvents(10);
        EXPECT_NE(slider->value(), before) << slider->objectName().toStdString();
    }

    // A click on a shown button; on a check box, on its indicator.
    static void clickButton(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
        const QPoint at = checkBox ? QPoint(std::min(7, button->width() / 2), button->height() / 2) : button->rect().center();
        const bool wasChecked = button->isChecked();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
        processEvents(10);
        if (checkBox) {
            EXPECT_NE(button->isChecked(), wasChecked) << button->objectName().toStdString();
        }
    }

    // Opens the combo box's list and clicks its row.
    static void pickRow(QComboBox* box, int row) {
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        // A release soon after the list opened counts as the end of the opening click.
        processEvents(QApplication::doubleClickInterval() + 100);
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible()) << box->objectName().toStdString();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        processEvents(50);
    }

    // The window's own mark (kept by its tick) and the question of File > Open (answered
    // Discard, so that the other document opens and the next case starts clean).
    void expectMark(bool marked, const std::string& label) {
        processEvents(30);
        EXPECT_EQ(app().mNeedsSave, marked) << label;
        EXPECT_EQ(w->isWindowModified(), marked) << label;
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        remark();
        w->openFile(otherDocument(), false);
        processEvents(20);
        EXPECT_EQ(logged().find("ALERT: Save changes to") != std::string::npos, marked) << label << "\n" << logged();
        EXPECT_FALSE(app().mNeedsSave) << label << ": the opened document is clean";
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        freshDocument();
    }

    RenderOptions* ro = nullptr;
};

struct Change {
    const char* label;
    std::function<void()> act;
    bool marks;
};

TEST_F(ModifiedMark, EveryChangeTheFileStoresMarksTheDocumentAndOpeningAnotherAsks) {
    const std::vector<Change> changes = {
        {"mode box: Down key",
         [&] {
             showTab(kModesTab);
             ro->mModeBox->setFocus();
             QTest::keyClick(ro->mModeBox, Qt::Key_Down);
             EXPECT_EQ(app().mCurrentDrawer, 1);
         },
         true},
        {"mode box: a mode picked from the list",
         [&] {
             showTab(kModesTab);
             pickRow(ro->mModeBox, drawerIndex("Voronoi"));
             EXPECT_EQ(app().mCurrentDrawer, drawerIndex("Voronoi"));
         },
         true},
        {"mode box: the current mode picked again",
         [&] {
             showTab(kModesTab);
             pickRow(ro->mModeBox, 0);
         },
         false},
        {"Voronoi: jitter slider", [&] { clickSlider(child<QSlider>(showMode("Voronoi"), "mJitterSlider")); }, true},
        {"Voronoi: diagonal offset slider",
         [&] { clickSlider(child<QSlider>(showMode("Voronoi"), "mDiagOffsetSlider")); },
         true},
        {"Cubes: light locality slider",
         [&] { clickSlider(child<QSlider>(showMode("Cubes"), "mLocalitySlider")); },
         true},
        {"Voronoi: Randomize", [&] { clickButton(child<QPushButton>(showMode("Voronoi"), "mReseedButton")); }, true},
        {"Voronoi: preset Diamond",
         [&] {
             QComboBox* presets = child<QComboBox>(showMode("Voronoi"), "mPresetBox");
             pickRow(presets, presets->findText("Diamond"));
             EXPECT_EQ(presets->currentIndex(), 0);
         },
         true},
        {"Wedgel: Rotate check box", [&] { clickButton(child<QCheckBox>(showMode("Wedgel"), "mRotateBox")); }, true},
        {"Bevel: amount slider", [&] { clickSlider(child<QSlider>(showMode("Bevel"), "mAmountSlider")); }, true},
        {"Custom: column flip box", [&] { clickButton(child<QCheckBox>(showMode("Custom"), "mColHFlipBox")); }, true},
        {"Glow: amount slider",
         [&] {
             showTab(kGlowTab);
             clickSlider(child<QSlider>(ro->mGlowPage, "mGlowAmountSlider"));
         },
         true},
        {"Glow: Enabled box",
         [&] {
             showTab(kGlowTab);
             clickButton(child<QCheckBox>(ro->mGlowPage, "mGlowEnabledBox"));
         },
         true},
        {"Glow: HDR Downsampling (not the document's)",
         [&] {
             showTab(kGlowTab);
             QCheckBox* box = child<QCheckBox>(ro->mGlowPage, "mHDRBox");
             if (!box->isEnabled()) return;
             clickButton(box);
             clickButton(box);
         },
         false},
        {"Glow: Full Quality Preview (a preference)",
         [&] {
             showTab(kGlowTab);
             QCheckBox* box = child<QCheckBox>(ro->mGlowPage, "mHQGlowBox");
             clickButton(box);
             clickButton(box);
         },
         false},
        {"Document: outline width slider",
         [&] {
             showTab(kDocumentTab);
             clickSlider(child<QSlider>(ro->mGridWidget, "mOutlineWidthSlider"));
         },
         true},
        {"Document: Halftone box",
         [&] {
             showTab(kDocumentTab);
             clickButton(child<QCheckBox>(ro->mGridWidget, "mHalftoneBox"));
         },
         true},
        {"refreshing every page",
         [&] {
             showTab(kModesTab);
             ro->updateInterfaceForCurrentVersion();
             w->reloadGUIValues(true);
             ro->updateGUI();
             ro->fileWasLoaded();
             for (int tab : {kGlowTab, kDocumentTab, kModesTab}) showTab(tab);
         },
         false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.label);
        c.act();
        expectMark(c.marks, c.label);
    }
}

TEST_F(ModifiedMark, AModeOrGlowInALoadedOrNewDocumentLeavesItClean) {
    // A document saved in another mode with other glow settings.
    const std::string path = folder().file("voronoi.znl");
    app().setCurrentDrawer(std::string("Voronoi"));
    app().docData().glowAmount = 1.5f;
    app().save(path);
    freshDocument();

    setenv("ZONELS_AUTO_ANSWER", "no", 1);
    w->openFile(path, false);
    processEvents(300);  // the page's delayed repaints included
    EXPECT_EQ(app().mCurrentDrawer, drawerIndex("Voronoi"));
    EXPECT_FALSE(app().mNeedsSave);
    EXPECT_FALSE(w->isWindowModified());

    // New goes back to the Standard mode and the default glow: still clean.
    w->newFile();
    processEvents(300);
    EXPECT_EQ(app().mCurrentDrawer, 0);
    EXPECT_FALSE(app().mNeedsSave);
    EXPECT_FALSE(w->isWindowModified());
}

TEST_F(ModifiedMark, PastingIntoANewDocumentMarksIt) {
    // Something to copy: one painted cell, selected and copied with the keys.
    app().mZonels[3 + 3 * ZonelApp::ZONEL_WIDTH].color[3] = 255;
    app().mZonels[3 + 3 * ZonelApp::ZONEL_WIDTH].color[0] = 200;
    GLWidget* canvas = w->getGLWidget();
    ASSERT_TRUE(activate(w));
    canvas->setFocus();
    processEvents(20);
    QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
    processEvents(20);
    ASSERT_FALSE(app().mClipboard.empty());

    freshDocument();
    ASSERT_TRUE(activate(w));
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
    processEvents(20);
    ASSERT_FALSE(app().mSelection.empty()) << "Ctrl+V pasted nothing";
    expectMark(true, "paste");
}

TEST_F(ModifiedMark, TheModeBoxKeepsTheFocusWhileItsArrowKeysWalkTheModes) {
    showTab(kModesTab);
    RQComboBox* box = ro->mModeBox;
    ASSERT_TRUE(activate(w->mFloater));
    processEvents(300);  // a few ticks: the window notices where the activation is
    ASSERT_EQ(QApplication::activeWindow(), w->mFloater);
    box->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(pw::waitFor([&] { return QApplication::focusWidget() == box; })) << "the box never had the focus";
    const int n = static_cast<int>(app().mDrawers.size());
    for (int step = 1; step < n; ++step) {
        QWidget* focused = QApplication::focusWidget();
        std::string windows;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) windows += std::string(top->metaObject()->className()) + " ";
        QWidget* active = QApplication::activeWindow();
        ASSERT_EQ(focused, box) << "step " << step << ": the focus went to "
                                << (focused ? focused->objectName().toStdString() : std::string("nothing"))
                                << "; active " << (active ? active->metaObject()->className() : "none")
                                << "; shown " << windows;
        QTest::keyClick(focused, Qt::Key_Down);
        processEvents(60);  // the page's delayed repaints and the panel's refit
        EXPECT_EQ(box->currentIndex(), step);
        EXPECT_EQ(app().mCurrentDrawer, step);
        QWidget* panel = app().mDrawers[static_cast<std::size_t>(step)]->getUIWidget();
        EXPECT_TRUE(panel && panel->isVisible()) << "step " << step;
    }
    EXPECT_EQ(QApplication::focusWidget(), box);
    // And back up with the other arrow key.
    QTest::keyClick(box, Qt::Key_Up);
    processEvents(60);
    EXPECT_EQ(app().mCurrentDrawer, n - 2);
    EXPECT_EQ(QApplication::focusWidget(), box);
}

}  // namespace


