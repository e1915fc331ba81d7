#include "pptd_core/render/shadow.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/fonts/font_dir.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/image_fit.hpp"

namespace pptd::render {
namespace {

// One horizontal or vertical running-sum box pass over `n` samples spaced `stride`.
void box_pass(const float* in, float* out, std::size_t n, std::size_t stride, int r) {
  const float norm = 1.0f / float(2 * r + 1);
  const std::size_t last = n - 1;
  float sum = float(r) * in[0];
  for (std::size_t i = 0; i <= std::min<std::size_t>(last, std::size_t(r)); ++i) sum += in[i * stride];
  for (std::size_t x = 0; x < n; ++x) {
    out[x * stride] = sum * norm;
    sum += in[std::min(last, x + std::size_t(r) + 1) * stride];
    sum -= in[(x >= std::size_t(r) ? x - std::size_t(r) : 0) * stride];
  }
}

// The same running sums down every column at once, a row at a time: each column's
// sums are those of box_pass with stride `w`, and memory is read in order.
void box_pass_down(const float* in, float* out, std::size_t w, std::size_t h, int r, std::vector<float>& sum) {
  const float norm = 1.0f / float(2 * r + 1);
  const std::size_t last = h - 1;
  sum.resize(w);
  for (std::size_t x = 0; x < w; ++x) sum[x] = float(r) * in[x];
  for (std::size_t i = 0; i <= std::min<std::size_t>(last, std::size_t(r)); ++i) {
    const float* row = in + i * w;
    for (std::size_t x = 0; x < w; ++x) sum[x] += row[x];
  }
  for (std::size_t y = 0; y < h; ++y) {
    float* o = out + y * w;
    const float* add = in + std::min(last, y + std::size_t(r) + 1) * w;
    const float* sub = in + (y >= std::size_t(r) ? y - std::size_t(r) : 0) * w;
    for (std::size_t x = 0; x < w; ++x) {
      o[x] = sum[x] * norm;
      sum[x] += add[x];
      sum[x] -= sub[x];
    }
  }
}

// round(clamp(v, 0, 1) × 255), halves away from zero, without a call per sample.
std::uint8_t to_byte(float v) {
  const float x = std::clamp(v, 0.0f, 1.0f) * 255.0f;
  if (!(x == x)) return 255;
  const int whole = static_cast<int>(x);
  return static_cast<std::uint8_t>(std::min(255, whole + (x - float(whole) >= 0.5f ? 1 : 0)));
}

}  // namespace

std::optional<Pixmap> blur_shadow_alpha(const Pixmap& layer, const Color& color, float sigma) {
  if (layer.width() >= kMaxPixmapWidth) return std::nullopt;
  // Two float planes of the layer's size besides the result.
  if (!pixel_area_allowed(layer.width(), layer.height(), 8)) return std::nullopt;
  const std::size_t w = layer.width(), h = layer.height();
  std::vector<float> a(w * h), b(w * h);
  for (std::size_t i = 0; i < w * h; ++i) a[i] = float(layer.words()[i] >> 24) / 255.0f;
  int radii[3] = {0, 0, 0};
  if (sigma > 0) {
    const float v = 12 * sigma * sigma;
    int wl = static_cast<int>(std::floor(std::sqrt(v / 3 + 1)));
    if (wl % 2 == 0) wl -= 1;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const float mf = (v - 3.0f * wl * wl - 12.0f * wl - 9) / (-4.0f * wl - 4);
    const int m = std::clamp(static_cast<int>(std::round(mf)), 0, 3);
    for (int i = 0; i < 3; ++i) radii[i] = std::max(((i < m ? wl : wu) - 1) / 2, 0);
  }
  std::vector<float> sums;
  for (int r : radii) {
    if (r == 0) continue;
    for (std::size_t y = 0; y < h; ++y) box_pass(&a[y * w], &b[y * w], w, 1, r);
    box_pass_down(b.data(), a.data(), w, h, r, sums);
  }
  auto out = Pixmap::create_for_overwrite(layer.width(), layer.height());
  if (!out) return std::nullopt;
  std::size_t i = 0;
#ifdef __SSE2__
  // The four channels of a pixel at once, rounded as to_byte rounds.
  const __m128i one = _mm_set1_epi32(1);
  const __m128 tint = _mm_setr_ps(color.b, color.g, color.r, 1.0f), full = _mm_set1_ps(255.0f),
               half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), unit = _mm_set1_ps(1.0f);
  for (; i < w * h; ++i) {
    const __m128 x = _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_set1_ps(a[i] * color.a), tint), zero), unit), full);
    __m128i whole = _mm_cvttps_epi32(x);
    const __m128 up = _mm_cmpge_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(whole)), half);
    whole = _mm_add_epi32(whole, _mm_and_si128(_mm_castps_si128(up), one));
    const __m128i words = _mm_packs_epi32(whole, whole);
    const std::uint32_t px = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    const std::uint32_t al = px >> 24;
    out->words()[i] = ((px >> 16) & 0xFF) > al || ((px >> 8) & 0xFF) > al || (px & 0xFF) > al ? 0 : px;
  }
