// Semantic Versioning 2.0.0: parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // dot-separated pre-release identifiers
    std::string build;             // build metadata; plays no part in precedence

    static constexpr std::optional<SemVer> parse(std::string_view s);

    // Precedence as the standard defines it: build metadata is ignored, a pre-release sorts
    // before its release, numeric identifiers compare numerically and below alphanumeric ones.
    friend constexpr std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
        if (auto c = a.major <=> b.major; c != 0) return c;
        if (auto c = a.minor <=> b.minor; c != 0) return c;
        if (auto c = a.patch <=> b.patch; c != 0) return c;
        if (a.pre.empty() != b.pre.empty())
            return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
        for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
            const bool an = numeric(a.pre[i]), bn = numeric(b.pre[i]);
            if (an && bn) {
                if (auto c = a.pre[i].size() <=> b.pre[i].size(); c != 0) return c;
                if (auto c = a.pre[i].compare(b.pre[i]) <=> 0; c != 0) return c;
            } else if (an != bn) {
                return an ? std::strong_ordering::less : std::strong_ordering::greater;
            } else if (auto c = a.pre[i].compare(b.pre[i]) <=> 0; c != 0) {
                return c;
            }
        }
        return a.pre.size() <=> b.pre.size();
    }
    friend constexpr bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }

    std::string to_string() const {
        std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
        for (std::size_t i = 0; i < pre.size(); ++i) s += (i ? "." : "-") + pre[i];
        if (!build.empty()) s += "+" + build;
        return s;
    }

private:
    static constexpr bool numeric(std::string_view id) {
        for (char c : id)
            if (c < '0' || c > '9') return false;
        return !id.empty();
    }
    static constexpr bool ident_char(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    }
    // Dot-separated non-empty identifiers of [0-9A-Za-z-].
    static constexpr std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre) {
        std::vector<std::string> out;
        while (true) {
            const auto dot = s.find('.');
            const auto id = s.substr(0, dot);
            if (id.empty()) return std::nullopt;
            for (char c : id)
                if (!ident_char(c)) return std::nullopt;
            if (pre && numeric(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
            out.emplace_back(id);
            if (dot == std::string_view::npos) return out;
            s.remove_prefix(dot + 1);
        }
    }
    static constexpr std::optional<std::uint64_t> number(std::string_view s) {
        if (!numeric(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return std::nullopt;
        std::uint64_t v = 0;
        for (char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
        return v;
    }
};

constexpr std::optional<SemVer> SemVer::parse(std::string_view s) {
    SemVer v;
    if (const auto plus = s.find('+'); plus != std::string_view::npos) {
        auto b = identifiers(s.substr(plus + 1), false);
        if (!b) return std::nullopt;
        v.build = std::string(s.substr(plus + 1));
        s = s.substr(0, plus);
    }
    if (const auto dash = s.find('-'); dash != std::string_view::npos) {
        auto p = identifiers(s.substr(dash + 1), true);
        if (!p) return std::nullopt;
        v.pre = std::move(*p);
        s = s.substr(0, dash);
    }
    std::optional<std::uint64_t> parts[3];
    for (int i = 0; i < 3; ++i) {
        const auto dot = s.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        parts[i] = number(s.substr(0, dot));
        if (!parts[i]) return std::nullopt;
        if (i < 2) s.remove_prefix(dot + 1);
    }
    v.major = *parts[0];
    v.minor = *parts[1];
    v.patch = *parts[2];
    return v;
}

}  // namespace shell
