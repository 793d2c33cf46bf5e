#include "win32/runtime_version.hpp"

#include <gtest/gtest.h>

namespace rv = shell::win32::runtime_version;

TEST(RuntimeVersion, ParsesFourDecimalPartsOnly) {
    const struct {
        const char* text;
        std::optional<rv::Version> parsed;
    } cases[] = {
        {"86.0.616.0", rv::Version{86, 0, 616, 0}},
        {"143.0.3650.58", rv::Version{143, 0, 3650, 58}},
        {"0.0.0.0", rv::Version{0, 0, 0, 0}},
        {"86.0.616", std::nullopt},
        {"86.0.616.0.1", std::nullopt},
        {"86.0.616.", std::nullopt},
        {".86.0.616", std::nullopt},
        {"86..616.0", std::nullopt},
        {"86.0.616.0 ", std::nullopt},
        {"86.0.-1.0", std::nullopt},
        {"86.0.+1.0", std::nullopt},
        {"v86.0.616.0", std::nullopt},
        {"4294967296.0.0.0", std::nullopt},  // beyond 32 bits
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rv::parse(c.text), c.parsed) << '"' << c.text << '"';
}

TEST(RuntimeVersion, UsableFromTheMinimumOnComparingNumbersNotText) {
    const struct {
        const char* text;
        bool usable;
    } cases[] = {
        {"86.0.616.0", true},     {"86.0.616.1", true},    {"86.0.617.0", true},  {"86.1.0.0", true},
        {"100.0.0.0", true},      {"143.0.3650.58", true}, {"86.0.615.999", false}, {"86.0.99.0", false},
        {"85.999.9999.9", false}, {"9.0.0.0", false},      {"0.0.0.0", false},    {"", false},
        {"garbage", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rv::usable(c.text), c.usable) << '"' << c.text << '"';
}

TEST(RuntimeVersion, ChannelListsSelectChannelsAndEmptyMeansAll) {
    const struct {
        const char* list;
        unsigned mask;
    } cases[] = {
        {"0", 0x1},      {"1", 0x2},        {"0,3", 0x9},    {"3, 2", 0xC}, {" 1 ,2", 0x6},
        {"0,1,2,3", 0xF}, {"", 0xF},        {"4", 0xF},      {"x,1", 0x2},  {"10", 0xF},
        {",", 0xF},
    };
    for (const auto& c : cases) EXPECT_EQ(rv::parse_channels(c.list), c.mask) << '"' << c.list << '"';
}
