// Alerts, the update prompt and the window bridge, run unattended (ZONELS_AUTO_ANSWER) and
// without a main window.

#include "app/Startup.h"
#include "core/ZonelApp.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/Prefs.h"
#include "foundation/Settings.h"
#include "foundation/Util.h"
#include "mainwindow/MainWindow.h"
#include "support/Application.h"
#include "support/TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// The log and preferences go to a temporary folder, set before anything logs.
const bool gIsolated = zt::isolateProcessFolders();

// Made on first use and deleted when the tests end, before static destruction: a message box
// with standard buttons leaves state in Qt's own statics that a QApplication destroyed after them
// trips over.
QApplication& app() { return zt::offscreenApplication("alerts_test"); }
struct DeleteApplication : ::testing::Environment {
    void TearDown() override { delete QCoreApplication::instance(); }
};
::testing::Environment* const gDeleteApplication = ::testing::AddGlobalTestEnvironment(new DeleteApplication);

// Every test answers unattended; `answer` is what ZONELS_AUTO_ANSWER holds.
struct Unattended : ::testing::Test {
    size_t logStart = 0;
    void SetUp() override {
        app();
        answer("1");
        logStart = Loggin::instance().sessionLog.size();
    }
    void TearDown() override { unsetenv("ZONELS_AUTO_ANSWER"); }
    static void answer(const char* value) { setenv("ZONELS_AUTO_ANSWER", value, 1); }
    std::string log() const { return Loggin::instance().sessionLog.substr(logStart); }
    void markLog() { logStart = Loggin::instance().sessionLog.size(); }
};

TEST_F(Unattended, PlainAlertAnswersByButtonSet) {
    struct Case {
        bool ask;
        bool yesNo;
        const char* answer;  // "1": no answer named, the default button
        bool result;
    };
    const Case cases[] = {
        {false, false, "1", true},  {false, false, "yes", true},  {false, false, "no", true},
        {false, true, "cancel", true},  // an Ok-only box has nothing else to answer
        {true, true, "1", true},    {true, true, "yes", true},    {true, true, "no", false},
        {true, true, "cancel", false},
        {true, false, "1", true},   {true, false, "yes", true},   {true, false, "no", false},
        {true, false, "cancel", false},
        {true, true, "maybe", true},  // not an answer: the default button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.ask ? " ask" : "") + (c.yesNo ? " yesNo" : ""));
        answer(c.answer);
        markLog();
        EXPECT_EQ(Util::showAlert("Question <BR>with mark-up", c.ask, c.yesNo), c.result);
        EXPECT_NE(log().find("INFO]  ALERT: Question <BR>with mark-up\n"), std::string::npos) << log();
    }
}

