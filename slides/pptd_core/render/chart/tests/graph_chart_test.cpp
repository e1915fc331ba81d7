// Graph charts: hierarchical rows, the shared routines, the dispatch with its warnings,
// sankey layering and labels, treemap squarifying, gaps and breadcrumbs, sunburst
// sectors and turned labels, on the recording layer; and one golden per kind.
#include <gtest/gtest.h>

#include <chrono>
#include <numbers>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/graph_chart.hpp"
#include "pptd_core/render/chart/hierarchy.hpp"
#include "pptd_core/render/chart/sankey.hpp"
#include "pptd_core/render/chart/sunburst.hpp"
#include "pptd_core/render/chart/treemap.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "chart_fixture.hpp"

using namespace pptd;
using namespace pptd::render;
using namespace pptd::render::chart;
using namespace pptd::render::chart::testing;

namespace {

struct Table {
  YamlValue data;
  std::vector<std::string> cols;
  std::vector<const YamlValue*> rows;
  explicit Table(const std::string& text) : data(yaml(text)) {
    auto d = read_chart_data(data);
    cols = d->cols;
    rows = d->rows;
  }
};

std::vector<HierNode> hierarchy(const std::string& rows, const std::string& series = "{encode: {category: c, value: v, parent: p}}") {
  Table t("data: {cols: [c, v, p], rows: " + rows + "}");
  return build_hierarchy(t.cols, t.rows, yaml(series), nullptr);
}

// "A(10)[B(5), C(7)]": names, values and children, for comparing forests at a glance.
std::string shape(const std::vector<HierNode>& nodes) {
  std::string out;
  for (const HierNode& n : nodes) {
    if (!out.empty()) out += ", ";
    out += n.name + "(" + plain_chart_number(n.value) + ")";
    if (!n.children.empty()) out += "[" + shape(n.children) + "]";
  }
  return out;
}

std::size_t count_nodes(const std::vector<HierNode>& nodes) {
  std::size_t n = nodes.size();
  for (const HierNode& c : nodes) n += count_nodes(c.children);
  return n;
}

Color solid(const ChartFill& fill) { return std::get<SolidFill>(fill).color; }

}  // namespace

