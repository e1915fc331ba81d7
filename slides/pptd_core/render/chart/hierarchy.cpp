#include "pptd_core/render/chart/hierarchy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/graph_chart.hpp"
#include "pptd_core/render/chart/numfmt.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

struct Record {
  std::string name;
  std::optional<double> value;
  std::optional<std::string> parent;
  std::vector<std::size_t> children;
};

std::optional<std::size_t> role_column(const YamlValue& encode, std::string_view role,
                                       const std::vector<std::string>& cols) {
  const std::string* name = yaml_get_str(encode, role);
  const std::string wanted = name ? *name : std::string();
  auto it = std::find(cols.begin(), cols.end(), wanted);
  if (it == cols.end()) return std::nullopt;
  return std::size_t(it - cols.begin());
}

const YamlValue* cell(const YamlValue& row, std::optional<std::size_t> column) {
  if (!column || *column >= row.items().size()) return nullptr;
  return &row.items()[*column];
}

// Builds the forest with work linear in the rows. A tree has one node per record; only
// categories listed under several parents are built more than once, and past a budget
// of nodes (or below the deepest level kept) a node is built as a leaf that carries its
// whole subtree's value, so its share of the chart stays.
class Builder {
 public:
  Builder(std::vector<Record>& records, const YamlValue& series, const YamlValue* theme, std::optional<double> levels,
          std::size_t budget)
      : records_(records), series_(series), theme_(theme), levels_(levels), budget_(budget),
        on_path_(records.size(), false) {}

  HierNode build(std::size_t r, std::size_t depth, std::size_t index) {
    const Record& rec = records_[r];
    HierNode node;
    node.name = rec.name;
    node.fill = hierarchy_node_fill(series_, index, depth, theme_);
    node.value = rec.value.value_or(0.0);
    ++built_;
    if (on_path_[r]) return node;
    if (levels_ && *levels_ <= double(depth) + 1) return node;
    if (rec.children.empty()) return node;
    if (built_ + rec.children.size() > budget_ || depth + 1 >= kMaxHierarchyDepth) {
      folded_ = true;
      node.value = subtree_value(r);
      return node;
    }
    on_path_[r] = true;
    double sum = 0;
    node.children.reserve(rec.children.size());
    for (std::size_t c : rec.children) {
      node.children.push_back(build(c, depth + 1, index));
      sum += node.children.back().value;
    }
    on_path_[r] = false;
    node.value = rec.value && *rec.value > 0 ? *rec.value : sum;
    return node;
  }

  // Whether some subtree was drawn as one leaf.
  bool folded() const { return folded_; }

 private:
  // The value a record's node would have, each record reckoned once (iteratively: a
  // chain of rows may be as deep as the table is long). A record met again on its own
  // path counts with its own value, as a built cycle does.
  double subtree_value(std::size_t root) {
    if (memo_.empty()) memo_.assign(records_.size(), std::nullopt);
    if (memo_[root]) return *memo_[root];
    std::vector<std::uint8_t> state(records_.size(), 0);  // 1 on the stack, 2 done
    std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
    state[root] = 1;
    while (!stack.empty()) {
      auto& [r, next] = stack.back();
      const Record& rec = records_[r];
      if (next < rec.children.size()) {
        const std::size_t c = rec.children[next++];
        if (!memo_[c] && state[c] == 0) {
          state[c] = 1;
          stack.push_back({c, 0});
        }
        continue;
      }
      double sum = 0;
      for (std::size_t c : rec.children) sum += memo_[c] ? *memo_[c] : records_[c].value.value_or(0.0);
      const double own = rec.value.value_or(0.0);
      memo_[r] = rec.children.empty() ? own : (rec.value && *rec.value > 0 ? *rec.value : sum);
      state[r] = 2;
      stack.pop_back();
    }
    return *memo_[root];
  }

  std::vector<Record>& records_;
  const YamlValue& series_;
  const YamlValue* theme_;
  std::optional<double> levels_;
  std::size_t budget_;
  std::vector<bool> on_path_;  // the ancestors of the node being built
  std::vector<std::optional<double>> memo_;
  std::size_t built_ = 0;
  bool folded_ = false;
};

}  // namespace