// Any message box of the program goes through the same answer, and reads afterwards as if the
// user had clicked.
TEST_F(Unattended, PreparedMessageBoxIsClickedNotShown) {
    struct Case {
        const char* answer;
        QMessageBox::StandardButton button;
    };
    const Case cases[] = {
        {"1", QMessageBox::Save},
        {"yes", QMessageBox::Save},
        {"no", QMessageBox::Discard},
        {"cancel", QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer(c.answer);
        markLog();
        QMessageBox box;
        box.setText("Save changes?");
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Save);
        auto* check = new QCheckBox("Remember");
        check->setChecked(true);
        box.setCheckBox(check);
        EXPECT_EQ(Util::runMessageBox(box), int(c.button));
        EXPECT_EQ(box.clickedButton(), box.button(c.button));
        EXPECT_FALSE(box.isVisible());
        EXPECT_TRUE(box.checkBox()->isChecked());
        EXPECT_NE(log().find("ALERT: Save changes?\n"), std::string::npos);
    }

    // A box with a button of the caller's own, and no default set.
    answer("1");
    QMessageBox box;
    box.setText("Pick one");
    QPushButton* mine = box.addButton("Mine", QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    EXPECT_EQ(Util::runMessageBox(box), int(QMessageBox::NoButton));
    EXPECT_EQ(box.clickedButton(), mine);
}

TEST_F(Unattended, CheckboxAlertKeepsItsStartingState) {
    for (bool start : {false, true}) {
        bool checked = start;
        answer("no");
        EXPECT_FALSE(Util::showAlertWithCheckbox("Skip?", "Skip this version", checked, true, true));
        EXPECT_EQ(checked, start);
        answer("yes");
        EXPECT_TRUE(Util::showAlertWithCheckbox("Skip?", "Skip this version", checked, true, true));
        EXPECT_EQ(checked, start);
    }
    EXPECT_NE(log().find("ALERT: Skip?\n"), std::string::npos);
}

TEST_F(Unattended, MissingFileAlertTellsFoundOrNot) {
    zt::TempDir dir;
    const std::string present = dir.file("present.png");
    zt::writeFile(present, "not really a picture");
    Util::showMissingFileAlert(present);
    EXPECT_NE(log().find("ALERT: There was a problem opening the file " + present +
                         ".  The file was found, but... ):\n"),
              std::string::npos)
        << log();

    markLog();
    const std::string absent = dir.file("absent.png");
    Util::showMissingFileAlert(absent);
    EXPECT_NE(log().find("ALERT: There was a problem opening the file " + absent +
                         ".  The file wasn't found!  The working directory is " +
                         QDir::currentPath().toStdString() + "\n"),
              std::string::npos)
        << log();

    // Something that is there but is no file says what it is.
    markLog();
    Util::showMissingFileAlert(dir.path());
    EXPECT_NE(log().find("ALERT: There was a problem opening the file " + dir.path() +
                         ".  It can't be read:  it is a folder, not a file.\n"),
              std::string::npos)
        << log();
}

// The file-dialog hook: answers in turn, Cancel for an empty line or none left, a fresh count for a
// new value, and Cancel for every dialog when only the message boxes answer themselves.
TEST_F(Unattended, FileDialogsTakeTheirAnswersInTurn) {
    struct Unset {
        ~Unset() { unsetenv("ZONELS_FILE_ANSWER"); }
    } unset;
    const std::string filters = "Zonels files (*.znl);;All files (*.*)";
    auto ask = [&](std::string* filter = nullptr) {
        return Util::runFileDialog(nullptr, Util::FileDialogKind::Save, "Save As", "/tmp", filters, filter);
    };

    EXPECT_EQ(ask(), "");  // ZONELS_AUTO_ANSWER alone: Cancel
    EXPECT_NE(log().find("FILE DIALOG: Save As\n"), std::string::npos) << log();

    setenv("ZONELS_FILE_ANSWER", "/tmp/a.znl\n\n/tmp/b.png\n", 1);
    std::string filter = "All files (*)";
    EXPECT_EQ(ask(&filter), "/tmp/a.znl");
    EXPECT_EQ(filter, "Zonels files (*.znl)");
    EXPECT_EQ(ask(), "");  // the empty line
    EXPECT_EQ(ask(), "/tmp/b.png");
    EXPECT_EQ(ask(), "");  // none left
    EXPECT_EQ(ask(), "");

    setenv("ZONELS_FILE_ANSWER", "/tmp/c.znl", 1);  // a new value starts again
    EXPECT_EQ(ask(), "/tmp/c.znl");
    EXPECT_EQ(ask(), "");
    setenv("ZONELS_FILE_ANSWER", "/tmp/a.znl\n\n/tmp/b.png\n", 1);
    EXPECT_EQ(ask(), "/tmp/a.znl");

    unsetenv("ZONELS_AUTO_ANSWER");  // the file hook alone never opens a dialog either
    setenv("ZONELS_FILE_ANSWER", "/tmp/d.znl", 1);
    markLog();
    EXPECT_EQ(Util::runFileDialog(nullptr, Util::FileDialogKind::Open, "Open", "", filters), "/tmp/d.znl");
    EXPECT_NE(log().find("FILE DIALOG: Open\n"), std::string::npos) << log();
}

// While it lives, hands the first message box that shows to `answer`, which looks at it and
// answers it as a user would; after ten seconds without one every window closes (a test never
// hangs on a box).
class BoxWatch {
public:
    explicit BoxWatch(std::function<void(QMessageBox*)> answer) {
        mClock.start();
        QObject::connect(&mPoll, &QTimer::timeout, [this, answer = std::move(answer)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                if (mClock.elapsed() > 10000) QApplication::closeAllWindows();
                return;
            }
            mPoll.stop();
            answer(box);
        });
        mPoll.start(20);
    }

private:
    QTimer mPoll;
    QElapsedTimer mClock;
};

