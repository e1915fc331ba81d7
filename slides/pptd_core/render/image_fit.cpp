#include "pptd_core/render/image_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace {

float round_half_away(float v) { return std::round(v); }

// With a crop, only the crop rectangle's pixels (to the nearest whole pixel) are kept,
// so neither the margins "contain" leaves nor a filter's reach can show pixels that
// were cropped away. The placement is then that of the smaller image, under what is
// left of the crop: its negative insets, which widen the picture with empty margins.
struct CroppedSource {
  Pixmap image;
  std::optional<ImageCrop> rest;
};

std::optional<CroppedSource> cropped_source(const Pixmap& image, const std::optional<ImageCrop>& crop) {
  if (!crop || !(crop->left > 0 || crop->top > 0 || crop->right > 0 || crop->bottom > 0)) return std::nullopt;
  const float iw = float(image.width()), ih = float(image.height());
  auto edge = [](float v, float size) { return std::clamp(std::round(v * size), 0.0f, size); };
  float x0 = edge(crop->left, iw), x1 = edge(1 - crop->right, iw);
  float y0 = edge(crop->top, ih), y1 = edge(1 - crop->bottom, ih);
  if (x1 <= x0) x1 = std::min(x0 + 1, iw), x0 = x1 - 1;
  if (y1 <= y0) y1 = std::min(y0 + 1, ih), y0 = y1 - 1;
  auto out = Pixmap::create_for_overwrite(std::uint32_t(x1 - x0), std::uint32_t(y1 - y0));
  if (!out) return std::nullopt;
  for (std::uint32_t y = 0; y < out->height(); ++y) {
    const std::uint32_t* row = image.words() + std::size_t(y + std::uint32_t(y0)) * image.width() + std::uint32_t(x0);
    std::copy(row, row + out->width(), out->words() + std::size_t(y) * out->width());
  }
  // Negative insets, as shares of the kept pixels instead of the whole image.
  const float kw = x1 - x0, kh = y1 - y0;
  auto widen = [](float v, float size, float kept) { return v < 0 ? v * size / kept : 0.0f; };
  ImageCrop rest{widen(crop->left, iw, kw), widen(crop->top, ih, kh), widen(crop->right, iw, kw),
                 widen(crop->bottom, ih, kh)};
  const bool widens = rest.left < 0 || rest.top < 0 || rest.right < 0 || rest.bottom < 0;
  return CroppedSource{std::move(*out), widens ? std::optional<ImageCrop>(rest) : std::nullopt};
}

struct Taps {
  std::size_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> filter_taps(std::uint32_t src_len, std::uint32_t dst_len, ResizeFilter filter) {
  const double ratio = double(src_len) / dst_len;
  const double sratio = std::max(ratio, 1.0);
  const double support = (filter == ResizeFilter::Lanczos3 ? 3.0 : 1.0) * sratio;
  auto kernel = [&](double x) {
    x = std::fabs(x);
    if (filter == ResizeFilter::Triangle) return std::max(0.0, 1.0 - x);
    if (x >= 3) return 0.0;
    if (x < 1e-8) return 1.0;
    const double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
  };
  std::vector<Taps> out(dst_len);
  for (std::uint32_t i = 0; i < dst_len; ++i) {
    const double center = (i + 0.5) * ratio;
    const auto left = static_cast<std::int64_t>(std::max(0.0, std::floor(center - support)));
    const auto right = static_cast<std::int64_t>(std::min<double>(src_len, std::ceil(center + support)));
    Taps& t = out[i];
    t.first = static_cast<std::size_t>(left);
    double sum = 0;
    for (std::int64_t j = left; j < right; ++j) {
      const double wgt = kernel((double(j) + 0.5 - center) / sratio);
      t.weights.push_back(float(wgt));
      sum += wgt;
    }
    if (sum != 0) for (float& wgt : t.weights) wgt = float(wgt / sum);
  }
  return out;
}

}  // namespace

std::optional<ImagePlacement> compute_image_fit(std::string_view fit, const std::optional<ImageCrop>& crop,
                                                float iw, float ih, float W, float H) {
  const float l = crop ? crop->left : 0, t = crop ? crop->top : 0, r = crop ? crop->right : 0, b = crop ? crop->bottom : 0;
  const float vw = iw * (1 - l - r), vh = ih * (1 - t - b);
  if (!(vw > 0) || !(vh > 0)) return std::nullopt;
  if (fit == "contain" || fit == "cover") {
    const float s = fit == "contain" ? std::min(W / vw, H / vh) : std::max(W / vw, H / vh);
    return ImagePlacement{s, s, (W - vw * s) * 0.5f - iw * l * s, (H - vh * s) * 0.5f - ih * t * s};
  }
  const float sx = W / vw, sy = H / vh;
  return ImagePlacement{sx, sy, -iw * l * sx, -ih * t * sy};
}

