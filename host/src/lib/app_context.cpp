#include "lib/app_context.hpp"

#include <memory>

#include "lib/config.hpp"
#include "lib/permission_table.hpp"
#include "lib/window_icon.hpp"

namespace xiuhe {

shell::Context build_context(AssetTable assets) {
    shell::Context ctx;
    ctx.config = build_config();
    ctx.assets = std::make_unique<EmbeddedAssets>(assets);
    ctx.package_info = build_package_info();
    ctx.permissions = build_permission_table();
    ctx.default_window_icon = default_window_icon();
    return ctx;
}

}  // namespace xiuhe
