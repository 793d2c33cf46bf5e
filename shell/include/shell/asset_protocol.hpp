// The asset handler of the local origin: request URL -> request path -> key -> fallbacks ->
// response. Stateless and lock-free, so any number of requests may be served at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/assets.hpp"

namespace shell::asset_protocol {

struct Response {
    int status = 200;
    std::string content_type;
    std::string allow_origin;
    std::vector<std::uint8_t> body;

    // Every header of the response, and no others.
    std::array<std::pair<std::string_view, std::string_view>, 2> headers() const {
        return {{{"Access-Control-Allow-Origin", allow_origin}, {"Content-Type", content_type}}};
    }
};

// The request path of a local-origin URL ("<scheme>://localhost/<path>?<query>#<fragment>"):
// query and fragment cut, one trailing "/" removed, percent-decoded, invalid UTF-8 replaced by
// U+FFFD, "index.html" when empty, one leading "/" removed.
std::string request_path(std::string_view url);

// The asset key of a path: segments split at "/" and "\", empty and "." segments dropped, ".."
// kept as it is, joined with "/" behind a leading "/".
std::string key_from_path(std::string_view path);

// The response for one request of a web view whose origin is `webview_origin`.
Response handle(const AssetProvider& assets, std::string_view url, std::string_view webview_origin);

// A provider that misses every key, for a context that carries no assets.
const AssetProvider& no_assets();

}  // namespace shell::asset_protocol
