#pragma once
// Data-label options: the element's `dataLabels` under the series' own.

#include <optional>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/chart/numfmt.hpp"
#include "pptd_core/render/color.hpp"

namespace pptd::render::chart {

struct DataLabelOptions {
  bool shown = false;
  std::optional<Color> color;
  std::optional<float> font_size;
  std::optional<NumberFormat> number_format;
};

DataLabelOptions read_data_label_options(const YamlValue* element_labels, const YamlValue* series_labels,
                                         const YamlValue* theme);

}  // namespace pptd::render::chart
