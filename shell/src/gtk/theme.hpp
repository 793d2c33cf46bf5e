#pragma once

#include <optional>

#include "shell/config.hpp"

namespace shell::gtk_backend {

// Makes the frames of every window follow the desktop's colour scheme: the freedesktop
// appearance setting "color-scheme" through the settings portal, or GNOME's interface setting
// where no portal answers. Dark for a dark preference, light otherwise; high contrast forces
// light; an unreadable setting means light. Changes while running are applied at once.
// A preferred theme (from the loop or a window) replaces the desktop's preference.
void follow_desktop_theme(std::optional<Theme> preferred);

}  // namespace shell::gtk_backend
