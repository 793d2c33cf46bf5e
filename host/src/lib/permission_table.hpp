#pragma once

#include "shell/permissions.hpp"

namespace xiuhe {

shell::PermissionTable build_permission_table();

}  // namespace xiuhe
