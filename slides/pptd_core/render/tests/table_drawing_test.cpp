#include "pptd_core/render/table_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "pptd_core/document/yaml_reader.hpp"

namespace pptd::render {
namespace {

YamlValue yaml(const std::string& text) {
  auto r = parse_yaml(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.value() : YamlValue();
}

BorderSide side(float width, const char* style = "solid") {
  BorderSide s;
  s.width = width;
  s.style = style;
  return s;
}

TEST(PptdTableDrawing, BorderForms) {
  const Color red{1, 0, 0, 1};
  auto all = parse_border(yaml("{width: 2, color: '#ff0000', style: dash}"), nullptr);
  ASSERT_TRUE(all);
  for (const auto& s : *all) {
    ASSERT_TRUE(s);
    EXPECT_EQ(s->color, red);
    EXPECT_EQ(s->style, "dash");
  }
  auto pair = parse_border(yaml("[{width: 1}, {width: 3}]"), nullptr);
  ASSERT_TRUE(pair);
  EXPECT_EQ((*pair)[0]->width, 1);
  EXPECT_EQ((*pair)[1]->width, 3);
  EXPECT_EQ((*pair)[2]->width, 1);
  EXPECT_EQ((*pair)[3]->width, 3);
  auto top_only = parse_border(yaml("[{width: 1}]"), nullptr);
  ASSERT_TRUE(top_only);
  EXPECT_TRUE((*top_only)[0]);
  EXPECT_FALSE((*top_only)[1] || (*top_only)[2] || (*top_only)[3]);
  auto three = parse_border(yaml("[{width: 1}, {width: 1}, {width: 1}]"), nullptr);
  EXPECT_FALSE((*three)[3]);
  auto no_width = parse_border(yaml("{color: red}"), nullptr);  // explicit nothing
  ASSERT_TRUE(no_width);
  EXPECT_FALSE((*no_width)[0] || (*no_width)[1] || (*no_width)[2] || (*no_width)[3]);
  EXPECT_FALSE(parse_border(yaml("{style: none, width: 4}"), nullptr)->at(0));
  EXPECT_FALSE(parse_border(yaml("thin"), nullptr));
  EXPECT_FALSE(parse_border(yaml("3"), nullptr));
  EXPECT_EQ(parse_border_side(yaml("{width: 1, color: notacolour}"), nullptr)->color, (Color{0, 0, 0, 1}));
}

TEST(PptdTableDrawing, SharedEdgeWinner) {
  EXPECT_EQ(border_winner(side(1), side(2, "dash"))->style, "dash");
  EXPECT_EQ(border_winner(side(2, "dash"), side(1))->style, "dash");
  EXPECT_EQ(border_winner(side(1, "dash"), side(1))->style, "solid");
  EXPECT_EQ(border_winner(side(1), side(1, "dash"))->style, "solid");
  BorderSide upper = side(1), lower = side(1);
  upper.color = {0, 1, 0, 1};
  EXPECT_EQ(border_winner(upper, lower)->color, upper.color);  // ties keep the upper/left side
  EXPECT_EQ(border_winner(std::nullopt, lower), lower);
  EXPECT_FALSE(border_winner(std::nullopt, std::nullopt));
  EXPECT_EQ(border_winner(side(NAN), side(1))->width, 1);
}

TEST(PptdTableDrawing, DefaultGridGeometry) {
  YamlValue el = yaml("{bounds: [10.3, 0, 400, 100], rows: [[{}, {}], [{}, {}]], columnWidths: [0.5, 0.5]}");
  auto t = prepare_table(el, 400, 100, nullptr);
  ASSERT_TRUE(t);
  auto sides = resolve_cell_borders(*t, nullptr);
  auto pieces = plan_table_borders(*t, sides, 100, 10.3, 2);
  ASSERT_EQ(pieces.size(), 12u);  // 3 × 2 horizontal, 3 × 2 vertical
  // Outer top and bottom bands inside the table; the inner band on a whole unit.
  EXPECT_FLOAT_EQ(pieces[0].y0, 0);
  EXPECT_FLOAT_EQ(pieces[0].x0, -0.5f);
  EXPECT_FLOAT_EQ(pieces[0].x1, 200.5f);
  EXPECT_FLOAT_EQ(pieces[2].y0, 50);  // q = 49.5 at the middle: towards the middle
  EXPECT_FLOAT_EQ(pieces[4].y0, 99);
  EXPECT_FLOAT_EQ(pieces[4].y1, 100);
  // Vertical band centred on the next whole page pixel: ceil(2 × 210.3) / 2 − 10.3.
  EXPECT_NEAR(pieces[8].x0, 200.2f - 0.5f, 1e-4);
  EXPECT_NEAR(pieces[8].x1, 200.2f + 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(pieces[8].y0, -0.5f);
}

TEST(PptdTableDrawing, InnerBandRounding) {
  YamlValue el = yaml("{rows: [[{border: {width: 3}}], [{border: {width: 3}}], [{}]], columnWidths: [1],"
                      " rowHeights: [1, 1, 1]}");
  auto t = prepare_table(el, 100, 90, nullptr);
  auto pieces = plan_table_borders(*t, resolve_cell_borders(*t, nullptr), 90, 0, 1);
  ASSERT_GE(pieces.size(), 4u);
  EXPECT_FLOAT_EQ(pieces[1].y0, 29);  // q = 28.5 above the middle: ceil
  EXPECT_FLOAT_EQ(pieces[2].y0, 58);  // q = 58.5 below the middle: floor
}

TEST(PptdTableDrawing, SpansAndExplicitNoBorder) {
  YamlValue el = yaml(
      "{rows: [[{colSpan: 2}], [{border: null}, {}]], columnWidths: [0.5, 0.5],"
      " style: {cellStyle: {border: {width: 2, style: dot}}}}");
  auto t = prepare_table(el, 200, 100, find_table_style(el, nullptr));
  ASSERT_TRUE(t);
  auto sides = resolve_cell_borders(*t, nullptr);
  EXPECT_FALSE(sides[1][0] || sides[1][1] || sides[1][2] || sides[1][3]);  // border: null stays empty
  ASSERT_TRUE(sides[2][0]);
  EXPECT_EQ(sides[2][0]->style, "dot");
  auto pieces = plan_table_borders(*t, sides, 100, 0, 1);
  int vertical_in_row0_at_c1 = 0, top_pieces = 0;
  for (const BorderPiece& p : pieces) {
    if (p.kind == BorderPiece::Kind::line && p.x0 == p.x1 && p.x0 == 100 && (p.y0 + p.y1) / 2 < 50) ++vertical_in_row0_at_c1;
    if (p.y0 == p.y1 && p.y0 == 1) ++top_pieces;
  }
  EXPECT_EQ(vertical_in_row0_at_c1, 0);  // no edge inside the merged cell
  EXPECT_EQ(top_pieces, 2);              // the edge above it is still split per column
}

TEST(PptdTableDrawing, DrawsFillsAndBordersOnce) {
  YamlValue el = yaml(
      "{bounds: [0, 0, 200, 100], fill: {type: solid, color: '#eeeeee'},"
      " rows: [[{fill: {type: solid, color: '#ff0000'}}, {}], [{}, {border: [{width: 2, style: dash}]}]],"
      " columnWidths: [0.5, 0.5]}");
  auto t = prepare_table(el, 200, 100, nullptr);
  RecordingCanvas canvas(400, 200);
  draw_table_grid(canvas, el, *t, nullptr, Transform::scale(2, 2), 2);
  int fills = 0, rects = 0, strokes = 0;
  for (const DrawCall& c : canvas.calls()) {
    if (c.kind == DrawCall::Kind::FillPath) ++fills;
    if (c.kind == DrawCall::Kind::FillRect) ++rects;
    if (c.kind == DrawCall::Kind::StrokePath) ++strokes;
  }
  EXPECT_EQ(fills, 2);    // table and the one filled cell
  EXPECT_EQ(strokes, 1);  // the dashed top of the last cell wins its shared edge
  EXPECT_EQ(rects, 9);     // 4 horizontal and 5 vertical bands: the last cell has only a top side
}

}  // namespace
}  // namespace pptd::render
