#include "shell/text.hpp"

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <optional>

namespace shell::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The next maximal invalid subpart at or after `i` (the WHATWG UTF-8 decoder's unit of error):
// its start, and its length in `length`; bytes.size() when the rest is valid.
std::size_t next_invalid(std::string_view bytes, std::size_t i, std::size_t& length) {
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
            if (b == 0xED) upper = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;  // nothing past U+10FFFF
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
        length = k;
        return i;
    }
    length = 0;
    return bytes.size();
}

}  // namespace

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

bool valid_utf8(std::string_view bytes) {
    std::size_t length = 0;
    return next_invalid(bytes, 0, length) == bytes.size();
}

std::optional<std::string> utf8_repaired(std::string_view bytes) {
    std::optional<std::string> out;
    std::size_t copied = 0;  // bytes[0, copied) are already in `out`
    std::size_t length = 0;
    for (std::size_t i = next_invalid(bytes, 0, length); i < bytes.size(); i = next_invalid(bytes, i, length)) {
        if (!out) {
            out.emplace();
            out->reserve(bytes.size() + 2);
        }
        out->append(bytes.substr(copied, i - copied));
        out->append(kReplacement);
        i += length;
        copied = i;
    }
    if (out) out->append(bytes.substr(copied));
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    auto repaired = utf8_repaired(bytes);
    return repaired ? std::move(*repaired) : std::string(bytes);
}

}  // namespace shell::text
