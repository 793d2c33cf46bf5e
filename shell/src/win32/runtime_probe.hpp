#pragma once

namespace shell::win32 {

// Our loader layer's discovery of the WebView2 runtime: true when the runtime the loader would
// use exists and is at least the minimum version. Honours the loader's documented overrides.
bool webview2_runtime_present();

}  // namespace shell::win32
