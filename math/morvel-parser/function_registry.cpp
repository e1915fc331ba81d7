// The one place where every registered command is listed.
#include "morvel-parser/function_registry.hpp"

#include <mutex>

#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

namespace {

using A = ArgType;
using Names = std::vector<std::string>;

std::vector<std::string>& registration_order() {
  static std::vector<std::string> names;
  return names;
}

FunctionRegistry build_function_registry() {
  FunctionRegistry r;
  auto def = [&r](Names names, std::string node_type, std::uint8_t num_args, std::uint8_t num_opt,
                  std::optional<std::vector<ArgType>> types, std::uint8_t flags, FunctionHandler handler) {
    for (const auto& n : names) registration_order().push_back(n);
    define_function(r, names, std::move(node_type), num_args, num_opt, std::move(types), flags, handler);
  };
  constexpr std::uint8_t G = kArgument, T = kText, M = kMath, I = kInfix, P = kPrimitive;

  def({"\\cfrac", "\\dfrac", "\\frac", "\\tfrac", "\\dbinom", "\\binom", "\\tbinom", "\\\\atopfrac",
       "\\\\bracefrac", "\\\\brackfrac"},
      "genfrac", 2, 0, std::nullopt, G | M, frac_handler);
  def({"\\genfrac"}, "genfrac", 6, 0, std::vector<A>{A::math, A::math, A::size, A::text, A::math, A::math}, G | M,
      genfrac_handler);
  def({"\\over", "\\choose", "\\atop", "\\brace", "\\brack"}, "infix", 0, 0, std::nullopt, M | I, infix_handler);
  def({"\\above"}, "infix", 1, 0, std::vector<A>{A::size}, M | I, above_handler);
  def({"\\\\abovefrac"}, "genfrac", 3, 0, std::vector<A>{A::math, A::size, A::math}, M, abovefrac_handler);
  def({"\\sqrt"}, "sqrt", 1, 1, std::nullopt, M, sqrt_handler);
  def({"\\coprod", "\\bigvee", "\\bigwedge", "\\biguplus", "\\bigcap", "\\bigcup", "\\intop", "\\prod", "\\sum",
       "\\bigotimes", "\\bigoplus", "\\bigodot", "\\bigsqcup", "\\smallint", "\u220F", "\u2210", "\u2211", "\u22C0",
       "\u22C1", "\u22C2", "\u22C3", "\u2A00", "\u2A01", "\u2A02", "\u2A04", "\u2A06"},
      "op", 0, 0, std::nullopt, M, big_op_handler);
  def({"\\arcsin", "\\arccos", "\\arctan", "\\arctg", "\\arcctg", "\\arg", "\\ch", "\\cos", "\\cosec", "\\cosh",
       "\\cot", "\\cotg", "\\coth", "\\csc", "\\ctg", "\\cth", "\\deg", "\\dim", "\\exp", "\\hom", "\\ker", "\\lg",
       "\\ln", "\\log", "\\sec", "\\sin", "\\sinh", "\\sh", "\\tan", "\\tanh", "\\tg", "\\th"},
      "op", 0, 0, std::nullopt, M, named_op_handler);
  def({"\\det", "\\gcd", "\\inf", "\\lim", "\\max", "\\min", "\\Pr", "\\sup"}, "op", 0, 0, std::nullopt, M,
      limit_op_handler);
  def({"\\int", "\\iint", "\\iiint", "\\oint", "\\oiint", "\\oiiint", "\u222B", "\u222C", "\u222D", "\u222E",
       "\u222F", "\u2230"},
      "op", 0, 0, std::nullopt, G | M, integral_op_handler);
  def({"\\mathop"}, "op", 1, 0, std::nullopt, M | P, mathop_handler);
  def({"\\acute", "\\grave", "\\ddot", "\\tilde", "\\bar", "\\breve", "\\check", "\\hat", "\\vec", "\\dot",
       "\\mathring", "\\widecheck", "\\widehat", "\\widetilde", "\\overrightarrow", "\\overleftarrow",
       "\\Overrightarrow", "\\overleftrightarrow", "\\overgroup", "\\overlinesegment", "\\overleftharpoon",
       "\\overrightharpoon"},
      "accent", 1, 0, std::nullopt, M, math_accent_handler);
  def({"\\'", "\\`", "\\^", "\\~", "\\=", "\\u", "\\.", "\\\"", "\\c", "\\r", "\\H", "\\v", "\\textcircled"},
      "accent", 1, 0, std::vector<A>{A::primitive}, T | M, text_accent_handler);
  def({"\\underleftarrow", "\\underrightarrow", "\\underleftrightarrow", "\\undergroup", "\\underlinesegment",
       "\\utilde"},
      "accentUnder", 1, 0, std::nullopt, M, under_accent_handler);
  def({"\\mathrm", "\\mathit", "\\mathbf", "\\mathnormal", "\\mathsfit", "\\mathbb", "\\mathcal", "\\mathfrak",
       "\\mathscr", "\\mathsf", "\\mathtt", "\\Bbb", "\\bold", "\\frak"},
      "font", 1, 0, std::nullopt, G | M, font_handler);
  def({"\\boldsymbol", "\\bm"}, "mclass", 1, 0, std::nullopt, M, boldsymbol_handler);
  def({"\\emph"}, "text", 1, 0, std::vector<A>{A::text}, T | M, emph_handler);
  def({"\\rm", "\\sf", "\\tt", "\\bf", "\\it", "\\cal"}, "font", 0, 0, std::nullopt, T | M, old_font_handler);
  def({"\\textcolor"}, "color", 2, 1, std::vector<A>{A::raw, A::color, A::plain}, T | M, textcolor_handler);
  def({"\\color"}, "color", 1, 1, std::vector<A>{A::raw, A::color}, T | M, color_handler);
  def({"\\colorbox"}, "enclose", 2, 0, std::vector<A>{A::color, A::text}, T | M, colorbox_handler);
  def({"\\fcolorbox"}, "enclose", 3, 0, std::vector<A>{A::color, A::color, A::text}, T | M, fcolorbox_handler);
  def({"\\tiny", "\\sixptsize", "\\scriptsize", "\\footnotesize", "\\small", "\\normalsize", "\\large", "\\Large",
       "\\LARGE", "\\huge", "\\Huge"},
      "sizing", 0, 0, std::nullopt, T | M, sizing_handler);
  def({"\\bigl", "\\Bigl", "\\biggl", "\\Biggl", "\\bigr", "\\Bigr", "\\biggr", "\\Biggr", "\\bigm", "\\Bigm",
       "\\biggm", "\\Biggm", "\\big", "\\Big", "\\bigg", "\\Bigg"},
      "delimsizing", 1, 0, std::vector<A>{A::primitive}, M, delimsizing_handler);
  def({"\\left"}, "leftright", 1, 0, std::nullopt, M | P, left_handler);
  def({"\\right"}, "leftright-right", 1, 0, std::nullopt, M | P, right_handler);
  def({"\\middle"}, "middle", 1, 0, std::nullopt, M | P, middle_handler);
  def({"\\quad", "\\qquad", "\\enspace", "\\thinspace", "\\medspace", "\\thickspace", "\\negthinspace",
       "\\negmedspace", "\\negthickspace", "\\nobreakspace"},
      "spacing", 0, 0, std::nullopt, G | T | M, spacing_handler);
  def({"\\hspace"}, "kern", 1, 0, std::vector<A>{A::size}, T | M, kern_handler);
  def({"\\hfill"}, "spacing", 0, 0, std::nullopt, T | M, spacing_handler);
  def({"\\displaystyle", "\\textstyle", "\\scriptstyle", "\\scriptscriptstyle"}, "styling", 0, 0, std::nullopt,
      G | T | M, styling_handler);
  def({"\\overline"}, "overline", 1, 0, std::nullopt, M, overline_handler);
  def({"\\underline"}, "underline", 1, 0, std::nullopt, T | M, underline_handler);
  def({"\\kern", "\\mkern", "\\hskip", "\\mskip"}, "kern", 1, 0, std::vector<A>{A::size}, G | T | M, kern_handler);
  def({"\\phantom"}, "phantom", 1, 0, std::nullopt, G | T | M, phantom_handler);
  def({"\\vphantom"}, "vphantom", 1, 0, std::nullopt, G | T | M, vphantom_handler);
  def({"\\smash"}, "smash", 1, 1, std::nullopt, G | T | M, smash_handler);
  def({"\\text", "\\textrm", "\\textsf", "\\texttt", "\\textnormal", "\\textbf", "\\textit", "\\textmd", "\\textup",
       "\\textsl", "\\textsc"},
      "text", 1, 0, std::vector<A>{A::text}, G | T | M, text_handler);
  def({"\\\\", "\\newline"}, "cr", 0, 0, std::nullopt, M, cr_handler);
  def({"\\relax"}, "internal", 0, 0, std::nullopt, G | T | M, relax_handler);
  def({"\\begin", "\\end"}, "environment", 1, 0, std::vector<A>{A::text}, G | T | M, environment_handler);
  def({"\\hline", "\\hdashline"}, "text", 0, 0, std::nullopt, T | M, hline_handler);
  def({"\\mathord", "\\mathbin", "\\mathrel", "\\mathopen", "\\mathclose", "\\mathpunct", "\\mathinner"}, "mclass",
      1, 0, std::nullopt, M | P, mclass_handler);
  def({"\\stackrel", "\\overset", "\\underset"}, "mclass", 2, 0, std::nullopt, M, stackrel_handler);
  def({"\\@binrel"}, "mclass", 2, 0, std::nullopt, M, binrel_handler);
  def({"\\operatorname@", "\\operatornamewithlimits"}, "operatorname", 1, 0, std::nullopt, M, operatorname_handler);
  def({"\\overbrace", "\\underbrace", "\\overbracket", "\\underbracket"}, "horizBrace", 1, 0, std::nullopt, M,
      horiz_brace_handler);
  def({"\\xleftarrow", "\\xrightarrow", "\\xLeftarrow", "\\xRightarrow", "\\xleftrightarrow", "\\xLeftrightarrow",
       "\\xhookleftarrow", "\\xhookrightarrow", "\\xmapsto", "\\xrightharpoondown", "\\xrightharpoonup",
       "\\xleftharpoondown", "\\xleftharpoonup", "\\xrightleftharpoons", "\\xleftrightharpoons", "\\xlongequal",
       "\\xtwoheadrightarrow", "\\xtwoheadleftarrow", "\\xtofrom", "\\xrightleftarrows", "\\xrightequilibrium",
       "\\xleftequilibrium"},
      "xArrow", 1, 1, std::nullopt, M, xarrow_handler);
  def({"\\fbox"}, "enclose", 1, 0, std::vector<A>{A::hbox}, T | M, enclose_handler);
  def({"\\cancel", "\\bcancel", "\\xcancel", "\\phase"}, "enclose", 1, 0, std::nullopt, M, enclose_handler);
  def({"\\sout"}, "enclose", 1, 0, std::nullopt, T | M, enclose_handler);
  def({"\\angl"}, "enclose", 1, 0, std::vector<A>{A::hbox}, M, enclose_handler);
  def({"\\rule"}, "rule", 2, 1, std::vector<A>{A::size, A::size, A::size}, T | M, rule_handler);
  def({"\\href"}, "href", 2, 0, std::vector<A>{A::url, A::plain}, T | M, href_handler);
  def({"\\url"}, "href", 1, 0, std::vector<A>{A::url}, T | M, url_handler);
  def({"\\hbox"}, "hbox", 1, 0, std::vector<A>{A::text}, T | M | P, hbox_handler);
  def({"\\mathllap", "\\mathrlap", "\\mathclap"}, "lap", 1, 0, std::nullopt, T | M, lap_handler);
  def({"\\raisebox"}, "raisebox", 2, 0, std::vector<A>{A::size, A::hbox}, T | M, raisebox_handler);
  def({"\\vcenter"}, "vcenter", 1, 0, std::vector<A>{A::plain}, M, vcenter_handler);
  def({"\\pmb"}, "pmb", 1, 0, std::nullopt, T | M, pmb_handler);
  def({"\\mathchoice"}, "mathchoice", 4, 0, std::nullopt, M | P, mathchoice_handler);
  def({"\\global", "\\long", "\\\\globallong"}, "internal", 0, 0, std::nullopt, T | M, prefix_handler);
  def({"\\def", "\\gdef", "\\edef", "\\xdef"}, "internal", 0, 0, std::nullopt, T | M | P, def_handler);
  def({"\\let", "\\\\globallet"}, "internal", 0, 0, std::nullopt, T | M | P, let_handler);
  def({"\\futurelet", "\\\\globalfuture"}, "internal", 0, 0, std::nullopt, T | M | P, futurelet_handler);
  def({"\\html@mathml"}, "htmlmathml", 2, 0, std::nullopt, T | M, html_mathml_handler);
  def({"\\htmlStyle"}, "html", 2, 0, std::vector<A>{A::raw, A::plain}, T | M, html_style_handler);
  def({"\\@char"}, "textord", 1, 0, std::nullopt, T | M, char_handler);
  def({"\\(", "$"}, "styling", 0, 0, std::nullopt, T, math_shift_handler);
  def({"\\)", "\\]"}, "text", 0, 0, std::nullopt, T, mismatch_handler);
  def({"\\tag"}, "tag", 0, 0, std::nullopt, G | M | P, tag_handler);
  def({"\\nonumber", "\\notag"}, "nonumber", 0, 0, std::nullopt, M, nonumber_handler);
  def({"\\fCenter"}, "internal", 0, 0, std::nullopt, G | T | M, fcenter_handler);
  return r;
}

}  // namespace

void define_function(FunctionRegistry& registry, const std::vector<std::string>& names, std::string node_type,
                     std::uint8_t num_args, std::uint8_t num_optional_args,
                     std::optional<std::vector<ArgType>> arg_types, std::uint8_t flags, FunctionHandler handler) {
  FunctionSpec spec;
  spec.node_type = std::move(node_type);
  spec.num_args = num_args;
  spec.num_optional_args = num_optional_args;
  spec.arg_types = std::move(arg_types);
  spec.allowed_in_argument = flags & kArgument;
  spec.allowed_in_text = flags & kText;
  spec.allowed_in_math = flags & kMath;
  spec.infix = flags & kInfix;
  spec.primitive = flags & kPrimitive;
  spec.handler = handler;
  for (const auto& name : names) registry[name] = spec;
}

const FunctionRegistry& function_registry() {
  static const FunctionRegistry registry = build_function_registry();
  return registry;
}

const FunctionSpec* lookup_function(std::string_view name) {
  const auto& r = function_registry();
  auto it = r.find(std::string(name));
  return it == r.end() ? nullptr : &it->second;
}

std::vector<std::string> function_names() {
  function_registry();
  return registration_order();
}

}  // namespace morvel
