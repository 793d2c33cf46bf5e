#pragma once

#include <webkit2/webkit2.h>

#include "shell/config.hpp"

namespace shell::gtk_backend {

// A web view on `context` with the window's settings applied: scripts per settings, no developer
// tools, no swipe navigation, media without a user gesture, the engine's own user agent unless
// one is set. (This engine binds no zoom keys or wheel zoom of its own, and the shell adds none.)
// Permission requests of pages are refused, and a crashed web process is recovered by a reload.
WebKitWebView* create_web_view(WebKitWebContext* context, const WindowConfig& settings);

}  // namespace shell::gtk_backend
