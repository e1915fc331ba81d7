// Raster decoders. Every decoder reads the header first and refuses sizes beyond the
// limits before it allocates pixels.
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>

#include <bit>
#include <optional>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/jpeg_errors.hpp"
#include "pptd_core/render/png_reader.hpp"

namespace pptd::render {
namespace {

bool size_allowed(std::uint64_t w, std::uint64_t h) {
  return w > 0 && h > 0 && w <= kMaxPixmapSide && h <= kMaxPixmapSide && w * h <= kMaxImagePixels;
}

base::Error too_large() { return base::fail("image too large"); }

base::Result<RasterImage> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return base::fail(image.message);
  if (!size_allowed(image.width, image.height)) {
    png_image_free(&image);
    return too_large();
  }
  image.format = PNG_FORMAT_RGBA;
  RasterImage out{image.width, image.height, {}};
  out.rgba.resize(std::size_t(image.width) * image.height * 4);
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return base::fail(why);
  }
  return out;
}

// May jump back to the caller's setjmp.
void read_jpeg_header(jpeg_decompress_struct& info, std::span<const std::uint8_t> bytes) {
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
}

// Everything that must survive a longjmp lives outside the jumping function.
bool decode_jpeg_into(std::span<const std::uint8_t> bytes, RasterImage& out, JpegError& err, bool& too_big) {
  jpeg_decompress_struct info;
  info.err = jpeg_errors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  read_jpeg_header(info, bytes);
  if (!size_allowed(info.image_width, info.image_height)) {
    too_big = true;
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.rgba.assign(std::size_t(out.width) * out.height * 4, 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgba.data() + std::size_t(info.output_scanline) * out.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (cmyk) {
    // Adobe writes CMYK inverted: each byte is already 255 − ink.
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
      const unsigned k = out.rgba[i + 3];
      for (int c = 0; c < 3; ++c) out.rgba[i + c] = static_cast<std::uint8_t>((out.rgba[i + c] * k + 127) / 255);
      out.rgba[i + 3] = 255;
    }
  }
  return true;
}

// Colour JPEGs straight into pixmap words: on a little-endian machine B, G, R, A bytes
// are the word A R G B, and opaque pixels are already premultiplied, so no second
// copy of the picture is made.
bool decode_jpeg_words(std::span<const std::uint8_t> bytes, std::optional<Pixmap>& out, JpegError& err) {
  jpeg_decompress_struct info;
  info.err = jpeg_errors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  read_jpeg_header(info, bytes);
  if (!size_allowed(info.image_width, info.image_height) || info.jpeg_color_space == JCS_CMYK ||
      info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  out = Pixmap::create_for_overwrite(info.output_width, info.output_height);  // every row is read into
  if (!out) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out->words() + std::size_t(info.output_scanline) * out->width());
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

base::Result<RasterImage> decode_jpeg(std::span<const std::uint8_t> bytes) {
  RasterImage out;
  JpegError err;
  bool too_big = false;
  if (!decode_jpeg_into(bytes, out, err, too_big)) {
    if (too_big) return too_large();
    return base::fail(err.message[0] ? err.message : "invalid JPEG");
  }
  return out;
}

struct GifInput {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int gif_read(GifFileType* gif, GifByteType* buf, int n) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), in->bytes.size() - in->at);
  std::memcpy(buf, in->bytes.data() + in->at, take);
  in->at += take;
  return static_cast<int>(take);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int e;
    DGifCloseFile(g, &e);
  }
};

// The first frame on the logical screen; pixels the frame does not cover stay
// transparent.
base::Result<RasterImage> decode_gif(std::span<const std::uint8_t> bytes) {
  GifInput input{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, gif_read, &error));
  if (!gif) return base::fail(GifErrorString(error));
  if (!size_allowed(gif->SWidth, gif->SHeight)) return too_large();
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return base::fail(GifErrorString(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return base::fail("GIF holds no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return base::fail(GifErrorString(gif->Error));
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return base::fail(GifErrorString(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return base::fail(GifErrorString(gif->Error));
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return base::fail("GIF has no colour table");
    if (d.Width <= 0 || d.Height <= 0 || !size_allowed(std::uint64_t(d.Width), std::uint64_t(d.Height)))
      return base::fail("invalid GIF frame");
    RasterImage out{std::uint32_t(gif->SWidth), std::uint32_t(gif->SHeight), {}};
    out.rgba.assign(std::size_t(out.width) * out.height * 4, 0);
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    auto put_row = [&](int row) {
      const int y = d.Top + row;
      if (y < 0 || y >= gif->SHeight) return;
      for (int i = 0; i < d.Width; ++i) {
        const int x = d.Left + i;
        if (x < 0 || x >= gif->SWidth || line[i] == transparent || line[i] >= map->ColorCount) continue;
        const GifColorType c = map->Colors[line[i]];
        std::uint8_t* p = &out.rgba[(std::size_t(y) * out.width + std::size_t(x)) * 4];
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
      }
    };
    if (d.Interlace) {
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
          if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return base::fail(GifErrorString(gif->Error));
          put_row(row);
        }
      }
    } else {
      for (int row = 0; row < d.Height; ++row) {
        if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return base::fail(GifErrorString(gif->Error));
        put_row(row);
      }
    }
    return out;
  }
}

base::Result<RasterImage> decode_webp(std::span<const std::uint8_t> bytes) {
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return base::fail("invalid WebP");
  if (!size_allowed(std::uint64_t(w), std::uint64_t(h))) return too_large();
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return base::fail("invalid WebP");
  RasterImage out{std::uint32_t(w), std::uint32_t(h), {}};
  out.rgba.assign(std::size_t(w) * h * 4, 0);
  if (!features.has_animation) {
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.rgba.data(), out.rgba.size(), w * 4))
      return base::fail("invalid WebP");
    return out;
  }
  // An animation shows its first frame, placed on the canvas.
  WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&data), WebPDemuxDelete);
  WebPIterator frame;
  if (!demux || !WebPDemuxGetFrame(demux.get(), 1, &frame)) return base::fail("invalid WebP");
  int fw = 0, fh = 0;
  std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
      WebPDecodeRGBA(frame.fragment.bytes, frame.fragment.size, &fw, &fh), WebPFree);
  const int fx = frame.x_offset, fy = frame.y_offset;
  WebPDemuxReleaseIterator(&frame);
  if (!pixels) return base::fail("invalid WebP");
  for (int y = 0; y < fh && fy + y < h; ++y) {
    const int n = std::min(fw, w - fx);
    if (n <= 0) break;
    std::memcpy(&out.rgba[(std::size_t(fy + y) * w + fx) * 4], pixels.get() + std::size_t(y) * fw * 4, std::size_t(n) * 4);
  }
  return out;
}

}  // namespace

