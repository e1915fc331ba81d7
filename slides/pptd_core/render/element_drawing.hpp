#pragma once
// One page element onto the page: dispatch on `elementType`, and the layer protocol
// the kinds share (opacity, a transparent layer over the visual bounds, the kind's
// content, the shadow, the composite at whole pixels).

#include <functional>
#include <optional>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render {

enum class ElementKind { Text, Line, Icon, Shape, Image, Table, Chart };

// Byte-for-byte match of the seven names; none for anything else.
std::optional<ElementKind> element_kind(std::string_view element_type);

void draw_element(Canvas& page, const YamlValue& element, RenderContext& context);

// Draws `content` into a transparent layer covering the element's visual bounds;
// `to_layer` maps element-local points to layer pixels.
using LayerContent = std::function<void(Canvas& layer, const Transform& to_layer)>;
void draw_in_element_layer(Canvas& page, const YamlValue& element, RenderContext& context,
                           const std::optional<GeometryExtent>& extent, const LayerContent& content);

// The kinds' content. Each kind's renderer is built on its own; a kind not built yet
// draws nothing (`element_kind_drawer` gives none for it).
using KindDrawer = std::function<void(Canvas& page, const YamlValue& element, RenderContext& context)>;
const KindDrawer* element_kind_drawer(ElementKind kind);

}  // namespace pptd::render
