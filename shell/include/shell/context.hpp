// The immutable record a product builds at start-up and hands to the shell, which owns it until
// the process ends. Move-only: it is built once and never copied.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/assets.hpp"
#include "shell/config.hpp"
#include "shell/image.hpp"
#include "shell/permissions.hpp"
#include "shell/semver.hpp"

namespace shell {

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string crate_name;  // the package's file name, e.g. the executable's base name
};

struct Context {
    AppConfig config;
    PackageInfo package_info;
    std::optional<std::vector<std::uint8_t>> app_icon;  // none for this shell's products so far
    std::optional<ImageRef> default_window_icon;
    PermissionTable permissions;
    std::unique_ptr<AssetProvider> assets;
    std::optional<std::string> module_page_scripts;

    Context() = default;
    Context(Context&&) noexcept = default;
    Context& operator=(Context&&) noexcept = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

}  // namespace shell
