#include "pptd_core/convert/richtext/tables.hpp"

#include <cctype>
#include <cmath>
#include <string_view>

#include "base/unicode_text.hpp"
#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/shadows.hpp"

namespace pptd::convert::richtext {
namespace {

// The built-in table style that has neither lines nor fills.
constexpr std::string_view kNoGridStyle = "{2D5ABB26-0587-4C30-8999-92F81FD0307C}";

bool flag_exact(std::optional<std::string_view> v) { return v && (*v == "true" || *v == "on" || *v == "1"); }

YamlValue no_border() {
  YamlValue none = YamlValue::mapping();
  none.set("style", YamlValue::string("none"));
  none.set("width", number_value(0));
  return none;
}

// The cell's own sides (top, right, bottom, left): absent when it has no such
// line, null for one that draws nothing.
std::array<std::optional<YamlValue>, 4> own_sides(const XmlNode* props, const ThemeColors& colors) {
  std::array<std::optional<YamlValue>, 4> sides;
  if (!props) return sides;
  const char* names[] = {"lnT", "lnR", "lnB", "lnL"};
  for (int i = 0; i < 4; ++i) {
    if (const XmlNode* line = find_child(*props, names[i])) sides[i] = table_border_side(*line, colors);
  }
  return sides;
}

// The sides as a cell's `border`: none when no side is given.
std::optional<YamlValue> cell_border(const std::array<std::optional<YamlValue>, 4>& given) {
  bool present = false;
  std::array<YamlValue, 4> sides;
  for (int i = 0; i < 4; ++i) {
    if (given[i]) present = true;
    sides[i] = given[i] ? *given[i] : YamlValue::null();
  }
  if (!present) return std::nullopt;
  bool all_null = true;
  for (const auto& s : sides) all_null = all_null && s.is_null();
  // A null border sends the renderer on to the table style; a side of style
  // "none" draws nothing and ends the search.
  if (all_null) return no_border();
  if (sides[0] == sides[1] && sides[0] == sides[2] && sides[0] == sides[3]) return sides[0];
  if (sides[0] == sides[2] && sides[1] == sides[3]) return YamlValue::sequence({sides[0], sides[1]});
  return YamlValue::sequence({sides[0], sides[1], sides[2], sides[3]});
}

bool says_text(const TextRunStyle& s) { return s.color || s.bold || s.italic || s.font_family; }

// Each size over the total; sizes that add up to nothing share the table equally.
YamlValue size_ratios(const std::vector<double>& sizes, double total) {
  YamlValue out = YamlValue::sequence();
  bool usable = std::isfinite(total) && total > 0;
  for (double v : sizes) {
    out.items().push_back(number_value(usable ? v / total : 1.0 / static_cast<double>(sizes.size())));
  }
  return out;
}

// The cell's own margins, [top, right, bottom, left] in points, when any
// differs from the format's 0.1 by 0.05 inch.
std::optional<YamlValue> cell_padding(const XmlNode& props) {
  const char* names[] = {"marT", "marR", "marB", "marL"};
  const double defaults[] = {45720, 91440, 45720, 91440};
  bool own = false;
  std::vector<YamlValue> sides;
  for (int i = 0; i < 4; ++i) {
    double emu = defaults[i];
    if (auto t = node_attr(props, names[i])) {
      if (auto v = parse_decimal(*t); v && std::isfinite(*v) && *v >= 0 && *v != emu) {
        emu = *v;
        own = true;
      }
    }
    sides.push_back(number_value(round_to(emu / 12700, 2)));
  }
  if (!own) return std::nullopt;
  return YamlValue::sequence(std::move(sides));
}

// The sum of the rows' heights in points, when every row gives one. The frame's
// height is where its writer last saw the rows end (grown for the text as its
// fonts measured it); the rows' own heights are the least the renderer grows from.
std::optional<double> rows_height(const XmlNode& frame) {
  const XmlNode* tbl = find_descendant(frame, "tbl");
  if (!tbl) return std::nullopt;
  double total = 0;
  for (const XmlNode* tr : find_children(*tbl, "tr")) {
    auto h = node_attr(*tr, "h");
    auto v = h ? parse_decimal(*h) : std::nullopt;
    if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
    total += *v;
  }
  // Rows too low to give the table a height (on the tenth of a point it is
  // written to) leave the frame's.
  if (!(round_to(total / 12700, 1) > 0)) return std::nullopt;
  return total / 12700;
}

}  // namespace

std::optional<YamlValue> convert_table_cell(const XmlNode& cell, const LinkTargets& links, const ThemeColors& colors,
                                           bool lineless_style, const TextInheritance& defaults,
                                           const StyledCell* styled) {
  if (local_name(cell.name) != "tc") return std::nullopt;
  if (flag_exact(node_attr(cell, "hMerge")) || flag_exact(node_attr(cell, "vMerge"))) return std::nullopt;
  const XmlNode* body = find_child(cell, "txBody");
  if (!body) return std::nullopt;
  std::vector<const XmlNode*> paragraphs;
  for (const XmlNode& c : body->children) paragraphs.push_back(&c);
  TextInheritance inheritance;
  inheritance.theme_fonts = defaults.theme_fonts;
  inheritance.presentation_defaults = defaults.presentation_defaults;
  if (styled && says_text(styled->text)) inheritance.table_cell_style = styled->text;
  TextElementInput input{"cell", {0, 0, 1, 1}, cell, paragraphs, links, colors, inheritance, false, std::nullopt,
                         std::string("#333333")};
  YamlValue element = build_text_element(input);
  const YamlValue* content = element.find("content");
  if (!content || !content->is_mapping()) return std::nullopt;
  YamlValue c = *content;
  auto erase_in_place = [&](std::string_view key) {
    auto& pairs = c.pairs();
    for (auto it = pairs.begin(); it != pairs.end(); ++it)
      if (it->key.is_string() && it->key.as_string() == key) {
        pairs.erase(it);
        return;
      }
  };
  erase_in_place("wrap");
  if (const YamlValue* f = c.find("fontFamily"); f && f->is_string() && f->as_string() == "Times New Roman, Times New Roman")
    erase_in_place("fontFamily");
  const XmlNode* props = find_child(cell, "tcPr");
  if (props) {
    std::optional<std::string> vertical;
    if (auto a = node_attr(*props, "anchor")) {
      if (*a == "t") vertical = "top";
      else if (*a == "b") vertical = "bottom";
      else if (*a == "ctr") vertical = "middle";
    }
    if (vertical) {
      std::string horizontal = "left";
      if (const YamlValue* align = c.find("align");
          align && align->is_sequence() && !align->items().empty() && align->items()[0].is_string())
        horizontal = align->items()[0].as_string();
      c.set("align", YamlValue::sequence({YamlValue::string(horizontal), YamlValue::string(*vertical)}));
    }
  }
  // The renderer centres a cell that names no alignment; the file format puts
  // its text at the top left.
  if (!c.find("align"))
    c.set("align", YamlValue::sequence({YamlValue::string("left"), YamlValue::string("top")}));
  std::optional<YamlValue> fill;
  if (props) {
    fill = convert_gradient_fill(*props, colors);
    if (!fill) fill = convert_solid_fill(props->children, colors);
    if (auto padding = cell_padding(*props)) c.set("padding", *padding);
  }
  // The cell's own fill and lines win over its table style's.
  const bool own_no_fill = props && find_child(*props, "noFill");
  if (!fill && !own_no_fill && styled && styled->fill) fill = styled->fill;
  if (fill) c.set("fill", *fill);
  auto sides = own_sides(props, colors);
  if (styled) {
    for (int i = 0; i < 4; ++i)
      if (!sides[i]) sides[i] = styled->sides[i] ? *styled->sides[i] : YamlValue::null();
  }
  std::optional<YamlValue> border = cell_border(sides);
  // Without lines of its own the cell would get the renderer's black grid;
  // under a table style that draws no lines it must draw none.
  if (!border && lineless_style) border = no_border();
  if (border) c.set("border", *border);
  for (auto [attr, key] : {std::pair<const char*, const char*>{"rowSpan", "rowSpan"}, {"gridSpan", "colSpan"}}) {
    if (auto t = node_attr(cell, attr)) {
      if (auto v = parse_decimal(*t); v && *v > 1) c.set(key, number_value(*v));
    }
  }
  return c;
}

std::optional<YamlValue> convert_table(const XmlNode& frame, const std::array<double, 4>& box,
                                       const LinkTargets& links, const ThemeColors& colors,
                                       const TextInheritance& defaults, const TableStyles& styles) {
  const XmlNode* nv = find_descendant(frame, "cNvPr");
  if (!nv) return std::nullopt;
  auto name = node_attr(*nv, "name");
  if (!name) return std::nullopt;
  const XmlNode* tbl = find_descendant(frame, "tbl");
  if (!tbl) return std::nullopt;
  const XmlNode* grid = find_descendant(*tbl, "tblGrid");
  if (!grid) return std::nullopt;
  std::vector<double> widths;
  double total_w = 0;
  for (const XmlNode* col : find_children(*grid, "gridCol")) {
    auto w = node_attr(*col, "w");
    if (!w) continue;
    if (auto v = parse_decimal(*w)) {
      widths.push_back(*v);
      total_w += *v;
    }
  }
  bool lineless_style = false;
  const XmlNode* style = nullptr;
  const XmlNode* table_props = find_child(*tbl, "tblPr");
  if (const XmlNode* id = table_props ? find_child(*table_props, "tableStyleId") : nullptr) {
    lineless_style = id->text == kNoGridStyle;
    if (styles.lookup && *styles.lookup) style = (*styles.lookup)(base::trimWhiteSpace(id->text));
  }
  const TableStyleFlags flags = read_table_style_flags(table_props);
  static const ThemeFormats kNoFormats;
  const ThemeFormats& formats = styles.formats ? *styles.formats : kNoFormats;
  std::vector<double> heights;
  double total_h = 0;
  std::vector<YamlValue> rows;
  const std::vector<const XmlNode*> trs = find_children(*tbl, "tr");
  for (std::size_t r = 0; r < trs.size(); ++r) {
    const XmlNode* tr = trs[r];
    if (auto h = node_attr(*tr, "h")) {
      if (auto v = parse_decimal(*h)) {
        heights.push_back(*v);
        total_h += *v;
      }
    }
    std::vector<YamlValue> cells;
    std::size_t col = 0;  // every tc, merged ones too, stands in one grid column
    for (const XmlNode& child : tr->children) {
      std::optional<StyledCell> styled;
      if (style && local_name(child.name) == "tc") {
        auto span = [&](std::string_view attr) {
          auto v = node_attr(child, attr);
          auto n = v ? parse_decimal(*v) : std::nullopt;
          return n && *n > 1 && *n < 1e6 ? static_cast<std::size_t>(*n) : std::size_t(1);
        };
        CellPlace place{r, col, span("rowSpan"), span("gridSpan"), trs.size(), std::max(widths.size(), col + 1)};
        styled = style_table_cell(*style, flags, place, colors, defaults.theme_fonts, formats, styles.fill_styles);
      }
      if (local_name(child.name) == "tc") ++col;
      if (auto c = convert_table_cell(child, links, colors, lineless_style, defaults, styled ? &*styled : nullptr))
        cells.push_back(std::move(*c));
    }
    rows.push_back(YamlValue::sequence(std::move(cells)));
  }
  YamlValue table = YamlValue::mapping();
  table.set("elementId", YamlValue::string(std::string(*name)));
  table.set("elementType", YamlValue::string("table"));
  std::vector<YamlValue> bounds;
  for (double b : box) bounds.push_back(number_value(round_to(b, 1)));
  table.set("bounds", YamlValue::sequence(std::move(bounds)));
  table.set("columnWidths", size_ratios(widths, total_w));
  table.set("rowHeights", size_ratios(heights, total_h));
  table.set("rows", YamlValue::sequence(std::move(rows)));
  if (auto shadow = convert_outer_shadow(frame, colors)) table.set("shadow", *shadow);
  return table;
}

std::vector<YamlValue> convert_tables(const std::vector<const XmlNode*>& frames, const LinkTargets& links,
                                      const ThemeColors& colors, const GroupTransformTable& groups,
                                      const TextInheritance& defaults, const TableStyles& styles) {
  std::vector<YamlValue> out;
  GroupLookupCounts counts;
  for (const XmlNode* frame : frames) {
    auto name = shape_name_of(*frame);
    if (!name) continue;
    auto box = read_xfrm(*frame);
    if (!box) continue;
    if (auto h = rows_height(*frame)) box->h = *h;
    Bounds b = apply_group_chain(*box, lookup_group_transforms(groups, counts, *name));
    if (auto table = convert_table(*frame, {b.x, b.y, b.w, b.h}, links, colors, defaults, styles))
      out.push_back(std::move(*table));
  }
  return out;
}

}  // namespace pptd::convert::richtext
