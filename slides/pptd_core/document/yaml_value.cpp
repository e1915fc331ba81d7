#include "pptd_core/document/yaml_value.hpp"

#include <cmath>
#include <new>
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

struct YamlValue::Tagged {
  std::string tag;
  std::vector<YamlValue> items;  // the one tagged value
};

namespace {

const YamlNumber kNoNumber{};
const std::string kNoText;
const std::vector<YamlValue> kNoItems;
const std::vector<YamlPair> kNoPairs;

}  // namespace

void YamlValue::destroy() noexcept {
  switch (kind_) {
    case Kind::String: text_.~basic_string(); break;
    case Kind::Sequence: items_.~vector(); break;
    case Kind::Mapping: pairs_.~vector(); break;
    case Kind::Tagged: delete tagged_; break;
    case Kind::Null:
    case Kind::Bool:
    case Kind::Number: break;
  }
  kind_ = Kind::Null;
  bool_ = false;
  new (&number_) YamlNumber();
}

// Both start from a null value (as constructed, or as destroy() leaves it).
void YamlValue::copy_from(const YamlValue& other) {
  switch (other.kind_) {
    case Kind::String: new (&text_) std::string(other.text_); break;
    case Kind::Sequence: new (&items_) std::vector<YamlValue>(other.items_); break;
    case Kind::Mapping: new (&pairs_) std::vector<YamlPair>(other.pairs_); break;
    case Kind::Tagged: tagged_ = new Tagged(*other.tagged_); break;
    case Kind::Number: number_ = other.number_; break;
    case Kind::Null:
    case Kind::Bool: break;
  }
  kind_ = other.kind_;
  bool_ = other.bool_;
}

// The moved-from value keeps its kind with its text or list emptied; a tagged one
// becomes null.
void YamlValue::move_from(YamlValue&& other) noexcept {
  const Kind kind = other.kind_;
  switch (kind) {
    case Kind::String: new (&text_) std::string(std::move(other.text_)); break;
    case Kind::Sequence: new (&items_) std::vector<YamlValue>(std::move(other.items_)); break;
    case Kind::Mapping: new (&pairs_) std::vector<YamlPair>(std::move(other.pairs_)); break;
    case Kind::Tagged:
      tagged_ = other.tagged_;
      other.kind_ = Kind::Null;
      new (&other.number_) YamlNumber();
      break;
    case Kind::Number: number_ = other.number_; break;
    case Kind::Null:
    case Kind::Bool: break;
  }
  kind_ = kind;
  bool_ = other.bool_;
}

// A list or tagged value may hold the source: that goes through a temporary.
YamlValue& YamlValue::operator=(const YamlValue& other) {
  if (this == &other) return *this;
  if (kind_ < Kind::Sequence) {
    destroy();
    copy_from(other);
    return *this;
  }
  YamlValue copy(other);
  destroy();
  move_from(std::move(copy));
  return *this;
}

YamlValue& YamlValue::operator=(YamlValue&& other) noexcept {
  if (this == &other) return *this;
  if (kind_ < Kind::Sequence) {
    destroy();
    move_from(std::move(other));
    return *this;
  }
  YamlValue held(std::move(other));
  destroy();
  move_from(std::move(held));
  return *this;
}

const YamlNumber& YamlValue::as_number() const { return kind_ == Kind::Number ? number_ : kNoNumber; }

const std::string& YamlValue::as_string() const {
  if (kind_ == Kind::String) return text_;
  if (kind_ == Kind::Tagged) return tagged_->tag;
  return kNoText;
}

const std::vector<YamlValue>& YamlValue::items() const {
  if (kind_ == Kind::Sequence) return items_;
  if (kind_ == Kind::Tagged) return tagged_->items;
  return kNoItems;
}

std::vector<YamlValue>& YamlValue::items() {
  if (kind_ == Kind::Sequence) return items_;
  if (kind_ == Kind::Tagged) return tagged_->items;
  thread_local std::vector<YamlValue> scratch;
  scratch.clear();
  return scratch;
}

const std::vector<YamlPair>& YamlValue::pairs() const { return kind_ == Kind::Mapping ? pairs_ : kNoPairs; }

std::vector<YamlPair>& YamlValue::pairs() {
  if (kind_ == Kind::Mapping) return pairs_;
  thread_local std::vector<YamlPair> scratch;
  scratch.clear();
  return scratch;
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
  new (&v.text_) std::string(std::move(s));
  v.kind_ = Kind::String;
  return v;
}

YamlValue YamlValue::sequence(std::vector<YamlValue> items) {
  YamlValue v;
  new (&v.items_) std::vector<YamlValue>(std::move(items));
  v.kind_ = Kind::Sequence;
  return v;
}

YamlValue YamlValue::mapping() {
  YamlValue v;
  new (&v.pairs_) std::vector<YamlPair>();
  v.kind_ = Kind::Mapping;
  return v;
}

YamlValue YamlValue::tagged(std::string tag, YamlValue value) {
  Tagged* t = new Tagged{std::move(tag), {}};
  t->items.push_back(std::move(value));
  YamlValue v;
  v.tagged_ = t;
  v.kind_ = Kind::Tagged;
  return v;
}

const YamlValue& YamlValue::untagged() const {
  const YamlValue* v = this;
  while (v->kind_ == Kind::Tagged) v = &v->tagged_->items.front();
  return *v;
}

YamlValue& YamlValue::untagged() {
  YamlValue* v = this;
  while (v->kind_ == Kind::Tagged) v = &v->tagged_->items.front();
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
  pairs().push_back(YamlPair{string(std::string(key)), std::move(value)});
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
    case Kind::Tagged: return tagged_->tag == other.tagged_->tag && tagged_->items == other.tagged_->items;
  }
  return false;
}

}  // namespace pptd
