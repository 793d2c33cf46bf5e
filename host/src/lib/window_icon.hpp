#pragma once

#include <cstdint>

#include "shell/image.hpp"

namespace xiuhe {

// 32x32 RGBA, rendered from the icon artwork at build time (same pixels as the 32x32 PNG).
extern const std::uint8_t kWindowIconRgba[32 * 32 * 4];

inline shell::ImageRef default_window_icon() { return {{kWindowIconRgba, sizeof kWindowIconRgba}, 32, 32}; }

}  // namespace xiuhe
