#pragma once
// Chart parts for tests, and a one-line form of values in insertion order
// (floats always carry a point, so 1 and 1.0 stay apart).

#include <string>

#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/document/yaml_debug.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert::charts::testing {

inline std::string flow(const YamlValue& v) {
  switch (v.kind()) {
    case YamlValue::Kind::Null: return "null";
    case YamlValue::Kind::Bool: return v.as_bool() ? "true" : "false";
    case YamlValue::Kind::Number: {
      const YamlNumber& n = v.as_number();
      if (n.rep == YamlNumber::Rep::Unsigned) return std::to_string(n.u);
      if (n.rep == YamlNumber::Rep::Signed) return std::to_string(n.i);
      return format_yaml_float(n.f);
    }
    case YamlValue::Kind::String: {
      const std::string& s = v.as_string();
      if (s.empty() || s.find_first_of(",:{}[]\"\n") != std::string::npos) return quoted_debug_string(s);
      return s;
    }
    case YamlValue::Kind::Sequence: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.items().size(); ++i) out += (i ? ", " : "") + flow(v.items()[i]);
      return out + "]";
    }
    case YamlValue::Kind::Mapping: {
      std::string out = "{";
      for (std::size_t i = 0; i < v.pairs().size(); ++i) {
        out += (i ? ", " : "") + flow(v.pairs()[i].key) + ": " + flow(v.pairs()[i].value);
      }
      return out + "}";
    }
    case YamlValue::Kind::Tagged: return "!" + v.tag() + " " + flow(v.tagged_value());
  }
  return "?";
}

inline std::string flow(const std::optional<YamlValue>& v) { return v ? flow(*v) : "absent"; }

// A chart space around the plot area's inner XML.
inline std::string chart_space(const std::string& plot_area, const std::string& in_chart = "",
                               const std::string& in_root = "") {
  return "<c:chartSpace xmlns:c=\"c\" xmlns:a=\"a\"><c:chart>" + in_chart + "<c:plotArea>" + plot_area +
         "</c:plotArea></c:chart>" + in_root + "</c:chartSpace>";
}

inline std::string str_cache(std::initializer_list<const char*> texts) {
  std::string out = "<c:strRef><c:f>S!A1</c:f><c:strCache><c:ptCount val=\"" + std::to_string(texts.size()) + "\"/>";
  int i = 0;
  for (const char* t : texts) out += "<c:pt idx=\"" + std::to_string(i++) + "\"><c:v>" + t + "</c:v></c:pt>";
  return out + "</c:strCache></c:strRef>";
}

inline std::string num_cache(std::initializer_list<const char*> values) {
  std::string out = "<c:numRef><c:numCache><c:ptCount val=\"" + std::to_string(values.size()) + "\"/>";
  int i = 0;
  for (const char* t : values) out += "<c:pt idx=\"" + std::to_string(i++) + "\"><c:v>" + t + "</c:v></c:pt>";
  return out + "</c:numCache></c:numRef>";
}

// A ser with idx, a literal name (none when empty) and the given inner XML.
inline std::string ser(int idx, const std::string& name, const std::string& inner) {
  std::string tx = name.empty() ? "" : "<c:tx><c:v>" + name + "</c:v></c:tx>";
  return "<c:ser><c:idx val=\"" + std::to_string(idx) + "\"/>" + tx + inner + "</c:ser>";
}

inline XmlNode xml(const std::string& text) {
  auto node = parse_xml_part(text);
  return node ? *node : XmlNode{};
}

}  // namespace pptd::convert::charts::testing
