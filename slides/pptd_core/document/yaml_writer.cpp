#include "pptd_core/document/yaml_writer.hpp"

#include <cstdio>
#include <string_view>

#include "pptd_core/document/file_text.hpp"
#include "pptd_core/document/yaml_debug.hpp"
#include "pptd_core/document/yaml_reader.hpp"

namespace pptd {
namespace {

// Longer keys than this cannot be implicit keys; they take the "? " form.
constexpr std::size_t kMaxPlainKey = 1000;

bool needs_escape_at(std::string_view s, std::size_t n, std::size_t* len) {
  unsigned char c = static_cast<unsigned char>(s[n]);
  *len = 1;
  if (c < 0x20 || c == 0x7F) return true;
  if (c == 0xC2 && n + 1 < s.size()) {
    unsigned char d = static_cast<unsigned char>(s[n + 1]);
    *len = 2;
    return d >= 0x80 && d <= 0x9F;
  }
  if ((c == 0xE2 || c == 0xEF) && n + 2 < s.size()) {
    std::string_view three = s.substr(n, 3);
    *len = 3;
    return three == "\xE2\x80\xA8" || three == "\xE2\x80\xA9" || three == "\xEF\xBB\xBF" ||
           three == "\xEF\xBF\xBE" || three == "\xEF\xBF\xBF";
  }
  if (c >= 0xC0) *len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  return false;
}

bool plain_safe(std::string_view s) {
  if (s.empty()) return false;
  if (!resolve_plain_scalar(s).is_string()) return false;
  if (std::string_view("-?:,[]{}#&*!|>'\"%@` \t").find(s.front()) != std::string_view::npos) {
    return false;
  }
  if (s.back() == ' ' || s.back() == '\t' || s.back() == ':') return false;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return false;
  if (s.find('\t') != std::string_view::npos) return false;
  if (s.substr(0, 3) == "---" || s.substr(0, 3) == "...") return false;
  // Words that older readers take for booleans stay quoted for their sake.
  static constexpr std::string_view kOldBools[] = {"y", "Y", "yes", "Yes", "YES", "n", "N", "no",
                                                   "No", "NO", "on", "On", "ON", "off", "Off", "OFF"};
  for (std::string_view w : kOldBools) {
    if (s == w) return false;
  }
  for (std::size_t n = 0, len = 0; n < s.size(); n += len) {
    if (needs_escape_at(s, n, &len)) return false;
  }
  return true;
}

std::string double_quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t n = 0, len = 0; n < s.size(); n += len) {
    char ch = s[n];
    if (ch == '"') {
      out += "\\\"";
      len = 1;
      continue;
    }
    if (ch == '\\') {
      out += "\\\\";
      len = 1;
      continue;
    }
    if (!needs_escape_at(s, n, &len)) {
      out.append(s.substr(n, len));
      continue;
    }
    char buf[16];
    if (len == 1) {
      switch (ch) {
        case '\n': out += "\\n"; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\0': out += "\\0"; continue;
        default:
          std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(ch));
          out += buf;
          continue;
      }
    }
    // Decode the two- or three-byte sequence to escape it by code point.
    unsigned cp = len == 2 ? ((s[n] & 0x1Fu) << 6) | (s[n + 1] & 0x3Fu)
                           : ((s[n] & 0x0Fu) << 12) | ((s[n + 1] & 0x3Fu) << 6) | (s[n + 2] & 0x3Fu);
    std::snprintf(buf, sizeof buf, "\\u%04X", cp);
    out += buf;
  }
  return out + "\"";
}

std::string scalar_text(const YamlValue& v) {
  switch (v.kind()) {
    case YamlValue::Kind::Null: return "null";
    case YamlValue::Kind::Bool: return v.as_bool() ? "true" : "false";
    case YamlValue::Kind::Number: {
      const YamlNumber& n = v.as_number();
      if (n.rep == YamlNumber::Rep::Unsigned) return std::to_string(n.u);
      if (n.rep == YamlNumber::Rep::Signed) return std::to_string(n.i);
      return format_yaml_float(n.f);
    }
    case YamlValue::Kind::String:
      return plain_safe(v.as_string()) ? v.as_string() : double_quoted(v.as_string());
    default: return "";
  }
}

// Characters a tag may hold unescaped in both the shorthand and the verbatim
// form; "!" is left out so no prefix of a local tag reads as a named handle,
// "," and brackets so flow collections keep their meaning.
bool tag_char_safe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_;/?:@&=+$.~*'()").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string percent_encoded(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (tag_char_safe(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// A tag written so that reading it gives back the same tag text: the shorthand
// forms with everything else percent-encoded, or the verbatim form.
std::string written_tag(std::string_view tag) {
  constexpr std::string_view core = "tag:yaml.org,2002:";
  if (tag.size() > core.size() && tag.substr(0, core.size()) == core) {
    return "!!" + percent_encoded(tag.substr(core.size()));
  }
  if (tag.size() > 1 && tag.front() == '!') return "!" + percent_encoded(tag.substr(1));
  return "!<" + percent_encoded(tag) + ">";
}

