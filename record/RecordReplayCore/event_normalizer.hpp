#pragma once
// The event normaliser: keeps a session's ordered list of kept events and decides, per
// incoming event, whether it is appended, dropped (noise or a duplicate, with a reason)
// or replaces an earlier event (a click that became a double or triple click).
//
// Kept events are immutable once stored and held by shared pointer, so a reader (the
// pipeline) can tell an untouched event from a replaced one by identity alone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RecordReplayCore/recorded_event.hpp"

namespace rr {

struct NormalizerOptions {
  int64_t duplicateClickWindowMs = 400;
  int64_t repeatedKeyWindowMs = 300;
  int64_t duplicateInputWindowMs = 750;
  int64_t duplicateNavigationWindowMs = 1000;
  int64_t multiClickChainWindowMs = 5000;
  int64_t ineffectiveClickWindowMs = 1500;
  double ineffectiveClickRadiusPx = 24.0;
};

class NormalizerDecision {
 public:
  enum class Case { replaced, dropped, appended };

  static NormalizerDecision replaced(std::size_t index) { return {Case::replaced, index, {}}; }
  static NormalizerDecision dropped(std::string reason) { return {Case::dropped, 0, std::move(reason)}; }
  static NormalizerDecision appended() { return {Case::appended, 0, {}}; }

  Case kind() const { return case_; }
  // The position replaced (replaced only).
  std::size_t index() const { return index_; }
  // The drop reason (dropped only).
  const std::string& reason() const { return reason_; }

  friend bool operator==(const NormalizerDecision&, const NormalizerDecision&) = default;

 private:
  NormalizerDecision(Case c, std::size_t i, std::string r) : case_(c), index_(i), reason_(std::move(r)) {}
  Case case_;
  std::size_t index_;
  std::string reason_;
};

// The drop reasons, word for word.
namespace drop_reason {
inline constexpr const char* crossSourceDuplicateClick = "cross-source duplicate click";
inline constexpr const char* ineffectiveRepeatedClick = "ineffective repeated click";
inline constexpr const char* duplicateCommittedInput = "duplicate committed input";
inline constexpr const char* duplicateSelectedItems = "duplicate selected items";
inline constexpr const char* duplicateSelectionChange = "duplicate selection change";
inline constexpr const char* duplicateWindowChange = "duplicate window change";
inline constexpr const char* keyDownConsumed = "keyDown consumed by text_input";
inline constexpr const char* repeatedKeyDown = "repeated keyDown";
inline constexpr const char* keyUpConsumed = "keyUp consumed by text_input";
inline constexpr const char* mouseUpEvidenceOnly = "mouseUp is capture evidence only";
}  // namespace drop_reason

using SharedEvent = std::shared_ptr<const RecordedEvent>;

class EventNormalizer {
 public:
  explicit EventNormalizer(NormalizerOptions options = {}) : options_(options) {}

  NormalizerDecision ingest(const RecordedEvent& event);

  const NormalizerOptions& options() const { return options_; }
  std::size_t size() const { return events_.size(); }
  bool empty() const { return events_.empty(); }
  const RecordedEvent& event(std::size_t i) const { return *events_[i]; }
  const RecordedEvent* last() const { return events_.empty() ? nullptr : events_.back().get(); }
  // The kept events, shared; the pointers stay valid as long as a reader holds them.
  const std::vector<SharedEvent>& shared() const { return events_; }
  // A copy of the kept events.
  std::vector<RecordedEvent> events() const;
  // Arrival times of the kept events, before clamping.
  const std::vector<int64_t>& occurrenceTimes() const { return occurrenceTimes_; }
  // The first position that may hold another event than at the previous call (every
  // position before it holds the same shared event); the first call gives 0.
  std::size_t takeChangedFrom() {
    const std::size_t from = changedFrom_;
    changedFrom_ = events_.size();
    return from;
  }

 private:
  struct ValuedSelection {
    std::string fingerprint;
    std::string value;
  };
  struct ItemsSelection {
    std::string fingerprint;
    std::vector<std::string> items;
  };
  struct Ineffective {
    std::optional<std::string> app;
    std::optional<std::string> window;
    double x;
    double y;
    int64_t timestampMs;
  };

  NormalizerDecision ingestClick(RecordedEvent copy);
  bool within(const RecordedEvent& incoming, std::size_t i, int64_t window) const;
  bool sameCaptureScope(const RecordedEvent& a, const RecordedEvent& b) const;
  bool sameTarget(const RecordedEvent& a, const RecordedEvent& b) const;
  bool sameClickTarget(const RecordedEvent& a, const RecordedEvent& b) const;
  std::optional<std::size_t> lastClickIndexBeforeContextOnly() const;
  void appendInOrder(RecordedEvent copy);
  void removeAt(std::size_t i);

  NormalizerOptions options_;
  std::vector<SharedEvent> events_;
  std::vector<int64_t> occurrenceTimes_;
  // Held by canonical key, so any normal form of a key finds it.
  std::set<std::string> consumedChangeKeys_;
  std::optional<ValuedSelection> lastValuedSelection_;
  std::optional<ItemsSelection> lastItemsSelection_;
  std::optional<Ineffective> lastIneffective_;
  std::size_t changedFrom_ = 0;
};

// True for a press on nothing in particular: a plain click away from any control.
bool isIneffectiveClick(const RecordedEvent& event);

}  // namespace rr
