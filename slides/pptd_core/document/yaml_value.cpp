#include "pptd_core/document/yaml_value.hpp"

#include <cmath>
#include <utility>

namespace pptd {

double YamlNumber::as_f64() const {
  switch (rep) {
    case Rep::Unsigned: return static_cast<double>(u);
    case Rep::Signed: return static_cast<double>(i);
    case Rep::Float: return f;
  }
  return f;
}

bool YamlNumber::is_finite() const { return rep != Rep::Float || std::isfinite(f); }

bool YamlNumber::operator==(const YamlNumber& other) const {
  if (rep != other.rep) return false;
  switch (rep) {
    case Rep::Unsigned: return u == other.u;
    case Rep::Signed: return i == other.i;
    case Rep::Float: return f == other.f || (std::isnan(f) && std::isnan(other.f));
  }
  return false;
}

YamlValue YamlValue::boolean(bool b) {
  YamlValue v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}

YamlValue YamlValue::number(YamlNumber n) {
  YamlValue v;
  v.kind_ = Kind::Number;
  v.number_ = n;
  return v;
}

YamlValue YamlValue::string(std::string s) {
  YamlValue v;
  v.kind_ = Kind::String;
  v.text_ = std::move(s);
  return v;
}

YamlValue YamlValue::sequence(std::vector<YamlValue> items) {
  YamlValue v;
  v.kind_ = Kind::Sequence;
  v.items_ = std::move(items);
  return v;
}

YamlValue YamlValue::mapping() {
  YamlValue v;
  v.kind_ = Kind::Mapping;
  return v;
}

YamlValue YamlValue::tagged(std::string tag, YamlValue value) {
  YamlValue v;
  v.kind_ = Kind::Tagged;
  v.text_ = std::move(tag);
  v.items_.push_back(std::move(value));
  return v;
}

const YamlValue& YamlValue::untagged() const {
  const YamlValue* v = this;
  while (v->kind_ == Kind::Tagged) v = &v->items_.front();
  return *v;
}

YamlValue& YamlValue::untagged() {
  YamlValue* v = this;
  while (v->kind_ == Kind::Tagged) v = &v->items_.front();
  return *v;
}

const YamlValue* YamlValue::find(std::string_view key) const {
  if (kind_ != Kind::Mapping) return nullptr;
  for (const YamlPair& p : pairs_) {
    if (p.key.kind_ == Kind::String && p.key.text_ == key) return &p.value;
  }
  return nullptr;
}

YamlValue* YamlValue::find(std::string_view key) {
  return const_cast<YamlValue*>(std::as_const(*this).find(key));
}

void YamlValue::set(std::string_view key, YamlValue value) {
  if (YamlValue* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  pairs_.push_back(YamlPair{string(std::string(key)), std::move(value)});
}

bool YamlValue::erase(std::string_view key) {
  if (kind_ != Kind::Mapping) return false;
  for (std::size_t n = 0; n < pairs_.size(); ++n) {
    if (pairs_[n].key.kind_ == Kind::String && pairs_[n].key.text_ == key) {
      if (n + 1 != pairs_.size()) pairs_[n] = std::move(pairs_.back());
      pairs_.pop_back();
      return true;
    }
  }
  return false;
}

bool YamlValue::operator==(const YamlValue& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return bool_ == other.bool_;
    case Kind::Number: return number_ == other.number_;
    case Kind::String: return text_ == other.text_;
    case Kind::Sequence: return items_ == other.items_;
    case Kind::Mapping: return pairs_ == other.pairs_;
    case Kind::Tagged: return text_ == other.text_ && items_ == other.items_;
  }
  return false;
}

}  // namespace pptd
