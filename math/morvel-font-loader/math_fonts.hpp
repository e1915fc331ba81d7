#pragma once
// The faces a formula's glyphs name, loaded once per process into a face cache
// (the KaTeX faces held in the program, the three fallback faces from the
// system), and a process-wide cache of glyph outlines.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "morvel-font/symbols.hpp"
#include "morvel-layout/layout_box.hpp"
#include "morvel-unicode-font/fallback_fonts.hpp"
#include "platform/fontdb/color_glyph.hpp"

namespace morvel {

inline constexpr const char* kFontCachePoisoned = "font cache poisoned";
inline constexpr const char* kMissingRequiredFont = "Missing required font {}";

struct FontKey {
  enum class Source : std::uint8_t { embedded, fallback19, fallback20, fallback21 };
  Source source = Source::embedded;
  FontId id = 0;
  auto operator<=>(const FontKey&) const = default;
};
FontKey font_key(FontId id);

// The bytes of one font file and the face to open in it.
struct MathFace {
  FontBytes data;
  std::uint32_t face_index = 0;
};
// The faces of one formula's drawing, by FontId.
using MathFontSet = std::map<FontId, MathFace>;

// Where the fallback faces come from (the system searches by default).
struct FallbackSources {
  std::function<FallbackFont()> unicode = unicode_font;               // FontId 19
  std::function<FallbackFont()> system_unicode = system_unicode_font;  // FontId 20
  std::function<FallbackFont()> emoji = emoji_font;                    // FontId 21
};

// A reader-writer lock that remembers a writer that failed while holding it.
class PoisonableLock {
 public:
  std::shared_mutex mutex;
  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }
  void poison() { poisoned_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> poisoned_{false};
};

class MathFaceCache {
 public:
  explicit MathFaceCache(FallbackSources sources = {});

  // The faces the glyph items name, plus Main-Regular, plus the fallback faces
  // when a glyph's character is missing from its KaTeX face. Fails with
  // "Missing required font <name>" or "font cache poisoned".
  base::Result<MathFontSet> load(std::span<const DisplayItem> items);

 private:
  std::optional<MathFace> fetch(FontId id);
  // True when every wanted id has an entry.
  bool collect(const std::vector<FontId>& wanted, MathFontSet& out) const;

  FallbackSources sources_;
  PoisonableLock lock_;
  std::map<FontKey, std::optional<MathFace>> entries_;
  std::once_flag warned_;
};

// The process-wide cache.
base::Result<MathFontSet> load_math_fonts(std::span<const DisplayItem> items);

// Outlines in font units, y up: lines, quadratic and cubic curves from a start
// point to an end point.
struct OutlinePoint {
  float x = 0, y = 0;
};
struct OutlineCurve {
  enum Kind : std::uint8_t { line, quad, cubic };
  Kind kind = line;
  // start, end, then the control points (one for quad, two for cubic)
  OutlinePoint start, end, c1, c2;
};
using GlyphOutline = std::vector<OutlineCurve>;
using SharedOutline = std::shared_ptr<const GlyphOutline>;

// The cached outline of (face, glyph); `build` runs on a miss. A glyph without
// an outline (build gives nothing) is not cached and gives nullptr.
SharedOutline cached_outline(FontId face, std::uint16_t glyph, const std::function<std::optional<GlyphOutline>()>& build);

// One opened face of a MathFontSet, read with FreeType.
class MathFaceReader {
 public:
  // Nothing when the bytes do not parse as a font.
  static std::unique_ptr<MathFaceReader> open(const MathFace& face);
  ~MathFaceReader();

  // The glyph of a character from the first character map that knows it; 0 when none.
  std::uint16_t glyph_index(std::uint32_t code_point) const;
  std::uint16_t units_per_em() const;
  // The glyph's outline in font units; a variable face is read at weight 400
  // (or its default weight when 400 is out of range).
  std::optional<GlyphOutline> outline(std::uint16_t glyph) const;
  // The glyph's colour image at `pixel_size` device pixels per em, as the text
  // engine rasterises colour glyphs; nothing for a face without colour glyphs.
  std::optional<platform::fontdb::RgbaImage> color_glyph(std::uint16_t glyph, float pixel_size) const;

 private:
  struct Impl;
  explicit MathFaceReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvel
