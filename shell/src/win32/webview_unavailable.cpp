// Stands in for the WebView2 binding until it is part of the build: every creation fails with
// the runtime's creation-failure text.
#include "win32/webview.hpp"

namespace shell::win32 {

std::unique_ptr<WebView> create_webview(HWND, const WindowConfig&, const Context&, const std::wstring&,
                                        std::string& error) {
    error = "failed to create webview: WebView2 error: this build has no WebView2 binding";
    return nullptr;
}

}  // namespace shell::win32
