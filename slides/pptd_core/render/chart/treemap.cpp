#include "pptd_core/render/chart/treemap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

constexpr double kGolden = 1.618033988749895;
constexpr double kMinArea = 10;
constexpr float kPlotLeft = 20, kPlotTop = 50;
constexpr float kCrumbHeight = 22, kCrumbArrow = 5, kCrumbSpacing = 8;

struct Ranked {
  std::size_t position;
  double value;
};

// Largest first; equal or incomparable values put the later position first.
bool ranks_before(const Ranked& a, const Ranked& b) {
  if (a.value > b.value) return true;
  if (a.value < b.value) return false;
  return a.position > b.position;
}

void sort_ranked(std::vector<Ranked>& items) {
  if (items.size() < 21) {
    for (std::size_t i = 1; i < items.size(); ++i) {
      const Ranked r = items[i];
      std::size_t j = i;
      while (j > 0 && ranks_before(r, items[j - 1])) {
        items[j] = items[j - 1];
        --j;
      }
      items[j] = r;
    }
    return;
  }
  std::stable_sort(items.begin(), items.end(), ranks_before);
}

}  // namespace

void place_treemap_row(const std::vector<HierNode*>& row, TreemapRect& r, bool last, double length) {
  const bool horizontal = length == r.width;
  const double side = horizontal ? r.height : r.width;
  double t;
  if (last) {
    t = side;
  } else {
    double sum = 0;
    for (const HierNode* n : row) sum += n->area;
    t = length == 0 ? 0 : sum / length;
    t = std::min(t, side);
  }
  double cursor = horizontal ? r.x : r.y;
  const double end = horizontal ? r.x + r.width : r.y + r.height;
  for (std::size_t i = 0; i < row.size(); ++i) {
    HierNode& n = *row[i];
    const double step = t == 0 ? 0 : n.area / t;
    const double len = i + 1 == row.size() || end - cursor < step ? end - cursor : step;
    if (horizontal) {
      n.x = cursor, n.y = r.y, n.width = std::max(len, 0.0), n.height = std::max(t, 0.0);
    } else {
      n.x = r.x, n.y = cursor, n.width = std::max(t, 0.0), n.height = std::max(len, 0.0);
    }
    cursor += len;
  }
  if (horizontal) {
    r.y += t;
    r.height -= t;
  } else {
    r.x += t;
    r.width -= t;
  }
}

void layout_treemap(HierNode& node, double p, double q) {
  std::vector<HierNode> children = std::move(node.children);
  node.children.clear();
  if (children.empty()) return;
  std::vector<Ranked> ranked(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) ranked[i] = {i, children[i].value};
  sort_ranked(ranked);
  std::vector<HierNode> sorted;
  sorted.reserve(children.size());
  for (const Ranked& r : ranked) sorted.push_back(std::move(children[r.position]));

  double sum = 0;
  for (const HierNode& c : sorted) sum += c.value;
  if (sum == 0) return;
  const double iw = std::max(node.width - 2 * p, 0.0), ih = std::max(node.height - 2 * p, 0.0);
  const double area = iw * ih;
  std::size_t cut = sorted.size();
  for (std::size_t i = sorted.size(); i-- > 0;) {
    if (area * sorted[i].value / sum < kMinArea) {
      cut = i;
      sum -= sorted[i].value;
    }
  }
  sorted.resize(cut);
  if (sum == 0) return;
  for (HierNode& c : sorted) c.area = area * c.value / sum;

  TreemapRect free{node.x + p, node.y + p, iw, ih};
  double length = std::min(iw, ih);
  double best = std::numeric_limits<double>::infinity();
  std::vector<HierNode*> row;
  for (std::size_t i = 0; i < sorted.size();) {
    double s = 0, smallest = 0, largest = 0;
    bool extremes = false;
    auto take = [&](const HierNode& n) {
      s += n.area;
      if (n.area == 0) return;
      smallest = extremes ? std::min(smallest, n.area) : n.area;
      largest = extremes ? std::max(largest, n.area) : n.area;
      extremes = true;
    };
    for (const HierNode* n : row) take(*n);
    take(sorted[i]);
    double score = std::numeric_limits<double>::infinity();
    if (s * s != 0) {
      const double f = length * length * kGolden;
      score = std::max(f * largest / (s * s), s * s / (f * smallest));
    }
    // An empty row always takes the child: a score that never compares (NaN values)
    // would otherwise retry it for ever.
    if (score <= best || row.empty()) {
      row.push_back(&sorted[i]);
      best = score;
      ++i;
      continue;
    }
    place_treemap_row(row, free, false, length);
    length = std::min(free.width, free.height);
    best = std::numeric_limits<double>::infinity();
    row.clear();
  }
  if (!row.empty()) place_treemap_row(row, free, true, length);

  node.children = std::move(sorted);
  for (HierNode& c : node.children) layout_treemap(c, q, q);
}

std::vector<std::string> treemap_breadcrumb_items(const std::vector<HierNode>& roots, double w, double h) {
  std::vector<std::string> items{""};
  const std::vector<HierNode>* level = &roots;
  while (level) {
    const HierNode* found = nullptr;
    for (const HierNode& n : *level) {
      if (n.width >= w / 2 && n.height >= h / 2) {
        found = &n;
        break;
      }
    }
    if (!found) break;
    items.push_back(found->name);
    level = found->children.empty() ? nullptr : &found->children;
  }
  return items;
}

