#pragma once

#include <windows.h>

#include <optional>

#include "shell/config.hpp"

namespace shell::win32 {

// Opts the process into the system's dark-mode support for menus and frames, where it exists.
void opt_process_into_dark_mode();
void opt_window_into_dark_mode(HWND window);

// Decides the window's theme (its own preference, else the system's) and applies it to the
// frame; with `repaint` the title bar is redrawn at once. Returns the theme decided.
Theme apply_theme(HWND window, std::optional<Theme> preferred, bool repaint);

}  // namespace shell::win32
