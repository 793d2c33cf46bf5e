#include "core/content_sniff.hpp"

#include <array>

namespace shell::content_sniff {
namespace {

using namespace std::string_view_literals;

struct Signature {
    std::size_t offset;
    std::string_view bytes;
    std::string_view type;
};

// Exact byte signatures of binary formats, longest first where one is a prefix of another.
constexpr std::array kBinary{
    // images
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "II*\x00"sv, "image/tiff"},
    Signature{0, "MM\x00*"sv, "image/tiff"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{0, "\x00\x00\x00\x0CJXL \r\n\x87\n"sv, "image/jxl"},
    Signature{0, "\xFF\x0A"sv, "image/jxl"},
    Signature{0, "\x00\x00\x00\x0CjP  \r\n\x87\n"sv, "image/jp2"},
    Signature{0, "BM"sv, "image/bmp"},
    // audio
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xFB"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF2"sv, "audio/mpeg"},
    Signature{0, "fLaC"sv, "audio/flac"},
    Signature{0, "OggS\x00"sv, "application/ogg"},
    Signature{0, "MThd\x00\x00\x00\x06"sv, "audio/midi"},
    Signature{0, "#!AMR"sv, "audio/amr"},
    // video
    Signature{0, "FLV\x01"sv, "video/x-flv"},
    Signature{0, "\x00\x00\x01\xBA"sv, "video/mpeg"},
    Signature{0, "\x00\x00\x01\xB3"sv, "video/mpeg"},
    // fonts
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "ttcf"sv, "font/collection"},
    // archives
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "PK\x05\x06"sv, "application/zip"},
    Signature{0, "PK\x07\x08"sv, "application/zip"},
    Signature{0, "\x1F\x8B\x08"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0, "\xFD" "7zXZ\x00"sv, "application/x-xz"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{0, "\x04\x22\x4D\x18"sv, "application/x-lz4"},
    Signature{0, "MSCF\x00\x00\x00\x00"sv, "application/vnd.ms-cab-compressed"},
    Signature{0, "!<arch>\ndebian"sv, "application/vnd.debian.binary-package"},
    Signature{0, "!<arch>\n"sv, "application/x-archive"},
    Signature{257, "ustar"sv, "application/x-tar"},
    // documents
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    Signature{34, "LP"sv, "application/vnd.ms-fontobject"},
    // executables
    Signature{0, "\x7F" "ELF"sv, "application/x-executable"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "\x00" "asm"sv, "application/wasm"},
    Signature{0, "\xFE\xED\xFA\xCE"sv, "application/x-mach-binary"},
    Signature{0, "\xFE\xED\xFA\xCF"sv, "application/x-mach-binary"},
    Signature{0, "\xCE\xFA\xED\xFE"sv, "application/x-mach-binary"},
    Signature{0, "\xCF\xFA\xED\xFE"sv, "application/x-mach-binary"},
    Signature{0, "\xCA\xFE\xBA\xBE"sv, "application/java-vm"},
    Signature{0, "dex\n"sv, "application/vnd.android.dex"},
};

// Text signatures without leading whitespace: byte order marks and the document formats.
constexpr std::array kText{
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "%!PS-Adobe-"sv, "application/postscript"},
    Signature{0, "\xEF\xBB\xBF"sv, "text/plain"},
    Signature{0, "\xFE\xFF"sv, "text/plain"},
    Signature{0, "\xFF\xFE"sv, "text/plain"},
    Signature{0, "#!"sv, "text/x-shellscript"},
};

// The HTML signatures: matched after leading whitespace, ignoring ASCII case, and only when a
// space or ">" follows.
constexpr std::array<std::string_view, 17> kHtml{
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
    "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--",
};

