// The document's modified mark, as a user meets it on the floating panel: every change that the
// saved file stores (the display mode, a mode's settings, the glow, the document settings, a
// paste) marks the document, so that opening another file asks first; refreshing the controls,
// a preference, a new and a loaded document do not. A control the panels do not have, added
// here without any code to mark the document, marks it all the same. And the mode box can be
// walked with the arrow keys without losing the focus.
#include "panels/PanelWindow.h"

#include "mainwindow/BlackBoxRig.h"

#include "drawers/ZonelDrawer.h"
#include "foundation/Prefs.h"
#include "foundation/Thumbnails.h"
#include "mainwindow/EditWatch.h"
#include "mainwindow/ROWindow.h"
#include "modes/EmbossDrawer.h"
#include "modes/VoronoiDrawer.h"
#include "panels/GridWidget.h"
#include "panels/RQColorDialog.h"
#include "panels/RQComboBox.h"
#include "panels/RenderOptions.h"
#include "support/TestUtil.h"
#include "ui_MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using pw::app;
using pw::waitFor;
using wt::activate;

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
        // as long as the process. A returning user who turned the tips off: neither the tips
        // window nor the sample picker comes up to take the activation.
        if (!pw::window()) {
            ASSERT_TRUE(wt::useOwnDisplay()) << "Xvfb did not start";
            wt::returningUser();
        }
        pw::WindowTest::SetUpTestSuite();
        if (!pw::window()) return;
        // What the canvas shows is not looked at here, and its redraws were most of the suite's
        // time: the form's smallest window, drawn without the preview's anti-aliasing, redraws
        // in half the time.
        GLWidget* canvas = pw::window()->getGLWidget();
        const int width = canvas->width();
        pw::window()->resize(900, 700);
        Prefs::instance().previewAA = false;
        ASSERT_TRUE(waitFor([&] { return canvas->width() < width; })) << "the window kept its size";
        app().newFile();
        app().save(otherDocument());
    }

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ro = w->mRenderOptions;
        ASSERT_NE(w->mFloater, nullptr);
        ASSERT_NE(w->mEditWatch, nullptr);
        ASSERT_FALSE(w->mTipsWindow) << "the tips window came up";
        ASSERT_FALSE(w->mSampleDialog) << "the sample picker came up";
        ASSERT_TRUE(waitFor([] { return Loggin::instance().startupDone; }));
        ASSERT_TRUE(activate(w));
        w->mFloater->show();
        ASSERT_TRUE(waitFor([&] { return w->mFloater->isVisible(); }));
        freshDocument();
    }

    void TearDown() override { setenv("ZONELS_AUTO_ANSWER", "1", 1); }

    // Until the window has looked at the document after the last user action and shows the
    // mark it found.
    bool settled() const {
        return waitFor([&] { return !w->mEditWatch->pending() && w->isWindowModified() == app().mNeedsSave; });
    }

    // A new, clean document in the Standard mode, on show in the window.
    void freshDocument() {
        // Whatever the test before left is discarded.
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        w->newFile();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        ASSERT_TRUE(settled());
        ASSERT_FALSE(app().mNeedsSave);
        ASSERT_EQ(app().mCurrentDrawer, 0);
    }

    // The document changed by the test, then saved: clean, with the change as its own.
    void cleanWith(const std::function<void()>& change) {
        change();
        w->reloadGUIValues(true);
        ASSERT_TRUE(app().save(folder().file("scratch.znl")));
        ASSERT_TRUE(settled());
        ASSERT_FALSE(app().mNeedsSave);
    }

    // The floating panel's page, shown by a click on its tab.
    void showTab(int tab) {
        w->mFloater->show();
        QTabBar* bar = w->mFloaterTabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        ASSERT_TRUE(waitFor([&] { return w->mFloaterTabs->currentIndex() == tab && w->mFloaterTabs->widget(tab)->isVisible(); }))
            << "tab " << tab;
    }

    int drawerIndex(const std::string& name) {
        for (std::size_t i = 0; i < app().mDrawers.size(); ++i)
            if (app().mDrawers[i]->getName() == name) return static_cast<int>(i);
        return -1;
    }

    // The Modes page showing the named mode's panel, in a clean document saved in that mode.
    QWidget* showMode(const std::string& name) {
        showTab(kModesTab);
        const int index = drawerIndex(name);
        EXPECT_GE(index, 0) << name;
        cleanWith([&] { app().setCurrentDrawer(index); });
        QWidget* panel = app().mDrawers[static_cast<std::size_t>(index)]->getUIWidget();
        EXPECT_TRUE(panel && waitFor([&] { return panel->isVisible(); })) << name;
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
        EXPECT_TRUE(waitFor([&] { return slider->value() != before; })) << slider->objectName().toStdString();
    }

    // A click on a shown button; on a check box, on its indicator.
    static void clickButton(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
        const QPoint at = checkBox ? QPoint(std::min(7, button->width() / 2), button->height() / 2) : button->rect().center();
        const bool wasChecked = button->isChecked();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
        if (checkBox) {
            EXPECT_TRUE(waitFor([&] { return button->isChecked() != wasChecked; })) << button->objectName().toStdString();
        }
    }

    // Opens the combo box's list with a click and picks its row there with the keys.
    static void pickRow(QComboBox* box, int row) {
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(waitFor([&] { return list->isVisible() && list->hasFocus(); })) << box->objectName().toStdString();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < row; ++i) QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->currentIndex().row(), row);
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !list->isVisible(); })) << box->objectName().toStdString();
    }

    // The window's own mark (kept by its tick) and the question of File > Open (answered
    // Discard, so that the other document opens and the next case starts clean).
    void expectMark(bool marked, const std::string& label) {
        ASSERT_TRUE(settled()) << label;
        EXPECT_EQ(app().mNeedsSave, marked) << label;
        EXPECT_EQ(app().mNeedsAutosave, marked) << label;
        EXPECT_EQ(w->isWindowModified(), marked) << label;
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        remark();
        w->openFile(otherDocument(), false);
        EXPECT_EQ(logged().find("ALERT: Save changes to") != std::string::npos, marked) << label << "\n" << logged();
        EXPECT_FALSE(app().mNeedsSave) << label << ": the opened document is clean";
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        freshDocument();
    }

    // A glow setting that is not the document's, switched on and off again in a document whose
    // glow amount lies between two steps of the amount box: neither the amount nor the mark
    // moves.
    void viewSettingTwice(const char* name) {
        showTab(kGlowTab);
        cleanWith([] { app().docData().glowAmount = 0.3f; });
        QCheckBox* box = child<QCheckBox>(ro->mGlowPage, name);
        clickButton(box);
        clickButton(box);
        EXPECT_EQ(bits(app().docData().glowAmount), bits(0.3f)) << name;
    }

    RQColorDialog* clickBasicColour(QAbstractButton* button) { return pw::clickBasicColour(w, button); }

    enum class Close { Escape, Cancel, CloseBox };
    // Closes the colour dialog without OK as the user does: Escape to the widget with the
    // keyboard focus, a click on Cancel, or the close box (the window system's request to close
    // the window).
    static void closeWithoutOk(RQColorDialog* dialog, Close how) {
        switch (how) {
        case Close::Escape: {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == dialog ? focus : dialog, Qt::Key_Escape);
            break;
        }
        case Close::Cancel: {
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            break;
        }
        case Close::CloseBox:
            ASSERT_NE(dialog->windowHandle(), nullptr);
            dialog->windowHandle()->close();
            break;
        }
        ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); })) << "the dialog stayed open";
    }

    // The window's tick (which looks at the document after user actions).
    QTimer* tickTimer() const {
        for (QTimer* timer : w->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (timer->interval() == 10) return timer;
        return nullptr;
    }

    static std::string bytesOf(const void* at, std::size_t size) { return std::string(static_cast<const char*>(at), size); }

    static std::uint32_t bits(float f) {
        std::uint32_t b = 0;
        std::memcpy(&b, &f, sizeof b);
        return b;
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
             // The box can be used once the shaders are: the Modes page learns that when it
             // lists the modes again.
             ASSERT_TRUE(app().shadersLoaded());
             ro->updateInterfaceForCurrentVersion();
             viewSettingTwice("mHDRBox");
         },
         false},
        {"Glow: Full Quality Preview (a preference)", [&] { viewSettingTwice("mHQGlowBox"); }, false},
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
    ASSERT_FALSE(HasFatalFailure());
    for (const Change& c : changes) {
        SCOPED_TRACE(c.label);
        c.act();
        expectMark(c.marks, c.label);
    }
}

