#include "core/bridge_message.hpp"

#include <nlohmann/json.hpp>

namespace shell {
namespace {

using nlohmann::json;

constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

// The parser below recurses per nesting level; a cheap scan bounds that before it runs.
bool depth_within(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        else return false;
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

BridgeParse parse_bridge_message(std::string_view text) {
    if (text.size() > kMaxBridgeMessage) return BridgeMessageError{std::nullopt, "message too large"};
    if (!valid_utf8(text)) return BridgeMessageError{std::nullopt, "message is not UTF-8"};
    if (!depth_within(text, kMaxBridgeDepth)) return BridgeMessageError{std::nullopt, "message nested too deeply"};

    const json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return BridgeMessageError{std::nullopt, "message is not JSON"};
    if (!doc.is_object()) return BridgeMessageError{std::nullopt, "message is not an object"};

    // The id first, so that every later fault can be answered.
    const auto id_it = doc.find("id");
    if (id_it == doc.end() || !id_it->is_number_unsigned() || id_it->get<std::uint64_t>() > kMaxSafeInteger)
        return BridgeMessageError{std::nullopt, "message has no valid id"};
    BridgeCall call;
    call.id = id_it->get<std::uint64_t>();
    auto fault = [&](const char* reason) { return BridgeMessageError{call.id, reason}; };

    if (doc.size() != 4) return fault("message has unexpected members");
    const auto cmd = doc.find("cmd"), args = doc.find("args"), url = doc.find("doc");
    if (cmd == doc.end() || args == doc.end() || url == doc.end()) return fault("message has unexpected members");
    if (!cmd->is_string()) return fault("command name is not a string");
    call.command = cmd->get<std::string>();
    if (call.command.empty() || call.command.size() > kMaxCommandName) return fault("command name has a bad length");
    for (unsigned char c : call.command)
        if (c < 0x20 || c == 0x7F) return fault("command name has control characters");
    if (!args->is_object()) return fault("arguments are not an object");
    if (!url->is_string()) return fault("document URL is not a string");
    call.document_url = url->get<std::string>();
    call.args_json = args->dump(-1, ' ', false, json::error_handler_t::replace);
    return call;
}

}  // namespace shell
