// Grid size at start-up: the settings keys, their clamps and the cap that keeps the grid inside
// a ZonelList table. earlyInit sets process-wide sizes, so each start-up runs in a child process
// (this program again, running only the child test below).

#include "core/ZonelApp.h"

#include "support/ChildCase.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

constexpr const char* kChildSettings = "ZONELS_GRID_CHILD_SETTINGS";

struct SizeCase {
    int width;
    int height;
    int expectWidth;
    int expectHeight;
    bool lowered;
};

TEST(GridSizeTest, ClampsAndCap) {
    const SizeCase cases[] = {
        {512, 512, 512, 512, false},          {100, 20000, 128, 16384, false}, {4096, 4096, 4096, 2048, true},
        {16384, 16384, 16384, 512, true},     {-5, 0, 128, 128, false},        {2048, 4096, 2048, 4096, false},
        {INT_MAX, INT_MIN, 16384, 128, false},
    };
    for (const SizeCase& c : cases) {
        int w = c.width;
        int h = c.height;
        EXPECT_EQ(ZonelApp::fitGridSize(w, h), c.lowered) << c.width << " x " << c.height;
        EXPECT_EQ(w, c.expectWidth) << c.width << " x " << c.height;
        EXPECT_EQ(h, c.expectHeight) << c.width << " x " << c.height;
        EXPECT_LE(static_cast<long long>(w) * h, ZonelApp::kMaxGridCells);
    }
}

TEST(GridSizeTest, DefaultLineStore) {
    ASSERT_EQ(ZonelApp::ZONEL_WIDTH, 512);
    ASSERT_EQ(ZonelApp::ZONEL_HEIGHT, 512);
    EXPECT_EQ(ZonelApp::lineSlotCount(), 7895070u);
    EXPECT_EQ(ZonelApp::cellCount(), 262144u);
}

// The child of EarlyInitTest: runs earlyInit in a folder whose settings file holds the given text.
ZT_CHILD_TEST(GridSizeChild, EarlyInit, kChildSettings) {
    const char* settings = std::getenv(kChildSettings);
    zt::TempDir work;
    std::filesystem::create_directories(work.file("resources"));
    zt::writeFile(work.file("resources/defaults.txt"), settings);
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    ZonelApp::instance().earlyInit();
    std::printf("child grid %i x %i\n", ZonelApp::ZONEL_WIDTH, ZonelApp::ZONEL_HEIGHT);
}

struct ChildRun {
    std::string out;  // standard output
    std::string log;  // the run's log file
};

ChildRun runEarlyInit(const std::string& settings) {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(n, 0);
    zt::TempDir home;
    auto env = zt::isolatedEnvironment(home.path());
    env[kChildSettings] = settings;
    env["ZONELS_AUTO_ANSWER"] = "no";
    const zt::ProcessResult result = zt::runProcess(self, {"--gtest_filter=GridSizeChild.EarlyInit"}, env);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    return {result.out, zt::readFile(env["XDG_STATE_HOME"] + "/Zonels/zonels-log.txt")};
}

struct EarlyInitCase {
    const char* settings;
    const char* printed;
    bool warns;
};

TEST(EarlyInitTest, ReadsAndFitsTheGrid) {
    const EarlyInitCase cases[] = {
        {"// no size keys\n", "read canvas size:  512 x 512\n", false},
        {"MaxCanvasWidth = 100\nMaxCanvasHeight = 20000\n", "read canvas size:  128 x 16384\n", false},
        {"MaxCanvasWidth = 4096\nMaxCanvasHeight = 4096\n", "read canvas size:  4096 x 2048\n", true},
        {"MaxCanvasWidth = 16384\nMaxCanvasHeight = 16384\n", "read canvas size:  16384 x 512\n", true},
    };
    for (const EarlyInitCase& c : cases) {
        const ChildRun run = runEarlyInit(c.settings);
        EXPECT_NE(run.out.find(c.printed), std::string::npos) << c.settings << run.out;
        EXPECT_EQ(run.log.find("WARN]  A ") != std::string::npos, c.warns) << c.settings << run.log;
    }
}

TEST(EarlyInitTest, LogsTheRecordLayout) {
    const std::string out = runEarlyInit("").out;
    for (const char* line : {"GPBuffer:  48.", "hasCustomGlow: 64.", "gridDisabled:  65.", "exportBorders:  66.",
                             "CIBuffer:  72.", "HideGrid:  88.", "ZonelTransparency:  89.", "CIBufferCompressed:  96.",
                             "CIBufferCompressedSize: 104.", "Zonturing:  108.", "zoom:  112.", "halftone:  124"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

}  // namespace
