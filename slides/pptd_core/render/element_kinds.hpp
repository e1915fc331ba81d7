#pragma once
// What each element kind draws inside its layer. `draw_*_element` runs the whole
// layer protocol; the `*_content` functions draw into a given layer through the
// element-to-layer transform, so geometry can be checked on a recording canvas.

#include <optional>
#include <string>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/color.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/preset_outline.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render {

// The colour a fill mode gives a solid fill (lightness changed in HSL, 8-bit result).
Color apply_fill_mode(const Color& color, FillMode mode);

// A shape's outline, built once for the visual bounds and the drawing.
struct ShapeOutline {
  bool custom = false;
  std::optional<Path> custom_path;
  std::optional<std::vector<PresetSubpath>> preset;  // none: the name gave no outline
  std::optional<GeometryExtent> extent;
};
ShapeOutline prepare_shape_outline(const YamlValue& element);
void draw_shape_content(Canvas& layer, const YamlValue& element, RenderContext& context, const Transform& to_layer,
                        const ShapeOutline& outline);
void draw_shape_element(Canvas& page, const YamlValue& element, RenderContext& context);

void draw_line_content(Canvas& layer, const YamlValue& element, RenderContext& context, const Transform& to_layer);
void draw_line_element(Canvas& page, const YamlValue& element, RenderContext& context);

void draw_icon_content(Canvas& layer, const YamlValue& element, RenderContext& context, const Transform& to_layer);
void draw_icon_element(Canvas& page, const YamlValue& element, RenderContext& context);

// `snap` moves the image and its border by whole-point rounding offsets (pixels).
// With `source` (the source `image` was loaded from), the picture laid into the
// element's pixels is made once per run for every element of the same size and crop.
void draw_image_content(Canvas& layer, const YamlValue& element, RenderContext& context, const Transform& to_layer,
                        const Pixmap& image, const std::string* source = nullptr);
void draw_image_placeholder(Canvas& layer, const YamlValue& element, const Transform& to_layer);
void draw_image_element(Canvas& page, const YamlValue& element, RenderContext& context);

}  // namespace pptd::render
