// Keys, held modifiers and the keyboard focus of the shown main window, driven as a user drives
// it: keys go to the application's focus widget (so menu and tool-button shortcuts resolve),
// the mouse presses and drags on the canvas, and real modal dialogs open and close.
//
// The window lives on an X server of its own: the keyboard focus belongs to the whole display,
// and window tests that run side by side on one server take it from each other (a shortcut then
// meets no active window, the canvas loses the keyboard in the middle of a drag).
#include "core/render_fixture.h"

#include "mainwindow/AwesomeScreen.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"
#include "mainwindow/WindowFixture.h"
#include "mainwindow/PreviewWidget.h"
#include "panels/ExportDialog.h"
#include "panels/FeedbackForm.h"
#include "panels/ProTipsWindow.h"
#include "panels/RQColorDialog.h"
#include "panels/RenderOptions.h"
#include "modes/CustomDrawer.h"
#include "ui_BrushToolWidget.h"
#include "ui_ExportDialog.h"
#include "ui_FeedbackForm.h"
#include "ui_GlowWidget.h"
#include "ui_MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QTabBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using rt::app;
using wt::waitFor;
using wt::window;


class Keys : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start"; }

    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        ASSERT_FALSE(w->mTipsWindow) << "the tips window came up";
        ASSERT_FALSE(w->mSampleDialog) << "the sample picker came up";
        canvas = w->getGLWidget();
        ASSERT_TRUE(canvas->isValid());
        w->ui->mPaintButton->click();
        ASSERT_EQ(app().mTool, ZonelApp::Paint);
        if (w->mFloater) w->mFloater->hide();
        setOpacity(50);
        focusCanvas();
        clearCells();
        app().mForegroundColor = QMath::Vec3(0.0f, 0.0f, 1.0f);
        app().zoomStandard();
        app().setPan(0, 0);
        QTest::mouseMove(canvas, canvas->rect().center());
        ASSERT_TRUE(waitFor([&] { return canvas->underMouse(); })) << "the pointer did not reach the canvas";
    }

    void TearDown() override {
        // Whatever a failed case left held is let go.
        app().releaseHeldInput();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        app().mNeedsSave = false;
    }

    // The next case of a table on a fresh start, as the next test would have it.
    void again() {
        TearDown();
        SetUp();
    }

    // The main window in front with the keyboard on the canvas, as after a click on it.
    void focusCanvas() {
        // Only the main window is up.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != w && top->isVisible()) top->hide();
        ASSERT_TRUE(wt::activate(w)) << "the main window did not come to the front";
        canvas->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitFor([&] { return canvas->hasFocus(); }));
        ASSERT_EQ(QApplication::activeWindow(), w);
        ASSERT_EQ(QApplication::focusWidget(), canvas);
    }

    // Where the user's keys go: the focus widget of the active window. A key is typed only into
    // a window in front (a dialog or panel that just showed may take the front a moment later).
    QWidget* keyTarget() const {
        if (!waitFor([] { return QApplication::activeWindow() != nullptr; })) {
            ADD_FAILURE() << "no window of the program is active to take the key";
            return w;
        }
        if (QWidget* focus = QApplication::focusWidget()) return focus;
        return QApplication::activeWindow();
    }

    // The Brush page's opacity box, which the user reads.
    int shownOpacity() const { return w->mBrushToolUi->mAlphaBox->value(); }
    void setOpacity(int percent) {
        w->mBrushToolUi->mAlphaBox->setValue(percent);
        ASSERT_FLOAT_EQ(app().mPaintOpacity, percent / 100.0f);
    }

    void clearCells() {
        ZonelApp& a = app();
        DocData& d = a.docData();
        for (int row = d.cropY0; row < d.cropY1; ++row)
            for (int col = d.cropX0; col < d.cropX1; ++col) {
                Zonel& z = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
                z.color[0] = z.color[1] = z.color[2] = z.color[3] = 0;
            }
        a.selectNone();
    }

    int paintedCells() const {
        const DocData& d = app().docData();
        int n = 0;
        for (int row = d.cropY0; row < d.cropY1; ++row)
            for (int col = d.cropX0; col < d.cropX1; ++col)
                if (app().mZonels[col + row * ZonelApp::ZONEL_WIDTH].color[3] != 0) ++n;
        return n;
    }

    // A left-button drag across the middle of the canvas.
    void drag() {
        wt::dragOnCanvas(canvas->rect().center() - QPoint(60, 0), canvas->rect().center() + QPoint(60, 20));
    }

    // The tool button that shows checked, or null.
    QToolButton* checkedToolButton() const {
        QToolButton* checked = nullptr;
        for (QToolButton* b : w->ui->LeftFrame->findChildren<QToolButton*>())
            if (b->isCheckable() && b->isChecked()) {
                if (checked) return nullptr;
                checked = b;
            }
        return checked;
    }

    // Runs open() with real dialogs (no automatic answers); while the first modal window is up,
    // during() runs and then answer() closes it.
    void withRealDialog(const std::function<void()>& open, const std::function<void(QWidget*)>& during,
                        const std::function<void(QWidget*)>& answer) {
        unsetenv("ZONELS_AUTO_ANSWER");
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || seen) return;
            seen = true;
            during(modal);
            answer(modal);
        });
        poll.start();
        open();
        poll.stop();
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        EXPECT_TRUE(seen) << "no modal window opened";
    }

    // What a stray key would change in the document and the window.
    struct Observed {
        bool grid;
        QMath::Vec3 foreground, background;
        int tool;
        int opacity;
        bool fullScreen;
        bool operator==(const Observed&) const = default;
    };
    Observed observed() const {
        return {w->ui->actionGrid->isChecked(), app().mForegroundColor, app().mBackgroundColor, app().mTool,
                shownOpacity(), w->isFullScreen()};
    }
    // Tool keys, the grid and colour keys, full screen and an opacity digit, each typed into
    // whatever has the keyboard.
    void typeDocumentKeys() {
        for (Qt::Key key : {Qt::Key_O, Qt::Key_X, Qt::Key_E, Qt::Key_Tab, Qt::Key_3})
            QTest::keyClick(keyTarget(), key);
    }

    MainWindow* w = nullptr;
    GLWidget* canvas = nullptr;
};