std::optional<Pixmap> draw_image_transformed(const Pixmap& image, std::string_view fit,
                                             const std::optional<ImageCrop>& crop, std::uint32_t width,
                                             std::uint32_t height, float opacity) {
  const std::uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  if (w >= kMaxPixmapWidth) return std::nullopt;
  auto out = Pixmap::create(w, h);
  if (!out) return std::nullopt;
  auto p = compute_image_fit(fit, crop, float(image.width()), float(image.height()), float(w), float(h));
  if (!p) return out;
  if (auto sub = cropped_source(image, crop)) return draw_image_transformed(sub->image, fit, sub->rest, width, height, opacity);
  PixmapCanvas(*out).draw_pixmap(0, 0, image, {opacity, BlendMode::SourceOver, FilterQuality::Bilinear},
                                 Transform::translate(p->ox, p->oy) * Transform::scale(p->sx, p->sy), nullptr);
  return out;
}

std::optional<Pixmap> resample_image(const Pixmap& image, std::string_view fit, const std::optional<ImageCrop>& crop,
                                     std::uint32_t width, std::uint32_t height, float opacity) {
  const std::uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  auto p = compute_image_fit(fit, crop, float(image.width()), float(image.height()), float(w), float(h));
  if (!p) return std::nullopt;
  if (auto sub = cropped_source(image, crop)) return resample_image(sub->image, fit, sub->rest, width, height, opacity);
  auto fractional = [](float v) { return std::fabs(v - std::trunc(v)) > 0.001f; };
  if (fractional(p->ox) || fractional(p->oy)) return draw_image_transformed(image, fit, crop, width, height, opacity);
  const float rw = std::max(round_half_away(p->sx * float(image.width())), 1.0f);
  const float rh = std::max(round_half_away(p->sy * float(image.height())), 1.0f);
  if (!(rw < float(kMaxPixmapWidth)) || !(rh < float(kMaxPixmapWidth))) return std::nullopt;
  const ResizeFilter filter = p->sx >= 1 && p->sy >= 1 ? ResizeFilter::Lanczos3 : ResizeFilter::Triangle;
  auto resized = resize_pixmap(image, std::uint32_t(rw), std::uint32_t(rh), filter);
  if (!resized) return std::nullopt;
  auto out = Pixmap::create(w, h);
  if (!out) return std::nullopt;
  PixmapCanvas(*out).draw_pixmap(0, 0, *resized, {opacity, BlendMode::SourceOver, FilterQuality::Bilinear},
                                 Transform::translate(p->ox, p->oy), nullptr);
  return out;
}

std::optional<Pixmap> tile_image(const Pixmap& image, const ImageTile& tile, const std::optional<ImageCrop>& crop,
                                 std::uint32_t width, std::uint32_t height, float px_per_pt, float opacity) {
  // A picture's own size is its pixels at 96 an inch: 0.75 points each.
  auto side = [&](std::uint32_t pixels, float scale) {
    const double v = std::round(double(pixels) * 0.75 * std::fabs(double(scale)) * double(px_per_pt));
    return std::isfinite(v) ? std::max(v, 1.0) : 0.0;
  };
  const double tw = side(image.width(), tile.scale_x), th = side(image.height(), tile.scale_y);
  const std::uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  if (!(tw > 0) || !(th > 0) || w >= kMaxPixmapWidth) return std::nullopt;
  // One tile is one pixmap: past 2^26 pixels the picture is stretched over the box instead.
  if (tw * th > double(1u << 26)) {
    warn_once("img-tile-size", "图片平铺块过大，按拉伸渲染");
    return std::nullopt;
  }
  auto cell = resample_image(image, "fill", crop, std::uint32_t(tw), std::uint32_t(th), opacity);
  if (!cell) return std::nullopt;
  auto out = Pixmap::create_for_overwrite(w, h);
  if (!out) return std::nullopt;
  const std::string& a = tile.align;
  const double ax = a == "tr" || a == "r" || a == "br" ? 1 : (a == "t" || a == "ctr" || a == "b" ? 0.5 : 0);
  const double ay = a == "bl" || a == "b" || a == "br" ? 1 : (a == "l" || a == "ctr" || a == "r" ? 0.5 : 0);
  const double x0 = ax * (double(w) - tw) + double(tile.offset_x) * px_per_pt;
  const double y0 = ay * (double(h) - th) + double(tile.offset_y) * px_per_pt;
  const bool flip_x = tile.flip == "x" || tile.flip == "xy", flip_y = tile.flip == "y" || tile.flip == "xy";
  const auto cw = std::int64_t(tw), ch = std::int64_t(th);
  const auto ox = std::int64_t(std::floor(std::fmod(x0, 2.0 * double(cw)))),
             oy = std::int64_t(std::floor(std::fmod(y0, 2.0 * double(ch))));
  auto place = [](std::int64_t d, std::int64_t n, bool flip) {
    // d's tile (floor division) and the offset in it, mirrored on odd tiles.
    std::int64_t k = d >= 0 ? d / n : -((-d + n - 1) / n);
    std::int64_t r = d - k * n;
    return flip && (k & 1) ? n - 1 - r : r;
  };
  std::vector<std::uint32_t> columns(w);
  for (std::uint32_t x = 0; x < w; ++x) columns[x] = std::uint32_t(place(std::int64_t(x) - ox, cw, flip_x));
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t* src = cell->words() + std::size_t(place(std::int64_t(y) - oy, ch, flip_y)) * cell->width();
    std::uint32_t* dst = out->words() + std::size_t(y) * w;
    for (std::uint32_t x = 0; x < w; ++x) dst[x] = src[columns[x]];
  }
  return out;
}

