#include "pptd_core/check/page_checks.hpp"

#include "pptd_core/document/yaml_access.hpp"

namespace pptd {
namespace {

bool is_two_bools(const YamlValue* v) {
  if (!v || !v->is_sequence() || v->items().size() != 2) return false;
  return v->items()[0].untagged().is_bool() && v->items()[1].untagged().is_bool();
}

void check_bounds(Issues& out, std::string_view file, const YamlValue& element,
                  const std::string& prefix, const ElementId& id,
                  const std::optional<PageSize>& size) {
  std::string path = field_path(prefix, "bounds");
  auto b = read_number_array(yaml_lookup(element, "bounds"), 4);
  if (!b) {
    add_issue(out, file, "bounds must contain four finite numbers", path, id,
              IssueCode::InvalidElement, Severity::Error);
    return;
  }
  double x = (*b)[0], y = (*b)[1], w = (*b)[2], h = (*b)[3];
  if (w <= 0 || h <= 0) {
    add_issue(out, file, "Element bounds width and height must be positive", path, id,
              IssueCode::OutOfRange, Severity::Error);
  } else if (size && (x < 0 || y < 0 || x + w > size->width || y + h > size->height)) {
    add_issue(out, file, "Element bounds are outside page size", path, id, IssueCode::BoundsOutside,
              Severity::Warning);
  }
}

void check_type(Issues& out, std::string_view file, const YamlValue& el, std::string_view type,
                const std::string& prefix, const ElementId& id, const ThemeNames& theme) {
  if (type == "shape" || type == "icon") {
    check_non_empty_string(out, file, el, type == "shape" ? "shapeName" : "iconName", prefix, id);
    check_fill(out, file, prefix, yaml_lookup(el, "fill"), id, theme.colors);
    check_border(out, file, prefix, yaml_lookup(el, "border"), id);
  } else if (type == "image") {
    check_non_empty_string(out, file, el, "src", prefix, id);
    check_border(out, file, prefix, yaml_lookup(el, "border"), id);
    check_recolor(out, file, prefix, yaml_lookup(el, "recolor"), id, theme.colors);
  } else if (type == "table") {
    check_number_array(out, file, el, "columnWidths", prefix, id);
    check_number_array(out, file, el, "rowHeights", prefix, id);
    if (!yaml_get_seq(el, "rows")) {
      push_field_issue(out, file, prefix, "rows", id, "Table element requires rows array");
    }
    check_theme_reference(out, file, field_path(prefix, "style"), yaml_lookup(el, "style"),
                          theme.table_styles, "table style");
  } else if (type == "chart") {
    if (!yaml_get_mapping(el, "data")) {
      push_field_issue(out, file, prefix, "data", id, "Chart element requires data object");
    }
    if (!yaml_get_seq(el, "series")) {
      push_field_issue(out, file, prefix, "series", id, "Chart element requires series array");
    }
  } else if (type == "text") {
    const YamlValue* content = yaml_get_mapping(el, "content");
    if (!content) {
      push_field_issue(out, file, prefix, "content", id, "Text element requires content object");
      return;
    }
    std::string cp = field_path(prefix, "content");
    check_unknown_fields(out, file, cp, *content, schema::kTextStyleKeys, id);
    check_non_empty_string(out, file, *content, "text", cp, id);
    check_finite_number(out, file, *content, "fontSize", cp, id);
    for (std::string_view key : {"bold", "italic", "wrap"}) check_bool(out, file, *content, key, cp, id);
    check_theme_reference(out, file, field_path(cp, "color"), yaml_lookup(*content, "color"),
                          theme.colors, "color");
    check_theme_reference(out, file, field_path(cp, "style"), yaml_lookup(*content, "style"),
                          theme.text_styles, "text style");
  } else if (type == "line") {
    if (!read_number_array(yaml_lookup(el, "viewBox"), 2)) {
      push_field_issue(out, file, prefix, "viewBox", id, "Line element requires a 2 item viewBox");
    }
    check_non_empty_string(out, file, el, "points", prefix, id);
    check_border(out, file, prefix, yaml_lookup(el, "border"), id);
  }
}

}  // namespace

void check_page(Issues& out, std::string_view file, const YamlValue& page, const NameSet& members,
                const std::optional<PageSize>& size, const ThemeNames& theme) {
  check_unknown_fields(out, file, std::nullopt, page, schema::kPageKeys, std::nullopt);
  if (const std::string* type = yaml_get_str(page, "pageType");
      type && !schema::contains(schema::kPageTypes, *type)) {
    add_issue(out, file, "Unknown pageType: " + *type, "pageType", std::nullopt,
              IssueCode::OutOfRange, Severity::Warning);
  }
  const auto* elements = yaml_get_seq(page, "elements");
  if (!elements) {
    add_issue(out, file, "elements must be an array", "elements", std::nullopt,
              IssueCode::InvalidField, Severity::Error);
    return;
  }
  NameSet element_ids;
  for (std::size_t i = 0; i < elements->size(); ++i) {
    const YamlValue& el = (*elements)[i].untagged();
    std::string prefix = index_path("elements", i);
    if (!el.is_mapping()) {
      add_issue(out, file, "Element must be an object", prefix, std::nullopt,
                IssueCode::InvalidElement, Severity::Error);
      continue;
    }
    ElementId id;
    if (const std::string* s = yaml_get_str(el, "elementId")) {
      id = *s;
      element_ids.insert(*s);
    }
    const std::string* type = yaml_get_str(el, "elementType");
    std::string_view known_type;
    if (type && schema::contains(schema::kElementTypes, *type)) {
      known_type = *type;
    } else {
      add_issue(out, file, "Invalid elementType", field_path(prefix, "elementType"), id,
                IssueCode::InvalidElement, Severity::Error);
    }
    check_bounds(out, file, el, prefix, id, size);
    check_finite_number(out, file, el, "rotation", prefix, id);
    check_finite_number(out, file, el, "opacity", prefix, id);
    if (const YamlNumber* o = as_number(yaml_lookup(el, "opacity"))) {
      double v = o->as_f64();
      if (!(v >= 0 && v <= 1)) {
        add_issue(out, file, "Expected opacity to be between 0 and 1", field_path(prefix, "opacity"),
                  id, IssueCode::OutOfRange, Severity::Error);
      }
    }
    if (const YamlValue* flip = yaml_lookup(el, "flip"); flip && !is_two_bools(flip)) {
      add_issue(out, file, "flip must contain two booleans", field_path(prefix, "flip"), id,
                IssueCode::InvalidType, Severity::Error);
    }
    check_unknown_fields(out, file, prefix, el, schema::element_keys(known_type), id);
    check_type(out, file, el, known_type, prefix, id, theme);
    check_asset_src(out, el, prefix, file, id, members);
  }
  check_animations(out, file, page, element_ids);
}

}  // namespace pptd