#endif
  for (; i < w * h; ++i) {
    const float cov = a[i] * color.a;
    const std::uint8_t r = to_byte(cov * color.r), g = to_byte(cov * color.g), bl = to_byte(cov * color.b), al = to_byte(cov);
    out->words()[i] = (r > al || g > al || bl > al) ? 0 : pack_pixel({r, g, bl, al});
  }
  return out;
}

const SrgbLinearTables& srgb_linear_tables() {
  static const SrgbLinearTables tables = [] {
    auto t = std::make_unique<SrgbLinearTables>();
    for (int c = 0; c < 256; ++c) {
      for (int al = 0; al < 256; ++al) {
        float v = 0;
        if (al > 0) {
          const float x = float(c) / float(al);
          const float lin = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
          v = (float(al) / 255.0f) * lin;
        }
        t->to_linear[std::size_t(c) * 256 + std::size_t(al)] = v;
      }
    }
    for (int i = 0; i < 4096; ++i) {
      const float v = float(i) / 4095.0f;
      t->to_srgb[std::size_t(i)] = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    }
    return *t;
  }();
  return tables;
}

namespace {

// A channel of layer over shadow: its linear light `lin` (premultiplied) and the
// composite's alpha `a`, back in sRGB, premultiplied.
std::uint8_t composite_channel(float lin, float a) {
  const auto& tables = srgb_linear_tables();
  const float c = std::clamp(lin / a, 0.0f, 1.0f);
  const float srgb = tables.to_srgb[std::size_t(std::round(c * 4095.0f))];
  return to_byte(srgb * a);
}

// Where the layer is transparent the composite is the shadow's: a channel by the
// shadow's alpha (rows) and its value.
const std::array<std::uint8_t, 65536>& shadow_only_channels() {
  static const std::array<std::uint8_t, 65536> table = [] {
    std::array<std::uint8_t, 65536> t{};
    const auto& tables = srgb_linear_tables();
    for (int ua = 1; ua < 256; ++ua) {
      const float a = 0.0f + (1 - 0.0f) * (float(ua) / 255.0f);
      for (int uc = 0; uc < 256; ++uc) {
        const float lin = tables.to_linear[0] + (1 - 0.0f) * tables.to_linear[std::size_t(uc) * 256 + std::size_t(ua)];
        t[std::size_t(ua) * 256 + std::size_t(uc)] = composite_channel(lin, a);
      }
    }
    return t;
  }();
  return table;
}

// Where the layer is opaque the shadow does not show: a channel by the layer's value.
const std::array<std::uint8_t, 256>& opaque_layer_channels() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    const auto& tables = srgb_linear_tables();
    for (int lc = 0; lc < 256; ++lc) {
      const float a = 1.0f;
      t[std::size_t(lc)] = composite_channel(tables.to_linear[std::size_t(lc) * 256 + 255], a);
    }
    return t;
  }();
  return table;
}

}  // namespace

