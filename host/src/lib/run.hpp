#pragma once

#include "lib/embedded_assets.hpp"
#include "shell/context.hpp"

namespace xiuhe {

using ContextBuilder = shell::Context (*)(AssetTable);

// Builds the application context on the context worker and runs the shell with it. Returns only
// by unwinding with a shell::Panic; on success the shell ends the process.
void run();

// The same with another context builder (tests use one that fails).
void run_with(ContextBuilder build, AssetTable assets);

}  // namespace xiuhe
