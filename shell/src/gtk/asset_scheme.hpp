// The local scheme on WebKitGTK: every request a web view makes to it is answered by the asset
// protocol from the product's asset provider, with that web view's origin.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/assets.hpp"
#include "shell/config.hpp"

namespace shell::gtk_backend {

// The origin a web view keeps for its life, from the URL it opens first.
std::string first_url_origin(const WindowConfig& settings);

// Serves the local scheme to `webview` with the origin of `settings`' URL. Registers the scheme
// on the web view's context the first time that context is seen. `assets` may be null (every
// request then gets the failure response) and must outlive the web view.
void attach_asset_scheme(WebKitWebView* webview, const AssetProvider* assets, const WindowConfig& settings);

}  // namespace shell::gtk_backend
