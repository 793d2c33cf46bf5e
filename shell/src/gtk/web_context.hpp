#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/config.hpp"

namespace shell::gtk_backend {

// The folder that holds a window's persistent web profile: its own data folder if it names one,
// else $XDG_DATA_HOME (~/.local/share) + "/" + the application identifier.
std::string data_folder(const WindowConfig& settings, const AppConfig& app);

// Creates the folder with every missing parent; on failure returns the system's description.
bool create_data_folder(const std::string& folder, std::string& error);

// The engine context whose profile lives in `folder`: cookies, web storage and cache persist
// there (never ephemeral unless the window asks for private browsing). One context per folder
// for the life of the process; the local scheme and the page bridge are registered on it.
WebKitWebContext* web_context_for(const std::string& folder, bool incognito);

}  // namespace shell::gtk_backend
