#include "morvel-unicode-font/fallback_fonts.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "morvel-unicode-font/system_fonts.hpp"

namespace morvel {

namespace {

constexpr const char* kBuiltinSpecs[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#Noto Sans CJK SC",
    "/Library/Fonts/Arial Unicode.ttf",
    "/System/Library/Fonts/Supplemental/Arial Unicode.ttf",
    "C:\\Windows\\Fonts\\NotoSansSC-VF.ttf",
    "C:\\Windows\\Fonts\\msyh.ttc#Microsoft YaHei",
};

void log_line(const std::string& text) {
  const std::string line = std::string(kUnicodeFontLogPrefix) + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool is_font_file(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return false;
  static constexpr std::uint8_t kMagic[4][4] = {
      {0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
  for (const auto& m : kMagic)
    if (std::memcmp(b.data(), m, 4) == 0) return true;
  return false;
}

bool is_collection(std::span<const std::uint8_t> b) { return b.size() >= 12 && std::memcmp(b.data(), "ttcf", 4) == 0; }

std::uint32_t collection_count(std::span<const std::uint8_t> b) {
  return (std::uint32_t{b[8]} << 24) | (std::uint32_t{b[9]} << 16) | (std::uint32_t{b[10]} << 8) | b[11];
}

std::optional<std::uint32_t> face_index_selector(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

bool has_extension_ttc(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "ttc";
}

FallbackFont system_unicode_search() {
  for (const char* spec : kBuiltinSpecs) {
    if (auto font = load_font_spec(spec)) {
      log_line(std::string("found via builtin path: ") + spec);
      return font;
    }
  }
  const auto [cls, candidates] = system_fallback_fonts();
  for (const auto& c : candidates) {
    if (c.path.empty()) continue;
    const std::string spec = has_extension_ttc(c.path) ? c.path + "#" + c.family : c.path;
    if (auto font = load_font_spec(spec)) {
      log_line("found via system-fonts: " + spec + " (" + std::string(script_class_name(cls)) + ")");
      return font;
    }
  }
  log_line("no Unicode font found");
  return std::nullopt;
}

}  // namespace

FallbackFont load_font_spec(std::string_view spec) {
  std::string path(spec);
  std::optional<std::string> selector;
  if (const auto hash = spec.rfind('#'); hash != std::string_view::npos && hash != 0 && hash + 1 != spec.size()) {
    path = std::string(spec.substr(0, hash));
    selector = std::string(spec.substr(hash + 1));
  }
  // Mapped, not read: a large collection is opened for a few glyphs.
  auto mapped = platform::fontdb::FontData::map_file(path);
  if (!mapped) return std::nullopt;
  const FontBytes data = std::move(mapped.value());
  const std::span<const std::uint8_t> bytes = data->bytes();
  if (!is_font_file(bytes)) return std::nullopt;
  std::uint32_t index = 0;
  if (selector) {
    if (auto n = face_index_selector(*selector)) {
      if (is_collection(bytes) ? *n >= collection_count(bytes) : *n != 0) return std::nullopt;
      index = *n;
    } else {
      if (!is_collection(bytes)) return std::nullopt;
      platform::fontdb::Database db;
      if (!db.load_file(path).ok()) return std::nullopt;
      bool found = false;
      for (const auto& face : db.faces()) {
        for (const auto& family : face.families)
          if (family == *selector) found = true;
        if (found) {
          index = face.index;
          break;
        }
      }
      if (!found) return std::nullopt;
    }
  }
  return FallbackFontData{data, index};
}

FallbackFont emoji_font() {
  static const FallbackFont font = []() -> FallbackFont {
    platform::fontdb::Database db;
    db.load_system_fonts();
    platform::fontdb::Query q;
    // The Linux colour emoji face stands in where the macOS one is absent.
    q.families = {"Apple Color Emoji", "Noto Color Emoji"};
    const auto id = db.query(q);
    if (!id) return std::nullopt;
    auto source = db.face_source(*id);
    if (!source.ok() || !source->data || !is_font_file(source->data->bytes())) return std::nullopt;
    return FallbackFontData{source->data, source->index};
  }();
  return font;
}

FallbackFont unicode_font() {
  static const FallbackFont font = []() -> FallbackFont {
    if (const char* value = std::getenv(kUnicodeFontVariable)) {
      if (auto loaded = load_font_spec(value)) {
        log_line(std::string("loaded from ") + kUnicodeFontVariable + ": " + value);
        return loaded;
      }
    }
    return system_unicode_search();
  }();
  return font;
}

FallbackFont system_unicode_font() {
  static const FallbackFont font = system_unicode_search();
  return font;
}

}  // namespace morvel
