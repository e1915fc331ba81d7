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
  // Of another kind: zero, an empty text, an empty list. A tagged value's text is its
  // tag and its items are the one value it tags.
  const YamlNumber& as_number() const;
  const std::string& as_string() const;
  const std::string& tag() const { return as_string(); }
  const YamlValue& tagged_value() const { return items().front(); }
  YamlValue& tagged_value() { return items().front(); }

  const std::vector<YamlValue>& items() const;
  // Of a value that is no sequence (nor tagged): a scratch list, emptied on every call.
  std::vector<YamlValue>& items();
  const std::vector<YamlPair>& pairs() const;
  // Of a value that is no mapping: a scratch list, emptied on every call.
  std::vector<YamlPair>& pairs();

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
  struct Tagged;  // the tag and a list of the one value it tags

  void destroy() noexcept;
  void copy_from(const YamlValue& other);
  void move_from(YamlValue&& other) noexcept;

  // One member per kind, so that a value is as small as its largest form: page trees
  // of millions of cells are mostly these.
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  union {
    YamlNumber number_;              // Number
    std::string text_;               // String
    std::vector<YamlValue> items_;   // Sequence
    std::vector<YamlPair> pairs_;    // Mapping, in reading order
    Tagged* tagged_;                 // Tagged, never null
  };
};

struct YamlPair {
  YamlValue key;
  YamlValue value;
  bool operator==(const YamlPair& other) const { return key == other.key && value == other.value; }
};

inline YamlValue::YamlValue() : number_() {}
inline YamlValue::~YamlValue() {
  if (kind_ >= Kind::String) destroy();
}
inline YamlValue::YamlValue(const YamlValue& other) : number_() { copy_from(other); }
inline YamlValue::YamlValue(YamlValue&& other) noexcept : number_() { move_from(std::move(other)); }

}  // namespace pptd
