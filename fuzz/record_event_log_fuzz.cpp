// Event log lines and browser page events come from files and a local bridge:
// any bytes must decode or fail cleanly; what decodes must encode, and its line
// must decode again. URLs and times must split and rebuild to the same text.
#include <cstdint>
#include <string_view>

#include "RecordReplayCore/browser_capture_event.hpp"
#include "RecordReplayCore/event_log_store.hpp"
#include "RecordReplayCore/redactor.hpp"
#include "base/time.hpp"
#include "base/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto event = rr::JSONLStore::decodeLine(text);
  if (event) {
    auto line = rr::JSONLStore::encodePersisted(*event);
    if (!line || !rr::JSONLStore::decodeLine(*line)) __builtin_trap();
  } else if (event.error().empty()) {
    __builtin_trap();
  }
  auto page = rr::decodeBrowserCaptureEvent(text);
  if (page && !base::json::write(rr::toJson(*page))) __builtin_trap();
  if (auto url = base::parseUrl(text)) {
    auto rebuilt = base::buildUrl(*url);
    if (!rebuilt || *rebuilt != text) __builtin_trap();
  }
  if (auto ms = base::parseIsoMs(text)) {
    if (base::parseIsoMs(base::formatIsoMs(*ms)) != ms) __builtin_trap();
  }
  if (size < 1024) (void)rr::Redactor::redact(text);
  return 0;
}
