#include "pptd_core/render/preset_outline.hpp"

#include <cmath>
#include <string>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/geometry/arc_geometry.hpp"
#include "pptd_core/geometry/guide_formula.hpp"
#include "pptd_core/geometry/shape_presets.hpp"
#include "pptd_core/render/svg_path.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace {

struct GuideError {
  std::string text;
};

// Evaluates one outline; a failing operand throws nothing but is returned as an error.
class OutlineBuilder {
 public:
  OutlineBuilder(const Preset& p, std::vector<double> adj, double w, double h)
      : preset_(p), adj_(std::move(adj)), w_(w), h_(h) {}

  base::Result<void> eval_guides() {
    for (const Param& param : preset_.params) {
      auto v = eval_guide_formula(param.fmla, preset_, adj_, cache_, 0, w_, h_);
      if (!v) return v.failure();
      cache_guide_value(cache_, param.name, *v);
    }
    return {};
  }

  base::Result<double> value(const PresetValue& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const std::string* s = std::get_if<std::string>(&v)) return resolve_guide_operand(*s, preset_, adj_, cache_, 0, w_, h_);
    return 0.0;
  }

  // Appends the sub-path of one definition; an operand error ends the whole outline.
  base::Result<std::optional<PresetSubpath>> build(const PathDef& d) {
    const double sx = d.w ? w_ / *d.w : 1, sy = d.h ? h_ / *d.h : 1;
    Path path;
    double px = 0, py = 0;
    auto point = [&](const PresetValue& x, const PresetValue& y) -> base::Result<std::pair<double, double>> {
      auto vx = value(x);
      if (!vx) return vx.failure();
      auto vy = value(y);
      if (!vy) return vy.failure();
      return std::pair{*vx * sx, *vy * sy};
    };
    for (const Seg& seg : d.path) {
      if (const auto* m = std::get_if<MoveTo>(&seg)) {
        auto p = point(m->x, m->y);
        if (!p) return p.failure();
        std::tie(px, py) = *p;
        path.move_to(float(px), float(py));
      } else if (const auto* l = std::get_if<LnTo>(&seg)) {
        auto p = point(l->x, l->y);
        if (!p) return p.failure();
        std::tie(px, py) = *p;
        path.line_to(float(px), float(py));
      } else if (const auto* q = std::get_if<QuadBezTo>(&seg)) {
        if (q->pts.size() < 2) continue;
        std::pair<double, double> pts[3];
        const std::size_t n = std::min<std::size_t>(q->pts.size(), 3);
        for (std::size_t k = 0; k < n; ++k) {
          auto p = point(q->pts[k].x, q->pts[k].y);
          if (!p) return p.failure();
          pts[k] = *p;
        }
        auto [cx, cy] = pts[0];
        auto [ex, ey] = pts[1];
        path.quad_to(float(cx), float(cy), float(ex), float(ey));
        px = ex, py = ey;
        if (n == 3) {
          path.quad_to(float(2 * ex - cx), float(2 * ey - cy), float(pts[2].first), float(pts[2].second));
          std::tie(px, py) = pts[2];
        }
      } else if (const auto* c = std::get_if<CubicBezTo>(&seg)) {
        if (c->pts.size() < 3) continue;
        std::pair<double, double> pts[3];
        for (std::size_t k = 0; k < 3; ++k) {
          auto p = point(c->pts[k].x, c->pts[k].y);
          if (!p) return p.failure();
          pts[k] = *p;
        }
        path.cubic_to(float(pts[0].first), float(pts[0].second), float(pts[1].first), float(pts[1].second),
                      float(pts[2].first), float(pts[2].second));
        std::tie(px, py) = pts[2];
      } else if (const auto* a = std::get_if<ArcTo>(&seg)) {
        auto wr = value(a->wR), hr = value(a->hR), st = value(a->stAng), sw = value(a->swAng);
        for (auto* r : {&wr, &hr, &st, &sw}) {
          if (!*r) return r->failure();
        }
        std::tie(px, py) = append_preset_arc(path, px, py, sx * *wr, sy * *hr, *st, *sw);
      } else {
        if (!path.empty() && path.verbs().back() != Path::Verb::Close) path.close();
      }
    }
    if (path.verbs().size() < 2 || !path.is_finite() || !path.bounds()) return std::optional<PresetSubpath>{};
    return std::optional<PresetSubpath>{PresetSubpath{std::move(path), d.stroke, fill_mode_from_text(d.fill)}};
  }

 private:
  const Preset& preset_;
  std::vector<double> adj_;
  double w_, h_;
  GuideCache cache_;
};

}  // namespace

