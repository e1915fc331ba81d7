#pragma once
// Byte-exact JSON output: a small ordered value tree (json::Value) and its writer.
//   - keys keep insertion order unless WriteOptions::sortKeys (byte-wise ascending);
//   - compact output; "/" is written "\/" unless escapeSlashes is off;
//   - non-ASCII text is written as raw UTF-8 (ill-formed bytes become U+FFFD);
//   - integers as integers; doubles in shortest round-trip form, integral ones
//     without ".0" (3.0 -> 3); a NaN or infinite double fails the whole write.
// Light on purpose: no JSON library behind it, include it anywhere.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace base::json {

class Value {
 public:
  enum class Type { Null, Bool, Int, Double, String, Array, Object };

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : type_(Type::Bool), bool_(b) {}
  Value(int v) : type_(Type::Int), int_(v) {}
  Value(int64_t v) : type_(Type::Int), int_(v) {}
  Value(uint32_t v) : type_(Type::Int), int_(v) {}
  Value(double v) : type_(Type::Double), double_(v) {}
  Value(std::string s) : type_(Type::String), string_(std::move(s)) {}
  Value(std::string_view s) : type_(Type::String), string_(s) {}
  Value(const char* s) : type_(Type::String), string_(s) {}

  static Value array() { Value v; v.type_ = Type::Array; return v; }
  static Value object() { Value v; v.type_ = Type::Object; return v; }
  static Value stringArray(const std::vector<std::string>& items);

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }

  // Arrays.
  Value& push(Value v);
  // Objects: set() replaces an existing key in place, else appends.
  Value& set(std::string_view key, Value v);
  // Sets the key only when the optional holds a value (absent fields are left out).
  template <typename T>
  Value& setOpt(std::string_view key, const std::optional<T>& v) {
    if (v) set(key, Value(*v));
    return *this;
  }
  const Value* find(std::string_view key) const;

  bool boolValue() const { return bool_; }
  int64_t intValue() const { return int_; }
  double doubleValue() const { return double_; }
  const std::string& stringValue() const { return string_; }
  const std::vector<Value>& items() const { return items_; }
  const std::vector<std::string>& keys() const { return keys_; }  // parallel to items() for objects
  size_t size() const { return items_.size(); }

 private:
  Type type_ = Type::Null;
  bool bool_ = false;
  int64_t int_ = 0;
  double double_ = 0;
  std::string string_;
  std::vector<std::string> keys_;
  std::vector<Value> items_;
};

struct WriteOptions {
  bool sortKeys = false;
  bool escapeSlashes = true;
};

// Fails only on a non-finite double, naming where it sits ("$.browser.scroll.x").
Result<std::string> write(const Value& v, const WriteOptions& options = {});
// Appends the JSON string literal of s (quotes included) to out.
void appendQuoted(std::string& out, std::string_view s, bool escapeSlashes = true);

}  // namespace base::json