TEST_F(ModifiedMark, AModeOrGlowInALoadedOrNewDocumentLeavesItClean) {
    // A document saved in another mode with a glow amount between two steps of the box.
    const std::string path = folder().file("voronoi.znl");
    app().setCurrentDrawer(std::string("Voronoi"));
    app().docData().glowAmount = 1.5f;
    ASSERT_TRUE(app().save(path));
    freshDocument();

    // Each page shown with a click (each refreshes its controls): a look at the document
    // after each click finds nothing changed.
    auto lookAround = [&](const char* when) {
        for (int tab : {kGlowTab, kDocumentTab, kModesTab}) showTab(tab);
        ASSERT_TRUE(settled()) << when;
        EXPECT_FALSE(app().mNeedsSave) << when;
        EXPECT_FALSE(w->isWindowModified()) << when;
    };
    setenv("ZONELS_AUTO_ANSWER", "no", 1);
    w->openFile(path, false);
    EXPECT_EQ(app().mCurrentDrawer, drawerIndex("Voronoi"));
    lookAround("opened");
    EXPECT_EQ(app().docData().glowAmount, 1.5f);

    // New goes back to the Standard mode and the default glow: still clean.
    w->newFile();
    EXPECT_EQ(app().mCurrentDrawer, 0);
    lookAround("new");
}

