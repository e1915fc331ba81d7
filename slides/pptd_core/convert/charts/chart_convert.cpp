#include "pptd_core/convert/charts/chart_convert.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pptd_core/convert/charts/chart_axes.hpp"
#include "pptd_core/convert/charts/chart_series.hpp"
#include "pptd_core/convert/charts/chart_styles.hpp"
#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert::charts {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
// The gap width a bar chart has when the file does not set one.
constexpr double kDefaultGapWidth = 56;

std::optional<YamlValue> bar_width(const XmlNode& lead) {
  const XmlNode* gap = find_child(lead, "gapWidth");
  if (!gap) return std::nullopt;
  auto g = read_val_number(*gap);
  if (!g || !(std::fabs(*g - kDefaultGapWidth) > kEpsilon)) return std::nullopt;
  return number_value(100.0 / (std::max(*g, 0.0) + 100.0));
}

// Whether a format code scales by 100: a "%" outside quoted and escaped text.
bool scales_to_percent(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '\\') {
      ++i;
    } else if (code[i] == '"' || code[i] == '\'') {
      const std::size_t close = code.find(code[i], i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (code[i] == '%') {
      return true;
    }
  }
  return false;
}

// Shown value labels of shares read as percentages ("26%", not 0.26262626262626265),
// unless the deck gave a percentage format of its own.
void label_shares_as_percent(YamlValue& labels) {
  const YamlValue* show = labels.find("show");
  if (show && show->is_bool() && !show->as_bool()) return;
  const YamlValue* content = labels.find("content");
  if (content && !(content->is_string() && content->as_string() == "value")) return;
  const YamlValue* code = labels.find("numberFormat");
  if (code && code->is_string() && scales_to_percent(code->as_string())) return;
  labels.set("numberFormat", YamlValue::string("0%"));
}

// The page draws a stack of shares as plain sums, so a percent-stacked group
// carries each point's share of its category's total (of absolute values) in
// that group, and it reaches 100% as it does in the deck.
void use_shares(std::vector<ChartSeriesRecord>& records) {
  std::vector<std::size_t> groups;
  for (const ChartSeriesRecord& r : records) {
    if (r.stack == std::optional<std::string>("percent") &&
        std::find(groups.begin(), groups.end(), r.group) == groups.end())
      groups.push_back(r.group);
  }
  for (std::size_t g : groups) {
    std::vector<double> totals;
    for (const ChartSeriesRecord& r : records) {
      if (r.group != g) continue;
      if (totals.size() < r.values.size()) totals.resize(r.values.size(), 0);
      for (std::size_t i = 0; i < r.values.size(); ++i) {
        if (r.values[i] && std::isfinite(*r.values[i])) totals[i] += std::fabs(*r.values[i]);
      }
    }
    for (ChartSeriesRecord& r : records) {
      if (r.group != g) continue;
      for (std::size_t i = 0; i < r.values.size(); ++i) {
        if (r.values[i] && std::isfinite(*r.values[i]) && totals[i] > 0) *r.values[i] /= totals[i];
      }
      if (r.data_labels) label_shares_as_percent(*r.data_labels);
    }
  }
}

// Office programs title a chart of one named series with the series' name
// unless that automatic title was deleted; the part then holds a title element
// with no text of its own (only its layout and style), or no title element and
// autoTitleDeleted switched off.
std::optional<YamlValue> automatic_title(const XmlNode& chart, const std::vector<ChartSeriesRecord>& records,
                                         const ThemeColors& colors) {
  if (records.size() != 1) return std::nullopt;
  const ChartSeriesRecord& r = records.front();
  if (r.display_name.empty() || r.display_name == "series-" + std::to_string(r.idx)) return std::nullopt;
  const XmlNode* deleted = find_child(chart, "autoTitleDeleted");
  if (deleted && chart_flag_on(deleted)) return std::nullopt;
  const XmlNode* own = find_child(chart, "title");
  if (own ? find_child(*own, "tx") != nullptr : !deleted) return std::nullopt;
  auto style = own ? read_chart_text_style(*own, colors) : std::nullopt;
  if (!style) return YamlValue::string(r.display_name);
  YamlValue out = YamlValue::mapping();
  out.set("text", YamlValue::string(r.display_name));
  for (const YamlPair& p : style->pairs()) out.set(p.key.as_string(), p.value);
  return out;
}