// ---- Digits and menu shortcuts ---------------------------------------------------------------------

TEST_F(Keys, MenuShortcutsWithDigitsLeaveTheOpacity) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool modifierFirstUp;  // Ctrl (or Alt) is let go before the digit
        int tab;               // the floating panel's tab the shortcut shows, or -1
    };
    const Case cases[] = {
        {"Ctrl+1", Qt::Key_1, Qt::ControlModifier, false, 0},
        {"Ctrl+2", Qt::Key_2, Qt::ControlModifier, false, 1},
        {"Ctrl+3", Qt::Key_3, Qt::ControlModifier, false, 2},
        {"Ctrl+3, Ctrl up first", Qt::Key_3, Qt::ControlModifier, true, 2},
        {"Ctrl+4", Qt::Key_4, Qt::ControlModifier, false, 3},
        {"Ctrl+5, Ctrl up first", Qt::Key_5, Qt::ControlModifier, true, 4},
        {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, false, -1},
        {"Ctrl+0, Ctrl up first", Qt::Key_0, Qt::ControlModifier, true, -1},
        {"Ctrl+7 (no command)", Qt::Key_7, Qt::ControlModifier, true, -1},
        {"Alt+6", Qt::Key_6, Qt::AltModifier, true, -1},
        {"Meta+8", Qt::Key_8, Qt::MetaModifier, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) again();
        ASSERT_FALSE(HasFatalFailure());
        app().zoomIn();
        const int zoomBefore = app().mZoomIndex;
        const Qt::Key modifierKey = c.modifiers == Qt::ControlModifier ? Qt::Key_Control
                                    : c.modifiers == Qt::AltModifier   ? Qt::Key_Alt
                                                                       : Qt::Key_Meta;
        QTest::keyPress(keyTarget(), modifierKey, c.modifiers);
        QTest::keyPress(keyTarget(), c.key, c.modifiers);
        // The shortcut may have shown the floating panel; the release goes where the focus is.
        if (c.modifierFirstUp) {
            QTest::keyRelease(keyTarget(), modifierKey, Qt::NoModifier);
            QTest::keyRelease(keyTarget(), c.key, Qt::NoModifier);
        } else {
            QTest::keyRelease(keyTarget(), c.key, c.modifiers);
            QTest::keyRelease(keyTarget(), modifierKey, Qt::NoModifier);
        }
        // Every release the canvas would get also reaches it directly (the panel may have taken
        // the focus when it showed).
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, QString());
        QApplication::sendEvent(canvas, &release);

        // The shortcut itself did its work.
        if (c.tab >= 0) {
            EXPECT_TRUE(waitFor([&] { return w->mFloater && w->mFloater->isVisible(); }))
                << "the floating panel did not show";
            EXPECT_TRUE(w->mFloaterTabs && w->mFloaterTabs->currentIndex() == c.tab) << "its tab did not show";
        }
        if (c.key == Qt::Key_0) {
            EXPECT_TRUE(waitFor([&] { return app().mZoomIndex != zoomBefore; })) << "Zoom Standard did not run";
        }
        QApplication::processEvents();  // what the keys left queued
        EXPECT_EQ(shownOpacity(), 50);
        EXPECT_FLOAT_EQ(app().mPaintOpacity, 0.5f);
    }
}

TEST_F(Keys, PlainDigitsStillSetTheOpacity) {
    for (auto [key, percent] : {std::pair{Qt::Key_3, 30}, {Qt::Key_0, 100}, {Qt::Key_7, 70}}) {
        QTest::keyClick(keyTarget(), key);
        EXPECT_EQ(shownOpacity(), percent);
        EXPECT_FLOAT_EQ(app().mPaintOpacity, percent / 100.0f);
    }
}

TEST_F(Keys, AReleaseWhosePressWentElsewhereDoesNothing) {
    // Escape closes a dialog on its press; its release must not drop the selection.
    app().selectAll();
    ASSERT_FALSE(app().mSelection.empty());
    QTest::keyRelease(keyTarget(), Qt::Key_Escape);
    EXPECT_FALSE(app().mSelection.empty());
    QTest::keyRelease(keyTarget(), Qt::Key_4);
    EXPECT_EQ(shownOpacity(), 50);
    QTest::keyClick(keyTarget(), Qt::Key_Escape);
    EXPECT_TRUE(app().mSelection.empty());
}

// ---- Held keys and modal dialogs --------------------------------------------------------------------