TEST(PptdChartHierarchy, RowCases) {
  struct Case {
    const char* rows;
    const char* want;
  } cases[] = {
      // Its own positive value wins over the children's sum.
      {"[[A, 10, null], [B, 5, A], [C, 7, A]]", "A(10)[B(5), C(7)]"},
      // A parent named only as a parent: no own value, the children's sum.
      {"[[B, 5, A], [C, 7, A]]", "A(12)[B(5), C(7)]"},
      {"[[A, 0, null], [B, 2, A], [C, 3, A], [D, -5, null]]", "A(5)[B(2), C(3)], D(-5)"},
      {"[[A, -1, null], [B, 2, A]]", "A(2)[B(2)]"},
      // A parent equal to the own name is no parent.
      {"[[A, 4, A]]", "A(4)"},
      // Naming each other: neither is a root.
      {"[[A, 1, B], [B, 2, A]]", ""},
      // A under R, B under A, then A under B: the second A is a leaf with its own value.
      {"[[A, 1, R], [B, 2, A], [A, 3, B]]", "R(3)[A(3)[B(2)[A(3)]]]"},
      // Listed under both parents; the last parent decides that X is not a root.
      {"[[X, 1, P], [X, 2, Q]]", "P(2)[X(2)], Q(2)[X(2)]"},
      {"[[A, ' 12.5 ', null], [B, 12 kg, null], [C, '', null], [D, true, null]]", "A(12.5), B(0), C(0), D(0)"},
      // Later rows overwrite the value; unreadable ones leave it.
      {"[[A, 1, null], [A, 2, null], [A, x, null]]", "A(2)"},
      {"[[3, 1, null], ['', 2, null], [null, 3, null], [], [2.5, 1, 3]]", "3(1)[2.5(1)]"},
      // A list as the parent cell: the node hangs under a node with an empty name.
      {"[[A, 1, [x]], [B, 1, {k: v}]]", "(2)[A(1), B(1)]"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(hierarchy(c.rows)), c.want) << c.rows;

  EXPECT_EQ(shape(hierarchy("[[B, 5, A], [C, 7, A], [E, 1, null]]", "{encode: {category: c, value: v, parent: p}, levels: 1}")),
            "A(0), E(1)");
  EXPECT_EQ(shape(hierarchy("[[B, 5, A]]", "{encode: {category: c, value: v, parent: p}, levels: 0}")), "A(5)[B(5)]");
  EXPECT_TRUE(hierarchy("[[A, 1, null]]", "{encode: 3}").empty());
  // No value column: every value 0; no parent column: all roots.
  EXPECT_EQ(shape(hierarchy("[[A, 1, B]]", "{encode: {category: c}}")), "A(0)");
}

TEST(PptdChartHierarchy, FillsDarkenByLevel) {
  const std::string rows = "[[A, 1, null], [B, 1, A], [C, 1, B], [D, 1, C], [E, 1, D], [F, 1, E], [G, 1, null]]";
  auto red = hierarchy(rows, "{encode: {category: c, value: v, parent: p}, fill: ['#FF0000']}");
  ASSERT_EQ(red.size(), 2u);
  expect_color(solid(red[0].fill), rgb(255, 0, 0));
  expect_color(solid(red[1].fill), rgb(255, 0, 0));
  const HierNode* n = &red[0];
  const int want[] = {204, 153, 102, 51, 0};
  for (int level : want) {
    ASSERT_EQ(n->children.size(), 1u);
    n = &n->children[0];
    expect_color(solid(n->fill), rgb(level, 0, 0));
  }
  auto listed = hierarchy(rows, "{encode: {category: c, value: v, parent: p}, fill: [['#FF0000', '#00FF00']]}");
  expect_color(solid(listed[0].fill), rgb(255, 0, 0));
  expect_color(solid(listed[0].children[0].fill), rgb(0, 255, 0));
  expect_color(solid(listed[0].children[0].children[0].fill), rgb(0, 204, 0));
  // A mapping: the same gradient everywhere.
  auto gradient = hierarchy(rows, "{encode: {category: c, value: v, parent: p}, fill: {type: gradient, "
                                  "stops: [{color: '#000000', position: 0}, {color: '#ffffff', position: 1}]}}");
  EXPECT_EQ(gradient[0].children[0].children[0].fill, gradient[0].fill);
  EXPECT_TRUE(std::holds_alternative<LinearFill>(gradient[1].fill));
  // Palette by root, unparsable texts fall back to it; a single colour text darkens too.
  auto fallback = hierarchy(rows, "{encode: {category: c, value: v, parent: p}, fill: [nope]}");
  expect_color(solid(fallback[1].fill), chart_palette_color(1, nullptr));
  auto single = hierarchy(rows, "{encode: {category: c, value: v, parent: p}, fill: '#0000FF'}");
  expect_color(solid(single[0].children[0].fill), rgb(0, 0, 204));
  auto empty = hierarchy(rows, "{encode: {category: c, value: v, parent: p}, fill: []}");
  expect_color(solid(empty[0].children[0].fill), chart_palette_color(0, nullptr));
  // Hue and alpha survive darkening: a half-transparent orange one level down.
  auto orange = darken_by_level(yaml("'#FF800080'"), 1, nullptr);
  ASSERT_TRUE(orange);
  expect_color(*orange, rgb(204, 102, 0, 128 / 255.0f), 1.5f / 255);
}

TEST(PptdChartHierarchy, LabelText) {
  const DataLabelOptions plain;
  EXPECT_EQ(node_label_text("name", "A", plain, 3), "A");
  EXPECT_EQ(node_label_text("category", "A", plain, 3), "A");
  EXPECT_EQ(node_label_text("value", "A", plain, 12), "12");
  EXPECT_EQ(node_label_text("value", "A", plain, 12.5), "12.5");
  DataLabelOptions formatted;
  formatted.number_format = parse_number_format("0.0");
  EXPECT_EQ(node_label_text("value", "A", formatted, 12), "12.0");
}

TEST(PptdChartHierarchy, LargeTablesKeepEveryNodeInLinearWork) {
  const std::string series = "{encode: {category: c, value: v, parent: p}}";
  // 100,000 rows of one tree: every record becomes a node, every leaf keeps its share.
  std::string wide = "[[R, null, null]";
  for (int g = 0; g < 1000; ++g) {
    wide += ", [g" + std::to_string(g) + ", null, R]";
    for (int k = 0; k < 99; ++k) wide += ", [g" + std::to_string(g) + "k" + std::to_string(k) + ", 1, g" + std::to_string(g) + "]";
  }
  wide += "]";
  Table wide_table("data: {cols: [c, v, p], rows: " + wide + "}");
  auto start = std::chrono::steady_clock::now();
  auto forest = build_hierarchy(wide_table.cols, wide_table.rows, yaml(series), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_EQ(forest.size(), 1u);
  EXPECT_EQ(count_nodes(forest), 100001u);
  EXPECT_EQ(forest[0].value, 99000);
  EXPECT_EQ(forest[0].children.size(), 1000u);
  EXPECT_EQ(forest[0].children.back().children.size(), 99u);

  // A chain of 100,000 rows: nesting stops at the deepest level kept, whose node
  // carries the rest of the chain's value; nothing overflows the stack.
  pptd::render::testing::CollectingLogger::install().take();
  std::string chain = "[n0, null, null]";
  for (int i = 1; i < 100000; ++i) {
    chain += ", [n" + std::to_string(i) + ", " + (i == 99999 ? "7" : "null") + ", n" + std::to_string(i - 1) + "]";
  }
  Table chain_table("data: {cols: [c, v, p], rows: [" + chain + "]}");
  start = std::chrono::steady_clock::now();
  auto deep = build_hierarchy(chain_table.cols, chain_table.rows, yaml(series), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(hierarchy_depth(deep), kMaxHierarchyDepth);
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep[0].value, 7);
  EXPECT_EQ(pptd::render::testing::CollectingLogger::install().take(),
            std::vector<std::string>{"chart 层级数据过深或重复引用过多，部分子树按整体绘制"});
  // Both layouts draw a chain folded below the deepest level.
  std::string short_chain = "[n0, null, null]";
  for (int i = 1; i < 3000; ++i) short_chain += ", [n" + std::to_string(i) + ", 1, n" + std::to_string(i - 1) + "]";
  for (const char* type : {"treemap", "sunburst"}) {
    ChartRun run(std::string("bounds: [0, 0, 400, 300]\nseries: [{type: ") + type +
                 ", encode: {category: c, value: v, parent: p}}]\ndata: {cols: [c, v, p], rows: [" + short_chain + "]}");
    EXPECT_FALSE(run.canvas.calls().empty()) << type;
  }

  // 60 levels of two categories, each named under both categories of the level above:
  // built in full the forest would double per level. It stays within a budget linear
  // in the rows, and the folded subtrees keep their values (2^59 at the roots).
  std::string ladder = "[[L0a, null, null], [L0b, null, null]";
  for (int level = 1; level < 60; ++level) {
    for (const char* c : {"a", "b"}) {
      for (const char* p : {"a", "b"}) {
        ladder += ", [L" + std::to_string(level) + c + ", " + (level == 59 ? "1" : "null") + ", L" +
                  std::to_string(level - 1) + p + "]";
      }
    }
  }
  ladder += "]";
  start = std::chrono::steady_clock::now();
  auto folded = hierarchy(ladder, series);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_LE(count_nodes(folded), 2 * (2u * 120 + 238));
  ASSERT_EQ(folded.size(), 2u);
  EXPECT_EQ(folded[0].value, std::ldexp(1.0, 59));
  EXPECT_EQ(folded[1].value, std::ldexp(1.0, 59));
}

TEST(PptdChartGraphShared, CellsBordersDashesAndPaints) {
  const YamlValue cells = yaml("[42, 42.0, -3, 0.1, 1e21, [1], true, 'x ', null, !t 5, 2.5e-7]");
  const char* want[] = {"42", "42", "-3", "0.1", "1000000000000000000000", "", "true", "x ", "", "", "0.00000025"};
  for (std::size_t i = 0; i < cells.items().size(); ++i) {
    EXPECT_EQ(yaml_scalar_to_string(&cells.items()[i]), want[i]) << i;
  }
  EXPECT_EQ(yaml_scalar_to_string(nullptr), "");

  const GraphBorder b = read_graph_border(yaml("{border: {width: 2}}"), nullptr);
  expect_color(b.color, rgb(255, 255, 255));
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.style, "solid");
  expect_color(read_graph_border(yaml("{border: {color: nope, style: ''}}"), nullptr).color, rgb(255, 255, 255));
  EXPECT_EQ(read_graph_border(yaml("{border: {style: ''}}"), nullptr).style, "");
  EXPECT_EQ(read_graph_border(yaml("{border: 3}"), nullptr).width, 1);

  EXPECT_FALSE(border_dash("dot", 0));
  EXPECT_EQ(border_dash("dot", 1)->intervals, (std::vector<float>{1, 1}));
  EXPECT_EQ(border_dash("dash", 2)->intervals, (std::vector<float>{8, 4}));
  EXPECT_FALSE(border_dash("solid", 2));
  EXPECT_FALSE(border_dash("dash", -1));

  const std::vector<ChartGradientStop> stops{{-0.2f, rgb(0, 0, 0)}, {1.7f, rgb(255, 255, 255)}};
  auto at45 = chart_fill_shader(LinearFill{stops, 45}, 100, 50);
  ASSERT_TRUE(at45);
  const auto& g = std::get<LinearGradient>(at45->shader.kind);
  expect_point(g.start, 15, 7.5);
  expect_point(g.end, 85, 42.5);
  EXPECT_EQ(g.stops[0].position, 0);
  EXPECT_EQ(g.stops[1].position, 1);
  auto radial = chart_fill_shader(RadialFill{stops}, 100, 50);
  ASSERT_TRUE(radial);
  EXPECT_EQ(std::get<RadialGradient>(radial->shader.kind).end_radius, 25);
  EXPECT_FALSE(chart_fill_shader(LinearFill{{}, 0}, 10, 10));

  RecordingCanvas canvas(100, 100);
  fill_box_paint(canvas, Transform::scale(2, 2), LinearFill{stops, 0}, 10, 20, 30, 40);
  fill_box_paint(canvas, {}, SolidFill{rgb(1, 2, 3)}, 0, 0, 0, 5);
  fill_box_paint(canvas, {}, SolidFill{rgb(1, 2, 3)}, 0, 0, INFINITY, 5);
  ASSERT_EQ(canvas.calls().size(), 1u);
  expect_rect(layer_bounds(canvas.calls()[0]), 20, 40, 60, 80);
  // The gradient is laid out over the box, not the layer.
  expect_point(std::get<LinearGradient>(canvas.calls()[0].paint->shader.kind).end, 30, 20);
}

namespace {
const std::string kBox = "bounds: [0, 0, 400, 300]\n";
const Color kLink = rgb(134, 135, 140, 0.2f);
}  // namespace

TEST(PptdChartGraph, DispatchTitleBorderAndWarnings) {
  struct Case {
    const char* element;
    std::vector<std::string> warnings;
  } cases[] = {
      {"series: [{type: sankey}]", {"chart graph 缺少 data，跳过"}},
      {"series: [{type: sankey}]\ndata: {cols: [1, 2], rows: [[a, b]]}", {"chart graph 数据不完整，跳过"}},
      {"series: [{type: sankey}]\ndata: {cols: [s], rows: []}", {"chart graph 数据不完整，跳过"}},
      {"series: [{type: sankey}]\ndata: {cols: [s], rows: [[a]]}", {"chart sankey 无有效节点/边，跳过"}},
      {"series: [{type: treemap, encode: {category: x}}]\ndata: {cols: [s], rows: [[a]]}",
       {"chart treemap 无有效节点，跳过"}},
      {"series: [{type: sunburst}]\ndata: {cols: [s], rows: [[a]]}", {"chart sunburst 无有效节点，跳过"}},
      {"series: [{type: sunburst, encode: {category: s}}]\ndata: {cols: [s], rows: [[a]]}",
       {"chart sunburst 值总和为 0，跳过"}},
      {"legend: {show: true}\nseries: [{type: sankey, encode: {source: s, target: t}}]\n"
       "data: {cols: [s, t], rows: [[a, b]]}",
       {"chart graph 显式 legend 暂未实现，跳过 legend"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ChartRun(kBox + c.element).warnings, c.warnings) << c.element;

  // The first graph series is drawn: a treemap, no sankey ribbons.
  ChartRun both(kBox + "series: [{type: treemap, encode: {category: s, value: v}}, {type: sankey, "
                       "encode: {source: s, target: t, flow: v}}]\n"
                       "data: {cols: [s, t, v], rows: [[a, b, 1]]}");
  EXPECT_TRUE(both.fills_of(kLink).empty());
  EXPECT_EQ(both.fills_of(rgb(1, 1, 1)).size(), 0u);
  EXPECT_FALSE(both.fills_of(Color{1, 1, 1, 1}).empty());

  // Title over the chart, border: dashes 4 and 2 per unit of width.
  ChartRun titled(kBox + "title: Flows\nborder: {color: '#333333', width: 2, style: dash}\n"
                         "series: [{type: sankey, encode: {source: s, target: t, flow: v}}]\n"
                         "data: {cols: [s, t, v], rows: [[a, b, 1]]}");
  ASSERT_FALSE(titled.engine.drawn.empty());
  EXPECT_EQ(titled.engine.drawn.back().text, "Flows");
  expect_point(titled.engine.drawn.back().origin(), 200 - 0.5f * 5 * 18 * 0.5f, 13);
  ASSERT_EQ(titled.strokes().size(), 1u);
  EXPECT_EQ(titled.strokes()[0]->stroke->dash->intervals, (std::vector<float>{8, 4}));

  ChartRun blank(kBox + "title: '   '\nseries: [{type: sankey, encode: {source: s, target: t}}]\n"
                        "data: {cols: [s, t], rows: [[a, b]]}");
  EXPECT_TRUE(blank.engine.drawn.empty());
  // Nothing at all for an empty box, nor for a chart without a graph series type.
  ChartRun flat("bounds: [0, 0, 0, 300]\nseries: [{type: sankey}]");
  EXPECT_TRUE(flat.canvas.calls().empty());
  EXPECT_TRUE(flat.warnings.empty());
}

TEST(PptdChartSankey, DepthsValuesAndLabelSides) {
  ChartRun run(kBox + "dataLabels: {}\nseries: [{type: sankey, encode: {source: s, target: t, flow: v}}]\n"
                      "data: {cols: [s, t, v], rows: [[A, B, 10], [A, C, 5], [B, C, 5]]}");
  Table t("data: {cols: [s, t, v], rows: [[A, B, 10], [A, C, 5], [B, C, 5]]}");
  auto layout = layout_sankey(yaml("{encode: {source: s, target: t, flow: v}}"), t.cols, t.rows, 400, 300, nullptr);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->nodes.size(), 3u);
  const double want_value[] = {15, 10, 10};
  const std::size_t want_depth[] = {0, 1, 2};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(layout->nodes[i].name, std::string(1, char('A' + i)));
    EXPECT_EQ(layout->nodes[i].value, want_value[i]);
    EXPECT_EQ(layout->nodes[i].depth, want_depth[i]);
    EXPECT_EQ(layout->nodes[i].x, 140.0 * double(i));
  }
  // Every column fits 0.9·h = 270: the tallest (A alone, 15) sets the scale 18.
  EXPECT_NEAR(layout->nodes[0].height, 270, 1e-9);
  // Labels: A and B right of their nodes, the sink C left of it (text 6 wide).
  ASSERT_EQ(run.engine.drawn.size(), 3u);
  EXPECT_NEAR(run.engine.find("A")->origin().x, 20 + 20 + 5, 1e-3);
  EXPECT_NEAR(run.engine.find("B")->origin().x, 20 + 140 + 20 + 5, 1e-3);
  EXPECT_NEAR(run.engine.find("C")->origin().x, 20 + 280 - 5 - 6, 1e-3);
  const auto& c = layout->nodes[2];
  EXPECT_NEAR(run.engine.find("C")->origin().y, 15 + c.y + c.height / 2 - 6 + 0.42, 1e-3);
  // Three ribbons under the nodes, each as thick as its flow.
  EXPECT_EQ(run.fills_of(kLink).size(), 3u);
  EXPECT_TRUE(run.warnings.empty());
}

TEST(PptdChartSankey, AlignmentNamesFlowsAndCycles) {
  Table t("data: {cols: [s, t, v], rows: [[A, B, 10], [B, C, 10], [A, D, 5]]}");
  auto depth_of_d = [&](const char* align) {
    auto l = layout_sankey(yaml(std::string("{encode: {source: s, target: t, flow: v}") + align + "}"), t.cols,
                           t.rows, 400, 300, nullptr);
    for (const auto& n : l->nodes) {
      if (n.name == "D") return n.depth;
    }
    return std::size_t(99);
  };
  EXPECT_EQ(depth_of_d(""), 2u);
  EXPECT_EQ(depth_of_d(", nodeAlign: justify"), 2u);
  EXPECT_EQ(depth_of_d(", nodeAlign: other"), 2u);
  EXPECT_EQ(depth_of_d(", nodeAlign: right"), 2u);
  EXPECT_EQ(depth_of_d(", nodeAlign: left"), 1u);
  auto right = layout_sankey(yaml("{encode: {source: s, target: t, flow: v}, nodeAlign: right}"), t.cols, t.rows, 400,
                             300, nullptr);
  // Node order A, B, D, C (first in, first out).
  std::vector<std::string> names;
  std::vector<double> downstream;
  for (const auto& n : right->nodes) {
    names.push_back(n.name);
    downstream.push_back(n.downstream);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "D", "C"}));
  EXPECT_EQ(downstream, (std::vector<double>{2, 1, 0, 0}));

  // Cells as names; flows from text.
  Table named("data: {cols: [s, t, v], rows: [[3.0, 2.5, ' 12.5 '], [true, 3.0, abc], ['', x, 1], [x]]}");
  auto l = layout_sankey(yaml("{encode: {source: s, target: t, flow: v}}"), named.cols, named.rows, 400, 300, nullptr);
  ASSERT_EQ(l->nodes.size(), 3u);
  EXPECT_EQ(l->nodes[0].name, "true");
  EXPECT_EQ(l->nodes[1].name, "3");
  EXPECT_EQ(l->nodes[2].name, "2.5");
  EXPECT_EQ(l->edges[0].value, 12.5);
  EXPECT_EQ(l->edges[1].value, 0);

  // No flow column: every value 0, no relaxation, ky 1, unfilled nodes, 1-unit ribbons.
  ChartRun flat(kBox + "series: [{type: sankey, encode: {source: s, target: t}}]\n"
                       "data: {cols: [s, t], rows: [[A, B], [B, C]]}");
  const auto ribbons = flat.fills_of(kLink);
  ASSERT_EQ(ribbons.size(), 2u);
  expect_rect(layer_bounds(*ribbons[0]), 20 + 20, 15, 140 - 20, 1);
  EXPECT_EQ(flat.fills().size(), 2u);

  // A cycle: one warning, first-appearance order, nothing layered.
  ChartRun cyclic(kBox + "series: [{type: sankey, encode: {source: s, target: t, flow: v}}]\n"
                         "data: {cols: [s, t, v], rows: [[A, B, 1], [B, A, 2]]}");
  EXPECT_EQ(cyclic.warnings, std::vector<std::string>{"chart sankey 数据存在环，布局可能异常"});
  Table cycle("data: {cols: [s, t, v], rows: [[B, A, 1], [A, B, 2]]}");
  auto c = layout_sankey(yaml("{encode: {source: s, target: t, flow: v}, nodeAlign: right}"), cycle.cols, cycle.rows,
                         400, 300, nullptr);
  ASSERT_TRUE(c && c->cyclic);
  EXPECT_EQ(c->nodes[0].name, "B");
  for (const auto& n : c->nodes) {
    EXPECT_EQ(n.width, 0);
    EXPECT_LT(n.downstream, 2);  // the walk stops after as many passes as nodes
  }
}

