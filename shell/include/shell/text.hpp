// Small text helpers shared by the URL parser, the asset protocol and the bridge: ASCII case, hex
// digits, percent-decoding and UTF-8 checks. The ASCII ones are constexpr, for compile-time URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::text {

constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII letters change: other bytes (UTF-8 included) stay as they are.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
constexpr std::string ascii_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) out += ascii_lower(c);
    return out;
}
constexpr bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// The value of a hex digit, or -1.
constexpr int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool is_hex(char c) { return hex_value(c) >= 0; }

// "%XX" with two hex digits becomes that byte; a "%" without them stays as it is.
constexpr std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// RFC 4648 Base64 with padding.
std::string base64(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool valid_utf8(std::string_view bytes);

// Replaces each invalid UTF-8 sequence (each maximal invalid subpart) with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The same, but nothing when `bytes` is valid already, so valid text is never copied.
std::optional<std::string> utf8_repaired(std::string_view bytes);

}  // namespace shell::text
