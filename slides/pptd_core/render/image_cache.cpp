#include <future>
#include <map>
#include <mutex>

#include "pptd_core/document/archive_path.hpp"
#include "pptd_core/fonts/http_fetch.hpp"
#include "pptd_core/log/log.hpp"
#include "pptd_core/render/image_codec.hpp"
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
  auto bytes = ctx.package->read_file(*member);
  if (!bytes) return bytes.failure();
  return Bytes(bytes->begin(), bytes->end());
}

ImageRef decode_to_ref(const Bytes& bytes, const RenderContext& ctx) {
  auto image = decode_image(bytes, ctx.font_snapshot.get());
  if (!image) return nullptr;
  return std::make_shared<const Pixmap>(std::move(*image));
}

ImageRef load_image(const RenderContext& ctx, const std::string& source) {
  if (is_remote(source)) {
    std::optional<Bytes> bytes = ctx.fetch ? ctx.fetch(source) : std::nullopt;
    if (!bytes) return nullptr;
    ImageRef result = decode_to_ref(*bytes, ctx);
    if (!result) log_warn(kTargetDraw, "网络图片解码失败 " + source);
    return result;
  }
  auto bytes = ctx.resolver ? ctx.resolver(source) : read_package_source(ctx, source);
  if (!bytes) {
    log_warn(kTargetDraw, "图片读取失败 " + (ctx.package_dir / source).string());
    return nullptr;
  }
  return decode_to_ref(*bytes, ctx);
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

ImageRef load_image_cached(RenderContext& ctx, const std::string& source) {
  if (auto it = ctx.image_cache.find(source); it != ctx.image_cache.end()) return it->second;
  // Drawing threads keep caches of their own, so each may load the same source:
  // what a load logs is said once per run all the same.
  std::vector<HeldRecord> said;
  ImageRef result;
  {
    LogHold hold(said);
    result = load_image(ctx, source);
  }
  for (HeldRecord& r : said) {
    if (r.once != HeldRecord::Once::No) continue;
    r.once = HeldRecord::Once::Caller;
    r.key = source + '\n' + r.message;
  }
  std::set<std::string, std::less<>> seen;
  release_held(said, seen);
  ctx.image_cache.emplace(source, result);
  return result;
}

}  // namespace pptd::render
