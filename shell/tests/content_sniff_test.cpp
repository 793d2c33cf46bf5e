// Content types: signatures first (with the HTML rules of the WHATWG MIME Sniffing Standard),
// then extensions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/content_sniff.hpp"

namespace {

using namespace std::string_literals;
using shell::content_sniff::by_extension;
using shell::content_sniff::content_type;

std::optional<std::string_view> sniff(const std::string& s) {
    return shell::content_sniff::sniff({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

std::string with_at(std::size_t offset, const std::string& bytes) { return std::string(offset, 'x') + bytes + "tail"; }

TEST(ContentSniff, SignatureTable) {
    struct Case {
        std::string body;
        std::optional<std::string> type;
    };
    const std::vector<Case> cases{
        // HTML: whitespace skipped, ASCII case ignored, a space or ">" must follow
        {"<!DOCTYPE html>\r\n<html>", "text/html"},
        {"<!doctype HTML >", "text/html"},
        {" \t\r\n\f<html>", "text/html"},
        {"<HeAd>", "text/html"},
        {"<script src=x>", "text/html"},
        {"<iframe>", "text/html"}, {"<h1>", "text/html"}, {"<div class=a>", "text/html"},
        {"<font>", "text/html"}, {"<table>", "text/html"}, {"<a href=x>", "text/html"},
        {"<style>", "text/html"}, {"<title>", "text/html"}, {"<b>", "text/html"},
        {"<body>", "text/html"}, {"<br>", "text/html"}, {"<p>", "text/html"},
        {"<!-- c -->", "text/html"}, {"<!-->", "text/html"},
        {"<p", std::nullopt},             // nothing follows
        {"<p/>", std::nullopt},           // "/" is neither space nor ">"
        {"<p\n>", std::nullopt},
        {"<br/>", std::nullopt},
        {"<abbr>", std::nullopt},         // "<A" then "b": not a terminating byte
        {"<bold>", std::nullopt},
        {"\v<p>", std::nullopt},          // vertical tab is not skipped
        {"x<p>", std::nullopt},
        {"<!DOCTYPE htm>", std::nullopt},
        {"\xC2\xA0<p>", std::nullopt},
        // XML and other text
        {"<?xml version=\"1.0\"?>", "text/xml"},
        {"  <?xml", "text/xml"},
        {"<?XML", std::nullopt},
        {"%PDF-1.7", "application/pdf"},
        {" %PDF-1.7", std::nullopt},
        {"%!PS-Adobe-3.0", "application/postscript"},
        {"#!/bin/sh\necho", "text/x-shellscript"},
        {"\xEF\xBB\xBF<p>", "text/plain"},  // a byte order mark is not whitespace
        {"\xEF\xBB\xBFtext", "text/plain"},
        {"\xFE\xFF\x00t", "text/plain"},
        {"\xFF\xFE t\x00", "text/plain"},
        // images
        {"\x89PNG\r\n\x1A\n...."s, "image/png"},
        {"\x89PNG\r\n"s, std::nullopt},
        {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
        {"GIF89a...", "image/gif"}, {"GIF87a...", "image/gif"}, {"GIF88a", std::nullopt},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        {"RIFF\x10\0\0\0WEBPxx8 "s, std::nullopt},
        {"BM\x36\0\0\0"s, "image/bmp"},
        {"\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
        {"II*\0...."s, "image/tiff"}, {"MM\0*...."s, "image/tiff"},
        {"\0\0\0\x1C" "ftypavif\0\0\0\0avifmif1miaf"s, "image/avif"},
        // audio and video
        {"ID3\x04\0"s, "audio/mpeg"}, {"\xFF\xFB\x90"s, "audio/mpeg"},
        {"fLaC\0\0\0\x22"s, "audio/flac"}, {"OggS\0\x02"s, "application/ogg"},
        {"RIFF\x24\0\0\0WAVEfmt "s, "audio/wav"}, {"FORM\0\0\0\0AIFFCOMM"s, "audio/aiff"},
        {"MThd\0\0\0\x06\0\x01"s, "audio/midi"},
        {"\0\0\0\x18" "ftypmp42\0\0\0\0isommp42"s, "video/mp4"},
        {"\0\0\0\x18" "ftypxxxx\0\0\0\0yyyymp41"s, "video/mp4"},   // a compatible brand decides
        {"\0\0\0\x18" "ftypxxxx\0\0\0\0yyyyzzzz"s, std::nullopt},
        {"\0\0\0\x40" "ftypmp42\0\0\0\0isommp42"s, std::nullopt},  // box larger than the body
        {"\0\0\0\x14" "ftypqt  \0\0\0\0qt  "s, "video/quicktime"},
        {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
        {"\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"s, "video/x-matroska"},
        {"RIFF\0\0\0\0AVI LIST"s, "video/x-msvideo"},
        {"FLV\x01\x05"s, "video/x-flv"},
        // fonts
        {"wOFF\0\x01\0\0"s, "font/woff"}, {"wOF2\0\x01\0\0"s, "font/woff2"},
        {"\0\x01\0\0\0\x0F"s, "font/ttf"}, {"OTTO\0\x0B"s, "font/otf"}, {"ttcf\0\x01"s, "font/collection"},
        {with_at(34, "LP"), "application/vnd.ms-fontobject"},
        // archives and documents
        {"PK\x03\x04\x14\0"s, "application/zip"}, {"\x1F\x8B\x08\0"s, "application/gzip"},
        {"BZh91AY"s, "application/x-bzip2"}, {"\xFD" "7zXZ\0\0"s, "application/x-xz"},
        {"7z\xBC\xAF\x27\x1C\0\x04"s, "application/x-7z-compressed"},
        {"Rar!\x1A\x07\x01\0"s, "application/vnd.rar"}, {"\x28\xB5\x2F\xFD\x04"s, "application/zstd"},
        {with_at(257, "ustar"), "application/x-tar"},
        {"{\\rtf1\\ansi"s, "application/rtf"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0"s, "application/x-ole-storage"},
        // executables
        {"\x7F" "ELF\x02\x01"s, "application/x-executable"},
        {"MZ\x90\0"s, "application/vnd.microsoft.portable-executable"},
        {"\0asm\x01\0\0\0"s, "application/wasm"},
        {"\xCF\xFA\xED\xFE\x07"s, "application/x-mach-binary"},
        // nothing known
        {"", std::nullopt},
        {"export const x = 1;", std::nullopt},
        {":root{--xh-bg:#060817}", std::nullopt},
        {"(function(){})()", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = sniff(c.body);
        EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.type)
            << testing::PrintToString(c.body);
    }
}

TEST(ContentSniff, ExtensionTable) {
    struct Case {
        std::string path, type;
    };
    const std::vector<Case> cases{
        {"a.css", "text/css"}, {"a.less", "text/css"}, {"a.sass", "text/css"}, {"a.styl", "text/css"},
        {"a.csv", "text/csv"}, {"a.html", "text/html"}, {"favicon.ico", "image/vnd.microsoft.icon"},
        {"assets/a.js", "text/javascript"}, {"a.mjs", "text/javascript"}, {"a.json", "application/json"},
        {"a.jsonld", "application/ld+json"}, {"a.mp4", "video/mp4"}, {"a.bin", "application/octet-stream"},
        {"a.rtf", "application/rtf"}, {"a.svg", "image/svg+xml"}, {"a.txt", "text/plain"},
        {"a.JS", "text/html"},          // case-sensitive
        {"a.png", "text/html"},         // not in the table
        {"js", "text/javascript"},      // no ".": the whole path is the extension
        {"a.b/c", "text/html"},
        {"index", "text/html"},
    };
    for (const auto& c : cases) EXPECT_EQ(by_extension(c.path), c.type) << c.path;
}

TEST(ContentSniff, SniffedTypeWinsExceptTextPlainAndSvgPaths) {
    struct Case {
        std::string path, body, type;
    };
    const std::vector<Case> cases{
        {"favicon.ico", "<!DOCTYPE html>", "text/html"},
        {"logo.svg", "<!DOCTYPE html>", "image/svg+xml"},
        {"logo.svg", "\x89PNG\r\n\x1A\n", "image/svg+xml"},
        {"data.json", "\xEF\xBB\xBF{}", "application/json"},  // text/plain from the BOM does not win
        {"a.js", "<p>", "text/html"},
        {"a.js", "const p = 1;", "text/javascript"},
        {"a.css", "\x89PNG\r\n\x1A\n", "image/png"},
    };
    for (const auto& c : cases) {
        const auto body = std::span(reinterpret_cast<const std::uint8_t*>(c.body.data()), c.body.size());
        EXPECT_EQ(content_type(c.path, body), c.type) << c.path << " " << c.body;
    }
}

}  // namespace