std::optional<RasterFormat> sniff_raster_format(std::span<const std::uint8_t> b) {
  auto starts = [&](const char* sig, std::size_t n, std::size_t at = 0) {
    return b.size() >= at + n && std::memcmp(b.data() + at, sig, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return RasterFormat::Png;
  if (starts("\xFF\xD8\xFF", 3)) return RasterFormat::Jpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return RasterFormat::Gif;
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return RasterFormat::WebP;
  return std::nullopt;
}

base::Result<RasterImage> decode_raster(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxImageBytes) return too_large();
  auto format = sniff_raster_format(bytes);
  if (!format) return base::fail("unsupported image format");
  switch (*format) {
    case RasterFormat::Png: return decode_png(bytes);
    case RasterFormat::Jpeg: return decode_jpeg(bytes);
    case RasterFormat::Gif: return decode_gif(bytes);
    case RasterFormat::WebP: return decode_webp(bytes);
  }
  return base::fail("unsupported image format");
}

Pixmap premultiplied(const RasterImage& image) {
  Pixmap p = *Pixmap::create_for_overwrite(image.width, image.height);
  std::uint32_t* w = p.words();
  for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i) {
    const std::uint8_t* s = &image.rgba[4 * i];
    const unsigned a = s[3];
    w[i] = pack_pixel({std::uint8_t((s[0] * a + 127) / 255), std::uint8_t((s[1] * a + 127) / 255),
                       std::uint8_t((s[2] * a + 127) / 255), std::uint8_t(a)});
  }
  return p;
}

std::optional<Pixmap> decode_jpeg_pixmap(std::span<const std::uint8_t> bytes) {
  if constexpr (std::endian::native != std::endian::little) return std::nullopt;
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return std::nullopt;
  std::optional<Pixmap> out;
  JpegError err;
  if (!decode_jpeg_words(bytes, out, err)) return std::nullopt;
  return out;
}

std::optional<Pixmap> decode_png_pixmap(std::span<const std::uint8_t> bytes) {
  if (auto plain = read_plain_png(bytes)) return plain;
  return decode_png_pixmap_with_libpng(bytes);
}

std::optional<Pixmap> decode_png_pixmap_with_libpng(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  std::optional<Pixmap> out;
  if (size_allowed(image.width, image.height)) out = Pixmap::create_for_overwrite(image.width, image.height);
  // Read in the words' byte order: a picture without alpha (nor a transparent colour)
  // is opaque and needs no pass of its own, and in one with alpha only the pixels
  // neither opaque nor clear need premultiplying.
  const bool opaque = !(image.format & PNG_FORMAT_FLAG_ALPHA);
  image.format = PNG_FORMAT_BGRA;
  if (std::endian::native != std::endian::little || !out ||
      !png_image_finish_read(&image, nullptr, out->words(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  if (opaque) return out;
  std::uint32_t* w = out->words();
  const std::size_t n = std::size_t(image.width) * image.height;
  std::size_t i = 0;
  while (i < n) {
#ifdef __SSE2__
    // Runs of opaque pixels, four at a time, are already premultiplied; runs of clear
    // ones become 0.
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u)), zero = _mm_setzero_si128();
    while (i + 4 <= n) {
      const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)), alpha);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), zero);
      else if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha)) != 0xFFFF)
        break;
      i += 4;
    }
    if (i == n) break;
#endif
    const std::uint32_t px = w[i];
    const unsigned a = px >> 24;
    if (a == 0) {
      w[i] = 0;
    } else if (a != 255) {
      auto mul = [&](unsigned shift) { return ((((px >> shift) & 0xFF) * a + 127) / 255) << shift; };
      w[i] = (px & 0xFF000000u) | mul(16) | mul(8) | mul(0);
    }
    ++i;
  }
  return out;
}

}  // namespace pptd::render
