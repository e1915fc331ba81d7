#include "pptd_core/document/yaml_reader.hpp"

#include <yaml.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "pptd_core/document/file_text.hpp"
#include "pptd_core/document/yaml_debug.hpp"

namespace pptd {
namespace {

constexpr std::size_t kMaxDepth = 256;
// Aliases are expanded into copies; this bounds what a small file can make us build.
constexpr std::size_t kMaxAliasNodes = 200'000;

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

struct Mark {
  std::size_t line = 0;    // 0-based, as libyaml counts
  std::size_t column = 0;
};

std::string at(Mark m) {
  return " at line " + std::to_string(m.line + 1) + " column " + std::to_string(m.column + 1);
}

Mark mark_of(const yaml_mark_t& m) { return {m.line, m.column}; }

bool all_digits(std::string_view s, bool (*is)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is(c)) return false;
  }
  return true;
}

bool is_dec(char c) { return c >= '0' && c <= '9'; }
bool is_oct(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) {
  return is_dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_core_float(std::string_view s) {
  std::size_t n = 0;
  if (n < s.size() && (s[n] == '+' || s[n] == '-')) ++n;
  std::size_t int_digits = 0, frac_digits = 0;
  while (n < s.size() && is_dec(s[n])) ++n, ++int_digits;
  bool dot = false;
  if (n < s.size() && s[n] == '.') {
    dot = true;
    ++n;
    while (n < s.size() && is_dec(s[n])) ++n, ++frac_digits;
  }
  if (int_digits == 0 && (!dot || frac_digits == 0)) return false;
  if (n < s.size() && (s[n] == 'e' || s[n] == 'E')) {
    ++n;
    if (n < s.size() && (s[n] == '+' || s[n] == '-')) ++n;
    std::size_t exp_digits = 0;
    while (n < s.size() && is_dec(s[n])) ++n, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return n == s.size();
}

double parse_double(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double d = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves d unset on overflow and underflow; strtod gives inf or 0 there.
    std::string copy(s);
    return std::strtod(copy.c_str(), nullptr);
  }
  return d;
}

// An integer with digits in the given base; values outside 64 bits become floats.
YamlValue make_integer(bool negative, std::string_view digits, int base, std::string_view whole) {
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec == std::errc() && ptr == digits.data() + digits.size()) {
    if (!negative || magnitude == 0) return YamlValue::number(YamlNumber::from_unsigned(magnitude));
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
      return YamlValue::number(
          YamlNumber::from_signed(static_cast<std::int64_t>(0 - magnitude)));
    }
  }
  if (base == 10) return YamlValue::number(YamlNumber::from_float(parse_double(whole)));
  double d = 0;
  for (char c : digits) {
    int v = is_dec(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    d = d * base + v;
  }
  return YamlValue::number(YamlNumber::from_float(negative ? -d : d));
}

}  // namespace

YamlValue resolve_plain_scalar(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return YamlValue::null();
  if (s == "true" || s == "True" || s == "TRUE") return YamlValue::boolean(true);
  if (s == "false" || s == "False" || s == "FALSE") return YamlValue::boolean(false);
  {
    std::string_view body = s;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
      negative = body.front() == '-';
      body.remove_prefix(1);
    }
    if (all_digits(body, is_dec)) return make_integer(negative, body, 10, s);
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && all_digits(s.substr(2), is_oct)) {
    return make_integer(false, s.substr(2), 8, s);
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && all_digits(s.substr(2), is_hex)) {
    return make_integer(false, s.substr(2), 16, s);
  }
  if (is_core_float(s)) return YamlValue::number(YamlNumber::from_float(parse_double(s)));
  {
    std::string_view body = s;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
      negative = body.front() == '-';
      body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF") {
      double inf = std::numeric_limits<double>::infinity();
      return YamlValue::number(YamlNumber::from_float(negative ? -inf : inf));
    }
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    return YamlValue::number(YamlNumber::from_float(std::numeric_limits<double>::quiet_NaN()));
  }
  return YamlValue::string(std::string(s));
}