std::vector<HierNode> build_hierarchy(const std::vector<std::string>& cols, const std::vector<const YamlValue*>& rows,
                                      const YamlValue& series, const YamlValue* theme) {
  const YamlValue* encode = yaml_get_mapping(series, "encode");
  if (!encode) return {};
  const auto category_col = role_column(*encode, "category", cols);
  const auto value_col = role_column(*encode, "value", cols);
  const auto parent_col = role_column(*encode, "parent", cols);

  std::vector<Record> records;
  std::unordered_map<std::string, std::size_t> by_name;
  std::unordered_set<std::string> links;  // "parent\0child" indices already listed
  auto record_of = [&](const std::string& name) {
    auto [it, fresh] = by_name.try_emplace(name, records.size());
    if (fresh) records.push_back({name, std::nullopt, std::nullopt, {}});
    return it->second;
  };
  for (const YamlValue* row : rows) {
    const std::string name = yaml_scalar_to_string(cell(*row, category_col));
    if (name.empty()) continue;
    const std::size_t r = record_of(name);
    if (const YamlValue* v = cell(*row, value_col)) {
      if (v->is_number()) {
        records[r].value = yaml_as_f64(v);
      } else if (v->is_string()) {
        if (auto parsed = parse_cell_number(v->as_string())) records[r].value = *parsed;
      }
    }
    const YamlValue* p = cell(*row, parent_col);
    if (!p || p->is_null() || (p->is_string() && p->as_string().empty())) continue;
    const std::string parent = yaml_scalar_to_string(p);
    if (parent == name) continue;
    const std::size_t pr = record_of(parent);
    records[r].parent = parent;
    const std::string key = std::to_string(pr) + ':' + std::to_string(r);
    if (links.insert(key).second) records[pr].children.push_back(r);
  }

  std::optional<double> levels;
  if (auto l = chart_get_number(series, "levels"); l && *l > 0) levels = *l;
  // A forest without shared categories has one node per record; the budget leaves as
  // much again for categories listed under several parents.
  Builder builder(records, series, theme, levels, 2 * records.size() + rows.size());
  std::vector<HierNode> roots;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const auto& parent = records[r].parent;
    if (parent && by_name.count(*parent)) continue;
    roots.push_back(builder.build(r, 0, roots.size()));
  }
  if (builder.folded()) warn_once("hier-folded", "chart 层级数据过深或重复引用过多，部分子树按整体绘制");
  return roots;
}

std::optional<Color> darken_by_level(const YamlValue& raw, std::size_t level, const YamlValue* theme) {
  const YamlValue& value = raw.untagged();
  if (!value.is_string()) return std::nullopt;
  auto parsed = parse_color(value.as_string(), theme);
  if (!parsed || level == 0) return parsed;
  const Color c = *parsed;
  const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  const float l = (mx + mn) / 2, chroma = mx - mn;
  float h = 0, s = 0;
  if (chroma != 0) {
    s = chroma / (1 - std::fabs(2 * l - 1));
    float hp;
    if (mx == c.r) {
      hp = std::fmod((c.g - c.b) / chroma, 6.0f);
    } else if (mx == c.g) {
      hp = (c.b - c.r) / chroma + 2;
    } else {
      hp = (c.r - c.g) / chroma + 4;
    }
    h = 60 * hp;
    if (h < 0) h += 360;
  }
  const float l2 = std::max(l - 0.1f * float(level), 0.0f);
  const float cc = (1 - std::fabs(2 * l2 - 1)) * s;
  const float hh = h / 60;
  const float x = cc * (1 - std::fabs(hh - 2 * std::trunc(hh / 2) - 1));
  const float n = l2 - cc / 2;
  float r1, g1, b1;
  const int sector = int(h);
  if (sector < 60) {
    r1 = cc, g1 = x, b1 = 0;
  } else if (sector < 120) {
    r1 = x, g1 = cc, b1 = 0;
  } else if (sector < 180) {
    r1 = 0, g1 = cc, b1 = x;
  } else if (sector < 240) {
    r1 = 0, g1 = x, b1 = cc;
  } else if (sector < 300) {
    r1 = x, g1 = 0, b1 = cc;
  } else {
    r1 = cc, g1 = 0, b1 = x;
  }
  auto byte = [](float v) { return std::clamp(std::round(v * 255), 0.0f, 255.0f) / 255.0f; };
  return Color{byte(r1 + n), byte(g1 + n), byte(b1 + n), byte(c.a)};
}

ChartFill hierarchy_node_fill(const YamlValue& series, std::size_t i, std::size_t d, const YamlValue* theme) {
  const Color palette = chart_palette_color(i, theme);
  const YamlValue* fill = chart_get(series, "fill");
  if (!fill) return SolidFill{palette};
  auto darkened = [&](const YamlValue& v, std::size_t level) -> ChartFill {
    if (auto c = darken_by_level(v, level, theme)) return SolidFill{*c};
    return SolidFill{palette};
  };
  if (fill->is_mapping()) return read_chart_fill(fill, palette, theme);
  if (fill->is_sequence()) {
    const auto& items = fill->items();
    if (items.empty()) return SolidFill{palette};
    if (!items.front().untagged().is_sequence()) {
      const YamlValue& entry = items[i % items.size()].untagged();
      if (entry.is_mapping()) return read_chart_fill(&entry, palette, theme);
      return darkened(entry, d);
    }
    const YamlValue& list = items[i % items.size()].untagged();
    if (!list.is_sequence() || list.items().empty()) return SolidFill{palette};
    const std::size_t m = list.items().size();
    const YamlValue& entry = list.items()[std::min(d, m - 1)].untagged();
    if (entry.is_mapping()) return read_chart_fill(&entry, palette, theme);
    return darkened(entry, d < m ? 0 : d - m + 1);
  }
  return darkened(*fill, d);
}

std::string node_label_text(std::string_view content, std::string_view name, const DataLabelOptions& options,
                            double value) {
  if (content == "name" || content == "category") return std::string(name);
  if (options.number_format) return format_chart_number(*options.number_format, value);
  return plain_chart_number(value);
}

std::optional<std::size_t> hierarchy_depth(const std::vector<HierNode>& nodes) {
  if (nodes.empty()) return std::nullopt;
  std::size_t deepest = 0;
  for (const HierNode& n : nodes) deepest = std::max(deepest, hierarchy_depth(n.children).value_or(0));
  return deepest + 1;
}

}  // namespace pptd::render::chart
