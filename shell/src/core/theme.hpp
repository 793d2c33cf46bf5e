// Which theme a window's frame shows. Each backend gathers the inputs from its desktop; this
// decides, the same way on every platform.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/config.hpp"

namespace shell::theme {

struct Inputs {
    bool dark_mode_supported = true;                    // false: the system has no dark frames
    std::optional<Theme> preferred;                     // the window's own choice
    std::optional<std::uint32_t> apps_use_light_theme;  // the user's explicit app setting, when readable
    bool system_prefers_dark = false;                   // the desktop's colour scheme otherwise
    bool high_contrast = false;
};

// A preference wins; otherwise the user's setting, then the desktop's scheme, and dark only when
// high contrast is off (high contrast themes draw their own frames).
Theme decide(const Inputs& in);

}  // namespace shell::theme
