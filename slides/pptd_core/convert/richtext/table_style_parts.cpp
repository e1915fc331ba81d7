#include "pptd_core/convert/richtext/table_style_parts.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "base/number.hpp"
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

SaidFill part_fill(const XmlNode& holder, const ThemeColors& colors, const XmlNode* fill_styles) {
  if (const XmlNode* fill = find_child(holder, "fill")) {
    if (find_child(*fill, "noFill")) return {true, std::nullopt};
    if (auto g = convert_gradient_fill(*fill, colors)) return {true, std::move(g)};
    if (auto s = convert_solid_fill(fill->children, colors)) return {true, std::move(s)};
    return {};
  }
  if (const XmlNode* ref = find_child(holder, "fillRef")) {
    const XmlNode* c = color_child(*ref);
    if (auto idx = ref_index(*ref); idx && fill_styles) {
      if (auto styled = theme_fill_style(*fill_styles, *idx, c, colors)) return {true, std::move(styled)};
    }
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

// A colour text as red, green, blue and alpha in 0..1; "$name" through the written theme.
std::optional<std::array<double, 4>> rgba_of(std::string_view text, const ThemeColors& colors) {
  std::string hex(text);
  if (!hex.empty() && hex.front() == '$') {
    const auto& written = written_colors(colors);
    auto it = written.find(hex.substr(1));
    if (it == written.end()) return std::nullopt;
    hex = it->second;
  }
  if ((hex.size() != 7 && hex.size() != 9) || hex.front() != '#') return std::nullopt;
  std::array<double, 4> out{0, 0, 0, 1};
  for (std::size_t i = 0; i < (hex.size() - 1) / 2; ++i) {
    const int hi = base::hexDigitValue(hex[1 + 2 * i]), lo = base::hexDigitValue(hex[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = (hi * 16 + lo) / 255.0;
  }
  return out;
}

std::string hex_of(const std::array<double, 3>& rgb) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "#";
  for (double c : rgb) {
    int v = static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    out += digits[v / 16];
    out += digits[v % 16];
  }
  return out;
}

// A translucent solid fill laid over the table's background: the colours it gives.
YamlValue over(const YamlValue& top, const YamlValue& under, const ThemeColors& colors) {
  const YamlValue* type = top.untagged().find("type");
  const YamlValue* color = top.untagged().find("color");
  if (!type || !color || !type->untagged().is_string() || type->untagged().as_string() != "solid" ||
      !color->untagged().is_string())
    return top;
  auto a = rgba_of(color->untagged().as_string(), colors);
  if (!a || (*a)[3] >= 1) return top;
  auto mix = [&](const YamlValue& c) -> std::optional<YamlValue> {
    if (!c.untagged().is_string()) return std::nullopt;
    auto b = rgba_of(c.untagged().as_string(), colors);
    if (!b) return std::nullopt;
    const double t = (*a)[3];
    return YamlValue::string(hex_of({(*a)[0] * t + (*b)[0] * (1 - t), (*a)[1] * t + (*b)[1] * (1 - t),
                                     (*a)[2] * t + (*b)[2] * (1 - t)}));
  };
  YamlValue out = under;
  YamlValue& m = out.untagged();
  if (YamlValue* c = m.find("color")) {
    auto mixed = mix(*c);
    if (!mixed) return top;
    *c = *mixed;
    return out;
  }
  if (YamlValue* stops = m.find("stops"); stops && stops->untagged().is_sequence()) {
    for (YamlValue& stop : stops->untagged().items()) {
      YamlValue* c = stop.untagged().is_mapping() ? stop.untagged().find("color") : nullptr;
      auto mixed = c ? mix(*c) : std::nullopt;
      if (!mixed) return top;
      *c = *mixed;
    }
    return out;
  }
  return top;
}

// The table's background spans the whole table; a gradient of it, repeated in
// every cell, would stripe the table, so each cell takes its mean colour.
YamlValue flattened(const YamlValue& fill, const ThemeColors& colors) {
  const YamlValue* stops = fill.untagged().find("stops");
  if (!stops || !stops->untagged().is_sequence() || stops->untagged().items().empty()) return fill;
  std::array<double, 3> sum{0, 0, 0};
  std::size_t n = 0;
  for (const YamlValue& stop : stops->untagged().items()) {
    const YamlValue* c = stop.untagged().is_mapping() ? stop.untagged().find("color") : nullptr;
    auto rgba = c && c->untagged().is_string() ? rgba_of(c->untagged().as_string(), colors) : std::nullopt;
    if (!rgba) return fill;
    for (int i = 0; i < 3; ++i) sum[i] += (*rgba)[i];
    ++n;
  }
  return yaml_mapping_of({{"type", YamlValue::string("solid")},
                          {"color", YamlValue::string(hex_of({sum[0] / n, sum[1] / n, sum[2] / n}))}});
}

struct PartContext {
  const ThemeColors& colors;
  const ThemeFonts& fonts;
  const ThemeFormats& formats;
  const XmlNode* fill_styles;
};

void apply_part(const XmlNode* part, const Region& region, const CellPlace& at, const PartContext& ctx,
                StyledCell& out, SaidFill& fill) {
  const ThemeColors& colors = ctx.colors;
  const ThemeFonts& fonts = ctx.fonts;
  const ThemeFormats& formats = ctx.formats;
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
  SaidFill said = part_fill(*cell, colors, ctx.fill_styles);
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
                            const ThemeColors& colors, const ThemeFonts& fonts, const ThemeFormats& formats,
                            const XmlNode* fill_styles) {
  const PartContext ctx{colors, fonts, formats, fill_styles};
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
  apply_part(part("wholeTbl"), whole, at, ctx, out, fill);
  // Bands count from the first row or column that is no header.
  if (flags.band_col && !first_col && !last_col) {
    std::size_t k = at.col - (flags.first_col ? 1 : 0);
    apply_part(part(k % 2 == 0 ? "band1V" : "band2V"), col, at, ctx, out, fill);
  }
  if (flags.band_row && !first_row && !last_row) {
    std::size_t k = at.row - (flags.first_row ? 1 : 0);
    apply_part(part(k % 2 == 0 ? "band1H" : "band2H"), row, at, ctx, out, fill);
  }
  if (first_col) apply_part(part("firstCol"), col, at, ctx, out, fill);
  if (last_col) apply_part(part("lastCol"), col, at, ctx, out, fill);
  if (first_row) apply_part(part("firstRow"), row, at, ctx, out, fill);
  if (last_row) apply_part(part("lastRow"), row, at, ctx, out, fill);
  const Region corner{at.row, at.row + at.row_span, at.col, at.col + at.col_span};
  if (first_row && first_col) apply_part(part("nwCell"), corner, at, ctx, out, fill);
  if (first_row && last_col) apply_part(part("neCell"), corner, at, ctx, out, fill);
  if (last_row && first_col) apply_part(part("swCell"), corner, at, ctx, out, fill);
  if (last_row && last_col) apply_part(part("seCell"), corner, at, ctx, out, fill);
  // The table's background shows where the parts leave a cell unfilled, and
  // through a translucent fill.
  if (const XmlNode* background = part("tblBg")) {
    SaidFill under = part_fill(*background, colors, fill_styles);
    if (under.fill) {
      YamlValue flat = flattened(*under.fill, colors);
      fill.fill = fill.fill ? over(*fill.fill, flat, colors) : std::move(flat);
    }
  }
  out.fill = std::move(fill.fill);
  return out;
}

}  // namespace pptd::convert::richtext
