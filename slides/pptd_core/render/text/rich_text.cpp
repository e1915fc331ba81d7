#include "pptd_core/render/text/rich_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/utf.hpp"
#include "pptd_core/document/xml_reader.hpp"

namespace pptd::render {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
  return s;
}

// Length of a well-formed reference starting at the "&" at i, or 0.
bool well_formed_reference(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    ++j;
    bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
    if (hex) ++j;
    std::size_t start = j;
    while (j < s.size() && (hex ? is_hex(s[j]) : is_digit(s[j]))) ++j;
    return j > start && j < s.size() && s[j] == ';';
  }
  if (j >= s.size() || !is_ascii_alpha(s[j])) return false;
  while (j < s.size() && (is_ascii_alpha(s[j]) || is_digit(s[j]))) ++j;
  return j < s.size() && s[j] == ';';
}

std::string repair_ampersands(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && !well_formed_reference(s, i)) {
      out += "&amp;";
    } else {
      out += s[i];
    }
  }
  return out;
}

constexpr std::array<std::string_view, 17> kContainerNames = {
    "a", "b", "i", "p", "s", "u", "em", "ul", "ol", "li", "div", "sup", "sub", "span", "font", "strong", "strike"};
constexpr std::array<std::string_view, 4> kEmptyNames = {"br", "hr", "img", "wbr"};

bool is_container(std::string_view n) {
  return std::find(kContainerNames.begin(), kContainerNames.end(), n) != kContainerNames.end();
}
bool is_empty_name(std::string_view n) {
  return std::find(kEmptyNames.begin(), kEmptyNames.end(), n) != kEmptyNames.end();
}

std::size_t container_index(std::string_view n) {
  return std::size_t(std::find(kContainerNames.begin(), kContainerNames.end(), n) - kContainerNames.begin());
}

// One pass: every open tag is pushed and popped once, a closing tag with nothing open
// of its name is dropped without searching, and the next ">" is looked for only once
// per stretch of text, so hostile markup costs linear time.
std::string repair_tags(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  std::vector<std::size_t> open;  // indexes into kContainerNames
  std::array<std::size_t, kContainerNames.size()> open_count{};
  std::size_t next_gt = 0;  // the first ">" at or after the last search start
  bool gt_searched = false;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      out += s[i++];
      continue;
    }
    char c1 = i + 1 < s.size() ? s[i + 1] : '\0';
    char c2 = i + 2 < s.size() ? s[i + 2] : '\0';
    bool closing = c1 == '/' && is_ascii_alpha(c2);
    bool candidate = is_ascii_alpha(c1) || c1 == '!' || c1 == '?' || closing;
    std::size_t gt = std::string_view::npos;
    if (candidate) {
      if (!gt_searched || (next_gt != std::string_view::npos && next_gt < i + 1)) {
        next_gt = s.find('>', i + 1);
        gt_searched = true;
      }
      gt = next_gt;
    }
    if (gt == std::string_view::npos) {
      out += "&lt;";
      ++i;
      continue;
    }
    std::string_view tag = s.substr(i, gt - i + 1);
    std::string_view inner = s.substr(i + (closing ? 2 : 1), gt - i - (closing ? 2 : 1));
    std::size_t word_end = 0;
    while (word_end < inner.size() && !is_white(inner[word_end])) ++word_end;
    std::string_view word = inner.substr(0, word_end);
    while (!word.empty() && word.back() == '/') word.remove_suffix(1);
    std::string name = lower_ascii(word);
    i = gt + 1;
    const std::size_t container = container_index(name);
    const bool known = container < kContainerNames.size() || is_empty_name(name);
    if (!known) {
      out += tag;
      continue;
    }
    if (!closing) {
      bool self_closed = tag.size() >= 2 && tag[tag.size() - 2] == '/';
      out += tag;
      if (container < kContainerNames.size() && !self_closed) {
        open.push_back(container);
        ++open_count[container];
      }
      continue;
    }
    if (container >= kContainerNames.size() || open_count[container] == 0) continue;  // nothing to close: dropped
    while (open.back() != container) {
      out += "</";
      out += kContainerNames[open.back()];
      out += '>';
      --open_count[open.back()];
      open.pop_back();
    }
    --open_count[container];
    open.pop_back();
    out += tag;
  }
  for (std::size_t k = open.size(); k-- > 0;) {
    out += "</";
    out += kContainerNames[open[k]];
    out += '>';
  }
  return out;
}