TEST(PptdChartSankey, FillsAndBorders) {
  const std::string data = "data: {cols: [s, t, v], rows: [[A, B, 1], [B, C, 1], [C, D, 1]]}\n";
  auto node_colours = [&](const std::string& series) {
    Table t(data);
    auto l = layout_sankey(yaml(series), t.cols, t.rows, 400, 300, nullptr);
    std::vector<Color> out;
    for (const auto& n : l->nodes) out.push_back(solid(n.fill));
    return out;
  };
  auto alternate = node_colours("{encode: {source: s, target: t, flow: v}, fill: ['#FF0000', '#0000FF']}");
  expect_color(alternate[0], rgb(255, 0, 0));
  expect_color(alternate[1], rgb(0, 0, 255));
  expect_color(alternate[2], rgb(255, 0, 0));
  auto named = node_colours("{encode: {source: s, target: t, flow: v}, fill: {A: '#FF0000'}}");
  expect_color(named[0], rgb(255, 0, 0));
  expect_color(named[1], chart_palette_color(1, nullptr));
  auto everywhere = node_colours("{encode: {source: s, target: t, flow: v}, fill: {type: solid, color: '#00FF00'}}");
  expect_color(everywhere[3], rgb(0, 255, 0));

  EXPECT_TRUE(ChartRun(kBox + data + "series: [{type: sankey, encode: {source: s, target: t, flow: v}}]")
                  .strokes()
                  .empty());
  EXPECT_TRUE(ChartRun(kBox + data + "series: [{type: sankey, encode: {source: s, target: t, flow: v}, "
                                     "border: {width: 0}}]")
                  .strokes()
                  .empty());
  ChartRun dotted(kBox + data + "series: [{type: sankey, encode: {source: s, target: t, flow: v}, "
                                "border: {style: dot, color: '#000000'}}]");
  ASSERT_EQ(dotted.strokes().size(), 4u);
  EXPECT_EQ(dotted.strokes()[0]->stroke->dash->intervals, (std::vector<float>{1, 1}));
  expect_color(std::get<Color>(dotted.strokes()[0]->paint->shader.kind), rgb(0, 0, 0));
  // Labels only with `dataLabels`, and not with show: false.
  EXPECT_TRUE(ChartRun(kBox + data + "series: [{type: sankey, encode: {source: s, target: t, flow: v}}]")
                  .engine.drawn.empty());
  EXPECT_TRUE(ChartRun(kBox + data + "dataLabels: {show: false}\n"
                                     "series: [{type: sankey, encode: {source: s, target: t, flow: v}}]")
                  .engine.drawn.empty());
}

