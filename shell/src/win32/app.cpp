// Windows backend: Win32 windows hosting WebView2 web views.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/panic.hpp"
#include "win32/dpi.hpp"
#include "win32/runtime_probe.hpp"
#include "win32/theme.hpp"
#include "win32/window.hpp"

namespace shell {
namespace {

struct App {
    Context context;
    bool runtime_present = false;  // decided once per run
    std::vector<std::unique_ptr<win32::Window>> windows;
    std::size_t open_windows = 0;
};

App* g_app = nullptr;

void on_window_closed() {
    // The last window gone raises the exit request; nothing in this shell prevents it.
    if (--g_app->open_windows == 0) PostQuitMessage(0);
}

// The loop's ready step: the windows marked for creation at start, then the asset provider.
void set_up(App& app) {
    for (const auto& settings : app.context.config.windows) {
        if (!settings.create) continue;
        std::string error;
        auto window = win32::Window::create(settings, app.context, app.runtime_present, &on_window_closed, error);
        if (!window) panic("Failed to setup app: " + error);
        ++app.open_windows;
        app.windows.push_back(std::move(window));
    }
    if (app.context.assets) app.context.assets->setup();
}

}  // namespace

Error run(Builder&& builder, Context&& context) {
    [[maybe_unused]] Builder owned = std::move(builder);
    win32::declare_dpi_awareness();
    win32::opt_process_into_dark_mode();

    auto app = std::make_unique<App>();
    app->context = std::move(context);
    app->runtime_present = win32::webview2_runtime_present();
    g_app = app.get();

    set_up(*app);
    int code = 0;
    if (app->open_windows > 0) {
        MSG msg;
        BOOL got;
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        code = got == 0 ? static_cast<int>(msg.wParam) : 0;
    }
    app->windows.clear();
    std::exit(code);
}

}  // namespace shell
