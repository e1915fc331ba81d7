#pragma once
// Drop shadows built from a layer's own alpha: a three-box approximation of a Gaussian
// blur, tinted with the shadow colour, put under the layer in linear light. Also the
// image fill of one outline path, which shares the layer protocol.

#include <array>
#include <optional>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/color.hpp"
#include "pptd_core/render/fills.hpp"

namespace pptd::render {

// The layer's alpha blurred with standard deviation sigma (pixels) and tinted; none
// when the layer is 2^29 pixels wide or wider.
std::optional<Pixmap> blur_shadow_alpha(const Pixmap& layer, const Color& color, float sigma);

// Built once per process: premultiplied linear value by (colour byte × 256 + alpha
// byte), and the sRGB encoding of i / 4095.
struct SrgbLinearTables {
  std::array<float, 65536> to_linear;
  std::array<float, 4096> to_srgb;
};
const SrgbLinearTables& srgb_linear_tables();

// A new layer holding the layer over its shadow; none when no shadow can be made.
std::optional<Pixmap> draw_element_shadow(const YamlValue& shadow, const Pixmap& layer, const YamlValue* theme,
                                          float scale);

// Draws the image fill into the target clipped to `clip` (element-local points),
// placed by `transform` (element-local points to target pixels).
void draw_image_scaled(Canvas& target, const Pixmap& image, const ImageFill& fill, const Path& clip,
                       const Transform& transform, float width, float height, float scale);

}  // namespace pptd::render