TEST(PptdChartSankey, ResolveCollisions) {
  std::vector<SankeyNode> nodes(3);
  nodes[0].y = 5, nodes[0].height = 10;
  nodes[1].y = 0, nodes[1].height = 10;
  nodes[2].y = 50, nodes[2].height = 40;
  std::vector<std::vector<std::size_t>> columns{{0, 1, 2}};
  // Down: 1 at 0, 0 at 18, 2 at 50; then 2 ends at 90 > extent 60: up by 30, and the
  // nodes above it follow.
  resolve_collisions(nodes, columns, 8, 60);
  EXPECT_EQ(columns[0], (std::vector<std::size_t>{1, 0, 2}));
  EXPECT_EQ(nodes[2].y, 20);
  EXPECT_EQ(nodes[0].y, 2);
  EXPECT_EQ(nodes[1].y, -16);  // not clamped at the top
}

namespace {

HierNode leaf(const std::string& name, double value) {
  HierNode n;
  n.name = name;
  n.value = value;
  return n;
}

HierNode holder(std::vector<HierNode> children, double w, double h) {
  HierNode n;
  n.children = std::move(children);
  n.width = w;
  n.height = h;
  n.area = w * h;
  return n;
}

const std::string kTreemap = "series: [{type: treemap, encode: {category: c, value: v, parent: p}";

}  // namespace

