#include "pptd_core/convert/richtext/text_element.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/utf.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/richtext/markup_text.hpp"
#include "pptd_core/convert/richtext/office_math.hpp"
#include "pptd_core/convert/richtext/placeholders.hpp"
#include "pptd_core/convert/richtext/symbol_fonts.hpp"

namespace pptd::convert::richtext {
namespace {

std::optional<double> number_attr(const XmlNode& node, std::string_view name) {
  auto t = node_attr(node, name);
  if (!t) return std::nullopt;
  return parse_decimal(*t);
}

const XmlNode* list_level(const XmlNode* list_style, std::uint64_t n) {
  if (!list_style) return nullptr;
  if (const XmlNode* l = find_child(*list_style, "lvl" + std::to_string(n) + "pPr")) return l;
  if (const XmlNode* l = find_child(*list_style, "lvl1pPr")) return l;
  return find_child(*list_style, "defPPr");
}

const XmlNode* own_list_style(const XmlNode* owner) {
  return owner ? find_descendant(*owner, "lstStyle") : nullptr;
}

const XmlNode* master_style(const TextInheritance& inh) {
  if (!inh.placeholder_type || !inh.master_text_styles) return nullptr;
  const std::string& t = *inh.placeholder_type;
  // A subtitle is body text in size and weight, not a second title; so is the text of a
  // content placeholder.
  std::string_view name = (t == "ctrTitle" || t == "title")                   ? "titleStyle"
                          : (t == "body" || t == "subTitle" || t == "obj") ? "bodyStyle"
                                                                             : "otherStyle";
  return find_child(*inh.master_text_styles, name);
}

// The property sources in priority order; missing ones are null.
struct Sources {
  const XmlNode* own = nullptr;
  const XmlNode* source_level = nullptr;
  const XmlNode* layout_level = nullptr;
  const XmlNode* master_level = nullptr;
  const XmlNode* text_style_level = nullptr;
  const XmlNode* defaults_level = nullptr;
  // The presentation's defaultTextStyle: what no other source says.
  const XmlNode* deck_level = nullptr;
  std::array<const XmlNode*, 7> in_order() const {
    return {own, source_level, layout_level, master_level, text_style_level, defaults_level, deck_level};
  }
};

std::uint64_t paragraph_level(const XmlNode* ppr) {
  if (!ppr) return 0;
  auto lvl = node_attr(*ppr, "lvl");
  if (!lvl) return 0;
  std::string_view t = *lvl;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (end != t.data() + t.size()) return 0;
  // Too many digits for a number is still a deep level; one below the top
  // keeps the list style's level number (lvl + 1) from wrapping.
  if (ec == std::errc::result_out_of_range) return UINT64_MAX - 1;
  return std::min(v, std::uint64_t{UINT64_MAX - 1});
}

void read_list_kind(const Sources& src, const ThemeColors& colors, TextParagraph& p) {
  for (const XmlNode* s : src.in_order()) {
    if (!s) continue;
    if (find_child(*s, "buNone")) break;
    if (const XmlNode* num = find_child(*s, "buAutoNum")) {
      p.list_tag = "ol";
      if (auto v = number_attr(*num, "startAt"); v && *v >= 1 && *v < 1e9) p.start_at = static_cast<std::uint64_t>(*v);
      if (auto t = node_attr(*num, "type")) p.number_scheme = std::string(*t);
      break;
    }
    if (find_child(*s, "buChar")) {
      p.list_tag = "ul";
      break;
    }
  }
  // The bullet's colour: the nearest source that gives one, or says it follows the text.
  for (const XmlNode* s : src.in_order()) {
    if (!s) continue;
    if (find_child(*s, "buClrTx")) break;
    if (const XmlNode* c = find_child(*s, "buClr")) {
      p.bullet_color = resolve_color_below(*c, colors);
      if (p.bullet_color) break;
    }
  }
  // The bullet's font: the nearest source that names one (or says "the text's font").
  std::optional<std::string_view> bullet_font;
  for (const XmlNode* s : src.in_order()) {
    if (!s) continue;
    if (find_child(*s, "buFontTx")) break;
    if (const XmlNode* f = find_child(*s, "buFont")) {
      bullet_font = node_attr(*f, "typeface");
      break;
    }
  }
  for (const XmlNode* s : src.in_order()) {
    if (!s) continue;
    const XmlNode* bu = find_child(*s, "buChar");
    if (!bu) continue;
    // The nearest bullet that names a character wins, the list's own disc as well.
    auto c = node_attr(*bu, "char");
    if (!c) continue;
    if (*c == "\u2022") break;
    auto pictured = bullet_font ? symbol_font_character(*bullet_font, *c) : std::nullopt;
    // A symbol font's private-use character shows in no other font: without its font
    // named, it is most likely Wingdings' (a plain bullet where that has none).
    if (!pictured && is_private_use_symbol(*c)) pictured = symbol_font_character("Wingdings", *c);
    // A symbol font's plain bullet is the list's own disc.
    if (pictured && *pictured == "\u2022") break;
    p.bullet_char = pictured ? *pictured : std::string(*c);
    break;
  }
}

// The first source that has the attribute, and whether it is the body's own.
std::optional<std::pair<double, bool>> inherited_attr(const Sources& src, std::string_view name) {
  for (const XmlNode* s : src.in_order()) {
    if (!s) continue;
    if (auto v = number_attr(*s, name)) return std::pair{*v, s == src.own || s == src.source_level};
  }
  return std::nullopt;
}

// The left margin is inherited like alignment: a list whose indent comes from
// the layout or master would otherwise draw its text under the bullet. A list
// item's text starts at marL (its marker hangs left of the text). Any other
// paragraph with a hanging indent starts at its first line, marL + indent, as
// one margin holds all its lines; a first-line indent leaves the other lines
// at marL. An inherited zero is no margin and writes nothing.
void read_left_margin(const Sources& src, TextParagraph& p) {
  auto mar = inherited_attr(src, "marL");
  // Where nothing gives a margin, each level stands half an inch in from the one
  // above, as office suites set a new deck; else a list's levels would sit flush.
  if (!mar && p.level > 0) mar = std::pair{457200.0 * double(std::min<std::uint64_t>(p.level, 8)), false};
  if (!mar) return;
  double emu = mar->first;
  if (!p.list_tag) {
    if (auto indent = inherited_attr(src, "indent"); indent && indent->first < 0) {
      emu = std::max(0.0, emu + indent->first);
      const double rest = std::max(0.0, mar->first) / 12700;
      if (mar->second || rest != 0) p.break_margin_left_points = rest;
    }
  }
  double points = emu / 12700;
  if (mar->second || points != 0) p.margin_left_points = points;
}

// A bullet that does not hang left of its text (no negative indent) stands
// where the text would start, and the text follows it.
void read_marker_position(const Sources& src, TextParagraph& p) {
  if (!p.list_tag) return;
  auto indent = inherited_attr(src, "indent");
  p.marker_inside = !indent || indent->first >= 0;
}

TextRunStyle font_ref_style(const XmlNode* owner, const TextBodyContext& ctx) {
  TextRunStyle s;
  if (!owner) return s;
  const XmlNode* ref = find_descendant(*owner, "fontRef");
  if (!ref) return s;
  s.color = resolve_color_below(*ref, ctx.colors);
  auto idx = node_attr(*ref, "idx");
  if (idx && *idx == "major") s.font_family = ctx.inheritance.theme_fonts.major_latin;
  if (idx && *idx == "minor") s.font_family = ctx.inheritance.theme_fonts.minor_latin;
  return s;
}

TextRunStyle default_run_style(const XmlNode& /*paragraph*/, const XmlNode* ppr, const XmlNode& source,
                               const Sources& src, const TextBodyContext& ctx) {
  const TextInheritance& inh = ctx.inheritance;
  const ThemeFonts& fonts = inh.theme_fonts;
  TextRunStyle s;
  auto merge_level = [&](const XmlNode* level) {
    if (!level) return;
    if (const XmlNode* d = find_child(*level, "defRPr")) s = merge_run_styles(s, read_run_properties(*d, ctx.colors, fonts));
  };
  // Under everything, the presentation's own default font and size: without
  // them text falls to the renderer's font, which no deck names.
  if (const XmlNode* level = list_level(inh.presentation_defaults, paragraph_level(ppr) + 1)) {
    if (const XmlNode* d = find_child(*level, "defRPr")) {
      TextRunStyle deck = read_run_properties(*d, ctx.colors, fonts);
      s.size = deck.size;
      s.font_family = deck.font_family;
    }
  }
  if (inh.table_cell_style) s = merge_run_styles(s, *inh.table_cell_style);
  // The shape's style reference belongs to the shape: it wins over the text
  // defaults of the theme and the master's text styles, which every shape
  // shares, and yields to the list styles of the shape and its placeholders.
  merge_level(src.defaults_level);
  merge_level(src.text_style_level);
  for (const XmlNode* owner : {inh.master_placeholder, inh.layout_placeholder, &source}) {
    TextRunStyle r = font_ref_style(owner, ctx);
    if (r.color || r.font_family) s = merge_run_styles(s, r);
  }
  for (const XmlNode* level : {src.master_level, src.layout_level, src.source_level}) merge_level(level);
  if (ppr) {
    if (const XmlNode* d = find_child(*ppr, "defRPr")) s = merge_run_styles(s, read_run_properties(*d, ctx.colors, fonts));
  }
  return s;
}

TextRunStyle end_mark_style(const XmlNode& paragraph, const TextRunStyle& defaults, const TextBodyContext& ctx) {
  const XmlNode* end = find_child(paragraph, "endParaRPr");
  if (!end) return defaults;
  return merge_run_styles(defaults, read_run_properties(*end, ctx.colors, ctx.inheritance.theme_fonts));
}

// Space before or after (spcBef, spcAft): points, or a fraction of the single line that
// the caller turns into points once the size is known.
void read_paragraph_space(const Sources& src, std::string_view name, std::optional<double>& points,
                          std::optional<double>& fraction) {
  fraction.reset();
  for (const XmlNode* s : src.in_order()) {
    if (!s) continue;
    const XmlNode* space = find_child(*s, name);
    if (!space) continue;
    if (const XmlNode* pts = find_child(*space, "spcPts")) {
      if (auto v = number_attr(*pts, "val")) {
        points = *v / 100;
        break;
      }
    }
    if (const XmlNode* pct = find_child(*space, "spcPct")) {
      if (auto v = number_attr(*pct, "val")) {
        fraction = *v / 100000;
        break;
      }
    }
  }
}

void read_spacing(const Sources& src, TextParagraph& p, std::optional<double>& space_before_fraction,
                  std::optional<double>& space_after_fraction) {
  for (const XmlNode* s : src.in_order()) {
    if (!s) continue;
    const XmlNode* ln = find_child(*s, "lnSpc");
    if (!ln) continue;
    if (const XmlNode* pts = find_child(*ln, "spcPts")) {
      if (auto v = number_attr(*pts, "val")) {
        p.line_height_points = *v / 100;
        break;
      }
    }
    if (const XmlNode* pct = find_child(*ln, "spcPct")) {
      if (auto v = number_attr(*pct, "val")) {
        p.line_height_multiple = *v / 100000;
        break;
      }
    }
  }
  read_paragraph_space(src, "spcBef", p.space_before_points, space_before_fraction);
  read_paragraph_space(src, "spcAft", p.space_after_points, space_after_fraction);
  for (const XmlNode* s : src.in_order()) {
    if (!s) continue;
    auto a = node_attr(*s, "algn");
    if (!a) continue;
    if (*a == "l") p.align = "left";
    else if (*a == "r") p.align = "right";
    else if (*a == "ctr") p.align = "center";
    else if (*a == "just") p.align = "justify";
    else if (*a == "dist") p.align = "distributed";
    if (p.align) break;
  }
  for (const XmlNode* s : {src.own, src.source_level}) {
    if (!s) continue;
    if (auto v = number_attr(*s, "marR")) {
      p.margin_right_points = *v / 12700;
      break;
    }
  }
}

std::string run_text(const XmlNode& run) {
  std::string text;
  for (const XmlNode* t : find_children(run, "t")) text += t->text;
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "    ";
    else out += c;
  }
  return out;
}

std::string join_declarations(const std::vector<std::string>& decls) {
  std::string out;
  for (const auto& d : decls) {
    if (!out.empty()) out += ' ';
    out += d;
  }
  return out;
}

// The no-break space that keeps an empty line's height.
std::string empty_line_markup(const TextRunStyle& s, const ThemeColors& colors) {
  std::string text = "\u00A0";
  if (s.bold == true) text = "<strong>" + text + "</strong>";
  if (s.italic == true) text = "<em>" + text + "</em>";
  if (s.underline == true) text = "<u>" + text + "</u>";
  if (s.strike == true) text = "<s>" + text + "</s>";
  if (s.baseline == "sup") text = "<sup>" + text + "</sup>";
  if (s.baseline == "sub") text = "<sub>" + text + "</sub>";
  std::vector<std::string> decls;
  if (s.color) decls.push_back("color: " + escape_markup(run_color_css(*s.color, colors)) + ";");
  if (s.highlight) decls.push_back("background-color: " + escape_markup(run_color_css(*s.highlight, colors)) + ";");
  // The line's height is its line-height, from its size; without a size it
  // is a line of the element's size.
  if (s.size) decls.push_back("font-size: 1px;");
  if (s.font_family) decls.push_back("font-family: " + escape_markup(*s.font_family) + ";");
  if (s.spacing) decls.push_back("letter-spacing: " + css_number(*s.spacing) + "px;");
  if (s.cap == "small") decls.push_back("font-variant: small-caps;");
  if (decls.empty()) return text;
  return "<span style=\"" + join_declarations(decls) + "\">" + text + "</span>";
}

struct OpenList {
  std::string tag;
  std::uint64_t level;
  bool item_open;
};

void close_top(std::vector<OpenList>& stack, std::string& out) {
  if (stack.back().item_open) out += "</li>";
  out += "</" + stack.back().tag + ">";
  stack.pop_back();
}

bool flag_on(std::string_view v) { return v == "true" || v == "on" || v == "1"; }

// The direction is inherited like the other paragraph properties. An alignment names a
// side whatever the direction, so a right-to-left paragraph starts on the right only
// where no source aligns it, the deck's own defaults included.
void read_direction(const Sources& src, TextParagraph& p) {
  for (const XmlNode* s : src.in_order()) {
    if (!s) continue;
    if (auto v = node_attr(*s, "rtl")) {
      p.rtl = flag_on(*v);
      break;
    }
  }
  if (!p.rtl || p.align) return;
  for (const XmlNode* s : src.in_order())
    if (s && node_attr(*s, "algn")) return;
  p.align = "right";
}

// The value every paragraph has alike, NaN otherwise.
double shared_paragraph_value(const std::vector<TextParagraph>& paragraphs,
                              std::optional<double> TextParagraph::*field) {
  double nan = std::nan("");
  if (paragraphs.empty()) return nan;
  const auto& first = paragraphs.front().*field;
  if (!first) return nan;
  for (const auto& p : paragraphs) {
    const auto& v = p.*field;
    if (!v || *v != *first) return nan;
  }
  return *first;
}

}  // namespace

