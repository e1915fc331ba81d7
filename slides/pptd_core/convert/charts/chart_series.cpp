#include "pptd_core/convert/charts/chart_series.hpp"

#include <algorithm>
#include <limits>

#include "base/unicode_text.hpp"
#include "pptd_core/convert/charts/chart_axes.hpp"
#include "pptd_core/convert/charts/chart_convert.hpp"
#include "pptd_core/convert/charts/chart_dates.hpp"
#include "pptd_core/convert/charts/chart_styles.hpp"
#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert::charts {

namespace {

bool is_point_container(std::string_view name) {
  return name == "strCache" || name == "numCache" || name == "strLit" || name == "numLit";
}

// The first cache or literal list below the node, in document order.
const XmlNode* find_point_container(const XmlNode& node) {
  for (const XmlNode& c : node.children) {
    if (is_point_container(local_name(c.name))) return &c;
    if (const XmlNode* found = find_point_container(c)) return found;
  }
  return nullptr;
}

// Where a source's points are: their parent, and the element that holds the
// ptCount and formatCode. Multi-level categories keep the count on the cache
// and their points in one lvl per level, the innermost first.
struct PointContainer {
  const XmlNode* points = nullptr;
  const XmlNode* header = nullptr;
};

PointContainer find_points(const XmlNode& source) {
  if (const XmlNode* c = find_point_container(source)) return {c, c};
  if (const XmlNode* multi = find_descendant(source, "multiLvlStrCache")) {
    if (const XmlNode* level = find_child(*multi, "lvl")) return {level, multi};
  }
  return {};
}

// One optional "+", then only digits, without overflow.
std::optional<std::uint64_t> read_point_index(const XmlNode& pt) {
  auto text = node_attr(pt, "idx");
  if (!text) return std::nullopt;
  std::string_view t = *text;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

bool is_ascii_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void reverse_tail(auto& list) {
  if (list.size() >= 3) std::reverse(list.begin() + 1, list.end());
}

std::string added_column(std::string_view base, std::uint64_t idx, UsedColumnNames& used) {
  std::string name = unique_column_name(base, idx, used);
  used.insert(name);
  return name;
}

// Texts as x values (labels such as "1st Qtr") place the points at 1, 2, 3...,
// as spreadsheets plot them; read as numbers they would all be missing.
std::vector<std::optional<double>> read_x_values(const XmlNode& x_val, PointBudget& budget) {
  const XmlNode* container = find_points(x_val).header;
  const std::string_view kind = container ? local_name(container->name) : std::string_view();
  if (kind != "strCache" && kind != "strLit") return read_point_numbers(x_val, &budget);
  std::vector<std::optional<double>> out(read_point_texts(x_val, &budget).size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = double(i + 1);
  return out;
}

ChartSeriesRecord read_series(const XmlNode& ser, std::string_view type, std::optional<double> axis_id,
                              const ThemeColors& colors, UsedColumnNames& used, PointBudget& budget, bool date1904) {
  ChartSeriesRecord r;
  r.series_type = std::string(type);
  r.value_axis_id = axis_id;
  if (const XmlNode* idx = find_child(ser, "idx")) {
    if (auto v = read_val_number(*idx)) r.idx = saturating_u64(*v);
  }
  const XmlNode* v = nullptr;
  if (const XmlNode* tx = find_child(ser, "tx")) v = find_descendant(*tx, "v");
  r.display_name = v ? v->text : "series-" + std::to_string(r.idx);
  r.column_name = added_column(r.display_name, r.idx, used);
  const bool xy = type == "scatter" || type == "bubble";
  if (xy) {
    r.x_column_name = added_column(r.idx == 0 ? std::string("x") : r.column_name + "_x", r.idx, used);
    if (type == "bubble") {
      r.size_column_name = added_column(r.idx == 0 ? std::string("size") : r.column_name + "_size", r.idx, used);
    }
  }
  if (const XmlNode* cat = find_child(ser, "cat")) r.categories = read_point_texts(*cat, &budget, date1904);
  if (const XmlNode* val = find_child(ser, xy ? "yVal" : "val")) r.values = read_point_numbers(*val, &budget);
  if (type == "radar") {
    reverse_tail(r.categories);
    reverse_tail(r.values);
  }
  if (const XmlNode* x = find_child(ser, "xVal")) r.x_values = read_x_values(*x, budget);
  if (const XmlNode* s = find_child(ser, "bubbleSize")) r.sizes = read_point_numbers(*s, &budget);
  if (const XmlNode* sp_pr = find_child(ser, "spPr")) {
    r.fill = series_fill_value(*sp_pr, colors);
    r.line = convert_chart_line(sp_pr->children, colors);
    if (const XmlNode* ln = find_child(*sp_pr, "ln")) r.line_off = find_child(*ln, "noFill") != nullptr;
  }
  r.data_labels = convert_data_labels(ser, colors);
  if (const XmlNode* smooth = find_child(ser, "smooth")) r.smooth = chart_flag_on(smooth);
  r.marker = convert_marker(ser, colors);
  r.point_fills = read_point_fills(ser, colors);
  if (type == "pie" && r.values.size() <= kMaxAutoSlices) {
    r.slice_fills.resize(r.values.size());
    for (const XmlNode& d : ser.children) {
      if (local_name(d.name) != "dPt") continue;
      const XmlNode* idx = find_child(d, "idx");
      auto at = idx ? read_val_number(*idx) : std::nullopt;
      const XmlNode* sp_pr = find_child(d, "spPr");
      if (!at || !sp_pr || *at < 0 || *at >= double(r.slice_fills.size())) continue;
      if (auto fill = series_fill_value(*sp_pr, colors)) r.slice_fills[std::size_t(*at)] = std::move(*fill);
    }
  }
  return r;
}

YamlValue optional_number(const std::vector<std::optional<double>>& list, std::size_t i) {
  if (i < list.size() && list[i]) return number_value(*list[i]);
  return YamlValue::null();
}

void put_if(YamlValue& m, std::string_view key, const std::optional<YamlValue>& v) {
  if (v) m.set(key, *v);
}

// lineStyle and width from the outline; its colour is not written for line,
// area and radar series.
void put_line_style(YamlValue& m, const std::optional<YamlValue>& line) {
  if (!line) return;
  if (const YamlValue* style = line->find("style")) m.set("lineStyle", *style);
  if (const YamlValue* width = line->find("width")) m.set("width", *width);
}

void put_smooth(YamlValue& m, const std::optional<bool>& smooth) {
  if (smooth) m.set("smooth", YamlValue::boolean(*smooth));
}

}  // namespace

std::string unique_column_name(std::string_view base, std::uint64_t idx, const UsedColumnNames& used) {
  std::string trimmed = base::trimWhiteSpace(base);
  std::string candidate;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    char c = trimmed[i];
    if (is_ascii_letter_or_digit(c) || c == '_' || c == '$') {
      if (i == 0 && c >= '0' && c <= '9') candidate += '_';
      candidate += c;
    } else if (candidate.empty() || candidate.back() != '_') {
      // Every byte of a character outside ASCII lands here, so one such
      // character (or a run of them) gives one "_".
      candidate += '_';
    }
  }
  if (candidate.find_first_not_of('_') == std::string::npos) {
    // idx + 1 counted without wrapping: the largest idx must not come back as "series_0".
    candidate = "series_" + (idx == std::numeric_limits<std::uint64_t>::max() ? std::string("18446744073709551616")
                                                                                : std::to_string(idx + 1));
  }
  if (!used.count(candidate)) return candidate;
  for (std::uint64_t k = 2;; ++k) {
    std::string next = candidate + "_" + std::to_string(k);
    if (!used.count(next)) return next;
  }
}

namespace {

// The points of a data source: the list length and, per point that lands in
// the list, its index and its v element (or none). Length 0 and no points when
// the source has no cache or literal list, or when the budget runs out.
struct PointSlots {
  std::size_t length = 0;
  std::vector<std::pair<std::size_t, const XmlNode*>> points;  // index, pt
  PointContainer container;
};

const XmlNode* value_of(const XmlNode* pt) { return pt ? find_child(*pt, "v") : nullptr; }

PointSlots read_point_slots(const XmlNode& source, PointBudget* budget) {
  PointSlots out;
  out.container = find_points(source);
  const XmlNode* container = out.container.points;
  if (!container) return out;
  std::vector<std::pair<std::uint64_t, const XmlNode*>> points;
  for (const XmlNode& c : container->children) {
    if (local_name(c.name) != "pt") continue;
    points.emplace_back(read_point_index(c).value_or(points.size()), &c);
  }
  std::optional<std::uint64_t> length;
  if (const XmlNode* count = find_child(*out.container.header, "ptCount")) {
    if (auto v = read_val_number(*count)) {
      std::uint64_t n = saturating_u64(*v);
      if (n <= kMaxChartPoints) length = n;
    }
  }
  std::uint64_t given = 0;  // one past the last point the cache holds
  for (const auto& [i, pt] : points) {
    if (i < kMaxChartPoints) given = std::max(given, i + 1);
  }
  if (!length) length = given;
  // Empty slots past the last point cost as much to draw as full ones and show
  // nothing: a short run of them keeps its place on the axis, a long one is cut.
  if (*length > given + kMaxEmptyTailPoints) {
    log_warning(kLogTarget, "chart data: ptCount " + std::to_string(*length) + " with points only to " +
                                std::to_string(given) + ": the " + std::to_string(*length - given - kMaxEmptyTailPoints) +
                                " empty points past " + std::to_string(given + kMaxEmptyTailPoints) + " are left out");
    length = given + kMaxEmptyTailPoints;
  }
  if (budget) {
    if (*length > budget->remaining) {
      budget->exceeded = true;
      return out;
    }
    budget->remaining -= *length;
  }
  out.length = static_cast<std::size_t>(*length);
  for (const auto& [i, pt] : points) {
    if (i < *length) out.points.emplace_back(static_cast<std::size_t>(i), pt);
  }
  return out;
}

// A number cached with a date or time format reads as the date it shows;
// a point's own formatCode wins over the cache's.
std::optional<std::string> date_text(const PointSlots& slots, const XmlNode& pt, const XmlNode* v, bool date1904) {
  if (!v) return std::nullopt;
  std::string_view kind = local_name(slots.container.header->name);
  if (kind != "numCache" && kind != "numLit") return std::nullopt;
  std::optional<std::string_view> code = node_attr(pt, "formatCode");
  if (!code) {
    const XmlNode* f = find_child(*slots.container.header, "formatCode");
    if (!f) return std::nullopt;
    code = f->text;
  }
  auto serial = parse_decimal(v->text);
  if (!serial) return std::nullopt;
  return format_date_serial(*code, *serial, date1904);
}

}  // namespace

std::vector<std::string> read_point_texts(const XmlNode& source, PointBudget* budget, bool date1904) {
  PointSlots slots = read_point_slots(source, budget);
  std::vector<std::string> texts(slots.length);
  // A later point with the same index replaces an earlier one.
  for (const auto& [i, pt] : slots.points) {
    const XmlNode* v = value_of(pt);
    if (auto date = date_text(slots, *pt, v, date1904)) texts[i] = std::move(*date);
    else texts[i] = v ? v->text : std::string();
  }
  return texts;
}

std::vector<std::optional<double>> read_point_numbers(const XmlNode& source, PointBudget* budget) {
  PointSlots slots = read_point_slots(source, budget);
  std::vector<std::optional<double>> out(slots.length);
  for (const auto& [i, pt] : slots.points) {
    const XmlNode* v = value_of(pt);
    out[i] = v && !v->text.empty() ? parse_decimal(v->text) : std::nullopt;
  }
  return out;
}

std::optional<YamlValue> convert_marker(const XmlNode& ser, const ThemeColors& colors) {
  const XmlNode* marker = find_child(ser, "marker");
  if (!marker) return std::nullopt;
  const XmlNode* symbol = find_child(*marker, "symbol");
  std::optional<std::string_view> name;
  if (symbol) name = node_attr(*symbol, "val");
  if (name == std::optional<std::string_view>("none")) return YamlValue::boolean(false);
  std::string shape = "circle";
  if (name == std::optional<std::string_view>("triangle")) shape = "triangle";
  if (name == std::optional<std::string_view>("diamond")) shape = "diamond";
  if (name == std::optional<std::string_view>("square")) shape = "rect";
  YamlValue out = YamlValue::mapping();
  out.set("shape", YamlValue::string(shape));
  if (const XmlNode* size = find_child(*marker, "size")) {
    if (auto v = read_val_number(*size)) out.set("size", number_value(*v));
  }
  if (const XmlNode* sp_pr = find_child(*marker, "spPr")) {
    put_if(out, "fill", series_fill_value(*sp_pr, colors));
    put_if(out, "border", convert_chart_line(sp_pr->children, colors));
  }
  return out;
}

std::vector<YamlValue> read_point_fills(const XmlNode& ser, const ThemeColors& colors) {
  std::vector<std::pair<std::uint64_t, YamlValue>> fills;
  for (const XmlNode& d : ser.children) {
    if (local_name(d.name) != "dPt") continue;
    std::uint64_t index = 0;
    if (const XmlNode* idx = find_child(d, "idx")) {
      if (auto v = read_val_number(*idx)) index = saturating_u64(*v);
    }
    const XmlNode* sp_pr = find_child(d, "spPr");
    if (!sp_pr) continue;
    if (auto fill = series_fill_value(*sp_pr, colors)) fills.emplace_back(index, std::move(*fill));
  }
  std::stable_sort(fills.begin(), fills.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<YamlValue> out;
  out.reserve(fills.size());
  for (auto& [index, fill] : fills) out.push_back(std::move(fill));
  return out;
}

std::optional<std::string> chart_stack_name(const XmlNode& chart_type) {
  const XmlNode* grouping = find_child(chart_type, "grouping");
  if (!grouping) return std::nullopt;
  auto v = node_attr(*grouping, "val");
  if (v == std::optional<std::string_view>("percentStacked")) return "percent";
  if (v == std::optional<std::string_view>("stacked")) return "value";
  return std::nullopt;
}

std::vector<ChartSeriesRecord> collect_chart_series(const std::vector<const XmlNode*>& chart_types,
                                                    const ThemeColors& colors, UsedColumnNames& used,
                                                    PointBudget& budget, bool date1904) {
  std::vector<ChartSeriesRecord> records;
  for (std::size_t g = 0; g < chart_types.size(); ++g) {
    const XmlNode* element = chart_types[g];
    auto type = chart_series_type(local_name(element->name));
    if (!type) continue;
    std::optional<double> axis_id = read_value_axis_id(*element);
    const XmlNode* vary = find_child(*element, "varyColors");
    // Bars, lines and areas stack as their own group says.
    std::optional<std::string> stack;
    if (*type == "bar" || *type == "line" || *type == "area") stack = chart_stack_name(*element);
    // Scatter points are joined unless the chart's style is markers alone.
    bool joined = false;
    if (*type == "scatter") {
      const XmlNode* style = find_child(*element, "scatterStyle");
      auto v = style ? node_attr(*style, "val") : std::nullopt;
      joined = !(v == std::optional<std::string_view>("marker") || v == std::optional<std::string_view>("none"));
    }
    for (const XmlNode& c : element->children) {
      if (local_name(c.name) != "ser") continue;
      records.push_back(read_series(c, *type, axis_id, colors, used, budget, date1904));
      records.back().vary_colors = !vary || chart_flag_on(vary);
      records.back().stack = stack;
      records.back().group = g;
      ChartSeriesRecord& r = records.back();
      // A series' own outline decides: switched off it leaves the markers alone.
      r.scatter_line = joined ? !r.line_off : r.line.has_value();
      if (budget.exceeded) return records;
    }
  }
  // Column names were made in document order, before this sort.
  std::stable_sort(records.begin(), records.end(),
                   [](const ChartSeriesRecord& a, const ChartSeriesRecord& b) { return a.idx < b.idx; });
  return records;
}

std::uint64_t chart_data_cells(const std::vector<ChartSeriesRecord>& records, std::string_view chart_kind) {
  std::uint64_t rows = 0;
  for (const auto& r : records) {
    rows = std::max<std::uint64_t>({rows, r.categories.size(), r.x_values.size(), r.values.size(), r.sizes.size()});
  }
  std::uint64_t per_record = chart_kind == "bubble" ? 3 : chart_kind == "scatter" ? 2 : 1;
  std::uint64_t columns = records.size() * per_record + (per_record == 1 ? 1 : 0);
  return rows * columns;
}

YamlValue build_chart_data(const std::vector<ChartSeriesRecord>& records, std::string_view chart_kind) {
  const bool xy = chart_kind == "scatter" || chart_kind == "bubble";
  const bool bubble = chart_kind == "bubble";
  YamlValue cols = YamlValue::sequence();
  if (xy) {
    for (const auto& r : records) {
      if (r.x_column_name) cols.items().push_back(YamlValue::string(*r.x_column_name));
    }
  } else {
    cols.items().push_back(YamlValue::string("category"));
  }
  for (const auto& r : records) cols.items().push_back(YamlValue::string(r.column_name));
  if (bubble) {
    for (const auto& r : records) {
      if (r.size_column_name) cols.items().push_back(YamlValue::string(*r.size_column_name));
    }
  }
  std::size_t n = 0;
  for (const auto& r : records) {
    n = std::max({n, r.categories.size(), r.x_values.size(), r.values.size(), r.sizes.size()});
  }
  YamlValue rows = YamlValue::sequence();
  rows.items().reserve(n);
  const std::size_t width = xy ? records.size() * (bubble ? 3 : 2) : records.size() + 1;
  static const std::vector<std::string> no_categories;
  const std::vector<std::string>& first = records.empty() ? no_categories : records.front().categories;
  for (std::size_t i = 0; i < n; ++i) {
    YamlValue row = YamlValue::sequence();
    auto& cells = row.items();
    cells.reserve(width);
    if (xy) {
      for (const auto& r : records) cells.push_back(optional_number(r.x_values, i));
      for (const auto& r : records) cells.push_back(optional_number(r.values, i));
      if (bubble) {
        for (const auto& r : records) cells.push_back(optional_number(r.sizes, i));
      }
    } else {
      cells.push_back(YamlValue::string(i < first.size() ? first[i] : std::string()));
      for (const auto& r : records) cells.push_back(optional_number(r.values, i));
    }
    rows.items().push_back(std::move(row));
  }
  YamlValue data = YamlValue::mapping();
  data.set("cols", std::move(cols));
  data.set("rows", std::move(rows));
  return data;
}

YamlValue build_series_mapping(const ChartSeriesRecord& r, const SeriesContext& context) {
  const std::string& type = r.series_type;
  YamlValue m = YamlValue::mapping();
  m.set("type", YamlValue::string(type));
  YamlValue encode = YamlValue::mapping();
  auto column = [](const std::string& name) { return YamlValue::string(name); };
  if (type == "scatter" || type == "bubble") {
    if (r.x_column_name) encode.set("x", column(*r.x_column_name));
    encode.set("y", column(r.column_name));
    if (type == "bubble" && r.size_column_name) encode.set("size", column(*r.size_column_name));
  } else if (type == "pie") {
    encode.set("category", column("category"));
    encode.set("value", column(r.column_name));
  } else if (type == "radar") {
    encode.set("category", column("category"));
    encode.set("y", column(r.column_name));
  } else if (type == "bar" && context.horizontal) {
    encode.set("x", column(r.column_name));
    encode.set("y", column("category"));
  } else {
    encode.set("x", column("category"));
    encode.set("y", column(r.column_name));
  }
  m.set("encode", std::move(encode));
  // A horizontal bar's y column is the categories, so its legend needs the name.
  if (type != "pie" && (r.display_name != r.column_name || (type == "bar" && context.horizontal)))
    m.set("name", YamlValue::string(r.display_name));

  std::optional<YamlValue> auto_color;
  if (r.auto_color) auto_color = YamlValue::string(*r.auto_color);
  if (r.stack) m.set("stack", YamlValue::string(*r.stack));
  if (type == "bar") {
    put_if(m, "fill", r.fill ? r.fill : auto_color);
    put_if(m, "border", r.line);
  } else if (type == "pie") {
    const XmlNode* lead = context.lead;
    if (lead && local_name(lead->name) == "doughnutChart") {
      if (const XmlNode* hole = find_child(*lead, "holeSize")) {
        if (auto h = read_val_number(*hole)) m.set("innerRadius", number_value(*h / 100.0));
      }
    }
    if (lead) {
      // A deck turns its first slice clockwise from 12 o'clock; the page's angle runs
      // counter-clockwise from 3 o'clock. Without an angle the deck starts at 12.
      double first = 0;
      if (const XmlNode* angle = find_child(*lead, "firstSliceAng")) {
        if (auto a = read_val_number(*angle)) first = *a;
      }
      m.set("startAngle", number_value(90 - first));
    }
    if (!r.auto_slice_colors.empty()) {
      // Every slice in point order: its own fill, else its theme colour.
      YamlValue fills = YamlValue::sequence();
      for (std::size_t k = 0; k < r.auto_slice_colors.size(); ++k) {
        if (k < r.slice_fills.size() && r.slice_fills[k]) fills.items().push_back(*r.slice_fills[k]);
        else if (r.auto_slice_colors[k]) fills.items().push_back(YamlValue::string(*r.auto_slice_colors[k]));
        else fills.items().push_back(YamlValue::null());
      }
      m.set("fill", std::move(fills));
    } else if (!r.point_fills.empty()) {
      m.set("fill", YamlValue::sequence(r.point_fills));
    }
    put_if(m, "border", r.line);
  } else if (type == "line") {
    put_smooth(m, r.smooth);
    put_line_style(m, r.line);
    // A line series switched off shows its markers alone.
    if (r.line_off) m.set("width", number_value(0));
    // The line's own colour, else its accent.
    const YamlValue* own = r.line ? r.line->find("color") : nullptr;
    if (own) m.set("lineColor", *own);
    else put_if(m, "lineColor", auto_color);
    put_if(m, "marker", r.marker);
  } else if (type == "area") {
    put_if(m, "areaColor", r.fill ? r.fill : auto_color);
    put_smooth(m, r.smooth);
    put_line_style(m, r.line);
    // Office areas show no markers unless a series asks for them.
    m.set("marker", r.marker ? *r.marker : YamlValue::boolean(false));
  } else if (type == "radar") {
    put_smooth(m, r.smooth);
    put_line_style(m, r.line);
    // The fill as written, else the outline's colour, else its accent.
    const YamlValue* outline = r.line ? r.line->find("color") : nullptr;
    if (r.fill) m.set("lineColor", *r.fill);
    else if (outline) m.set("lineColor", *outline);
    else put_if(m, "lineColor", auto_color);
    put_if(m, "marker", r.marker);
  } else if (type == "scatter" && r.scatter_line) {
    // The outline is the line joining the points, not the markers' border.
    put_smooth(m, r.smooth);
    put_line_style(m, r.line);
    const YamlValue* own = r.line ? r.line->find("color") : nullptr;
    if (own) m.set("lineColor", *own);
    else put_if(m, "lineColor", auto_color);
    put_if(m, "marker", r.marker);
    put_if(m, "fill", r.fill ? r.fill : auto_color);
  } else if (type == "scatter" || type == "bubble") {
    put_if(m, "fill", r.fill ? r.fill : auto_color);
    put_if(m, "border", r.line);
    if (r.marker && r.marker->is_mapping()) m.set("marker", *r.marker);
  }
  put_if(m, "dataLabels", r.data_labels);
  if (context.chart_kind == "combo" && r.value_axis_id && context.right_axis_id &&
      *r.value_axis_id == *context.right_axis_id) {
    m.set("yAxisIndex", number_value(1));
  }
  return m;
}

}  // namespace pptd::convert::charts
