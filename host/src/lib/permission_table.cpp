#include "lib/permission_table.hpp"

#include <string>
#include <string_view>

#include "permission_vocabulary.hpp"  // generated from permissions.txt

namespace xiuhe {
namespace {

namespace data = permission_data;

static_assert(std::size(data::kModules) == 9);
static_assert(data::kCommandCount == 163);

std::string dashed(std::string_view command) {
    std::string s(command);
    for (char& c : s)
        if (c == '_') c = '-';
    return s;
}

std::string allow_id(std::string_view command) { return "allow-" + dashed(command); }

shell::PermissionSet default_set(std::vector<std::string> refs) { return {"default", "", std::move(refs)}; }

shell::Manifest module_manifest(const data::Module& module) {
    shell::Manifest m;
    for (const auto command : module.commands) {
        const std::string allow = allow_id(command), deny = "deny-" + dashed(command);
        m.permissions.emplace(allow, shell::Permission{allow, std::nullopt, {std::string(command)}, {}});
        m.permissions.emplace(deny, shell::Permission{deny, std::nullopt, {}, {std::string(command)}});
    }
    std::vector<std::string> refs;
    for (const auto command : module.default_set) refs.push_back(allow_id(command));
    m.default_set = default_set(std::move(refs));
    return m;
}

}  // namespace

// The vocabulary only: nothing is granted, so every module command a page calls is refused.
shell::PermissionTable build_permission_table() {
    shell::PermissionTable table;
    std::vector<std::string> core_refs;
    for (const auto module : data::kCoreDefault) core_refs.push_back("core:" + std::string(module) + ":default");
    shell::Manifest core;
    core.default_set = default_set(std::move(core_refs));
    table.manifests.emplace("core", std::move(core));
    for (const auto& module : data::kModules)
        table.manifests.emplace("core:" + std::string(module.name), module_manifest(module));
    table.host_manifest_present = false;
    return table;
}

}  // namespace xiuhe