TEST_F(ModifiedMark, AControlAddedToAPanelMarksTheDocumentWithoutCodeOfItsOwn) {
    // A number box the panels do not have, put on a page and tied to a value the file stores;
    // the user changes it as a user does. No line here or in the box marks the document.
    struct Added {
        const char* label;
        std::function<QWidget*()> page;
        std::function<void(int)> store;
        std::function<void(QSpinBox*)> use;
    };
    auto* voronoi = dynamic_cast<VoronoiDrawer*>(app().mDrawers[static_cast<std::size_t>(drawerIndex("Voronoi"))]);
    ASSERT_NE(voronoi, nullptr);
    const Added cases[] = {
        {"a Voronoi seed box, its up arrow clicked", [&] { return showMode("Voronoi"); },
         [voronoi](int v) { voronoi->seed = static_cast<std::uint32_t>(v); },
         [](QSpinBox* box) {
             const int before = box->value();
             QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 4));
             EXPECT_EQ(box->value(), before + 1);
         }},
        {"a cell opacity box on the Document page, a number typed and Return",
         [&] {
             showTab(kDocumentTab);
             return static_cast<QWidget*>(ro->mGridWidget);
         },
         [](int v) { app().docData().ZonelTransparency = static_cast<std::uint8_t>(v); },
         [&](QSpinBox* box) {
             // Typed digits count only once Return commits them. The click goes to the panel's
             // window, made active first as a window manager does with a click.
             box->setKeyboardTracking(false);
             ASSERT_TRUE(activate(w->mFloater));
             QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 3, box->height() / 2));
             ASSERT_TRUE(waitFor([&] { return box->hasFocus(); }));
             QWidget* keys = QApplication::focusWidget();
             QTest::keyClick(keys, Qt::Key_End);
             for (int i = 0; i < 3; ++i) QTest::keyClick(keys, Qt::Key_Backspace);
             QTest::keyClicks(keys, "40");
             QTest::keyClick(keys, Qt::Key_Return);
             EXPECT_EQ(box->value(), 40);
         }},
    };
    for (const Added& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget* page = c.page();
        ASSERT_NE(page, nullptr);
        auto* box = new QSpinBox(page);
        box->setRange(0, 200);
        box->setValue(5);
        box->setGeometry(4, 4, 90, 28);
        QObject::connect(box, &QSpinBox::valueChanged, c.store);
        box->show();
        box->raise();
        ASSERT_TRUE(waitFor([&] { return box->isVisible(); }));
        c.use(box);
        delete box;
        expectMark(true, c.label);
    }
}

