// How a native window's frame follows the system theme on Windows, without touching the system:
// the backend gathers the inputs, these functions decide.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/config.hpp"

namespace shell::window_theme {

// Dark frames exist from Windows 10 build 17763 on.
bool dark_mode_supported(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

// The frame attribute that switches a window's title bar to dark: 20 from build 18986, the
// undocumented 19 before that, none where dark frames do not exist.
std::optional<std::uint32_t> dark_frame_attribute(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

struct Inputs {
    bool dark_mode_supported = false;
    std::optional<Theme> preferred;                  // the window's or the loop's own choice
    std::optional<std::uint32_t> apps_use_light_theme;  // the user's registry value, when readable
    bool system_prefers_dark = false;                // the system's answer when the value is not
    bool high_contrast = false;
};

Theme decide(const Inputs& in);

}  // namespace shell::window_theme
