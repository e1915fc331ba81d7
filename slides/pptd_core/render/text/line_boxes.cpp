#include "pptd_core/render/text/line_boxes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pptd_core/render/text/line_breaking.hpp"

namespace pptd::render {
namespace {

struct Box {
  FaceId face;
  float size;
  float line_height;
  std::uint16_t weight;
  bool operator==(const Box&) const = default;
};

std::string triple(float size, float line_height, std::uint16_t weight) {
  return "(" + debug_float(size) + ", " + debug_float(line_height) + ", " + std::to_string(weight) + ")";
}

std::string fixed2(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", double(v));
  return buf;
}

}  // namespace

std::optional<FaceId> strut_face(const ParagraphStrut& strut) {
  if (strut.face_file == 0 && strut.face_index == 0) return std::nullopt;
  return strut.face_file - 1;
}

ParagraphStrut make_strut(std::uint64_t paragraph, FaceId face, float size, float line_height, std::uint16_t weight) {
  return {paragraph, face + 1, 0, size, line_height, weight};
}

BoxSides line_box_sides(FontSystem& fonts, FaceId face, float z, float h) {
  float a = z, d = 0;
  if (auto m = fonts.metrics(face)) {
    const float upem = std::max(m->units_per_em, 1.0f);
    a = float(std::round(double(z) * m->ascender / upem));
    d = float(std::round(double(z) * -m->descender / upem));
  }
  const float H = std::trunc(h * 64.0f) / 64.0f;
  const float L = H - (a + d);
  const float half = std::floor(L * 0.5f);
  return {a + half, d + (L - half)};
}

float build_line_boxes(FontSystem& fonts, TextGroup& group, const TextBuffer& buffer, bool valign_middle) {
  group.line_boxes.clear();
  const auto& lines = buffer.layout_lines();
  auto engine_height = [&]() {
    float h = 0;
    for (const LayoutLine& l : lines) h = std::max(h, l.top + l.height);
    return h;
  };
  if (env_switch_set("PPTD_BLINK_OFF")) return engine_height();
  const bool debug = env_switch_set("PPTD_BLINK_DEBUG");
  std::vector<LineBox> boxes;
  bool all_degenerate = true;
  const bool struts_sorted =
      std::is_sorted(group.paragraph_struts.begin(), group.paragraph_struts.end(),
                     [](const ParagraphStrut& a, const ParagraphStrut& b) { return a.paragraph < b.paragraph; });
  float top = 0;
  for (const LayoutLine& line : lines) {
    std::vector<Box> line_boxes;
    for (const auto& [face, style] : line_faces(line)) {
      const GlyphStyle& st = line.styles[style];
      const Box b{face, st.font_size, st.line_height.value_or(line.height), st.weight};
      if (std::find(line_boxes.begin(), line_boxes.end(), b) == line_boxes.end()) line_boxes.push_back(b);
    }
    const ParagraphStrut* strut = nullptr;
    // Struts come in paragraph order, one per line of a rewrapped text: the line's are
    // found by halving rather than by a walk over all of them.
    auto it = group.paragraph_struts.begin();
    if (struts_sorted)
      it = std::lower_bound(it, group.paragraph_struts.end(), std::uint64_t(line.line_index),
                            [](const ParagraphStrut& s, std::uint64_t p) { return s.paragraph < p; });
    for (; it != group.paragraph_struts.end(); ++it) {
      if (struts_sorted && it->paragraph != line.line_index) break;
      if (it->paragraph == line.line_index && strut_face(*it)) {
        strut = &*it;
        break;
      }
    }
    bool degenerate = strut != nullptr;
    if (strut) {
      for (const Box& b : line_boxes)
        if (b.face != *strut_face(*strut) || b.weight != strut->weight || b.size != strut->font_size) degenerate = false;
    }
    if (!degenerate) all_degenerate = false;
    if (debug) {
      std::string out = "  blink line=" + std::to_string(line.line_index) + " degenerate=" + (degenerate ? "true" : "false") +
                        " strut=" + (strut ? "Some(" + triple(strut->font_size, strut->line_height, strut->weight) + ")" : "None") +
                        " boxes=[";
      for (std::size_t i = 0; i < line_boxes.size(); ++i)
        out += (i ? ", " : "") + triple(line_boxes[i].size, line_boxes[i].line_height, line_boxes[i].weight);
      out += "]\n";
      std::fwrite(out.data(), 1, out.size(), stderr);
    }
    std::optional<float> A, D;
    if (strut) {
      const BoxSides s = line_box_sides(fonts, *strut_face(*strut), strut->font_size, strut->line_height);
      A = s.ascent;
      D = s.descent;
    }
    for (const Box& b : line_boxes) {
      if (b.face == kNoFace) break;
      const BoxSides s = line_box_sides(fonts, b.face, b.size, b.line_height);
      A = std::max(A.value_or(s.ascent), s.ascent);
      D = std::max(D.value_or(s.descent), s.descent);
    }
    if (!A && !D) {
      D = 0.0f;
      A = line.height;
    }
    const float a = A.value_or(0), d = D.value_or(0);
    boxes.push_back({top + a - line.baseline, top, a + d});
    top += a + d;
  }
  bool accept = true;
  if (lines.empty() || all_degenerate) {
    float m = 0;
    for (const LineBox& b : boxes) m = std::max(m, std::fabs(b.dy));
    const std::size_t n = boxes.size();
    accept = env_switch_set("PPTD_BLINK_NO_HEURISTIC") || (n == 1 && !valign_middle) || (n == 2 && m >= 0.4f) ||
             env_switch_set("PPTD_BLINK_DY_HEURISTIC_OFF");
  }
  if (accept && !boxes.empty()) {
    if (debug) {
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::string out = "  blink line=" + std::to_string(i) + " dy=" + fixed2(boxes[i].dy) +
                                " top=" + fixed2(boxes[i].top) + " h=" + fixed2(boxes[i].height) + "\n";
        std::fwrite(out.data(), 1, out.size(), stderr);
      }
    }
    group.line_boxes = std::move(boxes);
    return group.line_boxes.back().top + group.line_boxes.back().height;
  }
  return engine_height();
}

}  // namespace pptd::render
