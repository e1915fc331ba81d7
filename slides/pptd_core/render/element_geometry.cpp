#include "pptd_core/render/element_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pptd_core/document/yaml_access.hpp"

namespace pptd::render {
namespace {

float number_or(const YamlValue* v, float fallback) {
  auto n = yaml_as_f64(v);
  return n ? static_cast<float>(*n) : fallback;
}

bool flag(const YamlValue& item) {
  const YamlValue& v = item.untagged();
  if (v.is_bool()) return v.as_bool();
  if (auto n = yaml_as_f64(&v)) return *n != 0;
  return false;
}

// min/max that ignore a NaN on one side.
float fmin_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float fmax_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

std::int32_t to_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

std::uint32_t to_u32(float v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= static_cast<float>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

Bounds read_bounds(const YamlValue& element) {
  Bounds b;
  const auto* seq = yaml_get_seq(element, "bounds");
  if (!seq) return b;
  double* fields[4] = {&b.x, &b.y, &b.width, &b.height};
  for (std::size_t i = 0; i < 4 && i < seq->size(); ++i) *fields[i] = yaml_as_f64(&(*seq)[i]).value_or(0.0);
  return b;
}

std::vector<double> collect_numbers(const std::vector<YamlValue>& items) {
  std::vector<double> out;
  for (const auto& item : items) {
    if (auto n = yaml_as_f64(&item)) out.push_back(*n);
  }
  return out;
}

std::optional<ImageCrop> read_image_crop(const YamlValue& mapping) {
  const YamlValue* crop = yaml_get_mapping(mapping, "crop");
  if (!crop) return std::nullopt;
  return ImageCrop{number_or(yaml_lookup(*crop, "left"), 0), number_or(yaml_lookup(*crop, "top"), 0),
                   number_or(yaml_lookup(*crop, "right"), 0), number_or(yaml_lookup(*crop, "bottom"), 0)};
}

std::pair<bool, bool> read_flip(const YamlValue& element) {
  const auto* seq = yaml_get_seq(element, "flip");
  if (!seq) return {false, false};
  return {!seq->empty() && flag((*seq)[0]), seq->size() > 1 && flag((*seq)[1])};
}

bool has_rotation_or_flip(const YamlValue& element) {
  if (auto r = yaml_as_f64(yaml_lookup(element, "rotation")); r && *r != 0) return true;
  auto [h, v] = read_flip(element);
  return h || v;
}

Transform element_transform(const YamlValue& element, const Transform& base, float scale, float tx, float ty) {
  const Bounds b = read_bounds(element);
  const float x = float(b.x), y = float(b.y), w = float(b.width), h = float(b.height);
  const float theta = number_or(yaml_lookup(element, "rotation"), 0) * 0.017453292f;
  const auto [fh, fv] = read_flip(element);
  return Transform::translate(tx, ty) * Transform::scale(scale, scale) * Transform::translate(x + w / 2, y + h / 2) *
         Transform::rotate(theta) * Transform::scale(fh ? -1.0f : 1.0f, fv ? -1.0f : 1.0f) *
         Transform::translate(-w / 2, -h / 2) * base;
}

float element_bounds_margin(const YamlValue& element, float scale) {
  float bw = 0;
  if (const YamlValue* border = yaml_get_mapping(element, "border")) bw = number_or(yaml_lookup(*border, "width"), 0);
  float m = scale * bw + 2;
  if (const YamlValue* shadow = yaml_get_mapping(element, "shadow")) {
    const float r = scale * (number_or(yaml_lookup(*shadow, "blur"), 0) * 0.5f);
    float dx = 0, dy = 0;
    if (const auto* off = yaml_get_seq(*shadow, "offset")) {
      if (off->size() > 0) dx = number_or(&(*off)[0], 0);
      if (off->size() > 1) dy = number_or(&(*off)[1], 0);
    }
    m = m + 3 * r + scale * std::max(std::fabs(dx), std::fabs(dy));
  }
  return m;
}

PixelRect clip_pixel_rect(const PixelRect& r, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  const std::int64_t left = std::max<std::int64_t>(r.x, x0), top = std::max<std::int64_t>(r.y, y0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(r.x) + r.width, x1);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(r.y) + r.height, y1);
  if (right <= left || bottom <= top) return PixelRect{std::int32_t(left), std::int32_t(top), 0, 0};
  return PixelRect{std::int32_t(left), std::int32_t(top), std::uint32_t(right - left), std::uint32_t(bottom - top)};
}

PixelRect element_visual_bounds(const YamlValue& element, const std::optional<GeometryExtent>& extent, float scale) {
  const Transform t = element_transform(element, {}, scale, 0, 0);
  const Bounds b = read_bounds(element);
  float left = 0, top = 0, right = float(b.width), bottom = float(b.height);
  if (extent) {
    left = fmin_nan(extent->left, 0);
    top = fmin_nan(extent->top, 0);
    right = fmax_nan(right, extent->right);
    bottom = fmax_nan(bottom, extent->bottom);
  }
  const Point corners[4] = {t.apply({left, top}), t.apply({right, top}), t.apply({left, bottom}), t.apply({right, bottom})};
  float min_x = corners[0].x, max_x = corners[0].x, min_y = corners[0].y, max_y = corners[0].y;
  for (const Point& p : corners) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  const float m = element_bounds_margin(element, scale);
  PixelRect out;
  out.x = to_i32(std::floor(min_x - m));
  out.y = to_i32(std::floor(min_y - m));
  out.width = std::max(to_u32(std::ceil(max_x - min_x + 2 * m)), 1u);
  out.height = std::max(to_u32(std::ceil(max_y - min_y + 2 * m)), 1u);
  return out;
}

namespace {

// Beyond the element's own margin: the rasteriser's coverage a few pixels from a
// layer's edge can differ by a step from where the layer goes on, so the edge stays
// well off the page.
constexpr float kLayerSlack = 32;

std::int64_t page_margin(const YamlValue& element, float scale) {
  const float m = element_bounds_margin(element, scale) + kLayerSlack;
  if (!(m < 1e9f)) return std::int64_t(1e9);
  return std::int64_t(std::ceil(std::max(m, 0.0f)));
}

}  // namespace

PixelRect element_layer_on_page(const YamlValue& element, const PixelRect& full, std::uint32_t page_width,
                                std::uint32_t page_height, float scale) {
  const std::int64_t m = page_margin(element, scale);
  return clip_pixel_rect(full, -m, -m, std::int64_t(page_width) + m, std::int64_t(page_height) + m);
}

float element_visible_bottom(const YamlValue& element, std::uint32_t page_width, std::uint32_t page_height,
                             float scale) {
  constexpr float kAll = std::numeric_limits<float>::infinity();
  const std::optional<Transform> back = element_transform(element, {}, scale, 0, 0).invert();
  if (!back) return kAll;
  // One pixel more on every side: rounding of what is drawn never reaches further.
  const float m = float(page_margin(element, scale)) + 1;
  const float x0 = -m, y0 = -m, x1 = float(page_width) + m, y1 = float(page_height) + m;
  float bottom = -kAll;
  for (const Point& p : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) {
    const float y = back->apply(p).y;
    if (std::isnan(y)) return kAll;
    bottom = std::max(bottom, y);
  }
  return bottom;
}

}  // namespace pptd::render
