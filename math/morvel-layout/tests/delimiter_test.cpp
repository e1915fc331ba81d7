// Delimiters at requested sizes: glyph ladder, stacks and their metrics.
#include <gtest/gtest.h>

#include "morvel-layout/constructs.hpp"
#include "layout_test_support.hpp"

namespace morvel {
namespace {

using testing::options_in;

double entries_total(const boxes::VBox& v) {
  double t = 0;
  for (const auto& e : v.entries) t += e.box ? e.box->height + e.box->depth : e.kern;
  return t;
}

TEST(MorvelLayoutDelimiters, EmptyBarsAndGlyphLadder) {
  const LayoutOptions text = options_in(kTextStyle);
  for (const char* name : {"", "."}) {
    const LayoutBox k = make_delimiter(name, 3.0, text);
    EXPECT_NE(k.get_if<boxes::Kern>(), nullptr) << name;
    EXPECT_EQ(k.width, 0) << name;
  }
  EXPECT_NE(make_delimiter("|", 1.0, text).get_if<boxes::Glyph>(), nullptr);
  EXPECT_NE(make_delimiter("|", 1.0001, text).get_if<boxes::Path>(), nullptr);
  EXPECT_NE(make_delimiter("\\Vert", 1.5, text).get_if<boxes::Path>(), nullptr);

  // Fits the ordinary face: kept at its own baseline.
  const LayoutBox paren = make_delimiter("(", 0.9, text);
  ASSERT_NE(paren.get_if<boxes::Glyph>(), nullptr);
  EXPECT_EQ(paren.as<boxes::Glyph>().font, 7);
  EXPECT_DOUBLE_EQ(paren.height, 0.75);
  EXPECT_DOUBLE_EQ(paren.depth, 0.25);
  // Size1 for 1.1.
  EXPECT_EQ(make_delimiter("(", 1.1, text).as<boxes::Glyph>().font, 14);

  // Never stacked, however tall.
  for (const char* name : {"\\langle", "<", "\u27E9", "/", "\\backslash"}) {
    const LayoutBox g = make_delimiter(name, 10.0, text);
    ASSERT_NE(g.get_if<boxes::Glyph>(), nullptr) << name;
    EXPECT_EQ(g.as<boxes::Glyph>().font, 17) << name;
  }
  // Not in the piece table: the largest glyph found.
  const LayoutBox up = make_delimiter("\\uparrow", 10.0, text);
  ASSERT_NE(up.get_if<boxes::Glyph>(), nullptr);
  EXPECT_GT(up.as<boxes::Glyph>().font, 7);

  // No record in any face.
  const LayoutBox none = make_delimiter("\\alpha", 5.0, text);
  ASSERT_NE(none.get_if<boxes::Glyph>(), nullptr);
  EXPECT_EQ(none.as<boxes::Glyph>().font, 7);
  EXPECT_DOUBLE_EQ(none.width, 0.4);
  EXPECT_DOUBLE_EQ(none.height, 0.7);
  EXPECT_DOUBLE_EQ(none.depth, 0.2);
}

TEST(MorvelLayoutDelimiters, StacksSitOnTheAxis) {
  const LayoutOptions text = options_in(kTextStyle);
  const double axis = 0.25;
  // Brackets, floors and ceilings: one outline of the requested size.
  struct Case { const char* name; std::size_t commands; };
  // Floors and ceilings come from their outline templates (bottom piece, stem, top piece).
  for (const Case& c : {Case{"[", 15}, Case{"\\rbrack", 15}, Case{"\\lfloor", 0}, Case{"\u2309", 0}}) {
    const LayoutBox box = make_delimiter(c.name, 4.0, text);
    ASSERT_NE(box.get_if<boxes::Raise>(), nullptr) << c.name;
    EXPECT_DOUBLE_EQ(box.as<boxes::Raise>().raise, axis - 2.0) << c.name;
    EXPECT_DOUBLE_EQ(box.height, 2.0 + axis) << c.name;
    EXPECT_DOUBLE_EQ(box.depth, 2.0 - axis) << c.name;
    const LayoutBox& path = *box.as<boxes::Raise>().body;
    ASSERT_NE(path.get_if<boxes::Path>(), nullptr) << c.name;
    EXPECT_DOUBLE_EQ(path.width, 0.667) << c.name;
    EXPECT_DOUBLE_EQ(path.height, 4.0) << c.name;
    if (c.commands) {
      EXPECT_EQ(path.as<boxes::Path>().commands.size(), c.commands) << c.name;
      EXPECT_DOUBLE_EQ(path.as<boxes::Path>().commands.front().v[1], -4.0) << c.name;
    }
    double top = 0, bottom = -10;
    for (const auto& cmd : path.as<boxes::Path>().commands)
      for (int k = 1; k < cmd.coordinate_count(); k += 2) {
        top = std::min(top, cmd.v[k]);
        bottom = std::max(bottom, cmd.v[k]);
      }
    EXPECT_NEAR(top, -4.0, 0.011) << c.name;
    if (!c.commands) {
      EXPECT_NEAR(bottom, 0.0, 0.011) << c.name;
    }
  }

  // Braces: three glyphs, two bars and four overlap kerns.
  const LayoutBox brace = make_delimiter("\\lbrace", 6.0, text);
  ASSERT_NE(brace.get_if<boxes::Raise>(), nullptr);
  const auto& v = brace.as<boxes::Raise>().body->as<boxes::VBox>();
  ASSERT_EQ(v.entries.size(), 9u);
  for (std::size_t i = 1; i < 9; i += 2) EXPECT_DOUBLE_EQ(v.entries[i].kern, -0.008);
  EXPECT_NE(v.entries[2].box->get_if<boxes::Path>(), nullptr);
  EXPECT_DOUBLE_EQ(v.entries[2].box->width, 0.88889);
  EXPECT_EQ(v.entries[0].box->as<boxes::Glyph>().font, 17);
  EXPECT_NEAR(entries_total(v), 6.0, 1e-9);
  EXPECT_NEAR(brace.height + brace.depth, 6.0, 1e-9);

  // Groups: two glyphs, one bar.
  const LayoutBox group = make_delimiter("\\rgroup", 5.0, text);
  const auto& g = group.as<boxes::Raise>().body->as<boxes::VBox>();
  EXPECT_EQ(g.entries.size(), 5u);
  EXPECT_NEAR(entries_total(g), 5.0, 1e-9);

  // Parentheses: one outline 0.875 wide whose middle takes the rest; at 4.0
  // the middle height is 400 units, at 3.5 it is 0 (the hooks stand alone).
  for (const char* name : {"(", ")"}) {
    for (double target : {3.5, 4.0, 7.3}) {
      const LayoutBox p = make_delimiter(name, target, text);
      ASSERT_NE(p.get_if<boxes::Raise>(), nullptr) << target;
      const LayoutBox& path = *p.as<boxes::Raise>().body;
      ASSERT_NE(path.get_if<boxes::Path>(), nullptr) << target;
      EXPECT_DOUBLE_EQ(path.width, 0.875);
      EXPECT_DOUBLE_EQ(path.height, target);
      EXPECT_NEAR(p.height, target / 2 + axis, 1e-9) << target;
      double top = 0, bottom = -100;
      for (const auto& cmd : path.as<boxes::Path>().commands)
        for (int k = 1; k < cmd.coordinate_count(); k += 2) {
          top = std::min(top, cmd.v[k]);
          bottom = std::max(bottom, cmd.v[k]);
        }
      // The ink reaches the box's top and bottom (the hooks' overshoot aside).
      EXPECT_NEAR(top, -target, 0.011) << name << target;
      EXPECT_NEAR(bottom, std::max(0.0, 3.60004 - target), 0.011) << name << target;
    }
  }

  // Script style: the axis scaled by the size multiplier.
  const LayoutBox small = make_delimiter("[", 4.0, options_in(kScriptStyle));
  EXPECT_NEAR(small.as<boxes::Raise>().raise, font_params(kScriptStyle).axisHeight * 0.7 - 2.0, 1e-12);

  const LayoutBox bar = make_brace_extender(0.5, text);
  EXPECT_EQ(bar.as<boxes::Path>().commands.size(), 5u);
  EXPECT_DOUBLE_EQ(bar.height, 0.5);
}

}  // namespace
}  // namespace morvel