TEST_F(Keys, ImportImageEndsTheAltColorDropAndTheNextClickPaints) {
    QWidget* target = keyTarget();
    QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(target, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(app().mTool, ZonelApp::ColorDrop);
    int toolWhileOpen = -1;
    withRealDialog([&] { QTest::keyPress(target, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier); },
                   [&](QWidget*) { toolWhileOpen = app().mTool; },
                   [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    // The releases of I, Alt and Ctrl went to the file dialog.
    EXPECT_EQ(toolWhileOpen, ZonelApp::Paint);
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas; })) << "the canvas did not get the keys back";
    EXPECT_EQ(app().mTool, ZonelApp::Paint);
    EXPECT_EQ(checkedToolButton(), w->ui->mPaintButton);

    const QMath::Vec3 before = app().mForegroundColor;
    drag();
    EXPECT_GT(paintedCells(), 0);
    EXPECT_EQ(app().mForegroundColor, before);
}

TEST_F(Keys, AModalDialogEndsSpacePanShiftAndAnOpenStroke) {
    QTest::keyPress(keyTarget(), Qt::Key_Space);
    QTest::keyPress(keyTarget(), Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_EQ(app().mTool, ZonelApp::Pan);
    ASSERT_TRUE(app().mSpaceDown);
    const QPoint p = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, p);
    ASSERT_TRUE(app().mLeftButtonDown);

    bool space = true, shift = true, left = true;
    int tool = -1, base = -1;
    withRealDialog(
        [&] { QMessageBox::information(w, "Zonels", "A modal dialog"); },
        [&](QWidget*) {
            space = app().mSpaceDown;
            shift = app().mShiftDown;
            left = app().mLeftButtonDown;
            tool = app().mTool;
            base = app().mBaseTool;
        },
        [](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
    EXPECT_FALSE(space);
    EXPECT_FALSE(shift);
    EXPECT_FALSE(left);
    EXPECT_EQ(tool, ZonelApp::Paint);
    EXPECT_EQ(base, ZonelApp::Paint);
    EXPECT_FALSE(app().mStrokeInProgress);
    EXPECT_EQ(app().mTool, ZonelApp::Paint);
}

TEST_F(Keys, AfterDiscardingTheCanvasHasTheKeysAndSpaceDragPans) {
    // A modified document; Ctrl+N asks, the user picks Discard with the mouse.
    drag();
    ASSERT_GT(paintedCells(), 0);
    app().mNeedsSave = true;
    withRealDialog([&] { QTest::keyClick(keyTarget(), Qt::Key_N, Qt::ControlModifier); }, [](QWidget*) {},
                   [](QWidget* modal) {
                       auto* box = qobject_cast<QMessageBox*>(modal);
                       ASSERT_NE(box, nullptr);
                       QAbstractButton* discard = box->button(QMessageBox::Discard);
                       ASSERT_NE(discard, nullptr);
                       QTest::mouseClick(discard, Qt::LeftButton);
                   });
    ASSERT_EQ(paintedCells(), 0) << "the new document did not come";
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas; })) << "the canvas did not get the keys back";

    QTest::keyClick(keyTarget(), Qt::Key_B);
    EXPECT_EQ(app().mBaseTool, ZonelApp::Paint);
    const float panX = app().docData().panX, panY = app().docData().panY;
    QTest::keyPress(keyTarget(), Qt::Key_Space);
    drag();
    QTest::keyRelease(keyTarget(), Qt::Key_Space);
    EXPECT_EQ(paintedCells(), 0) << "the drag painted instead of panning";
    EXPECT_TRUE(app().docData().panX != panX || app().docData().panY != panY);
    EXPECT_EQ(app().mTool, ZonelApp::Paint);
}

TEST_F(Keys, LosingTheKeyboardToAnotherWindowEndsTheTemporaryTool) {
    QTest::keyPress(keyTarget(), Qt::Key_Alt, Qt::AltModifier);
    ASSERT_EQ(app().mTool, ZonelApp::ColorDrop);
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(wt::activate(&other));
    EXPECT_EQ(app().mTool, ZonelApp::Paint);
    // The Alt release comes to the other window; the canvas stays on the chosen tool.
    other.hide();
    focusCanvas();
    EXPECT_EQ(app().mTool, ZonelApp::Paint);
}

