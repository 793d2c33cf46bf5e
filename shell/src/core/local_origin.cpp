#include "core/local_origin.hpp"

namespace shell::local_origin {

std::string app_url(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::string url(kScheme);
    url += "://localhost/";
    url += path;
    return url;
}

std::string webview_origin(const Url& first_url, bool use_https) {
    const auto scheme = first_url.scheme();
    if (scheme == "http" || scheme == "https") {
        std::string origin(scheme);
        origin += "://";
        origin += first_url.host();
        if (const auto port = first_url.port()) origin += ":" + std::to_string(*port);
        return origin;
    }
    if (scheme == "data") return "null";
    std::string origin = use_https ? "https://" : "http://";
    origin += scheme;
    origin += ".localhost";
    return origin;
}

}  // namespace shell::local_origin