// Without ZONELS_AUTO_ANSWER the box really opens: a timer answers it the way a user would.
TEST(ShownAlert, HasTheAlertLookAndHandsBackTheCheckBox) {
    app();
    unsetenv("ZONELS_AUTO_ANSWER");
    struct Seen {
        bool found = false;
        QString styleSheet;
        Qt::WindowFlags flags;
        int iconHeight = 0;
        QString checkLabel;
        bool checkedAtStart = false;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButtons buttons;
    } seen;

    const BoxWatch watch([&](QMessageBox* box) {
        seen.found = true;
        seen.styleSheet = box->styleSheet();
        seen.flags = box->windowFlags();
        seen.iconHeight = box->iconPixmap().height();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        if (QCheckBox* check = box->checkBox()) {
            seen.checkLabel = check->text();
            seen.checkedAtStart = check->isChecked();
            check->setChecked(!check->isChecked());
        }
        box->button(QMessageBox::No)->click();
    });

    bool checked = true;
    EXPECT_FALSE(Util::showAlertWithCheckbox("Really?", "Skip this version", checked, true, true));
    ASSERT_TRUE(seen.found);
    EXPECT_FALSE(checked) << "the box's check box state comes back";
    EXPECT_TRUE(seen.checkedAtStart);
    EXPECT_EQ(seen.checkLabel, "Skip this version");
    EXPECT_EQ(seen.styleSheet, "QPushButton{margin-left: 5px; margin-right: 5px;}");
    EXPECT_EQ(int(seen.flags) & 0x2000103, 0x2000103);
    EXPECT_EQ(seen.iconHeight, 48);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
}

// Alerts that only tell wait while an AlertsWait scope lives (the main window's first show, a GL
// widget's callbacks): none opens under it, and each opens in turn once the event loop is back.
// A question, whose answer is needed, is asked at once; so is an alert the process ends after.
TEST(ShownAlert, AlertsRaisedWhileAlertsWaitOpenOnceTheEventLoopIsBack) {
    app();
    unsetenv("ZONELS_AUTO_ANSWER");
    // The text of every box that opened, in order; each is answered by Return, as a user would.
    std::vector<std::string> opened;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool()) return;
        box->setProperty("answered", true);
        opened.push_back(box->text().toStdString());
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start(10);

    const std::string missing = "/no/such/folder/background.png";
    {
        const Util::AlertsWait firstShow;
        {
            const Util::AlertsWait painting;
            EXPECT_TRUE(Util::showAlert("First."));
            EXPECT_TRUE(Util::AlertsWait::active());
        }
        Util::showMissingFileAlert(missing);
        EXPECT_TRUE(opened.empty()) << "an alert opened while alerts wait";
        EXPECT_TRUE(Util::showAlert("Go on?", true, true));
        Util::showAlertBeforeExit("Ending.");
        EXPECT_EQ(opened, (std::vector<std::string>{"Go on?", "Ending."}));
    }
    EXPECT_FALSE(Util::AlertsWait::active());
    EXPECT_EQ(opened.size(), 2u) << "the waiting alerts opened under the scope's end";

    QElapsedTimer clock;
    clock.start();
    while (opened.size() < 4 && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[2], "First.");
    EXPECT_EQ(opened[3].rfind("There was a problem opening the file " + missing + ".  The file wasn't found!", 0), 0u)
        << opened[3];
    // Each opened once.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 4u);
}

