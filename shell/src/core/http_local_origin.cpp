#include "core/http_local_origin.hpp"

#include "core/local_origin.hpp"

namespace shell::http_local_origin {
namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string origin(bool https) {
    std::string text = https ? "https://" : "http://";
    text += local_origin::kScheme;
    text += ".localhost";
    return text;
}

std::string request_filter(bool https) { return origin(https) + "/*"; }

std::optional<std::string> protocol_url(std::string_view url, bool https) {
    const std::string root = origin(https);
    // Scheme and host compare without regard to case; a port, user or other host is not ours.
    if (url.size() < root.size() || !iequals_ascii(url.substr(0, root.size()), root)) return std::nullopt;
    std::string_view rest = url.substr(root.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
    rest = rest.substr(0, rest.find('#'));

    std::string out(local_origin::kScheme);
    out += "://localhost";
    if (!rest.empty() && rest.front() == '?') out += '/';
    out += rest;
    return out;
}

}  // namespace shell::http_local_origin
