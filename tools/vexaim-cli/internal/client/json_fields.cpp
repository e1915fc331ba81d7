#include "internal/client/json_fields.hpp"

#include <cmath>
#include <cstdint>

namespace vexaim::jsonfields {
namespace {

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

const char* kindName(const Json& v) {
  if (v.is_string()) return "string";
  if (v.is_number()) return "number";
  if (v.is_boolean()) return "bool";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  return "null";
}

}  // namespace

Reader::Reader(const Json& root) {
  if (root.is_null()) return;
  if (!root.is_object()) {
    mismatch(root, "", "object");
    return;
  }
  root_ = &root;
}

const Json* Reader::member(const Json* parent, std::string_view key) const {
  if (parent == nullptr) return nullptr;
  const Json* found = nullptr;
  for (const auto& [name, value] : parent->items())
    if (equalFold(name, key)) found = &value;
  return found;
}

void Reader::mismatch(const Json& value, const std::string& path, const char* expected) {
  if (!error_.empty()) return;
  error_ = std::string("json: cannot unmarshal ") + kindName(value) + " into " +
           (path.empty() ? std::string("value") : "field " + path) + " of type " + expected;
}

const Json* Reader::object(const Json* parent, std::string_view key, const std::string& path) {
  const Json* m = member(parent, key);
  if (m == nullptr || m->is_null()) return nullptr;
  if (!m->is_object()) {
    mismatch(*m, path, "object");
    return nullptr;
  }
  return m;
}

std::string Reader::string(const Json* parent, std::string_view key, const std::string& path) {
  const Json* m = member(parent, key);
  if (m == nullptr || m->is_null()) return {};
  if (!m->is_string()) {
    mismatch(*m, path, "string");
    return {};
  }
  return m->get<std::string>();
}

std::string Reader::integerText(const Json* parent, std::string_view key, const std::string& path) {
  const Json* m = member(parent, key);
  if (m == nullptr || m->is_null()) return {};
  if (m->is_number_unsigned()) return std::to_string(m->get<std::uint64_t>());
  if (m->is_number_integer()) return std::to_string(m->get<std::int64_t>());
  if (m->is_number_float()) {
    const double d = m->get<double>();
    if (std::nearbyint(d) == d && std::fabs(d) < 9.2e18) return std::to_string(static_cast<std::int64_t>(d));
  }
  if (!m->is_string()) {
    mismatch(*m, path, "string");
    return {};
  }
  return m->get<std::string>();
}

bool parse(std::string_view text, Json& out, std::string& error) {
  try {
    out = Json::parse(text);
    return true;
  } catch (const Json::exception& e) {
    std::string what = e.what();
    if (const size_t close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      what.erase(0, close + 2);
    error = what;
    return false;
  }
}

}  // namespace vexaim::jsonfields
