#pragma once
// Run properties, their inheritance, the values a text element shares, and
// the markup of one run.

#include <optional>
#include <string>
#include <vector>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/theme.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert::richtext {

struct TextRunStyle {
  std::optional<double> alpha;
  std::optional<double> size;
  std::optional<double> spacing;
  std::optional<std::string> cap;
  std::optional<std::string> baseline;
  std::optional<std::string> color;
  std::optional<std::string> highlight;
  std::optional<std::string> font_family;
  std::optional<YamlValue> fill;
  std::optional<YamlValue> shadow;
  std::optional<bool> bold, italic, underline, strike;

  bool operator==(const TextRunStyle&) const = default;
};

struct TextRun {
  TextRunStyle style;
  std::string text;
  std::optional<std::string> href;
};

// What the whole text element holds in common; runs leave these out.
struct SharedRunValues {
  std::optional<bool> bold, italic;
  std::optional<std::string> color;
  std::optional<double> size, spacing;
  std::optional<std::string> family;          // for leaving font-family out of runs
  std::optional<std::string> content_family;  // content.fontFamily
  std::optional<YamlValue> gradient, shadow;
  std::optional<double> opacity;               // below 1 only
  bool any_math = false;
};

TextRunStyle read_run_properties(const XmlNode& node, const ThemeColors& colors, const ThemeFonts& fonts);
TextRunStyle merge_run_styles(const TextRunStyle& base, const TextRunStyle& over);
bool is_black_color(std::string_view color, const ThemeColors& colors);
std::string run_color_css(const std::string& color, const ThemeColors& colors);

// Cleans the runs (alpha digits, letter spacing, neighbour merge) in place
// and gives the shared values. Runs are grouped by paragraph.
SharedRunValues share_run_values(std::vector<std::vector<TextRun>*>& paragraphs);

std::string convert_text_run(const TextRun& run, const SharedRunValues& shared, const ThemeColors& colors);
std::string run_markup(const TextRun& run, const SharedRunValues& shared, const ThemeColors& colors);
// \mathrm{d} to d, spaces out, one-character scripts braced.
std::string normalise_tex(std::string_view tex);

}  // namespace pptd::convert::richtext
