// The local origin as engines that serve only http(s) hosts see it: "http://sill.localhost/...".
// Requests there are handed to the asset protocol in its own URL form, "sill://localhost/...".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::http_local_origin {

// "http://sill.localhost", or "https://sill.localhost" when the window serves it under https.
std::string origin(bool https = false);

// The engine's request filter for every URL of that origin.
std::string request_filter(bool https = false);

// The URL the asset protocol takes for an engine request under the origin: scheme name,
// "://localhost", then path and query exactly as requested (the fragment is never part of a
// request and is dropped). Nothing for a URL elsewhere: another scheme, host, port or user.
std::optional<std::string> protocol_url(std::string_view request_url, bool https = false);

}  // namespace shell::http_local_origin
