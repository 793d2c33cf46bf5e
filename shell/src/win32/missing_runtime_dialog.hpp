#pragma once

namespace shell::win32 {

// The task dialog that tells the user the WebView2 runtime is missing, with a link to Microsoft's
// download page. Blocks until the user closes it.
void show_missing_runtime_dialog();

}  // namespace shell::win32
