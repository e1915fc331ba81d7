#include "pptd_core/render/background.hpp"

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/fills.hpp"
#include "pptd_core/render/image_fit.hpp"

namespace pptd::render {

void draw_page_background(Canvas& page, const YamlValue& page_mapping, RenderContext& ctx) {
  const YamlValue* bg = yaml_get_mapping(page_mapping, "background");
  if (!bg) return;
  const float w = float(page.width()), h = float(page.height());
  if (auto paint = parse_fill_paint(*bg, ctx.theme, false, w, h)) {
    page.fill_rect({0, 0, w, h}, *paint, {}, nullptr);
    return;
  }
  auto fill = read_image_fill(*bg);
  if (!fill) return;
  const std::string fit = read_image_fit(*bg).value_or("cover");
  ImageDrawingSlot slot(ctx);
  ImageRef image = load_image_cached(ctx, fill->src);
  if (!image) return;
  // The crop is honoured: cropped-away pixels must not show on the page.
  std::optional<Pixmap> placed;
  if (fill->tile) placed = tile_image(*image, *fill->tile, fill->crop, page.width(), page.height(), ctx.scale,
                                      fill->opacity);
  if (!placed) placed = resample_image(*image, fit, fill->crop, page.width(), page.height(), fill->opacity);
  if (!placed) return;
  page.draw_pixmap(0, 0, *placed, {1, BlendMode::SourceOver, FilterQuality::Bilinear}, {}, nullptr);
}

}  // namespace pptd::render
