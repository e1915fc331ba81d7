#include "pptd_core/render/table_drawing.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/fills.hpp"
#include "pptd_core/render/image_fit.hpp"

namespace pptd::render {
namespace {

int style_rank(const std::string& style) {
  if (style == "solid") return 3;
  if (style == "dash") return 2;
  if (style == "dot") return 1;
  return 0;
}

float half_width(const std::optional<BorderSide>& s) { return s ? s->width / 2 : 0.0f; }

// Halves away from zero, except near .5 where the band moves towards the middle.
float inner_band_top(float y, float w, float table_height) {
  float q = y - w / 2;
  float frac = q - std::floor(q);
  if (std::fabs(frac - 0.5f) <= 0.0001f) return y > table_height / 2 ? std::floor(q) : std::ceil(q);
  return std::round(q);
}

// Whether a box of pixels from (left, top) to (right, bottom) can touch the canvas; a
// pixel of slack on each side for anti-aliased edges.
bool meets_canvas(const Canvas& canvas, float left, float top, float right, float bottom) {
  return right > -1 && bottom > -1 && left < float(canvas.width()) + 1 && top < float(canvas.height()) + 1;
}

// The same for a box in `t`'s space grown by `grow` on each side, whatever `t` turns.
bool meets_canvas(const Canvas& canvas, const Transform& t, float x0, float y0, float x1, float y1, float grow) {
  const Point corners[4] = {t.apply({x0 - grow, y0 - grow}), t.apply({x1 + grow, y0 - grow}),
                            t.apply({x0 - grow, y1 + grow}), t.apply({x1 + grow, y1 + grow})};
  float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
  for (const Point& c : corners) {
    left = std::min(left, c.x), right = std::max(right, c.x);
    top = std::min(top, c.y), bottom = std::max(bottom, c.y);
  }
  // Unknown reach (NaN) is drawn as before.
  if (std::isnan(left) || std::isnan(right) || std::isnan(top) || std::isnan(bottom)) return true;
  return meets_canvas(canvas, left, top, right, bottom);
}

void fill_band(Canvas& canvas, const Transform& t, const BorderPiece& p) {
  Point a = t.apply({p.x0, p.y0});
  Point b = t.apply({p.x1, p.y1});
  float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  float top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return;
  // A large table's bands are mostly off its layer.
  if (!meets_canvas(canvas, left, top, right, bottom)) return;
  Paint paint;
  paint.shader = Shader::solid(p.side.color);
  canvas.fill_rect({left, top, right - left, bottom - top}, paint, Transform::identity(), nullptr);
}

// Radius 0 at the cell's centre, 1 on the ellipse through its corners.
std::optional<Paint> centred_radial_paint(const YamlValue& fill, const YamlValue* theme, float w, float h) {
  auto stops = read_gradient_stops(fill, theme);
  if (!stops || !(w > 0) || !(h > 0)) return std::nullopt;
  constexpr float k = 0.70710677f;
  const Transform to_cell = Transform::translate(w / 2, h / 2) * Transform::scale(k * w, k * h);
  auto shader = Shader::radial({0, 0}, 0, {0, 0}, 1, std::move(*stops), to_cell);
  if (!shader) return std::nullopt;
  return Paint{std::move(*shader)};
}

// The image fitted into the cell at the render scale, drawn with its pixel
// (i, j) at cell point (i / s, j / s).
void fill_cell_image(Canvas& canvas, const ImageFill& fill, const CellImageLoader& load_image, float w, float h,
                     const Transform& cell_transform, float scale) {
  if (!load_image) return;
  const std::shared_ptr<const Pixmap> image = load_image(fill.src);
  if (!image) return;
  const double pw = std::max(std::ceil(static_cast<double>(scale) * w), 1.0);
  const double ph = std::max(std::ceil(static_cast<double>(scale) * h), 1.0);
  if (!(pw < kMaxPixmapSide) || !(ph < kMaxPixmapSide)) return;
  auto fitted = draw_image_transformed(*image, fill.fit, fill.crop, static_cast<std::uint32_t>(pw),
                                       static_cast<std::uint32_t>(ph), fill.opacity);
  if (!fitted) return;
  PixmapPaint paint;
  paint.quality = FilterQuality::Bilinear;
  canvas.draw_pixmap(0, 0, *fitted, paint, cell_transform * Transform::scale(1 / scale, 1 / scale), nullptr);
}

void stroke_line(Canvas& canvas, const Transform& t, const BorderPiece& p) {
  const float w = p.side.width;
  if (!meets_canvas(canvas, t, std::min(p.x0, p.x1), std::min(p.y0, p.y1), std::max(p.x0, p.x1),
                    std::max(p.y0, p.y1), w))
    return;
  Dash dash;
  dash.intervals = p.side.style == "dash" ? std::vector<float>{4 * w, 2 * w} : std::vector<float>{w, w};
  float total = dash.intervals[0] + dash.intervals[1];
  if (!std::isfinite(total) || total == 0) return;
  Stroke stroke;
  stroke.width = w;
  stroke.dash = dash;
  Path path;
  path.move_to(p.x0, p.y0);
  path.line_to(p.x1, p.y1);
  Paint paint;
  paint.shader = Shader::solid(p.side.color);
  canvas.stroke_path(path, paint, stroke, t, nullptr);
}

}  // namespace

std::optional<BorderSide> parse_border_side(const YamlValue& value, const YamlValue* theme) {
  const YamlValue& v = value.untagged();
  if (!v.is_mapping()) return std::nullopt;
  BorderSide side;
  side.width = static_cast<float>(yaml_as_f64(yaml_lookup(v, "width")).value_or(0.0));
  if (const std::string* style = yaml_get_str(v, "style")) side.style = *style;
  if (const std::string* color = yaml_get_str(v, "color")) {
    side.color = parse_color(*color, theme).value_or(Color{0, 0, 0, 1});
  }
  if (!(side.width > 0) || side.style == "none") return std::nullopt;
  return side;
}

std::optional<BorderSides> parse_border(const YamlValue& value, const YamlValue* theme) {
  const YamlValue& v = value.untagged();
  BorderSides sides;
  if (v.is_mapping()) {
    auto s = parse_border_side(v, theme);
    sides = {s, s, s, s};
    return sides;
  }
  if (!v.is_sequence()) return std::nullopt;
  const auto& items = v.items();
  if (items.size() == 2 && items[0].untagged().is_mapping() && items[1].untagged().is_mapping()) {
    auto a = parse_border_side(items[0], theme);
    auto b = parse_border_side(items[1], theme);
    sides = {a, b, a, b};
    return sides;
  }
  for (std::size_t i = 0; i < 4 && i < items.size(); ++i) sides[i] = parse_border_side(items[i], theme);
  return sides;
}

namespace {

// The winner itself rather than a copy: a large table's edges point at their cells' sides.
const std::optional<BorderSide>& winning_side(const std::optional<BorderSide>& first,
                                              const std::optional<BorderSide>& second) {
  if (!first) return second;
  if (!second) return first;
  if (first->width != second->width) {
    if (std::isnan(first->width) || std::isnan(second->width)) return second;
    return first->width > second->width ? first : second;
  }
  return style_rank(second->style) > style_rank(first->style) ? second : first;
}

}  // namespace

std::optional<BorderSide> border_winner(const std::optional<BorderSide>& first,
                                        const std::optional<BorderSide>& second) {
  return winning_side(first, second);
}

BorderSides cell_border_sides(const PreparedTable& table, std::size_t k, const YamlValue* theme) {
  const BorderSide grid_line;
  const YamlValue& source = *table.cell_mappings[table.cells[k].index];
  std::optional<BorderSides> sides;
  const YamlValue* own = yaml_lookup(source, "border");
  // A null `border` is no border of the cell's own: the table style's or the grid
  // stands in. Four unfilled lines arrive as the explicit `{style: none}` instead.
  if (own && !own->untagged().is_null()) sides = parse_border(*own, theme);
  if (!sides && k < table.cell_styles.size() && table.cell_styles[k]) {
    if (const YamlValue* styled = yaml_lookup(*table.cell_styles[k], "border")) sides = parse_border(*styled, theme);
  }
  return sides.value_or(BorderSides{grid_line, grid_line, grid_line, grid_line});
}

std::vector<BorderSides> resolve_cell_borders(const PreparedTable& table, const YamlValue* theme) {
  std::vector<BorderSides> out;
  out.reserve(table.cells.size());
  for (std::size_t k = 0; k < table.cells.size(); ++k) out.push_back(cell_border_sides(table, k, theme));
  return out;
}

float table_left_allowance(const PreparedTable& table, const YamlValue* theme) {
  float allowance = 0;
  for (std::size_t k = 0; k < table.cells.size(); ++k) {
    if (table.cells[k].column == 0) allowance = std::max(allowance, half_width(cell_border_sides(table, k, theme)[3]));
  }
  return allowance;
}

SharedCellBorders shared_cell_borders(const PreparedTable& table, const YamlValue* theme) {
  SharedCellBorders out;
  out.of_cell.reserve(table.cells.size());
  for (std::size_t k = 0; k < table.cells.size(); ++k) {
    BorderSides sides = cell_border_sides(table, k, theme);
    // The last few distinct sets are looked at: neighbouring cells share theirs.
    std::size_t found = out.distinct.size();
    for (std::size_t back = 0; back < 8 && back < out.distinct.size(); ++back) {
      if (out.distinct[out.distinct.size() - 1 - back] == sides) {
        found = out.distinct.size() - 1 - back;
        break;
      }
    }
    if (found == out.distinct.size()) out.distinct.push_back(std::move(sides));
    out.of_cell.push_back(std::uint32_t(found));
  }
  return out;
}

void for_each_table_border(const PreparedTable& table, const SharedCellBorders& sides, float table_height,
                           double bounds_x, float scale, const std::function<void(const BorderPiece&)>& emit) {
  const std::size_t rows = table.rows, cols = table.columns;
  auto cell_at = [&](std::size_t r, std::size_t c) -> std::optional<std::size_t> {
    const GridSlot& s = table.grid[r][c];
    if (s.kind == GridSlot::Kind::free) return std::nullopt;
    return s.cell;
  };
  // horizontal[r][c]: the edge above row r over column c; vertical[c][r]: left of column c over row r.
  // Each points at the winning side in `sides` (null: no edge), a few bytes per cell of a
  // large table instead of a copy of the side.
  static const std::optional<BorderSide> none;
  auto side_of = [&](std::optional<std::size_t> cell, std::size_t which) -> const std::optional<BorderSide>& {
    return cell ? sides[*cell][which] : none;
  };
  auto pointer = [](const std::optional<BorderSide>& side) { return side ? &*side : nullptr; };
  std::vector<std::vector<const BorderSide*>> horizontal(rows + 1, std::vector<const BorderSide*>(cols));
  std::vector<std::vector<const BorderSide*>> vertical(cols + 1, std::vector<const BorderSide*>(rows));
  for (std::size_t r = 0; r <= rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      auto above = r > 0 ? cell_at(r - 1, c) : std::nullopt;
      auto below = r < rows ? cell_at(r, c) : std::nullopt;
      if (above && below && *above == *below) continue;
      horizontal[r][c] = pointer(winning_side(side_of(above, 2), side_of(below, 0)));
    }
  }
  for (std::size_t c = 0; c <= cols; ++c) {
    for (std::size_t r = 0; r < rows; ++r) {
      auto left = c > 0 ? cell_at(r, c - 1) : std::nullopt;
      auto right = c < cols ? cell_at(r, c) : std::nullopt;
      if (left && right && *left == *right) continue;
      vertical[c][r] = pointer(winning_side(side_of(left, 1), side_of(right, 3)));
    }
  }
  auto half_width = [](const BorderSide* s) { return s ? s->width / 2 : 0.0f; };
  auto vertical_half = [&](std::size_t c, std::size_t r_above_edge) {
    float e = 0;
    if (r_above_edge > 0) e = std::max(e, half_width(vertical[c][r_above_edge - 1]));
    if (r_above_edge < rows) e = std::max(e, half_width(vertical[c][r_above_edge]));
    return e;
  };
  auto horizontal_half = [&](std::size_t r, std::size_t c_right_of_edge) {
    float e = 0;
    if (c_right_of_edge > 0) e = std::max(e, half_width(horizontal[r][c_right_of_edge - 1]));
    if (c_right_of_edge < cols) e = std::max(e, half_width(horizontal[r][c_right_of_edge]));
    return e;
  };
  for (std::size_t r = 0; r <= rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      const auto& edge = horizontal[r][c];
      if (!edge) continue;
      const float w = edge->width;
      const float x0 = table.column_edges[c] - vertical_half(c, r);
      const float x1 = table.column_edges[c + 1] + vertical_half(c + 1, r);
      const float y = table.row_edges[r];
      const float t = r == 0 ? y : r == rows ? y - w : inner_band_top(y, w, table_height);
      if (edge->style == "dash" || edge->style == "dot") {
        emit({BorderPiece::Kind::line, *edge, x0, t + w / 2, x1, t + w / 2});
      } else {
        emit({BorderPiece::Kind::band, *edge, x0, t, x1, t + w});
      }
    }
  }
  for (std::size_t c = 0; c <= cols; ++c) {
    for (std::size_t r = 0; r < rows; ++r) {
      const auto& edge = vertical[c][r];
      if (!edge) continue;
      const float w = edge->width;
      const float y0 = table.row_edges[r] - horizontal_half(r, c);
      const float y1 = table.row_edges[r + 1] + horizontal_half(r + 1, c);
      const double page_x = bounds_x + static_cast<double>(table.column_edges[c]);
      const float x = static_cast<float>(std::ceil(static_cast<double>(scale) * page_x) / scale - bounds_x);
      if (edge->style == "dash" || edge->style == "dot") {
        emit({BorderPiece::Kind::line, *edge, x, y0, x, y1});
      } else {
        emit({BorderPiece::Kind::band, *edge, x - w / 2, y0, x + w / 2, y1});
      }
    }
  }
}

