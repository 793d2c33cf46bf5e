// libFuzzer target: bridge messages as a page could shape them, and the page URLs and URL
// patterns the decision reads. Any crash, sanitizer report or broken invariant is a finding.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/text.hpp"
#include "core/bridge_message.hpp"
#include "core/permission_decision.hpp"
#include "core/url_pattern.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto parsed = shell::parse_bridge_message(text);
    if (const auto* call = std::get_if<shell::BridgeCall>(&parsed)) {
        // What the bridge acts on is always what the message format promises.
        require(size <= shell::kMaxBridgeMessage && shell::text::valid_utf8(text));
        require(!call->command.empty() && call->command.size() <= shell::kMaxCommandName);
        for (unsigned char c : call->command) require(c >= 0x20 && c != 0x7F);
        require(call->id <= (std::uint64_t{1} << 53) - 1);
        const auto args = nlohmann::json::parse(call->args_json, nullptr, false);
        require(!args.is_discarded() && args.is_object());
    }

    // The same bytes as a page URL, and as "<pattern>\n<url>".
    for (const auto form : {shell::local_origin::Form::custom_scheme, shell::local_origin::Form::http_host})
        (void)shell::classify_caller(text, form);
    if (const auto nl = text.find('\n'); nl != std::string_view::npos)
        (void)shell::url_pattern_matches(text.substr(0, nl), text.substr(nl + 1));
    return 0;
}
