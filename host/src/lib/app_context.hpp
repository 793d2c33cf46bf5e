#pragma once

#include "lib/embedded_assets.hpp"
#include "shell/context.hpp"

namespace xiuhe {

// Builds the application context; runs on the context worker only.
shell::Context build_context(AssetTable assets);

}  // namespace xiuhe
