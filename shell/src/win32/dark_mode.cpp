#include "win32/dark_mode.hpp"

namespace shell::win32::dark_mode {

bool supported(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
    return major == 10 && minor == 0 && build >= 17763;
}

std::optional<std::uint32_t> frame_attribute(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
    if (!supported(major, minor, build)) return std::nullopt;
    return build >= 18986 ? 20u : 19u;
}

}  // namespace shell::win32::dark_mode
