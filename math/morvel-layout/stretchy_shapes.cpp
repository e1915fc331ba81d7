#include "morvel-layout/stretchy_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "morvel-layout/svg_path.hpp"

namespace morvel {

std::optional<std::pair<std::vector<PathCommand>, double>> stretchy_shape(std::string_view label, double w) {
  const auto data = stretchy_data(label);
  if (!data || data->pieces.empty() || data->pieces.size() > 3) return std::nullopt;
  const int hv = data->view_box_height;
  const double oy = hv / 2.0, y0 = -hv / 2000.0, y1 = hv / 2000.0;
  const auto piece = [&](std::size_t i, double ox) { return piece_path(data->pieces[i], 0.001, oy, ox); };
  std::vector<PathCommand> out;
  switch (data->pieces.size()) {
    case 1: {
      const auto p = piece(0, data->align == StretchyAlign::x_max ? w - 400 : 0);
      if (!p) return std::nullopt;
      out = clip_path(*p, 0, w, y0, y1);
      break;
    }
    case 2: {
      const auto left = piece(0, 0), right = piece(1, w - 400);
      if (!left || !right) return std::nullopt;
      if (data->pieces[0] == "leftmapsto" && data->pieces[1] == "rightarrow") {
        out = clip_path(*left, 0, 0.04, y0, y1);
        const double m = std::max(w - 400, 0.04);
        const double ya = (241 - hv / 2.0) / 1000, yb = (281 - hv / 2.0) / 1000;
        out.insert(out.end(), {PathCommand::move(0, ya), PathCommand::line(m, ya), PathCommand::line(m, yb),
                               PathCommand::line(0, yb), PathCommand::closed()});
        append_path(out, clip_path(*right, 0, w, y0, y1));
      } else {
        out = clip_path(*left, 0, w / 2, y0, y1);
        append_path(out, clip_path(*right, w / 2, w, y0, y1));
      }
      break;
    }
    default: {
      const auto left = piece(0, 0), mid = piece(1, w / 2 - 200), right = piece(2, w - 400);
      if (!left || !mid || !right) return std::nullopt;
      std::string_view bare = label;
      while (!bare.empty() && bare.front() == '\\') bare.remove_prefix(1);
      const bool brace = bare == "overbrace" || bare == "underbrace";
      out = clip_path(*left, 0, brace ? 0.251 * w : w, y0, y1);
      append_path(out, clip_path(*mid, brace ? 0.25 * w : 0, brace ? 0.75 * w : w, y0, y1));
      append_path(out, clip_path(*right, brace ? 0.749 * w : 0, w, y0, y1));
      break;
    }
  }
  return std::make_pair(std::move(out), hv / 1000.0);
}

LayoutBox tall_bar(bool double_bar, bool exact_height, double x, const LayoutOptions& options) {
  const auto m = char_metrics(7, double_bar ? 0x2225 : 0x2223);
  const double c = m ? m->height + m->depth : 0.5;
  const double height = exact_height ? std::max(x, 0.0) : c * (2 + std::max(std::ceil((x - 2 * c) / c), 0.0));
  const double e = std::max(height / 2 - font_params(options.style).axisHeight, 0.0);
  // The outline's ends take 1200 units; the extension makes up the rest (of
  // whole units, or of the exact height, so a \big bar is not stretched).
  const long g = exact_height ? std::lround(std::max(height * 1000 - 1200, 0.0))
                              : std::lround(std::max(height - 2 * c, 0.0) * 1000);
  const auto bar = [g](int a, int b) {
    const std::string gs = std::to_string(g), ng = std::to_string(-g);
    const std::string as = std::to_string(a), bs = std::to_string(b);
    return "M" + as + " 15 v585 v" + gs + " v585 c2.667,10,9.667,15,21,15 c10,0,16.667,-5,20,-15 v-585 v" + ng +
           " v-585 c-2.667,-10,-9.667,-15,-21,-15 c-10,0,-16.667,5,-20,15z M" + bs + " 15 H" + as + " v585 v" + gs +
           " v585 h43z";
  };
  std::string text = bar(145, 188);
  if (double_bar) text += " " + bar(367, 410);
  std::vector<PathCommand> path = parse_svg_path(text);
  scale_path_units(path);
  // The outline is 1200 + g units long while the box is whole units tall;
  // fitting it by its own length makes the bar fill its box instead of
  // hanging 0.8 em short from the top.
  fit_path_height(path, static_cast<int>(1200 + g), height - e, e);
  return make_box(boxes::Path{std::move(path), true}, double_bar ? 0.556 : 0.333, height - e, e, options.color);
}

}  // namespace morvel
