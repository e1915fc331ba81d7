#pragma once
// A DrawingML text body to one PPTD text element with rich-text markup.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/richtext/run_styles.hpp"
#include "pptd_core/convert/theme.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert::richtext {

// Where a text body inherits from; built by the shape or table converter.
struct TextInheritance {
  std::optional<std::string> placeholder_type;
  const XmlNode* layout_placeholder = nullptr;
  const XmlNode* master_placeholder = nullptr;
  const XmlNode* master_text_styles = nullptr;   // txStyles
  const XmlNode* theme_shape_defaults = nullptr; // spDef
  ThemeFonts theme_fonts;
  // The presentation's defaultTextStyle: the font and size of text that no
  // other source gives one.
  const XmlNode* presentation_defaults = nullptr;
  // A table cell's text as its table style gives it, over the presentation's defaults.
  std::optional<TextRunStyle> table_cell_style;
};

struct TextParagraph {
  // Of the single line (1.2 times the size); absent for single spacing.
  std::optional<double> line_height_multiple;
  std::optional<double> line_height_points;
  std::optional<double> space_before_points;
  bool space_before_is_percentage = false;  // from spcPct, in points by the size
  std::optional<double> space_after_points;
  std::optional<double> margin_left_points, margin_right_points;
  // Of a line after a break when it differs: a hanging first line's other lines start at marL.
  std::optional<double> break_margin_left_points;
  TextRunStyle default_run_style;
  // The paragraph mark's style (the default with endParaRPr over it): it sizes
  // and styles an empty paragraph only, never the runs.
  TextRunStyle end_mark_style;
  std::optional<std::string> list_tag;
  std::optional<std::string> bullet_char;
  std::optional<std::string> bullet_color;  // buClr
  std::uint64_t start_at = 1;        // of a numbered list
  std::optional<std::string> number_scheme;  // buAutoNum type, "arabicPeriod" when absent
  bool marker_inside = false;        // the text starts after the marker, not at it
  // A line after a break of the same paragraph: no marker, no space before.
  bool continuation = false;
  std::optional<std::string> align;
  bool rtl = false;  // right to left: margins, marker and start on the right
  std::uint64_t level = 0;
  std::vector<TextRun> runs;
};

// Relationship id -> hyperlink target.
using LinkTargets = std::map<std::string, std::string>;

struct TextBodyContext {
  const LinkTargets& links;
  const ThemeColors& colors;
  const TextInheritance& inheritance;
  std::optional<std::uint64_t> slide_number;
  // The body's own autofit: sizes times font_scale, line spacing less line_reduction.
  double font_scale = 1;
  double line_reduction = 0;
};

std::vector<TextParagraph> convert_paragraph(const XmlNode& paragraph, const XmlNode& source,
                                             const TextBodyContext& context);

// The paragraph's style attribute text (with its leading space) or "".
std::string paragraph_style_attribute(const TextParagraph& paragraph);
// <p>/<ul>/<ol>/<li> markup of the paragraphs with their runs' markup.
std::string paragraphs_markup(const std::vector<TextParagraph>& paragraphs, const SharedRunValues& shared,
                              const ThemeColors& colors);

struct TextElementInput {
  std::string id;
  std::array<double, 4> bounds{};
  const XmlNode& source;                       // owner of bodyPr and lstStyle
  std::vector<const XmlNode*> paragraphs;      // txBody children; only p used
  const LinkTargets& links;
  const ThemeColors& colors;
  const TextInheritance& inheritance;
  bool is_placeholder = false;
  std::optional<std::uint64_t> slide_number;
  std::optional<std::string> default_color;
};

YamlValue build_text_element(const TextElementInput& input);

}  // namespace pptd::convert::richtext
