#pragma once
// Holds native and page events briefly, pairs a native click with the page click of the
// same action, and releases everything in time order. No clock, thread or I/O of its
// own: the owner passes the time and records what comes back, in order.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "RecordReplayCore/browser_capture_event.hpp"
#include "RecordReplayCore/browser_evidence.hpp"
#include "RecordReplayCore/recorded_event.hpp"

namespace rr {

class BrowserEventFusion {
 public:
  static constexpr std::int64_t seenLimit = 4096;
  static constexpr const char* kDiagnosticSentence =
      "Browser capture evidence could not be associated; native recording continues.";

  // Negative delays and windows become 0, pending limits below 2 become 1, and a
  // tolerance that is negative or not finite becomes 0.
  BrowserEventFusion(std::int64_t maxDelayMs, std::int64_t maxPendingEvents,
                     std::int64_t maxPendingBytes, std::int64_t matchWindowMs,
                     double coordinateTolerance);

  std::vector<RecordedEvent> ingestNative(RecordedEvent event, std::int64_t receivedAtMs);
  std::vector<RecordedEvent> ingestBrowser(const BrowserCaptureEvent& event,
                                           const std::optional<BrowserNativeBinding>& binding,
                                           std::int64_t receivedAtMs);
  // What is due at nowMs, or everything pending when force is set.
  std::vector<RecordedEvent> flush(std::int64_t nowMs, bool force);
  // Drops everything, seen page events included, without releasing anything.
  void discard();

  std::size_t pendingCount() const { return pending_.size(); }
  std::int64_t maxDelayMs() const { return maxDelayMs_; }
  std::int64_t maxPendingEvents() const { return maxPendingEvents_; }
  std::int64_t maxPendingBytes() const { return maxPendingBytes_; }
  std::int64_t matchWindowMs() const { return matchWindowMs_; }
  double coordinateTolerance() const { return coordinateTolerance_; }

  static bool matches(const RecordedEvent& native, const BrowserCaptureEvent& page,
                      const std::optional<BrowserNativeBinding>& binding, std::int64_t timeWindow,
                      double tolerance);
  static RecordedEvent merge(RecordedEvent native, const BrowserCaptureEvent& page);
  static std::int64_t nativeCost(const RecordedEvent& event);
  static std::int64_t browserCost(const BrowserCaptureEvent& event);
  static bool isBound(const std::optional<BrowserNativeBinding>& binding);

 private:
  struct Pending {
    std::optional<RecordedEvent> native;
    std::optional<BrowserCaptureEvent> browser;
    std::optional<BrowserNativeBinding> binding;
    std::int64_t receivedAtMs = 0;
    std::uint64_t ordinal = 0;
    std::int64_t byteCost = 0;
    bool ambiguous = false;
  };
  struct Released {
    RecordedEvent event;
    std::uint64_t ordinal;
  };

  std::vector<RecordedEvent> releaseAfterIngest(std::int64_t nowMs);
  static RecordedEvent unmatched(const Pending& item);
  static std::vector<RecordedEvent> ordered(std::vector<Released> released);
  static RecordedEvent diagnostic(std::string_view code, std::int64_t timestampMs,
                                  std::optional<EventApp> app);
  bool remember(const BrowserCaptureEvent& event);

  std::vector<Pending> pending_;
  std::int64_t pendingBytes_ = 0;
  std::uint64_t nextOrdinal_ = 0;
  std::unordered_set<std::string> seenEventIDs_;
  std::deque<std::string> seenOrder_;
  std::int64_t maxDelayMs_;
  std::int64_t maxPendingEvents_;
  std::int64_t maxPendingBytes_;
  std::int64_t matchWindowMs_;
  double coordinateTolerance_;
};

}  // namespace rr
