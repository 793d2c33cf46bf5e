// The permission table: the vocabulary of the shell's page commands and the grants that admit them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace shell {

struct PermissionTable {
    bool host_manifest_present = false;
};

}  // namespace shell
