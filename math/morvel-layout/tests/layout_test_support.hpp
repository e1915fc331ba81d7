#pragma once
// Parse-and-lay-out helpers for the layout tests.

#include <gtest/gtest.h>

#include <string_view>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"

namespace morvel::testing {

inline NodeList parse_ok(std::string_view tex) {
  auto parsed = parse_formula(tex);
  EXPECT_TRUE(parsed.ok()) << tex << ": " << (parsed.ok() ? "" : parsed.error().message);
  return parsed.ok() ? std::move(*parsed) : NodeList{};
}

inline LayoutOptions options_in(MathStyle style) {
  LayoutOptions o;
  o.style = style;
  return o;
}

inline LayoutBox lay(std::string_view tex, MathStyle style = kTextStyle) {
  return layout_expression(parse_ok(tex), options_in(style));
}

// Unwraps one-child HBoxes.
inline const LayoutBox& single(const LayoutBox& box) {
  const LayoutBox* b = &box;
  while (const auto* h = b->get_if<boxes::HBox>()) {
    if (h->children.size() != 1) break;
    b = &h->children.front();
  }
  return *b;
}

inline std::vector<DisplayItem> display(const LayoutBox& box) {
  std::vector<DisplayItem> items;
  FontNameCache names;
  to_display_list(box, items, names, 0, box.height, 1);
  return items;
}

}  // namespace morvel::testing

#include <sstream>

namespace morvel::testing {
inline void dump_box(const LayoutBox& b, std::ostream& os, int indent = 0) {
  static const char* kNames[] = {"HBox", "VBox", "Glyph", "Rule", "Kern", "Fraction", "SupSub", "Radical",
                                 "OpLimits", "Accent", "LeftRight", "Array", "Path", "Framed", "Raise", "Scaled",
                                 "PathOverlay", "Overline", "Underline", "Canvas", "Empty"};
  os << std::string(indent, ' ') << kNames[b.data.index()] << " w=" << b.width << " h=" << b.height
     << " d=" << b.depth;
  if (auto* g = b.get_if<boxes::Glyph>()) os << " U+" << std::hex << g->code_point << std::dec << " f" << int(g->font);
  os << "\n";
  auto child = [&](const OptBox& c) {
    if (c) dump_box(*c, os, indent + 2);
  };
  std::visit(
      [&](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, boxes::HBox>) {
          for (const auto& c : d.children) dump_box(c, os, indent + 2);
        } else if constexpr (std::is_same_v<T, boxes::Fraction>) {
          child(d.numerator), child(d.denominator);
        } else if constexpr (std::is_same_v<T, boxes::SupSub>) {
          child(d.base), child(d.sup), child(d.sub);
        } else if constexpr (std::is_same_v<T, boxes::Radical>) {
          child(d.body), child(d.index);
        } else if constexpr (std::is_same_v<T, boxes::Scaled> || std::is_same_v<T, boxes::Raise> ||
                             std::is_same_v<T, boxes::Framed>) {
          child(d.body);
        }
      },
      b.data);
}
inline std::string dump(const LayoutBox& b) {
  std::ostringstream os;
  dump_box(b, os);
  return os.str();
}
}  // namespace morvel::testing