TEST(PptdChartTreemap, OrderMinimumAreaAndRows) {
  HierNode three = holder({leaf("a", 6), leaf("b", 6), leaf("c", 4)}, 360, 200);
  layout_treemap(three, 0, 0);
  ASSERT_EQ(three.children.size(), 3u);
  EXPECT_EQ(three.children[0].name, "b");
  EXPECT_EQ(three.children[1].name, "a");
  EXPECT_EQ(three.children[2].name, "c");

  // 9.9 square points is below the smallest kept area: dropped, and no longer counted.
  HierNode small = holder({leaf("big", 90.1), leaf("small", 9.9)}, 10, 10);
  layout_treemap(small, 0, 0);
  ASSERT_EQ(small.children.size(), 1u);
  EXPECT_NEAR(small.children[0].area, 100, 1e-9);
  expect_rect({float(small.children[0].x), float(small.children[0].y), float(small.children[0].width),
               float(small.children[0].height)},
              0, 0, 10, 10);

  // Two equal children of a 360 × 200 box: one row across the height, then the rest.
  HierNode two = holder({leaf("a", 1), leaf("b", 1)}, 360, 200);
  layout_treemap(two, 0, 0);
  EXPECT_EQ(two.children[0].name, "b");
  EXPECT_EQ(two.children[0].width, 180);
  EXPECT_EQ(two.children[0].height, 200);
  EXPECT_EQ(two.children[1].x, 180);

  // Zero sum: no children, drawn as a leaf. NaN values finish too.
  HierNode zero = holder({leaf("a", 0), leaf("b", 0)}, 100, 100);
  layout_treemap(zero, 0, 0);
  EXPECT_TRUE(zero.children.empty());
  HierNode odd = holder({leaf("a", std::nan("")), leaf("b", 1), leaf("c", 2)}, 100, 100);
  layout_treemap(odd, 0, 0);
  EXPECT_EQ(odd.children.size(), 3u);

  // Long child lists sort by merge with the same order; the zeros are below the
  // smallest area and dropped.
  std::vector<HierNode> many;
  for (int i = 0; i < 30; ++i) many.push_back(leaf(std::to_string(i), i % 3));
  HierNode big = holder(std::move(many), 1000, 1000);
  layout_treemap(big, 0, 0);
  EXPECT_EQ(big.children[0].name, "29");
  EXPECT_EQ(big.children[1].name, "26");
  EXPECT_EQ(big.children.size(), 20u);
  EXPECT_EQ(big.children.back().name, "1");
}

