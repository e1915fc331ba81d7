#pragma once
// Small capture-side values used across the runtime: the capture start error, the
// failure a retained set of controls shows, and the registry of screen-glow windows.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "base/result.hpp"

namespace rr {

enum class MacCaptureError : std::uint8_t { tapCreationFailed, tapUnavailable, inputMonitoringRequired, alreadyRunning };

std::string_view description(MacCaptureError error);
// The error as it travels through a port's Result, and back.
base::Error captureError(MacCaptureError error);
std::optional<MacCaptureError> macCaptureError(const base::Error& error);

enum class RecordingFailurePresentation : std::uint8_t { stop, submission, unknown };

std::string_view rawValue(RecordingFailurePresentation presentation);
// Exact match, case-sensitive.
std::optional<RecordingFailurePresentation> failurePresentationFromRaw(std::string_view raw);

// A set of window numbers, safe to read from any thread.
class WindowIDRegistry {
 public:
  void insert(std::uint32_t id);
  void remove(std::uint32_t id);
  bool contains(std::uint32_t id) const;
  std::set<std::uint32_t> values() const;

 private:
  mutable std::mutex lock_;
  std::set<std::uint32_t> values_;
};

// Window numbers of the glow panels on screen; window-owner lookups skip them.
class ScreenGlowWindowIDs : public WindowIDRegistry {
 public:
  // The one process-wide registry, made on first use (the glow reaches it as
  // RecordingScreenGlow::windowIDs()).
  static ScreenGlowWindowIDs& shared();
};

// Window numbers of the recording controls on screen (the bar and its hint): pointer
// input on them is the recorder's own and is never recorded, whichever process's windows
// the recording otherwise takes.
class ControlsWindowIDs : public WindowIDRegistry {
 public:
  static ControlsWindowIDs& shared();
};

}  // namespace rr