// A click on the canvas widget beside the document's canvas changes no cell and leaves no undo
// step: it marks nothing, and quitting or opening another file asks no question. A click on a
// cell paints it and marks the document.
TEST_F(ModifiedMark, AClickBesideTheCanvasMarksNothing) {
    GLWidget* canvas = w->getGLWidget();
    ZonelApp& a = app();
    // Far out, the canvas is a small patch in the middle of the widget, away from its corner.
    a.mZoomIndex = static_cast<int>(a.mZoomLevels.size()) - 1;
    a.docData().zoom = a.mZoomLevels.back();
    a.setPan(0, 0);
    a.mForegroundColor = QMath::Vec3(1.0f, 0.0f, 0.0f);
    a.mPaintOpacity = 1.0f;
    w->ui->mPaintButton->click();
    const std::size_t steps = a.mUndoStates.size();
    struct Click {
        const char* label;
        QPoint at;
        bool marks;
    };
    const Click clicks[] = {
        {"beside the canvas", QPoint(6, 6), false},
        {"on a cell", canvas->rect().center(), true},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(activate(w));
        a.mZoomIndex = static_cast<int>(a.mZoomLevels.size()) - 1;
        a.docData().zoom = a.mZoomLevels.back();
        QTest::mouseMove(canvas, c.at);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, c.at);
        ASSERT_TRUE(waitFor([&] { return !a.mLeftButtonDown; }));
        EXPECT_EQ(a.mUndoStates.size(), steps + (c.marks ? 1 : 0));
        expectMark(c.marks, c.label);
    }
}

TEST_F(ModifiedMark, PastingIntoANewDocumentMarksIt) {
    // Something to copy: one painted cell, selected and copied with the keys.
    app().mZonels[3 + 3 * ZonelApp::ZONEL_WIDTH].color[3] = 255;
    app().mZonels[3 + 3 * ZonelApp::ZONEL_WIDTH].color[0] = 200;
    GLWidget* canvas = w->getGLWidget();
    ASSERT_TRUE(activate(w));
    canvas->setFocus();
    ASSERT_TRUE(waitFor([&] { return canvas->hasFocus(); }));
    QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return !app().mClipboard.empty(); })) << "Ctrl+A, Ctrl+C copied nothing";

    freshDocument();
    ASSERT_TRUE(activate(w));
    canvas->setFocus();
    ASSERT_TRUE(waitFor([&] { return canvas->hasFocus(); }));
    QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return !app().mSelection.empty(); })) << "Ctrl+V pasted nothing";
    expectMark(true, "paste");
}

