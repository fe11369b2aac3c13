// The preferences dialog in-process with the main window: each control's key in Zonels.conf
// written at once and kept on Escape, the extra steps, the framebuffer-object question, the
// manual update check against a server on 127.0.0.1, the shader button under OK and Escape, and
// where the dialog opens again.
#include "panels/PanelWindow.h"

#include "foundation/Prefs.h"
#include "panels/HttpRecorder.h"
#include "panels/PrefsWidget.h"
#include "panels/RQColorDialog.h"
#include "ui_MainWindow.h"
#include "ui_PrefsWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWindow>

#include <ostream>

// A screen point in a failure's message.
inline void PrintTo(const QPoint& point, std::ostream* out) { *out << point.x() << "," << point.y(); }

namespace {

using pw::app;
using pw::window;

// Prefs::instance() and the main window outlast each test, so a test sets the fields it depends on
// before it builds a dialog, which takes its starting state from them when constructed.
class Preferences : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pw::makeWindow(); }
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        // Set again before each test, since some tests change the answer to "cancel" or "yes" and
        // the environment would carry that into the next one.
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        // The log's length at the start, so that logSince(mark) finds only what this test logged
        // and not a matching line from an earlier one.
        mark = Loggin::instance().sessionLog.size();
    }
    // The value stored in the per-user file, read afresh.
    static QVariant stored(const char* key) {
        // XDG_CONFIG_HOME must be set, because a std::string cannot be built from the null pointer
        // getenv() would return.
        const std::string file = std::string(getenv("XDG_CONFIG_HOME")) + "/Zonels/Zonels.conf";
        QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
        // A key that was never written gives an invalid QVariant, whose toString() is empty.
        // Comparing with "false" as text therefore tells a stored false from a missing key, which
        // toBool() would not.
        return settings.value(key);
    }
    MainWindow* w = nullptr;
    std::size_t mark = 0;
};

TEST_F(Preferences, EveryCheckBoxWritesItsKeyAtOnceAndEscapeKeepsIt) {
    // One row ties a settings key to its field and its check box. The last two are pointers to
    // members because the dialog is built anew in each pass, so the box can only be looked up once
    // that dialog exists.
    struct Case {
        const char* key;
        bool Prefs::*field;
        QCheckBox* Ui_PrefsWidget::*box;
    };
    // mNoFBOBox is not in the table, since checking it raises a question; it has its own tests
    // below.
    const Case cases[] = {
        {"UseNativeColorPicker", &Prefs::useNativeColorPicker, &Ui_PrefsWidget::mSystemPickerBox},
        {"DynamicZoom", &Prefs::dynamicZoom, &Ui_PrefsWidget::mDynamicZoomBox},
        {"HQGlow", &Prefs::hqGlow, &Ui_PrefsWidget::mHQGlowBox},
        {"PreviewAA", &Prefs::previewAA, &Ui_PrefsWidget::mAABox},
        {"ShowTipsAtStartup", &Prefs::showTipsAtStartup, &Ui_PrefsWidget::mStartupTipsBox},
        {"AllowTurboMode", &Prefs::allowTurboMode, &Ui_PrefsWidget::mTurboBox},
        {"LightUpGrid", &Prefs::lightUpGrid, &Ui_PrefsWidget::mLightupGridBox},
        {"CheckForUpdates", &Prefs::checkForUpdates, &Ui_PrefsWidget::mUpdatesBox},
        {"PublicBetaVersionChecking", &Prefs::publicBetaVersionChecking, &Ui_PrefsWidget::mBetaUpdatesBox},
    };
    Prefs& p = Prefs::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Both directions are driven: starting from true the box is unchecked and the file must
        // say "false", then starting from false it is checked and the file must say "true".
        for (bool start : {true, false}) {
            p.*c.field = start;
            // Puts the starting value in the file, so the later look at the stored key cannot pass
            // on a value left from before.
            p.write();
            auto* d = new PrefsWidget(w);
            QCheckBox* box = d->ui->*c.box;
            EXPECT_EQ(box->isChecked(), start);
            // The checks follow with no event loop in between, so the field and the file must both
            // be updated inside this call.
            box->setChecked(!start);
            EXPECT_EQ(p.*c.field, !start);
            EXPECT_EQ(stored(c.key).toString(), !start ? "true" : "false");
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Shown first, since a dialog that was never shown would pass the isVisible() check
            // without Escape doing anything. sendEvent() delivers at once, needs no keyboard focus
            // and leaves the event to the caller, so it can live on the stack.
            d->show();
            QApplication::sendEvent(d, &escape);
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(p.*c.field, !start) << "Escape keeps the change";
            delete d;
        }
    }
}

