// Linux backend: the page-command bridge of every web view.
//
// A page calls `window.__sill_invoke(command, args)` and gets a promise. That function lives in the
// page's own script world, but the channel to the shell does not: the message handler exists only
// in an isolated script world that page scripts cannot reach, in the top frame only. The page's
// call crosses into that world as a DOM event carrying JSON text; the isolated script adds the
// document URL it sees and posts the message. The shell takes the caller's URL from the engine
// (the web view's current URI) and its labels from the window that owns the web view, decides the
// call against the permission table and settles the isolated world's promise, which hands the
// answer back to the page.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/bridge_dispatch.hpp"
#include "shell/context.hpp"

namespace shell::gtk_backend {

class Bridge {
public:
    // Registers the built-in modules. `context` outlives the bridge and its permission table
    // never changes; the bridge holds the lock that guards lookups in it.
    explicit Bridge(const Context& context);

    // Makes the bridge available to every page that `view` shows, from its next load on.
    void attach(WebKitWebView* view, const std::string& window_label, const std::string& webview_label);

    // The answer for one message as the isolated script posted it, with the caller's identity
    // taken from the engine.
    struct Answer {
        bool ok = false;
        std::string value;  // ok: JSON text; otherwise the error message
    };
    Answer handle(std::string_view message, const std::string& engine_url, const std::string& window_label,
                  const std::string& webview_label) const;

private:
    BridgeDispatcher dispatcher_;
};

// The running application's bridge, so that a window can attach its web view without knowing the
// application's state. Set by the backend before the first window is created.
void set_active_bridge(Bridge* bridge);
void attach_bridge(WebKitWebView* view, const std::string& window_label, const std::string& webview_label);

}  // namespace shell::gtk_backend
