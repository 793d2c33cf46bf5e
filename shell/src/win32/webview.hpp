// The seam between the native window and the WebView2 binding: the window calls this once its
// native window exists and the runtime is known to be present.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "shell/config.hpp"
#include "shell/context.hpp"

namespace shell::win32 {

class WebView {
public:
    virtual ~WebView() = default;
    // Fits the web view to the window's client area.
    virtual void resize(const RECT& client) = 0;
};

// Creates the web view in `window` with the data folder, applies its settings and navigates to
// the start URL. Nothing, with `error` set to the text after "runtime error: ", on failure.
std::unique_ptr<WebView> create_webview(HWND window, const WindowConfig& settings, const Context& context,
                                        const std::wstring& data_folder, std::string& error);

}  // namespace shell::win32
