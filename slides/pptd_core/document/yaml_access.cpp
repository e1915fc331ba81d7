#include "pptd_core/document/yaml_access.hpp"

#include <utility>

namespace pptd {

const YamlValue* yaml_lookup(const YamlValue& mapping, std::string_view key) {
  const YamlValue* found = mapping.untagged().find(key);
  return found ? &found->untagged() : nullptr;
}

YamlValue* yaml_lookup(YamlValue& mapping, std::string_view key) {
  YamlValue* found = mapping.untagged().find(key);
  return found ? &found->untagged() : nullptr;
}

std::optional<double> yaml_as_f64(const YamlValue* value) {
  if (!value) return std::nullopt;
  const YamlValue& v = value->untagged();
  if (!v.is_number()) return std::nullopt;
  return v.as_number().as_f64();
}

const std::string* yaml_get_str(const YamlValue& mapping, std::string_view key) {
  const YamlValue* v = yaml_lookup(mapping, key);
  return v && v->is_string() ? &v->as_string() : nullptr;
}

const std::vector<YamlValue>* yaml_get_seq(const YamlValue& mapping, std::string_view key) {
  const YamlValue* v = yaml_lookup(mapping, key);
  return v && v->is_sequence() ? &v->items() : nullptr;
}

const YamlValue* yaml_get_mapping(const YamlValue& mapping, std::string_view key) {
  const YamlValue* v = yaml_lookup(mapping, key);
  return v && v->is_mapping() ? v : nullptr;
}

}  // namespace pptd
