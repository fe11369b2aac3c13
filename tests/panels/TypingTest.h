#pragma once
// The fixture of the tests that type into boxes as a user does.
#include "panels/PanelWindow.h"

#include "mainwindow/ROWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace pw {

// A test that types into the boxes of the main window, its panel and its dialogs as a user does.
// Typing needs the keyboard focus of the display: the window is shown for a returning user on an
// X server of its own (no start-up windows, no other test program to take the front), and each
// test starts with only the main window and the panel up.
class TypingTest : public WindowTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(wt::showWindowAlone()) << "Xvfb did not start"; }

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(w->mFloater, nullptr);
        ASSERT_TRUE(waitFor([] { return Loggin::instance().startupDone; }));
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != w && top != w->mFloater) top->hide();
        w->mFloater->show();
    }

    // Selects all the text of the focused box with Ctrl+A, as a user starts to type over it.
    static void selectAllWithKeys(const QLineEdit* edit) {
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(edit->selectedText(), edit->text());
    }

    // One key to the focused widget, then the pause a person leaves before the next key, with the
    // window's tick (which refreshes the panels) in the middle of it.
    void typeKey(char key, int pauseMs) {
        QTest::keyClick(QApplication::focusWidget(), key);
        wt::typingPause(pauseMs / 2);
        w->tick();
        wt::typingPause(pauseMs - pauseMs / 2);
    }
};

}  // namespace pw
