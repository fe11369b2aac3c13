/*
 * Drives quickprof::Profiler with a microsecond clock moved by hand and checks its summary texts,
 * error lines and cycle averages. The fixture initialises a profiler before each test, and run()
 * takes a block from beginBlock to endBlock over a chosen time, so the expected totals and shares
 * are plain sums. Two tests build their own profiler instead: one needs it before init, the other
 * gives init an output file and a smoothing value.
 */
#include "foundation/Profiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

// A profiler on a clock the test moves by hand.
struct ProfilerFixture : ::testing::Test {
    uint64_t clock = 1000;
    // Members are initialised in the order they are declared, so clock has to stand above the
    // profiler, whose callback reads it through this.
    quickprof::Profiler profiler{[this] { return clock; }};
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        profiler.init(0, "", 1, quickprof::TimeFormat::Milliseconds);
        ::testing::internal::GetCapturedStdout();
    }
    void run(const std::string& name, uint64_t micros) {
        profiler.beginBlock(name);
        clock += micros;
        profiler.endBlock(name);
    }
};

TEST_F(ProfilerFixture, SortedSummaryLineFormat) {
    for (int i = 0; i < 3; ++i) run("draw", 1000);
    EXPECT_EQ(profiler.getSortedSummary(quickprof::TimeFormat::Milliseconds, 0.02f),
              "draw:                                           \t3.00ms (1.00 ms)(3 calls)");
}

// alpha and zeta tie at 500 µs and are run in reverse name order, so the order of running cannot
// pass for name order; beta, with 2000 µs, comes last.
TEST_F(ProfilerFixture, AscendingWithTiesInNameOrder) {
    run("zeta", 500);
    run("beta", 2000);
    run("alpha", 500);
    std::string s = profiler.getSortedSummary(quickprof::TimeFormat::Microseconds, 0);
    size_t a = s.find("alpha:"), z = s.find("zeta:"), b = s.find("beta:");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, z);
    EXPECT_LT(z, b);
    EXPECT_EQ(s.back(), ')');  // no line end after the last line
}

TEST_F(ProfilerFixture, ThresholdAppliesOnlyInPercent) {
    run("tiny", 1);         // 0.01 % of the run
    run("big", 9999);
    std::string percent = profiler.getSortedSummary(quickprof::TimeFormat::Percent, 0.02f);
    EXPECT_EQ(percent.find("tiny:"), std::string::npos);
    EXPECT_NE(percent.find("big:"), std::string::npos);
    std::string ms = profiler.getSortedSummary(quickprof::TimeFormat::Milliseconds, 0.02f);
    EXPECT_NE(ms.find("tiny:"), std::string::npos);
}

TEST_F(ProfilerFixture, SortedFilteredSummaryUsesFixedThreshold) {
    run("GLProfDraw", 5000);
    run("paint", 4000);
    run("small", 15);  // 0.15 %: below the fixed 0.2 threshold
    clock += 990985;   // the run lasts 1 s in all
    // With 1,000,000 µs in all, GLProfDraw takes 0.5 % and paint 0.4 %, both above the threshold,
    // so the name filter alone separates them: true leaves matching names out, false keeps just
    // those.
    std::string s = profiler.getSortedFilteredSummary("GLProf", true, quickprof::TimeFormat::Percent);
    EXPECT_EQ(s.find("GLProfDraw"), std::string::npos);
    EXPECT_NE(s.find("paint:"), std::string::npos);
    EXPECT_EQ(s.find("small:"), std::string::npos);
    std::string only = profiler.getSortedFilteredSummary("GLProf", false, quickprof::TimeFormat::Percent);
    EXPECT_NE(only.find("GLProfDraw:"), std::string::npos);
    EXPECT_EQ(only.find("paint:"), std::string::npos);
}

TEST_F(ProfilerFixture, FilteredSummaryAveragesPerCall) {
    run("GLProfA", 1000);
    run("GLProfA", 3000);
    run("other", 10);
    // (1000 + 3000) µs over 2 calls gives 2 ms.
    EXPECT_EQ(profiler.getFilteredSummary("GLProf", quickprof::TimeFormat::Milliseconds), "GLProfA: 2 ms");
}

TEST_F(ProfilerFixture, MisuseIsReportedAndIgnored) {
    ::testing::internal::CaptureStdout();
    profiler.endBlock("never");
    profiler.beginBlock("");
    // SetUp has already called init, so this is the second call and is refused.
    profiler.init(0, "", 1, quickprof::TimeFormat::Seconds);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[QuickProf error] The profile block named 'never' does not exist.\n"), std::string::npos);
    EXPECT_NE(out.find("[QuickProf error] Cannot allow unnamed profile blocks.\n"), std::string::npos);
    EXPECT_NE(out.find("[QuickProf error] Cannot init the profiler multiple times.\n"), std::string::npos);
    EXPECT_TRUE(profiler.blocks.empty());
    EXPECT_EQ(profiler.getSortedSummary(quickprof::TimeFormat::Seconds, 0), "");
}

TEST(ProfilerDisabled, DoesNothingBeforeInit) {
    uint64_t clock = 0;
    // Built without the fixture, whose SetUp would already have called init.
    quickprof::Profiler profiler([&] { return clock; });
    profiler.beginBlock("a");
    profiler.endBlock("a");
    EXPECT_TRUE(profiler.blocks.empty());
    EXPECT_EQ(profiler.getSortedSummary(quickprof::TimeFormat::Seconds, 0), "");
}

TEST(ProfilerCycles, OutputFileHeaderAndSmoothing) {
    uint64_t clock = 0;
    quickprof::Profiler profiler([&] { return clock; });
    std::string path = ::testing::TempDir() + "/prof-cycles.txt";
    profiler.init(2.0, path, 1, quickprof::TimeFormat::Milliseconds);
    profiler.beginBlock("a");
    clock += 2000;
    profiler.endBlock("a");
    profiler.endCycle();
    EXPECT_DOUBLE_EQ(profiler.blocks["a"].avgCycleMicros, 2000.0);
    profiler.endCycle();  // an empty cycle decays the average
    // The first cycle set the average to its full 2000 µs; the empty one brings it down to about
    // 1213 µs.
    EXPECT_NEAR(profiler.blocks["a"].avgCycleMicros, 2000.0 * std::exp(-0.5), 1e-6);
    // The profiler is still alive here, so the header must reach the file without waiting for the
    // destructor.
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char header[128] = {0};
    ASSERT_NE(std::fgets(header, sizeof header, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(header, "# t(s) a(ms)\n");
}

}  // namespace
