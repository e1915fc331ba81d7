#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/fonts/font_dir.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/element_kinds.hpp"
#include "pptd_core/render/fills.hpp"
#include "pptd_core/render/line_path.hpp"
#include "pptd_core/render/svg_path.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace {

bool ends_with_svg(const std::string& src) {
  if (src.size() < 4) return false;
  std::string tail = src.substr(src.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".svg";
}

std::string image_fit(const YamlValue& element, const std::string& src) {
  if (ends_with_svg(src)) return "contain";
  auto fit = read_image_fit(element);
  // A crop names the part that fills the box; covering would cut into it again.
  if (!fit) return read_image_crop(element) ? "fill" : "cover";
  if (*fit == "fill" || *fit == "cover" || *fit == "contain") return *fit;
  return "fill";
}

// Pixel side of a box edge; 0 when it could not be a pixmap.
std::uint32_t target_side(float v) {
  const float c = std::max(std::ceil(v), 1.0f);
  if (!std::isfinite(c) || c >= float(kMaxPixmapWidth)) return 0;
  return static_cast<std::uint32_t>(c);
}

// Shortest text that reads back as the same float.
std::string float_text(float v) {
  char buf[64] = "0";
  for (int prec = 1; prec <= 9; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, double(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return buf;
}

// The clip outline: the path text of `cropShape` or the element, else a preset name.
std::vector<Path> clip_paths(const YamlValue& element, float w, float h) {
  const YamlValue* cs = yaml_get_mapping(element, "cropShape");
  const std::string* text = cs ? yaml_get_str(*cs, "path") : nullptr;
  if (!text) text = yaml_get_str(element, "path");
  if (text) {
    auto parsed = parse_path_and_size(*text);
    if (!parsed) {
      warn_once("img-custom-bad", "image custom path 解析失败，跳过形状裁切");
      return {};
    }
    std::optional<std::pair<double, double>> size = parsed->size;
    Path& path = parsed->path;
    const auto* vb = cs ? yaml_get_seq(*cs, "viewBox") : nullptr;
    if (!vb) vb = yaml_get_seq(element, "viewBox");
    if (vb) {
      const std::vector<double> nums = collect_numbers(*vb);
      if (nums.size() >= 2) size = std::pair{nums[0], nums[1]};
    }
    if (size && size->first > 0 && size->second > 0) {
      Path scaled = path.transformed(Transform::scale(w / float(size->first), h / float(size->second)));
      return {std::move(scaled)};
    }
    return {std::move(path)};
  }
  const std::string* name = cs ? yaml_get_str(*cs, "shapeName") : nullptr;
  if (!name) name = yaml_get_str(element, "shapeName");
  if (!name) return {};
  const auto* adj = cs ? yaml_get_seq(*cs, "adjustments") : nullptr;
  if (!adj) adj = yaml_get_seq(element, "adjustments");
  const std::vector<double> adjustments = adj ? collect_numbers(*adj) : std::vector<double>{};
  auto outline = build_preset_outline(*name, adjustments, w, h);
  if (!outline) {
    warn_once(*name, "image 形状 " + *name + " 暂未支持，按矩形渲染");
    return {};
  }
  std::vector<Path> out;
  for (PresetSubpath& s : *outline) {
    if (s.fill != FillMode::None) out.push_back(std::move(s.path));
  }
  return out;
}

}  // namespace

void draw_image_content(Canvas& layer, const YamlValue& element, RenderContext& ctx, const Transform& T,
                        const Pixmap& image, const std::string* source) {
  const Bounds b = read_bounds(element);
  const float x = float(b.x), y = float(b.y), w = float(b.width), h = float(b.height);
  if (!(w > 0) || !(h > 0)) return;
  const std::string* src = yaml_get_str(element, "src");
  const std::string fit = image_fit(element, src ? *src : std::string());
  const float s = ctx.scale;
  const std::uint32_t tw = target_side(s * w), th = target_side(s * h);
  if (tw == 0 || th == 0) return;
  const ImageCrop crop = read_image_crop(element).value_or(ImageCrop{});
  const float vx = std::max(1 - crop.left - crop.right, 0.0001f), vy = std::max(1 - crop.top - crop.bottom, 0.0001f);
  const float W = w / vx, H = h / vy, PW = s * W, PH = s * H;
  const float iw = float(image.width()), ih = float(image.height());
  Transform F;
  if (fit == "contain" || fit == "cover") {
    const float k = fit == "contain" ? std::min(PW / iw, PH / ih) : std::max(PW / iw, PH / ih);
    F = Transform::translate((PW - iw * k) / 2, (PH - ih * k) / 2) * Transform::scale(k, k);
  } else {
    F = Transform::scale(PW / iw, PH / ih);
  }
  const Point O{-crop.left * W * s, -crop.top * H * s};
  const std::vector<Path> clips = clip_paths(element, w, h);
  auto lay = [&]() -> std::optional<Pixmap> {
    auto placed = Pixmap::create(tw, th);
    if (!placed) return std::nullopt;
    PixmapCanvas(*placed).draw_pixmap(0, 0, image, {1, BlendMode::SourceOver, FilterQuality::Bilinear},
                                      Transform::translate(O.x, O.y) * F, nullptr);
    if (O.x > 0 || O.y > 0 || O.x + PW < float(tw) || O.y + PH < float(th)) {
      // A negative crop leaves a transparent margin the image must not bleed into.
      auto mask = Mask::create(tw, th);
      if (!mask) return std::nullopt;
      Path r;
      r.add_rect({O.x, O.y, PW, PH});
      fill_mask_path(*mask, r, FillRule::NonZero, true, {});
      placed->apply_mask(*mask);
    }
    if (!clips.empty()) {
      auto mask = Mask::create(tw, th);
      if (!mask) return std::nullopt;
      for (const Path& p : clips) fill_mask_path(*mask, p, FillRule::NonZero, true, Transform::scale(s, s));
      placed->apply_mask(*mask);
    }
    return placed;
  };
  // A picture repeated on every page (a logo from the layout) is laid out once: the
  // key holds all the laying depends on, the clip outlines point by point.
  ImageRef shared;
  std::optional<Pixmap> own;
  if (source) {
    std::string key("\0placed\0", 8);
    auto add = [&](const void* p, std::size_t n) { key.append(static_cast<const char*>(p), n); };
    const float numbers[] = {w, h, s, crop.left, crop.top, crop.right, crop.bottom};
    add(numbers, sizeof numbers);
    const std::size_t outlines = clips.size();
    add(&outlines, sizeof outlines);
    for (const Path& p : clips) {
      const std::size_t counts[] = {p.verbs().size(), p.points().size()};
      add(counts, sizeof counts);
      add(p.verbs().data(), p.verbs().size() * sizeof(p.verbs()[0]));
      add(p.points().data(), p.points().size() * sizeof(p.points()[0]));
    }
    key += fit;
    key += '\0';
    key += recolor_key(read_recolor(element, ctx.theme));
    key += '\0';
    key += *source;
    shared = repeated_image_cached(ctx, key, lay);
  }
  if (!shared) {
    own = lay();
    if (!own) return;
  }
  const Pixmap& placed = shared ? *shared : *own;
  const float d = ctx.document_offset;
  const float ey = std::round(d + y) - d;
  const Point snap{s * (std::round(x) - x), s * (ey - y)};
  if (env_is_set_as_text("PPTD_IMG_DEBUG")) {
    const std::string line = "img snap: b1=" + float_text(y) + " doc_off=" + float_text(d) + " eff_y=" + float_text(ey) +
                             " snap=(" + float_text(snap.x) + ", " + float_text(snap.y) + ")\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  const Transform snapped = Transform::translate(snap.x, snap.y) * T;
  layer.draw_pixmap(0, 0, placed, {1, BlendMode::SourceOver, FilterQuality::Bilinear},
                    snapped * Transform::scale(1 / s, 1 / s), nullptr);
  const YamlValue* border = yaml_get_mapping(element, "border");
  if (!border) return;
  const auto bw = yaml_as_f64(yaml_lookup(*border, "width"));
  const std::string* color_text = yaml_get_str(*border, "color");
  if (!bw || !(float(*bw) > 0) || !color_text) return;
  const auto color = parse_color(*color_text, ctx.theme);
  if (!color) return;
  const std::string* style = yaml_get_str(*border, "style");
  Stroke stroke;
  stroke.width = float(*bw);
  stroke.dash = border_dash(style ? *style : "solid", stroke.width);
  const Paint paint{Shader::solid(*color)};
  if (clips.empty()) {
    Path r;
    r.add_rect({0, 0, w, h});
    layer.stroke_path(r, paint, stroke, snapped, nullptr);
  } else {
    for (const Path& p : clips) layer.stroke_path(p, paint, stroke, snapped, nullptr);
  }
}

void draw_image_placeholder(Canvas& layer, const YamlValue& element, const Transform& T) {
  const Bounds b = read_bounds(element);
  const float w = float(b.width), h = float(b.height);
  if (!(w > 0) || !(h > 0)) return;
  auto solid = [](float r, float g, float bl, float a = 1) { return Paint{Shader::solid({r / 255, g / 255, bl / 255, a})}; };
  layer.fill_rect({0, 0, w, h}, solid(247, 248, 250), T, nullptr);
  const Paint frame = solid(0, 0, 0, 15.0f / 255);
  for (const Rect& r : {Rect{0, 0, w, 1}, Rect{0, h - 1, w, 1}, Rect{0, 0, 1, h}, Rect{w - 1, 0, 1, h}})
    layer.fill_rect(r, frame, T, nullptr);
  const float g = std::min({w * 0.42f, 42.0f, h * 0.42f}) / 48;
  if (!(g > 0)) return;
  const Transform S = T * Transform::translate(w / 2 - 24 * g, h / 2 - 24 * g) * Transform::scale(g, g);
  const Paint symbol = solid(174, 180, 189);
  constexpr float k = 1.656855f;
  Path frame_path;
  frame_path.move_to(11, 10);
  frame_path.line_to(37, 10);
  frame_path.cubic_to(37 + k, 10, 40, 13 - k, 40, 13);
  frame_path.line_to(40, 35);
  frame_path.cubic_to(40, 35 + k, 37 + k, 38, 37, 38);
  frame_path.line_to(11, 38);
  frame_path.cubic_to(11 - k, 38, 8, 35 + k, 8, 35);
  frame_path.line_to(8, 13);
  frame_path.cubic_to(8, 13 - k, 11 - k, 10, 11, 10);
  frame_path.close();
  Stroke stroke;
  stroke.width = 2;
  layer.stroke_path(frame_path, symbol, stroke, S, nullptr);
  Path hills;
  hills.move_to(12, 33);
  for (Point p : {Point{21, 23}, Point{28, 30}, Point{32, 26}, Point{36, 33}}) hills.line_to(p.x, p.y);
  layer.stroke_path(hills, symbol, stroke, S, nullptr);
  Path sun;
  sun.add_oval({29, 15, 6, 6});
  layer.fill_path(sun, symbol, FillRule::NonZero, S, nullptr);
}

void draw_image_element(Canvas& page, const YamlValue& element, RenderContext& ctx) {
  const std::string* src = yaml_get_str(element, "src");
  ImageDrawingSlot slot(ctx);
  ImageRef image = src ? load_image_cached(ctx, *src, read_recolor(element, ctx.theme)) : nullptr;
  if (!image) {
    draw_in_element_layer(
        page, element, ctx, std::nullopt,
        [&](Canvas& layer, const Transform& T) { draw_image_placeholder(layer, element, T); }, false);
    return;
  }
  draw_in_element_layer(page, element, ctx, std::nullopt,
                        [&](Canvas& layer, const Transform& T) { draw_image_content(layer, element, ctx, T, *image, src); });
}

}  // namespace pptd::render
