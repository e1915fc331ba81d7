#include "pptd_core/document/yaml_value_ops.hpp"

#include <utility>

namespace pptd {

std::optional<YamlValue> yaml_mapping_insert(YamlValue& mapping, std::string_view key, YamlValue value) {
  if (!mapping.is_mapping()) return std::nullopt;
  if (YamlValue* existing = mapping.find(key)) return std::exchange(*existing, std::move(value));
  mapping.set(key, std::move(value));
  return std::nullopt;
}

std::optional<YamlValue> yaml_mapping_remove(YamlValue& mapping, std::string_view key) {
  YamlValue* existing = mapping.find(key);
  if (!existing) return std::nullopt;
  YamlValue removed = std::move(*existing);
  mapping.erase(key);
  return removed;
}

YamlValue clone_yaml_value(const YamlValue& value) { return value; }

namespace {

std::string_view tag_text(const std::string& tag) {
  std::string_view t = tag;
  if (!t.empty() && t.front() == '!') t.remove_prefix(1);
  return t;
}

}  // namespace

bool yaml_values_equal(const YamlValue& a, const YamlValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case YamlValue::Kind::Null: return true;
    case YamlValue::Kind::Bool: return a.as_bool() == b.as_bool();
    case YamlValue::Kind::Number: return a.as_number() == b.as_number();
    case YamlValue::Kind::String: return a.as_string() == b.as_string();
    case YamlValue::Kind::Sequence: {
      if (a.items().size() != b.items().size()) return false;
      for (std::size_t i = 0; i < a.items().size(); ++i) {
        if (!yaml_values_equal(a.items()[i], b.items()[i])) return false;
      }
      return true;
    }
    case YamlValue::Kind::Mapping: {
      if (a.pairs().size() != b.pairs().size()) return false;
      for (const YamlPair& p : a.pairs()) {
        const YamlPair* match = nullptr;
        for (const YamlPair& q : b.pairs()) {
          if (yaml_values_equal(p.key, q.key)) {
            match = &q;
            break;
          }
        }
        if (!match || !yaml_values_equal(p.value, match->value)) return false;
      }
      return true;
    }
    case YamlValue::Kind::Tagged:
      return tag_text(a.tag()) == tag_text(b.tag()) && yaml_values_equal(a.tagged_value(), b.tagged_value());
  }
  return false;
}

}  // namespace pptd