TEST_F(ModifiedMark, TheModeBoxKeepsTheFocusWhileItsArrowKeysWalkTheModes) {
    showTab(kModesTab);
    RQComboBox* box = ro->mModeBox;
    ASSERT_TRUE(activate(w->mFloater));
    // The window's tick notices that the application is at the front.
    ASSERT_TRUE(waitFor([&] { return w->mWasFrontApp; }));
    ASSERT_EQ(QApplication::activeWindow(), w->mFloater);
    box->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == box; })) << "the box never had the focus";
    const int n = static_cast<int>(app().mDrawers.size());
    // The mode shown after a key: the box, the core and the page agree, and the window has
    // looked at the document.
    auto shows = [&](int mode) {
        QWidget* panel = app().mDrawers[static_cast<std::size_t>(mode)]->getUIWidget();
        return waitFor([&] {
            return box->currentIndex() == mode && app().mCurrentDrawer == mode && panel && panel->isVisible() &&
                   !w->mEditWatch->pending();
        });
    };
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
        EXPECT_TRUE(shows(step)) << "step " << step;
    }
    EXPECT_EQ(QApplication::focusWidget(), box);
    // And back up with the other arrow key.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_TRUE(shows(n - 2));
    EXPECT_EQ(QApplication::focusWidget(), box);
}

// ---- What the colour dialog only previews ---------------------------------------------------------

// An edit of a cell, as a stroke on the canvas makes it.
void paintOneCell() {
    app().startStroke();
    Zonel& cell = app().mZonels[0];
    cell.color[0] = static_cast<unsigned char>(cell.color[0] ^ 0xff);
    cell.color[3] = 255;
    app().finishStroke();
}

const unsigned char kColourOfBefore[4] = {12, 34, 56, 255};

// A value the colour dialog previews, and the shown button that opens the dialog for it.
struct Previewed {
    const char* label;
    std::function<QAbstractButton*()> button;
    std::function<std::string()> value;
};

// The recipe of a user who tried a canvas colour in a saved document and, before any OK, went to
// File > Open, answered Save if asked, and cancelled the Open dialog: the preview ends before the
// question. A document that did not change otherwise is not asked about and its file stays byte
// for byte; one that did is asked about, and its file gets the edit with the colour of before.
TEST_F(ModifiedMark, AColourOnlyPreviewedIsNeitherAskedAboutNorSaved) {
    const std::string path = folder().file("saved.znl");
    unsigned char* canvas = app().docData().canvasColor;
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "an edit besides" : "no other edit");
        std::memcpy(canvas, kColourOfBefore, 4);
        ASSERT_TRUE(app().save(path));
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        w->openFile(path, false);
        ASSERT_EQ(app().mFilename, path);
        ASSERT_TRUE(settled());
        ASSERT_FALSE(app().mNeedsSave);
        const std::string saved = zt::readFile(path);
        if (edited) paintOneCell();
        const unsigned char edit = app().mZonels[0].color[0];

        showTab(kDocumentTab);
        RQColorDialog* dialog = clickBasicColour(child<QAbstractButton>(ro->mGridWidget, "mCanvasColorButton"));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitFor([&] { return std::memcmp(canvas, kColourOfBefore, 4) != 0; })) << "the canvas shows the colour";
        ASSERT_TRUE(settled());
        EXPECT_EQ(w->isWindowModified(), edited) << "the preview alone marks the document";

        // File > Open with its key, from the main window; Save at the question, Cancel in the
        // file dialog; then Escape in the colour dialog, were it still open.
        ASSERT_TRUE(activate(w));
        setenv("ZONELS_AUTO_ANSWER", "yes", 1);
        unsetenv("ZONELS_FILE_ANSWER");
        remark();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return logged().find("FILE DIALOG: Open Document") != std::string::npos; }))
            << "Ctrl+O did not reach File > Open";
        EXPECT_FALSE(dialog->isVisible()) << "the colour dialog outlived the preview";
        if (dialog->isVisible()) closeWithoutOk(dialog, Close::Escape);
        ASSERT_TRUE(settled());

        EXPECT_EQ(logged().find("ALERT: Save changes to") != std::string::npos, edited) << logged();
        EXPECT_EQ(std::memcmp(canvas, kColourOfBefore, 4), 0) << "the colour of before is back";
        // Saved at the question, or never changed: clean.
        EXPECT_FALSE(app().mNeedsSave);
        EXPECT_FALSE(w->isWindowModified());
        if (!edited) {
            EXPECT_TRUE(zt::readFile(path) == saved) << "the file changed";
            continue;
        }
        // The file as another start reads it: the edit, and the colour of before.
        ASSERT_TRUE(app().read(path, false));
        EXPECT_EQ(std::memcmp(canvas, kColourOfBefore, 4), 0) << "the file holds the colour only previewed";
        EXPECT_EQ(app().mZonels[0].color[0], edit) << "the file lacks the edit";
    }
    setenv("ZONELS_AUTO_ANSWER", "1", 1);
    freshDocument();
}

