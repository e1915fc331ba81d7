#include "pptd_core/render/image_recolor.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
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

namespace {

std::uint8_t to_byte(float c) { return std::uint8_t(std::clamp(c, 0.0f, 1.0f) * 255 + 0.5f); }

// A step on straight 8-bit channels, its colour arithmetic done once into tables.
struct ByteStep {
  RecolorStep::Kind kind;
  std::uint8_t from[3] = {}, to[4] = {};
  std::uint8_t threshold = 128;
  std::array<std::array<std::uint8_t, 3>, 256> tone{};  // duotone colour by luma
  std::array<std::uint8_t, 256> curve{};                 // brightness and contrast
};

ByteStep prepare(const RecolorStep& s) {
  ByteStep b{s.kind};
  switch (s.kind) {
    case RecolorStep::Kind::ColorChange:
      b.from[0] = to_byte(s.first.r), b.from[1] = to_byte(s.first.g), b.from[2] = to_byte(s.first.b);
      b.to[0] = to_byte(s.second.r), b.to[1] = to_byte(s.second.g), b.to[2] = to_byte(s.second.b);
      b.to[3] = to_byte(s.second.a);
      break;
    case RecolorStep::Kind::Duotone:
      for (int v = 0; v < 256; ++v) {
        const float t = v / 255.0f;
        b.tone[std::size_t(v)] = {to_byte(s.first.r + (s.second.r - s.first.r) * t),
                                  to_byte(s.first.g + (s.second.g - s.first.g) * t),
                                  to_byte(s.first.b + (s.second.b - s.first.b) * t)};
      }
      break;
    case RecolorStep::Kind::BiLevel:
      b.threshold = std::uint8_t(std::clamp(std::lround(s.a * 255), 0l, 255l));
      break;
    case RecolorStep::Kind::Luminance: {
      // Contrast stretches or flattens about the middle grey, brightness shifts.
      const float k = s.b >= 0 ? 1 / std::max(1 - s.b, 1e-3f) : 1 + s.b;
      for (int v = 0; v < 256; ++v) b.curve[std::size_t(v)] = to_byte((v / 255.0f - 0.5f) * k + 0.5f + s.a);
      break;
    }
    case RecolorStep::Kind::Grayscale:
      break;
  }
  return b;
}

// Luma by the Rec. 601 weights, in 8 bits.
std::uint8_t luma8(unsigned r, unsigned g, unsigned b) { return std::uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8); }

}  // namespace

void apply_recolor(Pixmap& image, const std::vector<RecolorStep>& steps) {
  if (steps.empty()) return;
  std::vector<ByteStep> prepared;
  prepared.reserve(steps.size());
  for (const RecolorStep& s : steps) prepared.push_back(prepare(s));
  std::uint32_t* w = image.words();
  const std::size_t n = std::size_t(image.width()) * image.height();
  // A near colour: within rounding and mild compression noise of it.
  constexpr int kNear = 4;
  for (std::size_t i = 0; i < n; ++i) {
    const Rgba8 p = unpack_pixel(w[i]);
    if (p.a == 0) continue;
    unsigned r = p.r, g = p.g, b = p.b, a = p.a;
    if (a != 255) {  // straight colour of a premultiplied pixel
      r = std::min(255u, (r * 255 + a / 2) / a);
      g = std::min(255u, (g * 255 + a / 2) / a);
      b = std::min(255u, (b * 255 + a / 2) / a);
    }
    for (const ByteStep& s : prepared) {
      switch (s.kind) {
        case RecolorStep::Kind::ColorChange:
          if (std::abs(int(r) - s.from[0]) <= kNear && std::abs(int(g) - s.from[1]) <= kNear &&
              std::abs(int(b) - s.from[2]) <= kNear) {
            r = s.to[0], g = s.to[1], b = s.to[2];
            a = (a * s.to[3] + 127) / 255;
          }
          break;
        case RecolorStep::Kind::Duotone: {
          const auto& c = s.tone[luma8(r, g, b)];
          r = c[0], g = c[1], b = c[2];
          break;
        }
        case RecolorStep::Kind::Grayscale:
          r = g = b = luma8(r, g, b);
          break;
        case RecolorStep::Kind::BiLevel:
          r = g = b = luma8(r, g, b) >= s.threshold ? 255u : 0u;
          break;
        case RecolorStep::Kind::Luminance:
          r = s.curve[r], g = s.curve[g], b = s.curve[b];
          break;
      }
    }
    if (a == 255) {
      w[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    } else {
      auto pre = [a](unsigned c) { return std::uint8_t((c * a + 127) / 255); };
      w[i] = pack_pixel({pre(r), pre(g), pre(b), std::uint8_t(a)});
    }
  }
}

}  // namespace pptd::render