// Space, Shift and Alt held on the X keyboard while another window has the keyboard: the state each
// holds ends with the loss, and comes back with the keyboard while the key is still down, but
// not once it was let go there (its release never reached the canvas). Still held, it is let go
// on the canvas and ends as ever.
TEST_F(Keys, AHeldKeyStillDownWhenTheKeyboardComesBackHoldsAgain) {
    struct Case {
        const char* key;  // as xdotool names it
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"space", [] { return app().mSpaceDown && app().mTool == ZonelApp::Pan; }},
        {"shift", [] { return app().mShiftDown; }},
        {"alt", [] { return app().mAltDown && app().mTool == ZonelApp::ColorDrop; }},
    };
    const auto xdotool = [](const std::vector<std::string>& args) {
        EXPECT_EQ(zt::runProcess("/usr/bin/xdotool", args, {}).exitCode, 0);
    };
    // The key releases the other window gets.
    struct Releases : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyRelease) ++count;
            return false;
        }
    };
    for (const Case& c : cases)
        for (const bool letGoElsewhere : {false, true}) {
            SCOPED_TRACE(std::string(c.key) + (letGoElsewhere ? ", let go in the other window" : ", still held"));
            again();
            if (HasFatalFailure()) return;
            xdotool({"keydown", c.key});
            struct LetGo {
                std::string key;
                ~LetGo() { zt::runProcess("/usr/bin/xdotool", {"keyup", key}, {}); }
            } letGo{c.key};  // whatever fails
            ASSERT_TRUE(waitFor(c.holds)) << "the key did not reach the canvas";
            QWidget other;
            other.resize(200, 100);
            Releases releases;
            other.installEventFilter(&releases);
            other.show();
            ASSERT_TRUE(wt::activate(&other));
            EXPECT_FALSE(c.holds()) << "the state held outlived the keyboard";
            if (letGoElsewhere) {
                xdotool({"keyup", c.key});
                ASSERT_TRUE(waitFor([&] { return releases.count > 0; })) << "the other window did not get the release";
            }
            other.hide();
            focusCanvas();
            EXPECT_EQ(c.holds(), !letGoElsewhere);
            EXPECT_EQ(app().mBaseTool, ZonelApp::Paint);
            xdotool({"keyup", c.key});
            EXPECT_TRUE(waitFor([&] { return !c.holds(); })) << "letting the key go did not end its state";
            EXPECT_EQ(app().mTool, ZonelApp::Paint);
        }
}

// ---- Tool keys and the checked button ---------------------------------------------------------------

TEST_F(Keys, AToolKeyTakesEffectBeforeTheNextPress) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        ZonelApp::ClickMode tool;
        QToolButton* Ui_MainWindow::*button;
    };
    const Case cases[] = {
        {Qt::Key_M, Qt::NoModifier, ZonelApp::MarqueSelect, &Ui_MainWindow::mRectSelectButton},
        {Qt::Key_B, Qt::NoModifier, ZonelApp::Paint, &Ui_MainWindow::mPaintButton},
        {Qt::Key_S, Qt::NoModifier, ZonelApp::Select, &Ui_MainWindow::mSelectButton},
        {Qt::Key_E, Qt::NoModifier, ZonelApp::Erase, &Ui_MainWindow::mEraseButton},
        {Qt::Key_G, Qt::ShiftModifier, ZonelApp::GridPaint, &Ui_MainWindow::mGridPaintButton},
        {Qt::Key_B, Qt::NoModifier, ZonelApp::Paint, &Ui_MainWindow::mPaintButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(int(c.key) | int(c.modifiers)).toString().toStdString());
        focusCanvas();
        // A burst of Ctrl shortcuts first, then the tool key and at once a drag.
        for (Qt::Key k : {Qt::Key_D, Qt::Key_Z, Qt::Key_D}) QTest::keyClick(keyTarget(), k, Qt::ControlModifier);
        clearCells();
        QTest::keyClick(keyTarget(), c.key, c.modifiers);
        EXPECT_EQ(app().mTool, c.tool);
        EXPECT_EQ(checkedToolButton(), w->ui->*c.button);
        drag();
        const bool painted = paintedCells() > 0;
        EXPECT_EQ(painted, c.tool == ZonelApp::Paint);
        if (c.tool == ZonelApp::MarqueSelect || c.tool == ZonelApp::Select) {
            EXPECT_FALSE(app().mSelection.empty());
        }
        // A button the shortcut pressed comes up with its click.
        EXPECT_TRUE(waitFor([&] {
            for (QToolButton* b : w->ui->LeftFrame->findChildren<QToolButton*>())
                if (b->isDown()) return false;
            return true;
        }));
        EXPECT_EQ(app().mTool, c.tool);
        EXPECT_EQ(checkedToolButton(), w->ui->*c.button);
    }
}

TEST_F(Keys, TheCheckedButtonFollowsEveryWayOfChoosingATool) {
    // The Zoom page's radio and start-up choose tools without a button click.
    w->ui->mZoomButton->click();
    app().setTool(ZonelApp::Fill);
    EXPECT_EQ(checkedToolButton(), w->ui->mFillButton);
    app().setTool(ZonelApp::ZoomOut);
    EXPECT_EQ(checkedToolButton(), w->ui->mZoomButton);
    // A temporary tool leaves the chosen button checked.
    app().setTool(ZonelApp::Select);
    QTest::keyPress(keyTarget(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(app().mTool, ZonelApp::Deselect);
    EXPECT_EQ(checkedToolButton(), w->ui->mSelectButton);
    QTest::keyRelease(keyTarget(), Qt::Key_Alt);
    EXPECT_EQ(app().mTool, ZonelApp::Select);
}

// ---- The small windows ----------------------------------------------------------------------------

TEST_F(Keys, TheAboutScreenTakesEveryKeyAndClosesOnEscapeReturnAndEnter) {
    for (auto [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier},
                                  {Qt::Key_Enter, Qt::KeypadModifier}}) {
        SCOPED_TRACE(QKeySequence(int(key)).toString().toStdString());
        focusCanvas();
        const Observed before = observed();
        QTest::mouseClick(w->ui->mZonelButton, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return w->mAwesomeScreen && w->mAwesomeScreen->isVisible(); }));
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == w->mAwesomeScreen; }))
            << "the About screen did not take the keyboard";

        typeDocumentKeys();
        QTest::keyClick(keyTarget(), Qt::Key_E, Qt::ControlModifier);  // Export
        EXPECT_EQ(observed(), before) << "a key reached the document behind the About screen";
        EXPECT_TRUE(w->mAwesomeScreen->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        QTest::keyClick(keyTarget(), key, modifiers);
        EXPECT_TRUE(waitFor([&] { return !w->mAwesomeScreen->isVisible(); }));
        // The keyboard is back with the document.
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == w; }));
        QTest::keyClick(keyTarget(), Qt::Key_3);
        EXPECT_EQ(shownOpacity(), 30);
        setOpacity(50);
    }
}