// A box asked while the program starts (no main window on the screen yet: here none exists), the
// crash question as the start-up's own questions, stands over the splash screen and is kept in
// front with it until it is answered: copies started together open their windows meanwhile. The
// splash screen is no longer kept in front once the box is answered.
TEST(ShownAlert, AQuestionAtStartUpStandsInFrontOverTheSplashScreen) {
    app();
    unsetenv("ZONELS_AUTO_ANSWER");
    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    splash.resize(240, 120);
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    setMainGSS(&splash);
    struct Case {
        const char* name;
        std::function<bool()> ask;
    };
    const Case cases[] = {
        {"a question", [] { return Util::showAlert("Send the log?", true, true); }},
        {"a question asked in front", [] { return Util::askInFront("Load it?", nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Seen {
            bool found = false;
            QWidget* parent = nullptr;
            bool boxAbove = false, splashAbove = false;
        } seen;
        const BoxWatch watch([&](QMessageBox* box) {
            seen.found = true;
            seen.parent = box->parentWidget();
            seen.boxAbove = box->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
            seen.splashAbove = splash.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
            box->button(QMessageBox::No)->click();
        });
        EXPECT_FALSE(c.ask());
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.parent, &splash) << "the box does not stand over the splash screen";
        EXPECT_TRUE(seen.boxAbove) << "the box is not kept in front";
        EXPECT_TRUE(seen.splashAbove) << "the splash screen is not kept in front with it";
        EXPECT_FALSE(splash.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint))
            << "the splash screen stays in front after the answer";
    }
    setMainGSS(nullptr);
}

struct UpdatePrompt : Unattended {
    void SetUp() override {
        Unattended::SetUp();
        Settings::load("resources/defaults.txt");
        Settings& settings = Settings::instance();
        settings.values["DOWNLOADPAGEURL"] = "https://example.test/get";
        settings.values["BETADOWNLOADPAGEURL"] = "https://example.test/beta";
        settings.values["RELEASENOTESURL"] = "https://example.test/notes";
        settings.values["WEBSITENAME"] = "example.test";
    }
    static int storedSkip() {
        QSettings& store = Platform::preferencesStore();
        store.sync();
        return store.value("VersionSkipped", -1).toInt();
    }
};

TEST_F(UpdatePrompt, OfferTextAndNoAnswerStoresZero) {
    answer("no");
    Prefs::instance().versionSkipped = 0;
    Util::askToDownloadUpdate(1, 2, 1, "", "Faster glow.", false);
    EXPECT_NE(log().find("ALERT: A new version of Zonels (v 1.2.1) is available for download.  "
                         "Version notes:<BR><BR>Faster glow.<BR><BR>Would you like to go to example.test now to "
                         "download it?  <BR><a href=\"https://example.test/notes\">Full release notes</a>\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(log().find("OPEN URL"), std::string::npos);
    EXPECT_EQ(Prefs::instance().versionSkipped, 0);
    EXPECT_EQ(storedSkip(), 0);
}

// Unattended, the check box keeps its starting state, so what is stored shows whether it started
// checked: only when the offered version is the skipped one.
TEST_F(UpdatePrompt, SkipBoxStartsCheckedOnlyForTheSkippedVersion) {
    struct Case {
        int skippedBefore;
        int storedAfter;
    };
    const Case cases[] = {{10201, 10201}, {10200, 0}, {10202, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skippedBefore);
        answer("no");
        markLog();
        Prefs::instance().versionSkipped = c.skippedBefore;
        Util::askToDownloadUpdate(1, 2, 1, "", "notes", false);
        EXPECT_EQ(Prefs::instance().versionSkipped, c.storedAfter);
        EXPECT_EQ(storedSkip(), c.storedAfter);
        const bool saidSkip = log().find("...and don't ask me again about version 10201!\n") != std::string::npos;
        EXPECT_EQ(saidSkip, c.storedAfter == 10201);
    }
}

TEST_F(UpdatePrompt, YesOpensTheDownloadPage) {
    answer("yes");
    Prefs::instance().versionSkipped = 0;
    Util::askToDownloadUpdate(1, 3, 0, "", "notes", false);
    EXPECT_NE(log().find("INFO]  Opening browser to download update\n"), std::string::npos);
    EXPECT_NE(log().find("OPEN URL: https://example.test/get\n"), std::string::npos) << log();

    markLog();
    Util::askToDownloadUpdate(1, 3, 0, " Public Beta, build 2400", "beta notes", true);
    EXPECT_NE(log().find("(v 1.3.0 Public Beta, build 2400)"), std::string::npos) << log();
    EXPECT_EQ(log().find("Full release notes"), std::string::npos) << "no release-notes link for a beta";
    EXPECT_NE(log().find("OPEN URL: https://example.test/beta\n"), std::string::npos) << log();
}

TEST_F(UpdatePrompt, LongNotesAreKeptWhole) {
    answer("no");
    const std::string notes(10000, 'n');
    Util::askToDownloadUpdate(1, 2, 1, "", notes + "END", false);
    EXPECT_NE(log().find(notes + "END<BR><BR>Would you like"), std::string::npos);
}

// Without a main window every bridge call does its own part and nothing else.
TEST(WindowBridge, RunsWithoutAWindow) {
    app();
    ASSERT_EQ(MainWindow::getMW(), nullptr);
    ZonelApp& core = ZonelApp::instance();

    core.mNeedsRedraw = false;
    Util::redrawMainViewport(false, true);
    EXPECT_FALSE(core.mNeedsRedraw) << "without core, the core is not asked";
    Util::redrawMainViewport(true, false);
    EXPECT_TRUE(core.mNeedsRedraw);

    Util::updateGUIValues(true);
    Util::updateScrollBars();
    Util::toolWasChanged(3, true);
    const int drawer = core.mCurrentDrawer;
    core.mCurrentDrawer = 2;
    Util::rendererChanged();
    core.mCurrentDrawer = -1;
    Util::rendererChanged();
    core.mCurrentDrawer = drawer;
    Util::fileWasLoaded();
    Util::recentFilesChanged();
    Util::setFullScreen(true);
    Util::setFullScreen(false);
    EXPECT_FALSE(Util::isFullScreen());
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "no window was made";
}

}  // namespace

namespace {

// An alert from the program's own work (the tick's) does not open while the user holds a key or a
// mouse button: a key pressed then reaches the window it was meant for (Ctrl+Q is the window's
// shortcut, not a key for the box). Once the user lets go and pauses, the box opens, and a key
// answers it.
TEST(ShownAlert, AnAlertFromTheTickWaitsUntilTheUserLetsGo) {
    app();
    unsetenv("ZONELS_AUTO_ANSWER");
    struct Case {
        const char* name;
        std::function<void(QWidget*)> hold, release;
    };
    const Case cases[] = {
        {"Ctrl held", [](QWidget* w) { QTest::keyPress(w, Qt::Key_Control, Qt::ControlModifier); },
         [](QWidget* w) { QTest::keyRelease(w, Qt::Key_Control, Qt::NoModifier); }},
        {"a mouse button held", [](QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5)); },
         [](QWidget* w) { QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 0;; ++attempt) {
            QWidget window;
            auto* edit = new QLineEdit(&window);
            QAction quit("Quit", &window);
            quit.setShortcut(QKeySequence("Ctrl+Q"));
            window.addAction(&quit);
            int quits = 0;
            QObject::connect(&quit, &QAction::triggered, [&] { ++quits; });
            window.show();
            window.activateWindow();
            edit->setFocus();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

            c.hold(edit);
            bool answered = false;
            Util::showAlertAfterTick("Not enough room", [&] { answered = true; });
            // Posted after the alert: the loop has been back at least once when it runs.
            bool looked = false, frontLost = false;
            QWidget* boxWhileHeld = nullptr;
            QTimer::singleShot(0, [&] {
                looked = true;
                frontLost = QGuiApplication::applicationState() != Qt::ApplicationActive;
                boxWhileHeld = QApplication::activeModalWidget();
                QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier);
                if (boxWhileHeld) boxWhileHeld->close();  // else the test would wait on it
            });
            QElapsedTimer clock;
            clock.start();
            while (!looked && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            ASSERT_TRUE(looked);
            if (frontLost && attempt < 9) {
                c.release(edit);
                continue;  // judged again with the program in front
            }
            EXPECT_EQ(boxWhileHeld, nullptr) << "the box opened while the user held on";
            EXPECT_EQ(quits, 1) << "Ctrl+Q reached the window";
            if (boxWhileHeld) break;

            // Still held once the pause the box waits for (half a second without input) has passed,
            // with room for a slow machine: the box stays shut.
            QWidget* boxAfterPause = nullptr;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                // Held keys count only while the program is in front: another test's window taking
                // the front (the tests share one X server) lets the box open, rightly.
                if (QGuiApplication::applicationState() != Qt::ApplicationActive) frontLost = true;
                if (QWidget* box = QApplication::activeModalWidget(); box && !boxAfterPause) {
                    boxAfterPause = box;
                    box->close();  // else the test would wait on it
                }
            });
            watch.start(20);
            clock.restart();
            while (!boxAfterPause && clock.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            watch.stop();
            if (boxAfterPause && frontLost && attempt < 9) {
                c.release(edit);
                continue;  // judged again with the program in front
            }
            EXPECT_EQ(boxAfterPause, nullptr) << "the box opened after a pause while the user still held on";
            if (boxAfterPause) break;

            // Let go: the box opens after a pause, and Return to its focused button answers it.
            c.release(edit);
            QString shownText;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                if (!box->isActiveWindow() || !QApplication::focusWidget()) {
                    if (clock.elapsed() > 10000) box->close();  // never hang
                    return;
                }
                poll.stop();
                shownText = box->text();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
            poll.start(20);
            clock.restart();
            while (!answered && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            poll.stop();
            if (QWidget* left = QApplication::activeModalWidget()) left->close();
            EXPECT_TRUE(answered);
            EXPECT_EQ(shownText, "Not enough room");
            EXPECT_EQ(quits, 1);
            break;
        }
    }
}

}  // namespace
