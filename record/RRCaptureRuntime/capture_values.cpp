#include "RRCaptureRuntime/capture_values.hpp"

#include <array>
#include <string>

namespace rr {
namespace {

// Codes below any errno, so a capture error never reads as a system failure.
constexpr int kCaptureErrorCode = -7100;

constexpr std::array<std::string_view, 4> kCaptureDescriptions = {
    "CGEventTap creation failed (Accessibility permission may be missing)",
    "CGEventTap could not listen for all recording inputs",
    "macOS did not allow VexaCU to listen for keyboard and mouse events",
    "capture is already running",
};

constexpr std::array<std::string_view, 3> kPresentationRaw = {"capture-unavailable", "generation-failed",
                                                             "generation-unknown"};

}  // namespace

std::string_view description(MacCaptureError error) { return kCaptureDescriptions[static_cast<size_t>(error)]; }

base::Error captureError(MacCaptureError error) {
  return base::Error{std::string(description(error)), kCaptureErrorCode - static_cast<int>(error)};
}

std::optional<MacCaptureError> macCaptureError(const base::Error& error) {
  int i = kCaptureErrorCode - error.code;
  if (i < 0 || i >= static_cast<int>(kCaptureDescriptions.size())) return std::nullopt;
  if (error.message != kCaptureDescriptions[static_cast<size_t>(i)]) return std::nullopt;
  return static_cast<MacCaptureError>(i);
}

std::string_view rawValue(RecordingFailurePresentation presentation) {
  return kPresentationRaw[static_cast<size_t>(presentation)];
}

std::optional<RecordingFailurePresentation> failurePresentationFromRaw(std::string_view raw) {
  for (size_t i = 0; i < kPresentationRaw.size(); ++i) {
    if (kPresentationRaw[i] == raw) return static_cast<RecordingFailurePresentation>(i);
  }
  return std::nullopt;
}

void WindowIDRegistry::insert(std::uint32_t id) {
  std::lock_guard<std::mutex> lk(lock_);
  values_.insert(id);
}

void WindowIDRegistry::remove(std::uint32_t id) {
  std::lock_guard<std::mutex> lk(lock_);
  values_.erase(id);
}

bool WindowIDRegistry::contains(std::uint32_t id) const {
  std::lock_guard<std::mutex> lk(lock_);
  return values_.count(id) != 0;
}

std::set<std::uint32_t> WindowIDRegistry::values() const {
  std::lock_guard<std::mutex> lk(lock_);
  return values_;
}

ScreenGlowWindowIDs& ScreenGlowWindowIDs::shared() {
  static ScreenGlowWindowIDs* ids = new ScreenGlowWindowIDs();  // read by late threads at exit
  return *ids;
}

ControlsWindowIDs& ControlsWindowIDs::shared() {
  static ControlsWindowIDs* ids = new ControlsWindowIDs();  // read by late threads at exit
  return *ids;
}

}  // namespace rr
