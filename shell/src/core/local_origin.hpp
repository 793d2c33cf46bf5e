// Names and forms of the local origin, under which the shell serves a product's embedded files.
#pragma once

#include <string>
#include <string_view>

#include "shell/url.hpp"

namespace shell::local_origin {

// The scheme's name. Engines that take custom schemes see "sill://localhost/<path>"; engines
// that only serve http(s) hosts see "http://sill.localhost/<path>".
inline constexpr std::string_view kScheme = "sill";

// The URL a backend whose engine takes custom schemes loads for a path of the local origin.
std::string app_url(std::string_view path);

// The origin a web view keeps for its lifetime, from the URL it opens first: scheme://host[:port]
// for http(s) (default ports omitted), "null" for data URLs, http://<scheme>.localhost otherwise.
std::string webview_origin(const Url& first_url, bool use_https = false);

}  // namespace shell::local_origin
