#include "pptd_core/render/compare.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "base/private_file.hpp"
#include "pptd_core/render/image_codec.hpp"

namespace pptd::render {
namespace fs = std::filesystem;

namespace {

base::Result<RasterImage> read_image(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail(std::generic_category().message(errno));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode_raster(bytes);
}

std::string percent(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

bool compare_pages(const fs::path& output, const fs::path& reference, const std::vector<std::uint64_t>& pages,
                   const std::optional<fs::path>& diff_out, double threshold, const LinePrinter& print) {
  bool all = true;
  for (std::uint64_t n : pages) {
    char label_buf[32];
    std::snprintf(label_buf, sizeof label_buf, "%03llu.png", static_cast<unsigned long long>(n));
    const std::string label = label_buf;
    const fs::path rendered = output / ("page-" + std::to_string(n) + ".png");
    const fs::path ref = reference / label;
    auto fail = [&](const std::string& why) {
      print("  page " + label + ": FAIL (" + why + ")\n");
      all = false;
    };
    std::error_code ec;
    if (!fs::exists(ref, ec)) {
      fail("参考图不存在 " + ref.string());
      continue;
    }
    auto a = read_image(rendered);
    if (!a) {
      fail("读取 " + rendered.string() + " 失败: " + a.error());
      continue;
    }
    auto b = read_image(ref);
    if (!b) {
      fail("读取 " + ref.string() + " 失败: " + b.error());
      continue;
    }
    if (a->width != b->width || a->height != b->height) {
      fail("尺寸不同: " + std::to_string(a->width) + "x" + std::to_string(a->height) + " vs " + std::to_string(b->width) +
           "x" + std::to_string(b->height));
      continue;
    }
    const std::size_t count = std::size_t(a->width) * a->height;
    std::vector<std::uint8_t> diff(count * 4);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = &a->rgba[4 * i];
      const std::uint8_t* q = &b->rgba[4 * i];
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs = differs || std::abs(int(p[c]) - int(q[c])) > 16;
      std::uint8_t* d = &diff[4 * i];
      if (differs) {
        ++differing;
        d[0] = 255, d[1] = 0, d[2] = 0;
      } else {
        d[0] = d[1] = d[2] = std::uint8_t((unsigned(p[0]) + p[1] + p[2]) / 3);
      }
      d[3] = 255;
    }
    const double ratio = count ? double(differing) / double(count) : 0.0;
    const bool passed = threshold >= ratio;
    if (diff_out) {
      fs::create_directories(*diff_out, ec);
      const std::string file = (*diff_out / label).string();
      auto png = encode_png_rgba(a->width, a->height, diff);
      const bool written =
          png && base::writeFileReplacing(file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
      if (!written) print("  page " + label + ": diff image not written to " + file + "\n");
    }
    print("  page " + label + ": diff " + percent(ratio * 100) + "% (threshold " + percent(threshold * 100) + "%) " +
          (passed ? "PASS" : "FAIL") + "\n");
    all = all && passed;
  }
  return all;
}

}  // namespace pptd::render
