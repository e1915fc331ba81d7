// Image decoding (with images made by outside tools), fitting, resampling, shadows and
// the linear-light tables.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <isa-l/igzip_lib.h>
#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <random>

#include "base/testing/fresh_process.hpp"
#include "base/testing/scoped_env.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/image_fit.hpp"
#include "pptd_core/render/image_recolor.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/shadow.hpp"
#include "render_fixture.hpp"

using namespace pptd;
using namespace pptd::render;
using namespace pptd::render::testing;

namespace {

const std::string kConvert = "/usr/bin/convert";

std::optional<Pixmap> decode_file(const fs::path& p) { return decode_image(read_bytes(p), nullptr); }

Pixmap solid_pixmap(std::uint32_t w, std::uint32_t h, Rgba8 c) {
  Pixmap p = *Pixmap::create(w, h);
  p.fill(c);
  return p;
}

YamlValue yaml(const std::string& text) { return *parse_yaml(text); }

// The next allocation of `placed_size` bytes on this thread takes `placed_at`, which the
// test owns: a test can put one buffer of the code under test where it wants.
thread_local std::size_t placed_size = 0;
thread_local void* placed_at = nullptr;
thread_local void* placed_given = nullptr;

void* take(std::size_t n) noexcept {
  if (placed_at && n == placed_size) {
    placed_given = placed_at;
    placed_at = nullptr;
    return placed_given;
  }
  return std::malloc(n ? n : 1);
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = take(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return take(n); }
void operator delete(void* p) noexcept {
  if (p && p == placed_given) placed_given = nullptr;
  else std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

TEST(PptdRenderImages, RasterFormatsFoundByContent) {
  TempDir dir;
  // Partly transparent red, made by ImageMagick; a PNG named .svg is still a PNG.
  ASSERT_TRUE(sh(kConvert + " -size 3x2 xc:'rgba(255,0,0,0.50196)' PNG32:" + (dir / "half.svg").string()));
  auto png = decode_file(dir / "half.svg");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width(), 3u);
  EXPECT_EQ(png->pixel(1, 1), (Rgba8{128, 0, 0, 128}));

  ASSERT_TRUE(sh(kConvert + " -size 4x4 xc:'#0000FF' -quality 95 " + (dir / "blue.jpg").string()));
  auto jpg = decode_file(dir / "blue.jpg");
  ASSERT_TRUE(jpg);
  EXPECT_LE(jpg->pixel(2, 2).r, 4);
  EXPECT_GE(jpg->pixel(2, 2).b, 250);

  // Two frames: the first (green) is the one shown.
  ASSERT_TRUE(sh(kConvert + " -size 5x3 xc:'#00FF00' -size 5x3 xc:'#FF0000' " + (dir / "two.gif").string()));
  auto gif = decode_file(dir / "two.gif");
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->width(), 5u);
  EXPECT_EQ(gif->pixel(0, 0), (Rgba8{0, 255, 0, 255}));

  ASSERT_TRUE(sh(kConvert + " -size 6x2 xc:'#FFFF00' " + (dir / "y.png").string()));
  ASSERT_TRUE(sh("cwebp -quiet -lossless " + (dir / "y.png").string() + " -o " + (dir / "y.webp").string()));
  auto webp = decode_file(dir / "y.webp");
  ASSERT_TRUE(webp);
  EXPECT_EQ(webp->width(), 6u);
  EXPECT_EQ(webp->pixel(5, 1), (Rgba8{255, 255, 0, 255}));

  // An animated WebP shows its first frame.
  ASSERT_TRUE(sh("gif2webp -quiet -lossy " + (dir / "two.gif").string() + " -o " + (dir / "two.webp").string()));
  auto anim = decode_file(dir / "two.webp");
  ASSERT_TRUE(anim);
  EXPECT_EQ(anim->width(), 5u);
  EXPECT_LE(anim->pixel(2, 1).r, 8);
  EXPECT_GE(anim->pixel(2, 1).g, 240);

  EXPECT_FALSE(decode_image(std::vector<std::uint8_t>{'B', 'M', 0, 0}, nullptr));
  EXPECT_FALSE(decode_image(std::vector<std::uint8_t>{}, nullptr));
}

TEST(PptdRenderImages, SizesBeyondTheLimitsAreRefusedFromTheHeader) {
  TempDir dir;
  write_png(dir / "small.png", 2, 2, {0, 0, 0, 255});
  auto bytes = read_bytes(dir / "small.png");
  // Claim 40000 × 40000 in IHDR (with a valid checksum): refused before decoding.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (24 - 8 * i));
  };
  put32(16, 40000);
  put32(20, 40000);
  put32(29, std::uint32_t(crc32(0, bytes.data() + 12, 17)));
  auto r = decode_raster(bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "image too large");
}

