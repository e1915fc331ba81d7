#pragma once
// The laid-out text of a run of paragraphs that share their margins: the
// spans handed to the text engine and the side lists the later stages read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvel-layout/layout_box.hpp"
#include "pptd_core/render/color.hpp"

namespace pptd::render {

class TextBuffer;

// Bits of RunAttrs::metadata.
inline constexpr std::uint32_t kMetaSuperscript = 1;
inline constexpr std::uint32_t kMetaSubscript = 2;
inline constexpr std::uint32_t kMetaSyntheticBold = 4;
inline constexpr std::uint32_t kMetaSyntheticItalic = 8;
inline constexpr std::uint32_t kMetaMathPlaceholder = 16;
inline constexpr std::uint32_t kMetaBackground = 32;
// A CJK glyph of East Asian vertical text: drawn turned back upright in the turned layout.
inline constexpr std::uint32_t kMetaUpright = 64;

struct RunAttrs {
  std::string family;
  std::uint16_t weight = 400;
  bool italic = false;
  std::optional<std::uint32_t> color;  // ARGB
  float font_size = 16;
  float line_height = 0;
  std::optional<float> letter_spacing;  // em
  bool underline = false;
  bool strike = false;
  std::uint32_t metadata = 0;
  // Bold and italic asked for: the synthetic bits are settled per glyph on the face drawn.
  bool wants_bold = false;
  bool wants_italic = false;
  // Kept apart rather than packed into the metadata word, so a formula inside
  // a highlighted span keeps both and neither index is limited in range.
  std::optional<std::size_t> math_index;
  std::optional<std::size_t> background_index;

  bool operator==(const RunAttrs&) const = default;
};

struct TextSpan {
  std::string text;
  RunAttrs attrs;
};

enum : std::uint8_t { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2, kAlignJustify = 3, kAlignNone = 255 };

struct ListMarker {
  RunAttrs attrs;
  std::string text;
  std::uint64_t paragraph = 0;
  float x_offset = 0;
  float line_height = 0;
  // Of a right-to-left item: the marker stands right of the text's start, and x_offset
  // is how far right its right edge may go.
  bool rtl = false;
};

struct ParagraphStrut {
  std::uint64_t paragraph = 0;
  // The face: font database id + 1 in `face_file`; both zero: none.
  std::uint32_t face_file = 0;
  std::uint32_t face_index = 0;
  float font_size = 0;
  float line_height = 0;
  std::uint16_t weight = 400;
};

struct JustificationEntry {
  std::uint64_t line = 0;
  float extra_per_space = 0;
  std::uint64_t trailing_space_start = UINT64_MAX;
};

// One inline formula laid out: items in em with the baseline at y = ascent.
struct MathRun {
  std::vector<morvel::DisplayItem> items;
  double width_em = 0, ascent_em = 0, depth_em = 0;
  float width_px = 0, ascent_px = 0, depth_px = 0;
  float font_px = 1;
  bool tall = false;
  std::uint64_t index = 0;
};

struct LineBox {
  float dy = 0;
  float top = 0;
  float height = 0;
};

struct TextGroup {
  std::shared_ptr<TextBuffer> buffer;  // absent until laid out
  std::vector<TextSpan> spans;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> paragraph_aligns;
  std::vector<std::pair<std::uint64_t, std::optional<Color>>> paragraph_backgrounds;
  std::vector<std::pair<std::uint64_t, float>> paragraph_top_margins;
  std::vector<ListMarker> list_markers;
  std::vector<MathRun> math_runs;
  std::vector<Color> span_backgrounds;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> paragraph_span_ranges;
  std::vector<JustificationEntry> justifications;
  std::vector<ParagraphStrut> paragraph_struts;
  std::vector<LineBox> line_boxes;  // indexed by layout line
  std::uint64_t paragraph_count = 0;
  float margin_left = 0;
  float margin_right = 0;
  float height = 0;
};

}  // namespace pptd::render