TEST_F(Preferences, RadiosSpinBoxAndTheirExtraSteps) {
    Prefs& p = Prefs::instance();
    // Five lies between the values the radios stand for (6, 4, 3 and 2), so the dialog must open
    // with none of them checked.
    p.textureCols = 5;
    p.scrollToZoom = false;
    auto* d = new PrefsWidget(w);
    for (QRadioButton* r : {d->ui->mTinyTexturesBox, d->ui->mSmallTexturesBox, d->ui->mMediumTexturesBox, d->ui->mLargeTexturesBox})
        EXPECT_FALSE(r->isChecked()) << "no radio for 5 columns";
    EXPECT_TRUE(d->ui->mScrollPanButton->isChecked());
    const std::pair<QRadioButton*, int> radios[] = {{d->ui->mTinyTexturesBox, 6}, {d->ui->mSmallTexturesBox, 4},
                                                    {d->ui->mMediumTexturesBox, 3}, {d->ui->mLargeTexturesBox, 2}};
    for (auto [radio, cols] : radios) {
        radio->click();
        EXPECT_EQ(p.textureCols, cols);
        EXPECT_EQ(stored("TextureCols").toInt(), cols);
    }
    d->ui->mScrollZoomButton->click();
    EXPECT_TRUE(p.scrollToZoom);
    // The two scroll buttons exclude each other, and one bool stands behind both: true for zoom,
    // false for pan.
    EXPECT_FALSE(d->ui->mScrollPanButton->isChecked());
    d->ui->mScrollPanButton->click();
    EXPECT_FALSE(p.scrollToZoom);
    EXPECT_FALSE(d->ui->mScrollZoomButton->isChecked());
    EXPECT_EQ(stored("ScrollToZoom").toString(), "false");
    d->ui->mTextureRowsBox->setValue(7);
    EXPECT_EQ(p.textureRows, 7);
    EXPECT_EQ(stored("TextureRows").toInt(), 7);
    EXPECT_NE(pw::logSince(mark).find("prefcheckbox:  mTextureRowsBox[7]"), std::string::npos);
    // The system colour picker switch reaches the shared colour dialog.
    w->showColorPicker();
    // The option is the inverse of the box: unchecked sets DontUseNativeDialog, checked clears it.
    d->ui->mSystemPickerBox->setChecked(false);
    EXPECT_TRUE(w->mColorDialog->testOption(QColorDialog::DontUseNativeDialog));
    d->ui->mSystemPickerBox->setChecked(true);
    EXPECT_FALSE(w->mColorDialog->testOption(QColorDialog::DontUseNativeDialog));
    w->mColorDialog->hide();
    delete d;
}

TEST_F(Preferences, FramebufferQuestionYesAndCancel) {
    Prefs& p = Prefs::instance();
    for (const char* answer : {"cancel", "yes"}) {
        SCOPED_TRACE(answer);
        // Back to false in each pass, so that the new dialog opens unchecked and setChecked(true)
        // is a real change; Qt emits no toggled signal otherwise.
        p.noFBO = false;
        p.write();
        setenv("ZONELS_AUTO_ANSWER", answer, 1);
        auto* d = new PrefsWidget(w);
        EXPECT_TRUE(d->ui->mNoFBOBox->isEnabled()) << "Mesa offers framebuffer objects";
        const std::size_t at = Loggin::instance().sessionLog.size();
        d->ui->mNoFBOBox->setChecked(true);
        EXPECT_NE(pw::logSince(at).find("ALERT: Clicking this box will cause Zonels"), std::string::npos);
        const bool yes = std::string(answer) == "yes";
        // On "cancel" the box has gone back to unchecked by the time setChecked(true) returns,
        // with "false" in the file; on "yes" it stays checked and the file says "true".
        EXPECT_EQ(d->ui->mNoFBOBox->isChecked(), yes);
        EXPECT_EQ(p.noFBO, yes);
        EXPECT_EQ(stored("NoFBO").toString(), yes ? "true" : "false");
        // Unchecking asks nothing.
        const std::size_t at2 = Loggin::instance().sessionLog.size();
        d->ui->mNoFBOBox->setChecked(false);
        EXPECT_EQ(pw::logSince(at2).find("ALERT:"), std::string::npos);
        EXPECT_FALSE(p.noFBO);
        delete d;
    }
}