// The IDAT stream of a PNG, after checking every chunk's CRC; inflated by zlib, which
// checks the stream's own checksum.
std::optional<std::vector<std::uint8_t>> png_image_data(const std::vector<std::uint8_t>& png, std::size_t expected) {
  std::vector<std::uint8_t> idat;
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 | png[at + 3];
  };
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = be32(at);
    if (at + 12 + n > png.size() || crc32(0, &png[at + 4], n + 4) != be32(at + 8 + n)) return std::nullopt;
    if (std::equal(&png[at + 4], &png[at + 8], "IDAT")) idat.insert(idat.end(), &png[at + 8], &png[at + 8 + n]);
    at += 12 + n;
  }
  std::vector<std::uint8_t> raw(expected + 1);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK || size != expected) return std::nullopt;
  raw.resize(size);
  return raw;
}

TEST(PptdRenderImages, PngEncodingKeepsEveryPixel) {
  std::mt19937 rng(11);
  auto image = [&](std::uint32_t w, std::uint32_t h, auto pixel) {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::array<std::uint8_t, 4> p = pixel(x, y);
        rgba.insert(rgba.end(), p.begin(), p.end());
      }
    return rgba;
  };
  auto noise = [&](std::uint32_t, std::uint32_t) {
    return std::array<std::uint8_t, 4>{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
  };
  auto stripes = [](std::uint32_t x, std::uint32_t y) {  // flat runs, repeated rows, a gradient, transparency
    if (y % 7 == 3) return std::array<std::uint8_t, 4>{std::uint8_t(x), std::uint8_t(x / 3), 9, 255};
    return x % 700 < 350 ? std::array<std::uint8_t, 4>{200, 10, 10, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
  };
  struct Case {
    const char* name;
    std::uint32_t w, h;
    std::vector<std::uint8_t> rgba;
  };
  const Case cases[] = {
      {"one pixel", 1, 1, image(1, 1, noise)},
      {"one column", 1, 9, image(1, 9, stripes)},
      {"noise", 300, 300, image(300, 300, noise)},
      {"rows not a whole number of vectors", 7, 5, image(7, 5, noise)},
      {"noise over several strips and image data chunks", 700, 400, image(700, 400, noise)},
      {"runs and repeated rows", 1000, 30, image(1000, 30, stripes)},
      {"wide rows", 8200, 16, image(8200, 16, stripes)},
      {"photograph rows between flat rows", 64, 40, image(64, 40, [&](std::uint32_t x, std::uint32_t y) {
         return y % 3 ? stripes(x, 0) : noise(x, y);
       })},
      {"smooth photograph", 200, 150, image(200, 150, [&](std::uint32_t x, std::uint32_t y) {
         return std::array<std::uint8_t, 4>{std::uint8_t(x + y + rng() % 3), std::uint8_t(2 * y + rng() % 3),
                                            std::uint8_t(x / 2 + rng() % 3), 255};
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto png = encode_png_rgba(c.w, c.h, c.rgba);
    ASSERT_TRUE(png);
    auto decoded = decode_raster(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.w);
    EXPECT_EQ(decoded->height, c.h);
    EXPECT_TRUE(decoded->rgba == c.rgba);
    EXPECT_TRUE(png_image_data(*png, std::size_t(c.h) * (4 * c.w + 1)));
  }
  // Premultiplied pixmaps come out straight.
  Pixmap p = *Pixmap::create(3, 1);
  p.set_pixel(0, 0, {64, 0, 255, 255});
  p.set_pixel(1, 0, {64, 32, 0, 128});
  auto straight = decode_raster(*encode_png(p));
  ASSERT_TRUE(straight);
  EXPECT_EQ(straight->rgba, (std::vector<std::uint8_t>{64, 0, 255, 255, 128, 64, 0, 128, 0, 0, 0, 0}));
  // Rows of opaque runs (taken four at a time) with transparent and half-transparent
  // pixels among and after them.
  Pixmap mixed = *Pixmap::create(13, 3);
  std::vector<std::uint8_t> want;
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 13; ++x) {
      const std::uint8_t a = (x + y) % 6 == 5 ? std::uint8_t(rng() % 255) : 255;
      const Rgba8 px{std::uint8_t(rng() % (a + 1u)), std::uint8_t(rng() % (a + 1u)), std::uint8_t(rng() % (a + 1u)), a};
      mixed.set_pixel(x, y, px);
      auto un = [&](unsigned v) { return a ? std::uint8_t(std::min(255u, (v * 255 + a / 2u) / a)) : std::uint8_t(0); };
      want.insert(want.end(), {un(px.r), un(px.g), un(px.b), a});
    }
  EXPECT_EQ(decode_raster(*encode_png(mixed))->rgba, want);
}

// The same pixels give the same bytes wherever the encoder's state lands in memory:
// pages drawn side by side (other threads, other arenas) and in another run must not
// differ.
TEST(PptdRenderImages, PngBytesDoNotDependOnWhereTheEncoderStateLies) {
  // A slide-like page: flat panels, lines of small marks like text, a gradient band.
  constexpr std::uint32_t kW = 640, kH = 360;
  std::mt19937 rng(7);
  std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4, 255);
  auto put = [&](std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 3> c) {
    std::uint8_t* p = rgba.data() + (std::size_t(y) * kW + x) * 4;
    p[0] = c[0], p[1] = c[1], p[2] = c[2];
  };
  for (int k = 0; k < 8; ++k) {
    const std::uint32_t x0 = rng() % kW, y0 = rng() % kH, w = 30 + rng() % 300, h = 15 + rng() % 120;
    const std::array<std::uint8_t, 3> c{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
    for (std::uint32_t y = y0; y < std::min(kH, y0 + h); ++y)
      for (std::uint32_t x = x0; x < std::min(kW, x0 + w); ++x) put(x, y, c);
  }
  for (std::uint32_t y = 30; y + 20 < kH; y += 27)
    for (std::uint32_t x = 45; x < kW - 45; ++x)
      for (std::uint32_t dy = 0; dy < 15; ++dy)
        if (rng() % 5 == 0) put(x, y + dy, {30, 30, 30});
  for (std::uint32_t y = kH - 30; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) put(x, y, {std::uint8_t(x / 3), 90, std::uint8_t(255 - x / 3)});
  const auto first = *encode_png_rgba(kW, kH, rgba);
  // The compressor's state (the one allocation of its size) at places that gave other
  // bytes for this page, and beside them.
  const std::size_t bytes = (sizeof(isal_zstream) + 4095) & ~std::size_t(4095);
  for (const std::uintptr_t at : {0x210048710000u, 0x210048720000u, 0x210050670000u, 0x2100604b0000u, 0x2100604b8000u}) {
    void* p = mmap(reinterpret_cast<void*>(at), bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != reinterpret_cast<void*>(at)) {
      if (p != MAP_FAILED) munmap(p, bytes);
      GTEST_SKIP() << "address " << std::hex << at << " is taken";
    }
    placed_size = sizeof(isal_zstream);
    placed_at = p;
    const auto png = encode_png_rgba(kW, kH, rgba);
    const bool taken = placed_at == nullptr;
    placed_at = nullptr;
    munmap(p, bytes);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*png, first) << "state at " << std::hex << at;
  }
}

// A PNG with alpha decodes premultiplied: opaque runs (taken four at a time) with
// clear and half-transparent pixels among and after them.
TEST(PptdRenderImages, PngWithAlphaDecodesPremultiplied) {
  std::mt19937 rng(7);
  const std::uint32_t w = 13, h = 3;
  std::vector<std::uint8_t> rgba;
  std::vector<Rgba8> want;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const unsigned k = (x + y) % 6;
      const std::uint8_t a = k == 5 ? std::uint8_t(1 + rng() % 254) : k == 4 && y == 1 ? 0 : 255;
      const std::uint8_t r = std::uint8_t(rng()), g = std::uint8_t(rng()), b = std::uint8_t(rng());
      rgba.insert(rgba.end(), {r, g, b, a});
      auto pre = [&](unsigned v) { return std::uint8_t((v * a + 127) / 255); };
      want.push_back({pre(r), pre(g), pre(b), a});
    }
  auto png = encode_png_rgba(w, h, rgba);
  ASSERT_TRUE(png);
  auto img = decode_image(*png, nullptr);
  ASSERT_TRUE(img);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) EXPECT_EQ(img->pixel(x, y), want[y * w + x]) << x << "," << y;
}

