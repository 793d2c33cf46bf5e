// The Linux backend's parts, one file each, mirrored by win32/backend.hpp.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/bridge_dispatch.hpp"
#include "core/platform.hpp"
#include "core/theme.hpp"
#include "shell/assets.hpp"
#include "shell/config.hpp"
#include "shell/image.hpp"
#include "shell/result.hpp"

namespace shell::gtk {

// window.cpp: a top-level GTK window, later with one web view filling it.
Result<std::unique_ptr<NativeWindow>> create_window(WindowRequest request);

// web_view.cpp: a web view on `context` with the window's settings applied: scripts per settings,
// no developer tools, no swipe navigation, media without a user gesture, the engine's own user
// agent unless one is set. Permission requests of pages are refused, and a crashed web process is
// recovered by loading the page again.
WebKitWebView* create_web_view(WebKitWebContext* context, const WindowConfig& settings);

// local_scheme.cpp: serves the local scheme to `view` with the web view origin `origin`. Registers
// the scheme on the view's context the first time that context is seen. `assets` may be null
// (every request then gets the failure response) and must outlive the view.
void attach_local_scheme(WebKitWebView* view, const AssetProvider* assets, std::string origin);

// bridge.cpp: makes the page-command bridge available to every page `view` shows, from its next
// load on. `bridge` outlives the view.
Result<void> attach_bridge(WebKitWebView* view, const BridgeDispatcher& bridge, const std::string& window_label,
                   const std::string& webview_label);

// theme.cpp: the desktop's colour scheme through the settings portal ("color-scheme" and
// "contrast" of org.freedesktop.appearance), or GNOME's settings where no portal answers; an
// unreadable setting means light. Changes are reported to `events` while the loop runs.
void watch_desktop_theme(PlatformEvents& events);
theme::Inputs desktop_theme();
// Frames of this process are dark or light as a whole.
void apply_theme(Theme theme);

// profile_folder.cpp: $XDG_DATA_HOME (~/.local/share), folder creation, and the engine context
// whose profile lives in a folder: cookies, web storage and cache persist there (never ephemeral
// unless the window asks for private browsing). One context per folder for the process's life.
std::string base_data_folder();
Result<void> create_folder(const std::string& path);
WebKitWebContext* web_context_for(const std::string& folder, bool incognito);

// window_icon.cpp: the icon wrapped in place; the pixels stay in the executable's read-only data.
GdkPixbuf* window_icon(const ImageRef& image);

}  // namespace shell::gtk
