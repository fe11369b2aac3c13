// Who is in front by the window system's word: the decision from what the window system says, and
// the moment of the program's own closings that it leans on.
#include "foundation/Platform.h"
#include "support/Application.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace Platform {
// Names the result in a failure's message.
void PrintTo(Front front, std::ostream* out) {
    *out << (front == Front::Program ? "Program" : front == Front::AnotherProgram ? "AnotherProgram" : "Nobody");
}
}  // namespace Platform

namespace {

using Platform::Front;
using Platform::FrontFacts;
using Active = FrontFacts::Active;

// One row of the decision table. Facts a row does not name keep the defaults of FrontFacts, so
// each row spells out only what sets it apart.
struct Case {
    const char* what;
    FrontFacts facts;
    Front front;
};

// The rows fix an order of precedence. The keyboard on one of our windows settles it for the
// program. Next, an active window that is named and viewable decides by its owner, however recent
// a closing was. If none is named, or the named one is no longer viewable, a closing within the
// moment gives Program and otherwise the answer is Nobody. Without the hint, a keyboard on no
// window follows that same closing rule, and one on another client's window means AnotherProgram.
TEST(PlatformFront, NobodyInFrontIsTheProgramsOnlyForTheMomentOfAClosing) {
    // Rows near the limit are worked out from the constant, so they follow it when it changes. The
    // fixed times do not: 0.05 has to stay inside the moment, and 5 and 30 seconds outside it. The
    // limit itself already counts as too late.
    const double moment = Platform::kClosingMoment;
    const Case cases[] = {
        // The window manager names the active window.
        {"one of ours on the screen", {.activeHintKept = true, .active = Active::Program, .activeViewable = true},
         Front::Program},
        {"another program's on the screen", {.activeHintKept = true, .active = Active::Other, .activeViewable = true},
         Front::AnotherProgram},
        {"another program's, just after a closing of ours",
         {.activeHintKept = true, .active = Active::Other, .activeViewable = true, .sinceWindowClosed = 0.05},
         Front::AnotherProgram},
        {"the keyboard still on ours while another's is named",
         {.keyboardInProgram = true, .activeHintKept = true, .active = Active::Other, .activeViewable = true},
         Front::Program},
        {"none, just after a closing of ours", {.activeHintKept = true, .sinceWindowClosed = 0.05}, Front::Program},
        {"none, late in the closing moment", {.activeHintKept = true, .sinceWindowClosed = moment * 0.9}, Front::Program},
        {"none, at the end of the closing moment", {.activeHintKept = true, .sinceWindowClosed = moment}, Front::Nobody},
        {"none, long after a closing (an empty workspace)", {.activeHintKept = true, .sinceWindowClosed = 30.0},
         Front::Nobody},
        // As under XWayland while a Wayland program's window is in front.
        {"none, and nothing of ours ever closed", {.activeHintKept = true}, Front::Nobody},
        {"a closed window of ours still named, just after",
         {.activeHintKept = true, .active = Active::Program, .sinceWindowClosed = 0.05}, Front::Program},
        {"a closed window of ours still named, long after",
         {.activeHintKept = true, .active = Active::Program, .sinceWindowClosed = 5.0}, Front::Nobody},
        {"a gone window still named, just after a closing",
         {.activeHintKept = true, .active = Active::Other, .sinceWindowClosed = 0.05}, Front::Program},
        {"a gone window still named, long after", {.activeHintKept = true, .active = Active::Other, .sinceWindowClosed = 5.0},
         Front::Nobody},
        // No window manager: the keyboard's window tells.
        {"no window manager, the keyboard on ours", {.keyboardInProgram = true}, Front::Program},
        {"no window manager, the keyboard on another client's", {.sinceWindowClosed = 0.05}, Front::AnotherProgram},
        {"no window manager, the keyboard on no window just after a closing",
         {.keyboardOnNoWindow = true, .sinceWindowClosed = 0.05}, Front::Program},
        {"no window manager, the keyboard on no window long after", {.keyboardOnNoWindow = true, .sinceWindowClosed = 5.0},
         Front::Nobody},
    };
    // The checks are not fatal, so a single run lists each row that fails, by its label.
    for (const Case& c : cases) EXPECT_EQ(Platform::frontHolder(c.facts), c.front) << c.what;
}

TEST(PlatformFront, TheProgramHidingAWindowIsNotedAtOnceAndShowingOneIsNot) {
    // Qt needs its application object before the first QWidget is constructed.
    zt::offscreenApplication("platform_test");
    // Watching starts before the window exists, so that its hiding cannot be missed.
    Platform::watchWindowClosings();
    QWidget window;
    window.resize(80, 60);
    window.show();
    // The result is empty until a closing has been noted, so this also relies on none having been
    // noted earlier in the same process.
    EXPECT_FALSE(Platform::secondsSinceWindowClosed()) << "a window shown counted as closed";
    // No events are processed between this call and the reading below, so the closing must be
    // noted during hide() itself.
    window.hide();
    const std::optional<double> since = Platform::secondsSinceWindowClosed();
    // Fatal, because the lines below read the optional's value and it must not be empty there.
    ASSERT_TRUE(since) << "the window's hiding was not noted";
    EXPECT_GE(*since, 0.0);
    // Half the moment leaves time for a decision made right after the hiding to still count the
    // program as in front.
    EXPECT_LT(*since, Platform::kClosingMoment / 2);
}

}  // namespace
