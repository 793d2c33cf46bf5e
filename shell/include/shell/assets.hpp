// The interface through which the shell serves a product's embedded files under the local origin.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

enum class CspHashKind : std::uint8_t { script = 0, style = 1 };

struct CspHash {
    CspHashKind kind;
    std::string_view hash;  // "'sha256-<base64>'", ready for a policy's source list
};

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // The decompressed file as a new buffer, or nothing when the key is absent or unreadable.
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
    // The hashes a content security policy for this HTML document would list.
    virtual std::vector<CspHash> csp_hashes(std::string_view html_key) const = 0;
    // Every entry as key and stored bytes, in table order, referenced in place.
    virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const = 0;
    // Called once after the windows created at start exist.
    virtual void setup() const {}
};

}  // namespace shell
