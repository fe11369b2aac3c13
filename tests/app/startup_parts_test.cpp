// The small classes beside main: slider style, exception guard, native key filter and the
// Qt message handler.
#include "foundation/Loggin.h"
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <QFileOpenEvent>
#include <QStyleFactory>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>


namespace {

ZonApp& app() {
    static int argc = 1;
    static char name[] = "startup_parts_test";
    static char* argv[] = {name, nullptr};
    static ZonApp* application = new ZonApp(argc, argv);
    return *application;
}

class Thrower : public QObject {
public:
    bool event(QEvent*) override { throw std::runtime_error("boom"); }
};

TEST(StartupParts, SliderClicksJumpToThePosition) {
    app();
    SliderStyle style(QStyleFactory::create("Fusion"));
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton));
    std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_PageSetButtons), plain->styleHint(QStyle::SH_Slider_PageSetButtons));
}

TEST(StartupParts, ExceptionInAnEventIsLoggedAndTheEventUnhandled) {
    ZonApp& application = app();
    Thrower thrower;
    QEvent event(QEvent::User);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(application.notify(&thrower, &event));
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(Loggin::instance().sessionLog.find("ERROR]  Caught an exception of some sort!\n"), std::string::npos);
}

TEST(StartupParts, NativeKeyPressesPassThrough) {
    NativeKeyFilter filter;
    unsigned char keyPress[32] = {2};
    qintptr result = 0;
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", keyPress, &result));
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", nullptr, &result));
}

TEST(StartupParts, QtMessagesGoToTheLogUnlessAboutParsing) {
    app();
    ::testing::internal::CaptureStdout();
    myMessageOutput(QtWarningMsg, QMessageLogContext(), "could not parse the thing");
    myMessageOutput(QtWarningMsg, QMessageLogContext(), "a plain warning");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("QT:  could not parse the thing\n"), std::string::npos);
    const std::string& log = Loggin::instance().sessionLog;
    EXPECT_EQ(log.find("parse the thing"), std::string::npos);
    EXPECT_NE(log.find("WARN]  QT message:  a plain warning\n"), std::string::npos);
}

TEST(StartupParts, OpenEventsAreRecordedNotConsumed) {
    app();
    OpenDemon demon;
    QFileOpenEvent event(QString("/tmp/some file.znl"));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(demon.eventFilter(nullptr, &event));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fileToOpen, "/tmp/some file.znl");
    fileToOpen.clear();
}

// The document named on the command line is the first argument that is no option, whatever it
// names or whether anything has that name: opening it tells the user what is wrong with it.
TEST(StartupParts, TheFirstArgumentThatIsNoOptionIsTheDocument) {
    struct Case {
        std::vector<std::string> arguments;
        std::string document;
    };
    for (const Case& c : {Case{{"zonels", "--localResources", "art/../gone.znl", "/tmp/doc.znl"}, "/start/gone.znl"},
                          Case{{"zonels", "/tmp/a b.znl"}, "/tmp/a b.znl"},
                          Case{{"zonels", "--localResources"}, ""}, Case{{"zonels"}, ""}}) {
        std::vector<std::string> texts = c.arguments;
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        EXPECT_EQ(documentArgument(int(argv.size()), argv.data(), "/start"), c.document) << c.arguments.back();
    }
}

}  // namespace