// The colour office suites give the n-th series (or slice) that names none:
// accent1 to accent6, then the six again darker and lighter, round after round.
std::optional<std::string> accent_color(std::uint64_t n, const ThemeColors& colors) {
  static constexpr std::string_view kVariations[] = {
      "",
      "<a:lumMod val=\"60000\"/>",
      "<a:lumMod val=\"80000\"/><a:lumOff val=\"20000\"/>",
      "<a:lumMod val=\"80000\"/>",
      "<a:lumMod val=\"60000\"/><a:lumOff val=\"40000\"/>",
      "<a:lumMod val=\"50000\"/>",
      "<a:lumMod val=\"70000\"/><a:lumOff val=\"30000\"/>",
      "<a:lumMod val=\"70000\"/>",
      "<a:lumMod val=\"50000\"/><a:lumOff val=\"50000\"/>",
  };
  constexpr std::uint64_t kRounds = sizeof(kVariations) / sizeof(kVariations[0]);
  const std::string accent = "accent" + std::to_string(n % 6 + 1);
  if (colors.find(accent) == colors.end()) return std::nullopt;
  const std::string text = "<a:schemeClr xmlns:a=\"a\" val=\"" + accent + "\">" +
                           std::string(kVariations[(n / 6) % kRounds]) + "</a:schemeClr>";
  auto node = parse_xml_part(text);
  return node ? resolve_color_element(*node, colors) : std::nullopt;
}

// The colours a chart style (c:style, 1 to 48) gives series that name none: its
// column of eight is grey (0), the accents in turn (1), or one accent (2 to 7).
struct ChartPalette {
  int column = 1;
  // The i-th of n series (or slices).
  std::optional<std::string> color(std::uint64_t idx, std::size_t i, std::size_t n, const ThemeColors& colors) const {
    if (column == 1) return accent_color(idx, colors);
    // One hue from dark to light across the series, the middle one as it is.
    const double t = n > 1 ? (2.0 * double(i) - double(n - 1)) / double(n + 1) : 0;
    if (column == 0) {
      const int level = int(std::lround(255 * (n > 1 ? 0.3 + 0.5 * double(i) / double(n - 1) : 0.35)));
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02X%02X%02X", level, level, level);
      return std::string(hex);
    }
    const std::string accent = "accent" + std::to_string(column - 1);
    if (colors.find(accent) == colors.end()) return std::nullopt;
    std::string modifier;
    if (t < 0) modifier = "<a:shade val=\"" + std::to_string(std::lround((1 + t) * 100000)) + "\"/>";
    if (t > 0) modifier = "<a:tint val=\"" + std::to_string(std::lround((1 - t) * 100000)) + "\"/>";
    auto node = parse_xml_part("<a:schemeClr xmlns:a=\"a\" val=\"" + accent + "\">" + modifier + "</a:schemeClr>");
    return node ? resolve_color_element(*node, colors) : std::nullopt;
  }
};

ChartPalette chart_palette(const XmlNode& root) {
  ChartPalette palette;
  if (const XmlNode* style = find_child(root, "style")) {
    if (auto v = read_val_number(*style)) {
      double s = *v > 100 ? *v - 100 : *v;  // the 2010 form counts from 101
      if (s >= 1 && s <= 48) palette.column = (int(s) - 1) % 8;
    }
  }
  return palette;
}

void assign_theme_colors(std::vector<ChartSeriesRecord>& records, const ThemeColors& colors,
                         const ChartPalette& palette) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    ChartSeriesRecord& r = records[i];
    r.auto_color = palette.color(r.idx, i, records.size(), colors);
    if (r.series_type != "pie" || r.slice_fills.empty()) continue;
    const std::size_t n = r.slice_fills.size();
    r.auto_slice_colors.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      if (r.vary_colors) {
        r.auto_slice_colors[k] = palette.color(k, k, n, colors);
      } else if (r.fill && r.fill->is_string()) {
        r.auto_slice_colors[k] = r.fill->as_string();
      } else {
        r.auto_slice_colors[k] = r.auto_color;
      }
    }
  }
}

// Bars as thick as the deck sets them: a gap of gapWidth (a share of one bar)
// between categories and an overlap between the bars side by side in one.
void put_bar_gaps(YamlValue& element, const std::vector<const XmlNode*>& chart_types, std::string_view kind,
                  const XmlNode& lead) {
  if (kind == "bar") {
    if (auto width = bar_width(lead)) element.set("barWidth", std::move(*width));
  }
  const XmlNode* bars = nullptr;
  for (const XmlNode* c : chart_types) {
    if (local_name(c->name) == "barChart") {
      bars = c;
      break;
    }
  }
  if (!bars) return;
  const XmlNode* gap_node = find_child(*bars, "gapWidth");
  auto gap = gap_node ? read_val_number(*gap_node) : std::nullopt;
  if (!gap) return;
  auto stacked = chart_stack_name(*bars);
  double k = 1;
  if (!stacked) {
    k = 0;
    for (const XmlNode& c : bars->children) k += local_name(c.name) == "ser";
  }
  if (kind == "bar" && k <= 1) return;  // the bar width says it all
  double overlap = 0;
  if (const XmlNode* o = find_child(*bars, "overlap")) overlap = read_val_number(*o).value_or(0) / 100;
  overlap = std::clamp(overlap, -1.0, 1.0);
  const double g = std::max(*gap, 0.0) / 100;
  k = std::max(k, 1.0);
  element.erase("barWidth");
  element.set("categoryGap", number_value(g / (k - overlap * (k - 1) + g)));
  if (k > 1 && overlap != 0) element.set("barGap", number_value(-overlap));
}

}  // namespace

