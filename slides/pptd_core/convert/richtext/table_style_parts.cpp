#include "pptd_core/convert/richtext/table_style_parts.hpp"

#include <cctype>

#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert::richtext {
namespace {

bool flag_on(const XmlNode* node, std::string_view name) {
  auto v = node ? node_attr(*node, name) : std::nullopt;
  return v && (*v == "1" || *v == "true" || *v == "on");
}

std::optional<bool> on_off(const XmlNode& node, std::string_view name) {
  auto v = node_attr(node, name);
  if (!v) return std::nullopt;
  if (*v == "on") return true;
  if (*v == "off") return false;
  return std::nullopt;
}

const XmlNode* color_child(const XmlNode& node) {
  for (std::string_view kind : color_element_kinds())
    if (const XmlNode* c = find_child(node, kind)) return c;
  return nullptr;
}

// A style reference's index counted from 1, when it is one.
std::optional<std::size_t> ref_index(const XmlNode& ref) {
  auto v = node_attr(ref, "idx");
  auto n = v ? parse_decimal(*v) : std::nullopt;
  if (!n || !(*n >= 1) || *n > 1e6) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

// One side of a part's tcBdr: an ln, or a line reference into the theme's line styles.
std::optional<YamlValue> part_side(const XmlNode* side, const ThemeColors& colors, const ThemeFormats& formats) {
  if (!side) return std::nullopt;
  if (const XmlNode* ln = find_child(*side, "ln")) return table_border_side(*ln, colors);
  if (const XmlNode* ref = find_child(*side, "lnRef")) {
    auto idx = ref_index(*ref);
    if (!idx || *idx > formats.line_styles.size() || !formats.line_styles[*idx - 1]) return YamlValue::null();
    const ThemeLineStyle& style = *formats.line_styles[*idx - 1];
    std::optional<std::string> color;
    if (const XmlNode* c = color_child(*ref)) color = resolve_color_element(*c, colors);
    if (!color && style.color && *style.color != "$phClr") color = style.color;
    if (!color) return YamlValue::null();
    YamlValue out = YamlValue::mapping();
    out.set("style", YamlValue::string(style.dash));
    out.set("width", number_value(style.width));
    out.set("color", YamlValue::string(*color));
    return out;
  }
  return std::nullopt;
}

// The fill a part's tcStyle (or the table background) says: none said, no fill, or a fill.
struct SaidFill {
  bool said = false;
  std::optional<YamlValue> fill;
};

SaidFill part_fill(const XmlNode& holder, const ThemeColors& colors) {
  if (const XmlNode* fill = find_child(holder, "fill")) {
    if (find_child(*fill, "noFill")) return {true, std::nullopt};
    if (auto g = convert_gradient_fill(*fill, colors)) return {true, std::move(g)};
    if (auto s = convert_solid_fill(fill->children, colors)) return {true, std::move(s)};
    return {};
  }
  if (const XmlNode* ref = find_child(holder, "fillRef")) {
    const XmlNode* c = color_child(*ref);
    auto color = c ? resolve_color_element(*c, colors) : std::nullopt;
    if (!color) return {};
    return {true, yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(*color)}})};
  }
  return {};
}

// A part over the cells of rows [r0, r1) and columns [c0, c1).
struct Region {
  std::size_t r0, r1, c0, c1;
};

void apply_part(const XmlNode* part, const Region& region, const CellPlace& at, const ThemeColors& colors,
                const ThemeFonts& fonts, const ThemeFormats& formats, StyledCell& out, SaidFill& fill) {
  if (!part) return;
  if (const XmlNode* text = find_child(*part, "tcTxStyle")) {
    if (auto b = on_off(*text, "b")) out.text.bold = *b;
    if (auto i = on_off(*text, "i")) out.text.italic = *i;
    const XmlNode* c = color_child(*text);
    const XmlNode* font_ref = find_child(*text, "fontRef");
    if (!c && font_ref) c = color_child(*font_ref);
    if (c) {
      if (auto color = resolve_color_element(*c, colors)) out.text.color = *color;
    }
    // The minor font is what cell text has anyway (with its East Asian partner).
    if (font_ref && node_attr(*font_ref, "idx") == std::optional<std::string_view>("major") && fonts.major_latin)
      out.text.font_family = fonts.major_latin;
    if (const XmlNode* font = find_child(*text, "font")) {
      if (const XmlNode* latin = find_child(*font, "latin")) {
        if (auto face = node_attr(*latin, "typeface"); face && !face->empty()) out.text.font_family = std::string(*face);
      }
    }
  }
  const XmlNode* cell = find_child(*part, "tcStyle");
  if (!cell) return;
  SaidFill said = part_fill(*cell, colors);
  if (said.said) fill = std::move(said);
  const XmlNode* borders = find_child(*cell, "tcBdr");
  if (!borders) return;
  const bool top_edge = at.row == region.r0, bottom_edge = at.row + at.row_span >= region.r1;
  const bool left_edge = at.col == region.c0, right_edge = at.col + at.col_span >= region.c1;
  const char* names[4] = {top_edge ? "top" : "insideH", right_edge ? "right" : "insideV",
                          bottom_edge ? "bottom" : "insideH", left_edge ? "left" : "insideV"};
  for (int i = 0; i < 4; ++i) {
    if (auto side = part_side(find_child(*borders, names[i]), colors, formats)) out.sides[i] = std::move(side);
  }
}

}  // namespace