namespace {

struct TreemapPainter {
  const GraphSeriesCall& graph;
  Transform plot;
  Color gap_color;
  float gap;
  ChartTextStyle label_style;

  void draw(const HierNode& n) const {
    if (!(n.width > 0) || !(n.height > 0)) return;
    Canvas& layer = graph.call.layer;
    Path rect;
    rect.add_rect({float(n.x), float(n.y), float(n.width), float(n.height)});
    layer.fill_path(rect, Paint{Shader::solid(gap_color)}, FillRule::NonZero, plot, nullptr);
    if (!n.children.empty()) {
      for (const HierNode& c : n.children) draw(c);
      return;
    }
    const float x = float(n.x) + gap, y = float(n.y) + gap;
    const float iw = std::max(float(n.width) - 2 * gap, 0.0f), ih = std::max(float(n.height) - 2 * gap, 0.0f);
    fill_box_paint(layer, plot, n.fill, x, y, iw, ih);
    if (iw > 0 && ih > 0 && graph.labels.shown) {
      graph.call.text.draw(layer, plot, node_label_text(graph.content, n.name, graph.labels, n.value), label_style,
                           HAlign::Center, VAlign::Middle, x + iw / 2, y + ih / 2);
    }
  }
};

void draw_breadcrumb(const GraphSeriesCall& graph, const std::vector<HierNode>& roots) {
  const ChartCall& call = graph.call;
  const float w_box = graph.width, h_box = graph.height;
  const auto items = treemap_breadcrumb_items(roots, w_box, h_box);
  const ChartTextStyle style{graph.family, {84 / 255.0f, 85 / 255.0f, 90 / 255.0f, 1}, 12, false};
  std::vector<float> xs, ws;
  float x = 0;
  for (const std::string& text : items) {
    const float w = std::max(call.text.measure(text, style) + 16, 25.0f);
    xs.push_back(x);
    ws.push_back(w);
    x += w + kCrumbSpacing;
  }
  std::vector<std::vector<Point>> outlines;
  float bar_width = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const float ix = xs[k], iw = ws[k];
    const bool more = k + 1 < items.size();
    std::vector<Point> pts;
    if (k == 0) {
      pts = {{ix, 0}, {ix + iw, 0}};
    } else {
      pts = {{ix - kCrumbArrow, 0}, {ix + iw, 0}};
    }
    if (more) pts.push_back({ix + iw + kCrumbArrow, kCrumbHeight / 2});
    pts.push_back({ix + iw, kCrumbHeight});
    if (k == 0) {
      pts.push_back({ix, kCrumbHeight});
    } else {
      pts.push_back({ix - kCrumbArrow, kCrumbHeight});
      pts.push_back({ix, kCrumbHeight / 2});
    }
    for (const Point& p : pts) bar_width = std::max(bar_width, p.x);
    outlines.push_back(std::move(pts));
  }
  const float ox = (w_box - bar_width) * 0.5f, oy = h_box - 15 - kCrumbHeight;
  const Paint crumb{Shader::solid({232 / 255.0f, 235 / 255.0f, 240 / 255.0f, 1})};
  for (std::size_t k = 0; k < items.size(); ++k) {
    Path path;
    for (std::size_t i = 0; i < outlines[k].size(); ++i) {
      const Point p{outlines[k][i].x + ox, outlines[k][i].y + oy};
      if (i == 0) {
        path.move_to(p.x, p.y);
      } else {
        path.line_to(p.x, p.y);
      }
    }
    path.close();
    call.layer.fill_path(path, crumb, FillRule::NonZero, call.to_layer, nullptr);
    if (items[k].empty()) continue;
    const float d = k == 0 ? 0 : kCrumbArrow;
    call.text.draw(call.layer, call.to_layer, items[k], style, HAlign::Center, VAlign::Middle,
                   ox + xs[k] + (ws[k] - d) * 0.5f, oy + kCrumbHeight / 2);
  }
}

}  // namespace

void draw_treemap_chart(const GraphSeriesCall& graph) {
  const ChartCall& call = graph.call;
  const YamlValue* theme = call.context.theme;
  std::vector<HierNode> roots = build_hierarchy(graph.cols, graph.rows, graph.series, theme);
  if (roots.empty()) {
    log_warn(kTargetGraph, "chart treemap 无有效节点，跳过");
    return;
  }
  const GraphBorder border = read_graph_border(graph.series, theme);
  const double w = std::max(double(graph.width) - 40, 0.0), h = std::max(double(graph.height) - 100, 0.0);
  if (!(w > 0) || !(h > 0)) return;
  Path plot_rect;
  plot_rect.add_rect({kPlotLeft, kPlotTop, float(w), float(h)});
  call.layer.fill_path(plot_rect, Paint{Shader::solid({1, 1, 1, 1})}, FillRule::NonZero, call.to_layer, nullptr);

  HierNode holder;
  holder.children = std::move(roots);
  holder.width = w;
  holder.height = h;
  holder.area = w * h;
  layout_treemap(holder, 0, border.width);

  const TreemapPainter painter{
      graph, call.to_layer * Transform::translate(kPlotLeft, kPlotTop), border.color, border.width,
      ChartTextStyle{graph.family, graph.labels.color.value_or(Color{1, 1, 1, 1}),
                     graph.labels.font_size.value_or(12.0f), false}};
  for (const HierNode& root : holder.children) painter.draw(root);
  draw_breadcrumb(graph, holder.children);
}

}  // namespace pptd::render::chart