// "12.5px" -> 12.5; no space may stand before "px".
std::optional<double> parse_px(std::string_view value) {
  if (value.size() < 2 || value.substr(value.size() - 2) != "px") return std::nullopt;
  std::string_view num = value.substr(0, value.size() - 2);
  if (!num.empty() && num.front() == '+') num.remove_prefix(1);
  if (num.empty() || num.front() == '+') return std::nullopt;
  double v = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), v);
  if (r.ec != std::errc() || r.ptr != num.data() + num.size()) return std::nullopt;
  return v;
}

std::string_view strip_prefix(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct Attributes {
  std::optional<std::string> style;
  std::optional<std::string> href;
};

Attributes read_attributes(const XmlPullReader& reader) {
  Attributes out;
  for (const XmlRawAttribute& a : reader.attributes()) {
    if (!a.accepted) continue;
    std::string_view name = strip_prefix(a.name);
    if (!base::isValidUtf8(name)) continue;
    std::optional<std::string> value = unescape_xml(a.raw_value);
    if (!value || !base::isValidUtf8(*value)) continue;
    if (name == "style" && !out.style) out.style = std::move(*value);
    if (name == "href" && !out.href) out.href = std::move(*value);
  }
  return out;
}

void apply_inline_css(RunStyle& style, const CssDeclarations& css) {
  for (const auto& [prop, value] : css) {
    if (prop == "color") {
      style.color = value;
      style.color_explicit = true;
    } else if (prop == "background-color") {
      style.background = value;
    } else if (prop == "font-size") {
      if (auto px = parse_px(value)) style.font_size = *px;
    } else if (prop == "font-family") {
      std::string joined;
      std::size_t start = 0;
      while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        std::string_view item = trim(std::string_view(value).substr(start, comma - start));
        if (item.size() >= 1 && (item.front() == '"' || item.front() == '\'')) item.remove_prefix(1);
        if (!item.empty() && (item.back() == '"' || item.back() == '\'')) item.remove_suffix(1);
        item = trim(item);
        if (!item.empty()) {
          if (!joined.empty()) joined += ", ";
          joined += item;
        }
        start = comma + 1;
      }
      if (!joined.empty()) style.font_family = std::move(joined);
    } else if (prop == "font-style") {
      style.italic = value == "italic" || value == "oblique";
    } else if (prop == "font-variant") {
      if (value == "small-caps") style.small_caps = true;
    }
  }
}

bool is_inline_css_tag(std::string_view n) {
  static constexpr std::array<std::string_view, 11> kTags = {"a", "b", "i", "s", "u", "em", "span",
                                                              "strong", "strike", "sup", "sub"};
  return std::find(kTags.begin(), kTags.end(), n) != kTags.end();
}

bool only_space_with_line_break(std::string_view text) {
  bool line_break = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      line_break = true;
    } else if (!is_white(c)) {
      return false;
    }
  }
  return line_break;
}

std::string_view cut_trailing_line_breaks(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

class MarkupWalk {
 public:
  explicit MarkupWalk(const RunStyle& base) : base_(base) {}

  const RunStyle& style() const { return styles_.empty() ? base_ : styles_.back(); }

  void flush() {
    if (current_ && !current_->runs.empty()) done_.push_back(std::move(*current_));
    current_.reset();
  }

  void start(std::string_view name, const Attributes& attrs, bool empty) {
    bool br = name == "br";
    if (br && current_ && implicit_) flush();
    if (empty) return;
    if (name == "ul") lists_.push_back(ListKind::ul);
    if (name == "ol") lists_.push_back(ListKind::ol);
    CssDeclarations css = attrs.style ? parse_css_declarations(*attrs.style) : CssDeclarations{};
    bool block = name == "p" || name == "div" || name == "li";
    if (block) {
      flush();
      current_.emplace();
      implicit_ = false;
      current_->css = css;
      if (name == "li" && !lists_.empty()) current_->list_kind = lists_.back();
    }
    if (!is_empty_name(name)) {
      RunStyle next = style();
      if (name == "a" && attrs.href) {
        next.href = attrs.href;
        next.underline = true;
      } else if (name == "b" || name == "strong") {
        next.bold = true;
      } else if (name == "i" || name == "em") {
        next.italic = true;
      } else if (name == "s" || name == "strike") {
        next.strike = true;
      } else if (name == "u") {
        next.underline = true;
      } else if (name == "sup") {
        next.vertical_shift = VerticalShift::superscript;
      } else if (name == "sub") {
        next.vertical_shift = VerticalShift::subscript;
      }
      if (is_inline_css_tag(name)) apply_inline_css(next, css);
      if (block) {
        auto it = css.find("letter-spacing");
        if (it != css.end()) {
          if (auto px = parse_px(it->second)) next.letter_spacing = *px;
        }
      }
      styles_.push_back(std::move(next));
    }
    merge_allowed_ = false;
  }

  void end(std::string_view name) {
    if (name == "p" || name == "div" || name == "li") flush();
    if ((name == "ul" || name == "ol") && !lists_.empty()) lists_.pop_back();
    if (!styles_.empty()) styles_.pop_back();
    merge_allowed_ = false;
  }

  void text(std::string_view text, bool cdata) {
    if (!cdata && only_space_with_line_break(text)) return;
    open_implicit();
    if (implicit_ && !cdata) text = cut_trailing_line_breaks(text);
    append_run_text(*current_, text, style(), merge_allowed_);
    merge_allowed_ = true;
  }

  void produced(std::string_view text) {
    open_implicit();
    append_run_text(*current_, text, style(), merge_allowed_);
    merge_allowed_ = true;
  }

  std::vector<MarkupParagraph> finish() {
    flush();
    return std::move(done_);
  }

 private:
  void open_implicit() {
    if (current_) return;
    current_.emplace();
    implicit_ = true;
  }

  const RunStyle& base_;
  std::vector<RunStyle> styles_;
  std::vector<ListKind> lists_;
  std::optional<MarkupParagraph> current_;
  bool implicit_ = false;
  bool merge_allowed_ = false;
  std::vector<MarkupParagraph> done_;
};

std::vector<MarkupParagraph> plain_text_fallback(std::string_view markup, const RunStyle& base) {
  std::string text;
  std::size_t i = 0;
  while (i < markup.size()) {
    if (markup[i] == '<') {
      std::size_t gt = markup.find('>', i + 1);
      if (gt != std::string_view::npos) {
        i = gt + 1;
        continue;
      }
      text.append(markup.substr(i));
      break;
    }
    text += markup[i++];
  }
  std::string_view kept = cut_trailing_line_breaks(text);
  if (kept.empty()) return {};
  MarkupParagraph p;
  p.runs.push_back(TextRun{base, std::string(kept)});
  return {std::move(p)};
}

}  // namespace

