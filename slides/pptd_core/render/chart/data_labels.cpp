#include "pptd_core/render/chart/data_labels.hpp"

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"

namespace pptd::render::chart {

namespace {

// The series' key wins over the element's.
const YamlValue* merged_lookup(const YamlValue* element, const YamlValue* series, std::string_view key) {
  if (series) {
    if (const YamlValue* v = yaml_lookup(*series, key)) return v;
  }
  return element ? yaml_lookup(*element, key) : nullptr;
}

}  // namespace

DataLabelOptions read_data_label_options(const YamlValue* element_labels, const YamlValue* series_labels,
                                         const YamlValue* theme) {
  DataLabelOptions out;
  if (!element_labels && !series_labels) return out;
  const YamlValue* show = merged_lookup(element_labels, series_labels, "show");
  out.shown = show && show->is_bool() ? show->as_bool() : true;
  if (const YamlValue* c = merged_lookup(element_labels, series_labels, "color"); c && c->is_string()) {
    out.color = parse_color(c->as_string(), theme);
  }
  if (auto size = yaml_as_f64(merged_lookup(element_labels, series_labels, "fontSize"))) out.font_size = float(*size);
  if (const YamlValue* f = merged_lookup(element_labels, series_labels, "numberFormat"); f && f->is_string()) {
    out.number_format = parse_number_format(f->as_string());
  }
  return out;
}

}  // namespace pptd::render::chart
