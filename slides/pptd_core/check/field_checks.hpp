#pragma once
// The small checks that page, element and theme checks are built from.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pptd_core/check/issue.hpp"
#include "pptd_core/check/schema.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd {

using Issues = std::vector<CheckIssue>;
using NameSet = std::unordered_set<std::string>;
using ElementId = std::optional<std::string>;

struct ThemeNames {
  NameSet colors;
  NameSet text_styles;
  NameSet table_styles;
};

void add_issue(Issues& out, std::string_view file, std::string message,
               std::optional<std::string> path, ElementId id, IssueCode code, Severity severity);

// "{}.{}" of prefix and key.
std::string field_path(std::string_view prefix, std::string_view key);
// "{}[{}]" of path and index.
std::string index_path(std::string_view path, std::size_t index);

// A number (integer or float) that is neither infinite nor NaN, tags looked through.
bool is_finite_number(const YamlValue* value);
// A number of any representation, tags looked through.
const YamlNumber* as_number(const YamlValue* value);

void check_unknown_fields(Issues& out, std::string_view file, const std::optional<std::string>& prefix,
                          const YamlValue& mapping, schema::Table table, const ElementId& id);
void push_field_issue(Issues& out, std::string_view file, std::string_view prefix,
                      std::string_view key, const ElementId& id, std::string message);
std::optional<std::vector<double>> read_number_array(const YamlValue* value, std::size_t n);

void check_finite_number(Issues& out, std::string_view file, const YamlValue& mapping,
                         std::string_view key, std::string_view prefix, const ElementId& id);
void check_non_empty_string(Issues& out, std::string_view file, const YamlValue& mapping,
                            std::string_view key, std::string_view prefix, const ElementId& id);
void check_number_array(Issues& out, std::string_view file, const YamlValue& mapping,
                        std::string_view key, std::string_view prefix, const ElementId& id);
void check_bool(Issues& out, std::string_view file, const YamlValue& mapping, std::string_view key,
                std::string_view prefix, const ElementId& id);

// kind is "color", "text style" or "table style".
void check_theme_reference(Issues& out, std::string_view file, std::string path,
                           const YamlValue* value, const NameSet& names, std::string_view kind);
// A picture's `recolor` list: a sequence of steps of known types.
void check_recolor(Issues& out, std::string_view file, std::string_view prefix, const YamlValue* value,
                   const ElementId& id, const NameSet& colors);
void check_fill(Issues& out, std::string_view file, std::string_view prefix, const YamlValue* value,
                const ElementId& id, const NameSet& colors);
void check_border(Issues& out, std::string_view file, std::string_view prefix,
                  const YamlValue* value, const ElementId& id);
void check_asset_src(Issues& out, const YamlValue& mapping, std::string_view path,
                     std::string_view file, const ElementId& id, const NameSet& members);

// Checks theme.<key> and collects the names it defines.
void check_theme(Issues& out, std::string_view file, const YamlValue& theme, std::string_view key,
                 bool strings_only, NameSet& names);

}  // namespace pptd