namespace {

// Four premultiplied channels of a pixel as one vector, in the word's byte order (blue,
// green, red, alpha): every tap is one multiply and one add for all four.
using Channels = float __attribute__((vector_size(16)));

inline Channels channels_of(std::uint32_t px) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(px)), zero), zero);
  return Channels(_mm_cvtepi32_ps(wide));
#else
  return Channels{float(px & 0xFF), float((px >> 8) & 0xFF), float((px >> 16) & 0xFF), float(px >> 24)};
#endif
}

inline std::uint32_t pixel_of(Channels c) {
  const Channels zero = {0, 0, 0, 0}, full = {255, 255, 255, 255}, half = {0.5f, 0.5f, 0.5f, 0.5f};
  c = c < zero ? zero : c;
  c = c > full ? full : c;
  // Lanczos lobes can overshoot; a colour never exceeds its alpha.
  const Channels alpha = {c[3], c[3], c[3], c[3]};
  c = c > alpha ? alpha : c;
  c += half;
#ifdef __SSE2__
  const __m128i whole = _mm_cvttps_epi32(__m128(c));
  const __m128i words = _mm_packs_epi32(whole, whole);
  return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
  return std::uint32_t(c[0]) | (std::uint32_t(c[1]) << 8) | (std::uint32_t(c[2]) << 16) | (std::uint32_t(c[3]) << 24);
#endif
}

}  // namespace

std::optional<Pixmap> resize_pixmap(const Pixmap& src, std::uint32_t width, std::uint32_t height,
                                     ResizeFilter filter) {
  auto out = Pixmap::create_for_overwrite(width, height);
  if (!out) return std::nullopt;
  if (width == src.width() && height == src.height()) {
    std::copy(src.words(), src.words() + std::size_t(width) * height, out->words());
    return out;
  }
  const std::uint32_t sw = src.width(), sh = src.height();
  const auto htaps = filter_taps(sw, width, filter);
  const auto vtaps = filter_taps(sh, height, filter);
  // Source rows resized across are kept only while an output row still reads them:
  // a ring of as many rows as the widest vertical filter, not the whole picture.
  std::size_t ring_rows = 1;
  for (const Taps& t : vtaps) ring_rows = std::max(ring_rows, t.weights.size());
  std::vector<Channels> ring(ring_rows * width);
  std::int64_t made_upto = -1;  // the last source row resized into the ring
  auto resize_row = [&](std::size_t y) {
    const std::uint32_t* row = src.words() + y * sw;
    Channels* mid = &ring[(y % ring_rows) * width];
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& t = htaps[x];
      const std::uint32_t* px = row + t.first;
      Channels acc = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) acc += t.weights[k] * channels_of(px[k]);
      mid[x] = acc;
    }
  };
  std::vector<Channels> acc(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& t = vtaps[y];
    const std::size_t last = t.first + t.weights.size();
    for (std::size_t r = std::max<std::int64_t>(made_upto + 1, std::int64_t(t.first)); r < last; ++r) resize_row(r);
    made_upto = std::max<std::int64_t>(made_upto, std::int64_t(last) - 1);
    std::fill(acc.begin(), acc.end(), Channels{0, 0, 0, 0});
    for (std::size_t k = 0; k < t.weights.size(); ++k) {
      const Channels* m = &ring[((t.first + k) % ring_rows) * width];
      const float wgt = t.weights[k];
      for (std::uint32_t x = 0; x < width; ++x) acc[x] += wgt * m[x];
    }
    std::uint32_t* row = out->words() + std::size_t(y) * width;
    for (std::uint32_t x = 0; x < width; ++x) row[x] = pixel_of(acc[x]);
  }
  return out;
}

}  // namespace pptd::render