std::vector<TextParagraph> convert_paragraph(const XmlNode& paragraph, const XmlNode& source,
                                             const TextBodyContext& ctx) {
  const TextInheritance& inh = ctx.inheritance;
  const XmlNode* ppr = find_child(paragraph, "pPr");
  TextParagraph base;
  base.level = paragraph_level(ppr);
  std::uint64_t n = base.level + 1;
  Sources src;
  src.own = ppr;
  src.source_level = list_level(own_list_style(&source), n);
  src.layout_level = list_level(own_list_style(inh.layout_placeholder), n);
  src.master_level = list_level(own_list_style(inh.master_placeholder), n);
  src.text_style_level = list_level(master_style(inh), n);
  src.defaults_level = list_level(own_list_style(inh.theme_shape_defaults), n);
  src.deck_level = list_level(inh.presentation_defaults, n);
  std::optional<double> space_before_fraction, space_after_fraction;
  read_spacing(src, base, space_before_fraction, space_after_fraction);
  read_direction(src, base);
  read_list_kind(src, ctx.colors, base);
  read_left_margin(src, base);
  read_marker_position(src, base);
  base.default_run_style = default_run_style(paragraph, ppr, source, src, ctx);
  base.end_mark_style = end_mark_style(paragraph, base.default_run_style, ctx);
  // Autofit shrinks the line spacing of a percentage (single spacing is 100%).
  if (ctx.line_reduction > 0 && !base.line_height_points)
    base.line_height_multiple = std::max(base.line_height_multiple.value_or(1.0) - ctx.line_reduction, 0.1);
  if (base.line_height_multiple && std::fabs(*base.line_height_multiple - 1) < 0.0001) base.line_height_multiple.reset();

  // Every break ends a line of the paragraph, so consecutive, leading and
  // trailing breaks leave empty lines; an empty line is sized by what ends it
  // (the break, or the paragraph mark for the last line).
  struct Line {
    std::vector<TextRun> runs;
    TextRunStyle end_style;
  };
  std::vector<Line> lines(1);
  for (const XmlNode& child : paragraph.children) {
    std::string_view name = local_name(child.name);
    if (name == "br") {
      lines.back().end_style = base.default_run_style;
      if (const XmlNode* rpr = find_child(child, "rPr"))
        lines.back().end_style =
            merge_run_styles(base.default_run_style, read_run_properties(*rpr, ctx.colors, inh.theme_fonts));
      lines.emplace_back();
    } else if (name == "r" || name == "fld") {
      TextRun run;
      auto type = node_attr(child, "type");
      if (name == "fld" && type && *type == "slidenum" && ctx.slide_number) run.text = std::to_string(*ctx.slide_number);
      else run.text = run_text(child);
      run.style = base.default_run_style;
      if (const XmlNode* rpr = find_child(child, "rPr")) {
        TextRunStyle own = read_run_properties(*rpr, ctx.colors, inh.theme_fonts);
        const auto& dc = base.default_run_style.color;
        if (own.color && is_black_color(*own.color, ctx.colors) && (!dc || is_black_color(*dc, ctx.colors)))
          own.color.reset();
        run.style = merge_run_styles(base.default_run_style, own);
        if (const XmlNode* link = find_child(*rpr, "hlinkClick")) {
          if (auto id = node_attr(*link, "r:id")) {
            auto it = ctx.links.find(std::string(*id));
            if (it != ctx.links.end()) run.href = it->second;
          }
        }
        // A link shows in the theme's link colour unless its run names a
        // colour of its own; the paragraph's text colour does not reach it.
        if (run.href && !find_child(*rpr, "solidFill")) {
          if (auto it = ctx.colors.find("hlink"); it != ctx.colors.end()) run.style.color = it->second;
        }
      }
      // A run without text draws nothing; kept, it would leave its paragraph
      // without the filler that gives an empty line its height.
      if (!run.text.empty()) lines.back().runs.push_back(std::move(run));
    } else if (name == "oMath" || name == "m") {
      std::string tex = omml_to_tex(child);
      if (!tex.empty()) lines.back().runs.push_back(TextRun{base.default_run_style, "\\(" + tex + "\\)", std::nullopt});
    }
  }
  lines.back().end_style = base.end_mark_style;
  if (ctx.font_scale != 1) {
    auto scale = [&](TextRunStyle& st) {
      if (st.size) *st.size = round_to(*st.size * ctx.font_scale, 2);
    };
    scale(base.default_run_style);
    scale(base.end_mark_style);
    for (Line& l : lines) {
      scale(l.end_style);
      for (TextRun& r : l.runs) scale(r.style);
    }
  }
  const bool empty = std::all_of(lines.begin(), lines.end(), [](const Line& l) { return l.runs.empty(); });
  // A percentage is of the single line of the largest size of the paragraph's text,
  // else of the size it inherits; without any size the space stays unknown.
  std::optional<double> size;
  for (const Line& l : lines)
    for (const TextRun& r : l.runs)
      if (r.style.size && (!size || *r.style.size > *size)) size = r.style.size;
  if (!size) size = empty ? base.end_mark_style.size : base.default_run_style.size;
  if (space_before_fraction && *space_before_fraction > 0 && size) {
    base.space_before_points = round_to(*space_before_fraction * *size * 1.2, 2);
    base.space_before_is_percentage = true;
  }
  if (space_after_fraction && *space_after_fraction > 0 && size)
    base.space_after_points = round_to(*space_after_fraction * *size * 1.2, 2);
  // An empty paragraph shows no bullet and takes no number.
  if (empty) {
    base.list_tag.reset();
    base.bullet_char.reset();
    base.marker_inside = false;
  }
  std::vector<TextParagraph> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextParagraph p = base;
    p.runs = std::move(lines[i].runs);
    p.end_mark_style = lines[i].end_style;
    // The space after follows the paragraph's last line.
    if (i + 1 < lines.size()) p.space_after_points.reset();
    if (i > 0) {
      p.continuation = true;
      if (p.break_margin_left_points) p.margin_left_points = p.break_margin_left_points;
      p.space_before_points.reset();
      p.space_before_is_percentage = false;
    }
    out.push_back(std::move(p));
  }
  return out;
}

