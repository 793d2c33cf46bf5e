// Versions of the WebView2 runtime as its installer records them ("pv": four dotted numbers).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace shell::win32::runtime_version {

using Version = std::array<std::uint32_t, 4>;

// The oldest runtime the shell can drive; anything older counts as missing.
inline constexpr Version kMinimum{86, 0, 616, 0};

// "a.b.c.d" with decimal parts; nothing for any other text.
std::optional<Version> parse(std::string_view text);

// A recorded version names a usable runtime when it parses, is not the installer's placeholder
// 0.0.0.0 and is not older than kMinimum.
bool usable(std::string_view text);

// Release channels: bit 0 the WebView2 Runtime, 1 Beta, 2 Dev, 3 Canary.
inline constexpr unsigned kAllChannels = 0xF;

// The channel list of WEBVIEW2_RELEASE_CHANNELS or the ReleaseChannels policy: comma-separated
// channel numbers 0 (stable) to 3 (canary). Unknown entries are skipped; a list naming none of
// the four means every channel, as the loader treats an empty selection.
unsigned parse_channels(std::string_view list);

}  // namespace shell::win32::runtime_version
