#include <cerrno>
#include <cstring>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>

#include "pptd_core/document/archive_path.hpp"
#include "pptd_core/fonts/http_fetch.hpp"
#include "pptd_core/log/log.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/image_fit.hpp"
#include "pptd_core/render/image_recolor.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace {

bool is_remote(std::string_view s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

// Local sources resolve inside the package folder only: a path that leaves it, an
// absolute path, or a symbolic link on the way is refused like a missing file.
base::Result<Bytes> read_package_source(const RenderContext& ctx, const std::string& source) {
  auto member = normalize_archive_path(source);
  if (!member) return member.failure();
  if (!ctx.package) return base::fail("package folder is not readable");
  // Checked on the file's size before it is read: no larger picture is decoded.
  auto bytes = ctx.package->read_file_up_to(*member, kMaxImageBytes);
  if (!bytes) return bytes.failure();
  return Bytes(bytes->begin(), bytes->end());
}

std::optional<Pixmap> load_image(const RenderContext& ctx, const std::string& source) {
  if (is_remote(source)) {
    std::optional<Bytes> bytes = ctx.fetch ? ctx.fetch(source) : std::nullopt;
    if (!bytes) return std::nullopt;
    auto result = decode_image(*bytes, ctx.font_snapshot.get());
    if (!result) log_warn(kTargetDraw, "网络图片解码失败 " + source);
    return result;
  }
  auto bytes = ctx.resolver ? ctx.resolver(source) : read_package_source(ctx, source);
  if (!bytes) {
    const std::string shown = (ctx.package_dir / source).string();
    if (bytes.errorCode() == EFBIG) log_warn(kTargetDraw, image_too_large(shown));
    else log_warn(kTargetDraw, "图片读取失败 " + shown);
    return std::nullopt;
  }
  return decode_image(*bytes, ctx.font_snapshot.get());
}

}  // namespace

FetchHook fetch_once_per_url(FetchHook fetch) {
  // Drawing threads share the hook: an address is downloaded once, and a thread
  // asking while another downloads it waits for that download.
  struct Shared {
    FetchHook fetch;
    std::mutex lock;
    std::map<std::string, std::shared_future<std::optional<Bytes>>, std::less<>> done;
  };
  auto shared = std::make_shared<Shared>();
  shared->fetch = std::move(fetch);
  return [shared](const std::string& url) -> std::optional<Bytes> {
    std::promise<std::optional<Bytes>> mine;
    std::shared_future<std::optional<Bytes>> theirs;
    {
      std::lock_guard guard(shared->lock);
      auto [it, first] = shared->done.try_emplace(url);
      if (first) it->second = mine.get_future().share();
      else theirs = it->second;
    }
    if (theirs.valid()) return theirs.get();
    std::optional<Bytes> bytes;
    try {
      bytes = shared->fetch ? shared->fetch(url) : std::nullopt;
    } catch (...) {
      mine.set_exception(std::current_exception());
      throw;
    }
    mine.set_value(bytes);
    return bytes;
  };
}

std::optional<Bytes> fetch_remote_image(const std::string& url) {
  auto r = http_get_bytes(url);
  if (!r) {
    log_warn(kTargetDraw, "网络图片下载失败 " + r.error());
    return std::nullopt;
  }
  return std::move(*r);
}

namespace {

// Records logged while loading a source become records said once per run.
void once_per_run(std::vector<HeldRecord>& said, const std::string& source) {
  for (HeldRecord& r : said) {
    if (r.once != HeldRecord::Once::No) continue;
    r.once = HeldRecord::Once::Caller;
    r.key = source + '\n' + r.message;
  }
}

}  // namespace

// Decoded bytes alive, shared with the images' deleters (which may run after the
// store is gone).
struct LiveBytes {
  std::mutex lock;
  std::size_t bytes = 0;
};

class SharedImages {
 public:
  explicit SharedImages(std::size_t budget) : budget_(budget), live_(std::make_shared<LiveBytes>()) {}

