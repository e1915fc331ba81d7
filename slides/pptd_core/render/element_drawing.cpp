#include "pptd_core/render/element_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/fonts/font_dir.hpp"
#include "pptd_core/render/element_kinds.hpp"
#include "pptd_core/render/chart/chart.hpp"
#include "pptd_core/render/shadow.hpp"
#include "pptd_core/render/table_element.hpp"
#include "pptd_core/render/text/text_element.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {

std::optional<ElementKind> element_kind(std::string_view t) {
  if (t == "text") return ElementKind::Text;
  if (t == "line") return ElementKind::Line;
  if (t == "icon") return ElementKind::Icon;
  if (t == "shape") return ElementKind::Shape;
  if (t == "image") return ElementKind::Image;
  if (t == "table") return ElementKind::Table;
  if (t == "chart") return ElementKind::Chart;
  return std::nullopt;
}

const KindDrawer* element_kind_drawer(ElementKind kind) {
  // The dispatch point of the element kinds: each kind's renderer plugs in here.
  static const KindDrawer line = draw_line_element, icon = draw_icon_element, shape = draw_shape_element,
                          image = draw_image_element, table = draw_table_element, text = draw_text_element;
  switch (kind) {
    case ElementKind::Text: return &text;
    case ElementKind::Line: return &line;
    case ElementKind::Icon: return &icon;
    case ElementKind::Shape: return &shape;
    case ElementKind::Image: return &image;
    case ElementKind::Table: return &table;
    case ElementKind::Chart: return &chart::chart_kind_drawer();
    default: return nullptr;
  }
}

void draw_element(Canvas& page, const YamlValue& element, RenderContext& context) {
  const std::string* type = yaml_get_str(element, "elementType");
  if (!type) {
    log_warn(kTargetDraw, "元素缺少 elementType，跳过");
    return;
  }
  auto kind = element_kind(*type);
  if (!kind) {
    log_warn(kTargetDraw, "未知 elementType=" + *type + "，跳过");
    return;
  }
  if (*kind == ElementKind::Text && env_is_set_as_text("PPTD_NO_TEXT")) return;
  const KindDrawer* draw = element_kind_drawer(*kind);
  if (!draw) return;
  try {
    (*draw)(page, element, context);
  } catch (const std::bad_alloc&) {
    // One element's memory never ends the page: what it needed is gone with its frames.
    const std::string* id = yaml_get_str(element, "elementId");
    log_warn(kTargetDraw, "元素 " + (id ? *id : std::string("?")) + " 内存无法分配，跳过");
  }
}

void draw_in_element_layer(Canvas& page, const YamlValue& element, RenderContext& context,
                           const std::optional<GeometryExtent>& extent, const LayerContent& content,
                           bool with_shadow) {
  float opacity = float(yaml_as_f64(yaml_lookup(element, "opacity")).value_or(1.0));
  opacity = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
  const PixelRect full = element_visual_bounds(element, extent, context.scale);
  // The layer holds what can show on the page, and around it what a shadow or border
  // may bring onto it: an element reaching far off the page costs only its visible part.
  const PixelRect r = element_layer_on_page(element, full, page.width(), page.height(), context.scale);
  if (r.width == 0 || r.height == 0) return;
  auto layer = r.width < kMaxPixmapWidth ? Pixmap::create(r.width, r.height) : std::nullopt;
  if (!layer) {
    // Only a layer that cannot be had is refused; the page goes on without it.
    warn_once("layer-alloc", "元素图层 " + std::to_string(full.width) + "×" + std::to_string(full.height) +
                                 " 像素无法分配，跳过");
    return;
  }
  {
    PixmapCanvas canvas(*layer);
    content(canvas, element_transform(element, {}, context.scale, -float(r.x), -float(r.y)));
  }
  if (const YamlValue* shadow = with_shadow ? yaml_get_mapping(element, "shadow") : nullptr) {
    if (auto shadowed = draw_element_shadow(*shadow, *layer, context.theme, context.scale)) layer = std::move(shadowed);
  }
  page.draw_pixmap(float(r.x), float(r.y), *layer, {opacity, BlendMode::SourceOver, FilterQuality::Nearest}, {},
                   nullptr);
}

}  // namespace pptd::render