bool is_block_collection(const YamlValue& v) {
  return (v.is_sequence() && !v.items().empty()) || (v.is_mapping() && !v.pairs().empty());
}

std::string flow_text(const YamlValue& v) {
  switch (v.kind()) {
    case YamlValue::Kind::String: return double_quoted(v.as_string());
    case YamlValue::Kind::Sequence: {
      std::string out = "[";
      for (std::size_t n = 0; n < v.items().size(); ++n) out += (n ? ", " : "") + flow_text(v.items()[n]);
      return out + "]";
    }
    case YamlValue::Kind::Mapping: {
      std::string out = "{";
      for (std::size_t n = 0; n < v.pairs().size(); ++n) {
        // A key too long to be implicit here too takes the "? " form.
        std::string key = flow_text(v.pairs()[n].key);
        if (key.size() > kMaxPlainKey) key = "? " + key + " ";
        out += (n ? ", " : "") + key + ": " + flow_text(v.pairs()[n].value);
      }
      return out + "}";
    }
    case YamlValue::Kind::Tagged: return written_tag(v.tag()) + " " + flow_text(v.tagged_value());
    default: return scalar_text(v);
  }
}

class Writer {
 public:
  std::string out;

  void root(const YamlValue& v) {
    if (v.is_tagged()) {
      out += written_tag(v.tag());
      after_properties(v.tagged_value().untagged(), 0);
      return;
    }
    if (v.is_mapping() && !v.pairs().empty()) return mapping(v, 0, false);
    if (v.is_sequence() && !v.items().empty()) return sequence(v, 0, false);
    out += inline_text(v) + "\n";
  }

 private:
  static std::string inline_text(const YamlValue& v) {
    if (v.is_sequence()) return "[]";
    if (v.is_mapping()) return "{}";
    return scalar_text(v);
  }

  void indent(std::size_t n) { out.append(n, ' '); }

  // After a tag: a collection goes on the next lines, a scalar after a blank.
  void after_properties(const YamlValue& v, std::size_t level) {
    if (is_block_collection(v)) {
      out += "\n";
      if (v.is_mapping()) mapping(v, level, false);
      else sequence(v, level, false);
    } else {
      out += " " + inline_text(v) + "\n";
    }
  }

  // After "key:" — the value's indentation is level + 2 for collections.
  void value_after_colon(const YamlValue& v, std::size_t level) {
    if (v.is_tagged()) {
      out += " " + written_tag(v.tag());
      after_properties(v.tagged_value().untagged(), level + 2);
      return;
    }
    after_properties(v, level + 2);
  }

  void key(const YamlValue& k, std::size_t level) {
    bool simple = !k.untagged().is_sequence() && !k.untagged().is_mapping();
    std::string text = simple ? (k.is_tagged() ? written_tag(k.tag()) + " " + scalar_text(k.untagged())
                                               : scalar_text(k))
                              : flow_text(k);
    if (simple && text.size() <= kMaxPlainKey) {
      out += text + ":";
      return;
    }
    out += "? " + text + "\n";
    indent(level);
    out += ":";
  }

  void mapping(const YamlValue& m, std::size_t level, bool first_inline) {
    bool first = true;
    for (const YamlPair& p : m.pairs()) {
      if (!(first && first_inline)) indent(level);
      first = false;
      key(p.key, level);
      value_after_colon(p.value, level);
    }
  }

  void sequence(const YamlValue& s, std::size_t level, bool first_inline) {
    bool first = true;
    for (const YamlValue& item : s.items()) {
      if (!(first && first_inline)) indent(level);
      first = false;
      out += "-";
      if (item.is_tagged()) {
        out += " " + written_tag(item.tag());
        after_properties(item.tagged_value().untagged(), level + 2);
      } else if (item.is_mapping() && !item.pairs().empty()) {
        out += " ";
        mapping(item, level + 2, true);
      } else if (item.is_sequence() && !item.items().empty()) {
        out += " ";
        sequence(item, level + 2, true);
      } else {
        out += " " + inline_text(item) + "\n";
      }
    }
  }
};

bool all_text_valid(const YamlValue& v) {
  if ((v.is_string() || v.is_tagged()) && !is_valid_utf8(v.is_string() ? v.as_string() : v.tag())) {
    return false;
  }
  for (const YamlValue& item : v.items()) {
    if (!all_text_valid(item)) return false;
  }
  for (const YamlPair& p : v.pairs()) {
    if (!all_text_valid(p.key) || !all_text_valid(p.value)) return false;
  }
  return true;
}

}  // namespace

base::Result<std::string> write_yaml(const YamlValue& root) {
  if (!all_text_valid(root)) return base::fail("cannot write YAML: text is not valid UTF-8");
  Writer w;
  w.root(root);
  return std::move(w.out);
}

}  // namespace pptd