namespace {

// A sequence or mapping under construction. Its items (a mapping's keys and values in
// turn) wait on the builder's one stack of values and are moved into a collection of
// their exact size when it ends: growing every collection item by item was most of
// the reading.
struct Frame {
  bool mapping = false;
  std::size_t first = 0;  // where its items start on the stack
  std::string tag;        // empty when untagged
  std::string anchor;
  Mark start;
  Mark key_mark;          // of its last key
};

class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view text) : text_(text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~TreeBuilder() { yaml_parser_delete(&parser_); }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  base::Result<YamlValue> run() {
    std::size_t documents = 0;
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser_, &event)) return base::fail(parser_error());
      std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> guard(&event, yaml_event_delete);
      Mark mark = mark_of(event.start_mark);
      switch (event.type) {
        case YAML_STREAM_END_EVENT:
          if (documents == 0 || !root_) return YamlValue::null();
          return std::move(*root_);
        case YAML_DOCUMENT_START_EVENT:
          if (++documents > 1) return base::fail("more than one document in the stream" + at(mark));
          break;
        case YAML_SCALAR_EVENT: {
          std::string_view text(reinterpret_cast<const char*>(event.data.scalar.value),
                                event.data.scalar.length);
          std::string tag = tag_of(event.data.scalar.tag);
          YamlValue value = (event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && tag != kStrTag)
                                ? resolve_plain_scalar(text)
                                : YamlValue::string(std::string(text));
          if (tag == "!") tag.clear();  // the non-specific tag only forces a string
          if (auto r = complete(std::move(value), tag, anchor_of(event.data.scalar.anchor), mark);
              !r.ok()) {
            return base::fail(r.error());
          }
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          if (stack_.size() >= kMaxDepth) return base::fail("recursion limit exceeded" + at(mark));
          bool seq = event.type == YAML_SEQUENCE_START_EVENT;
          Frame f;
          f.mapping = !seq;
          f.first = values_.size();
          f.tag = tag_of(seq ? event.data.sequence_start.tag : event.data.mapping_start.tag);
          if (f.tag == "!") f.tag.clear();
          f.anchor = anchor_of(seq ? event.data.sequence_start.anchor : event.data.mapping_start.anchor);
          f.start = mark;
          stack_.push_back(std::move(f));
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          Frame f = std::move(stack_.back());
          stack_.pop_back();
          if (auto r = complete(collect(f), f.tag, f.anchor, f.start); !r.ok()) {
            return base::fail(r.error());
          }
          break;
        }
        case YAML_ALIAS_EVENT: {
          std::string name = anchor_of(event.data.alias.anchor);
          auto it = anchors_.find(name);
          if (it == anchors_.end()) return base::fail("unknown anchor " + name + at(mark));
          alias_nodes_ += it->second.nodes;
          if (alias_nodes_ > kMaxAliasNodes) return base::fail("repetition limit exceeded" + at(mark));
          if (auto r = attach(YamlValue(it->second.value), mark); !r.ok()) return base::fail(r.error());
          break;
        }
        default:
          break;
      }
    }
  }

 private:
  struct Anchored {
    YamlValue value;
    std::size_t nodes = 0;
  };

  static std::string tag_of(const yaml_char_t* tag) {
    return tag ? std::string(reinterpret_cast<const char*>(tag)) : std::string();
  }
  static std::string anchor_of(const yaml_char_t* anchor) { return tag_of(anchor); }

  static std::size_t count_nodes(const YamlValue& v) {
    std::size_t n = 1;
    for (const YamlValue& item : v.items()) n += count_nodes(item);
    for (const YamlPair& p : v.pairs()) n += count_nodes(p.key) + count_nodes(p.value);
    return n;
  }

  base::Result<void> complete(YamlValue value, const std::string& tag, const std::string& anchor,
                              Mark mark) {
    if (!tag.empty()) value = YamlValue::tagged(tag, std::move(value));
    if (!anchor.empty()) anchors_[anchor] = Anchored{value, count_nodes(value)};
    return attach(std::move(value), mark);
  }

  // The frame's items, off the stack. Indices, not iterators: an empty stack has no
  // storage to offset from.
  YamlValue collect(const Frame& f) {
    const std::size_t held = values_.size() - f.first;
    YamlValue out;
    if (f.mapping) {
      out = YamlValue::mapping();
      out.pairs().reserve(held / 2);
      for (std::size_t k = f.first; k + 1 < values_.size(); k += 2) {
        out.pairs().push_back(YamlPair{std::move(values_[k]), std::move(values_[k + 1])});
      }
    } else {
      std::vector<YamlValue> items;
      items.reserve(held);
      for (std::size_t k = f.first; k < values_.size(); ++k) items.push_back(std::move(values_[k]));
      out = YamlValue::sequence(std::move(items));
    }
    values_.resize(f.first);
    return out;
  }

  base::Result<void> attach(YamlValue value, Mark mark) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return {};
    }
    Frame& parent = stack_.back();
    const std::size_t held = values_.size() - parent.first;
    if (parent.mapping && held % 2 == 0) {  // a key
      parent.key_mark = mark;
    } else if (parent.mapping) {  // a value: its key must be new
      const YamlValue& key = values_.back();
      for (std::size_t k = parent.first; k + 1 < values_.size(); k += 2) {
        if (values_[k] == key) {
          std::string shown = key.is_string() ? quoted_debug_string(key.as_string()) : debug_form(key);
          return base::fail("duplicate entry with key " + shown + at(parent.key_mark));
        }
      }
    }
    values_.push_back(std::move(value));
    return {};
  }

  std::string parser_error() const {
    std::string problem = parser_.problem ? parser_.problem : "unknown error";
    if (parser_.error == YAML_READER_ERROR) {
      // The reader reports a byte offset; turn it into a line and column.
      Mark m;
      std::size_t end = std::min<std::size_t>(parser_.problem_offset, text_.size());
      for (std::size_t n = 0; n < end; ++n) {
        if (text_[n] == '\n') {
          ++m.line;
          m.column = 0;
        } else if ((static_cast<unsigned char>(text_[n]) & 0xC0) != 0x80) {
          ++m.column;
        }
      }
      return problem + at(m);
    }
    std::string out;
    if (parser_.context) out = std::string(parser_.context) + at(mark_of(parser_.context_mark)) + ", ";
    return out + problem + at(mark_of(parser_.problem_mark));
  }

  std::string_view text_;
  yaml_parser_t parser_;
  std::vector<Frame> stack_;
  std::vector<YamlValue> values_;  // items of the open frames, innermost last
  std::optional<YamlValue> root_;
  std::map<std::string, Anchored> anchors_;
  std::size_t alias_nodes_ = 0;
};

}  // namespace

base::Result<YamlValue> parse_yaml(std::string_view text) {
  TreeBuilder builder(text);
  return builder.run();
}

base::Result<YamlValue> read_yaml_file(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes.ok()) return base::fail("I/O error at " + path + ": " + bytes.error());
  auto tree = parse_yaml(*bytes);
  if (!tree.ok()) return base::fail("invalid YAML in " + path + ": " + tree.error());
  return tree;
}

}  // namespace pptd
