#include "lib/app_context.hpp"

#include <memory>

#include "lib/config.hpp"
#include "lib/permission_table.hpp"
#include "lib/window_icon.hpp"

namespace xiuhe {

shell::Result<shell::Context> build_context(AssetTable assets) {
    shell::Context ctx;
    auto config = build_config();
    if (!config) return std::move(config).failure();
    ctx.config = std::move(*config);
    ctx.assets = std::make_unique<EmbeddedAssets>(assets);
    auto package = build_package_info();
    if (!package) return std::move(package).failure();
    ctx.package_info = std::move(*package);
    ctx.permissions = build_permission_table();
    ctx.default_window_icon = default_window_icon();
    return ctx;
}

}  // namespace xiuhe