TEST_F(Keys, TheTipsWindowHidesOnReturnEnterAndEscape) {
    for (auto [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier},
                                  {Qt::Key_Escape, Qt::NoModifier}}) {
        SCOPED_TRACE(QKeySequence(int(key)).toString().toStdString());
        focusCanvas();
        app().selectAll();
        w->ui->actionZonels_Tips->trigger();  // Help > Zonels Tips
        ASSERT_TRUE(w->mTipsWindow);
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == w->mTipsWindow; }))
            << "the tips window did not take the keyboard";
        QTest::keyClick(keyTarget(), key, modifiers);
        EXPECT_TRUE(waitFor([&] { return !w->mTipsWindow->isVisible(); }));
        // Escape did not reach the canvas, where it drops the selection.
        EXPECT_FALSE(app().mSelection.empty());
    }
    app().selectNone();
    delete w->mTipsWindow;
    w->mTipsWindow = nullptr;
}

TEST_F(Keys, NoToolKeyOrShortcutActsBehindAModalDialog) {
    const Observed before = observed();
    bool dropped = false;
    Observed during = before;
    withRealDialog([&] { QTest::keyClick(keyTarget(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier); },
                   [&](QWidget* modal) {
                       // The keys typed into the dialog, then with its "Files of type" list dropped down.
                       ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == modal; }));
                       typeDocumentKeys();
                       auto* types = modal->findChild<QComboBox*>("fileTypeCombo");
                       ASSERT_NE(types, nullptr);
                       QTest::mouseClick(types, Qt::LeftButton);
                       dropped = waitFor([] { return QApplication::activePopupWidget() != nullptr; });
                       typeDocumentKeys();
                       QTest::keyClick(keyTarget(), Qt::Key_D, Qt::ControlModifier);
                       during = observed();
                       if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
                   },
                   [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_TRUE(dropped) << "the list did not drop down";
    EXPECT_EQ(during, before);
    EXPECT_EQ(observed(), before);
}

TEST_F(Keys, ReturnInANumberBoxGivesTheShortcutsBack) {
    // The Glow page's radius box in the floating panel, then the Brush page's opacity box.
    w->mFloater->show();
    w->mFloaterTabs->setCurrentIndex(2);
    ASSERT_TRUE(waitFor([&] { return w->mFloater->isVisible() && w->mRenderOptions->glowUi->mGlowRadiusSpinner->isVisible(); }));
    for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(w->mRenderOptions->glowUi->mGlowRadiusSpinner),
                                  static_cast<QAbstractSpinBox*>(w->mBrushToolUi->mAlphaBox)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_TRUE(wt::activate(box));
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == box; }));
        QTest::keyClick(keyTarget(), Qt::Key_A, Qt::ControlModifier);
        for (Qt::Key digit : {Qt::Key_4, Qt::Key_0}) QTest::keyClick(keyTarget(), digit);
        QTest::keyClick(keyTarget(), Qt::Key_Return);
        EXPECT_EQ(box->text().toDouble(), 40.0);
        // The keys act on the document again: O toggles the grid and again.
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas; }));
        const bool grid = w->ui->actionGrid->isChecked();
        QTest::keyClick(keyTarget(), Qt::Key_O);
        EXPECT_NE(w->ui->actionGrid->isChecked(), grid);
        QTest::keyClick(keyTarget(), Qt::Key_O);
        EXPECT_EQ(w->ui->actionGrid->isChecked(), grid);
    }
    setOpacity(50);
    w->mFloater->hide();
}

TEST_F(Keys, KeysTypedIntoTheExportPreviewLeaveTheDocumentBehindTheDialog) {
    // Painted cells, all selected, then Ctrl+E: the export dialog with its preview.
    drag();
    ASSERT_GT(paintedCells(), 0);
    QTest::keyClick(keyTarget(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_FALSE(app().mSelection.empty());
    const int painted = paintedCells();
    const std::size_t undoSteps = app().mUndoStates.size();
    const Observed before = observed();
    zt::TempDir folder;
    setenv("ZONELS_FILE_ANSWER", folder.file("behind.png").c_str(), 1);
    QTest::keyClick(keyTarget(), Qt::Key_E, Qt::ControlModifier);
    unsetenv("ZONELS_FILE_ANSWER");
    ASSERT_NE(w->mExportDialog, nullptr);
    ExportDialog* dialog = w->mExportDialog;
    ASSERT_TRUE(waitFor([&] { return wt::shownWhole(dialog) && QApplication::activeWindow() == dialog; }));

    // One click in the preview gives it the keyboard; the keys that edit the document, swap the
    // colours, set the opacity or pick a tool change nothing behind the dialog.
    PreviewWidget* preview = dialog->ui->mGLView;
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, preview->rect().center());
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == preview; }));
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_X, Qt::Key_3, Qt::Key_O, Qt::Key_E, Qt::Key_Left,
                        Qt::Key_Space}) {
        ASSERT_EQ(keyTarget(), preview);
        QTest::keyClick(keyTarget(), key);
    }
    wt::runPostedEvents();
    EXPECT_EQ(paintedCells(), painted) << "the cells behind the dialog were cleared";
    EXPECT_EQ(app().mUndoStates.size(), undoSteps);
    EXPECT_EQ(app().mTool, int(ZonelApp::Paint));
    EXPECT_FLOAT_EQ(app().mPaintOpacity, 0.5f);
    EXPECT_EQ(observed(), before);
    EXPECT_TRUE(dialog->isVisible());

    // Escape in the preview is the dialog's: it closes without exporting.
    QTest::keyClick(keyTarget(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !dialog->isVisible(); })) << "Escape did not close the dialog";
    EXPECT_FALSE(zt::fileExists(folder.file("behind.png")));
    EXPECT_EQ(paintedCells(), painted);
    app().selectNone();
}

