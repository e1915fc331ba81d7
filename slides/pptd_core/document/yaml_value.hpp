#pragma once
// The PPTD document tree: a generic YAML value whose mappings keep the order in
// which their pairs were read. Readers look keys up by name; nothing is typed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pptd {

struct YamlPair;

struct YamlNumber {
  // Integers stay apart from floats: 5 and 5.0 are different values.
  enum class Rep { Unsigned, Signed, Float };
  Rep rep = Rep::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  static YamlNumber from_unsigned(std::uint64_t v) { return {Rep::Unsigned, v, 0, 0}; }
  static YamlNumber from_signed(std::int64_t v) { return {Rep::Signed, 0, v, 0}; }
  static YamlNumber from_float(double v) { return {Rep::Float, 0, 0, v}; }

  double as_f64() const;
  bool is_finite() const;
  bool operator==(const YamlNumber& other) const;
};

class YamlValue {
 public:
  enum class Kind { Null, Bool, Number, String, Sequence, Mapping, Tagged };

  // Defined below, where YamlPair is complete.
  YamlValue();
  ~YamlValue();
  YamlValue(const YamlValue&);
  YamlValue(YamlValue&&) noexcept;
  YamlValue& operator=(const YamlValue&);
  YamlValue& operator=(YamlValue&&) noexcept;

  static YamlValue null() { return YamlValue(); }
  static YamlValue boolean(bool b);
  static YamlValue number(YamlNumber n);
  static YamlValue string(std::string s);
  static YamlValue sequence(std::vector<YamlValue> items = {});
  static YamlValue mapping();
  static YamlValue tagged(std::string tag, YamlValue value);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_number() const { return kind_ == Kind::Number; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_sequence() const { return kind_ == Kind::Sequence; }
  bool is_mapping() const { return kind_ == Kind::Mapping; }
  bool is_tagged() const { return kind_ == Kind::Tagged; }

  // The value with every tag around it removed.
  const YamlValue& untagged() const;
  YamlValue& untagged();

  bool as_bool() const { return bool_; }
  const YamlNumber& as_number() const { return number_; }
  const std::string& as_string() const { return text_; }
  const std::string& tag() const { return text_; }
  const YamlValue& tagged_value() const { return items_.front(); }
  YamlValue& tagged_value() { return items_.front(); }

  const std::vector<YamlValue>& items() const { return items_; }
  std::vector<YamlValue>& items() { return items_; }
  const std::vector<YamlPair>& pairs() const { return pairs_; }
  std::vector<YamlPair>& pairs() { return pairs_; }

  // Mapping operations on this value itself (no looking through tags).
  // Only a key of kind string matches the key text.
  const YamlValue* find(std::string_view key) const;
  YamlValue* find(std::string_view key);
  // Replaces the value of an existing key in its place, or appends a new pair.
  void set(std::string_view key, YamlValue value);
  // Removes the pair and moves the last pair into its place.
  bool erase(std::string_view key);

  bool operator==(const YamlValue& other) const;
  bool operator!=(const YamlValue& other) const { return !(*this == other); }

 private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  YamlNumber number_;
  std::string text_;               // string text, or the tag
  std::vector<YamlValue> items_;   // sequence items, or the one tagged value
  std::vector<YamlPair> pairs_;    // mapping pairs in reading order
};

struct YamlPair {
  YamlValue key;
  YamlValue value;
  bool operator==(const YamlPair& other) const { return key == other.key && value == other.value; }
};

inline YamlValue::YamlValue() = default;
inline YamlValue::~YamlValue() = default;
inline YamlValue::YamlValue(const YamlValue&) = default;
inline YamlValue::YamlValue(YamlValue&&) noexcept = default;
inline YamlValue& YamlValue::operator=(const YamlValue&) = default;
inline YamlValue& YamlValue::operator=(YamlValue&&) noexcept = default;

}  // namespace pptd
