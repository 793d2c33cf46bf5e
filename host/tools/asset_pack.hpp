// Packing the built console into the asset table: each file of the front-end folder becomes one
// Brotli stream keyed by its URL path, every script gets a content-policy hash, and the result is
// emitted as C++ whose data lands in read-only memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace xiuhe::asset_pack {

inline constexpr int kQuality = 11;
inline constexpr int kWindowBits = 22;  // 4 MiB: the decoder's window, announced in the stream header

struct PackedFile {
    std::string key;                         // "/" + path relative to the folder, "/" between segments
    std::vector<std::uint8_t> stored;        // one complete Brotli stream
    std::optional<std::string> script_hash;  // "'sha256-<Base64>'" for ".js" files
};

// One Brotli stream of the bytes at quality 11 with a 22-bit window; throws on encoder failure.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> bytes);

// "'sha256-" + Base64 (RFC 4648, padded) of the SHA-256 digest + "'".
std::string script_hash(std::span<const std::uint8_t> bytes);

// Every regular file under `folder`, sorted by key (byte order); throws when a file cannot be read.
std::vector<PackedFile> pack_directory(const std::filesystem::path& folder);

// The C++ source defining xiuhe::packed_assets() over the files.
std::string generate_source(const std::vector<PackedFile>& files);

}  // namespace xiuhe::asset_pack
