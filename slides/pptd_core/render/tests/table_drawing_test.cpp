#include "pptd_core/render/table_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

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
      "{rows: [[{colSpan: 2}], [{border: null}, {}], [{border: {style: none, width: 0}}, {border: null}]],"
      " columnWidths: [0.5, 0.5], style: {cellStyle: {border: {width: 2, style: dot}}}}");
  auto t = prepare_table(el, 200, 100, find_table_style(el, nullptr));
  ASSERT_TRUE(t);
  auto sides = resolve_cell_borders(*t, nullptr);
  // `border: null` is no border of the cell's own: the table style's stands in.
  for (std::size_t k : {1u, 2u, 4u}) {
    ASSERT_TRUE(sides[k][0]) << k;
    EXPECT_EQ(sides[k][0]->style, "dot");
  }
  EXPECT_FALSE(sides[3][0] || sides[3][1] || sides[3][2] || sides[3][3]);  // the explicit no-border form
  auto pieces = plan_table_borders(*t, sides, 100, 0, 1);
  int vertical_in_row0_at_c1 = 0, top_pieces = 0;
  for (const BorderPiece& p : pieces) {
    if (p.kind == BorderPiece::Kind::line && p.x0 == p.x1 && p.x0 == 100 && (p.y0 + p.y1) / 2 < 25) ++vertical_in_row0_at_c1;
    if (p.y0 == p.y1 && p.y0 == 1) ++top_pieces;
  }
  EXPECT_EQ(vertical_in_row0_at_c1, 0);  // no edge inside the merged cell
  EXPECT_EQ(top_pieces, 2);              // the edge above it is still split per column
}

// A large table holds each distinct set of sides once; every cell still reads its own,
// and the pieces drawn one at a time are the pieces planned.
TEST(PptdTableDrawing, SharedCellBordersAgreeWithEachCell) {
  std::string rows = "[";
  const char* cells[] = {"{}", "{border: {width: 3}}", "{border: null}", "{border: {style: none, width: 0}}",
                         "{border: [{width: 1}, {width: 2, style: dash}, null, {width: 4}]}"};
  for (int r = 0; r < 6; ++r) {
    rows += r ? ", [" : "[";
    for (int c = 0; c < 5; ++c) rows += std::string(c ? ", " : "") + cells[(r * 2 + c * c) % 5];
    rows += "]";
  }
  rows += "]";
  YamlValue el = yaml("{rows: " + rows + ", columnWidths: [0.2, 0.2, 0.2, 0.2, 0.2],"
                      " style: {cellStyle: {border: {width: 2, style: dot}}}}");
  auto t = prepare_table(el, 200, 120, find_table_style(el, nullptr));
  ASSERT_TRUE(t);
  const auto sides = resolve_cell_borders(*t, nullptr);
  const SharedCellBorders shared = shared_cell_borders(*t, nullptr);
  ASSERT_EQ(shared.of_cell.size(), sides.size());
  for (std::size_t k = 0; k < sides.size(); ++k) EXPECT_EQ(shared[k], sides[k]) << k;
  EXPECT_LE(shared.distinct.size(), 4u);  // `{}` and `border: null` both take the table style's
  const auto planned = plan_table_borders(*t, sides, 120, 0.3, 2);
  std::vector<BorderPiece> drawn;
  for_each_table_border(*t, shared, 120, 0.3, 2, [&](const BorderPiece& p) { drawn.push_back(p); });
  ASSERT_EQ(drawn.size(), planned.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].kind, planned[i].kind) << i;
    EXPECT_EQ(drawn[i].side, planned[i].side) << i;
    EXPECT_EQ(drawn[i].x0, planned[i].x0) << i;
    EXPECT_EQ(drawn[i].y0, planned[i].y0) << i;
    EXPECT_EQ(drawn[i].x1, planned[i].x1) << i;
    EXPECT_EQ(drawn[i].y1, planned[i].y1) << i;
  }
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

// A 200 × 100 table of two columns and one row, drawn at scale 2; the left
// allowance is half the 1-unit default border.
struct CellFillCase {
  YamlValue element;
  RecordingCanvas canvas{400, 200};
  std::vector<DrawCall> fills;  // everything but the border bands

  CellFillCase(const std::string& cell, const CellImageLoader& images = {})
      : element(yaml("{bounds: [0, 0, 200, 100], columnWidths: [0.5, 0.5], rows: [[" + cell + ", {}]]}")) {
    auto t = prepare_table(element, 200, 100, nullptr);
    EXPECT_TRUE(t);
    draw_table_grid(canvas, element, *t, nullptr, Transform::scale(2, 2), 2, images);
    for (const DrawCall& c : canvas.calls())
      if (c.kind != DrawCall::Kind::FillRect) fills.push_back(c);
  }
};

