// Six hex digits typed into the Color page's Hex box as a user types them: a click in the box,
// Ctrl+A, one key at a time with the window's tick between keys, then Return. The box keeps the
// keyboard and every key as typed (the painting colour follows each key), and after Return the
// box and the painting colour hold what was typed.
#include "panels/PanelWindow.h"

#include "core/ZonelApp.h"
#include "mainwindow/ROWindow.h"
#include "panels/RGBPicker.h"

#include "ui_RGBWidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pw::app;
using pw::processEvents;

class HexTyping : public pw::WindowTest {
protected:
    // Typing needs the keyboard focus of the display: a server of its own, a returning user.
    static void SetUpTestSuite() { ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start"; }

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(w->mFloater, nullptr);
        ASSERT_TRUE(pw::waitFor([] { return Loggin::instance().startupDone; }, 10000));
        // Only the main window and the panel are up (a returning user meets no start-up windows).
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != w && top != w->mFloater) top->hide();
        w->mFloater->show();
        w->mFloaterTabs->setCurrentIndex(0);
        ASSERT_TRUE(pw::waitFor([&] { return w->mRGBPicker->isVisible(); })) << "the Color page is not shown";
        // A known start: black.
        app().mForegroundColor = QMath::Vec3(0.0f, 0.0f, 0.0f);
        w->updateColorPreviews();
        box = w->mRGBPicker->ui->mHexBox;
    }

    // The painting colour as bytes.
    static std::vector<int> painting() {
        const QMath::Vec3 c = app().mForegroundColor;
        return {int(c.x * 255.0f + 0.5f), int(c.y * 255.0f + 0.5f), int(c.z * 255.0f + 0.5f)};
    }

    QLineEdit* box = nullptr;
};

TEST_F(HexTyping, TheBoxKeepsEveryKeyAndTheColourFollows) {
    struct Step {
        char key;
        std::vector<int> colour;  // the painting colour once the key is in (missing digits are 0)
    };
    const std::vector<Step> steps = {
        {'3', {0x30, 0, 0}},       {'0', {0x30, 0, 0}},       {'8', {0x30, 0x80, 0}},
        {'0', {0x30, 0x80, 0}},    {'d', {0x30, 0x80, 0xd0}}, {'0', {0x30, 0x80, 0xd0}},
    };
    ASSERT_TRUE(wt::activate(w->mFloater));
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(pw::waitFor([&] { return QApplication::focusWidget() == box; }, 2000))
        << "the box did not take the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(box->selectedText(), box->text());

    std::string typed;
    for (const Step& s : steps) {
        ASSERT_EQ(QApplication::focusWidget(), box) << "the box lost the keyboard after \"" << typed << '"';
        QTest::keyClick(QApplication::focusWidget(), s.key);
        typed += s.key;
        // The key is in once the colour follows it; then the window's tick, as between two keys
        // of a person, and whatever it sets off.
        EXPECT_TRUE(pw::waitFor([&] { return painting() == s.colour; }, 2000)) << "after \"" << typed << '"';
        w->tick();
        processEvents(20);
        ASSERT_EQ(box->text().toStdString(), typed) << "the box was rewritten under the cursor";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    processEvents(20);
    w->tick();
    EXPECT_EQ(box->text().toStdString(), "3080d0");
    EXPECT_EQ(painting(), (std::vector<int>{0x30, 0x80, 0xd0}));
    EXPECT_EQ(w->mRGBPicker->mColor, QColor(0x30, 0x80, 0xd0));
}

}  // namespace