TEST(PptdChartTreemap, GapsLabelsAndBreadcrumb) {
  // Border width 2: side by side leaves 4 apart; a root's children inset 4 from its edge.
  ChartRun pair(kBox + kTreemap + ", border: {width: 2, color: '#000000'}}]\n"
                                  "data: {cols: [c, v, p], rows: [[a, 1, null], [b, 1, null]]}");
  const auto blue = pair.fills_of(chart_palette_color(1, nullptr));
  const auto first = pair.fills_of(chart_palette_color(0, nullptr));
  ASSERT_EQ(blue.size(), 1u);
  ASSERT_EQ(first.size(), 1u);
  expect_rect(layer_bounds(*blue[0]), 20 + 2, 50 + 2, 176, 196);
  expect_rect(layer_bounds(*first[0]), 20 + 182, 50 + 2, 176, 196);
  EXPECT_EQ(pair.fills_of(rgb(0, 0, 0)).size(), 2u);

  ChartRun nested(kBox + "dataLabels: {}\n" + kTreemap + ", border: {width: 2}}]\n"
                  "data: {cols: [c, v, p], rows: [[R, null, null], [X, 3, R], [Y, 1, R]]}");
  // The white plot, then gaps in white.
  expect_rect(layer_bounds(*nested.fills()[0]), 20, 50, 360, 200);
  const auto x = nested.fills_of(chart_palette_color(0, nullptr));
  ASSERT_EQ(x.size(), 2u);
  expect_rect(layer_bounds(*x[0]), 20 + 4, 50 + 4, float(52332.0 / 196) - 4, 192, 1e-2f);
  // Leaf labels in white at the inner box's centre; the breadcrumb names R and X.
  ASSERT_TRUE(nested.engine.find("X"));
  ASSERT_TRUE(nested.engine.find("Y"));
  EXPECT_EQ(nested.engine.find("X")->attrs.argb, 0xffffffffu);
  EXPECT_EQ(treemap_breadcrumb_items({}, 400, 300), std::vector<std::string>{""});
  const auto crumbs = nested.fills_of(rgb(232, 235, 240));
  ASSERT_EQ(crumbs.size(), 3u);
  expect_rect(layer_bounds(*crumbs[0]), 154.5f, 263, 25 + 5, 22);
  expect_rect(layer_bounds(*crumbs[2]), 154.5f + 66 - 5, 263, 30, 22);
  const RecordingTextEngine::Drawn* r = nullptr;
  for (const auto& d : nested.engine.drawn) {
    if (d.text == "R") r = &d;
  }
  ASSERT_TRUE(r);
  expect_point(r->origin(), 154.5f + 33 + 10 - 3, 263 + 11 - 6 + 0.42f);

  // No `dataLabels`: no leaf labels. A mapping without `show` shows them.
  ChartRun quiet(kBox + kTreemap + "}]\ndata: {cols: [c, v, p], rows: [[a, 1, null]]}");
  ASSERT_EQ(quiet.engine.drawn.size(), 1u);  // the breadcrumb's only
  EXPECT_GT(quiet.engine.drawn[0].origin().y, 250);

  // A node with its own value whose children are all 0: a leaf with its own label.
  ChartRun own(kBox + "dataLabels: {content: value}\n" + kTreemap + "}]\n"
               "data: {cols: [c, v, p], rows: [[P, 5, null], [c1, 0, P], [c2, 0, P]]}");
  ASSERT_TRUE(own.engine.find("5"));
  // A gap wider than the leaf: no inner box, no label.
  ChartRun swallowed(kBox + "dataLabels: {}\n" + kTreemap + ", border: {width: 200}}]\n"
                     "data: {cols: [c, v, p], rows: [[a, 1, null]]}");
  ASSERT_EQ(swallowed.engine.drawn.size(), 1u);
  EXPECT_GT(swallowed.engine.drawn[0].origin().y, 250);

  // Every root left out: the white plot and the single empty breadcrumb item, no warning.
  ChartRun empty(kBox + kTreemap + "}]\ndata: {cols: [c, v, p], rows: [[a, 0, null]]}");
  EXPECT_TRUE(empty.warnings.empty());
  ASSERT_EQ(empty.fills().size(), 2u);
  expect_rect(layer_bounds(*empty.fills()[1]), 187.5f, 263, 25, 22);
  // Too small a box: nothing, silently.
  ChartRun tiny("bounds: [0, 0, 40, 300]\n" + kTreemap + "}]\ndata: {cols: [c, v, p], rows: [[a, 1, null]]}");
  EXPECT_TRUE(tiny.canvas.calls().empty());
  EXPECT_TRUE(tiny.warnings.empty());
}

