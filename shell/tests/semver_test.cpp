#include "shell/semver.hpp"

#include <gtest/gtest.h>

namespace {

using shell::SemVer;

TEST(SemVer, ParsesValidVersions) {
    const auto v = SemVer::parse("0.2.0");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 0u);
    EXPECT_EQ(v->minor, 2u);
    EXPECT_EQ(v->patch, 0u);
    EXPECT_TRUE(v->pre.empty());
    EXPECT_TRUE(v->build.empty());

    const auto full = SemVer::parse("1.10.3-rc.1.x-y+build.5");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->minor, 10u);
    EXPECT_EQ(full->pre, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(full->build, "build.5");
    EXPECT_EQ(full->to_string(), "1.10.3-rc.1.x-y+build.5");
}

TEST(SemVer, RejectsInvalidVersions) {
    for (const char* s : {"", "0.2", "0.2.0.0", "v0.2.0", "00.2.0", "0.02.0", "0.2.0-", "0.2.0-01", "0.2.0-a..b",
                          "0.2.0+", "0.2.0-a_b", " 0.2.0", "0.2.x", "99999999999999999999.0.0"})
        EXPECT_FALSE(SemVer::parse(s)) << s;
    EXPECT_TRUE(SemVer::parse("0.2.0+001")) << "leading zeros are fine in build metadata";
}

TEST(SemVer, OrdersByPrecedenceNotText) {
    // Each version is lower than the next, as in the standard's own example plus numeric fields.
    const char* ascending[] = {"0.2.0",        "0.10.0",       "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta",   "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",
                               "1.0.1",        "1.9.0",        "1.10.0",       "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto a = *SemVer::parse(ascending[i]);
        const auto b = *SemVer::parse(ascending[i + 1]);
        EXPECT_LT(a, b) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(b, a);
    }
    EXPECT_EQ(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b")) << "build metadata has no precedence";
}

}  // namespace