// ---- The floating panel and the dialogs of its pages -------------------------------------------------

// Clicks the panel's tab as the user does.
void clickPanelTab(MainWindow* w, int tab) {
    QTabBar* bar = w->mFloaterTabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
}

TEST_F(Keys, AfterAPanelTabIsClickedKeysOnThePanelActAsOnTheCanvas) {
    w->mFloater->show();
    ASSERT_TRUE(waitFor([&] { return wt::shownWhole(w->mFloater); }));
    // The colour dialog used once, as before.
    w->showColorPicker();
    w->showColorPicker();
    ASSERT_TRUE(waitFor([&] { return w->mColorDialog->isVisible(); }));
    w->mColorDialog->hide();
    for (int round = 0; round < 2; ++round)
        for (int tab : {0, 1, 2, 3, 4, 0}) {
            SCOPED_TRACE("tab " + std::to_string(tab) + ", round " + std::to_string(round));
            ASSERT_TRUE(wt::activate(w->mFloater));
            clickPanelTab(w, tab);
            ASSERT_TRUE(waitFor([&] { return w->mFloater->mCurrentPage->isVisible(); }));
            wt::runPostedEvents();
            QWidget* target = keyTarget();
            EXPECT_TRUE(target->isVisible()) << "the keyboard is on " << target->objectName().toStdString()
                                             << ", which is not on show";
            const QMath::Vec3 foreground = app().mForegroundColor;
            QTest::keyClick(keyTarget(), Qt::Key_X);
            EXPECT_EQ(app().mBackgroundColor, foreground) << "X did not swap the colours";
            QTest::keyClick(keyTarget(), Qt::Key_X);
            QTest::keyClick(keyTarget(), Qt::Key_7);
            EXPECT_EQ(shownOpacity(), 70);
            setOpacity(50);
        }
    w->mFloater->hide();
}

TEST_F(Keys, TheCustomPanelsSaveAndLoadGiveTheKeyboardBackToTheCanvas) {
    zt::TempDir folder;
    app().mZNLDirectory = folder.path();
    w->mFloater->show();
    w->mFloaterTabs->setCurrentIndex(1);
    for (std::size_t i = 0; i < app().mDrawers.size(); ++i)
        if (app().mDrawers[i]->getName() == "Custom") w->mRenderOptions->mModeBox->setCurrentIndex(int(i));
    auto* custom = dynamic_cast<CustomDrawer*>(app().getCurrentDrawer());
    ASSERT_NE(custom, nullptr);
    auto shownButton = [&](const char* name) {
        QPushButton* shown = nullptr;
        for (QPushButton* b : w->mFloater->findChildren<QPushButton*>(name))
            if (b->isVisible()) shown = b;
        return shown;
    };
    ASSERT_TRUE(waitFor([&] { return shownButton("mSaveButton") && wt::shownWhole(w->mFloater); }));
    const int points = custom->getNumPoints();
    // Save writes the shape under the typed name; Load, after the shape was changed, reads it back.
    for (const char* name : {"mSaveButton", "mLoadButton"}) {
        SCOPED_TRACE(name);
        QPushButton* button = shownButton(name);
        ASSERT_NE(button, nullptr);
        const bool loading = std::string(name) == "mLoadButton";
        if (loading) custom->setNumPoints(points + 2);
        ASSERT_TRUE(wt::activate(w->mFloater));
        withRealDialog([&] { QTest::mouseClick(button, Qt::LeftButton); },
                       [&](QWidget* modal) {
                           ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == modal; }));
                           for (char c : std::string(loading ? "shape.zsp" : "shape"))
                               QTest::keyClick(keyTarget(), c);
                       },
                       [&](QWidget* modal) {
                           // Return takes the name; a first one may only close the completer's list.
                           for (int i = 0; i < 3 && modal->isVisible(); ++i) {
                               if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
                               QTest::keyClick(keyTarget(), Qt::Key_Return);
                               wt::runPostedEvents();
                           }
                           EXPECT_FALSE(modal->isVisible()) << "Return did not close the dialog";
                           if (modal->isVisible()) static_cast<QDialog*>(modal)->reject();
                       });
        if (!loading) EXPECT_TRUE(zt::fileExists(folder.file("shape.zsp")));
        EXPECT_EQ(custom->getNumPoints(), points) << "the shape file was not written or not read back";
        // The window manager hands the keyboard to the panel the dialog belonged to.
        ASSERT_TRUE(wt::activate(w->mFloater));
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == w && QApplication::focusWidget() == canvas; }))
            << "the keyboard is on " << keyTarget()->objectName().toStdString();
        QTest::keyClick(keyTarget(), Qt::Key_7);
        EXPECT_EQ(shownOpacity(), 70);
        EXPECT_EQ(custom->getNumPoints(), points) << "the key went into the number of points";
        setOpacity(50);
    }
    w->mFloater->hide();
}

