#include "pptd_core/render/image_recolor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"

namespace pptd::render {
namespace {

float number_or(const YamlValue& m, const char* key, float fallback) {
  auto v = yaml_as_f64(yaml_lookup(m, key));
  return v && std::isfinite(*v) ? float(*v) : fallback;
}

float luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

}  // namespace

std::vector<RecolorStep> read_recolor(const YamlValue& owner, const YamlValue* theme) {
  std::vector<RecolorStep> out;
  const auto* items = yaml_get_seq(owner, "recolor");
  if (!items) return out;
  for (const YamlValue& item : *items) {
    const std::string* type = yaml_get_str(item, "type");
    if (!type) continue;
    RecolorStep s;
    auto color = [&](const char* key) -> std::optional<Color> {
      const std::string* t = yaml_get_str(item, key);
      return t ? parse_color(*t, theme) : std::nullopt;
    };
    if (*type == "colorChange" || *type == "duotone") {
      auto c1 = color(*type == "duotone" ? "dark" : "from");
      auto c2 = color(*type == "duotone" ? "light" : "to");
      if (!c1 || !c2) continue;
      s.kind = *type == "duotone" ? RecolorStep::Kind::Duotone : RecolorStep::Kind::ColorChange;
      s.first = *c1;
      s.second = *c2;
    } else if (*type == "grayscale") {
      s.kind = RecolorStep::Kind::Grayscale;
    } else if (*type == "biLevel") {
      s.kind = RecolorStep::Kind::BiLevel;
      s.a = std::clamp(number_or(item, "threshold", 0.5f), 0.0f, 1.0f);
    } else if (*type == "luminance") {
      s.kind = RecolorStep::Kind::Luminance;
      s.a = std::clamp(number_or(item, "brightness", 0), -1.0f, 1.0f);
      s.b = std::clamp(number_or(item, "contrast", 0), -1.0f, 1.0f);
    } else {
      continue;
    }
    out.push_back(s);
  }
  return out;
}

std::string recolor_key(const std::vector<RecolorStep>& steps) {
  std::string key;
  for (const RecolorStep& s : steps) {
    const float v[] = {float(int(s.kind)), s.first.r, s.first.g, s.first.b, s.first.a, s.second.r,
                       s.second.g, s.second.b, s.second.a, s.a, s.b};
    key.append(reinterpret_cast<const char*>(v), sizeof v);
  }
  return key;
}

void apply_recolor(Pixmap& image, const std::vector<RecolorStep>& steps) {
  if (steps.empty()) return;
  std::uint32_t* w = image.words();
  const std::size_t n = std::size_t(image.width()) * image.height();
  for (std::size_t i = 0; i < n; ++i) {
    const Rgba8 p = unpack_pixel(w[i]);
    if (p.a == 0) continue;
    const float alpha = p.a / 255.0f;
    float r = p.r / 255.0f / alpha, g = p.g / 255.0f / alpha, b = p.b / 255.0f / alpha, a = alpha;
    for (const RecolorStep& s : steps) {
      switch (s.kind) {
        case RecolorStep::Kind::ColorChange: {
          // Within a step of 8-bit rounding and mild compression noise of the colour.
          constexpr float kNear = 4.5f / 255;
          if (std::fabs(r - s.first.r) <= kNear && std::fabs(g - s.first.g) <= kNear &&
              std::fabs(b - s.first.b) <= kNear) {
            r = s.second.r, g = s.second.g, b = s.second.b;
            a *= s.second.a;
          }
          break;
        }
        case RecolorStep::Kind::Duotone: {
          const float t = std::clamp(luma(r, g, b), 0.0f, 1.0f);
          r = s.first.r + (s.second.r - s.first.r) * t;
          g = s.first.g + (s.second.g - s.first.g) * t;
          b = s.first.b + (s.second.b - s.first.b) * t;
          break;
        }
        case RecolorStep::Kind::Grayscale:
          r = g = b = luma(r, g, b);
          break;
        case RecolorStep::Kind::BiLevel:
          r = g = b = luma(r, g, b) >= s.a ? 1.0f : 0.0f;
          break;
        case RecolorStep::Kind::Luminance: {
          // Contrast stretches or flattens about the middle grey, brightness shifts.
          const float k = s.b >= 0 ? 1 / std::max(1 - s.b, 1e-3f) : 1 + s.b;
          auto f = [&](float c) { return (c - 0.5f) * k + 0.5f + s.a; };
          r = f(r), g = f(g), b = f(b);
          break;
        }
      }
    }
    auto byte = [](float c) { return std::uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); };
    const float pa = std::clamp(a, 0.0f, 1.0f);
    w[i] = pack_pixel({byte(r * pa), byte(g * pa), byte(b * pa), byte(pa)});
  }
}

}  // namespace pptd::render
