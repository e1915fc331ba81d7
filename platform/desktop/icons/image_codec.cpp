#include "platform/desktop/icons/image_codec.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace platform::desktop::icons {
namespace {

// Larger images are refused rather than allocated.
constexpr uint64_t kMaxPixels = 64ULL * 1024 * 1024;

std::optional<RgbaImage> decodePng(const uint8_t* data, std::size_t size) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return std::nullopt;
  img.format = PNG_FORMAT_RGBA;
  if (img.width == 0 || img.height == 0 || uint64_t{img.width} * img.height > kMaxPixels) {
    png_image_free(&img);
    return std::nullopt;
  }
  RgbaImage out{img.width, img.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(img))};
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  return out;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}

std::optional<RgbaImage> decodeJpeg(const uint8_t* data, std::size_t size) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  // Everything that must be freed after a jump lives outside this frame's locals.
  auto out = std::make_unique<RgbaImage>();
  auto row = std::make_unique<std::vector<uint8_t>>();
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_width == 0 || info.output_height == 0 ||
      uint64_t{info.output_width} * info.output_height > kMaxPixels || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  out->width = info.output_width;
  out->height = info.output_height;
  out->rgba.assign(std::size_t{out->width} * out->height * 4, 0xff);
  row->resize(std::size_t{out->width} * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row->data()};
    std::size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, rows, 1);
    uint8_t* dst = out->rgba.data() + y * out->width * 4;
    for (uint32_t x = 0; x < out->width; ++x) std::memcpy(dst + x * 4, row->data() + x * 3, 3);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return std::move(*out);
}

}  // namespace

std::optional<RgbaImage> decodeImage(const uint8_t* data, std::size_t size) {
  if (!data || size < 4) return std::nullopt;
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  if (std::memcmp(data, kPng, 4) == 0) return decodePng(data, size);
  if (data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return decodeJpeg(data, size);
  return std::nullopt;
}

std::optional<RgbaImage> decodeImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decodeImage(bytes.data(), bytes.size());
}

std::optional<std::string> encodePng(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4)
    return std::nullopt;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = image.width;
  img.height = image.height;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) return std::nullopt;
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace platform::desktop::icons
