// The page that bridge tests load at the local origin and at a loopback origin: it calls every
// command it is given through the bridge and reports what each call answered.
#pragma once

#include <string>
#include <vector>

#include "shell/permissions.hpp"

namespace bridge_probe {

// Every module command of the table, "plugin:<module>|<command>", in table order.
std::vector<std::string> module_commands(const shell::PermissionTable& table);

// The host commands and the shell's own command that the page calls after the module commands.
std::vector<std::string> extra_commands();

// An HTML page that calls `commands` (and probes the bridge's shape) once loaded, then requests
// "<report>?page=<kind>&data=<JSON>", where report comes from its own "?report=" parameter.
std::string page_html(const std::vector<std::string>& commands);

}  // namespace bridge_probe