TableStyleFlags read_table_style_flags(const XmlNode* p) {
  return {flag_on(p, "firstRow"), flag_on(p, "lastRow"), flag_on(p, "firstCol"),
          flag_on(p, "lastCol"),  flag_on(p, "bandRow"), flag_on(p, "bandCol")};
}

YamlValue table_border_side(const XmlNode& line, const ThemeColors& colors) {
  if (find_child(line, "noFill")) return YamlValue::null();
  std::string style = "solid";
  if (const XmlNode* dash = find_child(line, "prstDash")) {
    if (auto val = node_attr(*dash, "val")) {
      std::string lower(*val);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (*val == "solid") style = "solid";
      else if (lower.find("dot") != std::string::npos) style = "dot";
      else style = "dash";
    }
  }
  double width = 1;
  if (auto w = node_attr(line, "w")) width = parse_decimal(*w).value_or(12700) / 12700;
  auto color = resolve_color_below(line, colors);
  if (!color) return YamlValue::null();
  YamlValue side = YamlValue::mapping();
  side.set("style", YamlValue::string(style));
  side.set("width", number_value(width));
  side.set("color", YamlValue::string(*color));
  return side;
}

StyledCell style_table_cell(const XmlNode& style, const TableStyleFlags& flags, const CellPlace& at,
                            const ThemeColors& colors, const ThemeFonts& fonts, const ThemeFormats& formats) {
  StyledCell out;
  SaidFill fill;
  const std::size_t rows = std::max<std::size_t>(at.rows, 1), cols = std::max<std::size_t>(at.cols, 1);
  const Region whole{0, rows, 0, cols};
  const Region row{at.row, at.row + at.row_span, 0, cols};
  const Region col{0, rows, at.col, at.col + at.col_span};
  const bool first_row = flags.first_row && at.row == 0;
  const bool last_row = flags.last_row && at.row + at.row_span >= rows && !first_row;
  const bool first_col = flags.first_col && at.col == 0;
  const bool last_col = flags.last_col && at.col + at.col_span >= cols && !first_col;
  auto part = [&](std::string_view name) { return find_child(style, name); };
  apply_part(part("wholeTbl"), whole, at, colors, fonts, formats, out, fill);
  // Bands count from the first row or column that is no header.
  if (flags.band_col && !first_col && !last_col) {
    std::size_t k = at.col - (flags.first_col ? 1 : 0);
    apply_part(part(k % 2 == 0 ? "band1V" : "band2V"), col, at, colors, fonts, formats, out, fill);
  }
  if (flags.band_row && !first_row && !last_row) {
    std::size_t k = at.row - (flags.first_row ? 1 : 0);
    apply_part(part(k % 2 == 0 ? "band1H" : "band2H"), row, at, colors, fonts, formats, out, fill);
  }
  if (first_col) apply_part(part("firstCol"), col, at, colors, fonts, formats, out, fill);
  if (last_col) apply_part(part("lastCol"), col, at, colors, fonts, formats, out, fill);
  if (first_row) apply_part(part("firstRow"), row, at, colors, fonts, formats, out, fill);
  if (last_row) apply_part(part("lastRow"), row, at, colors, fonts, formats, out, fill);
  const Region corner{at.row, at.row + at.row_span, at.col, at.col + at.col_span};
  if (first_row && first_col) apply_part(part("nwCell"), corner, at, colors, fonts, formats, out, fill);
  if (first_row && last_col) apply_part(part("neCell"), corner, at, colors, fonts, formats, out, fill);
  if (last_row && first_col) apply_part(part("swCell"), corner, at, colors, fonts, formats, out, fill);
  if (last_row && last_col) apply_part(part("seCell"), corner, at, colors, fonts, formats, out, fill);
  // Cells the parts leave unfilled show the table's background.
  if (!fill.fill) {
    if (const XmlNode* background = part("tblBg")) {
      SaidFill under = part_fill(*background, colors);
      if (under.fill) fill = std::move(under);
    }
  }
  out.fill = std::move(fill.fill);
  return out;
}

}  // namespace pptd::convert::richtext