// Angles in 60000ths of a degree, measured from the ellipse centre, clockwise on the page.
std::pair<double, double> append_preset_arc(Path& path, double px, double py, double rx, double ry, double st_ang,
                                     double sw_ang) {
  const ArcEnd end = preset_arc_end(px, py, rx, ry, st_ang, sw_ang);
  append_svg_arc(path, std::fabs(end.sweep) > M_PI, end.sweep > 0, float(px), float(py), float(rx), float(ry), 0,
                 float(end.x), float(end.y));
  return {end.x, end.y};
}


FillMode fill_mode_from_text(std::string_view t) {
  if (t == "none") return FillMode::None;
  if (t == "lighten") return FillMode::Lighten;
  if (t == "lightenLess") return FillMode::LightenLess;
  if (t == "darken") return FillMode::Darken;
  if (t == "darkenLess") return FillMode::DarkenLess;
  return FillMode::Norm;
}

std::optional<std::vector<PresetSubpath>> build_preset_outline(std::string_view name, std::span<const double> adjustments,
                                                               float width, float height) {
  const Preset* preset = find_preset(name);
  if (!preset) return std::nullopt;
  return build_outline_of_preset(*preset, name, adjustments, width, height);
}

std::optional<std::vector<PresetSubpath>> build_outline_of_preset(const Preset& preset, std::string_view name,
                                                                  std::span<const double> adjustments, float width,
                                                                  float height) {
  std::vector<double> adj = preset.defaultValue;
  for (std::size_t j = 0; j < adj.size() && j < adjustments.size(); ++j) adj[j] = adjustments[j];
  OutlineBuilder builder(preset, std::move(adj), double(width), double(height));
  auto fail = [&](const std::string& error) {
    log_warn(kTargetPreset, "预设形状 " + std::string(name) + " 求值失败: " + error);
    return std::nullopt;
  };
  if (auto r = builder.eval_guides(); !r) return fail(r.error());
  std::vector<PresetSubpath> out;
  for (const PathDef& d : preset.paths) {
    auto sub = builder.build(d);
    if (!sub) return fail(sub.error());
    if (*sub) out.push_back(std::move(**sub));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<Path> fit_path_to_box(Path path, std::optional<std::pair<double, double>> size, float width, float height) {
  if (!size || !(size->first > 0) || !(size->second > 0)) return path;
  const float sx = width / float(size->first), sy = height / float(size->second);
  Path scaled = path.transformed(Transform::scale(sx, sy));
  if (!scaled.is_finite() || !scaled.bounds()) return std::nullopt;
  return scaled;
}

std::optional<Path> build_custom_outline(const YamlValue& element, float width, float height) {
  const std::string* text = yaml_get_str(element, "path");
  if (!text) return std::nullopt;
  auto parsed = parse_path_and_size(*text);
  if (!parsed) {
    warn_once("custom-bad", "custom path 解析失败，跳过");
    return std::nullopt;
  }
  std::optional<std::pair<double, double>> size = parsed->size;
  if (const auto* vb = yaml_get_seq(element, "viewBox"); vb && vb->size() >= 2) {
    auto a = yaml_as_f64(&(*vb)[0]), b = yaml_as_f64(&(*vb)[1]);
    if (a && b) size = std::pair{*a, *b};
  }
  return fit_path_to_box(std::move(parsed->path), size, width, height);
}

}  // namespace pptd::render
