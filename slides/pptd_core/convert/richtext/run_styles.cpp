#include "pptd_core/convert/richtext/run_styles.hpp"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/richtext/markup_text.hpp"
#include "pptd_core/convert/shadows.hpp"

namespace pptd::convert::richtext {
namespace {

bool flag_on(std::string_view v) { return v == "true" || v == "on" || v == "1"; }

std::optional<double> number_attr(const XmlNode& node, std::string_view name) {
  auto t = node_attr(node, name);
  if (!t) return std::nullopt;
  return parse_decimal(*t);
}

std::optional<std::string> typeface(const XmlNode& node, std::string_view child, const ThemeFonts& fonts) {
  const XmlNode* c = find_child(node, child);
  if (!c) return std::nullopt;
  auto face = node_attr(*c, "typeface");
  if (!face) return std::nullopt;
  if (face->size() >= 3 && face->substr(0, 3) == "+mj") return fonts.major_latin;
  if (face->size() >= 3 && face->substr(0, 3) == "+mn") return fonts.minor_latin;
  return std::string(*face);
}

std::optional<std::string> first_color_in(const XmlNode& holder, const ThemeColors& colors) {
  for (std::string_view kind : color_element_kinds()) {
    if (const XmlNode* e = find_child(holder, kind)) return resolve_color_element(*e, colors);
  }
  return std::nullopt;
}

template <class T>
void take(std::optional<T>& field, const std::optional<T>& over) {
  if (over) field = over;
}

bool has_math(const TextRun& run) { return run.text.find("\\(") != std::string::npos; }

// Every counted run has the value and all are equal.
template <class Get>
auto common_value(const std::vector<const TextRun*>& runs, Get get) -> std::decay_t<decltype(get(*runs.front()))> {
  std::decay_t<decltype(get(*runs.front()))> first;
  bool seen = false;
  for (const TextRun* r : runs) {
    const auto& v = get(*r);
    if (!v) return std::nullopt;
    if (!seen) {
      first = v;
      seen = true;
    } else if (!(*v == *first)) {
      return std::nullopt;
    }
  }
  return first;
}

std::string hex_byte(double fraction) {
  long v = std::lround(fraction * 255);
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v));
  return buf;
}

// Text outside every complete \(...\) piece.
bool has_text_outside_math(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find("\\(", pos);
    std::string_view before = std::string_view(text).substr(pos, open == std::string::npos ? std::string::npos : open - pos);
    if (!is_blank(before)) return true;
    if (open == std::string::npos) return false;
    size_t close = text.find("\\)", open + 2);
    if (close == std::string::npos) return !is_blank(std::string_view(text).substr(open));
    pos = close + 2;
  }
  return false;
}

}  // namespace

TextRunStyle read_run_properties(const XmlNode& node, const ThemeColors& colors, const ThemeFonts& fonts) {
  TextRunStyle s;
  auto latin = typeface(node, "latin", fonts);
  auto ea = typeface(node, "ea", fonts);
  if (latin && ea) s.font_family = *latin + ", " + *ea;
  else if (latin) s.font_family = latin;
  else if (ea) s.font_family = ea;
  if (auto b = node_attr(node, "b")) s.bold = flag_on(*b);
  if (auto i = node_attr(node, "i")) s.italic = flag_on(*i);
  if (auto cap = node_attr(node, "cap"); cap && (*cap == "small" || *cap == "all")) s.cap = std::string(*cap);
  if (auto u = node_attr(node, "u"); u && *u != "none") s.underline = true;
  if (auto st = node_attr(node, "strike"); st && *st != "noStrike") s.strike = true;
  if (auto base = number_attr(node, "baseline")) {
    if (*base > 20000) s.baseline = "sup";
    else if (*base < -20000) s.baseline = "sub";
  }
  if (const XmlNode* fill = find_child(node, "solidFill")) {
    s.color = first_color_in(*fill, colors);
    s.alpha = read_alpha(*fill);
  }
  if (const XmlNode* hl = find_child(node, "highlight")) {
    for (std::string_view kind : color_element_kinds()) {
      if (const XmlNode* e = find_descendant(*hl, kind)) {
        s.highlight = resolve_color_element(*e, colors);
        break;
      }
    }
  }
  s.fill = convert_gradient_fill(node, colors);
  s.shadow = convert_outer_shadow(node, colors);
  if (auto sz = number_attr(node, "sz")) s.size = *sz / 100;
  if (auto spc = number_attr(node, "spc")) s.spacing = *spc / 100;
  return s;
}