TEST(PptdTableDrawing, RadialCellFillIsCentredOnTheCell) {
  CellFillCase t(
      "{fill: {type: gradient, gradientType: radial,"
      " stops: [{position: 0, color: '#ff0000'}, {position: 1, color: '#0000ff'}]}}");
  ASSERT_EQ(t.fills.size(), 1u);
  const DrawCall& c = t.fills[0];
  EXPECT_EQ(c.transform, Transform::scale(2, 2) * Transform::translate(-0.5f, 0));
  const auto& g = std::get<RadialGradient>(c.paint->shader.kind);
  EXPECT_EQ(g.start, (Point{0, 0}));
  EXPECT_EQ(g.end, (Point{0, 0}));
  EXPECT_EQ(g.start_radius, 0);
  EXPECT_EQ(g.end_radius, 1);
  // Radius 1 on the ellipse through the corners of the 100 × 100 cell.
  const Transform& gt = c.paint->shader.transform;
  const Point corner = gt.apply({0.70710677f, 0.70710677f});
  EXPECT_NEAR(corner.x, 100, 1e-3);
  EXPECT_NEAR(corner.y, 100, 1e-3);
  EXPECT_EQ(gt.apply({0, 0}), (Point{50, 50}));

  // On pixels: red at the centre, nearly blue at a corner.
  Pixmap target = *Pixmap::create(400, 200);
  PixmapCanvas pixels(target);
  auto table = prepare_table(t.element, 200, 100, nullptr);
  draw_table_grid(pixels, t.element, *table, nullptr, Transform::scale(2, 2), 2);
  const Rgba8 centre = target.pixel(99, 100);
  EXPECT_GE(centre.r, 250);
  EXPECT_LE(centre.b, 5);
  const Rgba8 corner_px = target.pixel(6, 6);
  EXPECT_GT(corner_px.b, 200);
  EXPECT_LT(corner_px.r, 60);
}

TEST(PptdTableDrawing, RadialCellFillWithABadStopIsNotFilled) {
  for (const char* stops : {"[{position: 0, color: '#ff0000'}, {position: 1}]",
                            "[{position: 0, color: '#ff0000'}, 3]", "[]", "'#ff0000'"}) {
    SCOPED_TRACE(stops);
    CellFillCase t(std::string("{fill: {type: gradient, gradientType: radial, color: '#00ff00', stops: ") + stops +
                   "}}");
    EXPECT_TRUE(t.fills.empty());
  }
}

TEST(PptdTableDrawing, ImageCellFillIsFittedAtTheRenderScale) {
  std::vector<std::string> asked;
  CellImageLoader images = [&](const std::string& src) -> std::shared_ptr<const Pixmap> {
    asked.push_back(src);
    if (src != "green.png") return nullptr;
    auto p = Pixmap::create(4, 2);
    p->fill({0, 255, 0, 255});
    return std::make_shared<const Pixmap>(std::move(*p));
  };
  CellFillCase t("{fill: {type: image, src: green.png, fit: {mode: contain}, opacity: 0.5}}", images);
  ASSERT_EQ(t.fills.size(), 1u);
  const DrawCall& c = t.fills[0];
  EXPECT_EQ(c.kind, DrawCall::Kind::DrawPixmap);
  // 100 × 100 units at scale 2, its pixels mapped back through 1 / s.
  EXPECT_EQ(c.source_width, 200u);
  EXPECT_EQ(c.source_height, 200u);
  EXPECT_EQ(c.origin, (Point{0, 0}));
  EXPECT_EQ(c.transform, Transform::scale(2, 2) * Transform::translate(-0.5f, 0) * Transform::scale(0.5f, 0.5f));
  EXPECT_EQ(c.pixmap_paint->quality, FilterQuality::Bilinear);
  EXPECT_EQ(c.pixmap_paint->opacity, 1);
  EXPECT_EQ(asked, std::vector<std::string>{"green.png"});

  // Contained: the 2:1 image fills the middle half of the cell at half opacity.
  Pixmap target = *Pixmap::create(400, 200);
  PixmapCanvas pixels(target);
  auto table = prepare_table(t.element, 200, 100, nullptr);
  draw_table_grid(pixels, t.element, *table, nullptr, Transform::scale(2, 2), 2, images);
  EXPECT_NEAR(target.pixel(100, 100).g, 128, 2);
  EXPECT_NEAR(target.pixel(100, 100).a, 128, 2);
  EXPECT_EQ(target.pixel(100, 20).a, 0);

  // A missing image, or no loader at all, leaves the cell unfilled.
  EXPECT_TRUE(CellFillCase("{fill: {type: image, src: gone.png}}", images).fills.empty());
  EXPECT_TRUE(CellFillCase("{fill: {type: image, src: green.png}}").fills.empty());
  EXPECT_TRUE(CellFillCase("{fill: {type: image}}", images).fills.empty());
}

}  // namespace
}  // namespace pptd::render
