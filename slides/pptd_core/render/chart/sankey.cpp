#include "pptd_core/render/chart/sankey.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

constexpr double kNodeWidth = 20;
constexpr double kGap = 8;
constexpr int kRelaxationPasses = 32;
constexpr float kLabelGap = 5;

const YamlValue* cell(const YamlValue& row, std::optional<std::size_t> column) {
  if (!column || *column >= row.items().size()) return nullptr;
  return &row.items()[*column];
}

double flow_value(const YamlValue* v) {
  if (!v || v->is_null() || v->is_bool()) return 0;
  if (v->is_string()) return parse_cell_number(v->as_string()).value_or(0.0);
  return yaml_as_f64(v).value_or(0.0);
}

double centre(const SankeyNode& n) { return n.y + n.height / 2; }

// The fill spec of node j from the series' `fill`.
const YamlValue* node_fill_spec(const YamlValue* fill, std::size_t j, const std::string& name) {
  if (!fill) return nullptr;
  if (fill->is_sequence() && !fill->items().empty()) return &fill->items()[j % fill->items().size()];
  if (fill->is_mapping()) {
    const std::string* type = yaml_get_str(*fill, "type");
    if (type && (*type == "solid" || *type == "gradient")) return fill;
    return yaml_lookup(*fill, name);
  }
  return fill;
}

}  // namespace

void resolve_collisions(std::vector<SankeyNode>& nodes, std::vector<std::vector<std::size_t>>& columns, double gap,
                        double extent) {
  for (auto& column : columns) {
    std::stable_sort(column.begin(), column.end(), [&](std::size_t a, std::size_t b) { return nodes[a].y < nodes[b].y; });
    double c = 0;
    for (std::size_t k : column) {
      SankeyNode& n = nodes[k];
      if (c > n.y) n.y = c;
      c = n.y + n.height + gap;
    }
    const double over = c - gap - extent;
    if (over > 0 && !column.empty()) {
      nodes[column.back()].y -= over;
      for (std::size_t i = column.size() - 1; i-- > 0;) {
        SankeyNode& n = nodes[column[i]];
        const double below = nodes[column[i + 1]].y;
        const double push = n.y + n.height + gap - below;
        if (push > 0) n.y -= push;
      }
    }
  }
}

