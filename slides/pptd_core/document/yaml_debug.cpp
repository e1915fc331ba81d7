#include "pptd_core/document/yaml_debug.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pptd {

std::string format_yaml_float(double v) {
  if (std::isnan(v)) return ".nan";
  if (std::isinf(v)) return v < 0 ? "-.inf" : ".inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  std::string s(buf, end);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string short_tag(std::string_view tag) {
  constexpr std::string_view core = "tag:yaml.org,2002:";
  if (tag.substr(0, core.size()) == core) return "!!" + std::string(tag.substr(core.size()));
  if (!tag.empty() && tag.front() == '!') return std::string(tag);
  return "!<" + std::string(tag) + ">";
}

std::string quoted_debug_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string debug_form(const YamlValue& v) {
  switch (v.kind()) {
    case YamlValue::Kind::Null: return "Null";
    case YamlValue::Kind::Bool: return v.as_bool() ? "Bool(true)" : "Bool(false)";
    case YamlValue::Kind::Number: {
      const YamlNumber& n = v.as_number();
      switch (n.rep) {
        case YamlNumber::Rep::Unsigned: return "Number(" + std::to_string(n.u) + ")";
        case YamlNumber::Rep::Signed: return "Number(" + std::to_string(n.i) + ")";
        case YamlNumber::Rep::Float: return "Number(" + format_yaml_float(n.f) + ")";
      }
      return "Number()";
    }
    case YamlValue::Kind::String: return "String(" + quoted_debug_string(v.as_string()) + ")";
    case YamlValue::Kind::Sequence: {
      std::string out = "Sequence [";
      for (std::size_t n = 0; n < v.items().size(); ++n) {
        if (n) out += ", ";
        out += debug_form(v.items()[n]);
      }
      return out + "]";
    }
    case YamlValue::Kind::Mapping: {
      std::string out = "Mapping {";
      for (std::size_t n = 0; n < v.pairs().size(); ++n) {
        if (n) out += ", ";
        const YamlValue& key = v.pairs()[n].key;
        out += key.is_string() ? quoted_debug_string(key.as_string()) : debug_form(key);
        out += ": ";
        out += debug_form(v.pairs()[n].value);
      }
      return out + "}";
    }
    case YamlValue::Kind::Tagged:
      return "TaggedValue { tag: " + short_tag(v.tag()) + ", value: " + debug_form(v.tagged_value()) +
             " }";
  }
  return "";
}

}  // namespace pptd
