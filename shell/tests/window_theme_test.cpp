#include "core/window_theme.hpp"

#include <gtest/gtest.h>

#include "core/dpi_scale.hpp"

namespace wt = shell::window_theme;
using shell::Theme;

TEST(WindowTheme, DarkFramesFromBuild17763WithTheAttributeByBuild) {
    const struct {
        std::uint32_t major, minor, build;
        std::optional<std::uint32_t> attribute;
    } cases[] = {
        {10, 0, 17134, std::nullopt}, {10, 0, 17762, std::nullopt}, {10, 0, 17763, 19u}, {10, 0, 18362, 19u},
        {10, 0, 18985, 19u},          {10, 0, 18986, 20u},          {10, 0, 22631, 20u}, {6, 3, 9600, std::nullopt},
        {6, 1, 20000, std::nullopt},  {10, 1, 20000, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wt::dark_mode_supported(c.major, c.minor, c.build), c.attribute.has_value()) << c.build;
        EXPECT_EQ(wt::dark_frame_attribute(c.major, c.minor, c.build), c.attribute) << c.build;
    }
}

TEST(WindowTheme, RegistryValueFirstThenTheSystemAndHighContrastForcesLight) {
    const struct {
        const char* name;
        wt::Inputs in;
        Theme expected;
    } cases[] = {
        {"unsupported system stays light", {false, std::nullopt, 0u, true, false}, Theme::light},
        {"unsupported even with a preference", {false, Theme::dark, std::nullopt, false, false}, Theme::light},
        {"value 0 is dark", {true, std::nullopt, 0u, false, false}, Theme::dark},
        {"value 1 is light", {true, std::nullopt, 1u, true, false}, Theme::light},
        {"any non-zero value is light", {true, std::nullopt, 7u, true, false}, Theme::light},
        {"no value: the system says dark", {true, std::nullopt, std::nullopt, true, false}, Theme::dark},
        {"no value: the system says light", {true, std::nullopt, std::nullopt, false, false}, Theme::light},
        {"dark under high contrast is light", {true, std::nullopt, 0u, false, true}, Theme::light},
        {"system dark under high contrast is light", {true, std::nullopt, std::nullopt, true, true}, Theme::light},
        {"a preference skips registry and contrast", {true, Theme::dark, 1u, false, true}, Theme::dark},
        {"a light preference", {true, Theme::light, 0u, true, false}, Theme::light},
    };
    for (const auto& c : cases) EXPECT_EQ(wt::decide(c.in), c.expected) << c.name;
}

TEST(DpiScale, LogicalSizesScaleWithTheMonitorAndRound) {
    const struct {
        double logical;
        unsigned dpi;
        int physical;
    } cases[] = {
        {1280, 96, 1280}, {820, 96, 820},  {1280, 144, 1920}, {820, 144, 1230}, {1280, 120, 1600},
        {820, 120, 1025}, {960, 192, 1920}, {640, 168, 1120},  {1280, 0, 1280},  {801, 120, 1001},
        {803, 120, 1004},  // 1003.75 rounds up
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::dpi_scale::to_physical(c.logical, c.dpi), c.physical) << c.logical << " at " << c.dpi;
}
