#pragma once
// The text engine: faces from the font database opened with FreeType, shaping
// with HarfBuzz, bidi and line breaking with ICU, line layout with per-span
// line heights, alignment and wrapping, and a cache of rasterised glyphs.
// None of those libraries' headers are reachable from here.
//
// Units: layout units (px of the page before the render scale) everywhere,
// except glyph images, which are device pixels.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fontdb/font_database.hpp"
#include "pptd_core/render/text/line_breaking.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

class Pixmap;
class Canvas;
struct Transform;
struct Color;

using FaceId = platform::fontdb::FaceId;
// The face of glyphs no font could draw.
inline constexpr FaceId kNoFace = UINT32_MAX;

// A face's vertical metrics, relative to the em (ascender up, descender down
// as a negative number), from hhea, or OS/2 typo when USE_TYPO_METRICS is set.
struct FaceMetrics {
  float units_per_em = 1000;
  float ascender = 0;   // font units
  float descender = 0;  // font units, negative below the baseline
  float underline_offset = -0.1f;  // em, up from the baseline
  float underline_thickness = 0.05f;
  float strikeout_offset = 0.3f;
  float strikeout_thickness = 0.05f;
};

// A rasterised glyph. Mask: one coverage byte per pixel. Color: premultiplied
// RGBA bytes. `left` and `top` place the image from the pen position (top up).
struct GlyphImage {
  enum class Kind { mask, color };
  Kind kind = Kind::mask;
  int left = 0, top = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> data;
};

// The glyph as a premultiplied RGBA pixmap, for drawing through a transform: colour
// glyphs as they are, masks in the ARGB colour. None when no pixmap can be made.
std::optional<Pixmap> glyph_pixmap(const GlyphImage& image, std::uint32_t argb);

// Glyph cache flag: rasterise without hinting.
inline constexpr std::uint32_t kGlyphNoHinting = 1;

// Quarter-pixel split of a device x: whole part and bin 0..3. Negative
// positions mirror the thresholds.
struct SubpixelX {
  int whole = 0;
  std::uint8_t bin = 0;
};
SubpixelX split_subpixel_x(float x);

// Faces of a font database opened for shaping and rasterising, with per-code
// point fallback and the glyph cache. One thread at a time.
// Glyph images above this size (very large text at a high scale) are not cached.
inline constexpr std::size_t kMaxCachedGlyphBytes = std::size_t(4) << 20;

// Glyph images shared by the font systems of a run's drawing threads: a glyph is
// rasterised once per run rather than once per thread.
class SharedGlyphs;
std::shared_ptr<SharedGlyphs> make_shared_glyphs();

class FontSystem {
 public:
  explicit FontSystem(std::shared_ptr<const platform::fontdb::Database> database);
  ~FontSystem();
  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;

  const platform::fontdb::Database& database() const;
  // The best face of the family (exact family; no fallback to another family).
  std::optional<FaceId> query(std::string_view family, std::uint16_t weight, bool italic) const;
  // The face a run of the family is drawn with: the family's best face, else that of the
  // generic sans-serif family or a common sans family, else the nearest face of any.
  std::optional<FaceId> run_face(std::string_view family, std::uint16_t weight, bool italic) const;
  // Metrics of a face; none when it cannot be opened.
  std::optional<FaceMetrics> metrics(FaceId face);
  // The face that draws the code point: `preferred` when it has a glyph, else a
  // CJK, emoji or other fallback face holding one; none when no face has it.
  std::optional<FaceId> face_for(FaceId preferred, char32_t cp);
  // A glyph's image at `pixel_size` device pixels per em, from the cache. An image of
  // more than `kMaxCachedGlyphBytes` is not cached and lives until the next call.
  const GlyphImage* glyph_image(FaceId face, std::uint32_t glyph, std::uint16_t weight, float pixel_size,
                                std::uint8_t x_bin, std::uint32_t flags);
  std::size_t cached_glyphs() const;
  // Glyphs this system has not rasterised are looked for in `shared` first, and those it
  // rasterises are put there.
  void share_glyphs(std::shared_ptr<SharedGlyphs> shared);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::optional<FaceId> find_run_face(std::string_view family, std::uint16_t weight, bool italic) const;
  std::unique_ptr<Impl> impl_;
};

// What the glyphs of one span share on a layout line, held once per line rather
// than on every glyph.
struct GlyphStyle {
  float font_size = 0;
  std::optional<float> line_height;
  std::optional<std::uint32_t> color;  // ARGB
  std::uint32_t metadata = 0;
  std::uint16_t weight = 400;
  bool rtl = false;
  std::optional<std::uint32_t> math_index;
  std::optional<std::uint32_t> background_index;

  bool operator==(const GlyphStyle&) const = default;
};

// One glyph of a layout line. `x` includes the line's alignment; `start` and
// `end` are byte offsets in the line-feed-separated line of text; `style` indexes
// the line's styles. Kept small: a long text holds one of these for every glyph.
struct LayoutGlyph {
  FaceId face = 0;
  std::uint32_t glyph = 0;
  float x = 0, w = 0;
  float x_offset = 0, y_offset = 0;  // em of font_size
  std::uint32_t start = 0, end = 0;
  std::uint32_t style = 0;

  bool operator==(const LayoutGlyph&) const = default;
};

// Glyphs [first, end) of a line drawn with one underline and strike style.
struct DecorationSpan {
  std::size_t first = 0, end = 0;
  float font_size = 0;
  std::uint8_t underline = 0;  // 0 none, 1 single, 2 double
  bool strike = false;
  float underline_offset = 0, underline_thickness = 0;
  float strikeout_offset = 0, strikeout_thickness = 0;
  std::optional<std::uint32_t> underline_color, strike_color, text_color;