std::string repair_markup(std::string_view markup) { return repair_tags(repair_ampersands(markup)); }

std::string strip_markup_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      std::size_t gt = text.find('>', i + 1);
      if (gt == std::string_view::npos) break;
      i = gt + 1;
      continue;
    }
    out += text[i++];
  }
  return out;
}

void append_run_text(MarkupParagraph& paragraph, std::string_view text, const RunStyle& style,
                     bool merge_allowed) {
  if (merge_allowed && !paragraph.runs.empty() && paragraph.runs.back().style == style) {
    paragraph.runs.back().text.append(text);
    return;
  }
  if (text.empty()) return;
  paragraph.runs.push_back(TextRun{style, std::string(text)});
}

CssDeclarations parse_css_declarations(std::string_view text) {
  CssDeclarations out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t semi = text.find(';', start);
    if (semi == std::string_view::npos) semi = text.size();
    std::string_view piece = text.substr(start, semi - start);
    std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      out[lower_ascii(trim(piece.substr(0, colon)))] = std::string(trim(piece.substr(colon + 1)));
    }
    start = semi + 1;
  }
  return out;
}

std::vector<MarkupParagraph> parse_rich_text(std::string_view markup, const RunStyle& base) {
  const std::string wrapped = "<body>" + repair_markup(markup) + "</body>";
  XmlReaderOptions options;
  options.check_end_names = false;
  XmlPullReader reader(wrapped, options);
  MarkupWalk walk(base);
  std::size_t depth = 0;
  while (true) {
    XmlEvent ev = reader.next();
    if (ev == XmlEvent::Eof) break;
    if (ev == XmlEvent::Error) {
      if (reader.position() < wrapped.size()) return plain_text_fallback(markup, base);
      break;
    }
    switch (ev) {
      case XmlEvent::Start:
      case XmlEvent::Empty: {
        std::string name = lower_ascii(strip_prefix(reader.name()));
        if (ev == XmlEvent::Start) ++depth;
        walk.start(name, read_attributes(reader), ev == XmlEvent::Empty);
        break;
      }
      case XmlEvent::End: {
        if (depth == 0) {
          // An end tag with nothing open: only tolerated as the very last thing.
          if (reader.position() < wrapped.size()) return plain_text_fallback(markup, base);
          return walk.finish();
        }
        --depth;
        walk.end(lower_ascii(strip_prefix(reader.name())));
        break;
      }
      case XmlEvent::Text:
        walk.text(reader.content(), false);
        break;
      case XmlEvent::CData:
        walk.text(reader.content(), true);
        break;
      case XmlEvent::Reference:
        if (auto produced = resolve_xml_reference(reader.name())) walk.produced(*produced);
        break;
      default:
        break;
    }
  }
  return walk.finish();
}

}  // namespace pptd::render