TEST_F(Keys, APickFromADropDownListOfThePanelLeavesTheKeyboardInTheBox) {
    // The Document page's canvas list: an entry picked with the keys, then one picked with a click.
    w->mFloater->show();
    clickPanelTab(w, 3);
    QComboBox* box = w->mFloater->findChild<QComboBox*>("mCanvasBGBox");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(waitFor([&] { return box->isVisible() && wt::shownWhole(w->mFloater); }));
    const int before = box->currentIndex();
    const int color = box->findText("Color");
    const int transparent = box->findText("Transparent");
    ASSERT_GE(color, 0);
    ASSERT_GE(transparent, 0);
    box->setCurrentIndex(color);
    QAbstractItemView* list = box->view();
    const auto listHasKeyboard = [&] {
        return wt::shownWhole(list->window()) && QGuiApplication::focusWindow() == list->window()->windowHandle();
    };

    // A click on the box drops the list down; Down and Return pick the next entry.
    ASSERT_TRUE(wt::activate(w->mFloater));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    // While the list is down it has the keyboard; the box is the panel's.
    ASSERT_TRUE(waitFor([&] { return w->mFloater->focusWidget() == box; })) << "the click did not focus the box";
    // A list that closed at once (see openPopup) is dropped down again.
    if (!waitFor([&] { return listHasKeyboard() || !list->window()->isVisible(); }) || !listHasKeyboard())
        ASSERT_TRUE(wt::openPopup(box, list->window()));
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !list->window()->isVisible(); })) << "Return did not close the list";
    EXPECT_EQ(box->currentIndex(), transparent);
    wt::runPostedEvents();
    EXPECT_EQ(QApplication::activeWindow(), w->mFloater) << "the panel lost the front after the keys";
    EXPECT_EQ(QApplication::focusWidget(), box) << "after the keys the keyboard is on "
                                                << keyTarget()->objectName().toStdString();

    // The list dropped down again (a click's release as quick as a test's would not pick), and a
    // click on an entry.
    ASSERT_TRUE(wt::openPopup(box, list->window()));
    const QModelIndex item = list->model()->index(color, 0);
    QTest::mouseMove(list->viewport(), list->visualRect(item).center());
    ASSERT_TRUE(waitFor([&] { return list->currentIndex() == item; })) << "the entry did not take the pointer";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(item).center());
    ASSERT_TRUE(waitFor([&] { return !list->window()->isVisible(); })) << "the click did not close the list";
    EXPECT_EQ(box->currentIndex(), color);
    wt::runPostedEvents();
    EXPECT_EQ(QApplication::activeWindow(), w->mFloater) << "the panel lost the front after the click";
    EXPECT_EQ(QApplication::focusWidget(), box) << "after the click the keyboard is on "
                                                << keyTarget()->objectName().toStdString();

    box->setCurrentIndex(before);
    w->mFloater->hide();
}

TEST_F(Keys, ClosingTheColourDialogGivesTheKeyboardToTheCanvas) {
    w->showColorPicker();
    for (const char* button : {"Cancel", "OK"}) {
        SCOPED_TRACE(button);
        w->showColorPicker();
        ASSERT_TRUE(waitFor([&] { return wt::shownWhole(w->mColorDialog); }));
        ASSERT_TRUE(wt::activate(w->mColorDialog));
        QPushButton* press = nullptr;
        for (QPushButton* b : w->mColorDialog->findChildren<QPushButton*>())
            if (b->text().remove('&') == button) press = b;
        ASSERT_NE(press, nullptr);
        QTest::mouseClick(press, Qt::LeftButton);
        EXPECT_FALSE(w->mColorDialog->isVisible());
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == w && QApplication::focusWidget() == canvas; }))
            << "the keyboard did not come back to the canvas";
    }
}

TEST_F(Keys, AfterTheColourDialogTheBrushOutlineIsWhereThePointerIs) {
    // The dialog opens over the canvas; the pointer goes onto its OK button, which lies over the
    // canvas too, and the click closes the dialog without the pointer moving again.
    w->showColorPicker();
    ASSERT_TRUE(waitFor([&] { return wt::shownWhole(w->mColorDialog); }));
    ASSERT_TRUE(wt::activate(w->mColorDialog));
    QPushButton* ok = nullptr;
    for (QPushButton* b : w->mColorDialog->findChildren<QPushButton*>())
        if (b->text().remove('&') == "OK") ok = b;
    ASSERT_NE(ok, nullptr);
    const QPoint onOk = ok->mapToGlobal(ok->rect().center());
    const QPoint atOk = canvas->mapFromGlobal(onOk);
    ASSERT_TRUE(canvas->rect().contains(atOk)) << "the OK button is not over the canvas";
    const ZonelApp::IntPoint before = app().mRawMousePos;
    QCursor::setPos(onOk);
    ASSERT_TRUE(waitFor([&] { return ok->underMouse() && !canvas->underMouse(); })) << "the pointer did not reach OK";
    ASSERT_EQ(app().mRawMousePos.x, before.x) << "the canvas followed the pointer over the dialog";
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_FALSE(w->mColorDialog->isVisible());
    // The outline is drawn where the pointer is now, before any move.
    EXPECT_TRUE(waitFor([&] { return canvas->underMouse() && app().mPointerOverCanvas; }));
    EXPECT_TRUE(waitFor([&] {
        return app().mRawMousePos.x == atOk.x() && app().mRawMousePos.y == app().mWindowHeight - atOk.y();
    })) << "the outline is at " << app().mRawMousePos.x << ", " << app().mWindowHeight - app().mRawMousePos.y
        << " instead of " << atOk.x() << ", " << atOk.y();
}

