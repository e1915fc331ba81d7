#include "internal/fileutil/mime_sniff.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace vexaim::fileutil {
namespace {

bool isWhitespace(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool isTagTerminator(unsigned char c) { return c == ' ' || c == '>'; }
bool isBinary(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

// A byte pattern with a mask; `skipWhitespace` ignores leading white space.
struct MaskedPattern {
  std::string_view pattern;
  std::string_view mask;
  const char* type;
  bool skipWhitespace;
};

bool matches(std::string_view data, const MaskedPattern& p) {
  size_t i = 0;
  if (p.skipWhitespace)
    while (i < data.size() && isWhitespace(static_cast<unsigned char>(data[i]))) ++i;
  if (data.size() - i < p.pattern.size()) return false;
  for (size_t k = 0; k < p.pattern.size(); ++k) {
    const auto m = static_cast<unsigned char>(p.mask[k]);
    if ((static_cast<unsigned char>(data[i + k]) & m) != static_cast<unsigned char>(p.pattern[k])) return false;
  }
  return true;
}

// An HTML tag opener compared case-insensitively, followed by a space or ">".
bool matchesHtml(std::string_view data, std::string_view tag) {
  size_t i = 0;
  while (i < data.size() && isWhitespace(static_cast<unsigned char>(data[i]))) ++i;
  if (data.size() - i < tag.size() + 1) return false;
  for (size_t k = 0; k < tag.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(data[i + k]);
    const auto t = static_cast<unsigned char>(tag[k]);
    if (t >= 'A' && t <= 'Z') c &= 0xDF;
    if (c != t) return false;
  }
  return isTagTerminator(static_cast<unsigned char>(data[i + tag.size()]));
}

bool hasPrefix(std::string_view data, std::string_view prefix) {
  return data.substr(0, prefix.size()) == prefix;
}

bool matchesMp4(std::string_view d) {
  if (d.size() < 12) return false;
  const uint32_t boxSize = (uint32_t(uint8_t(d[0])) << 24) | (uint32_t(uint8_t(d[1])) << 16) |
                           (uint32_t(uint8_t(d[2])) << 8) | uint32_t(uint8_t(d[3]));
  if (d.size() < boxSize || boxSize % 4 != 0) return false;
  if (d.substr(4, 4) != "ftyp") return false;
  if (d.substr(8, 3) == "mp4") return true;
  for (size_t i = 16; i + 3 <= boxSize; i += 4)
    if (d.substr(i, 3) == "mp4") return true;
  return false;
}

// Size of an EBML variable-length integer starting at d[i].
size_t vintLength(std::string_view d, size_t i) {
  size_t n = 1;
  unsigned mask = 0x80;
  const auto b = static_cast<unsigned char>(d[i]);
  while (n < 8 && (b & mask) == 0) {
    mask >>= 1;
    ++n;
  }
  return n;
}

bool matchesWebm(std::string_view d) {
  if (d.size() < 4 || d.substr(0, 4) != "\x1A\x45\xDF\xA3") return false;
  size_t i = 4;
  while (i + 1 < d.size() && i < 38) {
    if (d[i] == '\x42' && d[i + 1] == '\x82') {
      i += 2;
      if (i >= d.size()) return false;
      i += vintLength(d, i);
      return i + 4 <= d.size() && d.substr(i, 4) == "webm";
    }
    ++i;
  }
  return false;
}

}  // namespace

std::string sniffContentType(std::string_view head) {
  const std::string_view d = head.substr(0, kSniffLength);

  static constexpr std::array<std::string_view, 17> kHtmlTags = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
      "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
  for (std::string_view tag : kHtmlTags)
    if (matchesHtml(d, tag)) return "text/html; charset=utf-8";

  static const std::vector<MaskedPattern> kPatterns = {
      {"<?xml", "\xFF\xFF\xFF\xFF\xFF", "text/xml; charset=utf-8", true},
      {"%PDF-", "\xFF\xFF\xFF\xFF\xFF", "application/pdf", false},
      {"%!PS-Adobe-", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "application/postscript", false},
      {"\xFE\xFF\x00\x00", "\xFF\xFF\x00\x00", "text/plain; charset=utf-16be", false},
      {"\xFF\xFE\x00\x00", "\xFF\xFF\x00\x00", "text/plain; charset=utf-16le", false},
      {"\xEF\xBB\xBF\x00", "\xFF\xFF\xFF\x00", "text/plain; charset=utf-8", false},
      {std::string_view("\x00\x00\x01\x00", 4), "\xFF\xFF\xFF\xFF", "image/x-icon", false},
      {std::string_view("\x00\x00\x02\x00", 4), "\xFF\xFF\xFF\xFF", "image/x-icon", false},
      {"BM", "\xFF\xFF", "image/bmp", false},
      {"GIF87a", "\xFF\xFF\xFF\xFF\xFF\xFF", "image/gif", false},
      {"GIF89a", "\xFF\xFF\xFF\xFF\xFF\xFF", "image/gif", false},
      {std::string_view("RIFF\x00\x00\x00\x00WEBPVP", 14),
       std::string_view("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF", 14), "image/webp", false},
      {"\x89PNG\x0D\x0A\x1A\x0A", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "image/png", false},
      {"\xFF\xD8\xFF", "\xFF\xFF\xFF", "image/jpeg", false},
      {std::string_view("FORM\x00\x00\x00\x00" "AIFF", 12),
       std::string_view("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 12), "audio/aiff", false},
      {"ID3", "\xFF\xFF\xFF", "audio/mpeg", false},
      {std::string_view("OggS\x00", 5), "\xFF\xFF\xFF\xFF\xFF", "application/ogg", false},
      {std::string_view("MThd\x00\x00\x00\x06", 8), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "audio/midi", false},
      {std::string_view("RIFF\x00\x00\x00\x00" "AVI ", 12),
       std::string_view("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 12), "video/avi", false},
      {std::string_view("RIFF\x00\x00\x00\x00WAVE", 12),
       std::string_view("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 12), "audio/wave", false},
  };
  for (const MaskedPattern& p : kPatterns)
    if (matches(d, p)) return p.type;
  if (matchesMp4(d)) return "video/mp4";
  if (matchesWebm(d)) return "video/webm";

  // Fonts and archives.
  if (d.size() >= 36 && d.substr(34, 2) == "LP") return "application/vnd.ms-fontobject";
  if (hasPrefix(d, std::string_view("\x00\x01\x00\x00", 4))) return "font/ttf";
  if (hasPrefix(d, "OTTO")) return "font/otf";
  if (hasPrefix(d, "ttcf")) return "font/collection";
  if (hasPrefix(d, "wOFF")) return "font/woff";
  if (hasPrefix(d, "wOF2")) return "font/woff2";
  if (hasPrefix(d, "\x1F\x8B\x08")) return "application/x-gzip";
  if (hasPrefix(d, "PK\x03\x04")) return "application/zip";
  if (hasPrefix(d, std::string_view("Rar!\x1A\x07\x00", 7)) ||
      hasPrefix(d, std::string_view("Rar!\x1A\x07\x01\x00", 8)))
    return "application/x-rar-compressed";
  if (hasPrefix(d, std::string_view("\x00\x61\x73\x6D", 4))) return "application/wasm";

  for (char c : d)
    if (isBinary(static_cast<unsigned char>(c))) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

}  // namespace vexaim::fileutil
