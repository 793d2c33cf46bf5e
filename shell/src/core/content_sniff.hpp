// Content types of the local origin's responses: a signature at the start of the body first,
// then the path's extension.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace shell::content_sniff {

// The type named by a known signature at the start of the body, if any. Text signatures follow
// the WHATWG MIME Sniffing Standard (HTML, XML, PDF, PostScript, byte order marks).
std::optional<std::string_view> sniff(std::span<const std::uint8_t> body);

// The type for the text after the path's last "." (the whole path when it has none); case-sensitive.
std::string_view by_extension(std::string_view path);

// A sniffed type other than "text/plain" wins, except for ".svg" paths, which are never sniffed;
// otherwise the extension decides.
std::string_view content_type(std::string_view request_path, std::span<const std::uint8_t> body);

}  // namespace shell::content_sniff
