#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/config.hpp"
#include "shell/context.hpp"

namespace shell::gtk_backend {

// A top-level GTK window with one web view filling it.
class Window {
public:
    using ClosedFn = void (*)();

    // Nothing, with `error` set, when the window or its web view cannot be made.
    static std::unique_ptr<Window> create(const WindowConfig& settings, const Context& context, ClosedFn on_closed,
                                          std::string& error);
    ~Window();

    GtkWindow* native() const { return window_; }
    WebKitWebView* webview() const { return webview_; }

private:
    Window() = default;
    static void on_destroy(GtkWidget*, gpointer self);

    GtkWindow* window_ = nullptr;
    WebKitWebView* webview_ = nullptr;
    GdkPixbuf* icon_ = nullptr;
    ClosedFn on_closed_ = nullptr;
    bool destroyed_ = false;
};

}  // namespace shell::gtk_backend
