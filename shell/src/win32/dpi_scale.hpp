// Logical (96 DPI) lengths to physical pixels.
#pragma once

#include <cmath>

namespace shell::win32::dpi_scale {

inline constexpr unsigned kBaseDpi = 96;

// `dpi` 0 means it could not be read and counts as the base.
inline int to_physical(double logical, unsigned dpi) {
    if (dpi == 0) dpi = kBaseDpi;
    return static_cast<int>(std::lround(logical * dpi / kBaseDpi));
}

}  // namespace shell::win32::dpi_scale
