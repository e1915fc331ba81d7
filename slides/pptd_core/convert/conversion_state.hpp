#pragma once
// What one conversion holds from start to end, and what a slide becomes.

#include <atomic>
#include <map>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/part_rewrite.hpp"
#include "pptd_core/convert/theme.hpp"
#include "pptd_core/convert/table_styles.hpp"
#include "pptd_core/convert/text_styles.hpp"
#include "pptd_core/convert/zip_archive.hpp"
#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert {

inline constexpr std::uint64_t kHeldPageBytes = 256ull << 20;

struct PageRecord {
  std::vector<YamlValue> elements;  // drawing order
  std::optional<std::string> notes;
  std::optional<YamlValue> background;
  std::string page_type = "content";
  // A page set aside (see ConversionState::held_page_bytes) holds none of the
  // above, only what converts it again as it was: its slide, and the table
  // styles its tables were given.
  struct SetAside {
    std::string target;
    std::uint64_t number = 0;
    std::vector<std::string> table_styles;
  };
  std::optional<SetAside> set_aside;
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
  RelationshipMap rels;              // the theme part's, for its background pictures
  std::string path;
};

// The theme read when no slide master names one.
inline constexpr std::string_view kThemePartPath = "ppt/theme/theme1.xml";

// A theme read for the slides of a master other than the first.
struct OtherTheme {
  std::unique_ptr<ThemeParts> parts;  // its shape default points into its tree: never moved
  std::optional<std::string> error;   // the part could not be read
};

// What one slide's work logged, kept back until the slide's turn: its own
// records, and where it used work shared with other slides, that work's records
// (logged with the first slide in order that uses it).
struct SlideLog {
  std::vector<HeldRecord> records;
  std::vector<std::pair<std::size_t, const std::vector<HeldRecord>*>> shared;  // (at records.size(), what)
};

// Work slides share, made once per key by whichever slide asks first, on any
// thread; a slide asking while it is being made waits for it.
template <class V>
class SharedWork {
 public:
  template <class Make>
  const V& get(const std::string& key, SlideLog& log, Make&& make) {
    Entry* entry;
    {
      std::lock_guard guard(lock_);
      auto& slot = entries_[key];
      if (!slot) slot = std::make_unique<Entry>();
      entry = slot.get();
    }
    std::call_once(entry->once, [&] {
      LogHold hold(entry->log);
      entry->value = make();
      made_.fetch_add(1, std::memory_order_relaxed);
    });
    log.shared.emplace_back(log.records.size(), &entry->log);
    return entry->value;
  }
  // How many values were made rather than reused.
  std::size_t made() const { return made_.load(std::memory_order_relaxed); }

 private:
  struct Entry {
    std::once_flag once;
    V value{};
    std::vector<HeldRecord> log;
  };
  std::mutex lock_;
  std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
  std::atomic<std::size_t> made_{0};
};

// A master's or layout's elements under one colour map, and the picture parts
// they use in order ("src" holds stand-ins for them).
struct InheritedElements {
  std::vector<YamlValue> elements;
  std::vector<std::string> media_parts;
};

// One slide's work before its turn: its pictures in order of first use, and its log.
struct SlideWork {
  MediaStore media = MediaStore::pending();
  SlideLog log;
};

struct ConversionState {
  const ZipArchive* archive = nullptr;
  ThemeParts theme;  // the first slide master's: the manifest's colours
  // The other masters' themes by part path, read when a slide first needs one;
  // their colours are written by `theme`'s names.
  SharedWork<OtherTheme> other_themes;
  std::optional<XmlNode> presentation;      // keeps text_defaults alive
  const XmlNode* text_defaults = nullptr;   // its defaultTextStyle
  MediaStore media;  // numbers the pictures, slide after slide
  // Slides share their layouts and masters: the colour map those two give
  // (by "layout|master" path), their rewritten parts and their elements (by
  // "path|map") are made once.
  SharedWork<std::optional<base::Result<std::optional<std::string>>>> part_texts;  // as read, by part path
  SharedWork<ColorMap> parent_color_maps;
  SharedWork<RewrittenPart> rewritten_parts;  // a layout or master under one colour map
  SharedWork<InheritedElements> inherited;
  // The theme's shape defaults with their scheme colours resolved through one colour
  // map (by map key): a master that maps tx1 to lt1 gives light default text.
  SharedWork<std::optional<XmlNode>> theme_defaults;
  // The deck's table styles part, and table styles under one theme and colour map
  // (the deck's by "deck|theme|map", a standard one by "{id}|theme|map").
  std::optional<std::string> table_styles_text;
  SharedWork<std::optional<XmlNode>> table_style_trees;
  XmlNode empty_node;
  std::vector<PageRecord> pages;
  // Pages wait to be written until every slide is converted (their shared text
  // styles need all of them). They are held while they take at most this much
  // together; a page past it is set aside once its styles are taken, and
  // converted again when written, so a deck of huge pages needs memory for about
  // one page, not for all.
  std::uint64_t held_page_bytes = kHeldPageBytes;
  std::uint64_t held = 0;
  TextStyles text_styles;
  TableStyles table_styles;
};

// The theme a master's relationships name; the manifest's when they name none,
// or the manifest's own. A theme part that cannot be read is the error.
base::Result<const ThemeParts*> theme_of_master(ConversionState& state, SlideLog& log,
                                                const std::optional<std::string>& master_rels,
                                                const std::optional<std::string>& master_path);

}  // namespace pptd::convert
