// Which Windows builds have dark frames and how they are switched on. Display-free, so the unit
// tests check it on any machine.
#pragma once

#include <cstdint>
#include <optional>

namespace shell::win32::dark_mode {

// Dark frames exist from Windows 10 build 17763 on.
bool supported(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

// The frame attribute that switches a window's title bar to dark: 20 from build 18986, the
// undocumented 19 before that, none where dark frames do not exist.
std::optional<std::uint32_t> frame_attribute(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

}  // namespace shell::win32::dark_mode