  bool operator==(const DecorationSpan&) const = default;
};

// What a line kept without its glyphs knows of them.
struct ReleasedGlyphs {
  float first_x = 0;
  std::uint32_t least_start = 0;  // the smallest glyph start
  std::vector<std::pair<FaceId, std::uint32_t>> faces;  // (face, style) in order of first use
};

struct LayoutLine {
  std::size_t line_index = 0;  // engine (line-feed-separated) line
  float top = 0;
  float height = 0;
  float baseline = 0;  // y of the baseline from the top of the buffer
  float width = 0;     // without trailing white space
  float max_ascent = 0, max_descent = 0;
  std::vector<LayoutGlyph> glyphs;
  std::vector<GlyphStyle> styles;
  std::vector<DecorationSpan> decorations;
  // A line of a long text may be kept without its glyphs, which TextBuffer::placed_line
  // gives again: `glyphs` and `decorations` are then empty and this stands in for them.
  std::optional<ReleasedGlyphs> released;

  const GlyphStyle& style(const LayoutGlyph& g) const { return styles[g.style]; }
};

// The x of the line's first glyph, none for a line without glyphs.
std::optional<float> first_glyph_x(const LayoutLine& line);
// Each (face, style index) the line's glyphs use, in order of first use.
std::vector<std::pair<FaceId, std::uint32_t>> line_faces(const LayoutLine& line);

// Text beyond this many bytes is long: a buffer that may release lines' glyphs does.
inline constexpr std::size_t kLongTextBytes = 64 * 1024;

enum class Wrap { none, word_or_glyph };

// A layout line as a measuring pass sees it: each glyph's bytes and advance (the
// extent's width) in visual order, a fraction of the memory of laid-out glyphs.
struct MeasuredLine {
  std::size_t line_index = 0;
  float width = 0;  // without trailing white space
  std::vector<GlyphExtent> glyphs;
};
// Where a layout line of the same text wrapped would begin: its engine line and the
// smallest start of its glyphs (none for a line without glyphs).
struct WrappedLineStart {
  std::size_t line_index = 0;
  std::optional<std::uint32_t> start;
};
struct Measurement {
  std::vector<MeasuredLine> lines;
  std::vector<WrappedLineStart> wrapped;  // when asked for of an unwrapped buffer
};

// An attributed text laid out in lines: spans over default attributes, a
// width limit, wrapping and per engine line alignment.
class TextBuffer {
 public:
  TextBuffer(float font_size, float line_height) : font_size_(font_size), line_height_(line_height) {}

  void set_width(std::optional<float> width) {
    width_ = width;
    dirty_ = true;
  }
  void set_wrap(Wrap wrap) {
    wrap_ = wrap;
    dirty_ = true;
  }
  void set_spans(const std::vector<TextSpan>& spans, const RunAttrs& defaults);
  std::size_t line_count() const { return lines_.size(); }
  const std::string& line_text(std::size_t line) const { return lines_[line].text; }
  // Align codes of text_group.hpp; false when unchanged or out of range.
  bool set_line_align(std::size_t line, std::uint8_t align);

  void shape(FontSystem& fonts);
  // The lines shape() lays out, glyph bytes and advances only; the buffer's own layout
  // is left as it is. An unwrapped buffer also gives, for `wrap_width`, where the lines
  // of its text wrapped at that width would begin, from the same shaping.
  Measurement measure(FontSystem& fonts, std::optional<float> wrap_width = std::nullopt) const;
  const std::vector<LayoutLine>& layout_lines() const { return layout_; }
  // Whether a long text (above kLongTextBytes, laid out at a width) keeps the lines that
  // are a whole engine line without their glyphs, for callers that read glyphs through
  // placed_line. Off by default.
  void set_release_long_lines(bool release) {
    release_long_lines_ = release;
    dirty_ = true;
  }
  // Layout line k with its glyphs, shaped and placed again when they were released.
  LayoutLine placed_line(FontSystem& fonts, std::size_t k) const;
  float font_size() const { return font_size_; }
  float line_height() const { return line_height_; }
  std::optional<float> width() const { return width_; }
  // Widest layout line (without trailing white space).
  float widest_line() const;

  struct SpanRange {
    std::size_t begin = 0, end = 0;  // bytes in the line text
    RunAttrs attrs;
  };
  struct Line {
    std::string text;
    std::vector<SpanRange> spans;
    std::uint8_t align = kAlignNone;
  };

 private:
  float font_size_;
  float line_height_;
  std::optional<float> width_;
  Wrap wrap_ = Wrap::none;
  RunAttrs defaults_;
  std::vector<Line> lines_;
  std::vector<LayoutLine> layout_;
  bool release_long_lines_ = false;
  bool dirty_ = true;
};

// A single run of styled text, for callers that measure and draw labels.
struct TextStyle {
  std::string family;
  std::uint16_t weight = 400;
  bool italic = false;
  float font_size = 16;
  std::optional<float> letter_spacing;  // em
  std::optional<std::uint32_t> color;   // ARGB
  std::uint32_t metadata = 0;           // synthetic bold / italic bits
};

struct TextMeasure {
  float width = 0;
  float ascent = 0;
  float descent = 0;
};

// Width and the largest ascent and descent of the text on one unbounded line.
TextMeasure measure_text(FontSystem& fonts, const TextStyle& style, std::string_view text);

// Draws the text's glyphs with the pen at (x, baseline) in layout units mapped
// by `to_device` (which may rotate: glyph images are then drawn transformed).
void paint_text(Canvas& canvas, FontSystem& fonts, const TextStyle& style, std::string_view text, float x,
                float baseline, const Transform& to_device, float scale);

}  // namespace pptd::render