namespace {

// The colour of the paragraph's marker where it is not the element's: its own, else
// that of the text it starts, which a marker follows.
std::optional<std::string> marker_color(const TextParagraph& p, const SharedRunValues* shared) {
  if (!p.list_tag || p.continuation) return std::nullopt;
  if (p.bullet_color) return p.bullet_color;
  if (!shared || shared->color || p.runs.empty()) return std::nullopt;
  return p.runs.front().style.color;
}

// The paragraph's style attribute, with the marker text of a numbered item.
std::string style_attribute(const TextParagraph& p, const std::optional<std::string>& number,
                            const SharedRunValues* shared, const ThemeColors* colors) {
  std::vector<std::string> decls;
  if (p.align) decls.push_back("text-align: " + *p.align + ";");
  // A multiple is of the single line, which is 1.2 times the size; CSS
  // multiplies the size.
  const double multiple = p.line_height_multiple.value_or(1.0);
  if (p.runs.empty() && p.end_mark_style.size) {
    const double px = p.line_height_points ? *p.line_height_points : *p.end_mark_style.size * 1.2 * multiple;
    decls.push_back("line-height: " + css_number(round_to(px, 2)) + "px;");
  } else if (p.line_height_multiple) {
    decls.push_back("line-height: " + css_number(round_to(multiple * 1.2, 4)) + ";");
  } else if (p.line_height_points) {
    decls.push_back("line-height: " + css_number(*p.line_height_points) + "px;");
  }
  if (p.space_before_points && std::fabs(*p.space_before_points - 0.1) >= 0.0001)
    decls.push_back("margin-top: " + css_number(*p.space_before_points) + "px;");
  // The margins are of the paragraph's start and end: a right-to-left one starts on the right.
  const auto& left = p.rtl ? p.margin_right_points : p.margin_left_points;
  const auto& right = p.rtl ? p.margin_left_points : p.margin_right_points;
  if (left) decls.push_back("margin-left: " + css_number(*left) + "px;");
  if (right) decls.push_back("margin-right: " + css_number(*right) + "px;");
  // The attribute is read back unescaped, so the CSS string is escaped twice.
  if (number) decls.push_back("list-style-type: '" + escape_markup(escape_css_string(*number)) + " ';");
  else if (p.bullet_char && !p.continuation && p.list_tag != "ol")
    decls.push_back("list-style-type: '" + escape_markup(escape_css_string(*p.bullet_char)) + " ';");
  if (p.marker_inside && !p.continuation && p.list_tag) decls.push_back("list-style-position: inside;");
  if (auto c = marker_color(p, shared))
    decls.push_back("list-style-color: " + escape_markup(colors ? run_color_css(*c, *colors) : *c) + ";");
  if (p.rtl) decls.push_back("direction: rtl;");
  if (decls.empty()) return {};
  return " style=\"" + join_declarations(decls) + "\"";
}

std::string roman(std::uint64_t n, bool upper) {
  static const std::pair<std::uint64_t, const char*> kDigits[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& [v, d] : kDigits)
    for (; n >= v; n -= v) out += d;
  if (upper)
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// a..z, then aa..zz, aaa..: the letter repeats, as office suites count.
std::string alphabetic(std::uint64_t n, bool upper) {
  const char letter = static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26);
  return std::string(std::min<std::uint64_t>((n - 1) / 26 + 1, 64), letter);
}

// The marker of number n in a buAutoNum scheme ("alphaLcParenR" gives "c)" for 3).
// Schemes of other scripts are written as arabic numbers with the same punctuation.
std::string numbered_marker(std::uint64_t n, std::string_view scheme) {
  auto ends = [&](std::string_view tail) { return scheme.size() >= tail.size() && scheme.ends_with(tail); };
  std::string digits;
  if (scheme.starts_with("alphaLc")) digits = alphabetic(n, false);
  else if (scheme.starts_with("alphaUc")) digits = alphabetic(n, true);
  else if (scheme.starts_with("romanLc") && n < 4000) digits = roman(n, false);
  else if (scheme.starts_with("romanUc") && n < 4000) digits = roman(n, true);
  else if (scheme == "circleNumDbPlain" && n >= 1 && n <= 20) {
    std::string out;
    base::appendUtf8(out, char32_t(0x2460 + n - 1));
    return out;
  } else digits = std::to_string(n);
  if (ends("ParenBoth")) return "(" + digits + ")";
  if (ends("ParenR")) return digits + ")";
  if (ends("Plain")) return digits;
  return digits + ".";
}

// Numbers of a level run on through deeper items and restart after a
// shallower paragraph, one of the same level that is not numbered, or one
// numbered in another scheme.
struct ListNumbers {
  std::vector<std::optional<std::uint64_t>> next;  // by level
  std::vector<std::string> scheme;                 // by level
  std::optional<std::string> number_of(const TextParagraph& p) {
    // A break's next line and an empty paragraph leave the count as it is.
    if (p.continuation || (p.runs.empty() && p.list_tag != "ol")) return std::nullopt;
    const std::size_t level = std::min<std::uint64_t>(p.level, 64);
    next.resize(level + 1);
    scheme.resize(level + 1);
    if (p.list_tag != "ol") {
      next[level].reset();
      return std::nullopt;
    }
    const std::string& own = p.number_scheme.value_or("arabicPeriod");
    if (scheme[level] != own) next[level].reset();
    scheme[level] = own;
    const std::uint64_t n = next[level].value_or(p.start_at);
    next[level] = n + 1;
    return numbered_marker(n, own);
  }
};

}  // namespace