// Clicked, the box asks; Cancel leaves it unchecked and false, and the next click asks again.
TEST_F(Preferences, FramebufferQuestionAsksAtEveryClick) {
    Prefs& p = Prefs::instance();
    p.noFBO = false;
    p.write();
    setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
    auto* d = new PrefsWidget(w);
    d->show();
    QCheckBox* box = d->ui->mNoFBOBox;
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        const std::size_t at = Loggin::instance().sessionLog.size();
        // Half the height in from the left edge lands on the indicator. The widget's centre may
        // lie beyond the end of the label, where a QCheckBox ignores the click.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
        EXPECT_TRUE(pw::waitFor([&] { return !box->isChecked(); }));
        EXPECT_NE(pw::logSince(at).find("ALERT: Clicking this box will cause Zonels"), std::string::npos)
            << pw::logSince(at);
        EXPECT_FALSE(p.noFBO);
        EXPECT_EQ(stored("NoFBO").toString(), "false");
    }
    // Answered yes, the click checks it for good.
    setenv("ZONELS_AUTO_ANSWER", "yes", 1);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(p.noFBO);
    EXPECT_EQ(stored("NoFBO").toString(), "true");
    // Clears noFBO again through the box, as the Prefs object is shared with the tests that
    // follow.
    box->setChecked(false);
    delete d;
}

TEST_F(Preferences, CheckNowOncePerDialog) {
    pw::HttpRecorder server;
    server.reply = "<zonelsversion><major>1</major><minor>2</minor><sub>0</sub></zonelsversion>";
    rt::writeSettings("UpdateServer = " + server.url("") + "\n");
    QPointer<PrefsWidget> d = new PrefsWidget(w);
    QPushButton* check = d->ui->mCheckForUpdateButton;
    check->click();
    EXPECT_EQ(check->text(), "Checking....");
    ASSERT_TRUE(pw::waitFor([&] { return check->text() == "Done"; }));
    // The button stays disabled after a check. click() does nothing on a disabled button, so the
    // second press below sends the clicked signal itself to reach the handler.
    EXPECT_FALSE(check->isEnabled());
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].path, "/version.znv");
    // A second press in the same dialog fetches nothing: the check of a second dialog, pressed
    // after it, is the next connection the server sees.
    QMetaObject::invokeMethod(check, "clicked", Qt::DirectConnection, Q_ARG(bool, false));
    QPointer<PrefsWidget> second = new PrefsWidget(w);
    second->ui->mCheckForUpdateButton->click();
    ASSERT_TRUE(pw::waitFor([&] { return second->ui->mCheckForUpdateButton->text() == "Done"; }));
    // One connection from each dialog; a fetch by the repeated press would have made it three.
    EXPECT_EQ(server.connections, 2);
    EXPECT_EQ(server.requests.size(), 2u);
    delete second;
    delete d;

    // Has to come before the failing check below, which logs an alert after the same mark.
    EXPECT_EQ(pw::logSince(mark).find("ALERT: "), std::string::npos) << "an answer that offers nothing";

    // With no listener the check ends as "Failed!" and says the server could not be reached.
    rt::writeSettings("UpdateServer = http://127.0.0.1:" + std::to_string(pw::closedPort()) + "\n");
    d = new PrefsWidget(w);
    d->ui->mCheckForUpdateButton->click();
    ASSERT_TRUE(pw::waitFor([&] { return d->ui->mCheckForUpdateButton->text() == "Failed!"; }));
    EXPECT_FALSE(d->ui->mCheckForUpdateButton->isEnabled());
    // Waited for separately, so the alert may be logged after the button's text has changed.
    ASSERT_TRUE(pw::waitFor([&] { return pw::logSince(mark).find("ALERT: ") != std::string::npos; }));
    EXPECT_NE(pw::logSince(mark).find("ALERT: The update server could not be reached"), std::string::npos)
        << pw::logSince(mark);
    delete d;
    rt::writeSettings("");
}

