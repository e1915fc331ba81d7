#include "pptd_core/render/screenshot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <system_error>

#include "base/spare_cores.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/background.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/compare.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/page_files.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/run_fonts.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace fs = std::filesystem;

namespace {

bool is_manifest_name(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  if (ext.size() != 4) return false;
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "pptd";
}

base::Result<fs::path> find_manifest(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return base::fail("I/O error at " + folder.string() + ": " + ec.message());
  std::vector<fs::path> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (is_manifest_name(it->path().filename().string())) found.push_back(it->path());
  }
  if (found.empty()) return base::fail("Missing .pptd file");
  if (found.size() > 1) return base::fail("Expected exactly one .pptd file");
  return found.front();
}

std::uint32_t side_pixels(double points, float scale) {
  const float whole = static_cast<float>(std::ceil(points));
  const float v = std::round(scale * whole);
  if (std::isnan(v) || v < 1) return 1;
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::string errno_text() { return std::strerror(errno); }

base::Result<void> write_page(const Pixmap& page, const fs::path& file, PageFormat format) {
  const std::string shown = file.string();
  if (format == PageFormat::Png) {
    auto png = encode_png(page);
    if (!png) return base::fail("save " + shown + " failed: " + png.error());
    std::FILE* f = std::fopen(shown.c_str(), "wb");
    if (!f) return base::fail("save " + shown + " failed: " + errno_text());
    const bool ok = std::fwrite(png->data(), 1, png->size(), f) == png->size();
    const int err = errno;
    if (std::fclose(f) != 0 || !ok) return base::fail("save " + shown + " failed: " + std::strerror(ok ? errno : err));
    return {};
  }
  std::FILE* f = std::fopen(shown.c_str(), "wb");
  if (!f) return base::fail("save " + shown + " failed: " + errno_text());
  auto jpeg = encode_jpeg(page, 90);
  if (!jpeg) {
    std::fclose(f);
    return base::fail("encode " + shown + " failed: " + jpeg.error());
  }
  const bool ok = std::fwrite(jpeg->data(), 1, jpeg->size(), f) == jpeg->size();
  const int err = errno;
  if (std::fclose(f) != 0 || !ok) return base::fail("encode " + shown + " failed: " + std::strerror(ok ? errno : err));
  return {};
}

// Encoding a page costs more than drawing it, so while cores stand idle finished
// pages are encoded and written on worker threads as the next page is drawn. Failures
// are still reported for the earliest page that failed, as a page-by-page run would.
class PageWriter {
 public:
  PageWriter() = default;
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;
  ~PageWriter() { (void)finish(); }

  base::Result<void> add(Pixmap page, fs::path file, PageFormat format) {
    const std::size_t workers = base::spare_cores(4);
    while (!pending_.empty() && pending_.size() >= std::max<std::size_t>(workers, 1)) {
      if (auto oldest = take_oldest(); !oldest) return finish_then(oldest.failure());
    }
    if (workers == 0) {
      if (auto written = write_page(page, file, format); !written) return finish_then(written.failure());
      return {};
    }
    auto job = [page = std::move(page), file = std::move(file), format] { return write_page(page, file, format); };
    // Without a thread to be had the job runs when it is waited for.
    pending_.push_back(std::async(std::launch::async | std::launch::deferred, std::move(job)));
    return {};
  }

  // Waits for every page in flight; the first failure in page order.
  base::Result<void> finish() {
    base::Result<void> first;
    while (!pending_.empty()) {
      auto r = take_oldest();
      if (first && !r) first = std::move(r);
    }
    return first;
  }

  // A failure while drawing comes after any failure of an earlier page.
  base::Error finish_then(base::Error failure) {
    if (auto earlier = finish(); !earlier) return earlier.failure();
    return failure;
  }

 private:
  base::Result<void> take_oldest() {
    auto r = pending_.front().get();
    pending_.pop_front();
    return r;
  }

  std::deque<std::future<base::Result<void>>> pending_;
};

bool selected(const std::optional<std::vector<std::uint64_t>>& list, std::uint64_t n) {
  return !list || std::find(list->begin(), list->end(), n) != list->end();
}

}  // namespace

