// The permission table: the vocabulary of the shell's page commands and the grants that admit them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shell {

// A permission names commands it allows and commands it denies, by the module's own command
// names (e.g. "set_title").
struct Permission {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> commands_allow;
    std::vector<std::string> commands_deny;
};

// A named list of permission references: an identifier of the same manifest, or
// "<module key>:<identifier>" for another manifest's.
struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;
};

// What one module (or the "core" group of modules) declares. std::map keeps keys in byte order.
struct Manifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> permission_sets;
    std::optional<std::string> global_scope_schema;
};

// Where a grant applies: pages of the local origin, or remote pages whose URL matches a pattern
// (see core/url_pattern.hpp for the pattern form).
struct LocalContext {
    friend bool operator==(const LocalContext&, const LocalContext&) = default;
};
struct RemoteContext {
    std::string url_pattern;
    friend bool operator==(const RemoteContext&, const RemoteContext&) = default;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

// One grant of a command, as a capability would produce it. Label patterns are globs ("*", "?").
struct GrantEntry {
    ExecutionContext context = LocalContext{};
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    friend bool operator==(const GrantEntry&, const GrantEntry&) = default;
};

// Scope values are opaque to the decision; modules that take scopes interpret them.
struct ScopeValues {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct PermissionTable {
    std::map<std::string, Manifest> manifests;  // by module key: "core", "core:app", ...
    std::map<std::string, std::vector<GrantEntry>> allowed_commands;  // by full command name
    std::map<std::string, std::vector<GrantEntry>> denied_commands;
    std::map<std::string, ScopeValues> command_scopes;  // by scope identifier
    std::map<std::string, ScopeValues> global_scopes;   // by module key
    bool host_manifest_present = false;  // whether the product declares commands of its own
};

}  // namespace shell