// A preview closed without OK (Escape, Cancel, the close box): the value comes back exactly as
// it was, and the document's mark is what it was before the preview, marked or not.
TEST_F(ModifiedMark, APreviewClosedWithoutOkLeavesTheMarkAsItWas) {
    const auto documentColour = [&](const char* label, const char* button, unsigned char* colour) {
        return Previewed{label,
                         [this, button, colour] {
                             showTab(kDocumentTab);
                             cleanWith([colour] { std::memcpy(colour, kColourOfBefore, 4); });
                             return child<QAbstractButton>(ro->mGridWidget, button);
                         },
                         [colour] { return bytesOf(colour, 4); }};
    };
    const Previewed canvas = documentColour("canvas colour", "mCanvasColorButton", app().docData().canvasColor);
    const Previewed grid = documentColour("grid colour", "mColorPickButton", app().docData().gridColor);
    const Previewed light{"Bevel light colour",
                          [&] {
                              QWidget* panel = showMode("Bevel");
                              return child<QAbstractButton>(panel, "mColorPickButton");
                          },
                          [] {
                              auto* bevel = static_cast<EmbossDrawer*>(app().getCurrentDrawer());
                              return bytesOf(&bevel->lightColor, sizeof bevel->lightColor);
                          }};
    const Previewed foreground{"foreground swatch",
                               [&] {
                                   app().mForegroundColor = QMath::Vec3(0.2f, 0.4f, 0.6f);
                                   w->reloadGUIValues(true);
                                   return static_cast<QAbstractButton*>(w->ui->mColorButton);
                               },
                               [] { return bytesOf(&app().mForegroundColor, sizeof app().mForegroundColor); }};
    struct Case {
        const Previewed* previewed;
        Close how;
        bool markedBefore;
    };
    const Case cases[] = {
        {&canvas, Close::Escape, false}, {&canvas, Close::Cancel, false},     {&canvas, Close::CloseBox, false},
        {&grid, Close::Cancel, false},   {&light, Close::Escape, false},      {&foreground, Close::CloseBox, false},
        {&canvas, Close::Escape, true},
    };
    const char* const ways[] = {"Escape", "Cancel", "the close box"};
    for (const Case& c : cases) {
        const std::string label = std::string(c.previewed->label) + ", " + ways[static_cast<int>(c.how)] +
                                  (c.markedBefore ? ", marked before" : "");
        SCOPED_TRACE(label);
        QAbstractButton* button = c.previewed->button();
        ASSERT_NE(button, nullptr);
        const std::string before = c.previewed->value();
        if (c.markedBefore) paintOneCell();
        ASSERT_TRUE(settled());
        ASSERT_EQ(app().mNeedsSave, c.markedBefore);

        RQColorDialog* dialog = clickBasicColour(button);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitFor([&] { return c.previewed->value() != before; })) << "the colour clicked is not shown";
        ASSERT_TRUE(settled());
        EXPECT_EQ(w->isWindowModified(), c.markedBefore) << "the preview alone";

        closeWithoutOk(dialog, c.how);
        EXPECT_TRUE(c.previewed->value() == before) << "the value of before is not back exactly";
        expectMark(c.markedBefore, label);
    }
    app().setCurrentDrawer(0);
}