void print_to_stdout(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::pair<std::uint32_t, std::uint32_t> page_pixel_size(double width, double height, float scale) {
  return {side_pixels(width, scale), side_pixels(height, scale)};
}

std::optional<Pixmap> phase_shifted(const Pixmap& page) {
  auto out = Pixmap::create(page.width(), page.height());
  if (!out) return std::nullopt;
  const std::size_t w = page.width();
  std::fill(out->words(), out->words() + w, page.words()[0]);
  std::copy(page.words(), page.words() + w * (page.height() - 1), out->words() + w);
  return out;
}

base::Result<bool> run_screenshot(const fs::path& folder, const ScreenshotSettings& settings, const LinePrinter& print) {
  auto manifest_path = find_manifest(folder);
  if (!manifest_path) return manifest_path.failure();
  std::shared_ptr<const PackageDir> package;
  if (auto dir = PackageDir::open(folder.string())) package = std::make_shared<const PackageDir>(std::move(*dir));
  // Read like the pages: a manifest that is a symbolic link to elsewhere is refused.
  auto manifest = read_package_yaml(package.get(), folder, manifest_path->filename().string());
  if (!manifest) return manifest.failure();
  const YamlValue& root = manifest->untagged();
  if (!root.is_mapping()) return base::fail("invalid .pptd manifest");
  const YamlValue* theme = yaml_get_mapping(root, "theme");
  double page_w = 960, page_h = 540;
  if (const auto* size = yaml_get_seq(root, "size")) {
    if (size->size() > 0) page_w = yaml_as_f64(&(*size)[0]).value_or(960.0);
    if (size->size() > 1) page_h = yaml_as_f64(&(*size)[1]).value_or(540.0);
  }
  const auto* pages = yaml_get_seq(root, "pages");
  if (!pages) return base::fail("manifest missing pages");

  FontContext fonts = [&] {
    if (!settings.system_fonts) return build_font_context(settings.font_dir);
    platform::fontdb::Database installed;
    settings.system_fonts(installed);
    return build_font_context(settings.font_dir, std::move(installed));
  }();
  // Removed when the run ends, on success or failure.
  CustomFontTempDir font_temp =
      prepare_run_fonts(root, *pages, settings.pages, folder, package.get(), fonts, settings.font_dir);

  std::error_code ec;
  fs::create_directories(settings.output, ec);
  if (ec) return base::fail("create " + settings.output.string() + " failed: " + ec.message());

  RenderContext ctx = make_render_context(theme, folder, std::move(fonts), settings.scale);
  ctx.package = package;
  std::vector<std::uint64_t> rendered;
  PageWriter writer;
  const auto [pw, ph] = page_pixel_size(page_w, page_h, settings.scale);
  for (std::size_t i = 0; i < pages->size(); ++i) {
    const std::uint64_t n = i + 1;
    if (!selected(settings.pages, n)) continue;
    const YamlValue& item = (*pages)[i].untagged();
    if (!item.is_string()) continue;
    auto page = read_package_yaml(package.get(), folder, item.as_string());
    if (!page) return writer.finish_then(page.failure());
    const YamlValue& page_root = page->untagged();
    if (!page_root.is_mapping()) {
      log_warn(kTargetRender, "页面 " + item.as_string() + " 不是 mapping，跳过");
      continue;
    }
    ctx.document_offset = static_cast<float>(i) * static_cast<float>(page_h);
    if (pw >= kMaxPixmapWidth) return writer.finish_then(base::fail("failed to allocate pixmap"));
    auto pixmap = Pixmap::create(pw, ph);
    if (!pixmap) return writer.finish_then(base::fail("failed to allocate pixmap"));
    pixmap->fill({255, 255, 255, 255});
    {
      PixmapCanvas canvas(*pixmap);
      draw_page_background(canvas, page_root, ctx);
      if (const auto* elements = yaml_get_seq(page_root, "elements")) {
        for (const YamlValue& e : *elements) {
          if (e.untagged().is_mapping()) draw_element(canvas, e.untagged(), ctx);
        }
      }
    }
    const float offset = ctx.document_offset;
    if (offset - std::trunc(offset) != 0 && pixmap->width() >= 1 && pixmap->height() >= 2) {
      auto shifted = phase_shifted(*pixmap);
      if (!shifted) return writer.finish_then(base::fail("failed to allocate phase pixmap"));
      pixmap = std::move(shifted);
    }
    const fs::path file =
        settings.output / ("page-" + std::to_string(n) + (settings.format == PageFormat::Png ? ".png" : ".jpg"));
    if (auto written = writer.add(std::move(*pixmap), file, settings.format); !written) return written.failure();
    rendered.push_back(n);
  }
  if (auto written = writer.finish(); !written) return written.failure();
  print("rendered " + std::to_string(rendered.size()) + " page(s) -> " + settings.output.string() + "\n");
  if (!settings.compare) return true;
  return compare_pages(settings.output, *settings.compare, rendered, settings.diff_out, settings.threshold, print);
}

}  // namespace pptd::render
