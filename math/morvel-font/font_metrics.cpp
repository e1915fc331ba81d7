#include "morvel-font/font_metrics.hpp"

#include <cstddef>

#include "morvel-font/font_metrics_data.hpp"

namespace morvel {
namespace {

constexpr FontParams kTextParams = {
    0.25, 0, 0, 0, 0.431, 1.0, 0, 0.677, 0.394, 0.444, 0.686, 0.345,
    0.413, 0.363, 0.289, 0.15, 0.247, 0.386, 0.05, 2.39, 1.01, 0.25,
    0.04, 0.111, 0.166, 0.2, 0.6, 0.1, 0.04, 10.0, 0.2, 0.04, 0.3, 0.04,
};
constexpr FontParams kScriptParams = {
    0.25, 0, 0, 0, 0.431, 1.171, 0, 0.732, 0.384, 0.471, 0.752, 0.344,
    0.503, 0.431, 0.286, 0.143, 0.286, 0.353, 0.071, 1.7, 1.157, 0.25,
    0.049, 0.111, 0.166, 0.2, 0.611, 0.143, 0.04, 10.0, 0.2, 0.04, 0.3, 0.04,
};
constexpr FontParams kScriptScriptParams = {
    0.25, 0, 0, 0, 0.431, 1.472, 0, 0.925, 0.387, 0.504, 1.025, 0.532,
    0.504, 0.404, 0.294, 0.2, 0.4, 0.494, 0.1, 1.98, 1.42, 0.25,
    0.049, 0.111, 0.166, 0.2, 0.611, 0.143, 0.04, 10.0, 0.2, 0.04, 0.3, 0.04,
};

constexpr const FontParams* kParamsByStyle[8] = {
    &kTextParams,   &kTextParams,   &kTextParams,         &kTextParams,
    &kScriptParams, &kScriptParams, &kScriptScriptParams, &kScriptScriptParams,
};

}  // namespace

std::optional<CharMetrics> char_metrics(FontId font, std::uint32_t code_point) {
  if (font >= kKatexFaceCount) return std::nullopt;
  const std::span<const MetricRecord> table = kFaceMetrics[font];
  if (table.empty()) return std::nullopt;
  // Halve the range, keeping the upper half while the middle is not above the key.
  std::size_t lo = 0;
  std::size_t hi = table.size();
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (table[mid].code_point <= code_point)
      lo = mid;
    else
      hi = mid;
  }
  const MetricRecord& r = table[lo];
  if (r.code_point != code_point) return std::nullopt;
  return CharMetrics{r.depth, r.height, r.italic, r.skew, r.width};
}

const FontParams& font_params(std::uint8_t style) {
  return style < 8 ? *kParamsByStyle[style] : kTextParams;
}

double size_to_em(double n, std::string_view unit, std::uint8_t style) {
  if (unit.size() != 2) return n;
  const FontParams& r = font_params(style);
  if (unit == "em") return n;
  if (unit == "ex") return n * r.xHeight;
  if (unit == "mu") return n * r.quad / 18;
  if (unit == "pt") return n / r.ptPerEm;
  if (unit == "mm") return n * 7227 / 2540 / r.ptPerEm;
  if (unit == "cm") return n * 7227 / 254 / r.ptPerEm;
  if (unit == "in") return n * 72.27 / r.ptPerEm;
  // A pixel is a big point, as TeX engines take it.
  if (unit == "bp" || unit == "px") return n * 803 / 800 / r.ptPerEm;
  if (unit == "pc") return n * 12 / r.ptPerEm;
  if (unit == "dd") return n * 1238 / 1157 / r.ptPerEm;
  if (unit == "cc") return n * 14856 / 1157 / r.ptPerEm;
  if (unit == "nd") return n * 685 / 642 / r.ptPerEm;
  if (unit == "nc") return n * 1370 / 107 / r.ptPerEm;
  if (unit == "sp") return n / 65536 / r.ptPerEm;
  return n;
}

}  // namespace morvel