std::string_view text(std::span<const std::uint8_t> body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

bool has_at(std::string_view s, std::size_t offset, std::string_view bytes) {
    return s.size() >= offset + bytes.size() && s.substr(offset, bytes.size()) == bytes;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::optional<std::string_view> html_or_xml(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_whitespace(s[i])) ++i;
    s.remove_prefix(i);
    for (const auto pattern : kHtml) {
        if (s.size() <= pattern.size()) continue;  // the terminating byte must be there too
        bool match = true;
        for (std::size_t k = 0; k < pattern.size() && match; ++k) match = upper(s[k]) == pattern[k];
        const char after = s[pattern.size()];
        if (match && (after == ' ' || after == '>')) return "text/html";
    }
    if (has_at(s, 0, "<?xml")) return "text/xml";
    return std::nullopt;
}

// RIFF and IFF containers name their form at byte 8.
std::optional<std::string_view> container(std::string_view s) {
    if (s.size() < 12) return std::nullopt;
    const auto form = s.substr(8, 4);
    if (has_at(s, 0, "RIFF")) {
        if (form == "WEBP" && has_at(s, 12, "VP")) return "image/webp";
        if (form == "WAVE") return "audio/wav";
        if (form == "AVI ") return "video/x-msvideo";
    }
    if (has_at(s, 0, "FORM") && (form == "AIFF" || form == "AIFC")) return "audio/aiff";
    return std::nullopt;
}

// ISO base media files: a leading "ftyp" box whose brands say what the file is.
std::optional<std::string_view> iso_media(std::string_view s) {
    if (s.size() < 12 || !has_at(s, 4, "ftyp")) return std::nullopt;
    const auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
    const std::uint32_t box_size = u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
    if (box_size < 16 || box_size % 4 != 0 || box_size > s.size()) return std::nullopt;
    struct Brand {
        std::string_view brand, type;
    };
    constexpr std::array kBrands{
        Brand{"avif", "image/avif"}, Brand{"avis", "image/avif"}, Brand{"heic", "image/heic"},
        Brand{"heix", "image/heic"}, Brand{"mif1", "image/heif"}, Brand{"M4A ", "audio/mp4"},
        Brand{"qt  ", "video/quicktime"}, Brand{"3gp4", "video/3gpp"}, Brand{"3gp5", "video/3gpp"},
        Brand{"crx ", "image/x-canon-cr3"},
    };
    // The major brand decides first; then every compatible brand is looked at for "mp4".
    const auto major = s.substr(8, 4);
    for (const auto& b : kBrands)
        if (major == b.brand) return b.type;
    for (std::size_t at = 8; at + 4 <= box_size; at += 4) {
        if (at == 12) continue;  // the minor version
        if (s.substr(at, 3) == "mp4" || s.substr(at, 4) == "isom" || s.substr(at, 4) == "avc1" ||
            s.substr(at, 4) == "dash" || s.substr(at, 4) == "M4V ")
            return "video/mp4";
    }
    return std::nullopt;
}

// EBML files carry their document type early in the header.
std::optional<std::string_view> ebml(std::string_view s) {
    if (!has_at(s, 0, "\x1A\x45\xDF\xA3")) return std::nullopt;
    const auto head = s.substr(0, 64);
    if (head.find("webm") != std::string_view::npos) return "video/webm";
    if (head.find("matroska") != std::string_view::npos) return "video/x-matroska";
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> sniff(std::span<const std::uint8_t> body) {
    const auto s = text(body);
    if (auto t = html_or_xml(s)) return t;
    for (const auto& sig : kText)
        if (has_at(s, sig.offset, sig.bytes)) return sig.type;
    if (auto t = container(s)) return t;
    if (auto t = iso_media(s)) return t;
    if (auto t = ebml(s)) return t;
    for (const auto& sig : kBinary)
        if (has_at(s, sig.offset, sig.bytes)) return sig.type;
    return std::nullopt;
}

std::string_view by_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    const auto ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    struct Entry {
        std::string_view ext, type;
    };
    constexpr std::array kTable{
        Entry{"css", "text/css"},        Entry{"less", "text/css"},
        Entry{"sass", "text/css"},       Entry{"styl", "text/css"},
        Entry{"csv", "text/csv"},        Entry{"html", "text/html"},
        Entry{"ico", "image/vnd.microsoft.icon"},
        Entry{"js", "text/javascript"},  Entry{"mjs", "text/javascript"},
        Entry{"json", "application/json"},
        Entry{"jsonld", "application/ld+json"},
        Entry{"mp4", "video/mp4"},       Entry{"bin", "application/octet-stream"},
        Entry{"rtf", "application/rtf"}, Entry{"svg", "image/svg+xml"},
        Entry{"txt", "text/plain"},
    };
    for (const auto& e : kTable)
        if (ext == e.ext) return e.type;
    return "text/html";
}

std::string_view content_type(std::string_view request_path, std::span<const std::uint8_t> body) {
    const bool svg = request_path.size() >= 4 && request_path.substr(request_path.size() - 4) == ".svg";
    if (!svg) {
        const auto sniffed = sniff(body);
        if (sniffed && *sniffed != "text/plain") return *sniffed;
    }
    return by_extension(request_path);
}

}  // namespace shell::content_sniff
