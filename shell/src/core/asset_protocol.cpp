#include "core/asset_protocol.hpp"

#include <cstdint>
#include <cstring>
#include <optional>

#include "core/content_sniff.hpp"
#include "core/local_origin.hpp"
#include "core/log.hpp"

namespace shell::asset_protocol {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void debug_fallback(std::string_view path, std::string_view target) {
    if (!log::enabled(log::Level::debug)) return;
    std::string message = "Asset `";
    message += path;
    message += "` not found; fallback to ";
    message += target;
    log::write(log::Level::debug, message);
}

}  // namespace

namespace {

// The WHATWG UTF-8 decoder: one U+FFFD per maximal subpart of an invalid sequence. Nothing when
// the bytes are valid, so valid text (the usual case) is not copied.
std::optional<std::string> utf8_repair(std::string_view bytes) {
    std::optional<std::string> out;
    std::size_t copied = 0;  // bytes[0, copied) are already in `out`
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        // Runs of ASCII, most of any document, are skipped eight bytes at a time.
        std::uint64_t word;
        while (i + 8 <= bytes.size() && (std::memcpy(&word, bytes.data() + i, 8), (word & 0x8080808080808080u) == 0))
            i += 8;
        if (i == bytes.size()) break;
        const unsigned char b = at(i);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        }
        std::size_t k = 1;
        if (need) {
            for (; k <= need; ++k) {
                if (i + k >= bytes.size()) break;
                const unsigned char c = at(i + k);
                if (c < lower || c > upper) break;
                lower = 0x80;
                upper = 0xBF;
            }
            if (k > need) {
                i += need + 1;
                continue;
            }
        }
        // bytes[i, i + k) is a maximal invalid subpart; the byte after it starts the next sequence.
        if (!out) {
            out.emplace();
            out->reserve(bytes.size() + 2);
        }
        out->append(bytes.substr(copied, i - copied));
        out->append(kReplacement);
        i += k;
        copied = i;
    }
    if (out) out->append(bytes.substr(copied));
    return out;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    auto repaired = utf8_repair(bytes);
    return repaired ? std::move(*repaired) : std::string(bytes);
}

std::string request_path(std::string_view url) {
    if (const auto cut = url.find_first_of("?#"); cut != std::string_view::npos) url = url.substr(0, cut);
    static const std::string prefix = std::string(local_origin::kScheme) + "://localhost";
    std::string_view path;
    if (url.substr(0, prefix.size()) == prefix) path = url.substr(prefix.size());
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = utf8_lossy(percent_decode(path));
    if (decoded.empty()) return "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

std::string key_from_path(std::string_view path) {
    std::string key;
    key.reserve(path.size() + 1);
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find_first_of("/\\", begin);
        if (end == std::string_view::npos) end = path.size();
        const auto segment = path.substr(begin, end - begin);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        begin = end + 1;
    }
    if (key.empty()) key = "/";
    return key;
}

Response handle(const AssetProvider& assets, std::string_view url, std::string_view webview_origin) {
    const std::string path = request_path(url);
    std::string resolved = key_from_path(path);
    auto body = assets.get(resolved);
    // The fallbacks append to the request path, then key it, so "a%2F" tries "/a/.html".
    for (const std::string_view suffix : {std::string_view(".html"), std::string_view("/index.html")}) {
        if (body) break;
        std::string candidate = path;
        candidate += suffix;
        debug_fallback(path, candidate);
        resolved = key_from_path(candidate);
        body = assets.get(resolved);
    }
    if (!body) {
        debug_fallback(path, "index.html");
        resolved = "/index.html";
        body = assets.get(resolved);
    }

    Response response;
    response.allow_origin = webview_origin;
    if (!body) {
        const std::string message = "asset not found: " + path;
        log::write(log::Level::error, message);
        response.status = 500;
        response.content_type = "text/plain";
        response.body.assign(message.begin(), message.end());
        return response;
    }

    if (ends_with(resolved, ".html")) {
        const std::string_view raw(reinterpret_cast<const char*>(body->data()), body->size());
        if (auto text = utf8_repair(raw)) body->assign(text->begin(), text->end());
    }
    response.content_type = content_sniff::content_type(path, *body);
    response.body = std::move(*body);
    return response;
}

const AssetProvider& no_assets() {
    class NoAssets final : public AssetProvider {
    public:
        std::optional<std::vector<std::uint8_t>> get(std::string_view) const override { return std::nullopt; }
        std::vector<CspHash> csp_hashes(std::string_view) const override { return {}; }
        std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const override {
            return {};
        }
    };
    static const NoAssets none;
    return none;
}

}  // namespace shell::asset_protocol