// ---- The keyboard after a window of the program closes ---------------------------------------------

// An alert raised from a window of the program other than the main one (the feedback form's Send
// with no description) gives the keyboard back to that window when the user closes it, with
// Return or a click on OK: the keys typed next go into the form, not to the canvas.
TEST_F(Keys, AnAlertGivesTheKeyboardBackToTheWindowItCameFrom) {
    for (const bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn ? "closed by Return" : "closed by a click on OK");
        // Help > Send Feedback/Bug Report, as the menu's entry does it.
        w->ui->actionSubmitFeedback->trigger();
        FeedbackForm* form = w->mFeedbackForm;
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(wt::activate(form)) << "the form did not come to the front";
        QPlainTextEdit* body = form->ui->mBodyField;
        body->clear();
        QTest::mouseClick(body->viewport(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == body; }));
        const Observed before = observed();

        QString told;
        withRealDialog([&] { QTest::mouseClick(form->ui->mSendButton, Qt::LeftButton); },
                       [&](QWidget* modal) {
                           auto* box = qobject_cast<QMessageBox*>(modal);
                           ASSERT_NE(box, nullptr);
                           told = box->text();
                           EXPECT_EQ(box->parentWidget(), form) << "the alert does not stand over the form";
                           ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == box; }));
                       },
                       [&](QWidget* modal) {
                           auto* box = static_cast<QMessageBox*>(modal);
                           if (byReturn)
                               QTest::keyClick(keyTarget(), Qt::Key_Return);
                           else
                               QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                       });
        EXPECT_EQ(told, "Please enter some feedback before hitting send (:");
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == form && QApplication::focusWidget() == body; }))
            << "the keyboard went to " << keyTarget()->objectName().toStdString();
        // What the user types next.
        for (Qt::Key key : {Qt::Key_X, Qt::Key_1, Qt::Key_H, Qt::Key_I}) QTest::keyClick(keyTarget(), key);
        EXPECT_EQ(body->toPlainText(), "x1hi");
        EXPECT_EQ(observed(), before) << "the keys reached the canvas";
        form->hide();
        again();
    }
}

// The user closes a window of the program with its own button: the canvas takes the keyboard at
// the closing, once. Another program that takes it afterwards keeps it, the pointer still and no
// key pressed; a window the program hid on its own leaves the keyboard where it is.
TEST_F(Keys, TheCanvasTakesTheKeyboardAtTheUsersClosingAndLeavesItToAnotherProgramAfterwards) {
    zt::ChildProcess message("/usr/bin/xmessage", {"-title", "Message", "Another program"}, {});
    unsigned long messageId = 0;
    ASSERT_TRUE(waitFor([&] {
        const zt::ProcessResult r = zt::runProcess("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^Message$"}, {});
        if (r.exitCode == 0) messageId = std::stoul(r.out);
        return messageId != 0;
    })) << "xmessage did not show";
    // The window's clock stands still within a case, however slow the machine: the closing stays
    // recent. It moves on between cases, so that no closing of one counts in the next.
    static float clock = 0.0f;
    clock = MainWindow::now();
    MainWindow::setClock([] { return clock; });
    struct ClockBack {
        ~ClockBack() { MainWindow::setClock({}); }
    } clockBack;

    for (const bool byTheUser : {true, false}) {
        SCOPED_TRACE(byTheUser ? "closed by its button" : "hidden by the program");
        clock += 10.0f;
        QWidget tool(w, Qt::Tool);
        auto* hide = new QPushButton("Hide", &tool);
        QObject::connect(hide, &QPushButton::clicked, &tool, &QWidget::hide);
        tool.resize(160, 80);
        tool.show();
        ASSERT_TRUE(wt::activate(&tool));
        if (byTheUser) {
            QTest::mouseClick(hide, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == w->windowHandle(); }))
                << "the closing did not give the main window the keyboard";
            EXPECT_EQ(QApplication::focusWidget(), canvas);
        } else {
            tool.hide();
        }
        ASSERT_FALSE(tool.isVisible());

        // The other program takes the keyboard, and the program hears of it.
        EXPECT_EQ(zt::runProcess("/usr/bin/xdotool", {"windowfocus", "--sync", std::to_string(messageId)}, {}).exitCode, 0);
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == nullptr; }))
            << "the program did not hear of the loss";
        // What the program asked for in answer has reached the X server before xdotool asks it.
        wt::runPostedEvents();
        const zt::ProcessResult focus = zt::runProcess("/usr/bin/xdotool", {"getwindowfocus"}, {});
        EXPECT_EQ(focus.out.empty() ? 0ul : std::stoul(focus.out), messageId) << "the program took the keyboard back";
        wt::runPostedEvents();
        EXPECT_EQ(QGuiApplication::focusWindow(), nullptr) << "the program took the keyboard back";
    }
}


}  // namespace
