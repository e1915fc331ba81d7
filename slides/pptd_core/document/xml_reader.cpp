#include "pptd_core/document/xml_reader.hpp"

#include <algorithm>
#include <array>

#include "base/utf.hpp"

namespace pptd {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_stop(char c) { return is_space(c) || c == '/' || c == '>' || c == '=' || c == '<'; }

// The bytes a name cannot hold, as a table: every tag and attribute name is checked.
constexpr std::array<bool, 256> kNotInName = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\"'<>&=/ \t\n\r")) t[c] = true;
  return t;
}();

// Where the scan of a tag stops: quotes and markup.
constexpr std::array<bool, 256> kTagStop = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\"'<>")) t[c] = true;
  return t;
}();

// A name that can stand in a tag: no quotes, no markup characters.
bool valid_name(std::string_view n) {
  if (n.empty()) return false;
  for (char c : n) {
    if (kNotInName[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

bool valid_char_ref(unsigned long v) {
  if (v == 0 || v > 0x10FFFF) return false;
  if (v >= 0xD800 && v <= 0xDFFF) return false;
  return true;
}

}  // namespace

XmlPullReader::XmlPullReader(std::string_view text, XmlReaderOptions options)
    : text_(text), options_(options) {
  if (text_.size() >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

XmlEvent XmlPullReader::fail(std::string message) {
  error_ = std::move(message) + " at byte " + std::to_string(pos_);
  done_ = true;
  last_ = XmlEvent::Error;
  return last_;
}

XmlEvent XmlPullReader::next() {
  if (done_) return last_;
  attributes_.clear();
  name_ = {};
  content_ = {};
  if (pos_ >= text_.size()) {
    if (options_.check_end_names && !open_.empty()) {
      return fail("unexpected end of input inside <" + std::string(open_.back()) + ">");
    }
    done_ = true;
    last_ = XmlEvent::Eof;
    return last_;
  }
  char c = text_[pos_];
  if (c == '<') return read_markup();
  if (c == '&') {
    std::size_t semi = text_.find(';', pos_ + 1);
    std::size_t stop = text_.find_first_of("<&", pos_ + 1);
    if (semi == std::string_view::npos || (stop != std::string_view::npos && stop < semi)) {
      return fail("bare '&' in character data");
    }
    std::string_view body = text_.substr(pos_ + 1, semi - pos_ - 1);
    if (body.empty() || std::any_of(body.begin(), body.end(), is_space)) {
      return fail("bare '&' in character data");
    }
    name_ = body;
    pos_ = semi + 1;
    return XmlEvent::Reference;
  }
  std::size_t end = text_.find_first_of("<&", pos_);
  if (end == std::string_view::npos) end = text_.size();
  content_ = text_.substr(pos_, end - pos_);
  pos_ = end;
  return XmlEvent::Text;
}

XmlEvent XmlPullReader::read_markup() {
  std::string_view rest = text_.substr(pos_);
  auto take_until = [&](std::string_view open, std::string_view close, XmlEvent kind) {
    std::size_t end = rest.find(close, open.size());
    if (end == std::string_view::npos) return fail("unclosed " + std::string(open));
    content_ = rest.substr(open.size(), end - open.size());
    pos_ += end + close.size();
    return kind;
  };
  if (rest.substr(0, 4) == "<!--") return take_until("<!--", "-->", XmlEvent::Comment);
  if (rest.substr(0, 9) == "<![CDATA[") return take_until("<![CDATA[", "]]>", XmlEvent::CData);
  if (rest.substr(0, 9) == "<!DOCTYPE") {
    // Skip the declaration with its internal subset; nothing in it is used.
    std::size_t i = 9;
    int depth = 0;
    char quote = 0;
    for (; i < rest.size(); ++i) {
      char c = rest[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (depth > 0) --depth;
      } else if (c == '>' && depth == 0) {
        break;
      }
    }
    if (i >= rest.size()) return fail("unclosed <!DOCTYPE");
    content_ = rest.substr(9, i - 9);
    pos_ += i + 1;
    return XmlEvent::DocType;
  }
  if (rest.substr(0, 2) == "<?") {
    std::size_t end = rest.find("?>", 2);
    if (end == std::string_view::npos) return fail("unclosed processing instruction");
    content_ = rest.substr(2, end - 2);
    pos_ += end + 2;
    std::string_view target = content_.substr(0, std::min(content_.size(), content_.find_first_of(" \t\r\n")));
    return target == "xml" ? XmlEvent::Declaration : XmlEvent::ProcessingInstruction;
  }
  if (rest.substr(0, 2) == "</") return read_end_tag();
  if (rest.substr(0, 2) == "<!") return fail("unknown markup declaration");
  return read_tag();
}

XmlEvent XmlPullReader::read_end_tag() {
  std::size_t gt = text_.find('>', pos_ + 2);
  if (gt == std::string_view::npos) return fail("unclosed end tag");
  std::string_view body = text_.substr(pos_ + 2, gt - pos_ - 2);
  while (!body.empty() && is_space(body.back())) body.remove_suffix(1);
  if (!valid_name(body)) return fail("malformed end tag");
  if (options_.check_end_names) {
    if (open_.empty()) return fail("end tag </" + std::string(body) + "> without a start tag");
    if (open_.back() != body) {
      return fail("end tag </" + std::string(body) + "> does not match <" + std::string(open_.back()) + ">");
    }
  }
  if (!open_.empty()) open_.pop_back();
  name_ = body;
  pos_ = gt + 1;
  return XmlEvent::End;
}

XmlEvent XmlPullReader::read_tag() {
  // The tag ends at the first ">" outside quotes. Runs of other bytes are
  // skipped through a table, quoted values whole.
  std::size_t i = pos_ + 1;
  const std::size_t size = text_.size();
  while (true) {
    while (i < size && !kTagStop[static_cast<unsigned char>(text_[i])]) ++i;
    if (i >= size) return fail("unclosed tag");
    const char c = text_[i];
    if (c == '>') break;
    if (c == '<') return fail("'<' inside a tag");
    const std::size_t close = text_.find(c, i + 1);
    if (close == std::string_view::npos) return fail("unclosed tag");
    i = close + 1;
  }
  std::string_view body = text_.substr(pos_ + 1, i - pos_ - 1);
  bool empty = !body.empty() && body.back() == '/';
  if (empty) body.remove_suffix(1);
  std::size_t n = 0;
  while (n < body.size() && !is_name_stop(body[n])) ++n;
  std::string_view name = body.substr(0, n);
  if (!valid_name(name)) return fail("malformed tag");
  if (n < body.size() && !is_space(body[n])) return fail("malformed tag");
  pos_ = i + 1;
  name_ = name;
  read_attributes(body.substr(n));
  if (empty) return XmlEvent::Empty;
  open_.push_back(name);
  return XmlEvent::Start;
}

void XmlPullReader::read_attributes(std::string_view s) {
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < s.size() && is_space(s[i])) ++i;
  };
  while (true) {
    skip_space();
    if (i >= s.size()) return;
    std::size_t start = i;
    while (i < s.size() && !is_name_stop(s[i])) ++i;
    XmlRawAttribute a;
    a.name = s.substr(start, i - start);
    skip_space();
    bool ok = valid_name(a.name) && i < s.size() && s[i] == '=';
    if (ok) {
      ++i;
      skip_space();
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        char q = s[i];
        std::size_t close = s.find(q, i + 1);
        if (close == std::string_view::npos) {
          ok = false;
        } else {
          a.raw_value = s.substr(i + 1, close - i - 1);
          i = close + 1;
          if (a.raw_value.find('<') != std::string_view::npos) ok = false;
          // Attributes must be separated by white space.
          if (i < s.size() && !is_space(s[i])) ok = false;
        }
      } else {
        ok = false;
      }
    }
    if (!ok) {
      // Skip to the next white space and try again from there.
      if (i == start) ++i;
      while (i < s.size() && !is_space(s[i])) ++i;
      a.accepted = false;
      if (!a.name.empty()) attributes_.push_back(a);
      continue;
    }
    for (const XmlRawAttribute& prev : attributes_) {
      if (prev.accepted && prev.name == a.name) a.accepted = false;
    }
    attributes_.push_back(a);
  }
}

std::optional<std::string> resolve_xml_reference(std::string_view body) {
  if (body == "lt") return "<";
  if (body == "gt") return ">";
  if (body == "amp") return "&";
  if (body == "apos") return "'";
  if (body == "quot") return "\"";
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  std::string_view digits = body.substr(1);
  int base = 10;
  if (digits[0] == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  unsigned long v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
  }
  if (!valid_char_ref(v)) return std::nullopt;
  std::string out;
  base::appendUtf8(out, static_cast<char32_t>(v));
  return out;
}

std::optional<std::string> unescape_xml(std::string_view raw) {
  if (raw.find('&') == std::string_view::npos) return std::string(raw);  // most values
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    std::size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) return std::nullopt;
    auto r = resolve_xml_reference(raw.substr(amp + 1, semi - amp - 1));
    if (!r) return std::nullopt;
    out += *r;
    i = semi + 1;
  }
  return out;
}

}  // namespace pptd