TextRunStyle merge_run_styles(const TextRunStyle& base, const TextRunStyle& over) {
  TextRunStyle s = base;
  take(s.alpha, over.alpha);
  take(s.size, over.size);
  take(s.spacing, over.spacing);
  take(s.cap, over.cap);
  take(s.baseline, over.baseline);
  take(s.color, over.color);
  take(s.highlight, over.highlight);
  take(s.font_family, over.font_family);
  take(s.fill, over.fill);
  take(s.shadow, over.shadow);
  take(s.bold, over.bold);
  take(s.italic, over.italic);
  take(s.underline, over.underline);
  take(s.strike, over.strike);
  return s;
}

bool is_black_color(std::string_view color, const ThemeColors& theme) {
  if (color.size() == 7 && strncasecmp(color.data(), "#000000", 7) == 0) return true;
  if (!color.empty() && color.front() == '$') {
    const auto& colors = written_colors(theme);
    auto it = colors.find(std::string(color.substr(1)));
    return it != colors.end() && it->second.size() == 7 && strncasecmp(it->second.c_str(), "#000000", 7) == 0;
  }
  return false;
}

std::string run_color_css(const std::string& color, const ThemeColors& colors) {
  bool hex6 = color.size() == 7 && color[0] == '#';
  for (size_t i = 1; hex6 && i < 7; ++i) hex6 = std::isxdigit(static_cast<unsigned char>(color[i])) != 0;
  if (hex6) {
    if (auto ref = theme_color_reference(color, colors)) return *ref;
  }
  return color;
}

SharedRunValues share_run_values(std::vector<std::vector<TextRun>*>& paragraphs) {
  SharedRunValues shared;
  std::vector<TextRun*> all;
  for (auto* p : paragraphs)
    for (TextRun& r : *p) all.push_back(&r);

  // 1. A common alpha moves into the element's opacity.
  std::optional<double> alpha;
  bool alpha_ok = false;
  for (TextRun* r : all) {
    if (is_blank(r->text)) continue;
    if (!r->style.alpha || (alpha_ok && *alpha != *r->style.alpha)) {
      alpha_ok = false;
      alpha.reset();
      break;
    }
    alpha = r->style.alpha;
    alpha_ok = true;
  }
  if (alpha_ok && *alpha < 1) {
    std::string digits = hex_byte(*alpha);
    for (TextRun* r : all) {
      auto& c = r->style.color;
      // Only the eight-digit form carries alpha digits; a six-digit colour
      // that happens to end in the same pair is a colour of its own.
      if (c && c->size() == 9 && c->front() == '#' && strcasecmp(c->substr(7).c_str(), digits.c_str()) == 0)
        c->resize(7);
    }
    shared.opacity = *alpha;
  }

  // 2. Letter spacing only survives when all runs agree.
  std::optional<double> first_spacing;
  bool spacing_differs = false;
  for (TextRun* r : all) {
    if (!r->style.spacing) continue;
    if (!first_spacing) first_spacing = r->style.spacing;
    else if (std::fabs(*r->style.spacing - *first_spacing) >= 0.0001) spacing_differs = true;
  }
  if (spacing_differs)
    for (TextRun* r : all) r->style.spacing.reset();

  // 3. Equal neighbours become one run.
  for (auto* p : paragraphs) {
    std::vector<TextRun> merged;
    for (TextRun& r : *p) {
      if (!merged.empty() && merged.back().style == r.style && merged.back().href == r.href) merged.back().text += r.text;
      else merged.push_back(std::move(r));
    }
    *p = std::move(merged);
  }

  // 4. Counted runs.
  std::vector<const TextRun*> counted;
  for (auto* p : paragraphs)
    for (const TextRun& r : *p)
      if (!is_blank(r.text)) counted.push_back(&r);
  bool all_blank = counted.empty();
  if (all_blank)
    for (auto* p : paragraphs)
      for (const TextRun& r : *p) counted.push_back(&r);
  if (counted.empty()) return shared;
  if (!all_blank)
    for (const TextRun* r : counted) shared.any_math = shared.any_math || has_math(*r);

  if (!all_blank) {
    shared.bold = common_value(counted, [](const TextRun& r) { return r.style.bold; });
    shared.italic = common_value(counted, [](const TextRun& r) { return r.style.italic; });
  }
  if (!shared.any_math) shared.color = common_value(counted, [](const TextRun& r) { return r.style.color; });
  shared.size = common_value(counted, [](const TextRun& r) { return r.style.size; });
  shared.spacing = common_value(counted, [](const TextRun& r) { return r.style.spacing; });
  shared.family = common_value(counted, [](const TextRun& r) { return r.style.font_family; });
  std::optional<std::string> family;
  bool family_ok = true;
  bool outside_text = false;
  for (const TextRun* r : counted) {
    if (!has_math(*r) ? !is_blank(r->text) : has_text_outside_math(r->text)) outside_text = true;
    if (!r->style.font_family) continue;
    if (family && *family != *r->style.font_family) family_ok = false;
    family = r->style.font_family;
  }
  if (family_ok && family && !(shared.any_math && !outside_text)) shared.content_family = family;
  shared.gradient = common_value(counted, [](const TextRun& r) { return r.style.fill; });
  shared.shadow = common_value(counted, [](const TextRun& r) { return r.style.shadow; });
  return shared;
}

