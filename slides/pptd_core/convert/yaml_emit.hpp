#pragma once
// The converter's YAML dialect: block style, two spaces per level, keys in
// the fixed orders, flow lists under a few keys, literal blocks for texts,
// plain scalars unless reading them back would give something else.

#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/key_order.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// The whole text of a manifest or page; colour texts equal to a theme colour
// become references first.
std::string render_pptd_document(YamlValue document, const ThemeColors& colors);

// The tree reading back that text gives, made without the text: keys in the written
// order, numbers as their written form reads, texts as blocks and quotes carry them.
// None when the text would not read back (nesting past the reader's limit, keys that
// become one), so that the page goes through its file. The colour references are made
// in `document` itself (making them again changes nothing).
std::optional<YamlValue> read_back_pptd_document(YamlValue& document, const ThemeColors& colors);

void apply_theme_color_refs(YamlValue& value, const ThemeColors& colors);
void emit_yaml_mapping_entry(std::string_view key, const YamlValue& value, int depth, std::string& out);
void emit_yaml_sequence(const YamlValue& items, int depth, std::string& out);
void emit_yaml_document(const YamlValue& value, std::string& out);
std::string format_yaml_scalar(const YamlValue& value);

// Whether a string must be double-quoted to read back as the same string.
bool yaml_string_needs_quotes(std::string_view s);

// Builders: insert (replacing in place) into a mapping.
void put_string(YamlValue& mapping, std::string_view key, std::string text);
void put_value(YamlValue& mapping, std::string_view key, YamlValue value);
// A text, or null when there is none.
void put_optional_string(YamlValue& mapping, std::string_view key, const std::optional<std::string>& text);
YamlValue values_to_sequence(const std::vector<YamlValue>& values);

}  // namespace pptd::convert
