#pragma once
// Table drawing: the table fill, cell fills and the grid borders, each shared
// edge resolved from the two cell sides that meet on it and drawn once.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/color.hpp"
#include "pptd_core/render/table_layout.hpp"

namespace pptd::render {

struct BorderSide {
  std::string style = "solid";
  Color color{0, 0, 0, 1};
  float width = 1;
  bool operator==(const BorderSide&) const = default;
};

// Top, right, bottom, left.
using BorderSides = std::array<std::optional<BorderSide>, 4>;

std::optional<BorderSide> parse_border_side(const YamlValue& value, const YamlValue* theme);
// None when the value is not a border at all (the next source is tried); four
// absent sides is an explicit "no border".
std::optional<BorderSides> parse_border(const YamlValue& value, const YamlValue* theme);

// The side that is drawn where `first` (upper or left) meets `second`.
std::optional<BorderSide> border_winner(const std::optional<BorderSide>& first, const std::optional<BorderSide>& second);

// One border piece in layout units of the table: a band filled as an
// axis-aligned box, or a dashed or dotted line stroked along its middle.
struct BorderPiece {
  enum class Kind { band, line };
  Kind kind = Kind::band;
  BorderSide side;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // band: corners; line: end points
};

// Every border piece of the table in drawing order: horizontal edges, then
// vertical ones. `bounds_x` and `scale` place vertical bands on whole page pixels.
std::vector<BorderPiece> plan_table_borders(const PreparedTable& table, const std::vector<BorderSides>& sides,
                                            float table_height, double bounds_x, float scale);
// Sides of every cell as resolve_cell_borders gives them, each distinct set held once:
// the cells of a large table mostly share theirs.
struct SharedCellBorders {
  std::vector<BorderSides> distinct;
  std::vector<std::uint32_t> of_cell;  // per cell, into `distinct`
  const BorderSides& operator[](std::size_t cell) const { return distinct[of_cell[cell]]; }
};
SharedCellBorders shared_cell_borders(const PreparedTable& table, const YamlValue* theme);

// The pieces plan_table_borders lists, in the same order, handed over one at a time as
// they are planned.
void for_each_table_border(const PreparedTable& table, const SharedCellBorders& sides, float table_height,
                           double bounds_x, float scale, const std::function<void(const BorderPiece&)>& emit);

// Sides of every cell: its own `border` (null: explicitly none), else the
// table style's, else a 1-unit solid black grid.
std::vector<BorderSides> resolve_cell_borders(const PreparedTable& table, const YamlValue* theme);
// The sides of one cell of `table.cells`.
BorderSides cell_border_sides(const PreparedTable& table, std::size_t k, const YamlValue* theme);
// The greatest half width of the left sides of the first column's cells.
float table_left_allowance(const PreparedTable& table, const YamlValue* theme);

// The decoded image of a cell's image fill, or null when it cannot be had.
using CellImageLoader = std::function<std::shared_ptr<const Pixmap>(const std::string& src)>;

// Draws the table fill, the cell fills and the borders with T = the element
// transform that maps table layout units into the layer. Image fills need
// `load_image`; without it such cells stay unfilled.
void draw_table_grid(Canvas& canvas, const YamlValue& element, const PreparedTable& table, const YamlValue* theme,
                     const Transform& transform, float scale, const CellImageLoader& load_image = {});

}  // namespace pptd::render
