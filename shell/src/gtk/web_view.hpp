#pragma once

#include <webkit2/webkit2.h>

#include "shell/config.hpp"

namespace shell::gtk_backend {

// A web view on `context` with the window's settings applied: scripts per settings, no developer
// tools, no zoom by keys, wheel or pinch (unless the window enables zoom keys), no swipe
// navigation, media without a user gesture, the engine's own user agent unless one is set.
// Permission requests of pages are refused, and a crashed web process is recovered by a reload.
WebKitWebView* create_web_view(WebKitWebContext* context, const WindowConfig& settings);

}  // namespace shell::gtk_backend