// Ctrl+S while the colour dialog previews a canvas colour in an edited document: the file and
// its picture for file managers (the thumbnails in the desktop's shared cache) both show the
// colour of before, while the canvas goes on showing the preview.
TEST_F(ModifiedMark, ASaveDuringAPreviewPicturesTheColourOfBefore) {
    showTab(kDocumentTab);
    unsigned char* canvas = app().docData().canvasColor;
    cleanWith([&] { std::memcpy(canvas, kColourOfBefore, 4); });
    const std::string path = app().mFilename;
    paintOneCell();  // the next save draws the picture anew
    RQColorDialog* dialog = clickBasicColour(child<QAbstractButton>(ro->mGridWidget, "mCanvasColorButton"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return std::memcmp(canvas, kColourOfBefore, 4) != 0; })) << "the canvas shows the colour";
    const std::string shown = bytesOf(canvas, 4);
    const std::string large = Thumbnails::thumbnailPath(path, "large");
    const std::string normal = Thumbnails::thumbnailPath(path, "normal");
    std::filesystem::remove(large);
    std::filesystem::remove(normal);

    ASSERT_TRUE(activate(w));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return zt::fileExists(large) && zt::fileExists(normal); })) << "Ctrl+S wrote no thumbnails";
    EXPECT_EQ(bytesOf(canvas, 4), shown) << "the canvas stopped showing the preview";
    const auto near = [](QRgb pixel, const unsigned char* colour) {
        return std::abs(qRed(pixel) - colour[0]) <= 8 && std::abs(qGreen(pixel) - colour[1]) <= 8 &&
               std::abs(qBlue(pixel) - colour[2]) <= 8;
    };
    for (const std::string& file : {large, normal}) {
        const QImage picture = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull()) << file;
        int ofBefore = 0, ofPreview = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                ofBefore += near(pixel, kColourOfBefore);
                ofPreview += near(pixel, reinterpret_cast<const unsigned char*>(shown.data()));
            }
        EXPECT_GT(ofBefore, picture.width() * picture.height() / 4) << file;
        EXPECT_EQ(ofPreview, 0) << file;
    }

    closeWithoutOk(dialog, Close::Escape);
    EXPECT_EQ(std::memcmp(canvas, kColourOfBefore, 4), 0);
    ASSERT_TRUE(app().read(path, false));
    EXPECT_EQ(std::memcmp(canvas, kColourOfBefore, 4), 0) << "the file holds the colour only previewed";
    expectMark(false, "saved");
}

