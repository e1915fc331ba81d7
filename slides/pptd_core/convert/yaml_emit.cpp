#include "pptd_core/convert/yaml_emit.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/utf.hpp"
#include "pptd_core/document/yaml_reader.hpp"

namespace pptd::convert {
namespace {

// YAML readers refuse simple keys longer than 1024 characters.
constexpr std::size_t kMaxSimpleKey = 1000;

bool is_colour_key(std::string_view k) {
  return k == "fill" || k == "color" || k == "lineColor" || k == "areaColor" || k == "colorScheme" ||
         k == "backgroundColor";
}

bool is_flow_key(std::string_view k) {
  return k == "bounds" || k == "offset" || k == "arrow" || k == "size" || k == "flip";
}

// Flow lists only carry scalars; a list holding lists or mappings is written
// in block style so nothing turns into null.
bool all_scalars(const YamlValue& seq) {
  for (const YamlValue& item : seq.items()) {
    if (item.is_sequence() || item.is_mapping()) return false;
  }
  return true;
}

std::string indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

// Characters no YAML reader takes raw: C0 and C1 controls, DEL, the Unicode
// line and paragraph separators (line breaks to some readers), BOM and the
// two non-characters.
bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE ||
         c == 0xFFFF;
}

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Plain texts that a YAML 1.1 reader (PyYAML) resolves to something other
// than a string: numbers with "_", ":" (base 60), "0b"/"0" prefixes,
// timestamps, "=" and "<<".
bool yaml11_special(std::string_view s) {
  if (s == "=" || s == "<<") return true;
  if (s.size() >= 5 && ascii_digit(s[0]) && ascii_digit(s[1]) && ascii_digit(s[2]) && ascii_digit(s[3]) &&
      s[4] == '-') {
    return true;
  }
  std::string_view t = s;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  if (t.empty() || !(ascii_digit(t.front()) || t.front() == '.')) return false;
  for (char c : t) {
    bool ok = ascii_digit(c) || c == '_' || c == '.' || c == ':' || c == '+' || c == '-' ||
              (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' || c == 'o' || c == 'O' ||
              c == 'n' || c == 'N' || c == 'i' || c == 'I';
    if (!ok) return false;
  }
  return true;
}

std::string lower_unicode_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_float_text(std::string_view s) {
  std::string_view t = s;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  std::string low = lower_unicode_ascii(t);
  if (low == "inf" || low == "infinity" || low == "nan") return true;
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < t.size() && ascii_digit(t[i])) ++i, ++int_digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && ascii_digit(t[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && ascii_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == t.size();
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char32_t c : base::decodeUtf8(s)) {
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0x85: out += "\\N"; continue;
      case 0x2028: out += "\\L"; continue;
      case 0x2029: out += "\\P"; continue;
      default: break;
    }
    if (needs_escape(c)) {
      char buf[12];
      if (c <= 0xFF) std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      else std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      base::appendUtf8(out, c);
    }
  }
  out += '"';
  return out;
}

std::string format_float(double v) {
  if (std::isnan(v)) return ".nan";
  if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
  if (v == 0) return "0";
  if (std::fabs(v) < 9e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
  char buf[400];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return ".nan";
  return std::string(buf, ptr);
}

// Inside "[...]" a plain scalar may not hold flow indicators or ":".
std::string format_flow_item(const YamlValue& item) {
  if (item.is_string()) {
    const std::string& s = item.as_string();
    if (s.find_first_of(",[]{}:#?") != std::string::npos) {
      return quote(base::isValidUtf8(s) ? s : base::sanitizeUtf8(s));
    }
  }
  return format_yaml_scalar(item);
}

std::string format_key(std::string_view k) {
  std::string safe = base::isValidUtf8(k) ? std::string(k) : base::sanitizeUtf8(k);
  return yaml_string_needs_quotes(safe) ? quote(safe) : safe;
}

const std::string* key_of(const YamlPair& p) {
  const YamlValue& k = p.key.untagged();
  return k.is_string() ? &k.as_string() : nullptr;
}

std::string key_text(const YamlPair& p) {
  if (const std::string* k = key_of(p)) return *k;
  return format_yaml_scalar(p.key);
}

// Literal block text for a value; falls back to a quoted scalar when the
// text holds a character a block cannot carry.
void emit_block_text(std::string_view head, std::string_view s, int depth, std::string& out) {
  out += head;
  if (s.empty() || s == "\n") {
    out += ": ''\n";
    return;
  }
  if (s.back() == '\n') s.remove_suffix(1);
  std::string valid = base::isValidUtf8(s) ? std::string(s) : base::sanitizeUtf8(s);
  for (char32_t c : base::decodeUtf8(valid)) {
    if (c != '\n' && c != '\t' && needs_escape(c)) {
      out += ": " + quote(valid) + "\n";
      return;
    }
  }
  // Pieces split at line feeds; a trailing line feed left after dropping one
  // is kept with "+" chomping instead of being lost.
  std::vector<std::string_view> pieces;
  std::string_view v = valid;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = v.find('\n', start);
    pieces.push_back(v.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  bool keep = !v.empty() && v.back() == '\n';
  if (keep) pieces.pop_back();
  bool needs_indicator = false;
  for (std::string_view p : pieces) {
    if (p.empty()) continue;
    needs_indicator = p.front() == ' ' || p.front() == '\t';
    break;
  }
  if (!needs_indicator && !pieces.empty() && pieces.front().empty()) needs_indicator = true;
  out += needs_indicator ? ": |2" : ": |";
  out += keep ? "+\n" : "-\n";
  std::string ind = indent(depth + 1);
  for (std::string_view p : pieces) {
    out += ind;
    out += p;
    out += '\n';
  }
}

void emit_entry(std::string_view prefix, std::string_view key, const YamlValue& value, int depth,
                std::string& out);

void emit_mapping_body(const YamlValue& mapping, KeyOrderContext context, int depth, std::string& out) {
  for (const YamlPair* p : ordered_mapping_keys(mapping, context)) {
    emit_entry(indent(depth), key_text(*p), p->value, depth, out);
  }
}

// A mapping as a list item: its first entry right after the dash.
void emit_item_mapping(std::string_view prefix, const YamlValue& m, KeyOrderContext context, int depth,
                       std::string& out) {
  auto entries = ordered_mapping_keys(m, context);
  if (entries.empty()) {
    out += prefix;
    out += "{}\n";
    return;
  }
  bool first = true;
  for (const YamlPair* p : entries) {
    emit_entry(first ? prefix : indent(depth), key_text(*p), p->value, depth, out);
    first = false;
  }
}

// The items of a list at depth d; the first one's dash follows first_prefix.
void emit_items(const YamlValue& seq, int depth, std::string_view first_prefix, bool inner, std::string& out) {
  bool first = true;
  for (const YamlValue& raw : seq.untagged().items()) {
    std::string prefix = (first ? std::string(first_prefix) : indent(depth)) + "- ";
    first = false;
    const YamlValue& item = raw;
    if (item.is_mapping()) {
      KeyOrderContext ctx = inner && item.find("text") ? KeyOrderContext::TableCell : mapping_context(item);
      emit_item_mapping(prefix, item, ctx, depth + 1, out);
    } else if (item.is_sequence()) {
      if (item.items().empty()) {
        out += prefix;
        out += "[]\n";
      } else {
        emit_items(item, depth + 1, prefix, true, out);
      }
    } else {
      out += prefix;
      out += format_yaml_scalar(item);
      out += '\n';
    }
  }
}

void emit_entry(std::string_view prefix, std::string_view key, const YamlValue& value, int depth,
                std::string& out) {
  std::string head = std::string(prefix) + format_key(key);
  // A key too long for a simple key is written as an explicit one ("? key"),
  // its value after ":" on the next line.
  if (head.size() - prefix.size() > kMaxSimpleKey) {
    out += head.insert(prefix.size(), "? ") + "\n";
    head = indent(depth);
  }
  if (value.is_string()) {
    if (key == "text" || value.as_string().find('\n') != std::string::npos) {
      emit_block_text(head, value.as_string(), depth, out);
      return;
    }
  }
  if (value.is_sequence()) {
    if (value.items().empty()) {
      out += head;
      out += ": []\n";
    } else if (is_flow_key(key) && all_scalars(value)) {
      out += head;
      out += ": [";
      bool first = true;
      for (const YamlValue& item : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += format_flow_item(item);
      }
      out += "]\n";
    } else {
      out += head;
      out += ":\n";
      emit_items(value, depth + 1, indent(depth + 1), false, out);
    }
    return;
  }
  if (value.is_mapping()) {
    if (value.pairs().empty()) {
      out += head;
      out += ": {}\n";
      return;
    }
    out += head;
    out += ":\n";
    emit_mapping_body(value, nested_mapping_context(key), depth + 1, out);
    return;
  }
  out += head;
  out += ": ";
  out += format_yaml_scalar(value);
  out += '\n';
}

void apply_refs(YamlValue& value, const ThemeColors& colors, const std::string* carried) {
  if (value.is_mapping()) {
    for (YamlPair& p : value.pairs()) {
      const std::string* own = key_of(p);
      const std::string* next = carried && is_colour_key(*carried) ? carried : own;
      apply_refs(p.value, colors, next);
    }
  } else if (value.is_sequence()) {
    for (YamlValue& item : value.items()) apply_refs(item, colors, carried);
  } else if (value.is_string() && carried && is_colour_key(*carried)) {
    if (auto ref = theme_color_reference(value.as_string(), colors)) value = YamlValue::string(*ref);
  }
}

// What emit_* above write, as the reader reads it back. Collections nested deeper than
// the reader takes fail the whole document.
class ReadBack {
 public:
  bool failed() const { return failed_; }

  YamlValue mapping_body(const YamlValue& mapping, KeyOrderContext context) {
    Nest nest(*this);
    YamlValue out = YamlValue::mapping();
    const auto entries = ordered_mapping_keys(mapping, context);
    out.pairs().reserve(entries.size());
    for (const YamlPair* p : entries) {
      const std::string key = key_text(*p);
      YamlValue read_key = YamlValue::string(valid_text(key));
      for (const YamlPair& earlier : out.pairs()) {
        if (earlier.key == read_key) failed_ = true;  // the reader refuses a repeated key
      }
      out.pairs().push_back(YamlPair{std::move(read_key), entry(key, p->value)});
    }
    return out;
  }

  YamlValue items(const YamlValue& seq, bool inner) {
    Nest nest(*this);
    std::vector<YamlValue> out;
    out.reserve(seq.untagged().items().size());
    for (const YamlValue& item : seq.untagged().items()) {
      if (item.is_mapping()) {
        const KeyOrderContext ctx = inner && item.find("text") ? KeyOrderContext::TableCell : mapping_context(item);
        out.push_back(item.pairs().empty() ? YamlValue::mapping() : mapping_body(item, ctx));
      } else if (item.is_sequence()) {
        out.push_back(item.items().empty() ? YamlValue::sequence() : items(item, true));
      } else {
        out.push_back(scalar(item));
      }
    }
    return YamlValue::sequence(std::move(out));
  }

  // Scalars are written plain or quoted: a quoted text reads back as the valid text,
  // anything plain as the reader resolves it.
  static YamlValue scalar(const YamlValue& v) {
    if (v.is_string()) return YamlValue::string(valid_text(v.as_string()));
    return resolve_plain_scalar(format_yaml_scalar(v));
  }

 private:
  // The reader refuses a collection opened inside 256 others; flow lists and empty
  // collections, not counted here, count there, so stop short of it.
  static constexpr int kReaderDepth = 240;

  struct Nest {
    explicit Nest(ReadBack& r) : r(r) {
      if (++r.depth_ > kReaderDepth) r.failed_ = true;
    }
    ~Nest() { --r.depth_; }
    ReadBack& r;
  };

  static std::string valid_text(std::string_view s) {
    return base::isValidUtf8(s) ? std::string(s) : base::sanitizeUtf8(s);
  }

  // A literal block (or the quoted text it falls back to) carries the text less one
  // final line feed; an empty text or a lone line feed is written as ''.
  static YamlValue block_text(std::string_view s) {
    if (s.empty() || s == "\n") return YamlValue::string(std::string());
    if (s.back() == '\n') s.remove_suffix(1);
    return YamlValue::string(valid_text(s));
  }

  YamlValue entry(std::string_view key, const YamlValue& value) {
    if (value.is_string() && (key == "text" || value.as_string().find('\n') != std::string::npos)) {
      return block_text(value.as_string());
    }
    if (value.is_sequence()) {
      if (value.items().empty()) return YamlValue::sequence();
      if (is_flow_key(key) && all_scalars(value)) {
        std::vector<YamlValue> out;
        out.reserve(value.items().size());
        for (const YamlValue& item : value.items()) out.push_back(scalar(item));
        return YamlValue::sequence(std::move(out));
      }
      return items(value, false);
    }
    if (value.is_mapping()) {
      if (value.pairs().empty()) return YamlValue::mapping();
      return mapping_body(value, nested_mapping_context(key));
    }
    return scalar(value);
  }

  int depth_ = 0;
  bool failed_ = false;
};

}  // namespace

std::optional<YamlValue> read_back_pptd_document(YamlValue& document, const ThemeColors& colors) {
  apply_theme_color_refs(document, colors);
  ReadBack r;
  YamlValue out;
  if (document.is_mapping()) {
    // An empty document reads as null.
    if (!document.pairs().empty()) {
      out = r.mapping_body(document, document.find("pageType") ? KeyOrderContext::Page : KeyOrderContext::Manifest);
    }
  } else if (document.is_sequence()) {
    if (!document.items().empty()) out = r.items(document, false);
  } else {
    out = ReadBack::scalar(document);
  }
  if (r.failed()) return std::nullopt;
  return out;
}

bool yaml_string_needs_quotes(std::string_view s) {
  if (s.empty()) return true;
  if (s.back() == ' ' || s.back() == ':') return true;
  if (s.front() == ' ') return true;
  static constexpr std::string_view indicators = "!&*?|>%@`\"',[]{}#";
  if (indicators.find(s.front()) != std::string_view::npos) return true;
  if (s.front() == '-' || s.front() == ':') {
    if (s.size() == 1 || s[1] == ' ' || s[1] == '-') return true;
  }
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return true;
  if (s.substr(0, 3) == "---" || s.substr(0, 3) == "...") return true;
  if (!base::isValidUtf8(s)) return true;
  // Most texts are ASCII: their bytes are their characters, without decoding.
  bool ascii = true;
  for (char b : s) {
    const auto u = static_cast<unsigned char>(b);
    if (u >= 0x80) {
      ascii = false;
      break;
    }
    if (needs_escape(u)) return true;
  }
  if (!ascii) {
    for (char32_t c : base::decodeUtf8(s)) {
      if (needs_escape(c)) return true;
    }
  }
  if (s.size() <= 5) {  // the longest word below
    std::string low = lower_unicode_ascii(s);
    for (std::string_view w : {"~", "no", "on", "yes", "off", "null", "true", "false"}) {
      if (low == w) return true;
    }
  }
  if (is_float_text(s)) return true;
  if (!resolve_plain_scalar(s).is_string()) return true;
  if (yaml11_special(s)) return true;
  return false;
}

std::string format_yaml_scalar(const YamlValue& value) {
  switch (value.kind()) {
    case YamlValue::Kind::Null: return "null";
    case YamlValue::Kind::Bool: return value.as_bool() ? "true" : "false";
    case YamlValue::Kind::Number: {
      const YamlNumber& n = value.as_number();
      if (n.rep == YamlNumber::Rep::Unsigned) return std::to_string(n.u);
      if (n.rep == YamlNumber::Rep::Signed) {
        if (n.i >= 0) return std::to_string(n.i);
        return "-" + std::to_string(0 - static_cast<std::uint64_t>(n.i));
      }
      return format_float(n.f);
    }
    case YamlValue::Kind::String: {
      const std::string& s = value.as_string();
      std::string valid = base::isValidUtf8(s) ? s : base::sanitizeUtf8(s);
      return yaml_string_needs_quotes(valid) ? quote(valid) : valid;
    }
    default: return "null";
  }
}

void apply_theme_color_refs(YamlValue& value, const ThemeColors& colors) { apply_refs(value, colors, nullptr); }

void emit_yaml_mapping_entry(std::string_view key, const YamlValue& value, int depth, std::string& out) {
  emit_entry(indent(depth), key, value, depth, out);
}

void emit_yaml_sequence(const YamlValue& items, int depth, std::string& out) {
  emit_items(items, depth, indent(depth), false, out);
}

void emit_yaml_document(const YamlValue& value, std::string& out) {
  if (value.is_sequence()) {
    emit_yaml_sequence(value, 0, out);
  } else if (value.is_mapping()) {
    emit_mapping_body(value, KeyOrderContext::Insertion, 0, out);
  } else {
    out += format_yaml_scalar(value) + "\n";
  }
}

std::string render_pptd_document(YamlValue document, const ThemeColors& colors) {
  apply_theme_color_refs(document, colors);
  std::string out;
  if (document.is_mapping()) {
    emit_mapping_body(document, document.find("pageType") ? KeyOrderContext::Page : KeyOrderContext::Manifest, 0,
                      out);
  } else {
    emit_yaml_document(document, out);
  }
  return out;
}

void put_string(YamlValue& mapping, std::string_view key, std::string text) {
  mapping.set(key, YamlValue::string(std::move(text)));
}

void put_value(YamlValue& mapping, std::string_view key, YamlValue value) { mapping.set(key, std::move(value)); }

}  // namespace pptd::convert

namespace pptd::convert {

void put_optional_string(YamlValue& mapping, std::string_view key, const std::optional<std::string>& text) {
  mapping.set(key, text ? YamlValue::string(*text) : YamlValue::null());
}

YamlValue values_to_sequence(const std::vector<YamlValue>& values) { return YamlValue::sequence(values); }

}  // namespace pptd::convert
