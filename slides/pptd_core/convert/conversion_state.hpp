#pragma once
// What one conversion holds from start to end, and what a slide becomes.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/convert/part_rewrite.hpp"
#include "pptd_core/convert/theme.hpp"
#include "pptd_core/convert/zip_archive.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

struct PageRecord {
  std::vector<YamlValue> elements;  // drawing order
  std::optional<std::string> notes;
  std::optional<YamlValue> background;
  std::string page_type = "content";
};

struct ManifestRecord {
  std::vector<std::string> pages;
  std::optional<std::string> title;
  std::optional<YamlValue> theme;
  std::string version = "v2";
  double width = 960;
  double height = 540;
};

struct ThemeParts {
  ThemeColors colors;
  ThemeFonts fonts;
  ThemeFormats formats;
  std::optional<XmlNode> root;       // keeps sp_def alive
  const XmlNode* sp_def = nullptr;
  std::optional<std::string> text;   // the theme part, for per-colour-map defaults
};

// Master and layout elements, converted once per (part path, colour map).
class InheritedElementCache {
 public:
  const std::vector<YamlValue>* find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  void store(const std::string& key, std::vector<YamlValue> elements) {
    ++conversions_;
    entries_.emplace(key, std::move(elements));
  }
  // How many parts were converted rather than copied.
  std::size_t conversions() const { return conversions_; }

 private:
  std::unordered_map<std::string, std::vector<YamlValue>> entries_;
  std::size_t conversions_ = 0;
};

struct ConversionState {
  const ZipArchive* archive = nullptr;
  ThemeParts theme;
  MediaStore media;
  InheritedElementCache cache;
  // Slides share their layouts and masters: the colour map those two give
  // (by "layout|master" path) and their rewritten parts (by "path|map") are
  // made once.
  std::unordered_map<std::string, ColorMap> parent_color_maps;
  std::unordered_map<std::string, RewrittenPart> rewritten_parts;  // a layout or master under one colour map
  // The theme's shape defaults with their scheme colours resolved through one colour
  // map (by map key): a master that maps tx1 to lt1 gives light default text.
  std::unordered_map<std::string, std::optional<XmlNode>> theme_defaults;
  XmlNode empty_node;
  std::vector<PageRecord> pages;
};

}  // namespace pptd::convert
