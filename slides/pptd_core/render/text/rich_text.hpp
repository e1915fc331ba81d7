#pragma once
// The rich-text markup of text elements: paragraphs, lists and inline styling
// tags with inline CSS, read into styled runs. Nothing here measures or draws.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pptd::render {

enum class VerticalShift { none, superscript, subscript };

struct RunStyle {
  std::optional<double> letter_spacing;
  std::string font_family;
  std::optional<std::string> color;
  bool color_explicit = false;
  std::optional<std::string> background;
  std::optional<std::string> href;
  bool small_caps = false;
  VerticalShift vertical_shift = VerticalShift::none;
  double font_size = 16.0;
  bool bold = false;
  bool underline = false;
  bool strike = false;
  std::optional<bool> italic;

  bool operator==(const RunStyle&) const = default;
};

struct TextRun {
  RunStyle style;
  std::string text;
};

enum class ListKind { none, ul, ol };

using CssDeclarations = std::map<std::string, std::string>;

struct MarkupParagraph {
  std::vector<TextRun> runs;
  CssDeclarations css;
  ListKind list_kind = ListKind::none;
};

// Never fails: markup the reader cannot take degrades to plain text.
std::vector<MarkupParagraph> parse_rich_text(std::string_view markup, const RunStyle& base);

// Leaves out every "<" and what follows up to and including the next ">"; an
// unterminated "<" drops the rest.
std::string strip_markup_tags(std::string_view text);

void append_run_text(MarkupParagraph& paragraph, std::string_view text, const RunStyle& style,
                     bool merge_allowed);

// "a: b; c: d": names trimmed and lower-cased, values trimmed, last one wins.
CssDeclarations parse_css_declarations(std::string_view text);

// The markup after ampersand and tag repair, before it is read (exposed for tests).
std::string repair_markup(std::string_view markup);

}  // namespace pptd::render
