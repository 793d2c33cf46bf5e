// Running an application: the one operation a product calls.
#pragma once

#include "shell/context.hpp"
#include "shell/result.hpp"

namespace shell {

// Builds the application from the context and runs the event loop on the calling thread until
// its last window closes.
//  - The outer failure: the application could not be built (no display, say); its message is
//    the shell's debug text.
//  - Otherwise the loop ran: its exit status (0 after the last window closed), or the failure
//    held from inside it ("Failed to setup app: ..." when a window could not be set up).
Result<Result<int>> run(Context&& context);

}  // namespace shell
