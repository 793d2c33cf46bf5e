#pragma once

#include "lib/embedded_assets.hpp"
#include "shell/context.hpp"
#include "shell/result.hpp"

namespace xiuhe {

// Builds the application context; runs on the context worker only.
shell::Result<shell::Context> build_context(AssetTable assets);

}  // namespace xiuhe