namespace {

const std::string kSunburst = "series: [{type: sunburst, encode: {category: c, value: v, parent: p}";
constexpr double kPi = std::numbers::pi;

// The reading direction of a drawn text in layer space.
Point direction(const RecordingTextEngine::Drawn& d) { return {d.to_layer.sx, d.to_layer.ky}; }

}  // namespace

TEST(PptdChartSunburst, SectorAngles) {
  auto laid_out = [](const std::string& rows, const std::string& extra = "") {
    auto roots = hierarchy(rows, "{encode: {category: c, value: v, parent: p}" + extra + "}");
    double total = 0;
    for (auto& r : roots) total += r.value;
    const double ring = 120.0 / double(hierarchy_depth(roots).value_or(1));
    double spans = 0;
    for (auto& r : roots) spans += layout_sunburst(r, 0, -kPi / 2 + spans, 2 * kPi / total, ring);
    return roots;
  };
  auto one = laid_out("[[R, 10, null], [A, 6, R], [B, 4, R]]");
  EXPECT_NEAR(one[0].end_angle - one[0].start_angle, 2 * kPi, 1e-12);
  EXPECT_EQ(one[0].outer_radius, 60);
  EXPECT_NEAR(one[0].children[0].end_angle - one[0].children[0].start_angle, 216 * kPi / 180, 1e-12);
  EXPECT_NEAR(one[0].children[1].start_angle, -kPi / 2 + 216 * kPi / 180, 1e-12);
  EXPECT_EQ(one[0].children[1].inner_radius, 60);
  EXPECT_EQ(one[0].children[1].outer_radius, 120);

  auto two = laid_out("[[a, 1, null], [b, 3, null]]");
  EXPECT_NEAR(two[0].start_angle, -kPi / 2, 1e-12);
  EXPECT_NEAR(two[0].end_angle, 0, 1e-12);
  EXPECT_NEAR(two[1].end_angle, 3 * kPi / 2, 1e-12);

  // Children are not scaled to their parent: 4 + 4 run past the parent's 5.
  auto over = laid_out("[[R, 5, null], [A, 4, R], [B, 4, R]]");
  EXPECT_NEAR(over[0].children[1].end_angle, -kPi / 2 + 8 * 2 * kPi / 5, 1e-12);

  // A negative value moves the later siblings back by its span.
  auto back = laid_out("[[R, null, null], [A, 3, R], [B, -1, R], [C, 2, R]]");
  EXPECT_NEAR(back[0].children[2].start_angle, -kPi / 2 + 2 * kPi / 4 * 2, 1e-12);

  auto pie = laid_out("[[R, 10, null], [A, 6, R]]", ", levels: 1");
  EXPECT_EQ(pie[0].outer_radius, 120);
  EXPECT_TRUE(pie[0].children.empty());
}