  // The image of `source`, made by `load` on the first call only; callers asking
  // while another thread loads it wait for that load. What the load logged is kept
  // with the image and logged again by every caller, each record once in the order
  // of its caller's pages (release_held): pages drawn out of order still say it
  // where one drawn after another would.
  template <typename Load>
  ImageRef get(const std::string& source, const Load& load) {
    std::promise<Loaded> mine;
    std::shared_future<Loaded> theirs;
    std::optional<Loaded> kept;
    {
      std::lock_guard guard(lock_);
      auto it = entries_.find(source);
      if (it != entries_.end()) {
        if (it->second.kept)
          kept = touch(it->second);
        else
          theirs = it->second.pending;
      } else {
        entries_[source].pending = mine.get_future().share();
        make_room();
      }
    }
    if (kept) return said_again(*kept, false);
    if (theirs.valid()) return said_again(theirs.get(), false);
    Loaded loaded;
    try {
      auto said = std::make_shared<std::vector<HeldRecord>>();
      {
        LogHold hold(*said);
        loaded.image = track(load());
      }
      once_per_run(*said, source);
      loaded.said = std::move(said);
    } catch (...) {
      std::lock_guard guard(lock_);
      entries_.erase(source);
      mine.set_exception(std::current_exception());
      throw;
    }
    {
      std::lock_guard guard(lock_);
      Entry& e = entries_[source];
      e.loaded = loaded;
      e.kept = true;
      e.pending = {};
      if (loaded.image) e.used = recent_.insert(recent_.end(), source);
    }
    mine.set_value(loaded);
    return said_again(loaded, true);
  }

  // True the first time `key` is asked about (nothing kept for it then).
  bool first_ask(const std::string& key) {
    std::lock_guard guard(lock_);
    if (entries_.count(key)) return false;
    return asked_.insert(key).second;
  }

  std::size_t live() const {
    std::lock_guard guard(live_->lock);
    return live_->bytes;
  }

  std::counting_semaphore<> drawing_slots{kImageDrawingSlots};

 private:
  struct Loaded {
    ImageRef image;  // null: the load failed (kept for the run, costs nothing)
    std::shared_ptr<const std::vector<HeldRecord>> said;
  };
  struct Entry {
    Loaded loaded;
    bool kept = false;
    std::shared_future<Loaded> pending;
    std::list<std::string>::iterator used;
  };

  const Loaded& touch(Entry& e) {
    if (e.loaded.image) recent_.splice(recent_.end(), recent_, e.used);
    return e.loaded;
  }

  // What a load logged, said by its own caller and, for the others, where their
  // records are held to be put in order; a caller logging straight away heard it.
  static ImageRef said_again(const Loaded& loaded, bool loader) {
    if (loaded.said && !loaded.said->empty() && (loader || log_held())) {
      std::set<std::string, std::less<>> seen;
      release_held(*loaded.said, seen);
    }
    return loaded.image;
  }

  // Decoded pixels count against the budget until the last holder lets them go.
  ImageRef track(std::optional<Pixmap> image) {
    if (!image) return nullptr;
    const std::size_t bytes = std::size_t(image->width()) * image->height() * 4;
    {
      std::lock_guard guard(live_->lock);
      live_->bytes += bytes;
    }
    return ImageRef(new Pixmap(std::move(*image)), [bytes, live = live_](const Pixmap* p) {
      delete p;
      std::lock_guard guard(live->lock);
      live->bytes -= bytes;
    });
  }

