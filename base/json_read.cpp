#include "base/json_read.hpp"

#include <cmath>

#include "base/number.hpp"

namespace base::json {

namespace {

const char* typeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

Error expected(const char* what, const Json& v) {
  return Error{std::string("expected ") + what + ", found " + typeName(v)};
}

// nlohmann already refuses overflowing literals; this also guards values built in
// memory. Iterative: a hostile line may nest a million arrays deep.
bool hasNonFinite(const Json& root) {
  std::vector<const Json*> stack{&root};
  while (!stack.empty()) {
    const Json* v = stack.back();
    stack.pop_back();
    if (v->is_number_float() && !std::isfinite(v->get<double>())) return true;
    if (v->is_array() || v->is_object())
      for (const auto& item : *v) stack.push_back(&item);
  }
  return false;
}

// Counts brackets outside strings; malformed text is left to the parser to refuse.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<Json> parse(std::string_view text) {
  if (nestsDeeperThan(text, kMaxNestingDepth))
    return Error{"invalid JSON: arrays and objects nest deeper than " + std::to_string(kMaxNestingDepth) + " levels"};
  Json out;
  try {
    out = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Error{std::string("invalid JSON: ") + e.what()};
  }
  if (hasNonFinite(out)) return Error{"invalid JSON: number is not finite"};
  return out;
}

Result<int64_t> asInt(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return Error{"number out of range"};
    return static_cast<int64_t>(u);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) return Error{"number is not finite"};
    if (std::trunc(d) != d) return Error{"expected an integer, found a fractional number"};
    auto i = exactInt64(d);
    if (!i) return Error{"number out of range"};
    return *i;
  }
  return expected("an integer", v);
}

Result<int32_t> asInt32(const Json& v) {
  auto i = asInt(v);
  if (!i) return i.failure();
  if (*i < INT32_MIN || *i > INT32_MAX) return Error{"number out of range"};
  return static_cast<int32_t>(*i);
}

Result<uint32_t> asUInt32(const Json& v) {
  auto i = asInt(v);
  if (!i) return i.failure();
  if (*i < 0 || *i > static_cast<int64_t>(UINT32_MAX)) return Error{"number out of range"};
  return static_cast<uint32_t>(*i);
}

Result<double> asDouble(const Json& v) {
  if (!v.is_number()) return expected("a number", v);
  double d = v.get<double>();
  if (!std::isfinite(d)) return Error{"number is not finite"};
  return d;
}

Result<std::string> asString(const Json& v) {
  if (!v.is_string()) return expected("a string", v);
  return v.get<std::string>();
}

Result<bool> asBool(const Json& v) {
  if (!v.is_boolean()) return expected("a boolean", v);
  return v.get<bool>();
}

Result<std::vector<std::string>> asStringArray(const Json& v) {
  if (!v.is_array()) return expected("an array", v);
  std::vector<std::string> out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_string()) return Error{"[" + formatUInt(i) + "]: " + expected("a string", v[i]).message};
    out.push_back(v[i].get<std::string>());
  }
  return out;
}

Result<std::vector<int64_t>> asIntArray(const Json& v) {
  if (!v.is_array()) return expected("an array", v);
  std::vector<int64_t> out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    auto r = asInt(v[i]);
    if (!r) return Error{"[" + formatUInt(i) + "]: " + r.error()};
    out.push_back(*r);
  }
  return out;
}

ObjectReader::ObjectReader(const Json& v) {
  if (v.is_object()) obj_ = &v;
  else error_ = expected("an object", v).message;
}

void ObjectReader::fail(std::string_view key, std::string_view message) {
  if (!ok()) return;
  error_ = std::string(key);
  // Nested errors already start with a key path or an index.
  if (!message.empty() && message.front() == '[') error_ += message;
  else if (message.find(": ") != std::string_view::npos && message.find(' ') > message.find(':')) {
    error_ += '.';
    error_ += message;
  } else {
    error_ += ": ";
    error_ += message;
  }
}

void ObjectReader::failWhole(std::string message) {
  if (ok()) error_ = std::move(message);
}

bool ObjectReader::containsKey(std::string_view key) const {
  return obj_ && obj_->find(key) != obj_->end();
}

const Json* ObjectReader::get(std::string_view key) const {
  if (!obj_) return nullptr;
  auto it = obj_->find(key);
  if (it == obj_->end() || it->is_null()) return nullptr;
  return &*it;
}

bool ObjectReader::has(std::string_view key) const { return get(key) != nullptr; }

}  // namespace base::json