std::string convert_text_run(const TextRun& run, const SharedRunValues& shared, const ThemeColors& colors) {
  const TextRunStyle& s = run.style;
  std::string text = escape_markup(s.cap && *s.cap == "all" ? upper_case(run.text) : run.text);
  if (s.bold == true && shared.bold != true) text = "<strong>" + text + "</strong>";
  if (s.italic == true && shared.italic != true) text = "<em>" + text + "</em>";
  if (s.underline == true) text = "<u>" + text + "</u>";
  if (s.strike == true) text = "<s>" + text + "</s>";
  if (s.baseline == "sup") text = "<sup>" + text + "</sup>";
  if (s.baseline == "sub") text = "<sub>" + text + "</sub>";
  if (run.href) text = "<a href=\"" + escape_markup(*run.href) + "\">" + text + "</a>";

  std::vector<std::string> decls;
  if (s.cap == "small") decls.push_back("font-variant: small-caps;");
  if (s.color && (!shared.color || *shared.color != *s.color))
    decls.push_back("color: " + escape_markup(run_color_css(*s.color, colors)) + ";");
  if (s.highlight) decls.push_back("background-color: " + escape_markup(run_color_css(*s.highlight, colors)) + ";");
  if (s.size && (!shared.size || *shared.size != *s.size)) decls.push_back("font-size: " + css_number(*s.size) + "px;");
  if (s.font_family && (!shared.family || shared.any_math || *shared.family != *s.font_family))
    decls.push_back("font-family: " + escape_markup(*s.font_family) + ";");
  if (s.spacing && (!shared.spacing || *shared.spacing != *s.spacing))
    decls.push_back("letter-spacing: " + css_number(*s.spacing) + "px;");
  if (decls.empty()) return text;
  std::string style;
  for (const auto& d : decls) {
    if (!style.empty()) style += ' ';
    style += d;
  }
  return "<span style=\"" + style + "\">" + text + "</span>";
}

std::string normalise_tex(std::string_view tex) {
  std::string s;
  for (size_t i = 0; i < tex.size();) {
    if (tex.substr(i, 10) == "\\mathrm{d}") {
      s += 'd';
      i += 10;
    } else {
      s += tex[i++];
    }
  }
  std::string nospace;
  for (char c : s)
    if (c != ' ') nospace += c;
  std::string out;
  for (size_t i = 0; i < nospace.size(); ++i) {
    char c = nospace[i];
    out += c;
    if ((c == '^' || c == '_') && i + 1 < nospace.size() && nospace[i + 1] != '{') {
      // Brace one whole UTF-8 character.
      size_t len = 1;
      unsigned char lead = static_cast<unsigned char>(nospace[i + 1]);
      if (lead >= 0xF0) len = 4;
      else if (lead >= 0xE0) len = 3;
      else if (lead >= 0xC0) len = 2;
      out += '{';
      out += nospace.substr(i + 1, len);
      out += '}';
      i += len;
    }
  }
  return out;
}

std::string run_markup(const TextRun& run, const SharedRunValues& shared, const ThemeColors& colors) {
  if (!has_math(run)) return convert_text_run(run, shared, colors);
  std::string out;
  auto piece = [&](std::string text) {
    if (text.empty()) return;
    TextRun copy = run;
    copy.text = std::move(text);
    out += convert_text_run(copy, shared, colors);
  };
  size_t pos = 0;
  while (pos < run.text.size()) {
    size_t open = run.text.find("\\(", pos);
    if (open == std::string::npos) break;
    piece(run.text.substr(pos, open - pos));
    size_t close = run.text.find("\\)", open + 2);
    if (close == std::string::npos) {
      out += escape_markup(run.text.substr(open));
      return out;
    }
    // The reader unescapes the text again, so "<" in a formula survives.
    out += "\\(" + escape_markup(normalise_tex(std::string_view(run.text).substr(open + 2, close - open - 2))) + "\\)";
    pos = close + 2;
  }
  if (pos < run.text.size()) piece(run.text.substr(pos));
  return out;
}

}  // namespace pptd::convert::richtext
