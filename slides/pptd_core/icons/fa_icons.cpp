#include "pptd_core/icons/fa_icons.hpp"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "pptd_core/icons/fa_icons_data.hpp"
#include "pptd_core/log/embedded_table.hpp"
#include "pptd_core/log/repeated_keys.hpp"

namespace pptd {
namespace {

using json = nlohmann::json;

struct TableError {
  std::string message;
};

constexpr const char* kMembers[] = {"fas", "far", "fab", "alias"};

bool is_member(const std::string& key) {
  for (const char* m : kMembers)
    if (key == m) return true;
  return false;
}

IconNameMap<IconTuple> read_set(const json& obj, const char* set) {
  if (!obj.is_object()) throw TableError{std::string("member `") + set + "`: expected an object"};
  IconNameMap<IconTuple> out;
  out.reserve(obj.size());
  for (const auto& [name, v] : obj.items()) {
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_string())
      throw TableError{std::string("icon `") + set + ":" + name + "`: expected [width, height, path]"};
    out.emplace(name, IconTuple{v[0].get<double>(), v[1].get<double>(), v[2].get<std::string>()});
  }
  return out;
}

}  // namespace

base::Result<IconTable> parse_icon_table(std::string_view text) {
  // A member of the table given twice is an error; within one map the later name wins,
  // which is what the reader does by itself.
  try {
    const json doc = parse_watching_repeated_keys(text, 1, [](std::size_t, const std::string& key) {
      if (is_member(key)) throw TableError{"duplicate member `" + key + "`"};
    });
    if (!doc.is_object()) return base::fail("expected an object");
    for (const char* m : kMembers)
      if (!doc.contains(m)) return base::fail(std::string("missing member `") + m + "`");
    IconTable table;
    table.fas = read_set(doc["fas"], "fas");
    table.far = read_set(doc["far"], "far");
    table.fab = read_set(doc["fab"], "fab");
    const json& alias = doc["alias"];
    if (!alias.is_object()) return base::fail("member `alias`: expected an object");
    for (const auto& [name, target] : alias.items()) {
      if (!target.is_string()) return base::fail("alias `" + name + "`: expected a string");
      table.alias.insert_or_assign(name, target.get<std::string>());
    }
    return table;
  } catch (const TableError& e) {
    return base::fail(e.message);
  } catch (const json::exception& e) {
    return base::fail(e.what());
  }
}

const IconTable& load_icon_table() {
  static const IconTable table =
      embedded_table_or_stop("fa_icons.json", parse_icon_table(kFaIconsJson));
  return table;
}

const IconTuple* lookup_icon(std::string_view set, std::string_view name) {
  const IconTable& table = load_icon_table();
  const IconNameMap<IconTuple>* glyphs = nullptr;
  if (set == "fas") glyphs = &table.fas;
  else if (set == "far") glyphs = &table.far;
  else if (set == "fab") glyphs = &table.fab;
  else return nullptr;
  if (auto a = table.alias.find(name); a != table.alias.end()) name = a->second;
  auto g = glyphs->find(name);
  return g == glyphs->end() ? nullptr : &g->second;
}

}  // namespace pptd
