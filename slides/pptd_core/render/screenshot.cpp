#include "pptd_core/render/screenshot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "base/ordered_queue.hpp"
#include "base/private_file.hpp"
#include "base/spare_cores.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/log/log.hpp"
#include "pptd_core/render/background.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/chart/system_font.hpp"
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

base::Result<std::vector<std::uint8_t>> encode_page(const Pixmap& page, PageFormat format) {
  return format == PageFormat::Png ? encode_png(page) : encode_jpeg(page, 90);
}

// Writes a page encoded on a drawing thread into a new file renamed into place: a
// link, hard link or FIFO of the page's name is replaced, never written through.
// A JPEG file is made before its encoding is looked at, so a failed encoding leaves
// it empty.
base::Result<void> save_page(const base::Result<std::vector<std::uint8_t>>& encoded, const fs::path& file,
                             PageFormat format) {
  const std::string shown = file.string();
  const std::string failed = format == PageFormat::Png ? "save " + shown + " failed: " : "encode " + shown + " failed: ";
  if (format == PageFormat::Png && !encoded) return base::fail(failed + encoded.error());
  const std::string_view bytes =
      encoded ? std::string_view(reinterpret_cast<const char*>(encoded->data()), encoded->size()) : std::string_view();
  if (auto written = base::writeFileReplacing(shown, bytes); !written) {
    const int err = written.errorCode() ? written.errorCode() : EIO;
    return base::fail("save " + shown + " failed: " + std::strerror(err));
  }
  if (!encoded) return base::fail(failed + encoded.error());
  return {};
}

// What a run draws every page with.
struct PageSetup {
  const PackageDir* package;
  fs::path folder;
  double page_h;
  std::uint32_t pw, ph;
  PageFormat format;
};

// One page of the manifest to draw.
struct PageJob {
  std::size_t index;  // 0-based place in the manifest
  std::string member;
  std::optional<YamlValue> read;  // the page, when read before; released once drawn
};

// A page drawn and encoded, or why not, with what drawing it logged.
struct DrawnPage {
  std::vector<HeldRecord> log;
  std::optional<base::Error> failure;  // the run stops at this page
  std::optional<base::Error> unread;   // this page's file could not be read; the run goes on
  std::exception_ptr thrown;           // likewise, passed on to the caller
  bool skipped = false;                // no page there: warned and passed over
  base::Result<std::vector<std::uint8_t>> encoded = std::vector<std::uint8_t>{};
};

void draw_page(PageJob& job, const PageSetup& setup, RenderContext& ctx, DrawnPage& out) {
  base::Result<YamlValue> page =
      job.read ? base::Result<YamlValue>(std::move(*job.read)) : read_package_yaml(setup.package, setup.folder, job.member);
  job.read.reset();
  if (!page) {
    out.unread = page.failure();
    return;
  }
  const YamlValue& page_root = page->untagged();
  if (!page_root.is_mapping()) {
    log_warn(kTargetRender, "页面 " + job.member + " 不是 mapping，跳过");
    out.skipped = true;
    return;
  }
  ctx.document_offset = static_cast<float>(job.index) * static_cast<float>(setup.page_h);
  if (setup.pw >= kMaxPixmapWidth) {
    out.failure = base::fail("failed to allocate pixmap");
    return;
  }
  auto pixmap = Pixmap::create_for_overwrite(setup.pw, setup.ph);
  if (!pixmap) {
    out.failure = base::fail("failed to allocate pixmap");
    return;
  }
  // A page under an opaque picture is that picture: no white ground drawn over first.
  const bool grounded = copy_opaque_background(*pixmap, page_root, ctx);
  if (!grounded) pixmap->fill({255, 255, 255, 255});
  {
    PixmapCanvas canvas(*pixmap);
    if (!grounded) draw_page_background(canvas, page_root, ctx);
    if (const auto* elements = yaml_get_seq(page_root, "elements")) {
      for (const YamlValue& e : *elements) {
        if (e.untagged().is_mapping()) draw_element(canvas, e.untagged(), ctx);
      }
    }
  }
  const float offset = ctx.document_offset;
  if (offset - std::trunc(offset) != 0 && pixmap->width() >= 1 && pixmap->height() >= 2) {
    auto shifted = phase_shifted(*pixmap);
    if (!shifted) {
      out.failure = base::fail("failed to allocate phase pixmap");
      return;
    }
    pixmap = std::move(shifted);
  }
  out.encoded = encode_page(*pixmap, setup.format);
}

// Draws a page holding back what it logs, so that it can be logged in page order.
DrawnPage draw_held(PageJob& job, const PageSetup& setup, RenderContext& ctx) {
  DrawnPage out;
  LogHold hold(out.log);
  try {
    draw_page(job, setup, ctx, out);
  } catch (const std::bad_alloc&) {
    // Elements out of memory are skipped where they are drawn; what is left is the page's.
    out.failure = base::fail("not enough memory to draw " + (setup.folder / job.member).string());
  } catch (...) {
    out.thrown = std::current_exception();
  }
  return out;
}

// Each drawing thread holds fonts and caches of its own, so past a few threads
// memory grows faster than the run speeds up.
constexpr std::size_t kMaxDrawingThreads = 8;

