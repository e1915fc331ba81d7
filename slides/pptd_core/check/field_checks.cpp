#include "pptd_core/check/field_checks.hpp"

#include <cmath>

#include "pptd_core/document/archive_path.hpp"
#include "pptd_core/document/yaml_access.hpp"

namespace pptd {

void add_issue(Issues& out, std::string_view file, std::string message,
               std::optional<std::string> path, ElementId id, IssueCode code, Severity severity) {
  out.push_back(CheckIssue{std::string(file), std::move(message), std::move(path), std::move(id),
                           code, severity, false});
}

std::string field_path(std::string_view prefix, std::string_view key) {
  return std::string(prefix) + "." + std::string(key);
}

std::string index_path(std::string_view path, std::size_t index) {
  return std::string(path) + "[" + std::to_string(index) + "]";
}

const YamlNumber* as_number(const YamlValue* value) {
  if (!value) return nullptr;
  const YamlValue& v = value->untagged();
  return v.is_number() ? &v.as_number() : nullptr;
}

bool is_finite_number(const YamlValue* value) {
  const YamlNumber* n = as_number(value);
  return n && n->is_finite();
}

void check_unknown_fields(Issues& out, std::string_view file, const std::optional<std::string>& prefix,
                          const YamlValue& mapping, schema::Table table, const ElementId& id) {
  for (const YamlPair& p : mapping.untagged().pairs()) {
    if (!p.key.is_string() || schema::contains(table, p.key.as_string())) continue;
    const std::string& key = p.key.as_string();
    add_issue(out, file, "Unknown field: " + key, prefix ? field_path(*prefix, key) : key, id,
              IssueCode::UnknownField, Severity::Warning);
  }
}

void push_field_issue(Issues& out, std::string_view file, std::string_view prefix,
                      std::string_view key, const ElementId& id, std::string message) {
  add_issue(out, file, std::move(message), field_path(prefix, key), id, IssueCode::InvalidType,
            Severity::Error);
}

std::optional<std::vector<double>> read_number_array(const YamlValue* value, std::size_t n) {
  if (!value) return std::nullopt;
  const YamlValue& v = value->untagged();
  if (!v.is_sequence() || v.items().size() != n) return std::nullopt;
  std::vector<double> out;
  for (const YamlValue& item : v.items()) {
    if (!is_finite_number(&item)) return std::nullopt;
    out.push_back(item.untagged().as_number().as_f64());
  }
  return out;
}

void check_finite_number(Issues& out, std::string_view file, const YamlValue& mapping,
                         std::string_view key, std::string_view prefix, const ElementId& id) {
  const YamlValue* v = yaml_lookup(mapping, key);
  if (v && !is_finite_number(v)) {
    push_field_issue(out, file, prefix, key, id, std::string(key) + " must be a finite number");
  }
}

void check_non_empty_string(Issues& out, std::string_view file, const YamlValue& mapping,
                            std::string_view key, std::string_view prefix, const ElementId& id) {
  const std::string* s = yaml_get_str(mapping, key);
  if (!s || s->empty()) {
    push_field_issue(out, file, prefix, key, id, std::string(key) + " must be a non-empty string");
  }
}

void check_number_array(Issues& out, std::string_view file, const YamlValue& mapping,
                        std::string_view key, std::string_view prefix, const ElementId& id) {
  const auto* seq = yaml_get_seq(mapping, key);
  bool ok = seq && !seq->empty();
  if (ok) {
    for (const YamlValue& item : *seq) ok = ok && is_finite_number(&item);
  }
  if (!ok) {
    push_field_issue(out, file, prefix, key, id, std::string(key) + " must be a non-empty number array");
  }
}

void check_bool(Issues& out, std::string_view file, const YamlValue& mapping, std::string_view key,
                std::string_view prefix, const ElementId& id) {
  const YamlValue* v = yaml_lookup(mapping, key);
  if (v && !v->is_bool()) {
    push_field_issue(out, file, prefix, key, id, std::string(key) + " must be a boolean");
  }
}

void check_theme_reference(Issues& out, std::string_view file, std::string path,
                           const YamlValue* value, const NameSet& names, std::string_view kind) {
  if (!value || !value->untagged().is_string()) return;
  const std::string& text = value->untagged().as_string();
  if (text.empty() || text.front() != '$') return;
  if (names.count(text.substr(1)) || schema::contains(schema::kBuiltinThemeNames, text)) return;
  add_issue(out, file, "Unknown " + std::string(kind) + " reference: " + text, std::move(path),
            std::nullopt, IssueCode::InvalidTheme, Severity::Warning);
}

void check_recolor(Issues& out, std::string_view file, std::string_view prefix, const YamlValue* value,
                   const ElementId& id, const NameSet& colors) {
  if (!value) return;
  if (!value->is_sequence()) {
    push_field_issue(out, file, prefix, "recolor", id, "recolor must be an array");
    return;
  }
  const std::string path = field_path(prefix, "recolor");
  for (std::size_t i = 0; i < value->items().size(); ++i) {
    const YamlValue& step = value->items()[i];
    const std::string at = index_path(path, i);
    const std::string* type = yaml_get_str(step, "type");
    if (!type || !schema::contains(schema::kRecolorings, *type)) {
      push_field_issue(out, file, at, "type", id, "Recolor step requires valid type");
      continue;
    }
    for (const char* key : {"from", "to", "dark", "light"}) {
      check_theme_reference(out, file, field_path(at, key), yaml_lookup(step, key), colors, "color");
    }
  }
}

void check_fill(Issues& out, std::string_view file, std::string_view prefix, const YamlValue* value,
                const ElementId& id, const NameSet& colors) {
  if (!value) return;
  if (!value->is_mapping()) {
    push_field_issue(out, file, prefix, "fill", id, "Fill must be an object");
    return;
  }
  const YamlValue& fill = *value;
  std::string path = field_path(prefix, "fill");
  check_unknown_fields(out, file, path, fill, schema::kFillKeys, id);
  const std::string* type = yaml_get_str(fill, "type");
  if (type && *type == "gradient") {
    const std::string* gt = yaml_get_str(fill, "gradientType");
    if (!gt || (*gt != "linear" && *gt != "radial")) {
      push_field_issue(out, file, path, "gradientType", id, "Gradient fill requires gradientType");
    }
    if (!yaml_get_seq(fill, "stops")) {
      push_field_issue(out, file, path, "stops", id, "Gradient fill requires stops array");
    }
  } else if (type && *type == "solid") {
    check_non_empty_string(out, file, fill, "color", path, id);
    check_theme_reference(out, file, field_path(path, "color"), yaml_lookup(fill, "color"), colors,
                          "color");
  } else if (type && *type == "image") {
    check_non_empty_string(out, file, fill, "src", path, id);
    check_recolor(out, file, path, yaml_lookup(fill, "recolor"), id, colors);
  } else if (type && *type == "pattern") {
    const std::string* name = yaml_get_str(fill, "pattern");
    if (!name || !schema::contains(schema::kPatterns, *name)) {
      push_field_issue(out, file, path, "pattern", id, "Pattern fill requires a preset pattern");
    }
    check_non_empty_string(out, file, fill, "color", path, id);
    for (const char* key : {"color", "backgroundColor"}) {
      check_theme_reference(out, file, field_path(path, key), yaml_lookup(fill, key), colors, "color");
    }
  } else {
    push_field_issue(out, file, path, "type", id, "Fill requires valid type");
  }
}

void check_border(Issues& out, std::string_view file, std::string_view prefix,
                  const YamlValue* value, const ElementId& id) {
  if (!value) return;
  if (!value->is_mapping()) {
    push_field_issue(out, file, prefix, "border", id, "Border must be an object");
    return;
  }
  const YamlValue& border = *value;
  std::string path = field_path(prefix, "border");
  check_unknown_fields(out, file, path, border, schema::kBorderKeys, id);
  if (const YamlValue* style = yaml_lookup(border, "style");
      style && !(style->is_string() && schema::contains(schema::kBorderStyles, style->as_string()))) {
    add_issue(out, file, "Expected border style: solid, dash, or dot", field_path(path, "style"), id,
              IssueCode::OutOfRange, Severity::Error);
  }
  check_finite_number(out, file, border, "width", path, id);
  if (const YamlNumber* w = as_number(yaml_lookup(border, "width"));
      w && ((w->rep == YamlNumber::Rep::Signed && w->i < 0) || (w->rep == YamlNumber::Rep::Float && w->f < 0))) {
    add_issue(out, file, "Border width must be non-negative", field_path(path, "width"), id,
              IssueCode::OutOfRange, Severity::Error);
  }
  if (const YamlValue* color = yaml_lookup(border, "color"); color && !color->is_string()) {
    push_field_issue(out, file, path, "color", id, "Border color must be a string");
  }
}

void check_asset_src(Issues& out, const YamlValue& mapping, std::string_view path,
                     std::string_view file, const ElementId& id, const NameSet& members) {
  for (const YamlPair& p : mapping.untagged().pairs()) {
    if (!p.key.is_string()) continue;
    const std::string& key = p.key.as_string();
    const YamlValue& value = p.value.untagged();
    std::string child = field_path(path, key);
    if (key == "src") {
      if (!value.is_string()) continue;
      const std::string& src = value.as_string();
      if ((src.size() > 4 && src.rfind("data:", 0) == 0) || src.find("://") != std::string::npos) {
        continue;
      }
      auto member = normalize_archive_path(src);
      if (!member.ok() || members.count(*member)) continue;
      add_issue(out, file, "Asset not found: " + src, child, id, IssueCode::SrcNotFound,
                Severity::Warning);
    } else if (value.is_mapping()) {
      check_asset_src(out, value, child, file, id, members);
    } else if (value.is_sequence()) {
      for (std::size_t j = 0; j < value.items().size(); ++j) {
        if (value.items()[j].untagged().is_mapping()) {
          check_asset_src(out, value.items()[j], index_path(child, j), file, id, members);
        }
      }
    }
  }
}

void check_theme(Issues& out, std::string_view file, const YamlValue& theme, std::string_view key,
                 bool strings_only, NameSet& names) {
  const YamlValue* value = yaml_lookup(theme, key);
  if (!value) return;
  std::string path = "theme." + std::string(key);
  if (!value->is_mapping()) {
    add_issue(out, file, path + " must be an object", path, std::nullopt, IssueCode::InvalidTheme,
              Severity::Error);
    return;
  }
  for (const YamlPair& p : value->pairs()) {
    if (!p.key.is_string()) continue;
    const YamlValue& v = p.value.untagged();
    if (strings_only ? v.is_string() : v.is_mapping()) {
      names.insert(p.key.as_string());
    } else {
      add_issue(out, file, "Invalid theme " + std::string(key) + " value",
                field_path(path, p.key.as_string()), std::nullopt, IssueCode::InvalidType,
                Severity::Error);
    }
  }
}

}  // namespace pptd
