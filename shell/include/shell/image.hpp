#pragma once

#include <cstdint>
#include <span>

namespace shell {

// An RGBA image (8 bits a channel, rows top to bottom) that references bytes it does not own,
// typically a constant in the executable's read-only data.
struct ImageRef {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0, height = 0;
};

}  // namespace shell
