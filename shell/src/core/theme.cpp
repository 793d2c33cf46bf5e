#include "core/theme.hpp"

namespace shell::theme {

Theme decide(const Inputs& in) {
    if (!in.dark_mode_supported) return Theme::light;
    if (in.preferred) return *in.preferred;
    const bool dark = in.apps_use_light_theme ? *in.apps_use_light_theme == 0 : in.system_prefers_dark;
    return dark && !in.high_contrast ? Theme::dark : Theme::light;
}

}  // namespace shell::theme
