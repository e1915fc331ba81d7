#include "morvel-layout/layout_box.hpp"

#include <algorithm>

namespace morvel {

namespace {
constexpr MathStyle kText[8] = {0, 1, 2, 3, 2, 3, 2, 3};
constexpr MathStyle kCramp[8] = {1, 1, 3, 3, 5, 5, 7, 7};
constexpr MathStyle kSup[8] = {4, 5, 4, 5, 6, 7, 6, 7};
constexpr MathStyle kSub[8] = {5, 5, 5, 5, 7, 7, 7, 7};
constexpr MathStyle kNum[8] = {2, 3, 4, 5, 6, 7, 6, 7};
constexpr MathStyle kDen[8] = {3, 3, 5, 5, 7, 7, 7, 7};
constexpr MathStyle kRoot[8] = {6, 7, 6, 7, 6, 7, 6, 7};

MathStyle at(const MathStyle (&table)[8], MathStyle s) { return table[s & 7]; }
}  // namespace

std::uint8_t style_size_index(MathStyle s) { return static_cast<std::uint8_t>((s & 7) < 4 ? 0 : (s & 7) < 6 ? 1 : 2); }
double style_multiplier(MathStyle s) {
  switch (style_size_index(s)) {
    case 0: return 1.0;
    case 1: return 0.7;
    default: return 0.5;
  }
}
bool is_display_style(MathStyle s) { return (s & 7) < 2; }
bool is_script_style(MathStyle s) { return (s & 7) >= 4; }
MathStyle style_text(MathStyle s) { return at(kText, s); }
MathStyle style_cramp(MathStyle s) { return at(kCramp, s); }
MathStyle style_sup(MathStyle s) { return at(kSup, s); }
MathStyle style_sub(MathStyle s) { return at(kSub, s); }
MathStyle style_numerator(MathStyle s) { return at(kNum, s); }
MathStyle style_denominator(MathStyle s) { return at(kDen, s); }
MathStyle style_root_index(MathStyle s) { return at(kRoot, s); }

int PathCommand::coordinate_count() const {
  switch (tag) {
    case move_to:
    case line_to: return 2;
    case cubic_to: return 6;
    case quad_to: return 4;
    case close: return 0;
  }
  return 0;
}

bool PathCommand::operator==(const PathCommand& o) const {
  if (tag != o.tag) return false;
  for (int i = 0; i < coordinate_count(); ++i)
    if (v[i] != o.v[i]) return false;
  return true;
}

OptBox::OptBox(LayoutBox&& b) : p_(std::make_shared<LayoutBox>(std::move(b))) {}
OptBox::OptBox(const OptBox& o) : p_(o.p_ ? std::make_shared<LayoutBox>(*o.p_) : nullptr) {}
OptBox& OptBox::operator=(const OptBox& o) {
  if (this != &o) p_ = o.p_ ? std::make_shared<LayoutBox>(*o.p_) : nullptr;
  return *this;
}
OptBox::~OptBox() = default;

LayoutBox empty_box() { return LayoutBox{}; }

LayoutBox kern_box(double width) { return LayoutBox{boxes::Kern{}, width, 0, 0, kBlack}; }

LayoutBox glyph_box(std::uint32_t cp, FontId font, double w, double h, double d, Color c) {
  return LayoutBox{boxes::Glyph{cp, font}, w, h, d, c};
}

LayoutBox make_box(BoxData data, double w, double h, double d, Color c) {
  return LayoutBox{std::move(data), w, h, d, c};
}

LayoutBox hbox_of(std::vector<LayoutBox> children) {
  double w = 0, h = 0, d = 0;
  for (const auto& c : children) {
    w += c.width;
    h = std::max(h, c.height);
    d = std::max(d, c.depth);
  }
  return LayoutBox{boxes::HBox{std::move(children)}, w, h, d, kBlack};
}

LayoutBox scaled_box(LayoutBox body, double factor, Color c) {
  const double w = body.width * factor, h = body.height * factor, d = body.depth * factor;
  return LayoutBox{boxes::Scaled{OptBox(std::move(body)), factor}, w, h, d, c};
}

}  // namespace morvel
