#pragma once

#include <optional>
#include <string>

#include "shell/config.hpp"

namespace shell::win32 {

// The web view data folder of a window: its own setting, else the user's local application data
// folder and the identifier. Created with every missing level. Nothing, with `error` set to the
// system's description, when it cannot be made.
std::optional<std::wstring> ensure_data_folder(const WindowConfig& settings, const std::string& identifier,
                                               std::string& error);

}  // namespace shell::win32
