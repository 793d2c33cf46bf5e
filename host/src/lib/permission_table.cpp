#include "lib/permission_table.hpp"

namespace xiuhe {

shell::PermissionTable build_permission_table() { return {}; }

}  // namespace xiuhe