// Ctrl+S while the colour dialog previews a display mode's colour: the file's picture for file
// managers is the one a save without the dialog gives, down to what the mode works out from the
// colour (the Bevel mode's highlights on the faces the light falls on).
TEST_F(ModifiedMark, ASaveDuringAPreviewPicturesWhatASaveWithoutItDoes) {
    struct Case {
        const char* label;
        const char* mode;
        // The mode's settings that make the colour show strongly, in the clean document.
        std::function<void(ZonelDrawer&)> shape;
        std::function<std::string(ZonelDrawer&)> value;
    };
    const Case cases[] = {
        {"Bevel light colour", "Bevel",
         [](ZonelDrawer& mode) {
             // The light straight above: the top faces take the whole light colour.
             auto& bevel = static_cast<EmbossDrawer&>(mode);
             bevel.setTheta(0.0f);
             bevel.setPhi(90.0f);
             bevel.setLightColor(QMath::Vec4(1, 1, 1, 1));
         },
         [](ZonelDrawer& mode) {
             const auto& bevel = static_cast<EmbossDrawer&>(mode);
             return bytesOf(&bevel.lightColor, sizeof bevel.lightColor);
         }},
    };
    // An edit that leaves the cells as they were, so that the next save draws its picture anew;
    // then Ctrl+S, and the large thumbnail it wrote.
    const auto saveFromTheKeyboard = [&](const std::string& path) {
        paintOneCell();
        paintOneCell();
        const std::string large = Thumbnails::thumbnailPath(path, "large");
        std::filesystem::remove(large);
        EXPECT_TRUE(activate(w));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(waitFor([&] { return zt::fileExists(large); })) << "Ctrl+S wrote no thumbnail";
        return QImage(QString::fromStdString(large)).convertToFormat(QImage::Format_ARGB32);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget* panel = showMode(c.mode);
        ZonelDrawer& mode = *app().getCurrentDrawer();
        ASSERT_EQ(mode.getName(), c.mode);
        cleanWith([&] {
            DocData& d = app().docData();
            d.glowDisabled = true;
            for (int row = d.cropY0; row < d.cropY1; ++row)
                for (int col = d.cropX0; col < d.cropX1; ++col) {
                    Zonel& cell = app().mZonels[col + row * ZonelApp::ZONEL_WIDTH];
                    cell.color[0] = cell.color[1] = cell.color[2] = 30;
                    cell.color[3] = 255;
                }
            c.shape(mode);
        });
        const std::string path = app().mFilename;
        const QImage plain = saveFromTheKeyboard(path);
        ASSERT_FALSE(plain.isNull());
        ASSERT_TRUE(settled());

        const std::string before = c.value(mode);
        RQColorDialog* dialog = clickBasicColour(child<QAbstractButton>(panel, "mColorPickButton"));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitFor([&] { return c.value(mode) != before; })) << "the colour clicked is not shown";
        const QImage previewed = saveFromTheKeyboard(path);
        ASSERT_EQ(previewed.size(), plain.size());
        int differ = 0, most = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb a = plain.pixel(x, y), b = previewed.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                differ += d != 0;
                most = std::max(most, d);
            }
        EXPECT_EQ(differ, 0) << "pixels of the picture differ, by up to " << most << " levels";

        closeWithoutOk(dialog, Close::Escape);
        EXPECT_EQ(c.value(mode), before);
        ASSERT_TRUE(app().read(path, false));
        EXPECT_EQ(c.value(*app().getCurrentDrawer()), before) << "the file holds the colour only previewed";
        expectMark(false, c.label);
    }
    app().setCurrentDrawer(0);
}

// A quit that must be refused: one that ends the process fails the test program, rather than
// ending it as if every test had passed.
void refuseQuitting(bool refused) {
    static bool armed = false;
    static const bool registered = [] {
        return std::atexit([] {
            if (!armed) return;
            std::fputs("The program quit without asking about its changes\n", stderr);
            std::_Exit(1);
        }) == 0;
    }();
    (void)registered;
    armed = refused;
}

// OK makes the colour the document's at once: Ctrl+Q before the window's tick has looked at the
// document asks about it.
TEST_F(ModifiedMark, AColourKeptWithOkIsAskedAboutByAQuitAtOnce) {
    showTab(kDocumentTab);
    unsigned char* canvas = app().docData().canvasColor;
    cleanWith([&] { std::memcpy(canvas, kColourOfBefore, 4); });
    RQColorDialog* dialog = clickBasicColour(child<QAbstractButton>(ro->mGridWidget, "mCanvasColorButton"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return std::memcmp(canvas, kColourOfBefore, 4) != 0; }));
    const std::string shown = bytesOf(canvas, 4);
    QTimer* tick = tickTimer();
    ASSERT_NE(tick, nullptr);
    {
        const QSignalBlocker held(tick);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        ASSERT_FALSE(dialog->isVisible());
        ASSERT_TRUE(activate(w));
        setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
        remark();
        refuseQuitting(true);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Q, Qt::ControlModifier);
        refuseQuitting(false);
    }
    EXPECT_NE(logged().find("Quit!"), std::string::npos) << "Ctrl+Q did not reach File > Quit";
    EXPECT_NE(logged().find("ALERT: Save changes to"), std::string::npos) << logged();
    EXPECT_EQ(bytesOf(canvas, 4), shown) << "OK keeps the colour";
    expectMark(true, "OK");
}

}  // namespace
