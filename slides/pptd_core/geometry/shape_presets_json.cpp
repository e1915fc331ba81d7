// parse_shape_presets: the JSON form of the preset table, for tables read at run time
// (tests, tools); the program's own table is compiled in.
#include "pptd_core/geometry/shape_presets.hpp"

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "pptd_core/log/repeated_keys.hpp"

namespace pptd {
namespace {

using json = nlohmann::json;

struct TableError {
  std::string message;
};

[[noreturn]] void fail(std::string message) { throw TableError{std::move(message)}; }

// Records nest only through arrays, so an object's depth tells which record it is.
bool known_member(std::size_t depth, const std::string& key) {
  auto in = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (key == n) return true;
    return false;
  };
  switch (depth) {
    case 2: return in({"defaultValue", "adjustmentNames", "params", "paths"});
    case 3: return in({"name", "fmla", "w", "h", "path", "stroke", "fill"});
    case 4: return in({"type", "x", "y", "pts", "wR", "hR", "stAng", "swAng"});
    case 5: return in({"x", "y"});
    default: return false;
  }
}

const json& member(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) fail(std::string("missing field `") + key + "`");
  return *it;
}

PresetValue read_value(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  return std::monostate{};
}

std::string read_string(const json& v, const char* key) {
  if (!v.is_string()) fail(std::string("field `") + key + "`: expected a string");
  return v.get<std::string>();
}

double read_number(const json& v, const char* key) {
  if (!v.is_number()) fail(std::string("field `") + key + "`: expected a number");
  return v.get<double>();
}

const json& read_array(const json& v, const char* key) {
  if (!v.is_array()) fail(std::string("field `") + key + "`: expected an array");
  return v;
}

const json& read_object(const json& v, const char* what) {
  if (!v.is_object()) fail(std::string(what) + ": expected an object");
  return v;
}

Pt read_pt(const json& v) {
  read_object(v, "point");
  return Pt{read_value(member(v, "x")), read_value(member(v, "y"))};
}

std::vector<Pt> read_pts(const json& seg) {
  std::vector<Pt> pts;
  for (const auto& p : read_array(member(seg, "pts"), "pts")) pts.push_back(read_pt(p));
  return pts;
}

Seg read_seg(const json& v) {
  read_object(v, "path command");
  const std::string type = read_string(member(v, "type"), "type");
  if (type == "moveTo") return MoveTo{read_value(member(v, "x")), read_value(member(v, "y"))};
  if (type == "lnTo") return LnTo{read_value(member(v, "x")), read_value(member(v, "y"))};
  if (type == "quadBezTo") return QuadBezTo{read_pts(v)};
  if (type == "cubicBezTo") return CubicBezTo{read_pts(v)};
  if (type == "arcTo")
    return ArcTo{read_value(member(v, "wR")), read_value(member(v, "hR")), read_value(member(v, "stAng")),
                 read_value(member(v, "swAng"))};
  if (type == "close") return Close{};
  fail("unknown variant `" + type + "`");
}

PathDef read_path(const json& v) {
  read_object(v, "path");
  PathDef p;
  if (auto it = v.find("w"); it != v.end()) p.w = read_number(*it, "w");
  if (auto it = v.find("h"); it != v.end()) p.h = read_number(*it, "h");
  for (const auto& s : read_array(member(v, "path"), "path")) p.path.push_back(read_seg(s));
  if (auto it = v.find("stroke"); it != v.end()) {
    if (!it->is_boolean()) fail("field `stroke`: expected a boolean");
    p.stroke = it->get<bool>();
  }
  if (auto it = v.find("fill"); it != v.end()) p.fill = read_string(*it, "fill");
  return p;
}

Preset read_preset(const json& v) {
  read_object(v, "preset");
  Preset p;
  if (auto it = v.find("defaultValue"); it != v.end())
    for (const auto& d : read_array(*it, "defaultValue")) p.defaultValue.push_back(read_number(d, "defaultValue"));
  if (auto it = v.find("adjustmentNames"); it != v.end())
    for (const auto& n : read_array(*it, "adjustmentNames")) p.adjustmentNames.push_back(read_string(n, "adjustmentNames"));
  if (auto it = v.find("params"); it != v.end()) {
    for (const auto& g : read_array(*it, "params")) {
      read_object(g, "guide");
      p.params.push_back(Param{read_string(member(g, "name"), "name"), read_string(member(g, "fmla"), "fmla")});
    }
  }
  if (auto it = v.find("paths"); it != v.end())
    for (const auto& path : read_array(*it, "paths")) p.paths.push_back(read_path(path));
  return p;
}

}  // namespace

base::Result<PresetTable> parse_shape_presets(std::string_view text) {
  try {
    const json doc = parse_watching_repeated_keys(text, 5, [](std::size_t depth, const std::string& key) {
      if (known_member(depth, key)) fail("duplicate field `" + key + "`");
    });
    if (!doc.is_object()) return base::fail("expected an object of presets");
    PresetTable table;
    table.reserve(doc.size());
    for (const auto& [name, value] : doc.items()) {
      try {
        table.insert_or_assign(name, read_preset(value));
      } catch (const TableError& e) {
        return base::fail("preset `" + name + "`: " + e.message);
      }
    }
    return table;
  } catch (const TableError& e) {
    return base::fail(e.message);
  } catch (const json::exception& e) {
    return base::fail(e.what());
  }
}

}  // namespace pptd