std::size_t drawing_threads(std::size_t pages, std::size_t in_flight) {
  // The chart system face joins the run's fonts when the first chart that wants
  // it is drawn, and the pages after it see it: only drawing in page order keeps that.
  if (const char* face = std::getenv(chart::kChartSystemFontVariable); face && *face) return 1;
  const std::size_t cores = base::usable_cores();
  std::size_t threads = std::max<std::size_t>(1, std::min({pages, cores, kMaxDrawingThreads}));
  // A thread past the pages in flight would only wait.
  if (in_flight < std::max<std::size_t>(2, threads / 2)) threads = std::min(threads, in_flight);
  return threads;
}

// The drawing threads of a run, each with its own copy of the context; a thread
// takes a page only while the pages in flight stay within their budget, so drawn
// pages do not pile up. A thread done early with a cheap page goes on to the next
// instead of waiting for a slower one before it to be written.
class DrawingThreads {
 public:
  DrawingThreads(std::size_t count, std::size_t in_flight, std::vector<PageJob>& jobs, const PageSetup& setup,
                 const RenderContext& ctx)
      : threads_(count, jobs.size(), in_flight, [&] {
          return [&jobs, &setup, own = thread_copy(ctx)](std::size_t at) mutable {
            return draw_held(jobs[at], setup, own);
          };
        }) {}

  DrawnPage wait(std::size_t at) { return threads_.wait(at); }

 private:
  base::OrderedThreads<DrawnPage> threads_;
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

std::size_t pages_in_flight(std::uint32_t page_width, std::uint32_t page_height) {
  const std::uint64_t cost = std::max<std::uint64_t>(1, std::uint64_t(page_width) * page_height * 4 * 2);
  return std::size_t(std::clamp<std::uint64_t>(kPagesInFlightBudget / cost, 2, kMaxDrawingThreads));
}

std::optional<Pixmap> phase_shifted(const Pixmap& page) {
  auto out = Pixmap::create_for_overwrite(page.width(), page.height());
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
  // Trees with no manifest were not handed over: the files stand.
  PackageTrees* trees = settings.trees && !settings.trees->manifest.is_null() ? settings.trees.get() : nullptr;
  auto manifest = trees ? base::Result<YamlValue>(std::move(trees->manifest))
                        : read_package_yaml(package.get(), folder, manifest_path->filename().string());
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
  // The pages the run has as trees stand in the list in place of their names.
  std::vector<YamlValue> listed;
  if (trees) {
    listed = *pages;
    for (std::size_t i = 0; i < listed.size() && i < trees->pages.size(); ++i) {
      if (trees->pages[i] && listed[i].untagged().is_string()) listed[i] = std::move(*trees->pages[i]);
    }
    trees->pages.clear();
  }
  // Removed when the run ends, on success or failure.
  std::vector<std::optional<YamlValue>> read_pages;
  CustomFontTempDir font_temp = prepare_run_fonts(root, trees ? listed : *pages, settings.pages, folder,
                                                  package.get(), fonts, settings.font_dir, &read_pages);

  std::error_code ec;
  fs::create_directories(settings.output, ec);
  if (ec) return base::fail("create " + settings.output.string() + " failed: " + ec.message());

  RenderContext ctx = make_render_context(theme, folder, std::move(fonts), settings.scale);
  ctx.package = package;
  const auto [pw, ph] = page_pixel_size(page_w, page_h, settings.scale);
  const PageSetup setup{package.get(), folder, page_h, pw, ph, settings.format};
  std::vector<PageJob> jobs;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    const YamlValue& item = (*pages)[i].untagged();
    if (!selected(settings.pages, i + 1) || !item.is_string()) continue;
    std::optional<YamlValue> read = std::move(read_pages[i]);
    if (trees && listed[i].untagged().is_mapping()) read = std::move(listed[i]);
    jobs.push_back({i, item.as_string(), std::move(read)});
  }
  // Pages are drawn on several threads and written here one after another, each
  // logging what it logged when drawn: files, messages and the failure reported
  // are those of drawing the pages in order.
  const std::size_t in_flight = pages_in_flight(pw, ph);
  const std::size_t thread_count = drawing_threads(jobs.size(), in_flight);
  std::optional<DrawingThreads> threads;
  if (thread_count > 1) threads.emplace(thread_count, in_flight, jobs, setup, ctx);
  std::set<std::string, std::less<>> said;  // keys of records logged once per run
  std::vector<std::uint64_t> rendered;
  // One damaged page file costs that page, not the pages after it: each is told, and
  // the run ends with the first once the others are drawn.
  std::optional<base::Error> first_unread;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    DrawnPage drawn = threads ? threads->wait(k) : draw_held(jobs[k], setup, ctx);
    release_held(drawn.log, said);
    if (drawn.thrown) std::rethrow_exception(drawn.thrown);
    if (drawn.failure) return *drawn.failure;
    if (drawn.unread) {
      log_error(kTargetRender, drawn.unread->message);
      if (!first_unread) first_unread = std::move(drawn.unread);
      continue;
    }
    if (drawn.skipped) continue;
    const std::uint64_t n = jobs[k].index + 1;
    const fs::path file =
        settings.output / ("page-" + std::to_string(n) + (settings.format == PageFormat::Png ? ".png" : ".jpg"));
    if (auto saved = save_page(drawn.encoded, file, settings.format); !saved) return saved.failure();
    rendered.push_back(n);
  }
  print("rendered " + std::to_string(rendered.size()) + " page(s) -> " + settings.output.string() + "\n");
  if (first_unread) return *first_unread;
  if (!settings.compare) return true;
  return compare_pages(settings.output, *settings.compare, rendered, settings.diff_out, settings.threshold, print);
}

}  // namespace pptd::render
