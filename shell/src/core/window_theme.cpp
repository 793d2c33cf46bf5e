#include "core/window_theme.hpp"

namespace shell::window_theme {

bool dark_mode_supported(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
    return major == 10 && minor == 0 && build >= 17763;
}

std::optional<std::uint32_t> dark_frame_attribute(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
    if (!dark_mode_supported(major, minor, build)) return std::nullopt;
    return build >= 18986 ? 20u : 19u;
}

Theme decide(const Inputs& in) {
    if (!in.dark_mode_supported) return Theme::light;
    if (in.preferred) return *in.preferred;
    const bool dark = in.apps_use_light_theme ? *in.apps_use_light_theme == 0 : in.system_prefers_dark;
    // High contrast themes draw their own frames; a dark frame would fight them.
    return dark && !in.high_contrast ? Theme::dark : Theme::light;
}

}  // namespace shell::window_theme