std::vector<BorderPiece> plan_table_borders(const PreparedTable& table, const std::vector<BorderSides>& sides,
                                            float table_height, double bounds_x, float scale) {
  SharedCellBorders shared{sides, {}};
  for (std::size_t k = 0; k < sides.size(); ++k) shared.of_cell.push_back(std::uint32_t(k));
  std::vector<BorderPiece> out;
  for_each_table_border(table, shared, table_height, bounds_x, scale,
                        [&](const BorderPiece& piece) { out.push_back(piece); });
  return out;
}

void draw_table_grid(Canvas& canvas, const YamlValue& element, const PreparedTable& table, const YamlValue* theme,
                     const Transform& transform, float scale, const CellImageLoader& load_image) {
  const Bounds bounds = read_bounds(element);
  const float w = static_cast<float>(bounds.width);
  // Rows that grew for their text take the table down with them.
  const float h = table.row_edges.empty() ? static_cast<float>(bounds.height) : table.row_edges.back();
  const SharedCellBorders sides = shared_cell_borders(table, theme);
  float allowance = 0;
  for (std::size_t k = 0; k < table.cells.size(); ++k) {
    if (table.cells[k].column == 0) allowance = std::max(allowance, half_width(sides[k][3]));
  }
  if (const YamlValue* fill = yaml_get_mapping(element, "fill")) {
    if (auto paint = parse_fill_paint(*fill, theme, false, w, h)) {
      Path box;
      box.add_rect({-allowance, 0, w, h});
      canvas.fill_path(box, *paint, FillRule::NonZero, transform, nullptr);
    }
  }
  for (std::size_t k = 0; k < table.cells.size(); ++k) {
    const TableCell& cell = table.cells[k];
    const YamlValue& source = *table.cell_mappings[cell.index];
    const YamlValue* fill = yaml_get_mapping(source, "fill");
    if (!fill && table.cell_styles[k]) fill = yaml_get_mapping(*table.cell_styles[k], "fill");
    if (!fill) continue;
    const float x = table.column_edges[cell.column];
    const float y = table.row_edges[cell.row];
    const float cw = table.cell_right(cell) - x;
    const float ch = table.cell_bottom(cell) - y;
    if (!std::isfinite(cw) || !std::isfinite(ch) || cw < 0 || ch < 0) continue;
    const Transform cell_transform = transform * Transform::translate(x - allowance, y);
    if (!meets_canvas(canvas, cell_transform, 0, 0, cw, ch, 0)) continue;
    const std::string* type = yaml_get_str(*fill, "type");
    const std::string* gradient_kind = yaml_get_str(*fill, "gradientType");
    std::optional<Paint> paint;
    if (type && *type == "gradient" && gradient_kind && *gradient_kind == "radial") {
      // Stops that do not read leave the cell unfilled: no other kind stands in.
      paint = centred_radial_paint(*fill, theme, cw, ch);
      if (!paint) continue;
    } else {
      paint = parse_fill_paint(*fill, theme, false, cw, ch);
    }
    if (paint) {
      Path box;
      box.add_rect({0, 0, cw, ch});
      canvas.fill_path(box, *paint, FillRule::NonZero, cell_transform, nullptr);
    } else if (auto image = read_image_fill(*fill)) {
      fill_cell_image(canvas, *image, load_image, cw, ch, cell_transform, scale);
    }
  }
  // Drawn as planned: a large table's pieces are never all held at once.
  for_each_table_border(table, sides, h, bounds.x, scale, [&](const BorderPiece& piece) {
    if (piece.kind == BorderPiece::Kind::line) {
      stroke_line(canvas, transform, piece);
    } else {
      fill_band(canvas, transform, piece);
    }
  });
}

}  // namespace pptd::render
