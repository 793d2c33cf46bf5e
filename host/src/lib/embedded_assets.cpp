#include "lib/embedded_assets.hpp"

#include <brotli/decode.h>

namespace xiuhe {
namespace {

// Decompresses one complete stream into a buffer that starts at the stored size and grows.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stored) {
    std::vector<std::uint8_t> out(stored.size() ? stored.size() : 64);
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::size_t avail_in = stored.size();
    const std::uint8_t* next_in = stored.data();
    std::size_t produced = 0;
    BrotliDecoderResult r;
    while (true) {
        std::size_t avail_out = out.size() - produced;
        std::uint8_t* next_out = out.data() + produced;
        r = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        produced = out.size() - avail_out;
        if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
        out.resize(out.size() * 2);
    }
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after the stream's end count as corruption as well.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
    for (const auto& f : table_.files)
        if (f.key == key) return decompress(f.stored);
    return std::nullopt;
}

std::vector<shell::CspHash> EmbeddedAssets::csp_hashes(std::string_view) const {
    std::vector<shell::CspHash> out;
    for (const auto& h : table_.global_hashes) out.push_back({h.kind, h.hash});
    return out;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssets::entries() const {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
    for (const auto& f : table_.files) out.emplace_back(f.key, f.stored);
    return out;
}

}  // namespace xiuhe