TEST(PptdChartSunburst, DrawingLabelsAndBorders) {
  ChartRun run(kBox + "dataLabels: {}\n" + kSunburst + "}]\n"
               "data: {cols: [c, v, p], rows: [[R, 10, null], [A, 6, R], [B, 4, R], [Z, 0, R]]}");
  EXPECT_TRUE(run.warnings.empty());
  const auto root = run.fills_of(chart_palette_color(0, nullptr));
  ASSERT_EQ(root.size(), 3u);  // R, A and B share the first root's colour; Z draws nothing
  // The root: a wedge from the centre up to radius 60, round the full circle.
  expect_point(root[0]->path.points()[0], 200, 150);
  expect_point(root[0]->path.points()[1], 200, 90);
  // A starts straight up on the outer ring.
  expect_point(root[1]->path.points()[0], 200, 30);
  // The full-disc label sits at the centre and reads upwards.
  const auto* r = run.engine.find("R");
  ASSERT_TRUE(r);
  expect_point(r->to_layer.apply({6.0f / 2, 6}), 200, 150);
  expect_point(direction(*r), 0, -1);
  EXPECT_FALSE(run.engine.find("Z"));
  EXPECT_EQ(run.engine.find("A")->attrs.argb, 0xffeeeeeeu);
  // Solid white border, width 1.
  ASSERT_EQ(run.strokes().size(), 3u);
  EXPECT_FALSE(run.strokes()[0]->stroke->dash);

  // Rotations: along the radius, turned a half turn on the left half.
  struct Case {
    double theta, x, y;
  } cases[] = {{0, 1, 0},
               {kPi / 4, std::cos(kPi / 4), -std::sin(kPi / 4)},
               {3 * kPi / 4, std::cos(kPi / 4), std::sin(kPi / 4)},
               {kPi / 2, 0, -1},
               {kPi / 2 + 2e-4, 0, 1},
               {-kPi / 2, 0, 1},
               {kPi, 1, 0}};
  for (const auto& c : cases) {
    const double a = sunburst_label_rotation(c.theta);
    EXPECT_NEAR(std::cos(a), c.x, 1e-3) << c.theta;
    EXPECT_NEAR(std::sin(a), c.y, 1e-3) << c.theta;
  }

  ChartRun bare(kBox + kSunburst + ", border: {width: 0}}]\n"
                "data: {cols: [c, v, p], rows: [[R, 10, null]]}");
  EXPECT_TRUE(bare.strokes().empty());
  EXPECT_TRUE(bare.engine.drawn.empty());
  ChartRun dotted(kBox + kSunburst + ", border: {style: dot}}]\n"
                  "data: {cols: [c, v, p], rows: [[R, 10, null]]}");
  ASSERT_EQ(dotted.strokes().size(), 1u);
  EXPECT_EQ(dotted.strokes()[0]->stroke->dash->intervals, (std::vector<float>{1, 1}));

  // A gradient fill spans the sector's box: a quarter from 12 to 3 o'clock.
  ChartRun gradient(kBox + kSunburst + ", fill: {type: gradient, stops: [{color: '#000000', position: 0}, "
                    "{color: '#ffffff', position: 1}]}}]\n"
                    "data: {cols: [c, v, p], rows: [[a, 1, null], [b, 3, null]]}");
  const auto fills = gradient.fills();
  ASSERT_EQ(fills.size(), 2u);
  expect_rect(layer_bounds(*fills[0]), 200, 30, 120, 120, 1e-2f);
  const auto& g = std::get<LinearGradient>(fills[0]->paint->shader.kind);
  expect_point(g.end, 120, 60, 1e-2f);
}

// One page per kind, drawn through the page renderer at scale 2. Text is not painted
// by the stand-in text engine, so the goldens hold shapes and colours only.
TEST(PptdChartGraphGolden, SankeyTreemapSunburst) {
  struct Case {
    const char* name;
    const char* element;
  } cases[] = {
      {"sankey.png",
       "{elementType: chart, bounds: [10, 10, 400, 260], fill: {type: solid, color: '#F4F6FA'}, dataLabels: {},"
       " border: {color: '#333333', width: 1},"
       " series: [{type: sankey, encode: {source: s, target: t, flow: v}, border: {color: '#ffffff', width: 1},"
       "   fill: ['#1783FF', '#68B8A8', {type: gradient, angle: 90, stops: [{color: '#C9A86A', position: 0},"
       "          {color: '#8C84C9', position: 1}]}]}],"
       " data: {cols: [s, t, v], rows: [[Coal, Power, 40], [Gas, Power, 25], [Gas, Heat, 15], [Power, Homes, 35],"
       "   [Power, Industry, 30], [Heat, Homes, 15], [Solar, Homes, 8]]}}"},
      {"treemap.png",
       "{elementType: chart, bounds: [10, 10, 400, 300], dataLabels: {},"
       " series: [{type: treemap, encode: {category: c, value: v, parent: p}, border: {color: '#ffffff', width: 2},"
       "   fill: ['#1783FF', '#68B8A8', '#C9A86A']}],"
       " data: {cols: [c, v, p], rows: [[Fruit, null, null], [Apple, 30, Fruit], [Pear, 12, Fruit],"
       "   [Plum, 8, Fruit], [Veg, null, null], [Kale, 20, Veg], [Leek, 9, Veg], [Nuts, 14, null],"
       "   [Red apple, 18, Apple], [Green apple, 12, Apple]]}}"},
      {"sunburst.png",
       "{elementType: chart, bounds: [10, 10, 400, 300], dataLabels: {},"
       " series: [{type: sunburst, encode: {category: c, value: v, parent: p}, border: {color: '#ffffff', width: 1},"
       "   fill: [['#1783FF', '#5F9CF5'], ['#68B8A8'], {type: gradient, gradientType: radial,"
       "          stops: [{color: '#ffffff', position: 0}, {color: '#C9A86A', position: 1}]}]}],"
       " data: {cols: [c, v, p], rows: [[Fruit, null, null], [Apple, 30, Fruit], [Pear, 12, Fruit],"
       "   [Veg, null, null], [Kale, 20, Veg], [Leek, 9, Veg], [Nuts, 14, null], [Red, 18, Apple],"
       "   [Green, 12, Apple]]}}"},
  };
  for (const auto& c : cases) {
    auto page = Pixmap::create(840, 640);
    ASSERT_TRUE(page);
    PixmapCanvas canvas(*page);
    canvas.fill_rect({0, 0, 840, 640}, Paint{Shader::solid({1, 1, 1, 1})}, {}, nullptr);
    RenderContext ctx = chart_context(2);
    draw_element(canvas, yaml(c.element), ctx);
    expect_chart_golden(*page, c.name);
  }
}
