#include "pptd_core/render/background.hpp"

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/fills.hpp"
#include "pptd_core/render/image_fit.hpp"

namespace pptd::render {

namespace {

// The background picture laid out over a page of this size; none when the
// background is a fill, or no picture, or it does not load.
ImageRef placed_background(const YamlValue& bg, std::uint32_t width, std::uint32_t height, RenderContext& ctx) {
  auto fill = read_image_fill(bg);
  if (!fill) return nullptr;
  // The crop is honoured: cropped-away pixels must not show on the page.
  if (fill->tile) {
    // Laid out once for every page of the run, as a fitted picture is.
    const ImageResample tiled{"tile", fill->crop, width, height, fill->opacity, fill->tile, ctx.scale,
                              read_recolor(bg, ctx.theme)};
    if (ImageRef placed = resampled_image_cached(ctx, fill->src, tiled)) return placed;
    // A tile too large to repeat is stretched, as any picture background.
  }
  return resampled_image_cached(ctx, fill->src,
                                {read_image_fit(bg).value_or("cover"), fill->crop, width, height, fill->opacity,
                                 std::nullopt, 1, read_recolor(bg, ctx.theme)});
}

bool opaque(const Pixmap& p) {
  const std::uint32_t* w = p.words();
  std::uint32_t all = 0xFF000000u;
  for (std::size_t i = 0, n = std::size_t(p.width()) * p.height(); i < n; ++i) all &= w[i];
  return all == 0xFF000000u;
}

}  // namespace

void draw_page_background(Canvas& page, const YamlValue& page_mapping, RenderContext& ctx) {
  const YamlValue* bg = yaml_get_mapping(page_mapping, "background");
  if (!bg) return;
  const float w = float(page.width()), h = float(page.height());
  if (auto paint = parse_fill_paint(*bg, ctx.theme, false, w, h)) {
    page.fill_rect({0, 0, w, h}, *paint, {}, nullptr);
    return;
  }
  ImageDrawingSlot slot(ctx);
  ImageRef placed = placed_background(*bg, page.width(), page.height(), ctx);
  if (!placed) return;
  page.draw_pixmap(0, 0, *placed, {1, BlendMode::SourceOver, FilterQuality::Bilinear}, {}, nullptr);
}

bool copy_opaque_background(Pixmap& page, const YamlValue& page_mapping, RenderContext& ctx) {
  const YamlValue* bg = yaml_get_mapping(page_mapping, "background");
  // A picture background is only one whose type is "image", never a fill.
  if (!bg || !read_image_fill(*bg)) return false;
  ImageDrawingSlot slot(ctx);
  ImageRef placed = placed_background(*bg, page.width(), page.height(), ctx);
  if (!placed || placed->width() != page.width() || placed->height() != page.height() || !opaque(*placed)) return false;
  std::copy(placed->words(), placed->words() + std::size_t(page.width()) * page.height(), page.words());
  return true;
}

}  // namespace pptd::render
