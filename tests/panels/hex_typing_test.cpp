// Six hex digits typed into the Color page's Hex box as a user types them: a click in the box,
// Ctrl+A, one key at a time with the window's tick between keys, then Return. The box keeps the
// keyboard and every key as typed (the painting colour follows each key), and after Return the
// box and the painting colour hold what was typed.
#include "panels/TypingTest.h"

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

class HexTyping : public pw::TypingTest {
protected:
    void SetUp() override {
        TypingTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(wt::showPanelPage(0)) << "the Color page is not shown";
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
    ASSERT_TRUE(pw::waitFor([&] { return QApplication::focusWidget() == box; }))
        << "the box did not take the keyboard";
    selectAllWithKeys(box);
    if (HasFatalFailure()) return;

    std::string typed;
    for (const Step& s : steps) {
        ASSERT_EQ(QApplication::focusWidget(), box) << "the box lost the keyboard after \"" << typed << '"';
        typeKey(s.key, 20);
        typed += s.key;
        EXPECT_TRUE(pw::waitFor([&] { return painting() == s.colour; })) << "after \"" << typed << '"';
        ASSERT_EQ(box->text().toStdString(), typed) << "the box was rewritten under the cursor";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    pw::runPostedEvents();
    w->tick();
    EXPECT_EQ(box->text().toStdString(), "3080d0");
    EXPECT_EQ(painting(), (std::vector<int>{0x30, 0x80, 0xd0}));
    EXPECT_EQ(w->mRGBPicker->mColor, QColor(0x30, 0x80, 0xd0));
}

}  // namespace
