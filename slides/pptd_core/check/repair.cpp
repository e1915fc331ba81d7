#include "pptd_core/check/repair.hpp"

#include "pptd_core/document/archive_path.hpp"
#include "pptd_core/document/file_text.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/document/yaml_writer.hpp"

namespace pptd {
namespace {

base::Result<YamlValue> read_page(const PackageDir& dir, const std::string& member) {
  auto bytes = dir.read_file(member);
  if (!bytes.ok()) return base::fail(bytes.error());
  if (!is_valid_utf8(*bytes)) return base::fail("stream did not contain valid UTF-8");
  return parse_yaml(*bytes);
}

bool non_empty_string(const YamlValue& m, std::string_view key) {
  const std::string* s = yaml_get_str(m, key);
  return s && !s->empty();
}

bool core_present(const YamlValue& el, std::string_view type) {
  if (type == "text") {
    const YamlValue* content = yaml_get_mapping(el, "content");
    return content && yaml_get_str(*content, "text");
  }
  if (type == "line") {
    return read_number_array(yaml_lookup(el, "viewBox"), 2) && yaml_get_str(el, "points");
  }
  if (type == "icon") return non_empty_string(el, "iconName");
  if (type == "shape") return non_empty_string(el, "shapeName");
  if (type == "image") return non_empty_string(el, "src");
  if (type == "table") {
    return yaml_get_seq(el, "columnWidths") && yaml_get_seq(el, "rowHeights") && yaml_get_seq(el, "rows");
  }
  if (type == "chart") return yaml_get_mapping(el, "data") && yaml_get_seq(el, "series");
  return false;
}

bool is_two_bools(const YamlValue* v) {
  return v && v->is_sequence() && v->items().size() == 2 && v->items()[0].untagged().is_bool() &&
         v->items()[1].untagged().is_bool();
}

// Mends one element that passed the gate; returns whether anything changed.
bool mend_element(YamlValue& el, std::string_view type, const std::string& file,
                  const std::string& prefix, const std::string& id, std::vector<CheckIssue>& out) {
  bool changed = false;
  auto drop = [&](std::string_view key, IssueCode code, std::string message) {
    el.erase(key);
    out.push_back(fixed_issue(code, file, field_path(prefix, key), id, std::move(message)));
    changed = true;
  };
  for (std::string_view key : {"rotation", "opacity"}) {
    const YamlValue* v = yaml_lookup(el, key);
    if (v && !is_finite_number(v)) {
      drop(key, IssueCode::InvalidType, std::string(key) + " must be a finite number");
    }
  }
  if (const YamlValue* flip = yaml_lookup(el, "flip"); flip && !is_two_bools(flip)) {
    drop("flip", IssueCode::InvalidType, "flip must contain two booleans");
  }
  if (type != "shape" && type != "line") return changed;
  YamlValue* arrow = yaml_lookup(el, "arrow");
  if (!arrow) return changed;
  if (!arrow->is_sequence() || arrow->items().size() != 2) {
    drop("arrow", IssueCode::InvalidType, "Line arrow must be a 2 item array");
    return changed;
  }
  for (std::size_t j = 0; j < 2; ++j) {
    YamlValue& item = arrow->items()[j];
    const YamlValue& v = item.untagged();
    const char* message = nullptr;
    YamlValue replacement;
    if (v.is_string() && v.as_string() == "none") {
      message = "Normalized none arrow to null";
    } else if (v.is_string() && v.as_string() == "triangle") {
      message = "Normalized triangle arrow to arrow";
      replacement = YamlValue::string("arrow");
    } else if (v.is_null() || (v.is_string() && schema::contains(schema::kArrowheads, v.as_string()))) {
      continue;
    } else {
      message = "Removed invalid line arrow";
    }
    item = std::move(replacement);
    out.push_back(fixed_issue(IssueCode::OutOfRange, file, index_path(field_path(prefix, "arrow"), j),
                              id, message));
    changed = true;
  }
  return changed;
}

// The gate: only otherwise well-formed elements are mended. Returns the element id.
std::optional<std::string> passes_gate(const YamlValue& el, std::string* type) {
  if (!el.is_mapping()) return std::nullopt;
  const std::string* id = yaml_get_str(el, "elementId");
  const std::string* t = yaml_get_str(el, "elementType");
  if (!id || id->empty() || !t || !schema::contains(schema::kElementTypes, *t)) return std::nullopt;
  if (!read_number_array(yaml_lookup(el, "bounds"), 4) || !core_present(el, *t)) return std::nullopt;
  *type = *t;
  return *id;
}

}  // namespace

CheckIssue fixed_issue(IssueCode code, std::string_view file, std::string path, ElementId id,
                       std::string message) {
  return CheckIssue{std::string(file), std::move(message), std::move(path), std::move(id),
                    code, Severity::Error, true};
}

std::string write_failure_message(std::string_view path, std::string_view error) {
  return "failed to write " + std::string(path) + ": " + std::string(error);
}

base::Result<std::vector<CheckIssue>> repair_pptd_pages(const PackageDir& dir,
                                                        const std::string& manifest,
                                                        const NameSet& members) {
  auto bytes = dir.read_file(manifest);
  if (!bytes.ok()) return base::fail(bytes.error());
  if (!is_valid_utf8(*bytes)) return base::fail("stream did not contain valid UTF-8");
  auto tree = parse_yaml(*bytes);
  if (!tree.ok()) return base::fail(tree.error());

  std::vector<CheckIssue> out;
  const auto* pages = yaml_get_seq(*tree, "pages");
  if (!tree->untagged().is_mapping() || !pages) return out;

  for (const YamlValue& entry : *pages) {
    if (!entry.untagged().is_string()) continue;
    auto member = normalize_archive_path(entry.untagged().as_string());
    // Only files the walk found are touched; anything else is reported by the checks.
    if (!member.ok() || !members.count(*member)) continue;
    auto page_tree = read_page(dir, *member);
    if (!page_tree.ok() || !page_tree->untagged().is_mapping()) continue;
    YamlValue& page = page_tree->untagged();
    bool changed = false;

    if (!yaml_get_seq(page, "elements")) {
      page.set("elements", YamlValue::sequence());
      out.push_back(fixed_issue(IssueCode::InvalidType, *member, "elements", std::nullopt,
                                "Page requires elements array"));
      changed = true;
    }
    auto& elements = yaml_lookup(page, "elements")->items();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      YamlValue& el = elements[i].untagged();
      std::string type;
      auto id = passes_gate(el, &type);
      if (!id) continue;
      changed |= mend_element(el, type, *member, index_path("elements", i), *id, out);
    }
    if (!changed) continue;

    auto text = write_yaml(*page_tree);
    if (!text.ok()) return base::fail(text.error());
    // A page that read is never replaced by one that does not read the same.
    if (auto back = parse_yaml(*text); !back.ok() || !(*back == *page_tree)) {
      return base::fail("cannot write YAML: " + dir.display_path(*member) + " would not read back" +
                        (back.ok() ? std::string() : ": " + back.error()));
    }
    if (auto w = dir.replace_file(*member, *text); !w.ok()) {
      return base::fail(write_failure_message(dir.display_path(*member), w.error()));
    }
  }
  return out;
}

}  // namespace pptd