std::optional<std::string_view> chart_series_type(std::string_view name) {
  // 3-D charts are drawn as their 2-D counterparts.
  if (name == "barChart" || name == "bar3DChart") return "bar";
  if (name == "lineChart" || name == "line3DChart") return "line";
  if (name == "areaChart" || name == "area3DChart") return "area";
  if (name == "pieChart" || name == "doughnutChart" || name == "pie3DChart") return "pie";
  if (name == "radarChart") return "radar";
  if (name == "scatterChart") return "scatter";
  if (name == "bubbleChart") return "bubble";
  return std::nullopt;
}

std::optional<YamlValue> convert_chart(std::string_view chart_text, const ThemeColors& colors) {
  auto root = parse_xml_part(chart_text);
  if (!root) return std::nullopt;
  return convert_chart(*root, colors);
}

std::optional<YamlValue> convert_chart(const XmlNode& root, const ThemeColors& colors) {
  const XmlNode* chart = find_descendant(root, "chart");
  if (!chart) return std::nullopt;
  const XmlNode* plot_area = find_descendant(*chart, "plotArea");
  if (!plot_area) return std::nullopt;

  std::vector<const XmlNode*> chart_types;
  for (const XmlNode& c : plot_area->children) {
    if (chart_series_type(local_name(c.name))) chart_types.push_back(&c);
  }
  if (chart_types.empty()) return std::nullopt;
  const XmlNode& lead = *chart_types.front();
  const std::string_view kind = chart_types.size() > 1 ? "combo" : *chart_series_type(local_name(lead.name));
  bool horizontal = false;
  if (kind == "bar") {
    const XmlNode* dir = find_child(lead, "barDir");
    horizontal = dir && node_attr(*dir, "val") == std::optional<std::string_view>("bar");
  }

  UsedColumnNames used;
  PointBudget budget;
  bool date1904 = false;
  if (const XmlNode* flag = find_child(root, "date1904")) date1904 = chart_flag_on(flag);
  std::vector<ChartSeriesRecord> records = collect_chart_series(chart_types, colors, used, budget, date1904);
  if (records.empty() || budget.exceeded) return std::nullopt;
  if (chart_data_cells(records, kind) > kMaxChartCells) return std::nullopt;
  ChartAxes axes = select_chart_axes(*plot_area, lead, kind, horizontal);
  SeriesContext context{kind, horizontal, &lead, read_right_axis_id(*plot_area)};
  auto is_percent = [](const ChartSeriesRecord& r) { return r.stack == std::optional<std::string>("percent"); };
  const bool percent = std::any_of(records.begin(), records.end(), is_percent);
  if (percent) use_shares(records);
  assign_theme_colors(records, colors, chart_palette(root));
  // Shares are the percent-stacked series' alone: in a chart with other series the
  // chart-wide labels keep the deck's format, and their own labels read as percentages.
  std::optional<YamlValue> labels = convert_data_labels(lead, colors);
  const bool shares_only = std::all_of(records.begin(), records.end(), is_percent);
  if (percent && labels && !shares_only) {
    for (ChartSeriesRecord& r : records) {
      if (is_percent(r) && !r.data_labels) label_shares_as_percent(r.data_labels.emplace(*labels));
    }
  }

  YamlValue element = YamlValue::mapping();
  element.set("elementType", YamlValue::string("chart"));
  element.set("data", build_chart_data(records, kind));
  YamlValue series = YamlValue::sequence();
  series.items().reserve(records.size());
  for (const ChartSeriesRecord& r : records) series.items().push_back(build_series_mapping(r, context));
  element.set("series", std::move(series));

  if (auto x = convert_axis(axes.x, colors)) {
    if (horizontal) x->set("type", YamlValue::string("value"));
    element.set("xAxis", std::move(*x));
  }
  if (auto y = convert_axis(axes.y, colors)) {
    if (horizontal) y->set("type", YamlValue::string("category"));
    if (auto right = convert_axis(axes.right, colors)) {
      element.set("yAxis", YamlValue::sequence({std::move(*y), std::move(*right)}));
    } else {
      element.set("yAxis", std::move(*y));
    }
  }
  put_bar_gaps(element, chart_types, kind, lead);
  auto title = automatic_title(*chart, records, colors);
  if (!title) title = convert_chart_title(*chart, colors);
  if (title) element.set("title", std::move(*title));
  element.set("legend", convert_legend(*chart, colors));
  if (labels) {
    if (percent && shares_only) label_shares_as_percent(*labels);
    element.set("dataLabels", std::move(*labels));
  }
  if (const XmlNode* tx = find_child(root, "txPr")) {
    if (auto face = read_latin_typeface(*tx)) element.set("fontFamily", YamlValue::string(*face));
  }
  if (const XmlNode* sp_pr = find_child(root, "spPr")) {
    if (auto fill = convert_chart_fill(*sp_pr, colors)) element.set("fill", std::move(*fill));
    if (auto border = convert_chart_line(sp_pr->children, colors)) element.set("border", std::move(*border));
  }
  return element;
}

}  // namespace pptd::convert::charts
