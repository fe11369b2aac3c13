// The tips window in-process with the main window: the tips file's grammar (a table of fixture
// files), the shipped tips, the stored index on opening and after browsing, the slide show and
// the window's width.
#include "panels/PanelWindow.h"

#include "foundation/Prefs.h"
#include "panels/ProTipsWindow.h"
#include "ui_ProTipDialog.h"

#include <QImage>

#include <filesystem>

namespace {

using pw::app;
using pw::window;

// A relative path: the fixture writes it, the window reads it, and TearDown deletes it, so the
// tests depend on the working folder they start in.
const std::string kTipsFile = "resources/StartupTips.xml";  // in the test's working folder

class Tips : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests share one main window. The link is made with an error
    // code because a link left by an earlier run would otherwise throw; the code itself is not
    // looked at.
    static void SetUpTestSuite() {
        pw::makeWindow();
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::create_symlink(rt::shippedResources() + "/tips", "resources/tips", ec);
    }
    // The application and the preferences outlive a test, so the launch flag and the stored index
    // go back to known values here. Without that, the tip a window opens on would depend on the
    // test before.
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        w = window();
        app().mFirstLaunchOfVersion = false;
        Prefs::instance().currentStartupTip = 0;
        mark = Loggin::instance().sessionLog.size();
    }
    // Removing a file that is not there is no error, so this also holds after the case that
    // deletes it.
    void TearDown() override { std::filesystem::remove(kTipsFile); }

    // The file has to be written before the window is made. The mark is taken between the two, so
    // that logged() covers what the constructor reports.
    std::unique_ptr<ProTipsWindow> open(const std::string& xml) {
        zt::writeFile(kTipsFile, xml);
        mark = Loggin::instance().sessionLog.size();
        return std::make_unique<ProTipsWindow>(w);
    }
    std::string logged() const { return pw::logSince(mark); }

    MainWindow* w = nullptr;
    // Length of the session log at the last mark; logged() gives what came after it.
    std::size_t mark = 0;
};

// Tips are named from T0, and extra goes in after the last tip, still inside the root element.
std::string tipsOf(int count, const std::string& extra = "") {
    std::string xml = "<startuptips>";
    for (int i = 0; i < count; ++i) xml += "<tip name=\"T" + std::to_string(i) + "\"><text>tip " + std::to_string(i) + "</text></tip>";
    return xml + extra + "</startuptips>";
}

