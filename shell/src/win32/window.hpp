#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/config.hpp"
#include "shell/context.hpp"
#include "win32/webview.hpp"

namespace shell::win32 {

// A top-level window with one web view filling its client area.
class Window {
public:
    using ClosedFn = void (*)();

    // Nothing, with `error` set to the text after "Failed to setup app: ", when the data folder,
    // the window or its web view cannot be made. Without a runtime the missing-runtime dialog is
    // shown first.
    static std::unique_ptr<Window> create(const WindowConfig& settings, const Context& context, bool runtime_present,
                                          ClosedFn on_closed, std::string& error);
    ~Window();

    HWND native() const { return hwnd_; }

private:
    Window() = default;
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    SIZE min_track_size() const;

    HWND hwnd_ = nullptr;
    HICON small_icon_ = nullptr;
    std::optional<Theme> preferred_theme_;
    Theme current_theme_ = Theme::light;
    std::optional<double> min_width_, min_height_;
    std::unique_ptr<WebView> webview_;
    ClosedFn on_closed_ = nullptr;
    bool report_close_ = true;
};

}  // namespace shell::win32