TEST(PptdRenderImages, SvgRenderedAtItsOwnSizeWithNothingFromOutside) {
  TempDir dir;
  write_png(dir / "secret.png", 4, 4, {255, 0, 0, 255});
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='10.5' height='20.4'><rect width='10' height='10' fill='#0000FF'/>"
                          "<image x='0' y='10' width='4' height='4' xlink:href='file://" +
                          (dir / "secret.png").string() + "'/></svg>";
  auto img = decode_image(std::vector<std::uint8_t>(svg.begin(), svg.end()), nullptr);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 11u);
  EXPECT_EQ(img->height(), 20u);
  EXPECT_EQ(img->pixel(5, 5), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(img->pixel(2, 12), (Rgba8{}));  // the file reference was not followed
  const std::string spaced = " " + svg;
  EXPECT_FALSE(decode_image(std::vector<std::uint8_t>(spaced.begin(), spaced.end()), nullptr));
  const std::string thin = "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' width='0.2' height='3'/>";
  auto one = decode_image(std::vector<std::uint8_t>(thin.begin(), thin.end()), nullptr);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->width(), 1u);
}

// The SVG library is opened by the first SVG picture, not when the program starts.
TEST(PptdRenderImages, SvgLibraryOpensWithTheFirstSvgPicture) {
  base::testing::expect_in_fresh_process([]() -> std::string {
    auto loaded = [] { return ::dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
    if (loaded()) return "the SVG library was open before any picture";
    TempDir dir;
    write_png(dir / "red.png", 2, 2, {255, 0, 0, 255});
    if (!decode_file(dir / "red.png")) return "the PNG picture did not decode";
    if (loaded()) return "a PNG picture opened the SVG library";
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='3' height='2'><rect width='3' height='2' fill='#00FF00'/></svg>";
    auto img = decode_image(std::vector<std::uint8_t>(svg.begin(), svg.end()), nullptr);
    if (!img) return "the SVG picture did not decode";
    if (img->pixel(2, 1) != Rgba8{0, 255, 0, 255}) return "the SVG picture was drawn wrong";
    if (!loaded()) return "the SVG library is not open after an SVG picture";
    return "";
  });
}

// Recolourings in the order given, on straight colours: a colour change touches only
// its colour; a duotone maps dark to its first colour and light to its second.
TEST(PptdRenderImages, RecolouringsChangeOnlyWhatTheyName) {
  const YamlValue page = yaml("recolor:\n- {type: colorChange, from: '#FFFFFF', to: '#FFFFFF00'}\n"
                             "- {type: sepia}\n- {type: duotone, dark: '#000000'}\n");
  const auto change = read_recolor(page, nullptr);
  ASSERT_EQ(change.size(), 1u);  // an unknown type and a duotone without its light end are left out
  Pixmap p = solid_pixmap(3, 1, {255, 255, 255, 255});
  p.set_pixel(1, 0, {200, 0, 0, 255});
  p.set_pixel(2, 0, {128, 128, 128, 128});  // half-transparent white, premultiplied
  apply_recolor(p, change);
  EXPECT_EQ(p.pixel(0, 0), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(p.pixel(1, 0), (Rgba8{200, 0, 0, 255}));
  EXPECT_EQ(p.pixel(2, 0), (Rgba8{0, 0, 0, 0}));

  const YamlValue tones = yaml("recolor:\n- {type: grayscale}\n- {type: duotone, dark: '#000080', light: '#FF8000'}\n");
  Pixmap q = solid_pixmap(3, 1, {0, 0, 0, 255});
  q.set_pixel(1, 0, {255, 255, 255, 255});
  q.set_pixel(2, 0, {255, 0, 0, 255});
  apply_recolor(q, read_recolor(tones, nullptr));
  EXPECT_EQ(q.pixel(0, 0), (Rgba8{0, 0, 128, 255}));
  EXPECT_EQ(q.pixel(1, 0), (Rgba8{255, 128, 0, 255}));
  EXPECT_EQ(q.pixel(2, 0), (Rgba8{77, 39, 89, 255}));  // red's luma, 0.3 of the way

  const YamlValue two_levels = yaml("recolor: [{type: biLevel, threshold: 0.5}]\n");
  Pixmap r = solid_pixmap(2, 1, {100, 100, 100, 255});
  r.set_pixel(1, 0, {150, 150, 150, 255});
  apply_recolor(r, read_recolor(two_levels, nullptr));
  EXPECT_EQ(r.pixel(0, 0), (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(r.pixel(1, 0), (Rgba8{255, 255, 255, 255}));
  EXPECT_NE(recolor_key(change), recolor_key(read_recolor(two_levels, nullptr)));
}

TEST(PptdRenderImages, FitRules) {
  auto contain = compute_image_fit("contain", std::nullopt, 200, 100, 100, 100);
  EXPECT_EQ(contain->sx, 0.5f);
  EXPECT_EQ(contain->oy, 25.0f);
  auto cover = compute_image_fit("cover", std::nullopt, 200, 100, 100, 100);
  EXPECT_EQ(cover->sx, 1.0f);
  EXPECT_EQ(cover->ox, -50.0f);
  auto stretch = compute_image_fit("fill", ImageCrop{0.25f, 0, 0.25f, 0}, 200, 100, 100, 50);
  EXPECT_EQ(stretch->sx, 1.0f);
  EXPECT_EQ(stretch->ox, -50.0f);
  EXPECT_FALSE(compute_image_fit("cover", ImageCrop{0.5f, 0, 0.5f, 0}, 200, 100, 100, 100));
  const Pixmap img = solid_pixmap(200, 100, {255, 0, 0, 255});
  auto empty = draw_image_transformed(img, "cover", ImageCrop{0.6f, 0, 0.5f, 0}, 0, 0, 1);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->width(), 1u);
  EXPECT_EQ(empty->pixel(0, 0), (Rgba8{}));
  EXPECT_FALSE(resample_image(img, "cover", ImageCrop{0.6f, 0, 0.5f, 0}, 10, 10, 1));
}

TEST(PptdRenderImages, ResamplePlacesAndScales) {
  // Left half red, right half blue, 100 × 50.
  Pixmap img = solid_pixmap(100, 50, {255, 0, 0, 255});
  for (std::uint32_t y = 0; y < 50; ++y)
    for (std::uint32_t x = 50; x < 100; ++x) img.set_pixel(x, y, {0, 0, 255, 255});
  auto cover = resample_image(img, "cover", std::nullopt, 50, 50, 1);  // placed at (−25, 0)
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->pixel(10, 25), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(cover->pixel(40, 25), (Rgba8{0, 0, 255, 255}));
  auto contain = resample_image(img, "contain", std::nullopt, 200, 200, 1);  // 200 × 100 at (0, 50)
  ASSERT_TRUE(contain);
  EXPECT_EQ(contain->pixel(100, 40), (Rgba8{}));
  EXPECT_EQ(contain->pixel(20, 100), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(contain->pixel(180, 149), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(contain->pixel(100, 151), (Rgba8{}));
  auto tiny = resample_image(img, "fill", std::nullopt, 0, 0, 1);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->width(), 1u);
  auto half = resample_image(img, "fill", std::nullopt, 100, 50, 0.5f);
  EXPECT_EQ(half->pixel(0, 0), (Rgba8{128, 0, 0, 128}));
}

TEST(PptdRenderImages, CroppedAwayPixelsNeverShowInContainMargins) {
  // 100 × 100: top half red, bottom half blue. Crop to the top half and contain it in a
  // 100 × 100 box: it fills 100 × 50 in the middle, and the blue half must not appear
  // in the bottom margin.
  Pixmap img = solid_pixmap(100, 100, {255, 0, 0, 255});
  for (std::uint32_t y = 50; y < 100; ++y)
    for (std::uint32_t x = 0; x < 100; ++x) img.set_pixel(x, y, {0, 0, 255, 255});
  for (auto* fn : {&resample_image, &draw_image_transformed}) {
    auto out = fn(img, "contain", ImageCrop{0, 0, 0, 0.5f}, 100, 100, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixel(50, 50), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(out->pixel(50, 90), (Rgba8{}));
    EXPECT_EQ(out->pixel(50, 10), (Rgba8{}));
  }
}

TEST(PptdRenderImages, NegativeCropsLeaveMarginsBesidePositiveOnes) {
  // A left inset of -0.25 widens the visible part to 1.25 images: stretched into
  // 125 pixels, the image covers 25..125 and leaves the left strip clear; a top
  // crop of 0.5 on the same picture still cuts the red half away.
  Pixmap img = solid_pixmap(100, 100, {255, 0, 0, 255});
  for (std::uint32_t y = 50; y < 100; ++y)
    for (std::uint32_t x = 0; x < 100; ++x) img.set_pixel(x, y, {0, 0, 255, 255});
  for (auto* fn : {&resample_image, &draw_image_transformed}) {
    auto out = fn(img, "fill", ImageCrop{-0.25f, 0.5f, 0, 0}, 125, 50, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixel(10, 25), (Rgba8{}));
    EXPECT_EQ(out->pixel(60, 25), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(out->pixel(124, 2), (Rgba8{0, 0, 255, 255}));
  }
}

TEST(PptdRenderImages, LanczosWhenEnlargingTriangleWhenShrinking) {
  const Pixmap flat = solid_pixmap(10, 10, {40, 80, 120, 200});
  for (auto [w, h] : {std::pair{25u, 25u}, std::pair{4u, 4u}, std::pair{20u, 5u}}) {
    for (auto f : {ResizeFilter::Lanczos3, ResizeFilter::Triangle}) {
      auto r = resize_pixmap(flat, w, h, f);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->pixel(w / 2, h / 2), (Rgba8{40, 80, 120, 200}));  // flat stays flat
      EXPECT_EQ(r->pixel(0, 0), (Rgba8{40, 80, 120, 200}));
    }
  }
  // Lanczos rings at a hard edge but never leaves colour above alpha.
  Pixmap edge = solid_pixmap(4, 1, {0, 0, 0, 0});
  edge.set_pixel(2, 0, {255, 255, 255, 255});
  edge.set_pixel(3, 0, {255, 255, 255, 255});
  auto big = resize_pixmap(edge, 16, 1, ResizeFilter::Lanczos3);
  for (std::uint32_t x = 0; x < 16; ++x) EXPECT_LE(big->pixel(x, 0).r, big->pixel(x, 0).a);
}

namespace {

// The two-pass filter written plainly, one channel at a time, whole picture in floats.
Pixmap plain_resize(const Pixmap& src, std::uint32_t w, std::uint32_t h, ResizeFilter filter) {
  auto taps = [&](std::uint32_t from, std::uint32_t to) {
    const double ratio = double(from) / to, sratio = std::max(ratio, 1.0);
    const double support = (filter == ResizeFilter::Lanczos3 ? 3.0 : 1.0) * sratio;
    std::vector<std::pair<std::size_t, std::vector<float>>> out(to);
    for (std::uint32_t i = 0; i < to; ++i) {
      const double c = (i + 0.5) * ratio;
      const auto l = std::int64_t(std::max(0.0, std::floor(c - support)));
      const auto r = std::int64_t(std::min<double>(from, std::ceil(c + support)));
      double sum = 0;
      out[i].first = std::size_t(l);
      for (std::int64_t j = l; j < r; ++j) {
        double x = std::fabs((double(j) + 0.5 - c) / sratio), k;
        if (filter == ResizeFilter::Triangle) k = std::max(0.0, 1.0 - x);
        else k = x >= 3 ? 0.0 : x < 1e-8 ? 1.0 : 3.0 * std::sin(M_PI * x) * std::sin(M_PI * x / 3.0) / (M_PI * x * M_PI * x);
        out[i].second.push_back(float(k));
        sum += k;
      }
      if (sum != 0) for (float& k : out[i].second) k = float(k / sum);
    }
    return out;
  };
  const auto ht = taps(src.width(), w), vt = taps(src.height(), h);
  std::vector<float> mid(std::size_t(w) * src.height() * 4);
  for (std::uint32_t y = 0; y < src.height(); ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::size_t k = 0; k < ht[x].second.size(); ++k) {
        const Rgba8 p = src.pixel(std::uint32_t(ht[x].first + k), y);
        const std::uint8_t ch[4] = {p.a, p.r, p.g, p.b};
        for (int c = 0; c < 4; ++c) mid[(std::size_t(y) * w + x) * 4 + c] += ht[x].second[k] * float(ch[c]);
      }
  Pixmap out = *Pixmap::create(w, h);
  auto byte = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < vt[y].second.size(); ++k)
        for (int c = 0; c < 4; ++c) acc[c] += vt[y].second[k] * mid[((vt[y].first + k) * w + x) * 4 + c];
      const std::uint8_t a = byte(acc[0]);
      out.set_pixel(x, y, {std::min(byte(acc[1]), a), std::min(byte(acc[2]), a), std::min(byte(acc[3]), a), a});
    }
  return out;
}

}  // namespace

TEST(PptdRenderImages, ResizeGivesThePixelsOfThePlainTwoPassFilter) {
  // Noise with transparent and half-transparent pixels, every direction and filter;
  // the resize keeps only a few rows at a time and works four channels at once.
  std::mt19937 rng(7);
  Pixmap noise = *Pixmap::create(37, 23);
  for (std::uint32_t y = 0; y < 23; ++y)
    for (std::uint32_t x = 0; x < 37; ++x) {
      const auto a = std::uint8_t(rng() % 3 == 0 ? 0 : rng() % 2 ? 255 : rng() % 256);
      noise.set_pixel(x, y, {std::uint8_t(rng() % (a + 1u)), std::uint8_t(rng() % (a + 1u)), std::uint8_t(rng() % (a + 1u)), a});
    }
  for (auto [w, h] : {std::pair{80u, 50u}, std::pair{9u, 5u}, std::pair{37u, 4u}, std::pair{3u, 60u}, std::pair{1u, 1u}}) {
    for (auto f : {ResizeFilter::Lanczos3, ResizeFilter::Triangle}) {
      const Pixmap want = plain_resize(noise, w, h, f);
      auto got = resize_pixmap(noise, w, h, f);
      ASSERT_TRUE(got);
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) ASSERT_EQ(got->pixel(x, y), want.pixel(x, y)) << w << "x" << h << " at " << x << "," << y;
    }
  }
}

TEST(PptdRenderShadow, BlurAndTint) {
  Pixmap layer = *Pixmap::create(40, 40);
  PixmapCanvas(layer).fill_rect({10, 10, 20, 20}, Paint{Shader::solid({1, 0, 0, 1})}, {}, nullptr);
  auto hard = blur_shadow_alpha(layer, {0, 0, 1, 1}, 0);
  EXPECT_EQ(hard->pixel(15, 15), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(hard->pixel(5, 5), (Rgba8{}));
  auto soft = blur_shadow_alpha(layer, {0, 0, 0, 1}, 2);
  EXPECT_NEAR(soft->pixel(10, 20).a, 153, 8);  // half a pixel inside the edge: Φ(0.25)
  EXPECT_EQ(soft->pixel(20, 20).a, 255);
  EXPECT_GT(soft->pixel(8, 20).a, 0);
  EXPECT_EQ(blur_shadow_alpha(layer, {0, 0, 0, 0}, 2)->pixel(20, 20), (Rgba8{}));
  Pixmap empty = *Pixmap::create(8, 8);
  EXPECT_EQ(blur_shadow_alpha(empty, {0, 0, 0, 1}, 3)->pixel(4, 4), (Rgba8{}));
  // A row narrower than the radius still blurs; the first window sum adds only the
  // samples that exist, so even an opaque row comes out lighter.
  Pixmap narrow = solid_pixmap(2, 30, {0, 0, 0, 255});
  const auto a = blur_shadow_alpha(narrow, {0, 0, 0, 1}, 10)->pixel(1, 15).a;
  EXPECT_GT(a, 0);
  EXPECT_LT(a, 255);
}

TEST(PptdRenderShadow, BlurGivesThePixelsOfPlainBoxPasses) {
  // The box passes run row by row and the tint four channels at once; the pixels are
  // those of each column summed on its own and each channel rounded on its own.
  std::mt19937 rng(5);
  Pixmap layer = *Pixmap::create(23, 17);
  for (std::uint32_t y = 0; y < 17; ++y)
    for (std::uint32_t x = 0; x < 23; ++x) layer.set_pixel(x, y, {0, 0, 0, std::uint8_t(rng() % 3 ? rng() % 256 : 0)});
  const Color tint{0.9f, 0.35f, 0.1f, 0.7f};
  for (float sigma : {0.0f, 0.8f, 2.5f, 9.0f}) {
    const std::size_t w = 23, h = 17;
    std::vector<float> a(w * h), b(w * h);
    for (std::size_t i = 0; i < w * h; ++i) a[i] = float(layer.words()[i] >> 24) / 255.0f;
    auto pass = [](const float* in, float* out, std::size_t n, std::size_t stride, int r) {
      const float norm = 1.0f / float(2 * r + 1);
      float sum = float(r) * in[0];
      for (std::size_t i = 0; i <= std::min<std::size_t>(n - 1, std::size_t(r)); ++i) sum += in[i * stride];
      for (std::size_t x = 0; x < n; ++x) {
        out[x * stride] = sum * norm;
        sum += in[std::min(n - 1, x + std::size_t(r) + 1) * stride];
        sum -= in[(x >= std::size_t(r) ? x - std::size_t(r) : 0) * stride];
      }
    };
    int radii[3] = {0, 0, 0};
    if (sigma > 0) {
      const float v = 12 * sigma * sigma;
      int wl = static_cast<int>(std::floor(std::sqrt(v / 3 + 1)));
      if (wl % 2 == 0) wl -= 1;
      wl = std::max(wl, 1);
      const int m = std::clamp(static_cast<int>(std::round((v - 3.0f * wl * wl - 12.0f * wl - 9) / (-4.0f * wl - 4))), 0, 3);
      for (int i = 0; i < 3; ++i) radii[i] = std::max(((i < m ? wl : wl + 2) - 1) / 2, 0);
    }
    for (int r : radii) {
      if (r == 0) continue;
      for (std::size_t y = 0; y < h; ++y) pass(&a[y * w], &b[y * w], w, 1, r);
      for (std::size_t x = 0; x < w; ++x) pass(&b[x], &a[x], h, w, r);
    }
    auto byte = [](float v) { return std::uint8_t(std::min(255.0f, std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f))); };
    auto got = blur_shadow_alpha(layer, tint, sigma);
    ASSERT_TRUE(got);
    for (std::size_t i = 0; i < w * h; ++i) {
      const float cov = a[i] * tint.a;
      const Rgba8 want{byte(cov * tint.r), byte(cov * tint.g), byte(cov * tint.b), byte(cov)};
      const bool over = want.r > want.a || want.g > want.a || want.b > want.a;
      ASSERT_EQ(got->pixel(std::uint32_t(i % w), std::uint32_t(i / w)), over ? Rgba8{} : want) << sigma << " at " << i;
    }
  }
}

TEST(PptdRenderShadow, ElementShadowUnderTheLayerInLinearLight) {
  const auto& t = srgb_linear_tables();
  EXPECT_EQ(t.to_linear[255 * 256 + 255], 1.0f);
  EXPECT_EQ(t.to_linear[0 * 256 + 0], 0.0f);
  EXPECT_NEAR(t.to_linear[128 * 256 + 255], 0.2158605f, 1e-5);
  EXPECT_NEAR(t.to_srgb[4095], 1.0f, 1e-6);
  EXPECT_EQ(&t, &srgb_linear_tables());  // built once

  Pixmap layer = *Pixmap::create(60, 40);
  PixmapCanvas(layer).fill_rect({10.5f, 10, 20, 20}, Paint{Shader::solid({1, 0, 0, 1})}, {}, nullptr);
  auto plain = draw_element_shadow(yaml("{}"), layer, nullptr, 1);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->pixel(20, 20), layer.pixel(20, 20));  // opaque pixels unchanged
  EXPECT_GT(plain->pixel(10, 20).a, layer.pixel(10, 20).a);  // edge pixels gain the shadow
  auto moved = draw_element_shadow(yaml("{offset: [10, 0]}"), layer, nullptr, 2);
  EXPECT_EQ(moved->pixel(45, 20), (Rgba8{0, 0, 0, 128}));
  EXPECT_EQ(moved->pixel(55, 20), (Rgba8{}));
  auto red = draw_element_shadow(yaml("{color: '#FF0000', offset: [15, 0]}"), layer, nullptr, 1);
  EXPECT_EQ(red->pixel(40, 20), (Rgba8{255, 0, 0, 255}));
  auto fallback = draw_element_shadow(yaml("{color: nope, offset: [15, 0]}"), layer, nullptr, 1);
  EXPECT_EQ(fallback->pixel(40, 20), (Rgba8{0, 0, 0, 128}));
  Pixmap nothing = *Pixmap::create(10, 10);
  EXPECT_EQ(draw_element_shadow(yaml("{blur: 4}"), nothing, nullptr, 1)->pixel(5, 5), (Rgba8{}));
}

TEST(PptdRenderShadow, ImageFillClippedToItsOutline) {
  Pixmap target = *Pixmap::create(40, 40);
  PixmapCanvas canvas(target);
  Path circle;
  circle.add_oval({0, 0, 10, 10});
  ImageFill fill{"x", "fill", std::nullopt, 1};
  draw_image_scaled(canvas, solid_pixmap(4, 4, {0, 255, 0, 255}), fill, circle, Transform::translate(10, 10), 10, 10, 2);
  EXPECT_EQ(target.pixel(15, 15), (Rgba8{0, 255, 0, 255}));
  EXPECT_EQ(target.pixel(10, 10), (Rgba8{}));  // outside the circle, inside its box
  EXPECT_EQ(target.pixel(21, 15), (Rgba8{}));  // beyond the box
}

TEST(PptdRenderShadow, DebugLineWhenAskedFor) {
  const Pixmap layer = solid_pixmap(6, 4, {255, 0, 0, 255});
  {
    base::testing::ScopedEnv debug("PPTD_SHADOW_DEBUG", "");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(draw_element_shadow(yaml("{blur: 3}"), layer, nullptr, 1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "shadow debug: layer center=(255,0,0,255) under=(0,0,0,128) sigma=1.5\n");
  }
  base::testing::ScopedEnv unset("PPTD_SHADOW_DEBUG", nullptr);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(draw_element_shadow(yaml("{blur: 3}"), layer, nullptr, 1));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}
