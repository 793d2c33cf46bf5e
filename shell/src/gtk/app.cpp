// Linux backend: GTK 3 windows hosting WebKitGTK web views.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtk/bridge.hpp"
#include "gtk/theme.hpp"
#include "gtk/window.hpp"
#include "shell/app.hpp"
#include "shell/panic.hpp"

namespace shell {
namespace {

struct App {
    Context context;
    std::unique_ptr<gtk_backend::Bridge> bridge;  // decides page commands against context.permissions
    std::vector<std::unique_ptr<gtk_backend::Window>> windows;
    std::size_t open_windows = 0;
    std::exception_ptr failure;  // a panic raised inside a loop callback, rethrown after the loop
    int exit_code = 0;
};

App* g_app = nullptr;

// GLib callbacks are C frames: a panic must not unwind through them. It is held until the loop
// has returned and rethrown from there.
template <typename F>
void guarded(F&& f) {
    try {
        f();
    } catch (...) {
        if (!g_app->failure) g_app->failure = std::current_exception();
        gtk_main_quit();
    }
}

void request_exit(int code) {
    // Nothing in this shell prevents the exit request.
    g_app->exit_code = code;
    gtk_main_quit();
}

void on_window_closed() {
    if (--g_app->open_windows == 0) request_exit(0);
}

gboolean on_ready(gpointer) {
    guarded([] {
        std::optional<Theme> preferred;
        for (const auto& settings : g_app->context.config.windows)
            if (settings.create && settings.theme) preferred = settings.theme;
        gtk_backend::follow_desktop_theme(preferred);
        for (const auto& settings : g_app->context.config.windows) {
            if (!settings.create) continue;
            std::string error;
            auto window = gtk_backend::Window::create(settings, g_app->context, &on_window_closed, error);
            if (!window) panic("Failed to setup app: " + error);
            ++g_app->open_windows;
            g_app->windows.push_back(std::move(window));
        }
        if (g_app->context.assets) g_app->context.assets->setup();
        if (g_app->open_windows == 0) request_exit(0);
    });
    return G_SOURCE_REMOVE;
}

}  // namespace

Error run(Builder&& builder, Context&& context) {
    [[maybe_unused]] Builder owned = std::move(builder);
    if (!gtk_init_check(nullptr, nullptr))
        return Error{"Gtk(InitError(\"cannot open a display: set DISPLAY or WAYLAND_DISPLAY\"))"};

    auto app = std::make_unique<App>();
    app->context = std::move(context);
    g_app = app.get();
    app->bridge = std::make_unique<gtk_backend::Bridge>(app->context);
    gtk_backend::set_active_bridge(app->bridge.get());

    g_idle_add_full(G_PRIORITY_HIGH_IDLE, &on_ready, nullptr, nullptr);
    gtk_main();

    if (app->failure) std::rethrow_exception(app->failure);
    const int code = app->exit_code;
    app->windows.clear();
    std::exit(code);
}

}  // namespace shell
