#pragma once

#include <windows.h>

#include "shell/image.hpp"

namespace shell::win32 {

// An icon made from an RGBA image (straight alpha, rows top to bottom); null on failure.
// The caller destroys it.
HICON icon_from_rgba(const ImageRef& image);

}  // namespace shell::win32
