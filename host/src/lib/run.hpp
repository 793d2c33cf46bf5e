#pragma once

#include "lib/embedded_assets.hpp"
#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/result.hpp"

namespace xiuhe {

using ContextBuilder = shell::Result<shell::Context> (*)(AssetTable);

// The whole program after `main`: names the main thread, builds the application context with
// `build` on the context worker and runs the shell with it (and the handlers, which the program
// itself leaves empty). Returns the process's exit status:
// the loop's (0 after the main window closed), or 101 after a fatal report on standard error.
// The program, and every test or benchmark build of it, returns this from main.
int main_with(ContextBuilder build, shell::RunHandlers handlers = {});

}  // namespace xiuhe
