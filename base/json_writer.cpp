#include "base/json_writer.hpp"

#include <algorithm>
#include <numeric>

#include "base/number.hpp"
#include "base/utf.hpp"

namespace base::json {

Value Value::stringArray(const std::vector<std::string>& items) {
  Value v = array();
  for (const auto& s : items) v.push(Value(s));
  return v;
}

Value& Value::push(Value v) {
  items_.push_back(std::move(v));
  return *this;
}

Value& Value::set(std::string_view key, Value v) {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      items_[i] = std::move(v);
      return *this;
    }
  }
  keys_.emplace_back(key);
  items_.push_back(std::move(v));
  return *this;
}

const Value* Value::find(std::string_view key) const {
  for (size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return &items_[i];
  return nullptr;
}

void appendQuoted(std::string& out, std::string_view raw, bool escapeSlashes) {
  static const char* hex = "0123456789abcdef";
  std::string clean;
  if (!isValidUtf8(raw)) {
    clean = sanitizeUtf8(raw);
    raw = clean;
  }
  out += '"';
  for (char ch : raw) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += escapeSlashes ? "\\/" : "/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

namespace {

Result<void> writeValue(std::string& out, const Value& v, const WriteOptions& o, std::string& path) {
  switch (v.type()) {
    case Value::Type::Null: out += "null"; return {};
    case Value::Type::Bool: out += v.boolValue() ? "true" : "false"; return {};
    case Value::Type::Int: out += formatInt(v.intValue()); return {};
    case Value::Type::Double: {
      auto text = formatDouble(v.doubleValue());
      if (!text) return fail("cannot encode a non-finite number at " + path);
      out += *text;
      return {};
    }
    case Value::Type::String: appendQuoted(out, v.stringValue(), o.escapeSlashes); return {};
    case Value::Type::Array: {
      out += '[';
      for (size_t i = 0; i < v.items().size(); ++i) {
        if (i) out += ',';
        size_t mark = path.size();
        path += '[' + formatUInt(i) + ']';
        auto r = writeValue(out, v.items()[i], o, path);
        path.resize(mark);
        if (!r) return r;
      }
      out += ']';
      return {};
    }
    case Value::Type::Object: {
      std::vector<size_t> order(v.keys().size());
      std::iota(order.begin(), order.end(), size_t{0});
      if (o.sortKeys)
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return v.keys()[a] < v.keys()[b]; });
      out += '{';
      bool first = true;
      for (size_t i : order) {
        if (!first) out += ',';
        first = false;
        appendQuoted(out, v.keys()[i], o.escapeSlashes);
        out += ':';
        size_t mark = path.size();
        path += '.' + v.keys()[i];
        auto r = writeValue(out, v.items()[i], o, path);
        path.resize(mark);
        if (!r) return r;
      }
      out += '}';
      return {};
    }
  }
  return {};
}

}  // namespace

Result<std::string> write(const Value& v, const WriteOptions& options) {
  std::string out;
  std::string path = "$";
  auto r = writeValue(out, v, options, path);
  if (!r) return r.failure();
  return out;
}

}  // namespace base::json
