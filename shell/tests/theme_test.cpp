// The theme decision every backend shares.
#include "core/theme.hpp"

#include <gtest/gtest.h>

namespace wt = shell::theme;
using shell::Theme;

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
