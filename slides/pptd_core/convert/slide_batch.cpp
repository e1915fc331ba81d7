#include "pptd_core/convert/slide_batch.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "base/ordered_queue.hpp"
#include "base/spare_cores.hpp"
#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/slide_walk.hpp"
#include "pptd_core/convert/zip_archive.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert {
namespace {

// Past eight threads a deck gains little (its largest slide bounds the run), and
// every thread holds a slide's tree.
constexpr std::size_t kMaxConversionThreads = 8;

// About what converting a slide takes per byte of its part: its text, its tree
// and the page made of it.
constexpr std::uint64_t kSlideMemoryPerByte = 12;

struct ConvertedSlide {
  std::optional<base::Result<PageRecord>> page;
  SlideWork work;
  std::exception_ptr thrown;
};

ConvertedSlide convert_held(ConversionState& state, const std::string& target, std::uint64_t number) {
  ConvertedSlide out;
  {
    LogHold hold(out.work.log.records);
    try {
      out.page = convert_slide(state, out.work, target, number);
    } catch (...) {
      out.thrown = std::current_exception();
    }
  }
  return out;
}

// What a conversion has logged so far, in slide order.
class LogReplay {
 public:
  void release(const SlideLog& log) {
    std::size_t from = 0;
    for (const auto& [at, shared] : log.shared) {
      release_records(log.records, from, at);
      from = at;
      if (released_.insert(shared).second) release_held(*shared, seen_);
    }
    release_records(log.records, from, log.records.size());
  }

 private:
  void release_records(const std::vector<HeldRecord>& records, std::size_t from, std::size_t to) {
    if (from == to) return;
    release_held(std::vector<HeldRecord>(records.begin() + from, records.begin() + to), seen_);
  }

  std::set<const std::vector<HeldRecord>*> released_;  // shared work is logged for its first slide only
  std::set<std::string, std::less<>> seen_;
};

// About what a value takes in memory.
std::uint64_t value_bytes(const YamlValue& v) {
  std::uint64_t n = sizeof(YamlValue) + v.as_string().capacity();
  for (const YamlValue& item : v.items()) n += value_bytes(item);
  for (const YamlPair& p : v.pairs()) n += value_bytes(p.key) + value_bytes(p.value);
  return n;
}

std::uint64_t page_bytes(const PageRecord& page) {
  std::uint64_t n = sizeof(PageRecord) + (page.notes ? page.notes->capacity() : 0);
  for (const YamlValue& e : page.elements) n += value_bytes(e);
  if (page.background) n += value_bytes(*page.background);
  return n;
}

void settle_page(const ConversionState& state, const SlideWork& work, PageRecord& page) {
  if (work.media.entries().empty()) return;
  for (YamlValue& e : page.elements) settle_sources(e, state.media);
  if (page.background) settle_sources(*page.background, state.media);
}

// Takes one converted slide in, in slide order: its log, its pictures numbered
// after those of the slides before it, its styles, its page (or, past the held
// budget, what converts it again).
base::Result<void> take_in(ConversionState& state, ConvertedSlide slide, LogReplay& replay, const std::string& target,
                           std::uint64_t number) {
  replay.release(slide.work.log);
  if (slide.thrown) std::rethrow_exception(slide.thrown);
  if (!slide.page->ok()) return base::fail(slide.page->error());
  PageRecord page = std::move(**slide.page);
  for (const auto& [part, pending] : slide.work.media.entries()) state.media.store(part);
  settle_page(state, slide.work, page);
  std::vector<std::string> tables = state.table_styles.take(page.elements);
  state.text_styles.observe(page.elements);
  const std::uint64_t bytes = page_bytes(page);
  if (bytes > state.held_page_bytes || state.held > state.held_page_bytes - bytes) {
    PageRecord aside;
    aside.set_aside = PageRecord::SetAside{target, number, std::move(tables)};
    state.pages.push_back(std::move(aside));
    return {};
  }
  state.held += bytes;
  state.pages.push_back(std::move(page));
  return {};
}

// Slide indices by the inflated size of their parts, largest first; equal
// sizes keep their order.
std::vector<std::size_t> largest_first(const ConversionState& state, const std::vector<std::string>& targets) {
  std::vector<std::uint64_t> sizes(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i)
    sizes[i] = state.archive->declared_size(slide_part_path(targets[i]));
  std::vector<std::size_t> order(targets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  return order;
}

}  // namespace

std::size_t conversion_threads(std::size_t slides) {
  return std::max<std::size_t>(1, std::min<std::size_t>({slides, base::usable_cores(), kMaxConversionThreads}));
}

base::Result<void> convert_slides(ConversionState& state, const std::vector<std::string>& targets,
                                  std::uint64_t first_number, std::size_t threads) {
  state.pages.reserve(targets.size());
  LogReplay replay;
  threads = std::min(threads, targets.size());
  // Each thread holds a slide's tree and page at once: huge slides convert on
  // fewer threads, so memory stays near what one of them needs.
  std::uint64_t largest = 0;
  for (const std::string& t : targets) largest = std::max(largest, state.archive->declared_size(slide_part_path(t)));
  if (largest > 0) {
    const std::uint64_t per_slide = largest > UINT64_MAX / kSlideMemoryPerByte ? UINT64_MAX : largest * kSlideMemoryPerByte;
    threads = std::min<std::size_t>(threads, std::max<std::uint64_t>(1, state.held_page_bytes / per_slide));
  }
  if (threads <= 1) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      auto r = take_in(state, convert_held(state, targets[i], first_number + i), replay, targets[i], first_number + i);
      if (!r.ok()) return r;
    }
    return {};
  }
  // The largest slides are converted first, so that the last one started is a
  // small one and no thread waits long on another at the end: a deck with one
  // very large slide otherwise spends its last stretch on that slide alone. The
  // slides are still taken in, logged and numbered in their own order. Slides
  // finished ahead of their turn keep only their pages, which are all kept
  // until the package is written anyway; with no window (every slide may run
  // ahead) their results may be awaited in any order.
  const std::vector<std::size_t> order = largest_first(state, targets);
  std::vector<std::size_t> place(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) place[order[k]] = k;
  base::OrderedThreads<ConvertedSlide> workers(threads, targets.size(), targets.size(), [&] {
    return [&](std::size_t k) { return convert_held(state, targets[order[k]], first_number + order[k]); };
  });
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto r = take_in(state, workers.wait(place[i]), replay, targets[i], first_number + i);
    if (!r.ok()) return r;
  }
  return {};
}

base::Result<PageRecord> convert_set_aside(ConversionState& state, const PageRecord::SetAside& aside) {
  std::vector<HeldRecord> said_before;  // it was logged when first converted
  LogHold quiet(said_before);
  SlideWork work;
  auto page = convert_slide(state, work, aside.target, aside.number);
  if (!page.ok()) return page;
  settle_page(state, work, *page);
  state.table_styles.take(page->elements, &aside.table_styles);
  return page;
}

}  // namespace pptd::convert
