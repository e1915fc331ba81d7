#include "pptd_core/render/chart/chart_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "pptd_core/render/chart/system_font.hpp"


namespace pptd::render::chart {

namespace {

constexpr std::array<std::string_view, 25> kCjkFamilyKeywords = {
    "pingfang", "songti",     "heiti",     "hiragino",        "yahei",     "simhei",    "simsun",
    "kaiti",    "fangsong",   "yuanti",    "noto",            "sourcehan", "source han", "misans",
    "smiley",   "zcool",      "alimama",   "lxgw",            "apple sd gothic", "yu gothic", "yu mincho",
    "cjk",      "wenquanyi",  "sarasa",    "更纱"};
constexpr std::string_view kCjkFallbackFamily = "PingFang SC";
// The family that serves when the system face is not loaded.
constexpr std::string_view kSystemFamilyStandBy = ".SF NS";

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// Maximal runs all CJK or all not CJK, in order.
std::vector<std::pair<std::string, bool>> split_by_script(std::string_view text) {
  std::vector<std::pair<std::string, bool>> runs;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const bool cjk = is_cjk_scalar(next_scalar(text, i));
    if (runs.empty() || runs.back().second != cjk) runs.push_back({{}, cjk});
    runs.back().first.append(text.substr(start, i - start));
  }
  return runs;
}

std::uint32_t pack_argb(const Color& c) {
  auto byte = [](float v) {
    const float r = std::round(v * 255.0f);
    return std::uint32_t(std::clamp(std::isnan(r) ? 0.0f : r, 0.0f, 255.0f));
  };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

}  // namespace

bool is_cjk_scalar(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x20000 && c <= 0x2FA1F);
}

char32_t next_scalar(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + std::size_t(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
  i += std::size_t(len);
  return c;
}

float ShapedChartText::widest() const {
  float w = 0;
  for (float l : line_widths) {
    if (std::isfinite(l)) w = std::max(w, l);
  }
  return w;
}

bool is_cjk_family_name(std::string_view family) {
  const std::string lower = lower_ascii(family);
  return std::any_of(kCjkFamilyKeywords.begin(), kCjkFamilyKeywords.end(),
                     [&](std::string_view k) { return lower.find(k) != std::string::npos; });
}

ChartTextAttrs text_attrs_for_family(RenderContext& context, const ChartTextStyle& style, std::string_view family) {
  ChartTextAttrs attrs;
  attrs.family = resolve_font_family_cached(context, family);
  if (style.bold) {
    const std::string lower = lower_ascii(attrs.family);
    attrs.weight = lower.starts_with(".sf n") || lower.starts_with("pingfang") ? 600 : 700;
  }
  attrs.argb = pack_argb(style.color);
  return attrs;
}

std::vector<ChartTextRun> chart_text_runs(RenderContext& context, std::string_view text,
                                          const ChartTextStyle& style) {
  std::vector<ChartTextRun> runs;
  std::string latin = style.family.latin;
  std::string ea = style.family.ea;
  if (!style.family.split()) {
    if (latin == kDefaultChartFamily && !load_chart_system_font(context)) latin = std::string(kSystemFamilyStandBy);
    if (is_cjk_family_name(latin)) {
      runs.push_back({std::string(text), text_attrs_for_family(context, style, latin)});
      return runs;
    }
    ea = std::string(kCjkFallbackFamily);
  }
  const ChartTextAttrs latin_attrs = text_attrs_for_family(context, style, latin);
  const ChartTextAttrs ea_attrs = text_attrs_for_family(context, style, ea);
  for (auto& [piece, cjk] : split_by_script(text)) runs.push_back({std::move(piece), cjk ? ea_attrs : latin_attrs});
  return runs;
}

const ShapedChartText& ChartText::layout(const std::vector<ChartTextRun>& runs, float px) {
  auto key = std::pair{runs, px};
  auto it = cache_.find(key);
  if (it == cache_.end()) it = cache_.emplace(std::move(key), engine_.shape(runs, px)).first;
  return it->second;
}

float ChartText::measure(std::string_view text, const ChartTextStyle& style) {
  if (text.empty()) return 0;
  const float scale = context_.scale;
  return layout(chart_text_runs(context_, text, style), style.size * scale).widest() / scale;
}

void ChartText::draw_turned(Canvas& layer, const Transform& chart_to_layer, std::string_view text,
                            const ChartTextStyle& style, float x, float y, float degrees) {
  if (text.empty()) return;
  const float scale = context_.scale;
  const float px = style.size * scale;
  const auto runs = chart_text_runs(context_, text, style);
  const ShapedChartText& shaped = layout(runs, px);
  const float w = shaped.widest() / scale;
  const Transform to_layer = chart_to_layer * Transform::translate(x, y) *
                             Transform::rotate(degrees * 0.017453292f) *
                             Transform::translate(-w / 2, -style.size / 2) * Transform::scale(1 / scale, 1 / scale);
  engine_.paint(layer, shaped, runs, px, to_layer);
}

void ChartText::draw(Canvas& layer, const Transform& chart_to_layer, std::string_view text,
                     const ChartTextStyle& style, HAlign h, VAlign v, float x, float y) {
  if (text.empty()) return;
  const float scale = context_.scale;
  const float px = style.size * scale;
  const auto runs = chart_text_runs(context_, text, style);
  const ShapedChartText& shaped = layout(runs, px);
  const float w = shaped.widest();
  if (h == HAlign::Center) x -= 0.5f * w / scale;
  if (h == HAlign::Right) x -= w / scale;
  if (v == VAlign::Middle) y = y - 0.5f * style.size + 0.035f * style.size;
  if (v == VAlign::Bottom) y -= style.size;
  const Transform to_layer =
      chart_to_layer * Transform::translate(x, y) * Transform::scale(1 / scale, 1 / scale);
  engine_.paint(layer, shaped, runs, px, to_layer);
}

void ChartText::draw_rotated(Canvas& layer, const Transform& chart_to_layer, std::string_view text,
                             const ChartTextStyle& style, bool left_side, float x, float y) {
  if (text.empty()) return;
  const float scale = context_.scale;
  const float px = style.size * scale;
  const auto runs = chart_text_runs(context_, text, style);
  const ShapedChartText& shaped = layout(runs, px);
  const float w = shaped.widest();
  // A quarter turn counter-clockwise on the page: the text's x runs up the chart.
  const Transform quarter_turn{0, -1, 1, 0, 0, 0};
  const Transform to_layer = chart_to_layer * Transform::translate(x, y) * quarter_turn *
                             Transform::translate(-0.5f * w / scale, left_side ? -style.size : 0.0f) *
                             Transform::scale(1 / scale, 1 / scale);
  engine_.paint(layer, shaped, runs, px, to_layer);
}

}  // namespace pptd::render::chart
