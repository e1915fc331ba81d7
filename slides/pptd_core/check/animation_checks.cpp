#include <cmath>

#include "pptd_core/check/page_checks.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_debug.hpp"

namespace pptd {
namespace {

void add(Issues& out, std::string_view file, std::string message, std::string path, IssueCode code,
         Severity severity) {
  add_issue(out, file, std::move(message), std::move(path), std::nullopt, code, severity);
}

bool is_hex_color(const std::string& s) {
  std::string_view digits = s;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6) return false;
  for (char c : digits) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

void check_effect_needs(Issues& out, std::string_view file, const YamlValue& anim,
                        const std::string& effect, const std::string& prefix) {
  if (effect == "fill-color" || effect == "color-pulse") {
    const YamlValue* color = yaml_lookup(anim, "color");
    if (!color || !color->is_string() || !is_hex_color(color->as_string())) {
      add(out, file, effect + " animation requires color (#RRGGBB)", field_path(prefix, "color"),
          color ? IssueCode::InvalidType : IssueCode::MissingField, Severity::Error);
    }
  } else if (effect == "motion-path") {
    if (!yaml_get_str(anim, "path")) {
      add(out, file, "motion-path animation requires path", field_path(prefix, "path"),
          IssueCode::MissingField, Severity::Error);
    }
  } else if (effect == "transparency") {
    const YamlValue* amount = yaml_lookup(anim, "amount");
    const YamlNumber* n = as_number(amount);
    if (!n || !(n->as_f64() >= 0 && n->as_f64() <= 1)) {
      add(out, file, "transparency animation requires amount (0..1)", field_path(prefix, "amount"),
          amount ? IssueCode::OutOfRange : IssueCode::MissingField, Severity::Error);
    }
  }
}

}  // namespace

void check_animations(Issues& out, std::string_view file, const YamlValue& page,
                      const NameSet& element_ids) {
  const YamlValue* animations = yaml_lookup(page, "animations");
  if (!animations) return;
  if (!animations->is_sequence()) {
    add(out, file, "Page animations must be an array", "animations", IssueCode::InvalidType,
        Severity::Error);
    return;
  }
  for (std::size_t k = 0; k < animations->items().size(); ++k) {
    const YamlValue& anim = animations->items()[k].untagged();
    std::string prefix = index_path("animations", k);
    if (!anim.is_mapping()) {
      add(out, file, "Animation must be an object", prefix, IssueCode::InvalidType, Severity::Error);
      continue;
    }
    check_unknown_fields(out, file, prefix, anim, schema::kAnimationKeys, std::nullopt);

    if (const std::string* id = yaml_get_str(anim, "elementId")) {
      if (!element_ids.count(*id)) {
        add(out, file, "Animation targets unknown element: " + *id, field_path(prefix, "elementId"),
            IssueCode::OutOfRange, Severity::Warning);
      }
    } else {
      add(out, file, "Animation requires elementId", field_path(prefix, "elementId"),
          IssueCode::MissingField, Severity::Error);
    }

    const std::string* effect = yaml_get_str(anim, "effect");
    bool known = effect && schema::contains(schema::kEffects, *effect);
    if (!effect) {
      add(out, file, "Animation requires effect", field_path(prefix, "effect"),
          IssueCode::MissingField, Severity::Error);
    } else if (!known) {
      add(out, file, "Unknown animation effect: " + *effect, field_path(prefix, "effect"),
          IssueCode::OutOfRange, Severity::Error);
    } else {
      check_effect_needs(out, file, anim, *effect, prefix);
    }
    std::string_view eff = known ? std::string_view(*effect) : std::string_view();

    if (yaml_lookup(anim, "color") && eff != "fill-color" && eff != "color-pulse") {
      add(out, file, "color is only used by fill-color/color-pulse animations",
          field_path(prefix, "color"), IssueCode::OutOfRange, Severity::Warning);
    }
    if (yaml_lookup(anim, "amount") && eff != "transparency") {
      add(out, file, "amount is only used by transparency animations", field_path(prefix, "amount"),
          IssueCode::OutOfRange, Severity::Warning);
    }
    if (eff == "float-in" || eff == "float-out") {
      const YamlValue* dir = yaml_lookup(anim, "direction");
      if (dir && !(dir->is_string() && (dir->as_string() == "up" || dir->as_string() == "down"))) {
        add(out, file, std::string(eff) + " only supports up/down direction",
            field_path(prefix, "direction"), IssueCode::OutOfRange, Severity::Warning);
      }
    }
    struct Enumerated {
      std::string_view key;
      schema::Table allowed;
    };
    for (const Enumerated& e : {Enumerated{"trigger", schema::kTriggers},
                                Enumerated{"direction", schema::kDirections},
                                Enumerated{"easing", schema::kEasings}}) {
      const YamlValue* v = yaml_lookup(anim, e.key);
      if (!v || (v->is_string() && schema::contains(e.allowed, v->as_string()))) continue;
      std::string shown = v->is_string() ? v->as_string() : debug_form(*v);
      add(out, file, "Unknown animation " + std::string(e.key) + ": " + shown,
          field_path(prefix, e.key), IssueCode::OutOfRange, Severity::Warning);
    }
    for (std::string_view key : {"durationMs", "repeat"}) {
      const YamlNumber* n = as_number(yaml_lookup(anim, key));
      if (n && n->as_f64() <= 0) {
        add(out, file, "Expected positive number for " + field_path(prefix, key), field_path(prefix, key),
            IssueCode::OutOfRange, Severity::Error);
      }
    }
    if (const YamlValue* delay = yaml_lookup(anim, "delayMs"); delay && !delay->is_number()) {
      add(out, file, "Expected number for delayMs", field_path(prefix, "delayMs"),
          IssueCode::InvalidType, Severity::Warning);
    }
  }
}

}  // namespace pptd