std::optional<SankeyLayout> layout_sankey(const YamlValue& series, const std::vector<std::string>& cols,
                                          const std::vector<const YamlValue*>& rows, float w, float h,
                                          const YamlValue* theme) {
  const YamlValue* encode = yaml_get_mapping(series, "encode");
  if (!encode) return std::nullopt;
  auto column_of = [&](std::string_view role) -> std::optional<std::size_t> {
    const std::string* name = yaml_get_str(*encode, role);
    const std::string wanted = name ? *name : std::string();
    auto it = std::find(cols.begin(), cols.end(), wanted);
    if (it == cols.end()) return std::nullopt;
    return std::size_t(it - cols.begin());
  };
  const auto source_col = column_of("source"), target_col = column_of("target"), flow_col = column_of("flow");

  // Links, names in first-appearance order.
  struct Link {
    std::size_t source, target;
    double value;
  };
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> name_index;
  std::vector<std::size_t> in_degree;
  std::vector<std::vector<std::size_t>> successors;
  std::vector<Link> links;
  auto intern = [&](const std::string& name) {
    auto [it, fresh] = name_index.try_emplace(name, names.size());
    if (fresh) {
      names.push_back(name);
      in_degree.push_back(0);
      successors.emplace_back();
    }
    return it->second;
  };
  for (const YamlValue* row : rows) {
    const std::string source = yaml_scalar_to_string(cell(*row, source_col));
    const std::string target = yaml_scalar_to_string(cell(*row, target_col));
    if (source.empty() || target.empty()) continue;
    const std::size_t s = intern(source), t = intern(target);
    successors[s].push_back(t);
    ++in_degree[t];
    links.push_back({s, t, flow_value(cell(*row, flow_col))});
  }
  if (names.empty() || links.empty()) return std::nullopt;

  // Node order: topological (first in, first out), else first appearance.
  std::vector<std::size_t> order;
  {
    std::vector<std::size_t> remaining = in_degree;
    std::deque<std::size_t> queue;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (remaining[i] == 0) queue.push_back(i);
    }
    while (!queue.empty()) {
      const std::size_t n = queue.front();
      queue.pop_front();
      order.push_back(n);
      for (std::size_t t : successors[n]) {
        if (--remaining[t] == 0) queue.push_back(t);
      }
    }
    if (order.size() != names.size()) {
      order.resize(names.size());
      for (std::size_t i = 0; i < names.size(); ++i) order[i] = i;
    }
  }
  std::vector<std::size_t> node_of(names.size());
  for (std::size_t j = 0; j < order.size(); ++j) node_of[order[j]] = j;

  SankeyLayout out;
  out.nodes.resize(names.size());
  for (std::size_t j = 0; j < order.size(); ++j) out.nodes[j].name = names[order[j]];
  for (std::size_t k = 0; k < links.size(); ++k) {
    const std::size_t s = node_of[links[k].source], t = node_of[links[k].target];
    out.edges.push_back({s, t, links[k].value, 0, 0, 0});
    out.nodes[s].outgoing.push_back(k);
    out.nodes[t].incoming.push_back(k);
  }
  auto& nodes = out.nodes;
  auto& edges = out.edges;

  const YamlValue* fill = chart_get(series, "fill");
  for (std::size_t j = 0; j < nodes.size(); ++j) {
    const Color fallback = chart_palette_color(j, theme);
    nodes[j].fill = read_chart_fill(node_fill_spec(fill, j, nodes[j].name), fallback, theme);
  }

  bool some_zero = false;
  for (auto& n : nodes) {
    double out_sum = 0, in_sum = 0;
    for (std::size_t e : n.outgoing) out_sum += edges[e].value;
    for (std::size_t e : n.incoming) in_sum += edges[e].value;
    n.value = std::max(out_sum, in_sum);
    if (n.value == 0) some_zero = true;
  }
  const int passes = some_zero ? 0 : kRelaxationPasses;

  // Layering from the sources.
  std::size_t layers = 0;
  {
    std::vector<bool> visited(edges.size(), false);
    std::vector<std::size_t> remaining(nodes.size());
    std::vector<std::size_t> current;
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      remaining[j] = nodes[j].incoming.size();
      if (remaining[j] == 0) current.push_back(j);
    }
    while (!current.empty()) {
      std::vector<std::size_t> next;
      std::vector<bool> queued(nodes.size(), false);
      for (std::size_t j : current) {
        nodes[j].depth = layers;
        nodes[j].width = kNodeWidth;
        for (std::size_t e : nodes[j].outgoing) {
          visited[e] = true;
          const std::size_t t = edges[e].target;
          if (--remaining[t] == 0 && !queued[t]) {
            queued[t] = true;
            next.push_back(t);
          }
        }
      }
      ++layers;
      current = std::move(next);
    }
    out.cyclic = std::find(visited.begin(), visited.end(), false) != visited.end();
  }
  const std::size_t max_depth = std::max<std::size_t>(layers, 1) - 1;

  const std::string* align = yaml_get_str(series, "nodeAlign");
  if (align && *align == "left") {
    // as layered
  } else if (align && *align == "right") {
    // Passes are bounded by the node count, so links in a cycle cannot keep the walk going.
    std::vector<std::size_t> current(nodes.size());
    for (std::size_t j = 0; j < nodes.size(); ++j) current[j] = j;
    for (std::size_t pass = 0; !current.empty() && pass < nodes.size(); ++pass) {
      std::vector<std::size_t> next;
      std::vector<bool> seen(nodes.size(), false);
      for (std::size_t j : current) {
        nodes[j].downstream = double(pass);
        for (std::size_t e : nodes[j].incoming) {
          const std::size_t s = edges[e].source;
          if (!seen[s]) {
            seen[s] = true;
            next.push_back(s);
          }
        }
      }
      current = std::move(next);
    }
    for (auto& n : nodes) {
      n.depth = std::size_t(std::max(double(max_depth) - n.downstream, 0.0));
    }
  } else {
    for (auto& n : nodes) {
      if (n.outgoing.empty()) n.depth = max_depth;
    }
  }

  const double kx = layers >= 2 ? (0.75 * double(w) - kNodeWidth) / double(max_depth) : 0;
  for (auto& n : nodes) n.x = kx * double(n.depth);

  std::vector<std::vector<std::size_t>> columns;
  for (std::size_t j = 0; j < nodes.size(); ++j) {
    auto it = std::find_if(columns.begin(), columns.end(),
                           [&](const auto& c) { return nodes[c.front()].x == nodes[j].x; });
    if (it == columns.end()) {
      columns.push_back({j});
    } else {
      it->push_back(j);
    }
  }
  std::stable_sort(columns.begin(), columns.end(),
                   [&](const auto& a, const auto& b) { return nodes[a.front()].x < nodes[b.front()].x; });

  const double extent = 0.9 * double(h);
  std::optional<double> ky;
  for (const auto& column : columns) {
    double sum = 0;
    for (std::size_t j : column) sum += nodes[j].value;
    if (!(sum > 0)) continue;
    const double candidate = (extent - kGap * double(column.size() - 1)) / sum;
    if (!ky || candidate < *ky) ky = candidate;
  }
  const double scale = ky.value_or(1.0);
  for (const auto& column : columns) {
    for (std::size_t i = 0; i < column.size(); ++i) {
      nodes[column[i]].y = double(i);
      nodes[column[i]].height = nodes[column[i]].value * scale;
    }
  }
  for (auto& e : edges) e.thickness = e.value * scale;
  resolve_collisions(nodes, columns, kGap, extent);

  double alpha = 1;
  for (int pass = 0; pass < passes; ++pass) {
    alpha *= 0.99;
    for (std::size_t c = columns.size(); c-- > 0;) {
      for (std::size_t j : columns[c]) {
        SankeyNode& n = nodes[j];
        if (n.outgoing.empty()) continue;
        double weight = 0, sum = 0;
        for (std::size_t e : n.outgoing) {
          weight += edges[e].value;
          sum += centre(nodes[edges[e].target]) * edges[e].value;
        }
        if (weight != 0) n.y += alpha * (sum / weight - centre(n));
      }
    }
    resolve_collisions(nodes, columns, kGap, extent);
    for (auto& column : columns) {
      for (std::size_t j : column) {
        SankeyNode& n = nodes[j];
        if (n.incoming.empty()) continue;
        double weight = 0, sum = 0;
        for (std::size_t e : n.incoming) {
          weight += edges[e].value;
          sum += centre(nodes[edges[e].source]) * edges[e].value;
        }
        if (weight != 0) n.y += alpha * (sum / weight - centre(n));
      }
    }
    resolve_collisions(nodes, columns, kGap, extent);
  }

  for (auto& n : nodes) {
    std::stable_sort(n.outgoing.begin(), n.outgoing.end(), [&](std::size_t a, std::size_t b) {
      return centre(nodes[edges[a].target]) < centre(nodes[edges[b].target]);
    });
    std::stable_sort(n.incoming.begin(), n.incoming.end(), [&](std::size_t a, std::size_t b) {
      return centre(nodes[edges[a].source]) < centre(nodes[edges[b].source]);
    });
    double offset = 0;
    for (std::size_t e : n.outgoing) {
      edges[e].source_offset = offset;
      offset += edges[e].thickness;
    }
    offset = 0;
    for (std::size_t e : n.incoming) {
      edges[e].target_offset = offset;
      offset += edges[e].thickness;
    }
  }
  return out;
}