TEST_F(Preferences, ShaderButtonAndExperimentalBoxVisibility) {
    Prefs& p = Prefs::instance();
    p.shaderCrashDetected2 = false;
    p.expUnlocked = p.expOn = false;
    {
        // The dialog is never shown here, so isVisible() would be false for every child;
        // isHidden() tells whether the widget itself was hidden.
        PrefsWidget d(w);
        EXPECT_TRUE(d.ui->mEnableShadersButton->isHidden());
        EXPECT_TRUE(d.ui->mExperimentalModeBox->isHidden());
    }
    p.expUnlocked = true;
    {
        PrefsWidget d(w);
        EXPECT_FALSE(d.ui->mExperimentalModeBox->isHidden());
    }
    p.expUnlocked = false;

    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Escape");
        p.shaderCrashDetected2 = true;
        p.write();
        // Two separate states are followed: this one belongs to the running application and
        // changes as soon as the question is accepted, while shaderCrashDetected2 waits for the
        // dialog to be accepted.
        app().mShadersDisabled = true;
        setenv("ZONELS_AUTO_ANSWER", "cancel", 1);
        auto* d = new PrefsWidget(w);
        EXPECT_FALSE(d->ui->mEnableShadersButton->isHidden());
        d->ui->mEnableShadersButton->click();
        EXPECT_TRUE(app().mShadersDisabled) << "Cancel changes nothing";
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        d->ui->mEnableShadersButton->click();
        EXPECT_FALSE(app().mShadersDisabled);
        EXPECT_FALSE(d->ui->mEnableShadersButton->isEnabled());
        EXPECT_TRUE(p.shaderCrashDetected2) << "cleared only by OK";
        if (ok)
            d->accept();
        else
            d->reject();
        // After OK the flag is false in memory and in the file; after reject() both still hold
        // true, although the shaders were already enabled.
        EXPECT_EQ(p.shaderCrashDetected2, !ok);
        EXPECT_EQ(stored("ShaderCrashDetected2").toString(), ok ? "false" : "true");
        delete d;
    }
    p.shaderCrashDetected2 = false;
    p.write();
}

// The dialog is made anew at each opening from the menu: it opens where the last one closed, also
// where the user moved it; a place on no screen any more (a screen unplugged) is left to the
// toolkit, which centres the dialog over the window.
TEST_F(Preferences, OpensWhereTheLastOneClosed) {
    // Looks for a visible, exposed dialog among the window's children, because closed ones may
    // still be there. It returns null if none appears, and callers must assert on that, as an
    // EXPECT inside a lambda does not end the test.
    const auto open = [&]() -> PrefsWidget* {
        w->ui->actionPreferences->trigger();
        PrefsWidget* shown = nullptr;
        EXPECT_TRUE(pw::waitFor([&] {
            for (PrefsWidget* d : w->findChildren<PrefsWidget*>())
                if (d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed()) shown = d;
            return shown != nullptr;
        })) << "Preferences did not open";
        return shown;
    };
    // Passes whether Escape deletes the dialog or only hides it, since the QPointer turns null on
    // deletion.
    const auto close = [&](PrefsWidget* d) {
        QTest::keyClick(d, Qt::Key_Escape);
        QPointer<PrefsWidget> closing(d);
        EXPECT_TRUE(pw::waitFor([&] { return !closing || !closing->isVisible(); })) << "Escape did not close it";
    };
    // move() counts a window frame and geometry() leaves it out, so the two points agree only
    // where the window has no frame at its top and left.
    const auto movedTo = [&](PrefsWidget* d, QPoint place) {
        d->move(place);
        return pw::waitFor([&] { return d->geometry().topLeft() == place; });
    };

    PrefsWidget* first = open();
    ASSERT_NE(first, nullptr);
    // An offset from where the dialog first opened, so that the remembered place differs from the
    // default: opened at 100,100 it would be moved to 160,140.
    const QPoint place = first->geometry().topLeft() + QPoint(60, 40);
    ASSERT_TRUE(movedTo(first, place));
    close(first);
    PrefsWidget* second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->geometry().topLeft(), place);

    ASSERT_TRUE(movedTo(second, QPoint(-4000, -4000)));
    close(second);
    PrefsWidget* third = open();
    ASSERT_NE(third, nullptr);
    // Only the centre is checked, as the toolkit chooses the exact place.
    EXPECT_TRUE(third->screen()->availableGeometry().contains(third->geometry().center()))
        << third->geometry().x() << "," << third->geometry().y();
    close(third);
    // findChildren() returns its own list, so deleting the dialogs, which removes them from the
    // window's children, does not disturb the loop.
    qDeleteAll(w->findChildren<PrefsWidget*>());
}

}  // namespace
