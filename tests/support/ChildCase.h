#pragma once
// Test cases that run only in a child process another case starts (this program again, with
// --gtest_filter naming the case and an environment variable the parent sets). Such a case
// exists only when that variable is set, so a normal run neither runs it nor lists it as
// skipped:
//
//     ZT_CHILD_TEST(PrefsChild, DumpStoredPreferences, "ZONELS_PREFS_CHILD_OUT") { ... }
//
// The body is a test body as TEST's is (ASSERT_... and EXPECT_... work).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace zt {

class ChildCase : public ::testing::Test {
public:
    explicit ChildCase(std::function<void()> body) : mBody(std::move(body)) {}
    void TestBody() override { mBody(); }

private:
    std::function<void()> mBody;
};

// Registers the case when `variable` is set; whether it did.
inline bool registerChildCase(const char* suite, const char* name, const char* variable, const char* file, int line,
                              void (*body)()) {
    if (!std::getenv(variable)) return false;
    ::testing::RegisterTest(suite, name, nullptr, nullptr, file, line,
                            [body]() -> ::testing::Test* { return new ChildCase(body); });
    return true;
}

}  // namespace zt

#define ZT_CHILD_TEST(suite, name, variable)                                                              \
    void suite##_##name##_childBody();                                                                    \
    [[maybe_unused]] const bool suite##_##name##_childRegistered =                                        \
        ::zt::registerChildCase(#suite, #name, variable, __FILE__, __LINE__, &suite##_##name##_childBody); \
    void suite##_##name##_childBody()
