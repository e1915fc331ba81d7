#include "vexa-slides/screenshot_options.hpp"

#include <charconv>
#include <future>
#include <system_error>
#include <thread>

#include "base/spare_cores.hpp"
#include "platform/fontdb/font_database.hpp"
#include "pptd_core/document/text_space.hpp"
#include "pptd_core/fonts/http_fetch.hpp"
#include "pptd_core/render/screenshot.hpp"
#include "vexa-slides/screenshot_input.hpp"

namespace pptd::cli {
namespace {

std::optional<std::uint64_t> page_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Ranges longer than this are refused instead of listing every page.
constexpr std::uint64_t kMaxRangeSpan = 100000;

// "/a/pkg/" and "/a/./pkg" both become "/a/pkg"; ".." stays.
std::string rebuilt(const std::string& path) {
  std::string out;
  std::string_view rest = path;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty() && part != ".") out += "/" + std::string(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out.empty() ? "/" : out;
}

}  // namespace

base::Result<std::optional<std::vector<std::uint64_t>>> parse_screenshot_pages(std::string_view spec) {
  std::string_view trimmed = trim_unicode_space(spec);
  if (trimmed == "all") return std::optional<std::vector<std::uint64_t>>();
  std::vector<std::uint64_t> pages;
  while (true) {
    std::size_t comma = spec.find(',');
    std::string_view piece = trim_unicode_space(spec.substr(0, comma));
    if (!piece.empty()) {
      std::size_t dash = piece.find('-');
      if (dash == std::string_view::npos) {
        auto n = page_number(piece);
        if (!n) return base::fail("invalid --pages value: " + std::string(piece));
        if (*n == 0) return base::fail("--pages is 1-based");
        pages.push_back(*n);
      } else {
        auto a = page_number(trim_unicode_space(piece.substr(0, dash)));
        auto b = page_number(trim_unicode_space(piece.substr(dash + 1)));
        if (!a || !b || *a == 0 || *a > *b || *b - *a >= kMaxRangeSpan) {
          return base::fail("invalid --pages range: " + std::string(piece));
        }
        for (std::uint64_t n = *a;; ++n) {
          pages.push_back(n);
          if (n == *b) break;
        }
      }
    }
    if (comma == std::string_view::npos) break;
    spec.remove_prefix(comma + 1);
  }
  return std::optional<std::vector<std::uint64_t>>(std::move(pages));
}

base::Result<ScreenshotOptions> parse_screenshot_options(const Args& args) {
  ScreenshotOptions o;
  std::optional<std::string> input, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto take = [&]() { return option_text(args, ++i, a); };
    if (a == "-o" || a == "--output" || a == "--fontDir" || a == "--compare" || a == "--diffOut" ||
        a == "--format" || a == "-p" || a == "--page" || a == "--pages") {
      auto v = take();
      if (!v.ok()) return base::fail(v.error());
      if (a == "-o" || a == "--output") {
        output = *v;
      } else if (a == "--fontDir") {
        o.font_dir = *v;
      } else if (a == "--compare") {
        o.compare = *v;
      } else if (a == "--diffOut") {
        o.diff_out = *v;
      } else if (a == "--format") {
        if (*v == "png") o.format = ImageFormat::Png;
        else if (*v == "jpg") o.format = ImageFormat::Jpg;
        else return base::fail("--format must be png or jpg, got " + *v);
      } else {
        auto pages = parse_screenshot_pages(*v);
        if (!pages.ok()) return base::fail(pages.error());
        o.pages = *pages;
      }
    } else if (a == "--scale") {
      auto v = option_value(args, ++i, a);
      if (!v.ok()) return base::fail(v.error());
      float scale = static_cast<float>(*v);
      if (!(scale > 0)) return base::fail("--scale must be positive");
      o.scale = scale;
    } else if (a == "--threshold") {
      auto v = option_value(args, ++i, a);
      if (!v.ok()) return base::fail(v.error());
      o.threshold = *v;
    } else if (is_plain(a) && !input) {
      input = a;
    } else {
      return unknown_option(a);
    }
  }
  if (!input) return missing_input();
  if (o.format == ImageFormat::Jpg && (o.compare || o.diff_out)) {
    return base::fail("--format jpg 与 --compare/--diffOut 不兼容（diff 仅支持 png）");
  }
  auto abs_input = absolute_path(*input);
  if (!abs_input.ok()) return base::fail(abs_input.error());
  o.input = *abs_input;
  if (output) {
    auto abs = absolute_path(*output);
    if (!abs.ok()) return base::fail(abs.error());
    o.output = *abs;
  } else {
    o.output = rebuilt(o.input) + "_screenshot";
  }
  for (std::optional<std::string>* folder : {&o.compare, &o.diff_out}) {
    if (!*folder) continue;
    auto abs = absolute_path(**folder);
    if (!abs.ok()) return base::fail(abs.error());
    *folder = *abs;
  }
  return o;
}

namespace {

platform::fontdb::Database load_installed_fonts() {
  platform::fontdb::Database db;
  db.load_system_fonts();
  return db;
}

// With cores to spare, what the pages need from outside the package is made ready while
// the input converts: the installed fonts, and with two cores to spare the HTTP library a
// font download would open. With one, the library is left to the first download: opening
// it costs a small deck's run a good part of its time, and the run waits for it at the
// end. Neither logs anything, so the output stays the same. Without a spare core, the
// fonts load when first asked for.
class WarmUp {
 public:
  WarmUp() {
    const unsigned spare = base::spare_cores(2);
    if (spare > 0 && start_fonts()) {
      if (spare > 1) {
        try {
          http_ = std::jthread(prepare_http);
        } catch (const std::system_error&) {
          // the first request opens it
        }
      }
      return;
    }
    installed_fonts_ = std::async(std::launch::deferred, load_installed_fonts);
  }

  platform::fontdb::Database installed_fonts() { return installed_fonts_.get(); }

 private:
  bool start_fonts() {
    try {
      std::promise<platform::fontdb::Database> fonts;
      auto future = fonts.get_future();
      fonts_ = std::jthread([fonts = std::move(fonts)]() mutable {
        try {
          fonts.set_value(load_installed_fonts());
        } catch (...) {
          fonts.set_exception(std::current_exception());
        }
      });
      installed_fonts_ = std::move(future);
      return true;
    } catch (const std::system_error&) {
      return false;  // no thread to be had
    }
  }

  std::future<platform::fontdb::Database> installed_fonts_;
  std::jthread fonts_, http_;  // joined when the command ends
};

}  // namespace

base::Result<bool> run_screenshot_command(const ScreenshotOptions& options) {
  WarmUp warm_up;
  auto input = resolve_screenshot_input(options.input, pptx_converter);
  if (!input.ok()) return base::fail(input.error());
  render::ScreenshotSettings settings;
  settings.output = options.output;
  settings.pages = options.pages;
  settings.font_dir = options.font_dir;
  if (options.compare) settings.compare = *options.compare;
  if (options.diff_out) settings.diff_out = *options.diff_out;
  settings.threshold = options.threshold;
  settings.scale = options.scale;
  settings.format = options.format == ImageFormat::Png ? render::PageFormat::Png : render::PageFormat::Jpg;
  settings.system_fonts = [&warm_up](platform::fontdb::Database& into) { into = warm_up.installed_fonts(); };
  settings.trees = input->trees;
  // The temporary package, if any, goes when `input` does: after the run, pass or fail.
  return render::run_screenshot(input->package, settings);
}

}  // namespace pptd::cli
