#pragma once
// Handlers of the registered commands, one file per family.

#include "morvel-parser/parser.hpp"

namespace morvel {

#define MORVEL_HANDLER(name) Expected<ParseNode> name(FunctionContext& ctx, NodeList args, OptArgs opt)

// genfrac
MORVEL_HANDLER(frac_handler);
MORVEL_HANDLER(genfrac_handler);
MORVEL_HANDLER(infix_handler);
MORVEL_HANDLER(above_handler);
MORVEL_HANDLER(abovefrac_handler);
// sqrt
MORVEL_HANDLER(sqrt_handler);
// op
MORVEL_HANDLER(big_op_handler);
MORVEL_HANDLER(named_op_handler);
MORVEL_HANDLER(limit_op_handler);
MORVEL_HANDLER(integral_op_handler);
MORVEL_HANDLER(mathop_handler);
// operatorname
MORVEL_HANDLER(operatorname_handler);
// accent, horiz_brace, arrow, overline
MORVEL_HANDLER(math_accent_handler);
MORVEL_HANDLER(text_accent_handler);
MORVEL_HANDLER(under_accent_handler);
MORVEL_HANDLER(horiz_brace_handler);
MORVEL_HANDLER(xarrow_handler);
MORVEL_HANDLER(overline_handler);
MORVEL_HANDLER(underline_handler);
// font, mclass, text, styling, sizing, math shift
MORVEL_HANDLER(font_handler);
MORVEL_HANDLER(boldsymbol_handler);
MORVEL_HANDLER(old_font_handler);
MORVEL_HANDLER(mclass_handler);
MORVEL_HANDLER(stackrel_handler);
MORVEL_HANDLER(binrel_handler);
MORVEL_HANDLER(text_handler);
MORVEL_HANDLER(emph_handler);
MORVEL_HANDLER(styling_handler);
MORVEL_HANDLER(sizing_handler);
MORVEL_HANDLER(math_shift_handler);
// color, href, environment
MORVEL_HANDLER(textcolor_handler);
MORVEL_HANDLER(color_handler);
MORVEL_HANDLER(colorbox_handler);
MORVEL_HANDLER(fcolorbox_handler);
MORVEL_HANDLER(href_handler);
MORVEL_HANDLER(url_handler);
MORVEL_HANDLER(environment_handler);
MORVEL_HANDLER(hline_handler);
// delimsizing, left_right
MORVEL_HANDLER(delimsizing_handler);
MORVEL_HANDLER(left_handler);
MORVEL_HANDLER(right_handler);
MORVEL_HANDLER(middle_handler);
// spacing, kern, rule, cr, relax, phantom, lap, raisebox, vcenter, hbox, pmb, mathchoice, char, enclose
MORVEL_HANDLER(spacing_handler);
MORVEL_HANDLER(kern_handler);
MORVEL_HANDLER(rule_handler);
MORVEL_HANDLER(cr_handler);
MORVEL_HANDLER(relax_handler);
MORVEL_HANDLER(phantom_handler);
MORVEL_HANDLER(vphantom_handler);
MORVEL_HANDLER(smash_handler);
MORVEL_HANDLER(lap_handler);
MORVEL_HANDLER(raisebox_handler);
MORVEL_HANDLER(vcenter_handler);
MORVEL_HANDLER(hbox_handler);
MORVEL_HANDLER(pmb_handler);
MORVEL_HANDLER(mathchoice_handler);
MORVEL_HANDLER(char_handler);
MORVEL_HANDLER(enclose_handler);
// macro definitions
MORVEL_HANDLER(prefix_handler);
MORVEL_HANDLER(def_handler);
MORVEL_HANDLER(let_handler);
MORVEL_HANDLER(futurelet_handler);
// tag, notag, html, mismatch
MORVEL_HANDLER(html_mathml_handler);
MORVEL_HANDLER(html_style_handler);
MORVEL_HANDLER(mismatch_handler);
MORVEL_HANDLER(tag_handler);
MORVEL_HANDLER(nonumber_handler);
MORVEL_HANDLER(fcenter_handler);

// The class a relation-like argument gives: "mbin", "mrel" or "mord".
std::string binrel_class(const ParseNode& node);
// An ordgroup of exactly one element gives that element.
ParseNode unwrap_single(ParseNode node);

}  // namespace morvel