std::string paragraph_style_attribute(const TextParagraph& p) {
  return style_attribute(p, std::nullopt, nullptr, nullptr);
}

std::string paragraphs_markup(const std::vector<TextParagraph>& paragraphs, const SharedRunValues& shared,
                              const ThemeColors& colors) {
  std::string out;
  std::vector<OpenList> stack;
  ListNumbers numbers;
  for (const TextParagraph& p : paragraphs) {
    std::string style = style_attribute(p, numbers.number_of(p), &shared, &colors);
    std::string inner;
    if (p.runs.empty()) inner = empty_line_markup(p.end_mark_style, colors);
    for (const TextRun& r : p.runs) inner += run_markup(r, shared, colors);
    if (!p.list_tag || p.continuation) {
      while (!stack.empty()) close_top(stack, out);
      out += "<p" + style + ">" + inner + "</p>";
      continue;
    }
    const std::string& tag = *p.list_tag;
    while (!stack.empty() && (stack.back().level > p.level || (stack.back().level == p.level && stack.back().tag != tag)))
      close_top(stack, out);
    if (stack.empty() || stack.back().level < p.level) {
      out += "<" + tag + ">";
      stack.push_back({tag, p.level, false});
    } else if (stack.back().item_open) {
      out += "</li>";
      stack.back().item_open = false;
    }
    out += "<li" + style + ">" + inner;
    stack.back().item_open = true;
  }
  while (!stack.empty()) close_top(stack, out);
  return out;
}