std::optional<Pixmap> draw_element_shadow(const YamlValue& shadow, const Pixmap& layer, const YamlValue* theme,
                                          float scale) {
  const float blur_half = float(yaml_as_f64(yaml_lookup(shadow, "blur")).value_or(0.0)) * 0.5f;
  Color color{0, 0, 0, 128.0f / 255.0f};
  if (const std::string* text = yaml_get_str(shadow, "color")) {
    if (auto c = parse_color(*text, theme)) color = *c;
  }
  float dx = 0, dy = 0;
  if (const auto* off = yaml_get_seq(shadow, "offset")) {
    if (off->size() > 0) dx = float(yaml_as_f64(&(*off)[0]).value_or(0.0));
    if (off->size() > 1) dy = float(yaml_as_f64(&(*off)[1]).value_or(0.0));
  }
  const float sigma = scale * blur_half;
  auto s = blur_shadow_alpha(layer, color, sigma);
  if (!s) return std::nullopt;
  auto under = Pixmap::create(layer.width(), layer.height());
  if (!under) return std::nullopt;
  PixmapCanvas(*under).draw_pixmap(0, 0, *s, {1, BlendMode::SourceOver, FilterQuality::Nearest},
                                   Transform::translate(scale * dx, scale * dy), nullptr);
  const std::size_t w = layer.width(), h = layer.height();
  if (env_is_set_as_text("PPTD_SHADOW_DEBUG")) {
    const std::size_t i = w * (h / 2) + w / 2;
    const Rgba8 l = unpack_pixel(layer.words()[i]), u = unpack_pixel(under->words()[i]);
    char sig[64] = "0";
    // Shortest form that reads back as the same float.
    for (int prec = 1; prec <= 9; ++prec) {
      std::snprintf(sig, sizeof sig, "%.*g", prec, double(sigma));
      if (std::strtof(sig, nullptr) == sigma) break;
    }
    std::fprintf(stderr, "shadow debug: layer center=(%d,%d,%d,%d) under=(%d,%d,%d,%d) sigma=%s\n", l.r, l.g, l.b, l.a,
                 u.r, u.g, u.b, u.a, sig);
  }
  const auto& tables = srgb_linear_tables();
  const auto& shadow_only = shadow_only_channels();
  const auto& opaque = opaque_layer_channels();
  auto out = Pixmap::create(layer.width(), layer.height());
  if (!out) return std::nullopt;
  for (std::size_t i = 0; i < w * h; ++i) {
    const Rgba8 L = unpack_pixel(layer.words()[i]), U = unpack_pixel(under->words()[i]);
    // The two common cases (shadow alone, layer opaque) as the general case gives them,
    // from tables.
    if (L.a == 0) {
      if (U.a == 0) continue;
      const std::uint8_t* row = &shadow_only[std::size_t(U.a) * 256];
      const std::uint8_t r = row[U.r], g = row[U.g], b = row[U.b];
      out->words()[i] = (r > U.a || g > U.a || b > U.a) ? 0 : pack_pixel({r, g, b, U.a});
      continue;
    }
    if (L.a == 255) {
      out->words()[i] = pack_pixel({opaque[L.r], opaque[L.g], opaque[L.b], 255});
      continue;
    }
    const float aL = float(L.a) / 255.0f, aU = float(U.a) / 255.0f;
    const float a = aL + (1 - aL) * aU;
    auto channel = [&](std::uint8_t lc, std::uint8_t uc) {
      return composite_channel(tables.to_linear[std::size_t(lc) * 256 + L.a] +
                                   (1 - aL) * tables.to_linear[std::size_t(uc) * 256 + U.a],
                               a);
    };
    const std::uint8_t r = channel(L.r, U.r), g = channel(L.g, U.g), b = channel(L.b, U.b);
    const std::uint8_t al = to_byte(a);
    out->words()[i] = (r > al || g > al || b > al) ? 0 : pack_pixel({r, g, b, al});
  }
  return out;
}

void draw_image_scaled(Canvas& target, const Pixmap& image, const ImageFill& fill, const Path& clip,
                       const Transform& transform, float width, float height, float scale) {
  auto side = [](float v) {
    const float c = std::ceil(v);
    return std::isfinite(c) && c >= 1 ? static_cast<std::uint32_t>(std::min(c, 4294967295.0f)) : 1u;
  };
  const std::uint32_t tw = side(width * scale), th = side(height * scale);
  // The fill's crop (or stretch) and tiling, as the picture fills of pages and cells do.
  std::optional<Pixmap> p;
  if (fill.tile) p = tile_image(image, *fill.tile, fill.crop, tw, th, scale, fill.opacity);
  if (!p) p = resample_image(image, fill.fit, fill.crop, tw, th, fill.opacity);
  if (!p) return;
  auto m = Mask::create(p->width(), p->height());
  if (!m) return;
  fill_mask_path(*m, clip, FillRule::NonZero, true, Transform::scale(scale, scale));
  p->apply_mask(*m);
  target.draw_pixmap(0, 0, *p, {1, BlendMode::SourceOver, FilterQuality::Bilinear},
                     transform * Transform::scale(1 / scale, 1 / scale), nullptr);
}

}  // namespace pptd::render