void draw_sankey_chart(const GraphSeriesCall& graph) {
  const ChartCall& call = graph.call;
  const YamlValue* theme = call.context.theme;
  auto layout = layout_sankey(graph.series, graph.cols, graph.rows, graph.width, graph.height, theme);
  if (!layout) {
    log_warn(kTargetGraph, "chart sankey 无有效节点/边，跳过");
    return;
  }
  if (layout->cyclic) log_warn(kTargetGraph, "chart sankey 数据存在环，布局可能异常");
  const auto& nodes = layout->nodes;
  const Transform placed = call.to_layer * Transform::translate(0.05f * graph.width, 0.05f * graph.height);

  const Paint link_paint{Shader::solid({134 / 255.0f, 135 / 255.0f, 140 / 255.0f, 0.2f})};
  for (const SankeyEdge& e : layout->edges) {
    const SankeyNode& s = nodes[e.source];
    const SankeyNode& t = nodes[e.target];
    const float t0 = float(std::max(e.thickness, 1.0));
    const float xa = float(s.x + s.width), ya = float(s.y + e.source_offset);
    const float xb = float(t.x), yb = float(t.y + e.target_offset);
    const float xm = 0.5f * xa + 0.5f * xb;
    Path ribbon;
    ribbon.move_to(xa, ya);
    ribbon.cubic_to(xm, ya, xm, yb, xb, yb);
    ribbon.line_to(xb, yb + t0);
    ribbon.cubic_to(xm, yb + t0, xm, ya + t0, xa, ya + t0);
    ribbon.close();
    call.layer.fill_path(ribbon, link_paint, FillRule::NonZero, placed, nullptr);
  }

  const bool bordered = yaml_get_mapping(graph.series, "border") != nullptr;
  const GraphBorder border = read_graph_border(graph.series, theme);
  std::size_t deepest = 0;
  for (const auto& n : nodes) deepest = std::max(deepest, n.depth);
  const ChartTextStyle label_style{graph.family,
                                   graph.labels.color.value_or(Color{84 / 255.0f, 85 / 255.0f, 90 / 255.0f, 1}),
                                   graph.labels.font_size.value_or(12.0f), false};
  for (const SankeyNode& n : nodes) {
    const float x = float(n.x), y = float(n.y), nw = float(n.width), nh = float(n.height);
    fill_box_paint(call.layer, placed, n.fill, x, y, nw, nh);
    if (bordered && border.width > 0) {
      Stroke stroke;
      stroke.width = border.width;
      stroke.dash = border_dash(border.style, border.width);
      Path rect;
      rect.add_rect({x, y, nw, nh});
      call.layer.stroke_path(rect, Paint{Shader::solid(border.color)}, stroke, placed, nullptr);
    }
    if (!graph.labels.shown) continue;
    const bool left = n.depth == deepest && !n.incoming.empty() && n.outgoing.empty();
    call.text.draw(call.layer, placed, n.name, label_style, left ? HAlign::Right : HAlign::Left, VAlign::Middle,
                   left ? x - kLabelGap : x + nw + kLabelGap, y + nh / 2);
  }
}

}  // namespace pptd::render::chart