YamlValue build_text_element(const TextElementInput& in) {
  TextBodyContext ctx{in.links, in.colors, in.inheritance, in.slide_number};
  // The scale PowerPoint applied to fit the text in its box, as the body
  // itself records it.
  if (const XmlNode* body_pr = find_descendant(in.source, "bodyPr")) {
    if (const XmlNode* fit = find_child(*body_pr, "normAutofit")) {
      if (auto v = number_attr(*fit, "fontScale"); v && *v > 0 && *v < 100000) ctx.font_scale = *v / 100000;
      if (auto v = number_attr(*fit, "lnSpcReduction"); v && *v > 0 && *v < 100000) ctx.line_reduction = *v / 100000;
    }
  }
  std::vector<TextParagraph> paragraphs;
  for (const XmlNode* node : in.paragraphs) {
    if (!node || local_name(node->name) != "p") continue;
    for (auto& p : convert_paragraph(*node, in.source, ctx)) paragraphs.push_back(std::move(p));
  }
  auto prop = [&](std::string_view name) {
    return body_property(in.source, in.inheritance.layout_placeholder, in.inheritance.master_placeholder, name);
  };
  bool anchor_ctr = false;
  if (auto v = prop("anchorCtr")) anchor_ctr = flag_on(*v);
  if (anchor_ctr)
    for (auto& p : paragraphs) p.align = "center";
  // Space before a body's first line is not drawn: above the first paragraph
  // a percentage gives none.
  if (!paragraphs.empty() && paragraphs.front().space_before_is_percentage)
    paragraphs.front().space_before_points.reset();
  // The space after a paragraph adds to the space before the next one; the markup
  // has only the space before.
  for (std::size_t i = 1; i < paragraphs.size(); ++i) {
    const auto& after = paragraphs[i - 1].space_after_points;
    if (!after || !(*after > 0) || paragraphs[i].continuation) continue;
    auto& before = paragraphs[i].space_before_points;
    before = round_to(before.value_or(0) + *after, 2);
  }
  if (in.is_placeholder)
    for (auto& p : paragraphs)
      for (auto& r : p.runs)
        if (!r.style.italic) r.style.italic = false;

  std::vector<std::vector<TextRun>*> run_lists;
  for (auto& p : paragraphs) run_lists.push_back(&p.runs);
  SharedRunValues shared = share_run_values(run_lists);

  double line_height = shared_paragraph_value(paragraphs, &TextParagraph::line_height_multiple);
  double line_height_px = shared_paragraph_value(paragraphs, &TextParagraph::line_height_points);
  double margin_top = shared_paragraph_value(paragraphs, &TextParagraph::space_before_points);
  if (std::fabs(margin_top - 0.1) < 0.0001) margin_top = std::nan("");

  // Paragraphs without an alignment of their own take the element's, so it
  // comes from text that shows: a blank filler line's alignment would
  // otherwise realign every other line.
  auto shows_text = [](const TextParagraph& p) {
    return std::any_of(p.runs.begin(), p.runs.end(), [](const TextRun& r) { return !is_blank(r.text); });
  };
  bool any_text = std::any_of(paragraphs.begin(), paragraphs.end(), shows_text);
  std::optional<std::string> h_align;
  if (anchor_ctr) h_align = "center";
  else
    for (const auto& p : paragraphs)
      if (p.align && (!any_text || shows_text(p))) {
        h_align = p.align;
        break;
      }
  // A line with no alignment anywhere in its sources is left-aligned; it
  // says so, or it would take the element's.
  if (h_align && *h_align != "left")
    for (auto& p : paragraphs)
      if (!p.align && shows_text(p)) p.align = "left";
  std::optional<std::string> v_align;
  if (auto a = prop("anchor")) {
    if (*a == "t") v_align = "top";
    else if (*a == "ctr") v_align = "middle";
    else if (*a == "b") v_align = "bottom";
  }

  YamlValue content = YamlValue::mapping();
  content.set("text", YamlValue::string(paragraphs_markup(paragraphs, shared, in.colors)));
  if (shared.color) content.set("color", YamlValue::string(*shared.color));
  else if (in.default_color) content.set("color", YamlValue::string(*in.default_color));
  if (shared.size) content.set("fontSize", number_value(*shared.size));
  if (shared.bold) content.set("bold", YamlValue::boolean(*shared.bold));
  if (shared.italic) content.set("italic", YamlValue::boolean(*shared.italic));
  if (shared.content_family) content.set("fontFamily", YamlValue::string(*shared.content_family));
  if (!std::isnan(line_height)) content.set("lineHeight", number_value(line_height));
  if (!std::isnan(line_height_px)) content.set("lineHeightPx", number_value(line_height_px));
  if (shared.spacing) content.set("letterSpacing", number_value(*shared.spacing));
  if (!std::isnan(margin_top)) content.set("marginTop", number_value(margin_top));
  if (shared.gradient) content.set("gradient", *shared.gradient);
  if (shared.shadow) content.set("shadow", *shared.shadow);
  // Turned a quarter round ("vertical", "vertical270"), or East Asian vertical text,
  // whose CJK characters stand upright ("verticalStacked").
  if (auto v = prop("vert")) {
    if (*v == "vert" || *v == "mongolianVert") content.set("textDirection", YamlValue::string("vertical"));
    else if (*v == "vert270") content.set("textDirection", YamlValue::string("vertical270"));
    else if (*v == "eaVert" || *v == "wordArtVert" || *v == "wordArtVertRtl")
      content.set("textDirection", YamlValue::string("verticalStacked"));
  }
  // Text flowed into columns, with the space between them.
  if (auto n = prop("numCol")) {
    if (auto count = parse_decimal(*n); count && *count >= 2 && *count <= 16) {
      content.set("columns", number_value(std::floor(*count)));
      if (auto gap = prop("spcCol"))
        if (auto emu = parse_decimal(*gap); emu && *emu > 0 && *emu < 1e9)
          content.set("columnGap", number_value(round_to(*emu / 12700, 2)));
    }
  }
  if (auto w = prop("wrap")) {
    if (*w == "square") content.set("wrap", YamlValue::boolean(true));
    else if (*w == "none") content.set("wrap", YamlValue::boolean(false));
  }
  if (h_align || v_align)
    content.set("align", YamlValue::sequence({YamlValue::string(h_align.value_or("left")),
                                              YamlValue::string(v_align.value_or("top"))}));

  YamlValue element = YamlValue::mapping();
  element.set("elementId", YamlValue::string(in.id));
  element.set("elementType", YamlValue::string("text"));
  std::vector<YamlValue> bounds;
  for (double b : in.bounds) bounds.push_back(number_value(round_to(b, 1)));
  element.set("bounds", YamlValue::sequence(std::move(bounds)));
  element.set("content", std::move(content));
  if (shared.opacity) element.set("opacity", number_value(*shared.opacity));
  return element;
}

}  // namespace pptd::convert::richtext
