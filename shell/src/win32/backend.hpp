// The Windows backend's parts, one file each, mirrored by gtk/backend.hpp; then what only Windows
// has (the WebView2 binding in webview2/, the runtime check, DPI, the missing-runtime dialog).
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "core/platform.hpp"
#include "core/theme.hpp"
#include "shell/image.hpp"
#include "shell/result.hpp"

namespace shell::win32 {

// window.cpp: a top-level window, later with one web view filling its client area.
Result<std::unique_ptr<NativeWindow>> create_window(WindowRequest request, PlatformEvents& events);

// web_view.cpp: the WebView2 web view in `window`: environment, controller, settings, the local
// origin (local_scheme.cpp) and the bridge (bridge.cpp), then the first URL. It arrives later
// (request.ready); until then the calls below do nothing.
class WebView {
public:
    virtual ~WebView() = default;
    // Fits the web view to the window's client area.
    virtual void resize(const RECT& client) = 0;
    // Gives it the keyboard.
    virtual void focus() = 0;
    // The window moved: the runtime places its pop-ups (menus, autofill) by it.
    virtual void parent_moved() = 0;
};
Result<std::unique_ptr<WebView>> create_web_view(HWND window, const WebViewRequest& request);

// theme.cpp: the process and each window opted into the system's dark mode support, the system's
// theme settings, and a theme applied to a frame.
void opt_process_into_dark_mode();
void opt_window_into_dark_mode(HWND window);
theme::Inputs system_theme();
void apply_theme(HWND window, Theme theme, bool repaint);

// profile_folder.cpp: the user's local application data folder; folder creation with every
// missing level.
Result<std::string> base_data_folder();
Result<void> create_folder(const std::string& path);

// window_icon.cpp: an icon made from an RGBA image (straight alpha, rows top to bottom); null on
// failure. The caller destroys it.
HICON window_icon(const ImageRef& image);

// runtime_probe.cpp: true when the runtime the loader would use exists and is at least the
// minimum version. Honours the loader's documented overrides.
bool webview2_runtime_present();

// dpi.cpp: the process declared DPI aware with the newest call the system has; the effective DPI
// of the primary monitor and of a window (96 when it cannot be read).
void declare_dpi_awareness();
unsigned primary_monitor_dpi();
unsigned window_dpi(HWND window);

// missing_runtime_dialog.cpp: the task dialog that tells the user the WebView2 runtime is missing,
// with a link to Microsoft's download page. Blocks until the user closes it.
void show_missing_runtime_dialog();

}  // namespace shell::win32
