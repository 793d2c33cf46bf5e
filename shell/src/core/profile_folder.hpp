// Where a window's web view keeps its persistent profile (cookies, storage, cache).
#pragma once

#include <string>
#include <string_view>

#include "shell/config.hpp"

namespace shell {

// The window's own data folder if its settings name one, else the platform's base folder for
// per-user data, a separator and the application identifier. Trailing separators are dropped,
// short of a root ("/", "C:\").
std::string profile_folder(const WindowConfig& settings, std::string_view identifier, std::string_view base,
                           char separator);

}  // namespace shell
