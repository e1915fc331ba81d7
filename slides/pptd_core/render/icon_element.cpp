#include <map>
#include <mutex>
#include <string>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/icons/fa_icons.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/element_kinds.hpp"
#include "pptd_core/render/fills.hpp"
#include "pptd_core/render/svg_path.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace {

// Glyph paths parsed once per glyph for the process; the table never moves its glyphs.
const std::optional<Path>& glyph_path(const IconTuple& glyph) {
  static std::mutex lock;
  static std::map<const IconTuple*, std::optional<Path>> cache;
  std::lock_guard guard(lock);
  auto it = cache.find(&glyph);
  if (it == cache.end()) it = cache.emplace(&glyph, parse_svg_path(glyph.path)).first;
  return it->second;
}

const IconTuple* find_glyph(const std::string& icon_name) {
  const std::size_t colon = icon_name.find(':');
  if (colon == std::string::npos) return nullptr;
  const std::string_view set = std::string_view(icon_name).substr(0, colon);
  const std::string_view name = std::string_view(icon_name).substr(colon + 1);
  if (name.empty() || (set != "fas" && set != "far" && set != "fab")) return nullptr;
  return lookup_icon(set, name);
}

}  // namespace

void draw_icon_content(Canvas& layer, const YamlValue& element, RenderContext& ctx, const Transform& T) {
  const Bounds b = read_bounds(element);
  const float w = float(b.width), h = float(b.height);
  if (!(w > 0) || !(h > 0)) return;
  const std::string* icon_name = yaml_get_str(element, "iconName");
  if (!icon_name) {
    warn_once("icon-no-name", "icon 元素缺少 iconName，跳过");
    return;
  }
  const IconTuple* glyph = find_glyph(*icon_name);
  if (!glyph) {
    warn_once(*icon_name, "icon " + *icon_name + " 未找到，跳过");
    return;
  }
  if (!(glyph->width > 0) || !(glyph->height > 0)) {
    warn_once(*icon_name, "icon " + *icon_name + " viewBox 非法，跳过");
    return;
  }
  const std::optional<Path>& path = glyph_path(*glyph);
  if (!path) {
    warn_once(*icon_name, "icon " + *icon_name + " path 解析失败，跳过");
    return;
  }
  if (yaml_get_mapping(element, "border")) warn_once("icon-border", "icon border 暂未支持，跳过描边");
  if (yaml_get_mapping(element, "shadow")) warn_once("icon-shadow", "icon shadow 暂未支持，跳过阴影");
  const float gw = float(glyph->width), gh = float(glyph->height);
  const Transform to_layer = T * Transform::scale(w / gw, h / gh);
  Paint paint{Shader::solid({0, 0, 0, 1})};
  if (const YamlValue* fill = yaml_get_mapping(element, "fill")) {
    const std::string* type = yaml_get_str(*fill, "type");
    if (type && (*type != "solid" || yaml_get_str(*fill, "color"))) {
      auto p = parse_fill_paint(*fill, ctx.theme, true, gw, gh);
      if (!p) {
        if (read_image_fill(*fill)) warn_once("icon-img-fill", "icon 图像填充暂未支持，跳过填充");
        else warn_once("icon-fill-bad", "icon fill 解析失败，跳过填充");
        return;
      }
      paint = *p;
    }
  }
  layer.fill_path(*path, paint, FillRule::NonZero, to_layer, nullptr);
}

void draw_icon_element(Canvas& page, const YamlValue& element, RenderContext& ctx) {
  draw_in_element_layer(page, element, ctx, std::nullopt,
                        [&](Canvas& layer, const Transform& T) { draw_icon_content(layer, element, ctx, T); });
}

}  // namespace pptd::render