TEST_F(Tips, FileGrammar) {
    struct Case {
        const char* name;
        std::string xml;  // null-like "" with missing = true: no file at all
        bool missing;
        std::vector<std::string> titles;
        std::vector<std::string> warnings;
        // An index into the tips that were kept, not into the file; -1 when no tip is new. In
        // "versions" tip a is dropped, which moves c from place 2 to 1.
        int firstOfVersion;
    };
    // A file that can't be read gives one nameless tip that carries the error text, while a
    // readable file with another root gives no tips and no warning. The binary text passes its
    // length of 5 because it starts with a zero byte, where a plain literal would end.
    const Case cases[] = {
        {"versions",
         "<startuptips><tip name='a'><minVersion>10300</minVersion></tip><tip name='b'><minVersion>9000</minVersion></tip>"
         "<tip name='c'><minVersion>10200</minVersion></tip><tip name='d'><minVersion>10200.9</minVersion></tip>"
         "<tip name='e'><minVersion>soon</minVersion></tip></startuptips>",
         false, {"b", "c", "d", "e"}, {}, 1},
        {"platforms",
         "<startuptips><tip name='w'><windowsOnly/></tip><tip name='m'><macOnly/></tip></startuptips>", false, {"m"}, {}, -1},
        {"any case but file",
         "<startuptips><TIP name='x'><Text>hi</Text><IMAGE><File>tips/glow.png</File></IMAGE></TIP></startuptips>", false,
         {"x"}, {"Make sure \"file\" is typed all in lowercase."}, -1},
        {"unknown tags",
         "<startuptips><other/><tip name='u'><bogus/></tip></startuptips>", false, {"u"},
         {"ProTips doesn't know what to do with XML tag other", "ProTips Tip doesn't know what to do with XML tag bogus"}, -1},
        {"no root", "<tips><tip name='n'/></tips>", false, {}, {}, -1},
        {"unparsable", "<startuptips><tip name='x'></startuptips", false, {""}, {"Couldn't find the startup tips file!"}, -1},
        {"binary", std::string("\x00\xff\xfe<\x01", 5), false, {""}, {"Couldn't find the startup tips file!"}, -1},
        {"missing", "", true, {""}, {"Couldn't find the startup tips file!"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ProTipsWindow> tips;
        if (c.missing) {
            // The case before left its file behind. open() would write a new one, so this branch
            // sets the mark and makes the window itself.
            std::filesystem::remove(kTipsFile);
            mark = Loggin::instance().sessionLog.size();
            tips = std::make_unique<ProTipsWindow>(w);
        } else {
            tips = open(c.xml);
        }
        // Stops the test on a wrong count, since the loop below indexes mTips by the expected
        // titles.
        ASSERT_EQ(tips->mTips.size(), c.titles.size());
        for (std::size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ(tips->mTips[i].name, c.titles[i]);
        for (const std::string& warning : c.warnings) EXPECT_NE(logged().find(warning), std::string::npos) << warning;
        if (c.warnings.empty()) {
            EXPECT_EQ(logged().find("ProTips"), std::string::npos) << logged();
        }
        EXPECT_EQ(tips->mFirstTipOfVersion, c.firstOfVersion);
        // The wrongly typed tag still adds an image, but one with an empty file name.
        if (std::string(c.name) == "any case but file") {
            ASSERT_EQ(tips->mTips[0].images.size(), 1u);
            EXPECT_EQ(tips->mTips[0].images[0].file, "");
            EXPECT_EQ(tips->mTips[0].text, "hi");
        }
        if (c.missing || std::string(c.name) == "unparsable") {
            EXPECT_EQ(tips->mTips[0].text,
                      "Zonels couldn't load the startup tips file.  There might be a typo or other syntax error in it ):  ");
        }
    }
}

TEST_F(Tips, PlaceholdersBecomeLinuxKeys) {
    auto tips = open("<startuptips><tip><text>$CMDKEY+Z, $CMDKEY+Y, $ALTKEY-drag, the $PNLWINDOWNAME</text></tip></startuptips>");
    ASSERT_EQ(tips->mTips.size(), 1u);
    EXPECT_EQ(tips->mTips[0].text, "Ctrl+Z, Ctrl+Y, Alt-drag, the Render Settings Window");
    EXPECT_EQ(tips->ui->mTextField->text().toStdString(), tips->mTips[0].text);
}

TEST_F(Tips, TheShippedTipsLoadCleanly) {
    // The shipped file is copied to the path the window reads, so TearDown deletes only the copy.
    zt::writeFile(kTipsFile, zt::readFile(rt::shippedResources() + "/StartupTips.xml"));
    mark = Loggin::instance().sessionLog.size();
    ProTipsWindow tips(w);
    ASSERT_GE(tips.mTips.size(), 12u);
    EXPECT_GE(tips.mFirstTipOfVersion, 0) << "one tip is new in this version";
    int pictures = 0;
    for (std::size_t i = 0; i < tips.mTips.size(); ++i) {
        EXPECT_FALSE(tips.mTips[i].name.empty());
        EXPECT_EQ(tips.mTips[i].text.find('$'), std::string::npos) << "every placeholder replaced";
        for (const StartupTip::TipImage& image : tips.mTips[i].images) {
            const QImage picture(QString::fromStdString("Resources/" + image.file));
            ASSERT_FALSE(picture.isNull()) << image.file;
            EXPECT_LE(picture.width(), 340);
            EXPECT_LE(picture.height(), 340);
            ++pictures;
        }
        // Show every tip and run its slide show once round.
        tips.mCurrentTip = int(i);
        // mCurrentTip was set directly, so the window has to be told before it shows that tip. Ten
        // steps of 0.5 then move the slide show on by 5 seconds.
        tips.tipWasChanged();
        for (int step = 0; step < 10; ++step) tips.update(0.5f);
    }
    // Without this the size checks would pass on a file with no pictures.
    EXPECT_GT(pictures, 0);
    const std::string log = logged();
    EXPECT_EQ(log.find("ProTips"), std::string::npos) << log;
    EXPECT_EQ(log.find("Couldn't find"), std::string::npos) << log;
}

// The stored index wraps round the ten tips, and the preference then holds the place after the
// shown tip: -7 wraps to index 3, shows "4/10" and stores 4. On a first launch a new tip goes
// before the stored index, so 24 shows "7/10" when tip 6 is new and "5/10" when none is; on other
// launches the new tip is ignored.
TEST_F(Tips, StoredIndexOnOpeningAndAfterBrowsing) {
    struct Case {
        int stored;
        bool firstLaunch;
        int newTipAt;  // index of a minVersion 10200 tip, or -1
        const char* shown;
        int storedAfter;
    };
    const Case cases[] = {{3, false, -1, "4/10", 4}, {-7, false, -1, "4/10", 4}, {-10, false, -1, "1/10", 1},
                          {24, true, -1, "5/10", 5}, {24, true, 6, "7/10", 7},  {13, false, 6, "4/10", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string xml = "<startuptips>";
        for (int i = 0; i < 10; ++i)
            xml += "<tip name='T" + std::to_string(i) + "'>" + (i == c.newTipAt ? "<minVersion>10200</minVersion>" : "") +
                   "<text>x</text></tip>";
        xml += "</startuptips>";
        Prefs::instance().currentStartupTip = c.stored;
        app().mFirstLaunchOfVersion = c.firstLaunch;
        auto tips = open(xml);
        EXPECT_EQ(tips->ui->mTipNumber->text().toStdString(), c.shown);
        EXPECT_EQ(Prefs::instance().currentStartupTip, c.storedAfter);
        // The remainder of a negative number is negative in C++, so -7 % 10 alone would give an
        // index outside the list.
        EXPECT_GE(tips->mCurrentTip, 0);
    }
    app().mFirstLaunchOfVersion = false;

    // Opening at index 3 and clicking Next three times reaches index 6, so the preference ends at
    // 7.
    Prefs::instance().currentStartupTip = 3;
    auto tips = open(tipsOf(10));
    tips->show();
    for (int i = 0; i < 3; ++i) tips->ui->mNextTipButton->click();
    tips->ui->mHideBox->click();
    EXPECT_FALSE(tips->isVisible());
    EXPECT_EQ(Prefs::instance().currentStartupTip, 7);
    // Wrapping both ways.
    tips->mCurrentTip = 0;
    tips->tipWasChanged();
    tips->ui->mPrevTipButton->click();
    EXPECT_EQ(tips->ui->mTipNumber->text(), "10/10");
    tips->ui->mNextTipButton->click();
    EXPECT_EQ(tips->ui->mTipNumber->text(), "1/10");
    // The start-up switch is a preference.
    tips->ui->mShowTipsBox->setChecked(false);
    EXPECT_FALSE(Prefs::instance().showTipsAtStartup);
    // Also leaves the preference switched on for the tests that follow.
    tips->ui->mShowTipsBox->setChecked(true);
    EXPECT_TRUE(Prefs::instance().showTipsAtStartup);
}

TEST_F(Tips, SlideShowAndWidth) {
    StartupTip three;
    for (const char* f : {"a.png", "b.png", "c.png"}) three.images.push_back({f, 1.5f});
    // Each picture lasts 1.5 seconds and keeps its last moment: 1.5 is still a, 1.6 is b. The
    // round ends at 4.5, still c, and 4.6 starts again at a. A huge time must still give a
    // picture.
    const std::pair<float, const char*> times[] = {{0.0f, "a.png"}, {1.5f, "a.png"}, {1.6f, "b.png"}, {3.0f, "b.png"},
                                                   {3.1f, "c.png"}, {4.5f, "c.png"}, {4.6f, "a.png"}, {1e9f, "c.png"}};
    for (auto [t, file] : times) EXPECT_EQ(three.imageAtTime(t), file) << t;
    EXPECT_EQ(StartupTip().imageAtTime(2.0f), "");

    auto tips = open("<startuptips><tip name='plain'><text>x</text></tip>"
                     "<tip name='shown'><image><file>tips/mode_standard.png</file></image>"
                     "<image><file>tips/mode_cubes.png</file></image></tip>"
                     "<tip name='lost'><image><file>tips/nothere.png</file></image></tip></startuptips>");
    // Equal minimum and maximum fix the width: 216 for a tip without pictures, and a minimum of
    // 580 once a tip has them.
    EXPECT_EQ(tips->minimumWidth(), 216);
    EXPECT_EQ(tips->maximumWidth(), 216);
    tips->nextTip();
    EXPECT_EQ(tips->minimumWidth(), 580);
    EXPECT_EQ(tips->mCurrentImage, "tips/mode_standard.png");
    const QSize shown = tips->ui->mImageWidget->minimumSize();
    EXPECT_EQ(shown, QImage("Resources/tips/mode_standard.png").size());
    // The file names no duration, yet the change comes just past 1.5 seconds, so the first update
    // stays on the picture and the next 0.1 moves on.
    tips->update(1.5f);
    EXPECT_EQ(tips->mCurrentImage, "tips/mode_standard.png");
    tips->update(0.1f);
    EXPECT_EQ(tips->mCurrentImage, "tips/mode_cubes.png");
    // A missing picture is warned and the picture area keeps its size.
    tips->nextTip();
    EXPECT_NE(logged().find("Couldn't find the image resources/tips/nothere.png"), std::string::npos);
    EXPECT_EQ(tips->ui->mImageWidget->minimumSize(), QImage("Resources/tips/mode_standard.png").size());
}

}  // namespace