  // Lets go of kept images no drawing holds, least recently used first, until the
  // budget has room. Called with lock_ held.
  void make_room() {
    for (auto it = recent_.begin(); it != recent_.end() && live() >= budget_;) {
      auto entry = entries_.find(*it);
      if (entry->second.loaded.image.use_count() == 1) {
        entries_.erase(entry);
        it = recent_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::size_t budget_;
  std::shared_ptr<LiveBytes> live_;
  std::mutex lock_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::list<std::string> recent_;  // kept images, least recently used first
  std::set<std::string, std::less<>> asked_;  // keys of first_ask
};

std::shared_ptr<SharedImages> make_shared_images(std::size_t budget_bytes) {
  return std::make_shared<SharedImages>(budget_bytes);
}

std::size_t shared_image_bytes(const SharedImages& images) { return images.live(); }

ImageDrawingSlot::ImageDrawingSlot(const RenderContext& context) : images_(context.images) {
  if (images_) images_->drawing_slots.acquire();
}

ImageDrawingSlot::~ImageDrawingSlot() {
  if (images_) images_->drawing_slots.release();
}

namespace {

// Loads a source with what it logs said once per run, however many threads load it.
std::optional<Pixmap> load_logged_once(const RenderContext& ctx, const std::string& source) {
  std::vector<HeldRecord> said;
  std::optional<Pixmap> result;
  {
    LogHold hold(said);
    result = load_image(ctx, source);
  }
  once_per_run(said, source);
  std::set<std::string, std::less<>> seen;
  release_held(said, seen);
  return result;
}

}  // namespace

namespace {

// A key no source text can be: sources never hold a NUL byte.
std::string resample_key(const std::string& source, const ImageResample& how) {
  std::string key("\0resampled\0", 11);
  auto add = [&](const void* p, std::size_t n) { key.append(static_cast<const char*>(p), n); };
  const float crop[4] = {how.crop ? how.crop->left : 0, how.crop ? how.crop->top : 0, how.crop ? how.crop->right : 0,
                         how.crop ? how.crop->bottom : 0};
  const bool cropped = how.crop.has_value();
  add(&cropped, 1);
  add(crop, sizeof crop);
  add(&how.width, 4);
  add(&how.height, 4);
  add(&how.opacity, 4);
  if (how.tile) {
    const float tile[5] = {how.tile->scale_x, how.tile->scale_y, how.tile->offset_x, how.tile->offset_y, how.px_per_pt};
    add(tile, sizeof tile);
    key += how.tile->align + '\0' + how.tile->flip + '\0';
  }
  key += recolor_key(how.recolor);
  key += '\0';
  return key + how.fit + '\0' + source;
}

ImageRef shared(std::optional<Pixmap> p) { return p ? std::make_shared<const Pixmap>(std::move(*p)) : nullptr; }

}  // namespace

ImageRef resampled_image_cached(RenderContext& ctx, const std::string& source, const ImageResample& how) {
  const std::string key = resample_key(source, how);
  auto make = [&]() -> std::optional<Pixmap> {
    ImageRef image = load_image_cached(ctx, source, how.recolor);
    if (!image) return std::nullopt;
    if (how.tile) return tile_image(*image, *how.tile, how.crop, how.width, how.height, how.px_per_pt, how.opacity);
    return resample_image(*image, how.fit, how.crop, how.width, how.height, how.opacity);
  };
  if (auto it = ctx.image_cache.find(key); it != ctx.image_cache.end()) return it->second;
  if (ctx.images) return ctx.images->get(key, make);
  ImageRef result = shared(make());
  ctx.image_cache.emplace(key, result);
  return result;
}

ImageRef repeated_image_cached(RenderContext& ctx, const std::string& key,
                               const std::function<std::optional<Pixmap>()>& make) {
  if (!ctx.images || ctx.images->first_ask(key)) return nullptr;
  return ctx.images->get(key, make);
}

ImageRef load_image_cached(RenderContext& ctx, const std::string& source) {
  if (auto it = ctx.image_cache.find(source); it != ctx.image_cache.end()) return it->second;
  if (ctx.images) {
    return ctx.images->get(source, [&] { return load_logged_once(ctx, source); });
  }
  auto loaded = load_logged_once(ctx, source);
  ImageRef result = loaded ? std::make_shared<const Pixmap>(std::move(*loaded)) : nullptr;
  ctx.image_cache.emplace(source, result);
  return result;
}

ImageRef load_image_cached(RenderContext& ctx, const std::string& source, const std::vector<RecolorStep>& recolor) {
  if (recolor.empty()) return load_image_cached(ctx, source);
  // Recoloured once per run from the shared decoded picture, like a resampled one.
  std::string key("\0recolored\0", 11);
  key += recolor_key(recolor);
  key += '\0';
  key += source;
  auto make = [&]() -> std::optional<Pixmap> {
    ImageRef image = load_image_cached(ctx, source);
    if (!image) return std::nullopt;
    auto copy = Pixmap::create_for_overwrite(image->width(), image->height());
    if (!copy) return std::nullopt;
    std::copy(image->words(), image->words() + std::size_t(image->width()) * image->height(), copy->words());
    apply_recolor(*copy, recolor);
    return copy;
  };
  if (auto it = ctx.image_cache.find(key); it != ctx.image_cache.end()) return it->second;
  if (ctx.images) return ctx.images->get(key, make);
  ImageRef result = shared(make());
  ctx.image_cache.emplace(key, result);
  return result;
}

}  // namespace pptd::render
